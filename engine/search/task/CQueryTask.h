/*
 * CQueryTask.h — one asynchronous search: a copy of the search manager's
 * query conditions, a thread that runs the search objects one after the
 * other, and the results it reports through the caller's callback in
 * pages, waiting after each page and after the end until it is continued
 * or stopped.
 *
 * Engines: the thread runs one of three search engines, chosen by the data
 * version (first layout) and the map mode (blocks of a base map, or one
 * fixed data set), through a table of engine slots (SetEngine).  An engine
 * collects and orders the candidates of one pass; the task's frame splits
 * the key, resolves the area, runs the passes, delivers the settled
 * results with their name marks and reports the end.  An empty slot fails
 * the search with code 4.
 *
 * Callback codes: 0 finished, nothing found; 1 a result (value: the
 * borrowed result pointer); 2 a page delivered; 3 finished with results;
 * 4 failed; 5 results collected so far.  The value is pointer-sized so that
 * a result pointer arrives whole.
 *
 * Ownership: the task owns every result it reports, its hit lists and its
 * distance heap; the data manager, route, base object and owner are
 * borrowed.  Results reported stay valid and unchanged until the task is
 * destroyed.
 *
 * Threads: the caller's thread pauses, continues and stops; the task's
 * thread reads the flags (atomics) and waits on the go semaphore.  The
 * thread holds the data manager's lock while it collects and orders a pass,
 * never while it delivers, calls back or waits.  Stop on the task's own
 * thread (from a callback) only raises the flag and returns.
 */
#ifndef SEARCH_TASK_CQUERYTASK_H
#define SEARCH_TASK_CQUERYTASK_H

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <tuple>

#include "platform/Kernel.h"
#include "sde/CMString.h"
#include "sde/EngineHeap.h"
#include "sde/GeoTypes.h"
#include "sde/IQueryResultObject.h"
#include "sde/vector.h"
#include "search/hash_map.h"
#include "search/set.h"

namespace sde {

class CRoadGroupObject;

class CDistHeap;
class CGIS_NetworkRoute;
class CPoiIdList;
class CQueryDataMng;
class CQueryMng;
class CQueryTask;

/* The search callback: a code and a value (see the file comment). */
typedef void (*PFN_QUERY_CALLBACK)(uint32_t code, intptr_t value);

enum EN_QueryCode : uint32_t {
  EN_QUERY_NONE = 0,
  EN_QUERY_RESULT = 1,
  EN_QUERY_PAGE = 2,
  EN_QUERY_DONE = 3,
  EN_QUERY_FAILED = 4,
  EN_QUERY_PROGRESS = 5
};

/* Engine slots of RunQueryTask. */
enum EN_QueryEngine {
  EN_ENGINE_FIXED = 0,
  EN_ENGINE_BLOCK = 1,
  EN_ENGINE_FIRST_LAYOUT = 2,
  EN_ENGINE_COUNT = 3
};

/* What an engine adds to the task's frame. */
class IQueryEngine {
 public:
  virtual ~IQueryEngine() {}
  /* Object 7 with a key of two or more words while words are allowed: the
   * multi-word search, whose result RunQueryTask returns; -1 when the
   * engine has none (the frame goes on with the whole key). */
  virtual int MultiWord(CQueryTask& task, CMString& key) {
    (void)task;
    (void)key;
    return -1;
  }
  /* Pass `pass` of the current object: appends candidates to the task's
   * results (AddResult).  Sets finished when no later pass finds more.
   * False when an allocation or a read failed.  Called with the data lock
   * held; tests the stop flag in every loop. */
  virtual bool Collect(CQueryTask& task, int pass, const CMString& key, bool& finished) = 0;
  /* Orders the results from settled on and answers the new settled count.
   * Default: by squared distance from the near point, all settled. */
  virtual uint32_t Order(CQueryTask& task, bool finished);
  /* True when the frame reports code 5 after each collection step. */
  virtual bool ReportsProgress() const { return false; }
};

/* What an engine keeps across the passes of one search object. */
struct ST_EngineState {
  uint32_t radius = 0;    // half-size of the searched square; 0: not distance-limited
  bool final = true;      // nothing more to collect
  bool allLayers = false; // every POI layer plus the pseudo-layers listed
  uint32_t entry = 0;     // results held when the object started
  bool skipOrder = false; // the square doubled: nothing settles this pass
  // A keyed POI search lists each object once: the road-name records of a
  // road gather in one road result (by name offset), and a record equal to
  // one already listed (class, name, position) is left out.
  std::map<uint32_t, CRoadGroupObject*> roads;
  std::set<std::tuple<uint16_t, uint32_t, int32_t, int32_t>> seen;
};

class CQueryTask : public CMHeapObject {
  friend class CFixedFileEngine;
  friend class CBlockEngine;
  friend class CFirstLayoutEngine;

 public:
  static const int kMaxPasses = 10000;
  static const long kGoMaximum = 8;
  static const int32_t kKeepPriority = 0x7FFFFFFF;

  /* Copies the conditions (layers, objects and key by value); the page size
   * 0 means no pages.  No thread yet. */
  CQueryTask(CQueryDataMng* mng, ST_GEO_PTXY nearPt, const vector<unsigned char>& layers, uint32_t areaRange,
             int32_t block, const vector<int32_t>& objects, uint32_t flags, CGIS_NetworkRoute* route,
             const CMString& key, IQueryResultObject* baseObject, PFN_QUERY_CALLBACK callback,
             int32_t priority, uint32_t pageSize);
  ~CQueryTask();
  CQueryTask(const CQueryTask&) = delete;
  CQueryTask& operator=(const CQueryTask&) = delete;

  /* The manager whose around range and block index the task reads and
   * updates; null for none (around range off). */
  void SetOwner(CQueryMng* owner) { m_pOwner = owner; }
  /* Takes the hits a match-kind-3 search continues from (owned). */
  void SetSavedHits(CPoiIdList* hits);
  /* True when the semaphore exists (false: it could not be made). */
  bool IsReady() const { return m_hGo != nullptr; }

  bool Start();
  void Pause() { m_bPause.store(1); }
  void Continue(bool keepPause);
  void Stop();
  bool WaitForGo();
  void ResetForNextObject(uint32_t keep);

  /* The engine slot table (tests and the engines fill it; null empties a
   * slot).  Not synchronised: filled before searches start. */
  static void SetEngine(EN_QueryEngine slot, IQueryEngine* engine);
  static IQueryEngine* GetEngine(EN_QueryEngine slot);
  /* Blocks of a base map: the map data manager loads a base map and not
   * the national map. */
  static bool IsBaseMapMode();

  // ---- what the engines use ----
  bool IsStopped() const { return m_bStop.load() != 0; }
  bool IsPaused() const { return m_bPause.load() != 0; }
  /* Records the engines have decoded for this task, and how many of them
   * had been decoded when the stop flag went up (a stopped task finishes
   * at most the record it had begun). */
  void CountDecodedRecord() { m_nDecoded.fetch_add(1); }
  uint32_t GetDecodedRecords() const { return m_nDecoded.load(); }
  uint32_t GetDecodedAtStop() const { return m_nDecodedAtStop.load(); }
  /* Appends a result the task now owns; false (the object deleted) when
   * the list cannot grow. */
  bool AddResult(IQueryResultObject* result);
  vector<IQueryResultObject*>& Results() { return m_vecResults; }
  uint32_t GetSettled() const { return m_nSettled; }
  uint32_t GetDelivered() const { return m_nDelivered; }
  int32_t GetCurrentObject() const { return m_nCurObject; }
  void SetCurrentObject(int32_t object) { m_nCurObject = object; }
  uint32_t GetFlags() const { return m_nFlags; }
  void SetFlags(uint32_t flags) { m_nFlags = flags; }
  uint32_t GetMatchKind() const { return (m_nFlags >> 8) & 0xFu; }
  uint32_t GetAreaRange() const { return m_nAreaRange; }
  /* The area range resolved by the frame: province and city filters (0:
   * any). */
  uint32_t GetProvinceFilter() const { return m_nProvFilter; }
  uint32_t GetCityFilter() const { return m_nCityFilter; }
  /* Squared cut-off of nearby results; −1 when the around range is off. */
  int64_t GetAroundCutoff() const { return m_nAroundCutoff; }
  ST_GEO_PTXY GetNearPt() const { return m_ptNear; }
  const vector<unsigned char>& GetLayers() const { return m_vecLayers; }
  const vector<CMString>& GetKeyWords() const { return m_vecKeyWords; }
  const vector<int32_t>& GetObjects() const { return m_vecObjects; }
  CQueryDataMng* GetDataMng() const { return m_pDataMng; }
  CGIS_NetworkRoute* GetRoute() const { return m_pRoute; }
  IQueryResultObject* GetBaseObject() const { return m_pBaseObject; }
  CPoiIdList* GetSavedHits() const { return m_pSavedHits; }
  int32_t GetBlock() const { return m_nBlock; }
  uint32_t GetPageSize() const { return m_nPageSize; }
  int32_t GetPriority() const { return m_nPriority; }
  bool WordsAllowed() const { return m_bWordsAllowed; }
  void SetWordsAllowed(bool on) { m_bWordsAllowed = on; }
  uint8_t* GetBreadthTable() const { return m_pBreadthTable; }
  set<unsigned long>& AreaBreadths() { return m_setAreaBreadths; }
  set<unsigned long>& RouteBreadths() { return m_setRouteBreadths; }
  hash_map<unsigned long, unsigned long>& BreadthsSeen() { return m_mapBreadthsSeen; }
  /* Calls the callback (when there is one). */
  void Report(uint32_t code, intptr_t value);
  /* True while the task's own thread calls this. */
  bool IsOwnThread() const;
  /* True once the thread has ended (or never ran). */
  bool HasEnded() const { return m_bEnded.load() != 0; }
  /* True once Stop was called on the task's own thread. */
  bool IsSelfStopped() const { return m_bSelfStop.load() != 0; }

  /* The common frame of the engines (one search object). */
  int RunFrame(IQueryEngine& engine, CMString key, bool collectOnly);

 private:
  static DWORD QueryTaskThreadProc(LPVOID param);
  int RunQueryTask(const CMString& key, bool collectOnly);
  /* Splits the key and resolves a division word of a road, crossing or
   * address search; false when the key is left as it was. */
  void SplitKey(CMString& key);
  void ResolveArea();
  /* Sets the result's name marks for the match kind. */
  void MarkName(IQueryResultObject* result, const CMString& key);
  /* Delivers the settled results of this page; false when stopped. */
  bool DeliverPage(const CMString& key, bool& delivered);
  void ApplyPriority();

  CQueryDataMng* m_pDataMng;
  CQueryMng* m_pOwner = nullptr;
  ST_GEO_PTXY m_ptNear;
  vector<unsigned char> m_vecLayers;
  uint32_t m_nAreaRange;
  vector<int32_t> m_vecObjects;
  uint32_t m_nFlags;
  CGIS_NetworkRoute* m_pRoute;
  CMString m_strKey;
  IQueryResultObject* m_pBaseObject;
  PFN_QUERY_CALLBACK m_pCallback;
  uint32_t m_nPageSize;
  CPoiIdList* m_pSavedHits = nullptr;
  HANDLE m_hThread = nullptr;
  std::atomic<DWORD> m_nThreadId{0};  // set by the thread itself
  int32_t m_nPriority;
  HANDLE m_hGo = nullptr;
  std::atomic<uint8_t> m_bStop{0};
  std::atomic<uint8_t> m_bPause{0};
  std::atomic<uint8_t> m_bEnded{1};
  std::atomic<uint8_t> m_bSelfStop{0};
  std::atomic<uint32_t> m_nDecoded{0};
  std::atomic<uint32_t> m_nDecodedAtStop{0};
  int32_t m_nCurObject = EN_OBJ_POI;
  CDistHeap* m_pDistHeap = nullptr;
  vector<IQueryResultObject*> m_vecResults;
  CPoiIdList* m_pNameHits = nullptr;
  uint8_t* m_pBreadthTable = nullptr;
  uint32_t m_nBreadthTableSize = 0;
  uint32_t m_nBreadthsDone = 0;
  set<unsigned long> m_setRouteBreadths;
  set<unsigned long> m_setAreaBreadths;
  vector<CMString> m_vecKeyWords;
  uint32_t m_nSettled = 0;
  uint32_t m_nDelivered = 0;
  uint32_t m_nInPage = 0;  // results of the current page (pages span passes and objects)
  int32_t m_nBlock;
  hash_map<unsigned long, unsigned long> m_mapBreadthsSeen;
  bool m_bWordsAllowed = true;
  uint32_t m_nProvFilter = 0;
  uint32_t m_nCityFilter = 0;
  int64_t m_nAroundCutoff = -1;
  bool m_bAnyReported = false;
  ST_EngineState m_engine;
};

}  // namespace sde

#endif  // SEARCH_TASK_CQUERYTASK_H
