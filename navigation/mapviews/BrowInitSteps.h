/*
 * BrowInitSteps.h — the browse map view's start-up sequence (its
 * InitMapView), written once over the engine side so that the view runs it
 * on the engine and a test runs it on a recording stand-in and reads the
 * calls in their order.
 *
 * Engine is a type with:
 *   View                               the engine view type (sde::CMapView)
 *   bool HasControl()                  the engine controller exists
 *   View* Create()                     a new engine view, or null
 *   void Delete(View* view)            releases one (null ignored)
 *   sde::CGIS_NetworkRoute* CurrentRoute()   the road-route manager's
 *                                      current route, or null
 *   bool HasSettings()                 the settings store exists
 *
 * Units as in CBrowMapView.h.  Threads: the caller's (GUI thread, or the
 * screen's start-up thread while the GUI thread waits).
 */
#ifndef NAVIGATION_MAPVIEWS_BROWINITSTEPS_H
#define NAVIGATION_MAPVIEWS_BROWINITSTEPS_H

#include "fonts/tagUIDRAW.h"
#include "mapviews/MapViewShared.h"
#include "sde/GeoTypes.h"
#include "sde/MapViewTypes.h"

namespace sde {
class CGIS_NetworkRoute;
}  // namespace sde

namespace mapviews {

/* The browse view's own fields that the sequence sets. */
struct BrowViewFields {
  sde::tagRECT_I& rect;
  sde::tagUIDRAW*& target;
  int& fixMode;
  int& cursorMoved;
  sde::ST_GEO_PTXY& initCentre;
  int day;  // the day flag given to the engine view
};

/* Replaces view (an earlier engine view is released; the user layers stay
 * registered, the list being the engine's) with a new one set up for
 * browsing: sized to rect, zoom centre in its middle, centre at level,
 * compass at compassPos, cursor on, north up, the day flag, the scale bar
 * at (left + 10, bottom - 66), the current route, the vehicle at the
 * centre, the small route style.  1 on success; 0 without controller,
 * engine view, target or settings store. */
template <class Engine>
int InitBrowEngineView(Engine& engine, typename Engine::View*& view, BrowViewFields kept,
                       sde::tagRECT_I* rect, sde::ST_GEO_PTXY centre, unsigned long level,
                       const sde::tagMPOINT& compassPos, sde::tagUIDRAW* target) {
  if (!engine.HasControl()) return 0;
  engine.Delete(view);
  view = engine.Create();
  kept.fixMode = 0;
  kept.cursorMoved = 0;
  if (!view || !target || !rect) return 0;

  view->AdjustBuf(rect);
  kept.rect = *rect;
  view->SetZoomCenter({(rect->right - rect->left) / 2, (rect->bottom - rect->top) / 2});
  view->SetScale(centre, level);
  view->SetCompass(compassPos, 1);
  kept.target = target;
  view->SetShowCursor(1);
  view->SetViewDir(sde::EN_VIEW_NORTHUP);
  kept.initCentre = centre;
  view->SetbDay(kept.day);
  view->SetShowScale(1);
  view->SetShowScale(rect->left + 10, rect->bottom - 66);
  if (sde::CGIS_NetworkRoute* route = engine.CurrentRoute()) view->SetNetworkRoute(route);
  view->SetCurPt(centre);
  ApplyRouteStyle(view, false);
  return engine.HasSettings() ? 1 : 0;
}

}  // namespace mapviews

#endif  // NAVIGATION_MAPVIEWS_BROWINITSTEPS_H
