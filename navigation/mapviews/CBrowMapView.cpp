/*
 * CBrowMapView.cpp — see CBrowMapView.h.
 */
#include "CBrowMapView.h"

#include <cstring>

#include "CControlCenter.h"
#include "CMainGroup.h"
#include "TextConv.h"
#include "mapviews/BrowInitSteps.h"
#include "mapviews/MapViewShared.h"
#include "navi/CLineNaviOverlay.h"
#include "sde/CGIS_FeatureRoute.h"
#include "sde/CGIS_MapLayer.h"
#include "sde/CMapView.h"
#include "sde/CRutFullInfo.h"
#include "sde/CRutObject.h"
#include "sde/CSDEControler.h"

namespace {

// Runs the browse map: one shared object, made on first use, owns an engine map view and forwards
// drawing, zooming, cursor, route and display calls to it. InitMapView has to come first, since it
// creates the engine view and records the draw target; until then the drawing calls and setters
// pass nothing to the engine. The day flag, the fixed angle and the start centre are kept on this
// side too, so they outlast an engine view. The straight-line overlay and the main group reach the
// object through function tables, which are registered and withdrawn together with it.
PFN_CURRENT_ROUTE g_currentRoute = nullptr;

// The redraw mark goes in before the draw that is to use it. Without an engine view both calls do
// nothing.
void RedrawBrowView() {
  CBrowMapView* view = CBrowMapView::Instance();
  view->SetReDrawAll();
  view->DrawMap();
}

const ST_MAINGROUP_MODULE kBrowModule = {RedrawBrowView, CBrowMapView::ReleaseInstance};

}  // namespace

// Null is allowed: InitMapView then gives the new engine view no route. The provider is asked only
// while InitMapView runs, so installing one later does not change a view already set up.
void SetCurrentRouteProvider(PFN_CURRENT_ROUTE provider) { g_currentRoute = provider; }
PFN_CURRENT_ROUTE GetCurrentRouteProvider() { return g_currentRoute; }

CBrowMapView* CBrowMapView::s_pInstance = nullptr;

namespace {

/* The straight-line overlay reaches this view through these. */
const ST_LINE_NAVI_VIEW kLineNaviView = {
    [](sde::CGIS_MapLayer* layer) { CBrowMapView::Instance()->RegistUserMapLayer(layer); },
    [](sde::CGIS_MapLayer* layer) { CBrowMapView::Instance()->UnregistUserMapLayer(layer); },
    [](sde::ST_GEO_PTXY* points, int count) { CBrowMapView::Instance()->SetLineRouteDst(points, count); }};

}  // namespace

// The pointer is set before the two registrations, so a table entry called from within them finds
// this object through Instance() instead of making a second one.
CBrowMapView* CBrowMapView::Instance() {
  if (!s_pInstance) {
    s_pInstance = new CBrowMapView;
    CLineNaviOverlay::SetBrowMapView(&kLineNaviView);
    CMainGroup::RegisterModule(MAINGROUP_BROW_MAPVIEW, &kBrowModule);
  }
  return s_pInstance;
}

// Both tables are withdrawn before the delete because their entries go through Instance(): one
// called after the release would quietly build a new object and register it again.
void CBrowMapView::ReleaseInstance() {
  if (!s_pInstance) return;
  CMainGroup::RegisterModule(MAINGROUP_BROW_MAPVIEW, nullptr);
  CLineNaviOverlay::SetBrowMapView(nullptr);
  delete s_pInstance;
  s_pInstance = nullptr;
}

CBrowMapView::CBrowMapView()
    : m_pMapView(nullptr),
      m_rcView{0, 0, 0, 0},
      m_pDrawTarget(nullptr),
      m_bDay(1),
      m_bFixMode(0),
      m_nFixedAngle(0),
      m_bCursorMoved(0),
      m_ptInitCenter{0, 0} {}

CBrowMapView::~CBrowMapView() { DestroyMapView(); }

namespace {

/* The engine side of the start-up sequence: the controller, the current
 * route's provider and the settings store. */
struct EngineSide {
  using View = sde::CMapView;
  // Looked up once for the whole sequence. Create and Delete use it unchecked, so HasControl must
  // be asked first, as InitBrowEngineView does.
  sde::CSDEControler* control = sde::CSDEControler::GetSDEControl();
  bool HasControl() const { return control != nullptr; }
  View* Create() { return control->CreateMapView(); }
  void Delete(View* view) {
    if (view) control->DeleteMapView(view);
  }
  sde::CGIS_NetworkRoute* CurrentRoute() {
    sde::CGIS_FeatureRoute* route = g_currentRoute ? g_currentRoute() : nullptr;
    return route ? route->GetNetworkRoute() : nullptr;
  }
  // Asked as the last step of the sequence, when the engine view is already fully set up.
  bool HasSettings() const { return CControlCenter::Instance() != nullptr; }
};

}  // namespace

// A result of 0 does not mean that no engine view exists: with a null target or rect, or without
// the settings store, the new view stays in m_pMapView, and UninitMapView or the next InitMapView
// releases it.
int CBrowMapView::InitMapView(sde::tagRECT_I* rect, sde::ST_GEO_PTXY centre, unsigned long level,
                              const sde::tagMPOINT& compassPos, sde::tagUIDRAW* target) {
  EngineSide engine;
  // The braces fill BrowViewFields by position, so their order must follow that struct. All but
  // the day flag are references, through which the sequence writes this object's fields; fix mode
  // and the cursor flag, for instance, return to 0.
  return mapviews::InitBrowEngineView(
      engine, m_pMapView, {m_rcView, m_pDrawTarget, m_bFixMode, m_bCursorMoved, m_ptInitCenter, m_bDay}, rect,
      centre, level, compassPos, target);
}

void CBrowMapView::UninitMapView() { DestroyMapView(); }

// May be called repeatedly. The pointer is cleared even when the controller is already gone, so
// later calls cannot reach the old view. The draw target, day flag and fixed angle stay as they
// were.
void CBrowMapView::DestroyMapView() {
  if (!m_pMapView) return;
  if (sde::CSDEControler* control = sde::CSDEControler::GetSDEControl()) control->DeleteMapView(m_pMapView);
  m_pMapView = nullptr;
}

// The callback is not remembered here: it reaches only the present engine view, so it has to be
// registered again after each InitMapView.
void CBrowMapView::RegisterNotify(sde::PFN_MAPVIEW_NOTIFY callback, void* userData) {
  if (m_pMapView) m_pMapView->RegisterNotify(callback, userData);
}

// ---- Drawing

void CBrowMapView::DrawMap() {
  if (m_pMapView && m_pDrawTarget) m_pMapView->DrawMapThread(m_pDrawTarget);
}

void CBrowMapView::DrawMapAsync(int redrawBase) {
  // The target is not passed on here, yet without one nothing is drawn.
  if (m_pMapView && m_pDrawTarget) m_pMapView->DrawMap(redrawBase);
}

void CBrowMapView::StopDrawMap() {
  if (m_pMapView) m_pMapView->StopDrawMap();
}

void CBrowMapView::SetReDrawAll() {
  if (m_pMapView) m_pMapView->SetReDrawAll();
}

void CBrowMapView::DrawMapForNavi(const sde::ST_GEO_PTXY& pos, const int& heading) {
  if (!m_pMapView) return;
  m_pMapView->SetCurPt(pos);
  // In fix mode the map angle is left alone and the vehicle symbol is turned by the fixed angle as
  // well: heading 300 with a fixed angle of 90 gives 390 % 360 = 30. Otherwise the map goes back
  // to 0 on each call, which undoes a rotation by SetFixedAngle.
  if (m_bFixMode) {
    m_pMapView->SetCarAng((heading + m_nFixedAngle) % 360);
  } else {
    m_pMapView->SetCarAng(heading);
    m_pMapView->SetMapAng(0);
  }
  DrawMap();
}

// ---- Zoom and scale

int CBrowMapView::ZoomIn(sde::tagMPOINT, double& scale) {
  // Smaller levels are closer, 1 being the last. The zoom is about the cursor; the point passed in
  // is ignored. The result tells whether a further step in remains, not whether this one happened:
  // from level 2 the map goes to 1, scale is written and 0 returned; at level 1 scale is left
  // untouched.
  if (!m_pMapView) return 0;
  const int level = m_pMapView->GetCurSLevel();
  if (level <= 1) return 0;
  m_pMapView->ZoomMap(m_pMapView->GetCursorPt(), level - 1, 1);
  scale = m_pMapView->GetCurScale();
  return m_pMapView->GetCurSLevel() != 1 ? 1 : 0;
}

int CBrowMapView::ZoomOut(sde::tagMPOINT, double& scale) {
  if (!m_pMapView) return 0;
  // The mirror of ZoomIn, with the scale count as the last level: of 10 levels, a step from 9 to
  // 10 writes scale and returns 0, while a call at 10 changes nothing.
  const int last = m_pMapView->GetScaleCount();
  const int level = m_pMapView->GetCurSLevel();
  if (level >= last) return 0;
  m_pMapView->ZoomMap(m_pMapView->GetCursorPt(), level + 1, 0);
  scale = m_pMapView->GetCurScale();
  return m_pMapView->GetCurSLevel() < last ? 1 : 0;
}

void CBrowMapView::SetScale(sde::ST_GEO_PTXY centre, unsigned long level) {
  if (m_pMapView) m_pMapView->SetScale(centre, level);
}

// The four scale readers go straight to the engine view, so they belong between InitMapView and
// UninitMapView.
double CBrowMapView::GetCurScale() { return m_pMapView->GetCurScale(); }
int CBrowMapView::GetCurSLevel() { return m_pMapView->GetCurSLevel(); }
int CBrowMapView::GetScaleCount() { return m_pMapView->GetScaleCount(); }
double CBrowMapView::GetSpeScale(int level) { return m_pMapView->GetSpeScale(level); }

// ---- Cursor and panning

void CBrowMapView::ButtonDown(sde::tagMPOINT point) {
  if (!m_pMapView) return;
  m_pMapView->ButtonDown(point);
  // From here on GetCursorMapPt answers with the engine's cursor position; InitMapView clears the
  // flag again.
  m_bCursorMoved = 1;
}

void CBrowMapView::ButtonUp(sde::tagMPOINT point) {
  if (m_pMapView) m_pMapView->ButtonUp(point);
}

void CBrowMapView::MouseMove(sde::tagMPOINT point) {
  if (m_pMapView && m_pDrawTarget) m_pMapView->MouseMove(point, 1);
}

sde::tagUIDRAW* CBrowMapView::MoveMap(sde::tagMPOINT point) {
  if (!m_pMapView || !m_pDrawTarget) return nullptr;
  return m_pMapView->MoveMap(point);
}

void CBrowMapView::SetShowCursor(int on) {
  if (m_pMapView) m_pMapView->SetShowCursor(on ? 1 : 0);
}

int CBrowMapView::GetShowCursor() { return m_pMapView ? m_pMapView->GetShowCursor() : 0; }

void CBrowMapView::SetShowTip(int on) {
  if (m_pMapView) m_pMapView->SetShowTip(on ? 1 : 0);
}

// Until the first ButtonDown this is exactly the centre given to InitMapView, and it is also the
// answer once the engine view is gone.
sde::ST_GEO_PTXY CBrowMapView::GetCursorMapPt() {
  if (m_bCursorMoved && m_pMapView) return m_pMapView->GetCursorMapPt();
  return m_ptInitCenter;
}

sde::tagSTCURSORSELINFO* CBrowMapView::GetCurSelInfo(int& count) { return m_pMapView->GetCurSelInfo(count); }

int CBrowMapView::GetFocusRut(sde::ST_FOCUS_RUT& focus) {
  // The engine keeps the road under the cursor from its last frame.
  if (!m_pMapView) return 0;
  return FillFocusRut(m_pMapView->GetSelectedRouteInfo(), focus);
}

// Without a road the result is 0 and focus is left as it was.
int CBrowMapView::FillFocusRut(sde::CRutObject* road, sde::ST_FOCUS_RUT& focus) {
  if (!road) return 0;
  // Counted in wide characters, as the conversion expects, whereas the memset below needs bytes.
  // Clearing first leaves an empty name for a road without an annotation.
  const size_t units = sizeof focus.szName / sizeof focus.szName[0];
  std::memset(focus.szName, 0, sizeof focus.szName);
  if (const char* name = road->GetAnnotation()) {
    // At most 31 units and the terminator; a double-byte character that
    // would not fit is left out whole.
    xA2W_s(name, static_cast<int>(std::strlen(name)), focus.szName, units);
  }
  // Packs two ids into 32 bits: the breadth id in the low 17, the road id in the 15 above. Breadth
  // id 5 and road id 3 give 3 * 131072 + 5 = 393221. Higher bits of either id are dropped, so
  // 0x20001 as breadth id counts as 1.
  focus.nRutID = (road->GetBreadthID() & 0x1FFFFu) | ((road->GetRutID() & 0x7FFFu) << 17);
  return 1;
}

void CBrowMapView::SetShowFocusRoute(int on) {
  if (m_pMapView) m_pMapView->SetShowFocusRoute(on);
}

int CBrowMapView::GetShowFocusRoute() { return m_pMapView ? m_pMapView->GetShowFocusRoute() : 0; }

// ---- Vehicle, angles and route

void CBrowMapView::SetCurPt(sde::ST_GEO_PTXY point) {
  if (m_pMapView) m_pMapView->SetCurPt(point);
}

sde::ST_GEO_PTXY CBrowMapView::GetCurPt() { return m_pMapView->GetCurPt(); }

void CBrowMapView::SetCarAngel(int degrees) {
  if (m_pMapView) m_pMapView->SetCarAng(degrees);
}

void CBrowMapView::SetFixedAngle(int degrees) {
  // Kept even without an engine view, for DrawMapForNavi to add in fix mode; InitMapView does not
  // apply it to a new view.
  m_nFixedAngle = degrees;
  if (m_pMapView) m_pMapView->SetMapAng(degrees);
}

void CBrowMapView::SetNetworkRoute(sde::CGIS_NetworkRoute* route) {
  if (m_pMapView) m_pMapView->SetNetworkRoute(route);
}

void CBrowMapView::SetbNav(int on) {
  if (m_pMapView) m_pMapView->SetbNav(on);
}

void CBrowMapView::SetTurnListIndex(int index) {
  if (m_pMapView) m_pMapView->SetTurnListIndex(index);
}

sde::ST_GEO_ROUTE CBrowMapView::GetRoutePen() { return m_pMapView->GetRoutePen(); }

void CBrowMapView::SetRoutePen(sde::ST_GEO_ROUTE pen) {
  if (m_pMapView) m_pMapView->SetRoutePen(pen);
}

sde::ST_ROUTE_ARROW CBrowMapView::GetRouteArrow() { return m_pMapView->GetRouteArrow(); }

void CBrowMapView::SetRouteArrow(sde::ST_ROUTE_ARROW arrow) {
  if (m_pMapView) m_pMapView->SetRouteArrow(arrow);
}

void CBrowMapView::SetbLineG(int on) {
  if (m_pMapView) m_pMapView->SetbLineG(on);
}

void CBrowMapView::SetLineGDest(sde::ST_GEO_PTXY* points, int count) {
  if (m_pMapView) m_pMapView->SetLineGDest(points, count);
}

void CBrowMapView::SetLineRouteDst(sde::ST_GEO_PTXY* points, int count) {
  if (m_pMapView) m_pMapView->SetLineRouteDst(points, count);
}

// ---- Display settings

void CBrowMapView::SetbDay(int day) {
  // The engine hears only of a change, but the flag is stored in any case, so a change made
  // without an engine view reaches the next one through InitMapView.
  if (day != m_bDay && m_pMapView) m_pMapView->SetbDay(day);
  m_bDay = day;
}

void CBrowMapView::SetCompass(sde::tagMPOINT pos, int shown) {
  if (m_pMapView) m_pMapView->SetCompass(pos, shown);
}

void CBrowMapView::SetbShowTmc(int on) {
  if (m_pMapView) m_pMapView->SetbShowTmc(on);
}

void CBrowMapView::SetShowScale(int on) {
  if (m_pMapView) m_pMapView->SetShowScale(on);
}

void CBrowMapView::SetShowScale(int x, int y) {
  if (m_pMapView) m_pMapView->SetShowScale(x, y);
}

int CBrowMapView::GetShowScale() { return m_pMapView->GetShowScale(); }

void CBrowMapView::SetDisFormat(int format) {
  if (m_pMapView) m_pMapView->SetDisFormat(format);
}

void CBrowMapView::RegistUserMapLayer(void* layer) {
  // The argument must have been a sde::CGIS_MapLayer pointer when it became void: this cast checks
  // nothing and adjusts no base-class offset.
  mapviews::RegistLayer(m_pMapView, static_cast<sde::CGIS_MapLayer*>(layer));
}

void CBrowMapView::UnregistUserMapLayer(void* layer) {
  mapviews::UnregistLayer(m_pMapView, static_cast<sde::CGIS_MapLayer*>(layer));
}
