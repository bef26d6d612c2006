/*
 * CUserDataProxy.cpp — see CUserDataProxy.h.  Waypoints, routes, layer
 * visibility and the layers themselves; the track layers and the live
 * track are in CUserDataTracks.cpp.
 */
#include "CUserDataProxy.h"

#include <atomic>
#include <cstring>
#include <string>

#include "CBrowMapView.h"
#include "CDebug.h"
#include "CGeoLine.h"
#include "CGeoPt.h"
#include "CRouteMgr.h"
#include "CTrackMan.h"
#include "CWayPt.h"
#include "CWptMgr.h"
#include "mapviews/UserDataShared.h"
#include "sde/CGIS_BaseFea.h"
#include "sde/CGIS_MapLayer.h"
#include "sde/CGIS_MapManager.h"
#include "sde/CMapDataMng.h"
#include "sde/CSDEControler.h"

using userdata_map::ProxyLock;

// Changed only under ProxyLock. AddTmpTckPt tests it under the same lock and drops a fix when it
// is null, without creating a proxy.
CUserDataProxy* CUserDataProxy::s_pInstance = nullptr;

namespace {

// Atomic, so that the writer can be swapped while another thread is in Trace.
std::atomic<CUserDataProxy::PFN_TRACE_LINE> g_traceLine{nullptr};

// The writer is loaded once into a local, so a SetTraceLog(nullptr) in between cannot clear it
// after the test. It gets the bare line; the debug log gets a line end added.
void Trace(const char* line) {
  if (CUserDataProxy::PFN_TRACE_LINE write = g_traceLine.load()) {
    write(line);
    return;
  }
  const std::wstring wide = std::wstring(line, line + std::strlen(line)) + L"\r\n";  // the lines are ASCII
  CDebug::LOG(wide.c_str());
}

}  // namespace

// Null sends the lines back to CDebug::LOG.
void CUserDataProxy::SetTraceLog(PFN_TRACE_LINE writeLine) { g_traceLine.store(writeLine); }
CUserDataProxy::PFN_TRACE_LINE CUserDataProxy::GetTraceLog() { return g_traceLine.load(); }

CUserDataProxy* CUserDataProxy::Instance() {
  // The lock must be recursive, because methods call each other while holding it: UpdateWpt holds
  // it and calls AddWpt, which takes it again.
  std::lock_guard<std::recursive_mutex> hold(ProxyLock());
  if (!s_pInstance) s_pInstance = new CUserDataProxy;
  return s_pInstance;
}

// The destructor runs under the lock, so a fix arriving on another thread waits and then finds
// null.
void CUserDataProxy::ReleaseInstance() {
  std::lock_guard<std::recursive_mutex> hold(ProxyLock());
  delete s_pInstance;
  s_pInstance = nullptr;
}

// Any link of the chain to the engine may be missing. m_pUserMap then stays null, no layer can be
// found or created, and the Add methods do nothing.
CUserDataProxy::CUserDataProxy() : m_pUserMap(nullptr), m_nTrackId(0) {
  sde::CSDEControler* control = sde::CSDEControler::GetSDEControl();
  auto* mapData = control ? static_cast<sde::CMapDataMng*>(control->GetSysTool(sde::EN_TOOL_MAPDATA)) : nullptr;
  if (mapData && mapData->GetMapManager()) m_pUserMap = mapData->GetMapManager()->CreateMap(kUserMapId);
  if (!m_pUserMap) Trace("User data: the user map 2000 cannot be created; no user layer is shown");
  // The live state is static and outlives a proxy, so a new one must start its numbering and last
  // time from 0.
  userdata_map::ResetLiveState();
  CBrowMapView::Instance();
  // Fixes can arrive from here on, so this comes last. One on another thread waits for the lock
  // that Instance() holds.
  CTrackMan::Instance()->SetMapCallFun(&CUserDataProxy::AddTmpTckPt);
}

CUserDataProxy::~CUserDataProxy() {
  DelAllWpts();
  DelAllRoutes();
  DeleteAllTrack();
  ClearTmpTrack();
  // The member is read directly, since Instance() could create the track manager again just to
  // clear its callback.
  if (CTrackMan::m_pInstance) CTrackMan::m_pInstance->SetMapCallFun(nullptr);
}

// ---- Layers

sde::CGIS_MapLayer* CUserDataProxy::FindLayer(int id) {
  // Takes no lock itself: the caller holds ProxyLock.
  return m_pUserMap ? m_pUserMap->GetLayerMng()->GetLayer(id) : nullptr;
}

// A new layer is registered with the browse view at once, so it shows without a call to
// SetLayerVisible.
sde::CGIS_MapLayer* CUserDataProxy::CreateLayer(int id) {
  if (!m_pUserMap) return nullptr;
  sde::CGIS_MapLayer* layer = m_pUserMap->GetLayerMng()->CreateLayer(id);
  if (layer) CBrowMapView::Instance()->RegistUserMapLayer(layer);
  return layer;
}

void CUserDataProxy::DeleteLayer(int id) {
  sde::CGIS_MapLayer* layer = FindLayer(id);
  if (!layer) return;
  // Returns once no frame draws the layer any more.
  CBrowMapView::Instance()->UnregistUserMapLayer(layer);
  // m_pUserMap needs no test here, as FindLayer found the layer through it.
  m_pUserMap->GetLayerMng()->DeleteLayer(id);
}

// The lock ends with the call, so the pointer holds only until the layer is deleted, for example
// by DelAllWpts.
sde::CGIS_MapLayer* CUserDataProxy::GetLayer(int id) {
  std::lock_guard<std::recursive_mutex> hold(ProxyLock());
  return FindLayer(id);
}

// Deleting passes false, so that it does not create an empty layer just to search it. The font is
// set once, at creation.
sde::CGIS_MapLayer* CUserDataProxy::WptLayer(bool create) {
  sde::CGIS_MapLayer* layer = FindLayer(kWptLayer);
  if (layer || !create) return layer;
  layer = CreateLayer(kWptLayer);
  if (layer) layer->GetLayerInfo()->SetFont(userdata_map::kWptFont);
  return layer;
}

sde::CGIS_MapLayer* CUserDataProxy::RouteLayer(bool create) {
  sde::CGIS_MapLayer* layer = FindLayer(kRouteLayer);
  if (layer || !create) return layer;
  layer = CreateLayer(kRouteLayer);
  if (layer) {
    layer->GetLayerInfo()->SetFont(userdata_map::kLayerFont);
    layer->GetLayerInfo()->SetPen(userdata_map::Pen(0x0000FF, 3));
  }
  return layer;
}

// ---- Start-up

unsigned long CUserDataProxy::LoadWptRoute() {
  // AddWpt and AddRoute do not look for an identifier already present, so a second load without
  // DelAllWpts and DelAllRoutes would add everything twice.
  CWptMgr* wpts = CWptMgr::Instance();
  const int wptCount = wpts->GetCount();
  for (int i = 0; i < wptCount; ++i) AddWpt(wpts->GetWpt(i));
  CRouteMgr* routes = CRouteMgr::Instance();
  const int routeCount = routes->GetCount();
  for (int i = 0; i < routeCount; ++i) {
    CRoute* route = routes->GetRoute(static_cast<unsigned>(i));
    if (!route) continue;
    // The route is filled with its details first, because AddRoute copies its points from this
    // object.
    routes->GetRouteDetailByID(route->GetId(), *route);
    AddRoute(route);
  }
  return 0;
}

void CUserDataProxy::OnSubNotify(ISubject*, unsigned long code, void*) {
  // Code 1 loads the saved tracks and the recording log; other codes are ignored.
  if (code == 1) Instance()->InitTrack();
}

// ---- Waypoints

void CUserDataProxy::AddWpt(CWayPt* wpt) {
  if (!wpt) return;
  std::lock_guard<std::recursive_mutex> hold(ProxyLock());
  sde::CGIS_MapLayer* layer = WptLayer(true);
  if (!layer) return;
  // The engine heap is a fixed space: a waypoint it has no room for is
  // not drawn.
  auto* fea = new sde::CGIS_BaseFeaPoint;
  if (!fea) return;
  wpt->CloneMapPt(fea);
  // ProxyLock guards the proxy's lists and the layer's lock guards its contents. The layer's lock
  // is always the second one taken; the reverse order could deadlock.
  layer->Lock();
  const bool added = layer->AddObject(fea);
  layer->Unlock();
  // A refused feature belongs to nobody else, so it is deleted here and stays out of m_wpts. The
  // list and the layer thus hold the same features.
  if (!added) {
    delete fea;
    return;
  }
  m_wpts.push_back(fea);
}

bool CUserDataProxy::WptExist(int id) {
  std::lock_guard<std::recursive_mutex> hold(ProxyLock());
  for (sde::CGIS_BaseFeaPoint* fea : m_wpts)
    if (fea->GetId() == id) return true;
  return false;
}

void CUserDataProxy::DelWpt(int id) {
  std::lock_guard<std::recursive_mutex> hold(ProxyLock());
  DelWptLocked(id);
}

void CUserDataProxy::DelWpt(CWayPt* wpt) {
  if (wpt) DelWpt(wpt->GetId());
}

// The caller holds ProxyLock. Only the first feature with the identifier goes. The pointer is
// copied before erase makes the iterator invalid, and the delete waits until the layer has let go
// of the feature.
void CUserDataProxy::DelWptLocked(int id) {
  sde::CGIS_MapLayer* layer = WptLayer(false);
  if (!layer) return;
  for (auto it = m_wpts.begin(); it != m_wpts.end(); ++it) {
    if ((*it)->GetId() != id) continue;
    sde::CGIS_BaseFeaPoint* fea = *it;
    layer->Lock();
    m_wpts.erase(it);
    layer->DelObject(fea);
    layer->Unlock();
    delete fea;
    return;
  }
}

// One hold of the lock covers both steps, so no other caller finds the waypoint missing in
// between. An unknown waypoint is simply added; if adding fails, the old one is gone too.
void CUserDataProxy::UpdateWpt(CWayPt* wpt) {
  if (!wpt) return;
  std::lock_guard<std::recursive_mutex> hold(ProxyLock());
  DelWptLocked(wpt->GetId());
  AddWpt(wpt);
}

void CUserDataProxy::DelAllWpts() {
  std::lock_guard<std::recursive_mutex> hold(ProxyLock());
  sde::CGIS_MapLayer* layer = WptLayer(false);
  // No layer means no features either, since AddWpt creates the layer before the first one.
  if (!layer) return;
  layer->Lock();
  layer->ClearMapData();
  for (sde::CGIS_BaseFeaPoint* fea : m_wpts) delete fea;
  m_wpts.clear();
  // Released before DeleteLayer, which waits for frames still drawing the layer; a frame in need
  // of this lock would never finish.
  layer->Unlock();
  DeleteLayer(kWptLayer);
}

// ---- Routes

void CUserDataProxy::AddRoute(CRoute* route) {
  if (!route) return;
  std::lock_guard<std::recursive_mutex> hold(ProxyLock());
  sde::CGIS_MapLayer* layer = RouteLayer(true);
  if (!layer) return;
  // As a waypoint: a route the engine heap cannot hold whole is not drawn.
  auto* fea = new sde::CGIS_BaseFeaDLine;
  if (!fea) return;
  route->CloneDline(fea);
  layer->Lock();
  // The copy can come out short when the heap runs out, and the counts show it: a route of 10
  // points with 7 in the line is rejected. A route without geo points skips the comparison.
  const bool added =
      (route->GetGeoPtCount() == 0 || fea->GetPointCount() == route->GetPointCount()) && layer->AddObject(fea);
  layer->Unlock();
  if (!added) {
    delete fea;
    return;
  }
  m_routes.push_back(fea);
}

bool CUserDataProxy::RouteExist(int id) {
  std::lock_guard<std::recursive_mutex> hold(ProxyLock());
  for (sde::CGIS_BaseFeaDLine* fea : m_routes)
    if (fea->GetId() == id) return true;
  return false;
}

void CUserDataProxy::DelRoute(int id) {
  std::lock_guard<std::recursive_mutex> hold(ProxyLock());
  DelRouteLocked(id);
}

void CUserDataProxy::DelRoute(CRoute* route) {
  if (route) DelRoute(route->GetId());
}

// Works as DelWptLocked does, on the route list; the caller holds ProxyLock.
void CUserDataProxy::DelRouteLocked(int id) {
  sde::CGIS_MapLayer* layer = RouteLayer(false);
  if (!layer) return;
  for (auto it = m_routes.begin(); it != m_routes.end(); ++it) {
    if ((*it)->GetId() != id) continue;
    sde::CGIS_BaseFeaDLine* fea = *it;
    layer->Lock();
    m_routes.erase(it);
    layer->DelObject(fea);
    layer->Unlock();
    delete fea;
    return;
  }
}

// Replaces the drawn line as a whole, so changed points, name and style all come from a new copy.
void CUserDataProxy::UpdateRoute(CRoute* route) {
  if (!route) return;
  std::lock_guard<std::recursive_mutex> hold(ProxyLock());
  DelRouteLocked(route->GetId());
  AddRoute(route);
}

void CUserDataProxy::DelAllRoutes() {
  std::lock_guard<std::recursive_mutex> hold(ProxyLock());
  sde::CGIS_MapLayer* layer = RouteLayer(false);
  if (!layer) return;
  layer->Lock();
  // The layer forgets its features before they are deleted, all under its lock, so that nothing
  // drawn points to freed memory.
  layer->ClearMapData();
  for (sde::CGIS_BaseFeaDLine* fea : m_routes) delete fea;
  m_routes.clear();
  layer->Unlock();
  DeleteLayer(kRouteLayer);
}

// ---- Visibility and centring

int CUserDataProxy::SetLayerVisible(int show, int mask) {
  std::lock_guard<std::recursive_mutex> hold(ProxyLock());
  CBrowMapView* view = CBrowMapView::Instance();
  // The bits are the layer identifiers themselves: a mask of 12 means layers 4 and 8, the saved
  // tracks and the live track. Hiding keeps the features. A layer not yet created is skipped, and
  // will show once CreateLayer makes it.
  for (int bit : {1, 2, 4, 8, 16}) {
    if (!(mask & bit)) continue;
    sde::CGIS_MapLayer* layer = FindLayer(bit);
    if (!layer) continue;
    if (show)
      view->RegistUserMapLayer(layer);
    else
      view->UnregistUserMapLayer(layer);
  }
  return 0;
}

void CUserDataProxy::CenterMap(CGeoPt* point) {
  if (!point) return;
  CBrowMapView* view = CBrowMapView::Instance();
  if (!view->GetMapView()) return;
  // Passing the current level back moves the map without changing the zoom.
  view->SetScale(point->GetPoint(), static_cast<unsigned long>(view->GetCurSLevel()));
}

// ---- Inspection

int CUserDataProxy::GetWptCount() {
  // Counts the features on the layer, which can be fewer than the waypoints in CWptMgr when the
  // heap refused some.
  std::lock_guard<std::recursive_mutex> hold(ProxyLock());
  return static_cast<int>(m_wpts.size());
}

int CUserDataProxy::GetRouteCount() {
  std::lock_guard<std::recursive_mutex> hold(ProxyLock());
  return static_cast<int>(m_routes.size());
}
