/*
 * ImageSlot.h — the GUI library's current decoded image (internal), shared
 * by the file and the resource image functions: each decode replaces it,
 * each draw releases it.  GUI thread only.
 */
#ifndef GUI_IMAGESLOT_H
#define GUI_IMAGESLOT_H

#include <memory>

#include "platform/Imaging.h"

namespace gui {
std::unique_ptr<platform::Image>& CurrentImage();
}  // namespace gui

#endif  // GUI_IMAGESLOT_H
