/*
 * CAreaMapOverlay.cpp — see CAreaMapOverlay.h.
 */
#include "CAreaMapOverlay.h"

#include <cstring>

#include "CAreaDB.h"
#include "CBusyAnimation.h"
#include "CControlCenter.h"
#include "CNaviMapView.h"
#include "CNaviSession.h"
#include "CReskeeper.h"
#include "CUserDataProxy.h"
#include "ImageRotate.h"
#include "platform/Clock.h"
#include "platform/Format.h"
#include "platform/Window.h"
#include "sde/CGIS_GeoMap.h"
#include "sde/CGIS_LayerManager.h"
#include "sde/CGIS_MapLayer.h"
#include "sde/CGIS_MapManager.h"
#include "sde/CMapDataMng.h"
#include "sde/CMapView.h"
#include "sde/CSDEControler.h"
#include "sde/EngineUtil.h"

namespace {

// Waypoints, routes, tracks, the live track and the last user layer.
constexpr int kUserDataLayers = 31;

// Returns null when there is no engine or when its map-data tool is not a CMapDataMng. Init then
// gets no layers and fails as a whole.
sde::CGIS_MapManager* MapManager() {
  sde::CSDEControler* engine = sde::CSDEControler::GetSDEControl();
  if (!engine) return nullptr;
  auto* mapData = dynamic_cast<sde::CMapDataMng*>(engine->GetSysTool(sde::EN_TOOL_MAPDATA));
  return mapData ? mapData->GetMapManager() : nullptr;
}

// A layer the map already has is reused, so it may still hold features from earlier use. That is
// why Init empties both layers before registering them.
sde::CGIS_MapLayer* LayerOf(sde::CGIS_GeoMap* map, int id) {
  sde::CGIS_LayerManager* layers = map->GetLayerMng();
  if (!layers) return nullptr;
  sde::CGIS_MapLayer* layer = layers->GetLayer(id);
  return layer ? layer : layers->CreateLayer(id);
}

void ShowUserData(int visible) {
  CUserDataProxy::Instance()->SetLayerVisible(visible, kUserDataLayers);
}

}  // namespace

/* ---- CAreaMapView ---- */

CAreaMapView::CAreaMapView() {
  ShowUserData(0);
  CNaviSession::Instance()->SetUserDataVisalbe(0);
}

CAreaMapView::~CAreaMapView() {
  // The view is released first, so the user-data layers come back only after this map has gone. A
  // second release does no harm, since ReleaseView returns early without a view.
  ReleaseView();
  CNaviSession::Instance()->SetUserDataVisalbe(1);
  ShowUserData(1);
}

// The layer is handed the feature's address while the polygon goes on owning it, so the layer must
// be emptied before that polygon is destroyed. If the lock is refused, the feature is skipped and
// the caller is not told.
void CAreaMapView::AddToLayer(sde::CGIS_MapLayer* layer, sde::CGIS_BaseFea* feature) {
  if (!layer || !feature || !layer->Lock()) return;
  layer->AddObject(feature);
  layer->Unlock();
}

void CAreaMapView::EmptyLayer(sde::CGIS_MapLayer* layer) {
  if (!layer || !layer->Lock()) return;
  layer->ClearMapData();
  layer->Unlock();
}

int CAreaMapView::Init(const sde::tagRECT_I& rect, int x, int y, int level, sde::tagUIDRAW* buffer) {
  sde::CSDEControler* engine = sde::CSDEControler::GetSDEControl();
  if (!engine) return 0;
  // Lets Init run again on the same object: the previous view and its layer registrations go
  // before a new view is made.
  ReleaseView();
  m_pView = engine->CreateMapView();
  if (!m_pView) return 0;
  m_level = level;

  // AdjustBuf gets a copy, so rect stays as passed for the zoom centre, level widths and aspect
  // computed below.
  sde::tagRECT_I viewRect = rect;
  const sde::ST_GEO_PTXY centre{x, y};
  m_pView->AdjustBuf(&viewRect);
  m_pView->SetScale(centre, static_cast<unsigned long>(level));
  m_pView->SetCurPt(centre);
  m_pView->SetCompass(sde::tagMPOINT{5, 5}, 0);
  m_pView->SetbDay(1);
  m_pView->SetShowCursor(0);
  m_pView->SetShowTip(0);
  m_pView->SetShowVehicle(1);
  m_pView->SetViewDir(static_cast<sde::enViewMode>(0));
  m_pView->SetShowScale(1);
  m_pView->SetShowScale(5, rect.bottom - 10);
  // The scale bar in the distance unit of every other figure.
  enUnitDisSpeed unit = static_cast<enUnitDisSpeed>(0);
  // Without a control centre the unit stays at enum value 0.
  if (CControlCenter* settings = CControlCenter::Instance()) settings->GetUnitDisSpeed(unit);
  m_pView->SetDisFormat(CNaviMapView::DisFormatOfUnit(static_cast<int>(unit)));
  // Only this view leaves the base map out: the browse and navigation maps
  // keep their roads while the collection screen lives.
  m_pView->SetBaseMapVisible(0);
  m_pView->SetShowGrid(1, 3, 3);
  m_pView->SetGridLabelMode(sde::EN_GRID_DM);
  m_pView->SetGridFont(0x808080, 12, 0);

  // Only the pointer is kept, so the buffer and its pixels must outlive the view or at least its
  // last Draw.
  m_pBuffer = buffer;
  m_pView->SetZoomCenter(sde::tagMPOINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
  m_pView->MoveToCenter(centre);
  m_x = x;
  m_y = y;
  m_rect = rect;

  const int count = m_pView->GetScaleCount();
  // Entry 0 keeps width 0, so FitLevel moves past it whenever a higher level exists. The others
  // hold five sixths of the view width, which leaves a margin around the fitted polygon: 240
  // pixels at scale 2 give 240 * 2 * 5 / 6 = 400.
  m_levelWidths.assign(count > 0 ? static_cast<size_t>(count) : 0u, 0.0);
  for (int i = 1; i < count; ++i)
    m_levelWidths[static_cast<size_t>(i)] = (rect.right - rect.left) * m_pView->GetSpeScale(i) * 5.0 / 6.0;
  // The cast avoids integer division: 200 by 150 pixels gives 1.33, not 1. A rectangle without
  // height falls back to 1.
  m_aspect = rect.bottom > rect.top ? static_cast<double>(rect.right - rect.left) / (rect.bottom - rect.top) : 1.0;

  sde::CGIS_MapManager* manager = MapManager();
  sde::CGIS_GeoMap* map = manager ? manager->GetMap(kUserMapId) : nullptr;
  if (!map && manager) map = manager->CreateMap(kUserMapId);
  m_pPolygonLayer = map ? LayerOf(map, kPolygonLayerId) : nullptr;
  m_pMarkerLayer = map ? LayerOf(map, kMarkerLayerId) : nullptr;
  if (!m_pPolygonLayer || !m_pMarkerLayer) {
    // Neither layer is registered yet, so both pointers are cleared to keep ReleaseView from
    // emptying or unregistering them. It then only deletes the view.
    m_pPolygonLayer = m_pMarkerLayer = nullptr;
    ReleaseView();
    return 0;
  }
  EmptyLayer(m_pPolygonLayer);
  m_pView->RegistUserMapLayer(m_pPolygonLayer);
  EmptyLayer(m_pMarkerLayer);
  m_pView->RegistUserMapLayer(m_pMarkerLayer);
  Draw();
  return 1;
}

int CAreaMapView::ReleaseView() {
  sde::CSDEControler* engine = sde::CSDEControler::GetSDEControl();
  if (!engine) return 0;
  if (!m_pView) return 1;
  // The layers are emptied and unregistered while the view still exists, because unregistering is
  // a call on the view itself.
  EmptyLayer(m_pMarkerLayer);
  EmptyLayer(m_pPolygonLayer);
  if (m_pMarkerLayer) m_pView->UnregistUserMapLayer(m_pMarkerLayer);
  if (m_pPolygonLayer) m_pView->UnregistUserMapLayer(m_pPolygonLayer);
  engine->DeleteMapView(m_pView);
  m_pView = nullptr;
  return 1;
}

// Reads the scale at the moment of the call, so the result follows every zoom instead of staying
// at the starting level.
double CAreaMapView::PixelDistance(CAreaMapView* map) {
  return map && map->m_pView ? map->m_pView->GetDisFromPixel(1) : 1.0;
}

// With widths {0, 100, 200, 400}, start 1 and needed 150, level 1 is too narrow and level 2 is
// returned. A width equal to needed counts as too narrow. With needed 500 the last level, 3, is
// returned although the extent does not fit. A start at or beyond the last level comes back
// unchanged.
int CAreaMapView::FitLevel(const std::vector<double>& widths, int start, double needed) {
  const int last = static_cast<int>(widths.size()) - 1;
  int level = start < 0 ? 0 : start;
  while (level < last && !(widths[static_cast<size_t>(level)] > needed)) ++level;
  return level;
}

void CAreaMapView::FitToExtent(const ST_AREA_EXTENT& extent) {
  if (!m_pView) return;
  // The sums are formed in 64 bits, so adding two large coordinates of the same sign cannot
  // overflow before the halving.
  const sde::ST_GEO_PTXY centre{static_cast<int32_t>((static_cast<int64_t>(extent.minX) + extent.maxX) / 2),
                                static_cast<int32_t>((static_cast<int64_t>(extent.minY) + extent.maxY) / 2)};
  const double w = sde::CalcDistV3(extent.minX, 0, extent.maxX, 0);
  const double h = sde::CalcDistV3(0, extent.minY, 0, extent.maxY);
  // Level widths describe only the horizontal side, so the height is converted to the width that
  // would show it. With aspect 2, w 150 and h 100, the height decides and needed is 200.
  const double needed = w > h * m_aspect ? w : h * m_aspect;
  // The search starts at the view's current level, which is why fitting never zooms in. SetScale
  // still recentres the view when the level stays the same.
  const int level = FitLevel(m_levelWidths, m_pView->GetCurSLevel(), needed);
  m_pView->SetScale(centre, static_cast<unsigned long>(level));
}

// Going back to a set level matters because FitToExtent only zooms out: after a large record, a
// small one would otherwise stay tiny. The caller must put the features back on the emptied
// layers.
void CAreaMapView::ResetForRecord(int level) {
  m_level = level;
  if (m_pView) m_pView->SetScale(m_pView->GetCurPt(), static_cast<unsigned long>(level));
  EmptyLayer(m_pPolygonLayer);
  EmptyLayer(m_pMarkerLayer);
}

void CAreaMapView::Pan(int dx, int dy) {
  if (!m_pView) return;
  // The step grows with the scale, so a key press moves the picture equally far at each level. At
  // scale 2.5 it is 25 map units, and PanLeft takes a centre x of 1000 to 975.
  const double step = kPanPixels * m_pView->GetCurScale();
  sde::ST_GEO_PTXY centre = m_pView->GetCenterMapPt();
  centre.x = static_cast<int32_t>(centre.x + dx * step);
  centre.y = static_cast<int32_t>(centre.y + dy * step);
  m_x = centre.x;
  m_y = centre.y;
  m_pView->MoveToCenter(centre);
  Draw();
}

void CAreaMapView::Draw() {
  if (m_pView && m_pBuffer && m_pBuffer->pixels) m_pView->DrawMapThread(m_pBuffer);
}

/* ---- CAreaMapOverlay ---- */

CAreaMapOverlay::CAreaMapOverlay()
    : m_pMap(new CAreaMapView()),
      m_pPolygon(new CAreaPolygon()),
      m_pMethod(CAreaCollectMethod::Create(AREA_METHOD_TRACK)) {
  // The flag is set only when the bitmap was obtained, so the destructor releases exactly what was
  // requested.
  if (CReskeeper* keeper = CReskeeper::Instance()) {
    if (HBITMAP back = keeper->RequestBmp(kBackBmp)) {
      SetBackBMP(back, nullptr);
      m_bBackBmp = true;
    }
  }
  m_pPolygon->SetPixelDistance(
      new CValueCallbackOf<CAreaMapView>(m_pMap.get(), &CAreaMapView::PixelDistance));
  m_buffer.bpp = 24;
}

CAreaMapOverlay::~CAreaMapOverlay() {
  // The polygon's features leave the layers before the polygon goes.
  m_pMap.reset();
  m_pPolygon.reset();
  if (m_bBackBmp)
    if (CReskeeper* keeper = CReskeeper::Instance()) keeper->ReleaseBmp(kBackBmp);
}

// Nothing is emptied here, so the layer must be empty beforehand or the features would be added
// twice. Init and ResetForRecord see to that for the two callers.
void CAreaMapOverlay::PutPolygonFeatures() {
  sde::CGIS_MapLayer* layer = m_pMap->GetPolygonLayer();
  CAreaMapView::AddToLayer(layer, m_pPolygon.get());
  CAreaMapView::AddToLayer(layer, &m_pPolygon->GetLastEdge());
  CAreaMapView::AddToLayer(layer, &m_pPolygon->GetClosingEdge());
}

void CAreaMapOverlay::InitMap(const sde::ST_GEO_PTXY& pos) {
  RECT r;
  GetRect(r);
  const int w = (r.right - r.left) - 2 * kFrame, h = (r.bottom - r.top) - 2 * kFrame;
  if (w <= 0 || h <= 0) return;
  m_buffer.width = w;
  m_buffer.height = h;
  m_buffer.bpp = 24;
  // Rows of a device-independent bitmap are padded to a multiple of 4 bytes: 101 pixels take 303
  // bytes, so the pitch is 304.
  m_buffer.pitch = (w * 3 + 3) & ~3;
  m_pixels.assign(static_cast<size_t>(h) * static_cast<size_t>(m_buffer.pitch), 0xFF);
  // Must follow the assign, which may move the vector's storage. If Init then fails, the pixels
  // stay set and Paint shows a plain white picture.
  m_buffer.pixels = m_pixels.data();
  if (!m_pMap->Init(sde::tagRECT_I{0, 0, w, h}, pos.x, pos.y, kStartLevel, &m_buffer)) return;
  PutPolygonFeatures();
}

int CAreaMapOverlay::Paint(HDC hdc) {
  if (!GetStateVisable()) return 0;
  DrawBackGround(hdc);
  if (!m_buffer.pixels || m_buffer.width <= 0 || m_buffer.height <= 0) return 1;
  RECT r;
  GetRect(r);
  const BITMAPINFO bmi = TopDownDibInfo(m_buffer.width, m_buffer.height, 24);
  // Copies the finished buffer only. The map itself is drawn in CAreaMapView::Draw, so a repaint
  // costs no map drawing.
  SetDIBitsToDevice(hdc, r.left + kFrame, r.top + kFrame, static_cast<DWORD>(m_buffer.width),
                    static_cast<DWORD>(m_buffer.height), 0, 0, 0, static_cast<UINT>(m_buffer.height), m_buffer.pixels,
                    &bmi, DIB_RGB_COLORS);
  return 1;
}

int CAreaMapOverlay::MessageDispatch(UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_KEYDOWN) {
    sde::CMapView* view = m_pMap->GetView();
    switch (wParam) {
      case VK_LEFT: m_pMap->PanLeft(); break;
      case VK_UP: m_pMap->PanUp(); break;
      case VK_RIGHT: m_pMap->PanRight(); break;
      case VK_DOWN: m_pMap->PanDown(); break;
      // A zoom is drawn at once, not at the next fix (none comes while the
      // receiver stands).
      case VK_F1:
        if (view) view->ZoomIn();
        m_pMap->Draw();
        break;
      case VK_F2:
        if (view) view->ZoomOut();
        m_pMap->Draw();
        break;
      default: return 0;
    }
    // Draw has changed only the pixel buffer, so the control must be repainted for the move to be
    // seen.
    Invalidate(1);
    return 1;
  }
  // Only the zoom keys have their release consumed; that of an arrow key is reported as not
  // handled.
  if (message == WM_KEYUP && (wParam == VK_F1 || wParam == VK_F2)) return 1;
  return 0;
}

void CAreaMapOverlay::Describe(TWidgetTexts& out) {
  CControl::Describe(out);
  out.kind = "areamap";
  out.texts = {m_name};
}

void CAreaMapOverlay::ShowVehicle(int on) {
  if (sde::CMapView* view = m_pMap->GetView()) view->SetShowVehicle(on);
}

int CAreaMapOverlay::OnFix(const CGeoPt& pt, double heading, int manual) {
  int result = 0;
  if (m_state == AREA_STATE_COLLECTING && m_pMethod) {
    result = m_pMethod->Offer(pt, *m_pPolygon, manual);
    if (result == CAreaCollectMethod::kTaken) {
      m_pMap->FitToExtent(m_pPolygon->GetExtent());
      // The marker goes on with the first point taken, so it is added once per record.
      if (m_pPolygon->GetPtCount() == 1) CAreaMapView::AddToLayer(m_pMap->GetMarkerLayer(), &m_pPolygon->GetStartMarker());
    }
  }
  if (sde::CMapView* view = m_pMap->GetView()) {
    view->SetCurPt(pt.GetPoint());
    view->SetCarAng(static_cast<int>(heading));
  }
  m_pMap->Draw();
  return result;
}

void CAreaMapOverlay::MakeAreaRecordName() {
  SYSTEMTIME t{};
  GetSystemTime(&t);
  const std::wstring name = platform::FormatW(L"%04d%02d%02d%02d%02d%02d", t.wYear, t.wMonth, t.wDay, t.wHour,
                                              t.wMinute, t.wSecond);
  // The name has 14 digits, such as 20260101120000 for noon on 1 January 2026, and fits the 20
  // characters with its terminator.
  wcsncpy(m_name, name.c_str(), kNameChars - 1);
  m_name[kNameChars - 1] = 0;
  // The start marker of the last record leaves with it.
  CAreaMapView::EmptyLayer(m_pMap->GetMarkerLayer());
  // The outline and edges stay on the polygon layer, since the same polygon object is reused and
  // need not be added again.
  m_pPolygon->Clear();
  m_state = AREA_STATE_COLLECTING;
  ShowVehicle(1);
}

void CAreaMapOverlay::Resume() {
  m_state = AREA_STATE_COLLECTING;
  // The record is continued in the unit the user has chosen for areas.
  enUnitArea unit = static_cast<enUnitArea>(0);
  CControlCenter* cc = CControlCenter::Instance();
  // The polygon keeps its own unit when the setting cannot be read.
  if (cc && cc->GetUnitArea(unit)) m_pPolygon->SetAreaUnit(unit);
  ShowVehicle(1);
}

// Fixes still move the vehicle and redraw the map, but OnFix offers them to the method only while
// collecting.
void CAreaMapOverlay::Pause() { m_state = AREA_STATE_PAUSED; }

void CAreaMapOverlay::Stop() {
  m_state = AREA_STATE_STOPPED;
  ShowVehicle(0);
}

void CAreaMapOverlay::SetMethod(int method) {
  if (method == GetMethod()) return;
  // An unknown method makes no object, and the current one stays in use.
  if (CAreaCollectMethod* made = CAreaCollectMethod::Create(method)) m_pMethod.reset(made);
}

int CAreaMapOverlay::LoadRecord(const wchar_t* name) {
  // Set before the load, so no fix offered from here on can add a point to the loaded record.
  m_state = AREA_STATE_STOPPED;
  wcsncpy(m_name, name ? name : L"", kNameChars - 1);
  m_name[kNameChars - 1] = 0;
  // The store appends to the polygon: a record shown earlier goes first.
  m_pPolygon->Clear();
  CAreaDB* store = CAreaDB::Instance();
  const int loaded = store ? store->RunWorker(false, m_name, m_pPolygon.get(), nullptr) : 0;
  if (loaded == 1) {
    StartBusyAnimation(0, 0);
    // Runs before the features are added, because it empties both layers.
    m_pMap->ResetForRecord(kStartLevel);
    CAreaMapView::AddToLayer(m_pMap->GetMarkerLayer(), &m_pPolygon->GetStartMarker());
    // The edges go back with the outline, so a continued record shows its
    // rubber band and closing edge as a new one does.
    PutPolygonFeatures();
    m_pMap->FitToExtent(m_pPolygon->GetExtent());
    m_pMap->Draw();
    StopBusyAnimation();
  }
  ShowVehicle(0);
  return loaded == 1 ? 1 : 0;
}

int CAreaMapOverlay::SaveRecord() {
  CAreaDB* store = CAreaDB::Instance();
  // Any result but 1, or no store, is reported as 0. The vehicle is hidden either way.
  const int saved = store ? store->RunWorker(true, m_name, m_pPolygon.get(), nullptr) : 0;
  ShowVehicle(0);
  return saved == 1 ? 1 : 0;
}
