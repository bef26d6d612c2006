/*
 * CRouteMgr.cpp — the route manager over the route store.
 */
#include "CRouteMgr.h"

#include <cwchar>
#include <memory>

#include "CWptMgr.h"
#include "userdata/CachedList.h"
#include "userdata/UserGpx.h"

namespace {

const int kWindow = 100;
const int kLastCounter = 60;
// Longest route name in characters: what the route's name field holds.
const size_t kNameChars = 10;

// Name of a point or route; empty for none.
std::wstring NameOf(const sde::CGIS_BaseFea* fea) {
  const wchar_t* name = fea ? fea->GetName() : nullptr;
  return name ? name : L"";
}

// The base cut so that it and the counter fit the name field; the counter
// is kept whole.
std::wstring Cut(std::wstring base, const std::wstring& counter = std::wstring()) {
  if (base.size() + counter.size() > kNameChars) base.resize(kNameChars - counter.size());
  return base + counter;
}

}  // namespace

CRouteMgr* CRouteMgr::s_instance = nullptr;

CRouteMgr* CRouteMgr::Instance() {
  if (!s_instance) s_instance = new CRouteMgr();
  return s_instance;
}

void CRouteMgr::ReleaseInstance() {
  delete s_instance;
  s_instance = nullptr;
}

CRouteMgr::CRouteMgr() {
  m_store = CRoutePersisCreator::Instance()->CreatePersisObj(DATA_MANAGE_DB);
  m_total = m_store ? m_store->GetCount() : 0;
  LoadAllRoutes();
}

CRouteMgr::~CRouteMgr() {
  ClearCache();
  CRoutePersisCreator::ReleaseInstance();
}

void CRouteMgr::ClearCache() {
  for (CRoute* r : m_cache) delete r;
  m_cache.clear();
}

CRoute* CRouteMgr::GetRoute(unsigned index) { return index < m_cache.size() ? m_cache[index] : nullptr; }

CRoute* CRouteMgr::GetMemoryRouteByID(int id) {
  for (CRoute* r : m_cache)
    if (r->GetId() == id) return r;
  return nullptr;
}

CRoute* CRouteMgr::GetMemoryRouteByName(std::wstring name) {
  for (CRoute* r : m_cache)
    if (NameOf(r) == name) return r;
  return nullptr;
}

void CRouteMgr::LoadAllRoutes() {
  ClearCache();
  m_start = 0;
  if (m_store) m_store->GetRouteList(m_cache, -1, 0);
}

void CRouteMgr::LoadRoutes(int index) {
  if (m_total <= kWindow || index <= kWindow / 2)
    m_start = 0;
  else if (index + kWindow / 2 < m_total)
    m_start = index - kWindow / 2;
  else
    m_start = m_total - kWindow;
  ClearCache();
  if (m_store) m_store->GetRouteList(m_cache, kWindow, m_start);
}

void CRouteMgr::Update() {
  m_total = m_store ? m_store->GetCount() : 0;
  LoadAllRoutes();
}

int CRouteMgr::GetRouteIDByName(const wchar_t* name) {
  return m_store ? m_store->GetRouteIDByName(name) : -1;
}

void CRouteMgr::GetRouteNamesByWptID(std::vector<std::wstring>& names, int wptId) {
  if (m_store) m_store->GetRouteNamesByWptID(names, wptId);
}

void CRouteMgr::GetRouteIDsByWptID(std::vector<int>& ids, int wptId) {
  if (m_store) m_store->GetRouteIDsByWptID(ids, wptId);
}

int CRouteMgr::IsWptInRoute() { return m_store ? m_store->IsWptInRoute() : 0; }

int CRouteMgr::RouteExist(int id) { return m_store ? m_store->RouteExist(id) : 0; }

int CRouteMgr::RouteExist(const wchar_t* name) { return m_store ? m_store->RouteExist(name) : 0; }

void CRouteMgr::GetRouteDetailByID(int id, CRoute& route) {
  if (m_store) m_store->GetRouteDetailByID(id, route);
}

bool CRouteMgr::GetRoutePts(CRoute* route) {
  return m_store && route && m_store->GetRoutePts(route);
}

void CRouteMgr::GetRouteDetailByName(const wchar_t* name, CRoute& route) {
  if (m_store) m_store->GetRouteDetailByName(name, route);
}

int CRouteMgr::GetWptPtsCnt(int routeId) { return m_store ? m_store->GetWptPtsCnt(routeId) : 0; }

int CRouteMgr::GetRouteObjCount(wchar_t* name, int like, int count, int start) {
  return m_store ? m_store->GetRouteObjCount(name, like, count, start) : 0;
}

int CRouteMgr::IsNameExist(std::wstring name, CRoute* self) {
  const int id = GetRouteIDByName(name.c_str());
  if (id == -1) return 0;
  return (!self || self->GetId() != id) ? 1 : 0;
}

int CRouteMgr::AddRoute(CRoute& route, int bReload) {
  if (!m_store) return -1;
  const int result = m_store->AddRoute(route);
  if (bReload)
    Update();
  else if (result >= 0)
    // Only a whole copy is listed: the engine heap may refuse the route,
    // its waypoints or their names.
    if (std::unique_ptr<CRoute> copy = sde::HeapMake<CRoute>())
      if (copy->CopyFrom(route)) m_cache.push_back(copy.release());
  return result;
}

int CRouteMgr::RemoveRoute(int id, int bReload) {
  if (!m_store) return -1;
  const int result = m_store->RemoveRoute(id);
  if (bReload) {
    Update();
  } else if (result == 0) {
    userdata::EraseCachedById(m_cache, id);
  }
  return result;
}

int CRouteMgr::UpdateRoute(CRoute& route, int bReload) {
  if (!m_store) return -1;
  std::wstring name = NameOf(&route);
  SetAutoName(&route, name);
  // Set only when it changes: a name the engine heap refuses reads as
  // empty (the store then refuses the route).
  if (name != NameOf(&route)) route.SetName(name.c_str());
  const int result = m_store->UpdateRoute(route);
  if (bReload) {
    Update();
  } else if (result == 0) {
    // A cached copy the engine heap cannot hold whole keeps no points, as
    // a route cached before its points are read: the screens read them
    // from the store before use (GetRoutePts), so it is never taken for
    // an empty route nor stored back as one.  Without its name it is not
    // listed until the next reload: stored back, it would be renamed.
    for (size_t i = 0; i < m_cache.size(); ++i) {
      CRoute* own = m_cache[i];
      if (own == &route || own->GetId() != route.GetId() || own->CopyFrom(route)) continue;
      if (TextHeld(own->GetName(), route.GetName())) continue;
      delete own;
      m_cache.erase(m_cache.begin() + static_cast<std::ptrdiff_t>(i--));
    }
  }
  return result;
}

int CRouteMgr::DeleteAll() {
  const int result = m_store ? m_store->DeleteAll() : -1;
  Update();
  return result;
}

int CRouteMgr::IsNameAnalyzed(std::wstring& name) {
  if (name.empty() || name == L"New Route") return 1;
  const size_t dash = name.find(L'-');
  if (dash == std::wstring::npos) return 0;
  const std::wstring left = name.substr(0, dash);
  std::wstring right = name.substr(dash + 1);
  const size_t counter = right.rfind(L" (");
  if (counter != std::wstring::npos) right.resize(counter);
  CWptMgr* wpts = CWptMgr::Instance();
  return (wpts->IsNameExist(left, nullptr) && wpts->IsNameExist(right, nullptr)) ? 1 : 0;
}

void CRouteMgr::SetAutoName(CRoute* route, std::wstring& name) {
  if (route && route->GetWptCount() > 0 && IsNameAnalyzed(name)) name = GetRouteName(route);
}

std::wstring CRouteMgr::GetRouteName(CRoute* route) {
  if (!route) return std::wstring();
  const int n = route->GetWptCount();
  const std::wstring base =
      n < 1 ? NameOf(route)
            : NameOf(route->GetWpt(0)) + L"-" + NameOf(route->GetWpt(static_cast<unsigned>(n - 1)));
  std::wstring text = Cut(base);
  if (!Instance()->IsNameExist(text, route)) return text;
  for (int k = 2; k <= kLastCounter; ++k) {
    text = Cut(base, L" (" + std::to_wstring(k) + L")");
    if (!Instance()->IsNameExist(text, route)) return text;
  }
  return text;
}

int CRouteMgr::ExportToGPX(const std::wstring& path) {
  if (GetCount() == 0) return 1;
  usergpx::Document doc(usergpx::Document::kRoutes);
  for (CRoute* r : m_cache) doc.AddRoute(*r);
  return doc.Save(path) ? 1 : 0;
}
