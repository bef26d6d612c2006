/*
 * CWptMgr.cpp — the waypoint manager over the waypoint store.
 */
#include "CWptMgr.h"

#include <cwchar>

#include "userdata/CachedList.h"
#include "userdata/UserGpx.h"

namespace {

const int kWindow = 100;

}  // namespace

CWptMgr* CWptMgr::s_instance = nullptr;

CWptMgr* CWptMgr::Instance() {
  if (!s_instance) s_instance = new CWptMgr();
  return s_instance;
}

void CWptMgr::ReleaseInstance() {
  delete s_instance;
  s_instance = nullptr;
}

CWptMgr::CWptMgr() {
  m_store = CWptPersisCreator::Instance()->CreatePersisObj(DATA_MANAGE_DB);
  if (m_store) m_total = m_store->GetWptListCount(m_order, m_condition);
  LoadAllWayPts();
}

CWptMgr::~CWptMgr() {
  ClearCache();
  CWptPersisCreator::ReleaseInstance();
}

void CWptMgr::ClearCache() {
  for (CWayPt* w : m_cache) delete w;
  m_cache.clear();
}

int CWptMgr::GetCount() {
  m_total = static_cast<int>(m_cache.size());
  return m_total;
}

int CWptMgr::GetTotalCnt() { return m_store ? m_store->GetCount() : 0; }

CWayPt* CWptMgr::GetWpt(int index) {
  if (index < 0 || index >= static_cast<int>(m_cache.size())) return nullptr;
  return m_cache[static_cast<size_t>(index)];
}

CWayPt* CWptMgr::GetWptByIndex(int index) { return GetWpt(index); }

CWayPt* CWptMgr::operator[](int index) {
  if (index < 0 || index >= m_total) return nullptr;
  if (index < m_start || index >= m_start + kWindow) LoadWayPts(index);
  return GetWpt(index - m_start);
}

void CWptMgr::GetCondition(std::wstring& condition, OrderType& order) {
  condition = m_condition;
  order = m_order;
}

std::wstring CWptMgr::GetLastWptName() { return m_store ? m_store->GetLastWptName() : std::wstring(); }

void CWptMgr::SetCondition(std::wstring condition, OrderType order) {
  m_start = 0;
  m_order = order;
  m_condition = std::move(condition);
  m_total = m_store ? m_store->GetWptListCount(m_order, m_condition) : 0;
  LoadAllWayPts();
}

void CWptMgr::Update() {
  m_total = m_store ? m_store->GetWptListCount(m_order, m_condition) : 0;
  LoadAllWayPts();
}

void CWptMgr::LoadAllWayPts() {
  ClearCache();
  m_start = 0;
  if (m_store) m_store->GetWptList(m_cache, m_order, m_condition, -1, 0);
}

void CWptMgr::LoadWayPts(int index) {
  m_start = GetSuitLoadIndex(index);
  ClearCache();
  if (m_store) m_store->GetWptList(m_cache, m_order, m_condition, kWindow, m_start);
}

int CWptMgr::GetSuitLoadIndex(int index) const {
  if (m_total <= kWindow || index <= kWindow / 2) return 0;
  if (index + kWindow / 2 < m_total) return index - kWindow / 2;
  return m_total - kWindow;
}

int CWptMgr::GetWptList(std::vector<CWayPt*>& list, OrderType order, std::wstring condition, int count,
                        int start) {
  return m_store ? m_store->GetWptList(list, order, std::move(condition), count, start) : 0;
}

int CWptMgr::GetWptList(std::vector<CWayPt*>& list, std::wstring condition, int a, int b, int c) {
  if (m_store) m_store->GetWptList(list, std::move(condition), a, b, c);
  return 0;
}

int CWptMgr::AddWpt(CWayPt* wpt, int bReload) {
  if (!m_store || !wpt) return -1;
  const int result = m_store->AddWpt(wpt);
  if (bReload) {
    Update();
  } else if (result >= 0) {
    const wchar_t* name = wpt->GetName();
    if (m_condition.empty() || (name && *name && std::wstring(name).find(m_condition) != std::wstring::npos))
      if (CWayPt* copy = new CWayPt(*wpt)) m_cache.push_back(copy);  // null: the engine heap is spent
  }
  return result;
}

int CWptMgr::RemoveWptByID(int id, int bReload) {
  if (!m_store) return -1;
  const int result = m_store->RemoveWptByID(id);
  if (bReload) {
    Update();
  } else if (result == 0) {
    userdata::EraseCachedById(m_cache, id);
  }
  return result;
}

int CWptMgr::RemoveWptByName(const wchar_t* name, int bReload) {
  if (!m_store) return -1;
  const int result = m_store->RemoveWptByName(name);
  if (bReload) {
    Update();
  } else if (result == 0 && name) {
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
      const wchar_t* own = (*it)->GetName();
      if (!own || std::wcscmp(own, name) != 0) continue;
      delete *it;
      m_cache.erase(it);
      break;
    }
  }
  return result;
}

int CWptMgr::UpdateWptToLib(CWayPt* wpt, int bReload) {
  if (!m_store || !wpt) return -1;
  const int result = m_store->UpdateWptToLib(wpt);
  if (bReload) {
    Update();
  } else if (result == 0) {
    for (CWayPt* own : m_cache)
      if (own != wpt && own->GetId() == wpt->GetId()) *own = *wpt;
  }
  return result;
}

int CWptMgr::DeleteAll() {
  const int result = m_store ? m_store->DeleteAll() : -1;
  Update();
  return result;
}

void CWptMgr::GetWptByName(const wchar_t* name, CWayPt& wpt) {
  if (m_store) m_store->GetWptByName(name, wpt);
}

void CWptMgr::GetWptByID(int id, CWayPt& wpt) {
  if (m_store) m_store->GetWptByID(id, wpt);
}

int CWptMgr::GetWptIDByName(const wchar_t* name) { return m_store ? m_store->GetWptIDByName(name) : -1; }

int CWptMgr::WptExist(int id) { return m_store ? m_store->WptExist(id) : 0; }

int CWptMgr::WptExist(const wchar_t* name) { return m_store ? m_store->WptExist(name) : 0; }

int CWptMgr::IsNameExist(std::wstring name, CWayPt* self) {
  const int id = GetWptIDByName(name.c_str());
  if (id == -1) return 0;
  return (!self || self->GetId() != id) ? 1 : 0;
}

int CWptMgr::WPTInUse(int index) {
  CWayPt* w = GetWpt(index);
  return (w && w->GetId() == 0) ? 1 : 0;
}

int CWptMgr::ExportToGPX(const std::wstring& path) {
  // Not GetCount: that would set the total to a paged window's size.
  if (m_cache.empty()) return 1;
  usergpx::Document doc(usergpx::Document::kWaypoints);
  for (CWayPt* w : m_cache) doc.AddWaypoint(*w);
  return doc.Save(path) ? 1 : 0;
}
