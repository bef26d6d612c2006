/*
 * CQueryTask.cpp — see CQueryTask.h.
 */
#include "search/task/CQueryTask.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/Cp936.h"
#include "sde/CMapDataMng.h"
#include "sde/CSDEControler.h"
#include "search/CDistHeap.h"
#include "search/GroundDistance.h"
#include "search/data/CQueryDataMng.h"
#include "search/engines/CFixedFileEngine.h"
#include "search/lists/CPoiIdList.h"
#include "search/manager/CQueryMng.h"

namespace sde {

namespace {

// Indexed by EN_QueryEngine, so the order here must match the enum: 0 fixed, 1 block, 2 first
// layout. The one table serves every task.
IQueryEngine* g_engines[EN_ENGINE_COUNT] = {FixedFileEngine(), BlockEngine(), FirstLayoutEngine()};

// Relies on the object codes from EN_OBJ_PROVINCE to EN_OBJ_SUBCLASS lying side by side. When such
// an object comes first, Start makes no breadth table; RunFrame collects these objects in a single
// pass.
bool IsListSearch(int32_t object) { return object >= EN_OBJ_PROVINCE && object <= EN_OBJ_SUBCLASS; }


}  // namespace

uint32_t IQueryEngine::Order(CQueryTask& task, bool finished) {
  (void)finished;
  vector<IQueryResultObject*>& results = task.Results();
  const ST_GEO_PTXY near = task.GetNearPt();
  // Sorting starts after the settled results because DeliverPage walks the list by index: moving a
  // settled one could deliver it twice or skip it. The stable sort keeps equally distant results
  // in the order they were collected.
  std::stable_sort(results.begin() + task.GetSettled(), results.end(),
                   [near](IQueryResultObject* a, IQueryResultObject* b) {
                     return GroundMetres(a->GetGeoPtXy(), near) < GroundMetres(b->GetGeoPtXy(), near);
                   });
  return static_cast<uint32_t>(results.size());
}

void CQueryTask::SetEngine(EN_QueryEngine slot, IQueryEngine* engine) {
  if (slot >= 0 && slot < EN_ENGINE_COUNT) g_engines[slot] = engine;
}

IQueryEngine* CQueryTask::GetEngine(EN_QueryEngine slot) {
  return slot >= 0 && slot < EN_ENGINE_COUNT ? g_engines[slot] : nullptr;
}

// A missing controller or map data manager counts as not being in this mode.
bool CQueryTask::IsBaseMapMode() {
  CSDEControler* control = CSDEControler::GetSDEControl();
  CMapDataMng* data = control ? static_cast<CMapDataMng*>(control->PeekSysTool(EN_TOOL_MAPDATA)) : nullptr;
  return data && data->IsBaseMapLoad() == 1 && data->IsNationMapLoad() != 1;
}

CQueryTask::CQueryTask(CQueryDataMng* mng, ST_GEO_PTXY nearPt, const vector<unsigned char>& layers,
                       uint32_t areaRange, int32_t block, const vector<int32_t>& objects, uint32_t flags,
                       CGIS_NetworkRoute* route, const CMString& key, IQueryResultObject* baseObject,
                       PFN_QUERY_CALLBACK callback, int32_t priority, uint32_t pageSize)
    : m_pDataMng(mng),
      m_ptNear(nearPt),
      m_vecLayers(layers),
      m_nAreaRange(areaRange),
      m_vecObjects(objects),
      m_nFlags(flags),
      m_pRoute(route),
      m_strKey(key),
      m_pBaseObject(baseObject),
      m_pCallback(callback),
      m_nPageSize(pageSize ? pageSize : 0xFFFFFFFFu),
      m_nPriority(priority),
      m_nBlock(block) {
  // The count starts at 0, so the first WaitForGo blocks until Continue or Stop releases a
  // go-ahead.
  m_hGo = CreateSemaphore(nullptr, 0, kGoMaximum, nullptr);
}

CQueryTask::~CQueryTask() {
  // Joins the thread before anything is freed, since it works on the results and lists deleted
  // below.
  if (m_hThread) Stop();
  if (m_hGo) CloseHandle(m_hGo);
  for (IQueryResultObject* r : m_vecResults) delete r;
  delete m_pNameHits;
  delete m_pSavedHits;
  delete m_pDistHeap;
  EngineHeapFree(m_pBreadthTable);
}

void CQueryTask::SetSavedHits(CPoiIdList* hits) {
  delete m_pSavedHits;
  m_pSavedHits = hits;
}

bool CQueryTask::Start() {
  if (!m_hGo || m_hThread) return false;
  const int32_t first = m_vecObjects.empty() ? static_cast<int32_t>(EN_OBJ_POI) : m_vecObjects[0];
  if (!IsListSearch(first)) {
    const ST_PoiHeader* header = m_pDataMng ? m_pDataMng->GetPoiHeader() : nullptr;
    if (!header) return false;
    EngineHeapFree(m_pBreadthTable);
    m_nBreadthTableSize = header->nBreadthCount;
    // At least one byte is requested, so a null pointer means failure even when the breadth count
    // is 0.
    m_pBreadthTable = static_cast<uint8_t*>(EngineHeapAlloc(m_nBreadthTableSize ? m_nBreadthTableSize : 1));
    if (!m_pBreadthTable) return false;
    std::memset(m_pBreadthTable, 0, m_nBreadthTableSize ? m_nBreadthTableSize : 1);
  }
  m_bStop.store(0);
  m_nDecoded.store(0);
  m_nDecodedAtStop.store(0);
  m_bPause.store(0);
  m_mapBreadthsSeen.RemoveAll();
  // Lowered before the thread exists; clearing it after CreateThread could overwrite the 1 that a
  // quick thread had already stored.
  m_bEnded.store(0);
  m_hThread = CreateThread(nullptr, 0, QueryTaskThreadProc, this, 0, nullptr);
  if (!m_hThread) {
    m_bEnded.store(1);
    return false;
  }
  return true;
}

void CQueryTask::Continue(bool keepPause) {
  // Cleared before the release: a thread woken in DeliverPage while the flag was still up would
  // spend the go-ahead and wait again.
  if (!keepPause) m_bPause.store(0);
  if (m_hGo) ReleaseSemaphore(m_hGo, 1, nullptr);  // beyond the maximum: dropped
}

// The id is 0 until the thread has stored its own, and until then the answer is false.
bool CQueryTask::IsOwnThread() const {
  const DWORD id = m_nThreadId.load();
  return id != 0 && GetCurrentThreadId() == id;
}

void CQueryTask::Stop() {
  // Raised before the semaphore is released, so that WaitForGo sees the stop as soon as it wakes.
  m_bStop.store(1);
  m_nDecodedAtStop.store(m_nDecoded.load());
  if (m_hGo) ReleaseSemaphore(m_hGo, 1, nullptr);
  // From a callback: the thread ends once the callback returns; another
  // thread joins it later.
  if (IsOwnThread()) {
    // Waiting here for its own handle would never end. The handle stays open, and the join and
    // block release below are left to a Stop from another thread.
    m_bSelfStop.store(1);
    return;
  }
  if (m_hThread) {
    if (WaitForSingleObject(m_hThread, INFINITE) == WAIT_OBJECT_0) CloseHandle(m_hThread);
    m_hThread = nullptr;
  }
  // Comes after the join, because the thread reads the block while it collects.
  if (IsBaseMapMode()) {
    if (m_pDataMng) m_pDataMng->ReleaseBlock();
    m_nBlock = -1;
    if (m_pOwner) m_pOwner->SetBlockId(-1);
  }
}

// Takes one go-ahead, which may have been released before the wait began, so an early Continue is
// not lost. False means stopped or a failed wait, and callers then leave without reporting.
bool CQueryTask::WaitForGo() {
  if (!m_hGo || WaitForSingleObject(m_hGo, INFINITE) != WAIT_OBJECT_0) return false;
  return !IsStopped();
}

// Reported results must stay valid, so the first `keep` survive and the rest are deleted. With 8
// results and keep 5, three are deleted, settled becomes 5, and a delivered count above 5 is
// lowered to it.
void CQueryTask::ResetForNextObject(uint32_t keep) {
  m_setRouteBreadths.clear();
  m_setAreaBreadths.clear();
  if (m_pBreadthTable) std::memset(m_pBreadthTable, 0, m_nBreadthTableSize ? m_nBreadthTableSize : 1);
  m_nBreadthsDone = 0;
  m_mapBreadthsSeen.RemoveAll();
  if (keep > m_vecResults.size()) keep = static_cast<uint32_t>(m_vecResults.size());
  for (size_t i = keep; i < m_vecResults.size(); ++i) delete m_vecResults[i];
  m_vecResults.resize(keep, nullptr);
  m_nSettled = keep;
  if (m_nDelivered > keep) m_nDelivered = keep;
  delete m_pDistHeap;
  m_pDistHeap = nullptr;
  delete m_pNameHits;
  m_pNameHits = nullptr;
  m_vecKeyWords.clear();
}

bool CQueryTask::AddResult(IQueryResultObject* result) {
  if (!result) return false;
  if (!m_vecResults.push_back(result)) {
    delete result;
    return false;
  }
  return true;
}

void CQueryTask::Report(uint32_t code, intptr_t value) {
  if (m_pCallback) m_pCallback(code, value);
}

DWORD CQueryTask::QueryTaskThreadProc(LPVOID param) {
  CQueryTask* task = static_cast<CQueryTask*>(param);
  task->m_nThreadId.store(GetCurrentThreadId());
  int result = 0;
  if (task->m_vecObjects.empty() && !task->m_vecObjects.push_back(EN_OBJ_POI)) {
    task->Report(EN_QUERY_FAILED, 0);
    result = -1;
  }
  while (result == 0 && !task->m_vecObjects.empty()) {
    task->m_nCurObject = task->m_vecObjects[0];
    // Taken off the list before it runs, so an empty list inside RunFrame means this is the last
    // object and the end may be reported.
    task->m_vecObjects.erase(task->m_vecObjects.begin());
    // 0 is a failure and ends the thread with -1. Any other answer means the object is done or the
    // task was stopped; the flag tells which.
    if (task->RunQueryTask(CMString(task->m_strKey), false) == 0)
      result = -1;
    else if (task->IsStopped())
      break;
  }
  // The thread's last access to the task; the return below uses a local value.
  task->m_bEnded.store(1);
  return static_cast<DWORD>(result);
}

int CQueryTask::RunQueryTask(const CMString& key, bool collectOnly) {
  EN_QueryEngine slot = EN_ENGINE_FIXED;
  // Data version 0 decides first, so the map mode is not asked for such data.
  if (m_pDataMng && m_pDataMng->GetDataVersion() == 0)
    slot = EN_ENGINE_FIRST_LAYOUT;
  else if (IsBaseMapMode())
    slot = EN_ENGINE_BLOCK;
  IQueryEngine* engine = g_engines[slot];
  if (!engine) {
    Report(EN_QUERY_FAILED, 0);
    return 0;
  }
  return RunFrame(*engine, key, collectOnly);
}

void CQueryTask::SplitKey(CMString& key) {
  m_vecKeyWords.clear();
  const int n = key.GetLength();
  int start = 0;
  // Runs one step past the last character so that the final word is closed too. Repeated spaces
  // add no empty words: in "a  b" the second space finds i equal to start, and the words are "a"
  // and "b".
  for (int i = 0; i <= n; ++i) {
    if (i < n && key[i] != L' ') continue;
    if (i > start) m_vecKeyWords.push_back(CMString(static_cast<const wchar_t*>(key) + start, i - start));
    start = i + 1;
  }
  // A single word is kept even if it names a division, since removing it would leave an empty key.
  if (m_vecKeyWords.size() < 2 || !m_pDataMng) return;
  if (m_nCurObject != EN_OBJ_ROAD && m_nCurObject != EN_OBJ_CROSS && m_nCurObject != EN_OBJ_ADDRESS) return;
  for (size_t w = 0; w < m_vecKeyWords.size(); ++w) {
    // Tries the widest division first, so a name used at several levels resolves to the province
    // or city. The first word that matches replaces the area range and leaves the key; the others
    // are joined without spaces.
    uint32_t code = m_pDataMng->GetProvinceCodeByName(m_vecKeyWords[w]);
    if (!code) code = m_pDataMng->GetCityCodeByName(m_vecKeyWords[w]);
    if (!code) code = m_pDataMng->GetSubCityCodeByName(m_vecKeyWords[w]);
    if (!code) continue;
    m_nAreaRange = code;
    m_vecKeyWords.erase(m_vecKeyWords.begin() + w);
    CMString joined;
    for (const CMString& word : m_vecKeyWords) joined += word;
    key = joined;
    return;
  }
}

// Turns the area range into the two filters. 440000 sets just the province filter. For the
// district 440103 the manager names the city; without an answer 440103 / 100 * 100 gives 440100,
// and 440103 / 10000 * 10000 gives the province 440000. A range of 0 leaves both filters open.
void CQueryTask::ResolveArea() {
  m_nProvFilter = m_nCityFilter = 0;
  const uint32_t area = m_nAreaRange;
  if (area == 0) return;
  auto up = [this](uint32_t code) -> uint32_t {
    return m_pDataMng ? m_pDataMng->GetUpCityIDBySubCityId(code) : 0xFFFFFFFFu;
  };
  if ((m_pDataMng && m_pDataMng->IsProvince(area)) || area % 10000 == 0) {
    m_nProvFilter = area;
    return;
  }
  if ((m_pDataMng && m_pDataMng->IsSubCity(area)) || (!m_pDataMng && area % 100 != 0)) {
    uint32_t city = up(area);
    if (city == 0xFFFFFFFFu) city = area / 100 * 100;
    m_nCityFilter = city;
  } else {
    m_nCityFilter = area;
  }
  uint32_t province = up(m_nCityFilter);
  if (province == 0xFFFFFFFFu) province = area / 10000 * 10000;
  m_nProvFilter = province;
}

// The match kind is in bits 8 to 11 of the flags, so 0x300 gives kind 3; bit 12 (0x1000) lies
// outside that field and turns the marks off. Kinds other than 1 and 3 get no marks here.
void CQueryTask::MarkName(IQueryResultObject* result, const CMString& key) {
  if (m_nFlags & 0x1000u) return;
  const uint32_t kind = GetMatchKind();
  if (kind == 1) {
    result->SetNameMatchVecByWords(key);
  } else if (kind == 3) {
    const std::string initials = platform::WideToCp936(std::wstring(static_cast<const wchar_t*>(key)));
    result->SetNameMatchVecByJianPin(initials.c_str());
  }
}

// Stops at the end of the settled results or of the page, whichever comes first. With 7 settled, 5
// delivered, a page size of 3 and 2 already in the page, one result goes out and the page is full.
bool CQueryTask::DeliverPage(const CMString& key, bool& delivered) {
  while (m_nDelivered < m_nSettled && m_nInPage < m_nPageSize) {
    if (IsStopped()) return false;
    IQueryResultObject* result = m_vecResults[m_nDelivered];
    MarkName(result, key);
    // A loop, because go-aheads released earlier can end the wait while the pause flag is still
    // up.
    while (IsPaused())
      if (!WaitForGo()) return false;
    if (IsStopped()) return false;
    // Counted before the callback runs, so the counters already include this result if the
    // callback stops the task.
    ++m_nDelivered;
    ++m_nInPage;
    delivered = true;
    m_bAnyReported = true;
    Report(EN_QUERY_RESULT, reinterpret_cast<intptr_t>(result));
  }
  return true;
}

void CQueryTask::ApplyPriority() {
  if (m_nPriority != kKeepPriority) SetThreadPriority(GetCurrentThread(), m_nPriority);
}

int CQueryTask::RunFrame(IQueryEngine& engine, CMString key, bool collectOnly) {
  // 1. Words.
  SplitKey(key);
  if (m_vecKeyWords.size() >= 2 && m_nCurObject == EN_OBJ_POI && m_bWordsAllowed) {
    const int multi = engine.MultiWord(*this, key);
    if (multi >= 0) return multi;
  }
  // 2. Area filters; 3. around range.
  ResolveArea();
  m_nAroundCutoff = -1;
  if (m_pOwner) {
    bool on = false;
    int32_t range = 0;
    m_pOwner->GetQueryAroundRangePara(on, range);
    // Widened before multiplying: a range of 50000 squares to 2500000000, which does not fit in 32
    // signed bits.
    if (on) m_nAroundCutoff = static_cast<int64_t>(range) * range;
  }
  const vector<unsigned char> layers(m_vecLayers);
  const size_t entry = m_vecResults.size();
  bool finished = false;
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    // 4. Collect and order under the data lock.
    if (IsStopped()) return 1;
    if (!finished) {
      bool ok = true;
      {
        // Declared outside the test so that the lock lasts through Collect and Order and is
        // released at the closing brace, before any callback.
        std::unique_lock<std::recursive_mutex> hold;
        if (m_pDataMng) {
          hold = std::unique_lock<std::recursive_mutex>(m_pDataMng->DataLock());
          // A synchronous query may have loaded another block since the last pass.
          if (m_nBlock >= 0 && m_pDataMng->GetLoadedBlock() != m_nBlock) ok = m_pDataMng->LoadBlock(m_nBlock);
        }
        if (ok && !(IsListSearch(m_nCurObject) && pass > 0)) ok = engine.Collect(*this, pass, key, finished);
        if (IsListSearch(m_nCurObject)) finished = true;
        if (ok && !IsStopped()) {
          uint32_t settled = engine.Order(*this, finished);
          if (settled > m_vecResults.size()) settled = static_cast<uint32_t>(m_vecResults.size());
          // The settled count only grows here and cannot pass the list: with 10 results an answer
          // of 12 becomes 10, and an answer of 3 after 5 leaves 5. DeliverPage depends on this, as
          // it indexes the list up to this count.
          if (settled > m_nSettled) m_nSettled = settled;
        }
      }
      // A failure seen after a stop counts as the stop, so code 4 is not reported for it.
      if (!ok) {
        if (IsStopped()) return 1;
        Report(EN_QUERY_FAILED, 0);
        return 0;
      }
      if (IsStopped()) return 1;
      if (engine.ReportsProgress()) Report(EN_QUERY_PROGRESS, static_cast<intptr_t>(m_vecResults.size()));
    }
    if (collectOnly) {
      // A sub-search that only gathers: done once it has anything.
      if (finished || m_vecResults.size() > entry) return 1;
      continue;
    }
    // 5. Deliver the settled results of this page.
    bool delivered = false;
    if (!DeliverPage(key, delivered)) return 1;
    // After a short page the task releases a go-ahead to itself, so the wait below passes and the
    // search goes on; after a full page it waits for the caller's Continue. Passing true leaves a
    // pause set by the caller in force.
    if (delivered) {
      // 6. The page.
      if (m_nInPage < m_nPageSize)
        Continue(true);
      else
        m_nInPage = 0;
      Report(EN_QUERY_PAGE, 0);
      Sleep(10);
      if (IsStopped()) return 1;
      ApplyPriority();
    } else if (!finished) {
      // 7. Nothing new yet.
      Continue(true);
    } else if (!m_vecObjects.empty()) {
      // Nothing was delivered this turn, so the settled results have already been reported and
      // must be kept; candidates beyond them are dropped. The layer list is put back as it was
      // when this object started.
      ResetForNextObject(m_nSettled);
      m_vecLayers = layers;
      return 1;
    } else {
      // The task stays alive after the end is reported. A later Continue runs another turn, which
      // finds nothing new and reports the end again.
      Report(m_bAnyReported || !m_vecResults.empty() ? EN_QUERY_DONE : EN_QUERY_NONE, 0);
    }
    // 8. Wait for the go-ahead.
    if (!WaitForGo()) return 1;
  }
  // The pass limit: the caller still hears an end.
  Report(EN_QUERY_FAILED, 0);
  return 0;
}

}  // namespace sde
