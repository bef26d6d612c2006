/*
 * CBrowMapView.h — the map view of the map browse screen: one process-wide
 * object over one engine map view (sde::CMapView), giving the screens a
 * small, forgiving interface (draw, zoom about the cursor, pan, cursor
 * queries, vehicle, route, display switches) and the engine's one list of
 * user layers (waypoints, routes, tracks, overlays) to the user-data proxy
 * and the overlay features.
 *
 * Every operation does nothing (or answers 0) while the view has no engine
 * view, except the getters GetCurPt, GetRoutePen, GetRouteArrow,
 * GetCurScale, GetCurSLevel, GetScaleCount, GetSpeScale, GetShowScale and
 * GetCurSelInfo, which need an initialised view.
 *
 * Units: map points in 1e-5 degree; screen points in pixels (y down);
 * angles whole degrees clockwise from north; scale levels 1 (most detailed)
 * to GetScaleCount.  Colours 0x00BBGGRR.
 *
 * Threads: the GUI thread (the screen's first drawing runs on a thread of
 * its own while the GUI thread waits).  No lock of its own; the engine view
 * has its mutex.  UnregistUserMapLayer returns only once no frame still
 * draws the layer, so the caller may delete it next.
 */
#ifndef NAVIGATION_CBROWMAPVIEW_H
#define NAVIGATION_CBROWMAPVIEW_H

#include "MapViewFocus.h"
#include "fonts/tagUIDRAW.h"
#include "sde/CursorSelInfo.h"
#include "sde/GeoTypes.h"
#include "sde/MapViewTypes.h"

namespace sde {
class CMapView;
class CGIS_NetworkRoute;
class CRutObject;
}  // namespace sde

class CMapDataDraw;

class CBrowMapView {
 public:
  static CBrowMapView* Instance();
  static void ReleaseInstance();

  /* Creates the engine view through the controller (a second call releases
   * the first engine view), sizes it to rect, centres it on centre at
   * level, shows the compass at compassPos, the cursor and the scale bar,
   * hands over the road-route manager's current route, and sets the route
   * pen and turn arrow.  1 on success; 0 without controller, engine view,
   * target or settings store. */
  int InitMapView(sde::tagRECT_I* rect, sde::ST_GEO_PTXY centre, unsigned long level,
                  const sde::tagMPOINT& compassPos, sde::tagUIDRAW* target);
  void UninitMapView();
  void RegisterNotify(sde::PFN_MAPVIEW_NOTIFY callback, void* userData);

  // ---- Drawing
  /* The whole frame into the draw target before returning. */
  void DrawMap();
  /* A redraw request to the engine's draw thread (base map too when set). */
  void DrawMapAsync(int redrawBase);
  void StopDrawMap();
  void SetReDrawAll();
  /* Places the vehicle and turns it (in fixed-angle mode by the fixed
   * angle too), then draws. */
  void DrawMapForNavi(const sde::ST_GEO_PTXY& pos, const int& heading);

  // ---- Zoom and scale (always about the cursor; point is not used)
  /* One level in; writes the new scale value.  1 while the new level is
   * above 1; 0 at level 1 (then nothing changes) or on reaching it. */
  int ZoomIn(sde::tagMPOINT point, double& scale);
  /* One level out; 1 while the new level is below the last. */
  int ZoomOut(sde::tagMPOINT point, double& scale);
  void SetScale(sde::ST_GEO_PTXY centre, unsigned long level);
  double GetCurScale();
  int GetCurSLevel();
  int GetScaleCount();
  double GetSpeScale(int level);

  // ---- Cursor and panning
  void ButtonDown(sde::tagMPOINT point);
  void ButtonUp(sde::tagMPOINT point);
  void MouseMove(sde::tagMPOINT point);
  /* The engine's panned map image, or null. */
  sde::tagUIDRAW* MoveMap(sde::tagMPOINT point);
  void SetShowCursor(int on);
  int GetShowCursor();
  void SetShowTip(int on);
  /* The cursor's map point once the pen went down, else the centre given
   * to InitMapView. */
  sde::ST_GEO_PTXY GetCursorMapPt();
  sde::tagSTCURSORSELINFO* GetCurSelInfo(int& count);
  /* The road under the cursor: 1 with the record filled, else 0. */
  int GetFocusRut(sde::ST_FOCUS_RUT& focus);
  /* Fills focus from a road: its name cut to 31 units at a character
   * boundary, its map sheet and low 15 bits of its number.  0 for null. */
  static int FillFocusRut(sde::CRutObject* road, sde::ST_FOCUS_RUT& focus);
  void SetShowFocusRoute(int on);
  int GetShowFocusRoute();

  // ---- Vehicle, angles and route
  void SetCurPt(sde::ST_GEO_PTXY point);
  sde::ST_GEO_PTXY GetCurPt();
  void SetCarAngel(int degrees);
  void SetbFixMode(int on) { m_bFixMode = on; }
  void SetFixedAngle(int degrees);
  void SetNetworkRoute(sde::CGIS_NetworkRoute* route);
  void SetbNav(int on);
  void SetTurnListIndex(int index);
  sde::ST_GEO_ROUTE GetRoutePen();
  void SetRoutePen(sde::ST_GEO_ROUTE pen);
  sde::ST_ROUTE_ARROW GetRouteArrow();
  void SetRouteArrow(sde::ST_ROUTE_ARROW arrow);
  void SetbLineG(int on);
  void SetLineGDest(sde::ST_GEO_PTXY* points, int count);
  void SetLineRouteDst(sde::ST_GEO_PTXY* points, int count);

  // ---- Display settings
  void SetbDay(int day);
  void SetCompass(sde::tagMPOINT pos, int shown);
  void SetbShowTmc(int on);
  void SetShowScale(int on);
  void SetShowScale(int x, int y);
  int GetShowScale();
  void SetDisFormat(int format);
  sde::tagRECT_I* GetViewRect() { return &m_rcView; }
  /* Adds (once) or removes an sde::CGIS_MapLayer in the engine's one list
   * of user layers, drawn by every view. */
  void RegistUserMapLayer(void* layer);
  void UnregistUserMapLayer(void* layer);

  /* The engine view (null before InitMapView), for tools that use engine
   * features this view does not wrap: the map demo's view modes, grid and
   * guide lines. */
  sde::CMapView* GetMapView() { return m_pMapView; }

 private:
  friend class CMapDataDraw;
  friend struct MapViewTestAccess;
  friend class CUserDataProxy;

  CBrowMapView();
  ~CBrowMapView();
  CBrowMapView(const CBrowMapView&) = delete;
  CBrowMapView& operator=(const CBrowMapView&) = delete;

  void DestroyMapView();

  sde::CMapView* m_pMapView;
  sde::tagRECT_I m_rcView;
  sde::tagUIDRAW* m_pDrawTarget;
  int m_bDay;
  int m_bFixMode;
  int m_nFixedAngle;
  int m_bCursorMoved;
  sde::ST_GEO_PTXY m_ptInitCenter;

  static CBrowMapView* s_pInstance;
};

#endif  // NAVIGATION_CBROWMAPVIEW_H
