/*
 * CQueryMng.cpp — see CQueryMng.h.
 */
#include "search/manager/CQueryMng.h"

#include <algorithm>
#include <cwctype>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Cp936.h"
#include "sde/CGIS_LoadForBreadthIndex.h"
#include "sde/CGIS_LoadForDistrict.h"
#include "sde/CGIS_MapContainer.h"
#include "sde/CMapDataMng.h"
#include "sde/CRutObject.h"
#include "sde/CSDEControler.h"
#include "sde/VL_MapDataApi.h"
#include "search/data/CQueryDataMng.h"
#include "search/index/CQueryBlockReader.h"
#include "search/lists/CJpIndexList.h"
#include "search/queries/CPointQuery.h"
#include "search/queries/CRutQuery.h"
#include "search/results/CAreaObjects.h"
#include "search/results/CCrossAddrObjects.h"
#include "search/results/CPoiObject.h"
#include "search/SearchText.h"

namespace sde {

namespace {

const uint8_t kRoadLayer = 253, kHouseLayer = 254, kCrossLayer = 255;

// A manager whose data do not open is deleted here, so the controller gets either a ready tool or
// null. Without a controller the path is null and InitQuery decides.
IGIS_Tool* CreateQueryMng(CSDEControler* controller) {
  CQueryMng* mng = new CQueryMng();
  if (!mng) return nullptr;
  if (!mng->InitQuery(controller ? controller->GetMapPath() : nullptr)) {
    delete mng;
    return nullptr;
  }
  return mng;
}
void StopHook(IGIS_Tool* tool) { static_cast<CQueryMng*>(tool)->StopUseMap(); }
void StartHook(IGIS_Tool* tool) { static_cast<CQueryMng*>(tool)->StartUseMap(); }

struct QueryMngRegistrar {
  QueryMngRegistrar() {
    CSDEControler::RegisterToolFactory(EN_TOOL_QUERY, CreateQueryMng);
    VL_SetMapUseHooks(EN_TOOL_QUERY, StopHook, StartHook);
  }
};
const QueryMngRegistrar g_registrar;

// The first object alone decides, so AddFrontSearchObject can change the answer, and
// AddBackSearchObject cannot unless the list was empty. StartNewQueryTask uses it to go on without
// a data block.
bool NeedsBaseDataOnly(const vector<int32_t>& objects) {
  return !objects.empty() && objects[0] >= EN_OBJ_PROVINCE && objects[0] <= EN_OBJ_SUBCLASS;
}

/* Code page 936 with its ASCII letters upper-cased, back as wide text; the
 * converted key is as long as it needs to be. */
CMString UpperInitials(const wchar_t* text) {
  // An accented Latin letter stands for its base letter, as in the stored
  // initials ("Ö" finds "Öko" by O).
  std::wstring plain;
  for (const wchar_t* p = text; p && *p; ++p) {
    wchar_t two[2];
    // FoldChar can write two letters; the first alone is kept, and just when it is a plain a to z.
    // Other characters in the range pass through unchanged.
    const bool latin = *p >= 0xC0 && *p <= 0x17F && FoldChar(*p, two) > 0 && two[0] >= L'a' && two[0] <= L'z';
    plain += latin ? two[0] : *p;
  }
  std::string mb = platform::WideToCp936(plain);
  for (char& c : mb)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return CMString(platform::Cp936ToWide(mb).c_str());
}

// The count travels in one byte, so 300 layers would be cut to 255. The buffer is on the engine
// heap and becomes the caller's; null comes with a count of 0, for no layers as well as for a
// refused allocation.
uint8_t* CopyLayers(const vector<unsigned char>& layers, uint8_t& count) {
  count = 0;
  if (layers.empty()) return nullptr;
  const size_t n = layers.size() > 255 ? 255 : layers.size();
  uint8_t* out = static_cast<uint8_t*>(EngineHeapAlloc(n));
  if (!out) return nullptr;
  for (size_t i = 0; i < n; ++i) out[i] = layers[i];
  count = static_cast<uint8_t>(n);
  return out;
}

}  // namespace

CQueryMng::CQueryMng() { m_vecLayers.set_step(8); }

CQueryMng::~CQueryMng() {
  // Tasks were built with the data manager's pointer, so they are ended first; the data manager
  // goes last because the block reader was built on it too.
  ResetQuery();
  delete m_pPointQuery;
  delete m_pJpNode;
  delete m_pBlockReader;
  delete m_pRutQuery;
  delete m_pDataMng;
}

// ---- road queries ----------------------------------------------------------

CRutObject** CQueryMng::QueryRut(const ST_GEO_PTXY& point, double radius, uint32_t& count) {
  count = 0;
  return m_pRutQuery ? m_pRutQuery->QueryRut(point, radius, count) : nullptr;
}

CRutObject** CQueryMng::QueryRutByID(int32_t block, int32_t index, uint32_t& count) {
  count = 0;
  return m_pRutQuery ? m_pRutQuery->QueryRutByID(block, index, count) : nullptr;
}

bool CQueryMng::QueryRutFullInfo(const ST_GEO_PTXY& point, double radius, vector<CRutFullInfo*>& roads,
                                 vector<CNetVtxForMatch*>& nodes) {
  return m_pRutQuery && m_pRutQuery->QueryRutFullInfo(point, radius, roads, nodes);
}

bool CQueryMng::QueryRutFullInfoByID(int32_t block, int32_t index, vector<CRutFullInfo*>& roads) {
  return m_pRutQuery && m_pRutQuery->QueryRutFullInfoByID(block, index, roads);
}

void CQueryMng::ReleaseQueryRut(CRutObject** roads) {
  if (m_pRutQuery) m_pRutQuery->ReleaseQueryRut(roads);
}

// ---- nearby and point queries ------------------------------------------------

int32_t CQueryMng::QueryNearPoi(ST_GEO_PTXY point, const uint8_t* layers, int32_t layerCount, uint32_t radius,
                                IQueryResultObject**& out, uint32_t& count) {
  count = 0;
  return m_pPointQuery ? m_pPointQuery->QueryNearPoi(point, layers, layerCount, radius, out, count) : 0;
}

void CQueryMng::ReleaseForQueryNearPoi() {
  if (m_pPointQuery) m_pPointQuery->ReleaseForQueryNearPoi();
}

void CQueryMng::QueryNearestOfLayer(ST_GEO_PTXY point, IQueryResultObject*& out, uint32_t radius,
                                    uint16_t layer) {
  if (!m_pPointQuery || !m_pDataMng) return;
  // The lock covers the whole search, so StopUseMap cannot empty the tables in the middle of it.
  std::lock_guard<std::recursive_mutex> hold(m_pDataMng->DataLock());
  // No block of the search conditions first: the near point or area range
  // may lie in another set, or nowhere, and in base-map mode the query
  // reads each breadth around the point from the set that owns it.
  set<unsigned long> searched;
  if (!m_pPointQuery->QueryNearInfo(point, radius, layer, searched, out)) out = nullptr;
}

void CQueryMng::QueryCrossInfo(ST_GEO_PTXY point, IQueryResultObject*& out, uint32_t radius) {
  QueryNearestOfLayer(point, out, radius, CPointQuery::kCrossLayer);
}

void CQueryMng::QueryHouseNumberInfo(ST_GEO_PTXY point, IQueryResultObject*& out, uint32_t radius) {
  QueryNearestOfLayer(point, out, radius, CPointQuery::kHouseLayer);
}

IQueryResultObject* CQueryMng::QueryPoiByXyAndName(ST_GEO_PTXY point, const wchar_t* name) {
  return m_pPointQuery ? m_pPointQuery->QueryPoiByXyAndName(point, name) : nullptr;
}

// ---- life cycle ----------------------------------------------------------

const char* CQueryMng::GetDamagedSearchFile() const {
  return m_pDataMng ? m_pDataMng->GetDamagedFile() : "";
}

bool CQueryMng::InitQuery(const char* mapFolder) {
  // Parts are created just where they are missing, so a second call reopens the data and keeps the
  // existing objects, including the data manager that the block reader was given. On failure, what
  // was built stays for the destructor.
  if (!m_pDataMng) m_pDataMng = new CQueryDataMng();
  if (!m_pDataMng || !m_pDataMng->QueryDataMngOpen(mapFolder)) return false;
  if (!m_pRutQuery) m_pRutQuery = new CRutQuery();
  if (!m_pRutQuery) return false;
  if (!m_pPointQuery) m_pPointQuery = new CPointQuery(this);
  if (!m_pPointQuery) return false;
  if (!m_pBlockReader) m_pBlockReader = new CQueryBlockReader(m_pDataMng);
  return m_pBlockReader != nullptr;
}

void CQueryMng::StartUseMap() {
  if (m_pDataMng) {
    CSDEControler* control = CSDEControler::GetSDEControl();
    // The result is not looked at here: if the tables did not load, StartNewQueryTask finds out
    // through TablesLoaded and answers EN_QUERY_FAILED.
    m_pDataMng->QueryDataMngOpen(control ? control->GetMapPath() : nullptr);
  }
  m_nMapInUse = 1;
}

void CQueryMng::StopUseMap() {
  // Cleared before the tasks are stopped, so StartNewQueryTask turns down new tasks with
  // EN_QUERY_NONE while the map goes away.
  m_nMapInUse = 0;
  // Every task's thread ends before the data go; the tasks and their
  // results stay until StopQuery or ResetQuery.
  for (CQueryTask* task : m_vecTasks) task->Stop();
  SetQueryChildPoi(nullptr);
  m_nAreaRange = 0;
  if (m_pDataMng) {
    std::lock_guard<std::recursive_mutex> hold(m_pDataMng->DataLock());
    m_pDataMng->Clear();
    m_pDataMng->ClearClasses();
    m_pDataMng->ClearDivisionsAndClasses();
    m_pDataMng->ReleaseBlock();
  }
}

// ---- conditions ----------------------------------------------------------

void CQueryMng::SetSearchObject(EN_SearchObject object) {
  m_vecObjects.clear();
  m_vecObjects.push_back(object);
}

void CQueryMng::AddFrontSearchObject(EN_SearchObject object) {
  m_vecObjects.insert(m_vecObjects.begin(), object);
}

void CQueryMng::AddBackSearchObject(EN_SearchObject object) { m_vecObjects.push_back(object); }

bool CQueryMng::HaveSearchObject(EN_SearchObject object) const {
  for (int32_t o : m_vecObjects)
    if (o == object) return true;
  return false;
}

void CQueryMng::SetText(const wchar_t* text, uint32_t kind, bool clearNoName) {
  m_strText = text ? text : L"";
  // The match kind sits in the flag bits from bit 8 up; the old kind is masked out first and the
  // other flags survive. A kind of 2 adds 0x200.
  m_nFlags = (m_nFlags & ~FLAG_MATCH_MASK) | (kind << 8);
  if (clearNoName) m_nFlags &= ~FLAG_NO_NAME_KEY;
}

void CQueryMng::SetQueryMatchText(const wchar_t* text) { SetText(text, MATCH_TEXT, true); }
void CQueryMng::SetQuerySeveralWords(const wchar_t* text) { SetText(text, MATCH_WORDS, true); }
void CQueryMng::SetQueryPhone(const wchar_t* text) { SetText(text, MATCH_PHONE, false); }
void CQueryMng::SetQueryAllText() { SetText(L"", MATCH_ALL, false); }

void CQueryMng::SetQueryJianPin(const wchar_t* text) {
  const CMString key = UpperInitials(text);
  SetText(key, MATCH_JIANPIN, true);
}

void CQueryMng::SetReturnAllClass(bool on, const wchar_t* classText) {
  SetBit(FLAG_ALL_CLASS, on);
  // The class text goes into the same m_strText as the search text, so switching this on replaces
  // the text, and switching it off does not bring the old one back.
  if (on) m_strText = classText ? classText : L"";
}

void CQueryMng::SetQueryCity(bool first, bool second) {
  SetBit(FLAG_CITY_FIRST, first);
  SetBit(FLAG_CITY_SECOND, second);
}

bool CQueryMng::SetQueryRoadBase(IQueryResultObject* road) {
  if (!road) {
    SetBit(FLAG_BASE_OBJECT, false);
    m_pBaseObject = nullptr;
    return true;
  }
  // An object of another type is refused and the earlier base object stays. The pointer is shared
  // with SetQueryChildPoi, so the later call wins, and this class does not delete the object.
  if (road->GetObjectType() != EN_OBJ_ROAD) return false;
  m_pBaseObject = road;
  SetBit(FLAG_BASE_OBJECT, true);
  return true;
}

bool CQueryMng::SetQueryChildPoi(IQueryResultObject* parent) {
  if (!parent) {
    SetBit(FLAG_BASE_OBJECT, false);
    m_pBaseObject = nullptr;
    return true;
  }
  m_pBaseObject = parent;
  SetBit(FLAG_BASE_OBJECT, true);
  SetQueryPoiAndARC(false);
  SetQueryPoiAndHouseNumber(false);
  return true;
}

bool CQueryMng::SetQueryAboutLine(CGIS_NetworkRoute* route) {
  // Null is refused, not taken as a reset; SetQueryAboutAnear is what clears the route.
  if (!route) return false;
  m_pRoute = route;
  SetBit(FLAG_ABOUT_LINE, true);
  return true;
}

void CQueryMng::SetQueryAboutAnear() {
  SetBit(FLAG_ABOUT_LINE, false);
  m_pRoute = nullptr;
}

bool CQueryMng::SetQueryAreaRange(IQueryResultObject* area) {
  if (!area) return false;
  const EN_SearchObject type = area->GetObjectType();
  const uint32_t id = static_cast<uint32_t>(area->GetObjId_Or_PoiICon());
  if (type == EN_OBJ_PROVINCE) {
    // A short province number is widened to the full code: 44 becomes 440000, while 440000 is
    // above 10000 and stays.
    m_nAreaRange = id <= 10000 ? id * 10000 : id;
    return true;
  }
  if (type == EN_OBJ_CITY || type == EN_OBJ_TOWN) {
    m_nAreaRange = id;
    return true;
  }
  return false;
}

void CQueryMng::SetQueryAroundRangePara(bool on, int32_t range) {
  // Switch and range are stored in one step, so GetQueryAroundRangePara does not pair the switch
  // of one call with the range of another. Switching off puts the default range back.
  m_around.store(ST_AroundRange{on ? 1 : 0, on ? range : kDefaultAroundRange});
}

void CQueryMng::GetQueryAroundRangePara(bool& on, int32_t& range) const {
  const ST_AroundRange around = m_around.load();
  on = around.on != 0;
  range = around.range;
}

void CQueryMng::SetQueryLayers(const uint8_t* layers, int32_t count) {
  // The list's own buffer as argument must not go through clear(), which would take away the
  // values about to be copied. A null pointer, by contrast, empties the list.
  if (layers && layers == m_vecLayers.data()) return;
  m_vecLayers.clear();
  for (int32_t i = 0; layers && i < count; ++i) m_vecLayers.push_back(layers[i]);
}

void CQueryMng::SetQueryLayer(uint8_t layer) {
  m_vecLayers.clear();
  m_vecLayers.push_back(layer);
}

bool CQueryMng::SetQueryLayer(IQueryResultObject* object) {
  if (!object) return false;
  if (object->GetObjectType() == EN_OBJ_SUBCLASS) {
    // The low byte of the object's id is the layer number: 0x0112 gives 0x12. Other objects go to
    // SetQueryBigClass, which refuses what is no big class.
    SetQueryLayer(static_cast<uint8_t>(object->GetObjId_Or_PoiICon() & 0xFF));
    return true;
  }
  return SetQueryBigClass(object);
}

bool CQueryMng::SetQueryBigClass(IQueryResultObject* object) {
  if (!object || object->GetObjectType() != EN_OBJ_BIGCLASS) return false;
  const vector<uint8_t>& layers = static_cast<CBigClassObject*>(object)->GetLayers();
  SetQueryLayers(layers.data(), static_cast<int32_t>(layers.size()));
  return true;
}

bool CQueryMng::SetQueryBigClass(uint8_t classId) {
  if (!m_pDataMng) return false;
  std::lock_guard<std::recursive_mutex> hold(m_pDataMng->DataLock());
  unsigned bucket;
  auto* entry = m_pDataMng->m_mapBigClass.GetAssocAt(classId, bucket);
  if (!entry) return false;
  const vector<unsigned char> layers(entry->value.vecSubClass);
  SetQueryLayers(layers.data(), static_cast<int32_t>(layers.size()));
  return true;
}

void CQueryMng::ReleaseCondition() {
  // Text, area range, search objects and the base object pointer keep their values; ResetQuery
  // goes further by ending the tasks and clearing the area range.
  m_nFlags = 0;
  m_vecLayers.clear();
}

void CQueryMng::PerfectLayersBySettings() {
  // Layers already chosen win over the search objects. The filled list stays after the call, so
  // later calls leave it alone until ReleaseCondition or ResetQuery empties it or a layer setter
  // replaces it.
  if (GetMatchKind() == MATCH_ALL || !m_vecLayers.empty() || !m_pDataMng) return;
  std::lock_guard<std::recursive_mutex> hold(m_pDataMng->DataLock());
  const ST_PoiHeader* header = m_pDataMng->GetPoiHeader();
  if (!header) return;
  if (HaveSearchObject(EN_OBJ_POI))
    for (unsigned i = 0; i < header->nLayerCount; ++i)
      m_vecLayers.push_back(static_cast<unsigned char>(header->nFirstLayer + i));
  if (m_pDataMng->GetDataVersion() != 0) {
    if (HaveSearchObject(EN_OBJ_ROAD)) m_vecLayers.push_back(kRoadLayer);
    if (HaveSearchObject(EN_OBJ_ADDRESS)) m_vecLayers.push_back(kHouseLayer);
    if (HaveSearchObject(EN_OBJ_CROSS)) m_vecLayers.push_back(kCrossLayer);
  }
  // The full set of POI layers plus the three special ones amounts to no restriction, and that is
  // written as an empty list: with 20 POI layers, 23 entries are dropped. Data of version 0 get no
  // special layers and do not reach this count.
  if (m_vecLayers.size() == static_cast<size_t>(header->nLayerCount) + 3) m_vecLayers.clear();
}

// ---- tasks ---------------------------------------------------------------

bool CQueryMng::LoadBlockInfo() {
  if (!CQueryTask::IsBaseMapMode()) return true;
  // The area range picks the block; the near point is asked when the range belongs to none.
  int32_t block = GetBlockIdxByCityId(m_nAreaRange);
  if (block == -1) block = GetBlockIdxByPt(GetAnearPt());
  if (block == GetBlockId() && block != -1) return true;
  SetBlockId(block);
  if (!m_pDataMng) return false;
  std::lock_guard<std::recursive_mutex> hold(m_pDataMng->DataLock());
  m_pDataMng->ReleaseBlock();
  if (!m_pDataMng->LoadBlock(block)) {
    // The id was set before loading. Putting it back to -1 makes the next call try again instead
    // of taking the early return for a block that is already there.
    SetBlockId(-1);
    return false;
  }
  return true;
}

CQueryTask* CQueryMng::StartNewQueryTask(PFN_QUERY_CALLBACK callback, uint32_t pageSize) {
  // Stays 1 after a good start. A failed start sets it to 0, and the next StopQuery(nullptr) then
  // just puts it back to 1 instead of stopping an older task.
  m_bStartPending = 1;
  auto end = [&](uint32_t code) -> CQueryTask* {
    m_bStartPending = 0;
    // The callback runs here on the caller's thread, before StartNewQueryTask returns null.
    if (callback) callback(code, 0);
    return nullptr;
  };
  // Nothing to search: nothing found.  Search tables that did not load and
  // a task the engine heap cannot hold answer with a failure, never with
  // "nothing found" (the screens say so).
  auto fail = [&]() { return end(EN_QUERY_FAILED); };
  if (!m_nMapInUse || !m_pDataMng) return end(EN_QUERY_NONE);
  if (!m_pDataMng->TablesLoaded()) return fail();
  // LoadBlockInfo is called first in either case; a missing block is forgiven when the first
  // search object needs base data alone.
  if (!LoadBlockInfo() && !NeedsBaseDataOnly(m_vecObjects)) return end(EN_QUERY_NONE);
  PerfectLayersBySettings();
  // The task is given the conditions as they stand now. A pageSize of 0 becomes 0xFFFFFFFF, the
  // largest page the type can express.
  CQueryTask* task = new CQueryTask(m_pDataMng, GetAnearPt(), m_vecLayers, m_nAreaRange, GetBlockId(),
                                    m_vecObjects, m_nFlags, m_pRoute, m_strText, m_pBaseObject, callback,
                                    m_nPriority, pageSize ? pageSize : 0xFFFFFFFFu);
  if (!task) return fail();
  if (!task->IsReady()) {
    delete task;
    return fail();
  }
  task->SetOwner(this);
  // In an initials search the current node already has the hits for the letters typed so far, so
  // the task is handed a list made from them. A node without a list is passed over and the task
  // starts without saved hits.
  if (m_pJpNode && GetMatchKind() == MATCH_JIANPIN) {
    CJpIndexList* list = static_cast<CJpIndexObject*>(m_pJpNode)->GetList();
    if (list) {
      CPoiIdList* hits = list->MakeFullMatchList();
      if (!hits) {
        delete task;
        return fail();
      }
      task->SetSavedHits(hits);
    }
  }
  // The order matters: a task joins the list once it has started, and at the front, where
  // PauseQuery, ContinueQuery and StopQuery with null find the newest one.
  if (!task->Start() || !m_vecTasks.insert(m_vecTasks.begin(), task)) {
    delete task;
    return fail();
  }
  return task;
}

void CQueryMng::PauseQuery(CQueryTask* task) {
  // Null means the newest task. A given pointer is compared with the list before use, so one that
  // was already destroyed is ignored without being followed.
  if (!task) {
    if (!m_vecTasks.empty()) m_vecTasks[0]->Pause();
    return;
  }
  for (CQueryTask* t : m_vecTasks)
    if (t == task) t->Pause();
}

void CQueryMng::ContinueQuery(CQueryTask* task) {
  if (!task) {
    if (!m_vecTasks.empty()) m_vecTasks[0]->Continue(false);
    return;
  }
  for (CQueryTask* t : m_vecTasks)
    if (t == task) t->Continue(false);
}

// Tells whether the caller runs inside a task's callback, where destroying that task would pull
// the object away from under its own thread.
bool CQueryMng::OnTaskThread() const {
  for (CQueryTask* t : m_vecTasks)
    if (t->IsOwnThread()) return true;
  return false;
}

void CQueryMng::DestroyTask(size_t index) {
  CQueryTask* task = m_vecTasks[index];
  // Out of the list first, so that no later walk meets it, then stopped, then deleted. Callers
  // make sure beforehand that they are not on this task's thread.
  m_vecTasks.erase(m_vecTasks.begin() + index);
  task->Stop();
  delete task;
}

void CQueryMng::ReapSelfStopped() {
  // Tasks that were stopped from their own callback are freed here, on a later call from another
  // thread.
  if (OnTaskThread()) return;
  for (size_t i = 0; i < m_vecTasks.size();) {
    if (m_vecTasks[i]->IsSelfStopped())
      DestroyTask(i);
    else
      ++i;
  }
}

void CQueryMng::StopQuery(CQueryTask* task) {
  if (!task && !m_bStartPending) {
    m_bStartPending = 1;
    return;
  }
  size_t index = m_vecTasks.size();
  for (size_t i = 0; i < m_vecTasks.size(); ++i)
    if (task ? m_vecTasks[i] == task : true) {
      index = i;
      break;
    }
  if (index == m_vecTasks.size()) {
    ReapSelfStopped();
    return;
  }
  CQueryTask* found = m_vecTasks[index];
  if (found->IsOwnThread()) {
    // From its own callback: the thread ends when the callback returns.
    found->Stop();
    return;
  }
  DestroyTask(index);
  ReapSelfStopped();
}

void CQueryMng::ResetQuery() {
  // On a task's thread the tasks are just stopped and stay in the list, to be freed by a later
  // StopQuery or ResetQuery from outside. The conditions are cleared either way.
  if (OnTaskThread()) {
    for (CQueryTask* t : m_vecTasks) t->Stop();
  } else {
    while (!m_vecTasks.empty()) DestroyTask(0);
  }
  m_nFlags = 0;
  m_vecLayers.clear();
  m_nAreaRange = 0;
}

// ---- names and divisions -------------------------------------------------

#define QUERY_LOOKUP(expr, none)                                      \
  if (!m_pDataMng) return none;                                       \
  std::lock_guard<std::recursive_mutex> hold(m_pDataMng->DataLock()); \
  return expr

const wchar_t* CQueryMng::GetBigClassNameByID(uint8_t id) const {
  // The lock ends with the return, so it covers the lookup but not the caller's later use of the
  // name pointer.
  QUERY_LOOKUP(m_pDataMng->GetBigClassNameByID(id), nullptr);
}
const wchar_t* CQueryMng::GetSmallClassNameByID(uint8_t id) const {
  QUERY_LOOKUP(m_pDataMng->GetSmallClassNameByID(id), nullptr);
}
const wchar_t* CQueryMng::GetProvNameByProvID(uint8_t provId) const {
  QUERY_LOOKUP(m_pDataMng->GetProvNameByProvID(provId), nullptr);
}
const wchar_t* CQueryMng::GetProvNameByProvID(uint32_t code) const {
  QUERY_LOOKUP(m_pDataMng->GetProvNameByProvID(code), nullptr);
}
const wchar_t* CQueryMng::GetAreaCityNameByAreaCityID(uint16_t cityId) const {
  QUERY_LOOKUP(m_pDataMng->GetAreaCityNameByAreaCityID(cityId), nullptr);
}
const wchar_t* CQueryMng::GetAreaCityNameByAreaCityID(uint32_t code) const {
  QUERY_LOOKUP(m_pDataMng->GetAreaCityNameByAreaCityID(code), nullptr);
}
const wchar_t* CQueryMng::GetSubCityNameBySubCityID(uint32_t code) const {
  QUERY_LOOKUP(m_pDataMng->GetSubCityNameBySubCityID(code), nullptr);
}
bool CQueryMng::IsProvince(uint32_t code) const { QUERY_LOOKUP(m_pDataMng->IsProvince(code), false); }
bool CQueryMng::IsSubCity(uint32_t code) const { QUERY_LOOKUP(m_pDataMng->IsSubCity(code), false); }
bool CQueryMng::IsAreaCity(uint32_t code) const { QUERY_LOOKUP(m_pDataMng->IsAreaCity(code), false); }
bool CQueryMng::IsZhixiaCity(uint32_t code) const { QUERY_LOOKUP(m_pDataMng->IsZhixiaCity(code), false); }
uint32_t CQueryMng::GetUpCityIDBySubCityId(uint32_t code) const {
  QUERY_LOOKUP(m_pDataMng->GetUpCityIDBySubCityId(code), 0xFFFFFFFFu);
}
uint8_t CQueryMng::GetDataVersion() const {
  QUERY_LOOKUP(static_cast<uint8_t>(m_pDataMng->GetDataVersion() & 0xFF), 0);
}

#undef QUERY_LOOKUP

uint32_t CQueryMng::GetSubCityIdByPt(ST_GEO_PTXY pt) const {
  CSDEControler* control = CSDEControler::GetSDEControl();
  CMapDataMng* data = control ? static_cast<CMapDataMng*>(control->GetSysTool(EN_TOOL_MAPDATA)) : nullptr;
  IGIS_MapContainer* container = data ? data->GetMapContainer() : nullptr;
  if (!container) return 0;
  auto* index = static_cast<CGIS_LoadForBreadthIndex*>(container->GetLoader(EN_LOADER_BREADTHINDEX));
  auto* districts = static_cast<CGIS_LoadForDistrict*>(container->GetLoader(EN_LOADER_DISTRICT));
  if (!index || !districts) return 0;
  auto codeAt = [&](ST_GEO_PTXY p) -> uint32_t {
    EnSysErrorCode error = EN_ERR_NONE;
    const ST_BreadthInfo* leaf = index->GetBreadthInfo(p, error);
    return leaf ? static_cast<uint32_t>(districts->GetDistrictCode(leaf, p)) : 0;
  };
  if (uint32_t code = codeAt(pt)) return code;
  // A point with no code of its own takes that of its surroundings, nearest ring first: for (1000,
  // 1000) the first four probes are (950, 1000), (1050, 1000), (1000, 1050) and (1000, 950). After
  // 19 rings, 76 probes in total, the answer is 0.
  for (int32_t d = 50; d <= 950; d += 50) {
    const ST_GEO_PTXY ring[4] = {{pt.x - d, pt.y}, {pt.x + d, pt.y}, {pt.x, pt.y + d}, {pt.x, pt.y - d}};
    for (const ST_GEO_PTXY& p : ring)
      if (uint32_t code = codeAt(p)) return code;
  }
  return 0;
}

int32_t CQueryMng::GetBlockIdxByCityId(uint32_t code) const {
  if (!m_pDataMng || !CQueryTask::IsBaseMapMode()) return -1;
  std::lock_guard<std::recursive_mutex> hold(m_pDataMng->DataLock());
  const uint32_t word = m_pDataMng->GetBlockWordByCode(code);
  // The tables' "no block" word becomes -1, the value LoadBlockInfo tests before it falls back to
  // the near point.
  return word == 0xFFFFFFFFu ? -1 : static_cast<int32_t>(word);
}

int32_t CQueryMng::GetBlockIdxByPt(ST_GEO_PTXY pt) const { return GetBlockIdxByCityId(GetSubCityIdByPt(pt)); }

uint8_t* CQueryMng::GetBigClassLayerIDs(uint8_t classId, uint8_t& count) const {
  count = 0;
  if (!m_pDataMng) return nullptr;
  std::lock_guard<std::recursive_mutex> hold(m_pDataMng->DataLock());
  unsigned bucket;
  auto* entry = m_pDataMng->m_mapBigClass.GetAssocAt(classId, bucket);
  return entry ? CopyLayers(entry->value.vecSubClass, count) : nullptr;
}

uint8_t* CQueryMng::GetBigClassLayerIDs(IQueryResultObject* object, uint8_t& count) const {
  count = 0;
  if (!object || object->GetObjectType() != EN_OBJ_BIGCLASS) return nullptr;
  return CopyLayers(static_cast<CBigClassObject*>(object)->GetLayers(), count);
}

bool CQueryMng::AreaRangeContains(uint32_t code, uint32_t area) const {
  // An area below 10000 is taken as no restriction, which includes the 0 that ResetQuery leaves.
  if (code == area || area < 10000) return true;
  if (!m_pDataMng) return false;
  std::lock_guard<std::recursive_mutex> hold(m_pDataMng->DataLock());
  MPOSITION pos = m_pDataMng->m_mapProvinceN.GetStartPosition();
  // Walks provinces, their cities and their sub-cities. With province 440000 holding city 440300,
  // and that holding 440306, code 440306 is inside area 440300 and area 440000, but not inside
  // another city.
  while (pos) {
    unsigned long province;
    ST_ProvinceEntryN entry;
    m_pDataMng->m_mapProvinceN.GetNextAssoc(pos, province, entry);
    for (unsigned long city : entry.setCity) {
      // A city-level code counts as a hit of its own city.
      bool hit = city == code;
      if (!hit) {
        unsigned bucket;
        auto* cityEntry = m_pDataMng->m_mapCityN.GetAssocAt(city, bucket);
        hit = cityEntry && cityEntry->value.setSubCity.find(code) != cityEntry->value.setSubCity.end();
      }
      if (hit && (area == province || area == city)) return true;
    }
  }
  return false;
}

// ---- incremental initials ------------------------------------------------

bool CQueryMng::JpIndexReQuery(const wchar_t* key, IQueryResultObject*& out) {
  // The earlier node is deleted before anything can fail, so a pointer to it is dead after this
  // call even when it returns false.
  delete m_pJpNode;
  m_pJpNode = nullptr;
  // The key becomes the query text, so a later StartNewQueryTask searches by the same initials and
  // can pick up the node's hits.
  SetQueryJianPin(key);
  if (!m_pDataMng || !m_pBlockReader) return false;
  // LoadBlockInfo takes the same lock again while it is held here, which needs the mutex to be
  // recursive.
  std::lock_guard<std::recursive_mutex> hold(m_pDataMng->DataLock());
  if (!LoadBlockInfo()) return false;
  m_pBlockReader->SetBlock(GetBlockId());
  PerfectLayersBySettings();
  vector<unsigned char> filter(m_vecLayers);
  const ST_PoiHeader* header = m_pDataMng->GetPoiHeader();
  if (!header) return false;
  bool exclude = false;
  // A list at least as long as the POI layers is turned round into the layers to leave out. With
  // 20 POI layers plus roads, 21 entries become {254, 255} with exclude set.
  if (filter.size() >= header->nLayerCount) {
    filter.clear();
    exclude = true;
    if (m_pDataMng->GetDataVersion() != 0) {
      if (!HaveSearchObject(EN_OBJ_ROAD)) filter.push_back(kRoadLayer);
      if (!HaveSearchObject(EN_OBJ_ADDRESS)) filter.push_back(kHouseLayer);
      if (!HaveSearchObject(EN_OBJ_CROSS)) filter.push_back(kCrossLayer);
    }
  }
  out = nullptr;
  // The stored initials lists are for letter pairs, so a single letter has its own way.
  if (m_strText.GetLength() == 1) return JpIndexOneLetter(m_strText[0], filter, exclude, out);
  CJpIndexList* list = m_pBlockReader->SearchInitials(m_strText, m_nAreaRange, &filter, nullptr, exclude);
  if (!list) return false;
  CJpIndexObject* node = new CJpIndexObject(list);
  if (!node) {
    delete list;
    return false;
  }
  m_pJpNode = node;
  out = node;
  return true;
}

bool CQueryMng::JpIndexOneLetter(wchar_t letter, const vector<unsigned char>& filter, bool exclude,
                                 IQueryResultObject*& out) {
  // Expects the upper case that SetQueryJianPin produces; a digit or a Chinese character ends the
  // query here.
  if (letter < L'A' || letter > L'Z') return false;
  // Initials of two letters or more that start with the letter: the pair
  // lists of the letter, at the first position; a pair anywhere names a
  // letter that can follow, as the two-letter search takes it.
  std::vector<uint32_t> starts;
  wchar_t next[27];
  int letters = 0;
  for (wchar_t second = L'A'; second <= L'Z'; ++second) {
    const wchar_t pair[3] = {letter, second, L'\0'};
    CJpIndexList* list = m_pBlockReader->SearchInitials(pair, m_nAreaRange, &filter, nullptr, exclude);
    if (!list) return false;
    if (list->GetCount()) next[letters++] = second;
    for (uint32_t i = 0; i < list->GetCount(); ++i)
      if (CJpIndexList::WordPos(list->GetWords()[i]) == 1) starts.push_back(list->GetItems()[i]);
    delete list;
  }
  next[letters] = L'\0';
  // A record can turn up under more than one pair, so duplicates go before the size is used as a
  // count. Sorting comes first because std::unique drops equal neighbours and nothing else.
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  // Initials of that one letter are in no pair list: the names with a word
  // starting with the letter, whose initials are read from their records;
  // a record at the start of any pair has two initials or more and is not
  // read (most names on a large set).
  uint32_t single = 0;
  CPoiIdList* words = m_pBlockReader->GetFoldedWordList(std::wstring(1, static_cast<wchar_t>(letter - L'A' + L'a')), true);
  if (words) {
    // The same class and area limits as for the pair lists, so both parts of the count follow the
    // same conditions.
    bool kept = m_pBlockReader->RestrictByClasses(*words, filter, nullptr, exclude) &&
                m_pBlockReader->RestrictByArea(*words, m_nAreaRange, nullptr);
    const uint32_t count = words->GetCount();
    // Marked by record offset up to the largest candidate, which the reader
    // has checked against the POI records.
    const uint32_t* items = words->GetItems();
    const uint32_t largest = count ? *std::max_element(items, items + count) : 0;
    // A table up to such an offset would need over two billion marks, so the offset is reported as
    // damage before the table is allocated.
    if (largest >= 0x7FFFFFFFu) {
      m_pDataMng->MarkDamaged(CQueryDataMng::FILE_R3);
      kept = false;
    }
    std::vector<bool> longer(kept && count ? largest + size_t{1} : 0u);
    // First letters other than the searched one count too: a candidate may hold the letter in a
    // later word while its initials start with a different pair.
    for (wchar_t first = L'A'; kept && count && first <= L'Z'; ++first)
      for (wchar_t second = L'A'; kept && second <= L'Z'; ++second) {
        CJpIndexList* list = m_pDataMng->CreateInitialsNode(first, second);
        kept = list != nullptr;
        for (uint32_t i = 0; list && i < list->GetCount(); ++i) {
          const uint32_t id = list->GetItems()[i];
          if (id < longer.size() && CJpIndexList::WordPos(list->GetWords()[i]) == 1) longer[id] = true;
        }
        delete list;
      }
    for (uint32_t i = 0; kept && i < count; ++i) {
      const uint32_t id = words->GetItems()[i];
      if (id < longer.size() && longer[id]) continue;
      CPoiObject poi;
      poi.SetBlockId(GetBlockId());
      // A record that cannot be read is passed over and does not fail the query.
      if (!poi.LoadPoiData(id, m_pDataMng)) continue;
      const char* initials = poi.GetPinyin();
      if (initials && initials[0] == static_cast<char>(letter) && initials[1] == '\0') ++single;
    }
    delete words;
    if (!kept) return false;
  }
  // The two parts do not overlap: starts holds records with two initials or more, single counts
  // those with exactly one.
  CJpIndexObject* node = new CJpIndexObject(next, static_cast<uint32_t>(starts.size()) + single);
  if (!node) return false;
  m_pJpNode = node;
  out = node;
  return true;
}

bool CQueryMng::JpIndexQueryAppendChar(IQueryResultObject*& node, wchar_t letter) {
  // Just the manager's current node is accepted; a different pointer is refused without being
  // followed.
  if (!node || node != m_pJpNode || !m_pDataMng || !m_pBlockReader) return false;
  std::lock_guard<std::recursive_mutex> hold(m_pDataMng->DataLock());
  if (!LoadBlockInfo()) return false;
  // Another query may have switched the block since the node was built, so the reader is set again
  // before the letter is added.
  m_pBlockReader->SetBlock(GetBlockId());
  const wchar_t upper = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(letter)));
  if (!static_cast<CJpIndexObject*>(m_pJpNode)->AppendLetter(*m_pBlockReader, upper)) return false;
  node = m_pJpNode;
  return true;
}

bool CQueryMng::JpIndexQueryBackspace(IQueryResultObject*& node) {
  if (!node || node != m_pJpNode || !m_pDataMng || !m_pBlockReader) return false;
  std::lock_guard<std::recursive_mutex> hold(m_pDataMng->DataLock());
  if (!LoadBlockInfo()) return false;
  m_pBlockReader->SetBlock(GetBlockId());
  if (!static_cast<CJpIndexObject*>(m_pJpNode)->RemoveLetter(*m_pBlockReader)) return false;
  node = m_pJpNode;
  return true;
}

bool CQueryMng::JpIndexRelease(IQueryResultObject*& node) {
  // Null is accepted only while there is no current node; otherwise it is a mismatch and nothing
  // is released.
  if (node != m_pJpNode) return false;
  if (!node) return true;
  delete m_pJpNode;
  m_pJpNode = nullptr;
  node = nullptr;
  return true;
}

}  // namespace sde
