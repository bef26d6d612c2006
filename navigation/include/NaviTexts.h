/*
 * NaviTexts.h — the navigation library's own texts that reach a screen: the
 * names it gives a route's start and end points and the route itself, and
 * the "all classes" rows of the category lists.
 *
 * The library has no resource pack of its own: the program sets these from
 * the pack of the interface language once the language is known (start-up);
 * until then they are the Chinese texts.  Set on the GUI thread before the
 * navigation or the search uses them; read from any thread afterwards.
 */
#ifndef NAVIGATION_NAVITEXTS_H
#define NAVIGATION_NAVITEXTS_H

#include <string>

namespace navitexts {

enum class EnNaviText {
  AllClasses,   // the first row of the category list ("所有类别")
  AllOf,        // the first row of a class's sub-list, before the class name ("所有")
  Start,        // a route's start point ("起点")
  Destination,  // a road route's end point without a name ("终点")
  Target,       // a planned route's last point without a name ("目标点")
  RouteName,    // a planned route's name from its start and last point ("%s到%s": two %s)
  Count
};

/* Replaces one text; an empty text, or a route name without exactly two
 * "%s" and no other placeholder, keeps the text it replaces. */
void SetNaviText(EnNaviText which, const std::wstring& text);
/* The current text. */
const std::wstring& NaviText(EnNaviText which);

}  // namespace navitexts

#endif  // NAVIGATION_NAVITEXTS_H
