/*
 * CNaviMapView.cpp — see CNaviMapView.h.
 */
#include "CNaviMapView.h"

#include <cstdlib>

#include "CControlCenter.h"
#include "CMainGroup.h"
#include "mapviews/MapViewShared.h"
#include "navi/CLineNaviOverlay.h"
#include "sde/CGIS_MapLayer.h"
#include "sde/CMapView.h"
#include "sde/CSDEControler.h"
#include "sde/GeoBase.h"

namespace {

// Zooming out in the perspective mode stops at this level.
const int kPerspectiveLastLevel = 8;

// Instance() creates the view if there is none, so a call after ReleaseInstance() makes a new one.
// That one has no engine view yet, and both calls below then do nothing.
void RedrawNaviView() {
  CNaviMapView* view = CNaviMapView::Instance();
  view->SetReDrawAll();
  view->DrawMap();
}

// The main group holds plain function pointers, so both entries must stay free or static functions
// without arguments.
const ST_MAINGROUP_MODULE kNaviModule = {RedrawNaviView, CNaviMapView::ReleaseInstance};

}  // namespace

// Null before the first Instance() and again after ReleaseInstance(), so that a later Instance()
// builds a fresh view.
CNaviMapView* CNaviMapView::s_pInstance = nullptr;

namespace {

/* The straight-line overlay reaches this view through these. */
const ST_LINE_NAVI_VIEW kLineNaviView = {
    [](sde::CGIS_MapLayer* layer) { CNaviMapView::Instance()->RegistUserMapLayer(layer); },
    [](sde::CGIS_MapLayer* layer) { CNaviMapView::Instance()->UnregistUserMapLayer(layer); },
    [](sde::ST_GEO_PTXY* points, int count) { CNaviMapView::Instance()->SetLineRouteDst(points, count); }};

}  // namespace

// Makes only the object; the engine view comes with InitMapView. s_pInstance is set before the two
// registrations, because the callbacks handed out go through Instance() and would otherwise create
// a second object.
CNaviMapView* CNaviMapView::Instance() {
  if (!s_pInstance) {
    s_pInstance = new CNaviMapView;
    CLineNaviOverlay::SetNaviMapView(&kLineNaviView);
    CMainGroup::RegisterModule(MAINGROUP_NAVI_MAPVIEW, &kNaviModule);
  }
  return s_pInstance;
}

// Both registrations are withdrawn before the delete: a callback that came later would go through
// Instance() and build a new view.
void CNaviMapView::ReleaseInstance() {
  if (!s_pInstance) return;
  CMainGroup::RegisterModule(MAINGROUP_NAVI_MAPVIEW, nullptr);
  CLineNaviOverlay::SetNaviMapView(nullptr);
  delete s_pInstance;
  s_pInstance = nullptr;
}

// The pointers stay null until InitMapView. m_bDay is kept here so that a mode chosen earlier can
// still reach the engine view.
CNaviMapView::CNaviMapView()
    : m_pMapView(nullptr), m_rcView{0, 0, 0, 0}, m_pDrawTarget(nullptr), m_nViewMode(0), m_bDay(1), m_ptRotate{0, 0} {}

CNaviMapView::~CNaviMapView() { DestroyMapView(); }

int CNaviMapView::CreateMapView() {
  sde::CSDEControler* control = sde::CSDEControler::GetSDEControl();
  if (!control) return 0;
  // A second initialisation replaces the engine view of the first.
  DestroyMapView();
  m_pMapView = control->CreateMapView();
  if (!m_pMapView) return 0;
  // True picks the style that SetViewDir uses for the perspective mode; SetViewDir chooses again
  // at each change of mode.
  mapviews::ApplyRouteStyle(m_pMapView, true);
  return 1;
}

// The controller made the engine view, so it goes back through DeleteMapView and not through
// delete. Without a controller just the pointer is dropped.
void CNaviMapView::DestroyMapView() {
  if (!m_pMapView) return;
  if (sde::CSDEControler* control = sde::CSDEControler::GetSDEControl()) control->DeleteMapView(m_pMapView);
  m_pMapView = nullptr;
}

// Returns 1 when every step is done. A 0 does not mean that nothing changed: with a null rect or
// target the new engine view already exists, and without settings only the distance format and the
// last centring are missing.
int CNaviMapView::InitMapView(sde::tagRECT_I* rect, sde::ST_GEO_PTXY centre, unsigned long level,
                              const sde::tagMPOINT& compassPos, sde::tagUIDRAW* target) {
  if (!CreateMapView()) return 0;
  if (!m_pMapView || !target || !rect) return 0;
  m_pMapView->AdjustBuf(rect);
  // Must be stored before SetRotateCenter, which computes the turning point from it.
  m_rcView = *rect;
  SetRotateCenter();
  m_pMapView->SetScale(centre, level);
  m_pMapView->SetCurPt(centre);
  m_pMapView->SetCompass(compassPos, 1);
  m_pMapView->MoveToCenter(centre);
  // From here on DrawMap and DrawMapForNavi can draw. The pointer itself is kept, so the target
  // must live as long as this view draws.
  m_pDrawTarget = target;
  // A new engine view has not been told of an earlier SetbDay, so the remembered mode is passed
  // on.
  m_pMapView->SetbDay(m_bDay);
  m_pMapView->SetShowCursor(0);
  m_pMapView->SetShowTip(0);
  CControlCenter* settings = CControlCenter::Instance();
  if (!settings) return 0;
  enUnitDisSpeed units = static_cast<enUnitDisSpeed>(0);
  settings->GetUnitDisSpeed(units);
  SetDisFormat(DisFormatOfUnit(static_cast<int>(units)));
  // The first call ran before SetCurPt, so it centred on the engine's earlier point; this one uses
  // the caller's centre.
  SetRotateCenter();
  return 1;
}

// The turning point lies three quarters of the way down: a view from 0,0 to 480,800 gives x = 240
// and y = (3 * 800 + 0) / 4 = 600. It is stored even without an engine view.
void CNaviMapView::SetRotateCenter() {
  m_ptRotate.x = (m_rcView.right - m_rcView.left) / 2;
  m_ptRotate.y = (3 * m_rcView.bottom + m_rcView.top) / 4;
  if (!m_pMapView) return;
  m_pMapView->SetZoomCenter(m_ptRotate);
  m_pMapView->MoveToCenter(m_pMapView->GetCurPt());
}

// The mode is stored because zooming, DrawMapForNavi and the car's screen position all choose by
// it. Drawing comes last, so that the frame has the new mode, centre and style together.
void CNaviMapView::SetViewDir(sde::enViewMode mode) {
  if (!m_pMapView) return;
  m_pMapView->SetViewDir(mode);
  m_nViewMode = mode;
  SetRotateCenter();
  mapviews::ApplyRouteStyle(m_pMapView, mode == sde::EN_VIEW_PERSPECTIVE);
  DrawMap();
}

// The result tells whether a further step in is possible, not whether this one was made: a step
// that lands on level 1 zooms the map and still returns 0.
int CNaviMapView::ZoomIn() {
  if (!m_pMapView || m_pMapView->GetCurSLevel() <= 1) return 0;
  m_pMapView->SetZoomCenter(m_ptRotate);
  m_pMapView->ZoomIn();
  return m_pMapView->GetCurSLevel() == 1 ? 0 : 1;
}

// The mirror of ZoomIn: 0 once the last level is reached. In the perspective mode a step from 7 to
// 8 returns 0; in the others the limit is the engine's number of scales.
int CNaviMapView::ZoomOut() {
  if (!m_pMapView) return 0;
  const int last = m_nViewMode == sde::EN_VIEW_PERSPECTIVE ? kPerspectiveLastLevel : m_pMapView->GetScaleCount();
  if (m_pMapView->GetCurSLevel() == last) return 0;
  m_pMapView->SetZoomCenter(m_ptRotate);
  m_pMapView->ZoomOut();
  return m_pMapView->GetCurSLevel() == last ? 0 : 1;
}

// Takes one position and heading and draws only when something visible changed. It returns 1 for a
// change even when there is no draw target.
int CNaviMapView::DrawMapForNavi(const sde::ST_GEO_PTXY& pos, const int& heading) {
  if (!m_pMapView) return 0;
  bool changed = false;
  // With north up the map stays at 0 and the car symbol turns; in the other modes the car stays at
  // 0 and the map turns the opposite way.
  if (m_nViewMode == sde::EN_VIEW_NORTHUP) {
    if (m_pMapView->GetCarAng() != heading) {
      changed = true;
      m_pMapView->SetCarAng(heading);
      m_pMapView->SetMapAng(0);
    }
  } else if (m_pMapView->GetMapAng() != (360 - heading) % 360) {
    changed = true;
    m_pMapView->SetCarAng(0);
    // A heading of 90 turns the map to 270.
    m_pMapView->SetMapAng(360 - heading);
  }
  // The map distance of one pixel is the smallest move worth a frame. A smaller move leaves the
  // current point alone, so slow steps add up: at 5 units a pixel, two moves of 3 along x draw at
  // the second.
  const double pixel = m_pMapView->GetDisFromPixel(1);
  const sde::ST_GEO_PTXY car = m_pMapView->GetCurPt();
  // The difference is taken in double, so coordinates far apart cannot overflow an integer.
  if (std::abs(static_cast<double>(pos.x) - car.x) >= pixel || std::abs(static_cast<double>(pos.y) - car.y) >= pixel) {
    changed = true;
    m_pMapView->SetCurPt(pos);
    m_pMapView->MoveToCenter(pos);
  }
  if (!changed) return 0;
  if (m_pDrawTarget) m_pMapView->DrawMapThread(m_pDrawTarget);
  return 1;
}

// The touch area is a square around the car, 50 pixels to each side when wide and 30 otherwise. A
// car at 240,600 gives 210 to 270 across and 570 to 630 down.
int CNaviMapView::ButtonDownOnCar(sde::tagMPOINT point, int wide) {
  if (!m_pMapView) return 0;
  const int half = wide ? 50 : 30;
  const sde::ST_GEO_PTXY car = m_pMapView->GetCurPt();
  int vx = 0, vy = 0;
  // The perspective mode has its own projection; the flat one would put the square away from the
  // drawn car.
  if (m_nViewMode == sde::EN_VIEW_PERSPECTIVE)
    m_pMapView->XyMapToView3D(car.x, car.y, vx, vy);
  else
    m_pMapView->XyMapToView(car.x, car.y, vx, vy);
  return sde::IsPtInScreen(point.x, point.y, vx - half, vx + half, vy - half, vy + half) ? 1 : 0;
}

// On 0 vx and vy are left as they were, so the caller must check the result.
int CNaviMapView::XyMapToView(long x, long y, int& vx, int& vy) {
  if (!CControlCenter::Instance() || !m_pMapView) return 0;
  m_pMapView->XyMapToView(static_cast<int>(x), static_cast<int>(y), vx, vy);
  return 1;
}

int CNaviMapView::VehicleOnView(int& vx, int& vy) {
  if (!m_pMapView) return 0;
  const sde::ST_GEO_PTXY point = m_pMapView->GetCurPt();
  if (m_nViewMode == sde::EN_VIEW_PERSPECTIVE)
    m_pMapView->XyMapToView3D(point.x, point.y, vx, vy);
  else
    m_pMapView->XyMapToView(point.x, point.y, vx, vy);
  return 1;
}

// Only north up turns the car symbol; in the other modes DrawMapForNavi keeps it at 0 and turns
// the map.
int CNaviMapView::VehicleAngle() const {
  return m_pMapView && m_nViewMode == sde::EN_VIEW_NORTHUP ? m_pMapView->GetCarAng() : 0;
}

// ---- As the browse view

void CNaviMapView::DrawMap() {
  // Both are tested because InitMapView creates the engine view well before it stores the target,
  // and can fail in between.
  if (m_pMapView && m_pDrawTarget) m_pMapView->DrawMapThread(m_pDrawTarget);
}

void CNaviMapView::StopDrawMap() {
  if (m_pMapView) m_pMapView->StopDrawMap();
}

void CNaviMapView::SetReDrawAll() {
  if (m_pMapView) m_pMapView->SetReDrawAll();
}

void CNaviMapView::SetScale(sde::ST_GEO_PTXY centre, unsigned long level) {
  if (m_pMapView) m_pMapView->SetScale(centre, level);
}

// These getters, like GetCurPt, GetShowScale, GetRoutePen and GetRouteArrow, use the engine view
// without a test: call them only once InitMapView has made one.
double CNaviMapView::GetCurScale() { return m_pMapView->GetCurScale(); }
int CNaviMapView::GetCurSLevel() { return m_pMapView->GetCurSLevel(); }
int CNaviMapView::GetScaleCount() { return m_pMapView->GetScaleCount(); }

void CNaviMapView::SetCurPt(sde::ST_GEO_PTXY point) {
  if (m_pMapView) m_pMapView->SetCurPt(point);
}

sde::ST_GEO_PTXY CNaviMapView::GetCurPt() { return m_pMapView->GetCurPt(); }

void CNaviMapView::SetShowCursor(int on) {
  if (m_pMapView) m_pMapView->SetShowCursor(on);
}

int CNaviMapView::GetShowCursor() { return m_pMapView ? m_pMapView->GetShowCursor() : 0; }

void CNaviMapView::SetCompass(sde::tagMPOINT pos, int shown) {
  if (m_pMapView) m_pMapView->SetCompass(pos, shown);
}

void CNaviMapView::SetCoveredParts(const sde::tagRECT_I* boxes, int count) {
  if (m_pMapView) m_pMapView->SetCoveredParts(boxes, count);
}

void CNaviMapView::SetbShowTmc(int on) {
  if (m_pMapView) m_pMapView->SetbShowTmc(on);
}

void CNaviMapView::SetShowScale(int on) {
  if (m_pMapView) m_pMapView->SetShowScale(on);
}

void CNaviMapView::SetShowScale(int x, int y) {
  if (m_pMapView) m_pMapView->SetShowScale(x, y);
}

int CNaviMapView::GetShowScale() { return m_pMapView->GetShowScale(); }

// The mode is remembered even without an engine view, and InitMapView applies it later.
void CNaviMapView::SetbDay(int day) {
  if (day != m_bDay && m_pMapView) m_pMapView->SetbDay(day);
  m_bDay = day;
}

void CNaviMapView::SetDisFormat(int format) {
  if (m_pMapView) m_pMapView->SetDisFormat(format);
}

// No copy is kept here. The route lives in the engine view alone, so it must be set again after
// InitMapView has replaced that view.
void CNaviMapView::SetNetworkRoute(sde::CGIS_NetworkRoute* route) {
  if (m_pMapView) m_pMapView->SetNetworkRoute(route);
}

void CNaviMapView::SetbNav(int on) {
  if (m_pMapView) m_pMapView->SetbNav(on);
}

void CNaviMapView::SetTurnListIndex(int index) {
  if (m_pMapView) m_pMapView->SetTurnListIndex(index);
}

sde::ST_GEO_ROUTE CNaviMapView::GetRoutePen() { return m_pMapView->GetRoutePen(); }

void CNaviMapView::SetRoutePen(sde::ST_GEO_ROUTE pen) {
  if (m_pMapView) m_pMapView->SetRoutePen(pen);
}

sde::ST_ROUTE_ARROW CNaviMapView::GetRouteArrow() { return m_pMapView->GetRouteArrow(); }

void CNaviMapView::SetRouteArrow(sde::ST_ROUTE_ARROW arrow) {
  if (m_pMapView) m_pMapView->SetRouteArrow(arrow);
}

void CNaviMapView::SetbLineG(int on) {
  if (m_pMapView) m_pMapView->SetbLineG(on);
}

void CNaviMapView::SetLineGDest(sde::ST_GEO_PTXY* points, int count) {
  if (m_pMapView) m_pMapView->SetLineGDest(points, count);
}

void CNaviMapView::SetLineRouteDst(sde::ST_GEO_PTXY* points, int count) {
  if (m_pMapView) m_pMapView->SetLineRouteDst(points, count);
}

// The cast checks nothing: the pointer must really be a CGIS_MapLayer.
void CNaviMapView::RegistUserMapLayer(void* layer) {
  mapviews::RegistLayer(m_pMapView, static_cast<sde::CGIS_MapLayer*>(layer));
}

void CNaviMapView::UnregistUserMapLayer(void* layer) {
  mapviews::UnregistLayer(m_pMapView, static_cast<sde::CGIS_MapLayer*>(layer));
}
