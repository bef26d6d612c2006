// SearchPanel.h — the map demo's search panel.  Q opens it; typed letters
// are the initials of a name, narrowed letter by letter through the search
// manager's initials index (the count of names and the letters that can
// follow are shown); Backspace drops a letter; Enter starts a POI search
// around the map centre and lists its first page (name, distance) over the
// map, the first result centred with its marker; Up and Down select
// another result and centre it; Q or Escape closes the panel.
#ifndef TOOLS_MAPDEMO_SEARCHPANEL_H
#define TOOLS_MAPDEMO_SEARCHPANEL_H

#include "fonts/tagUIDRAW.h"

namespace sde {
class CMapView;
}

namespace searchpanel {

/* True when the panel took the key (while open it takes every key). */
bool OnKey(unsigned key, sde::CMapView* view, void (*redraw)());
/* Paints the open panel and the selected result's marker over the frame. */
void DrawOver(sde::CMapView* view, sde::tagUIDRAW* screen);
/* Ends a running search and drops the manager. */
void Stop();

}  // namespace searchpanel

#endif  // TOOLS_MAPDEMO_SEARCHPANEL_H
