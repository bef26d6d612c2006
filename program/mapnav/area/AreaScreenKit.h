/*
 * AreaScreenKit.h — what the area screens share: pack strings by id and
 * the registration of the three screens with the window factory.
 *
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_MAPNAV_AREA_AREASCREENKIT_H
#define PROGRAM_MAPNAV_AREA_AREASCREENKIT_H

#include <string>

namespace areascreens {

/* The pack's text of id (at most 259 characters); empty when missing. */
std::wstring PackText(int id);

}  // namespace areascreens

/* Registers the area menu (type 17), the collection screen (54) and the
 * saved-records screen (55) with the window factory. */
void RegisterAreaScreens();

#endif  // PROGRAM_MAPNAV_AREA_AREASCREENKIT_H
