/*
 * CNaviMapView.h — the map view of the navigation map screen: a second
 * process-wide object over its own engine map view, centred on the
 * vehicle.  The vehicle sits at the rotation centre (the middle of the
 * view across, three quarters down); the map keeps north up and turns the
 * vehicle (mode 0), or turns under a vehicle pointing up (mode 1 flat,
 * mode 2 perspective).  On every tick the screen hands it the fix
 * (DrawMapForNavi), which redraws only when something visible changed.
 *
 * Route styles: the small set (lines 8 px) in modes 0 and 1, the large set
 * (lines 10 px, longer arrows) in mode 2, where zooming out stops at
 * level 8.
 *
 * Every setter does nothing while the view has no engine view; GetCurPt,
 * GetCurScale, GetCurSLevel, GetScaleCount, GetShowScale, GetRoutePen and
 * GetRouteArrow need an initialised view.
 *
 * Units: map points in 1e-5 degree; screen pixels (y down); headings whole
 * degrees clockwise from north.
 *
 * Threads: the GUI thread, except InitMapView and the first DrawMap on the
 * screen's first-draw thread while the GUI thread waits.  No lock of its
 * own.  UnregistUserMapLayer returns only once no frame still draws the
 * layer.
 */
#ifndef NAVIGATION_CNAVIMAPVIEW_H
#define NAVIGATION_CNAVIMAPVIEW_H

#include "fonts/tagUIDRAW.h"
#include "sde/GeoTypes.h"
#include "sde/MapViewTypes.h"

namespace sde {
class CMapView;
class CGIS_NetworkRoute;
}  // namespace sde

class CMapDataDraw;

class CNaviMapView {
 public:
  static CNaviMapView* Instance();
  static void ReleaseInstance();

  /* Creates the engine view (a second call releases the first), sizes it,
   * centres the vehicle at the rotation centre, shows the compass, hides
   * cursor and road tip, and sets the distance format from the unit
   * setting.  1 on success; 0 without controller, engine view, target or
   * settings store. */
  int InitMapView(sde::tagRECT_I* rect, sde::ST_GEO_PTXY centre, unsigned long level,
                  const sde::tagMPOINT& compassPos, sde::tagUIDRAW* target);

  /* Mode 0 north up, 1 heading up, 2 perspective; sets the route styles of
   * the mode and draws. */
  void SetViewDir(sde::enViewMode mode);
  int GetViewDir() const { return m_nViewMode; }
  /* One level in about the rotation centre; 0 at level 1 or on reaching it. */
  int ZoomIn();
  /* One level out; stops at the last level (8 in mode 2): 0 there or on
   * reaching it. */
  int ZoomOut();
  /* Re-centres and turns for the fix and draws when anything visible
   * changed: 1; 0 when nothing changed (nothing drawn). */
  int DrawMapForNavi(const sde::ST_GEO_PTXY& pos, const int& heading);
  /* 1 when point lies within 30 px (50 with wide) of the vehicle symbol. */
  int ButtonDownOnCar(sde::tagMPOINT point, int wide);
  /* Map point to screen point through the flat transform (every mode);
   * 0 with outputs untouched without settings store or engine view. */
  int XyMapToView(long x, long y, int& vx, int& vy);
  sde::tagMPOINT GetRotateCenter() const { return m_ptRotate; }
  /* The vehicle's point (GetCurPt) on the view (through the perspective
   * in mode 2); 0 without an engine view. */
  int VehicleOnView(int& vx, int& vy);
  /* The way the vehicle points on the screen, degrees clockwise from up:
   * its heading in mode 0, 0 where the map turns under it. */
  int VehicleAngle() const;

  // ---- As the browse view's operations of the same name
  void DrawMap();
  void StopDrawMap();
  void SetReDrawAll();
  void SetScale(sde::ST_GEO_PTXY centre, unsigned long level);
  double GetCurScale();
  int GetCurSLevel();
  int GetScaleCount();
  void SetCurPt(sde::ST_GEO_PTXY point);
  sde::ST_GEO_PTXY GetCurPt();
  void SetShowCursor(int on);
  int GetShowCursor();
  void SetCompass(sde::tagMPOINT pos, int shown);
  /* The parts of the view the screen covers with its own parts
   * (sde::CMapView::SetCoveredParts). */
  void SetCoveredParts(const sde::tagRECT_I* boxes, int count);
  void SetbShowTmc(int on);
  void SetShowScale(int on);
  void SetShowScale(int x, int y);
  int GetShowScale();
  void SetbDay(int day);
  void SetDisFormat(int format);
  /* The scale bar's distance format (SetDisFormat: 0 metric, 1 feet and
   * miles, 2 nautical) of the distance unit setting (0 metric, 1 nautical,
   * 2 imperial), so the bar agrees with every other distance shown. */
  static int DisFormatOfUnit(int unit) { return unit == 1 ? 2 : unit == 2 ? 1 : 0; }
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
  /* An sde::CGIS_MapLayer into or out of the engine's one user-layer list. */
  void RegistUserMapLayer(void* layer);
  void UnregistUserMapLayer(void* layer);

 private:
  friend class CMapDataDraw;
  friend struct MapViewTestAccess;

  CNaviMapView();
  ~CNaviMapView();
  CNaviMapView(const CNaviMapView&) = delete;
  CNaviMapView& operator=(const CNaviMapView&) = delete;

  int CreateMapView();
  void DestroyMapView();
  void SetRotateCenter();
  sde::CMapView* GetMapView() { return m_pMapView; }

  sde::CMapView* m_pMapView;
  sde::tagRECT_I m_rcView;
  sde::tagUIDRAW* m_pDrawTarget;
  int m_nViewMode;
  int m_bDay;
  sde::tagMPOINT m_ptRotate;

  static CNaviMapView* s_pInstance;
};

#endif  // NAVIGATION_CNAVIMAPVIEW_H
