/*
 * CQueryMng.h — the search manager, engine tool 0: the query conditions a
 * caller sets one by one, the search tasks it starts from them (each with
 * a thread that reports through a callback), the incremental initials
 * search, and the names and divisions of the search data.
 *
 * Flags word: bit 0 along the route, 1 all classes, 4 and 5 the city
 * options, 6 towns, 8-11 the match kind (0 all text, 1 several words, 2
 * match text, 3 initials, 4 phone), 12 no name marks, 16 a base object, 20
 * POI and road, 21 POI and crossing, 22 POI and house number.
 *
 * Ownership: the manager owns its data manager, block reader, road-query
 * pool, tasks and initials node; route and base object are borrowed.
 * Tasks stay in the list, newest first, until StopQuery or ResetQuery
 * frees them with their results.
 *
 * Threads: conditions and the task list belong to one thread (the GUI
 * thread).  The task threads read the near point and the around range
 * back while they run, so those are atomics.  StopUseMap ends every task's
 * thread before it empties the data.  A callback that stops its own task
 * only raises its stop flag; the task is freed by the next stop or reset
 * made from another thread.
 */
#ifndef SEARCH_MANAGER_CQUERYMNG_H
#define SEARCH_MANAGER_CQUERYMNG_H

#include <atomic>
#include <cstdint>

#include "sde/CMString.h"
#include "sde/GeoTypes.h"
#include "sde/IGIS_Tool.h"
#include "sde/IQueryResultObject.h"
#include "sde/vector.h"
#include "search/task/CQueryTask.h"

namespace sde {

class CGIS_NetworkRoute;
class CQueryBlockReader;
class CQueryDataMng;
class CNetVtxForMatch;
class CPointQuery;
class CRutFullInfo;
class CRutObject;
class CRutQuery;

class CQueryMng : public IGIS_Tool {
 public:
  static const int32_t kDefaultAroundRange = 10000;

  // Flag bits.
  enum : uint32_t {
    FLAG_ABOUT_LINE = 0x00000001u,
    FLAG_ALL_CLASS = 0x00000002u,
    FLAG_CITY_SECOND = 0x00000010u,
    FLAG_CITY_FIRST = 0x00000020u,
    FLAG_TOWN = 0x00000040u,
    FLAG_MATCH_MASK = 0x00000F00u,
    FLAG_NO_NAME_KEY = 0x00001000u,
    FLAG_BASE_OBJECT = 0x00010000u,
    FLAG_POI_AND_ROAD = 0x00100000u,
    FLAG_POI_AND_ARC = 0x00200000u,
    FLAG_POI_AND_HOUSE = 0x00400000u
  };
  enum : uint32_t { MATCH_ALL = 0, MATCH_WORDS = 1, MATCH_TEXT = 2, MATCH_JIANPIN = 3, MATCH_PHONE = 4 };

  CQueryMng();
  ~CQueryMng() override;
  // A copy would share the data manager, lists and tasks of its source.
  CQueryMng(const CQueryMng&) = delete;
  CQueryMng& operator=(const CQueryMng&) = delete;

  // ---- life cycle ----
  bool InitQuery(const char* mapFolder);
  void StartUseMap();
  void StopUseMap();
  void SetBlockId(int32_t block) { m_nBlockIdx.store(block); }

  // ---- conditions ----
  void SetSearchObject(EN_SearchObject object);
  void AddFrontSearchObject(EN_SearchObject object);
  void AddBackSearchObject(EN_SearchObject object);
  bool HaveSearchObject(EN_SearchObject object) const;
  void SetQueryMatchText(const wchar_t* text);
  void SetQuerySeveralWords(const wchar_t* text);
  void SetQueryJianPin(const wchar_t* text);
  void SetQueryPhone(const wchar_t* text);
  void SetQueryAllText();
  void SetNoNameMatchKey(bool on) { SetBit(FLAG_NO_NAME_KEY, on); }
  void SetReturnAllClass(bool on, const wchar_t* classText);
  void SetQueryCity(bool first, bool second);
  void SetQueryTown(bool on) { SetBit(FLAG_TOWN, on); }
  void SetQueryPoiAndRoad(bool on) { SetBit(FLAG_POI_AND_ROAD, on); }
  void SetQueryPoiAndARC(bool on) { SetBit(FLAG_POI_AND_ARC, on); }
  void SetQueryPoiAndHouseNumber(bool on) { SetBit(FLAG_POI_AND_HOUSE, on); }
  bool SetQueryRoadBase(IQueryResultObject* road);
  bool SetQueryChildPoi(IQueryResultObject* parent);
  bool SetQueryAboutLine(CGIS_NetworkRoute* route);
  void SetQueryAboutAnear();
  void SetAnearPt(ST_GEO_PTXY pt) { m_ptNear.store(pt); }
  ST_GEO_PTXY GetAnearPt() const { return m_ptNear.load(); }
  void SetQueryAreaRange(uint32_t code) { m_nAreaRange = code; }
  bool SetQueryAreaRange(IQueryResultObject* area);
  void SetQueryAroundRangePara(bool on, int32_t range);
  void GetQueryAroundRangePara(bool& on, int32_t& range) const;
  void SetQueryLayers(const uint8_t* layers, int32_t count);
  void SetQueryLayer(uint8_t layer);
  bool SetQueryLayer(IQueryResultObject* object);
  bool SetQueryBigClass(IQueryResultObject* object);
  bool SetQueryBigClass(uint8_t classId);
  void SetQueryAllLayers() { m_vecLayers.clear(); }
  void SetCondition(uint32_t flags) { m_nFlags = flags; }
  void ReleaseCondition();
  void SetQueryTaskPriority(int32_t priority) { m_nPriority = priority; }

  // ---- tasks ----
  /* A handle of the started task, or null after reporting on this thread:
   * (0, 0) when there is nothing to search (no map, no block), (4, 0) when
   * the search tables did not load or the engine heap cannot hold the
   * task.  Page size 0: no pages. */
  CQueryTask* StartNewQueryTask(PFN_QUERY_CALLBACK callback, uint32_t pageSize);
  void PauseQuery(CQueryTask* task);
  void ContinueQuery(CQueryTask* task);
  void StopQuery(CQueryTask* task);
  void ResetQuery();
  void ReleaseResultObject(IQueryResultObject* object) { delete object; }
  /* Completes an empty layer list from the search objects. */
  void PerfectLayersBySettings();

  // ---- names and divisions ----
  const wchar_t* GetBigClassNameByID(uint8_t id) const;
  const wchar_t* GetSmallClassNameByID(uint8_t id) const;
  const wchar_t* GetProvNameByProvID(uint8_t provId) const;
  const wchar_t* GetProvNameByProvID(uint32_t code) const;
  const wchar_t* GetAreaCityNameByAreaCityID(uint16_t cityId) const;
  const wchar_t* GetAreaCityNameByAreaCityID(uint32_t code) const;
  const wchar_t* GetSubCityNameBySubCityID(uint32_t code) const;
  bool IsProvince(uint32_t code) const;
  bool IsSubCity(uint32_t code) const;
  bool IsAreaCity(uint32_t code) const;
  bool IsZhixiaCity(uint32_t code) const;
  uint32_t GetUpCityIDBySubCityId(uint32_t code) const;
  /* The district code at a point, else at the first of 19 rings of four
   * points 50 … 950 units away; 0 when none. */
  uint32_t GetSubCityIdByPt(ST_GEO_PTXY pt) const;
  int32_t GetBlockIdxByCityId(uint32_t code) const;
  int32_t GetBlockIdxByPt(ST_GEO_PTXY pt) const;
  uint8_t GetDataVersion() const;
  /* A new engine-heap array of the class's layer ids (the caller frees it
   * with EngineHeapFree); null and count 0 when there is none. */
  uint8_t* GetBigClassLayerIDs(uint8_t classId, uint8_t& count) const;
  uint8_t* GetBigClassLayerIDs(IQueryResultObject* object, uint8_t& count) const;
  /* A result of sub-city `code` lies in the area range `area`. */
  bool AreaRangeContains(uint32_t code, uint32_t area) const;

  // ---- road queries (forwarded to the owned CRutQuery; null, 0 or false
  // before InitQuery) ----
  CRutObject** QueryRut(const ST_GEO_PTXY& point, double radius, uint32_t& count);
  CRutObject** QueryRutByID(int32_t block, int32_t index, uint32_t& count);
  bool QueryRutFullInfo(const ST_GEO_PTXY& point, double radius, vector<CRutFullInfo*>& roads,
                        vector<CNetVtxForMatch*>& nodes);
  bool QueryRutFullInfoByID(int32_t block, int32_t index, vector<CRutFullInfo*>& roads);
  void ReleaseQueryRut(CRutObject** roads = nullptr);

  // ---- nearby and point queries (forwarded to the owned CPointQuery; each
  // holds the data lock; 0 or null before InitQuery) ----
  /* The POIs of the layers within `radius` (map units) of the point,
   * nearest first, in an array the manager keeps until the next call or
   * ReleaseForQueryNearPoi.  1 when POIs of the layers were read (count 0
   * when none is near), 0 on failure or when there are none around.  In
   * base-map mode each breadth is read from the set that owns it. */
  int32_t QueryNearPoi(ST_GEO_PTXY point, const uint8_t* layers, int32_t layerCount, uint32_t radius,
                       IQueryResultObject**& out, uint32_t& count);
  void ReleaseForQueryNearPoi();
  /* The nearest crossing (house number) of the breadths around the point
   * into `out`, which stays as it was when none is found and is null when
   * the search fails.  In base-map mode each breadth is read from the set
   * that owns it; the near point and area range play no part. */
  void QueryCrossInfo(ST_GEO_PTXY point, IQueryResultObject*& out, uint32_t radius);
  void QueryHouseNumberInfo(ST_GEO_PTXY point, IQueryResultObject*& out, uint32_t radius);
  /* A new POI object at exactly that point with exactly that name (free it
   * with ReleaseResultObject), or null. */
  IQueryResultObject* QueryPoiByXyAndName(ST_GEO_PTXY point, const wchar_t* name);

  // ---- incremental initials ----
  /* A new node for the key (one letter or more): its count and the letters
   * that can follow.  One letter counts the POIs whose initials are that
   * letter alone (found through a word that starts with it, as the search
   * finds them) and those whose initials start with it; such a node
   * cannot grow (a second letter searches afresh). */
  bool JpIndexReQuery(const wchar_t* key, IQueryResultObject*& out);
  bool JpIndexQueryAppendChar(IQueryResultObject*& node, wchar_t letter);
  bool JpIndexQueryBackspace(IQueryResultObject*& node);
  bool JpIndexRelease(IQueryResultObject*& node);

  /* The search file that failed its checks when the map data set opened
   * ("data.p3" …), or an empty text.  When its tables did not load, every
   * search task reports a failure instead of finding nothing; a list of
   * the character or pair index outside its file leaves the tables
   * loaded, and the screens name the file when a search finds nothing. */
  const char* GetDamagedSearchFile() const;

  // ---- state (callers and tests) ----
  CQueryDataMng* GetDataMng() const { return m_pDataMng; }
  CQueryBlockReader* GetBlockReader() const { return m_pBlockReader; }
  CRutQuery* GetRutQuery() const { return m_pRutQuery; }
  CPointQuery* GetPointQuery() const { return m_pPointQuery; }
  size_t GetTaskCount() const { return m_vecTasks.size(); }
  int32_t GetTaskPriority() const { return m_nPriority; }
  const vector<unsigned char>& GetLayers() const { return m_vecLayers; }
  uint32_t GetAreaRange() const { return m_nAreaRange; }
  const vector<int32_t>& GetSearchObjects() const { return m_vecObjects; }
  uint32_t GetFlags() const { return m_nFlags; }
  uint32_t GetMatchKind() const { return (m_nFlags & FLAG_MATCH_MASK) >> 8; }
  CGIS_NetworkRoute* GetRoute() const { return m_pRoute; }
  const CMString& GetText() const { return m_strText; }
  IQueryResultObject* GetBaseObject() const { return m_pBaseObject; }
  IQueryResultObject* GetJpIndexNode() const { return m_pJpNode; }
  bool IsStartPending() const { return m_bStartPending != 0; }
  int32_t GetBlockId() const { return m_nBlockIdx.load(); }
  bool IsMapInUse() const { return m_nMapInUse != 0; }

 private:
  struct ST_AroundRange {
    int32_t on;
    int32_t range;
  };

  void SetBit(uint32_t bit, bool on) { m_nFlags = on ? (m_nFlags | bit) : (m_nFlags & ~bit); }
  void SetText(const wchar_t* text, uint32_t kind, bool clearNoName);
  bool LoadBlockInfo();
  /* Frees the tasks whose own callback stopped them (their threads end
   * after the callback); nothing on a task's own thread. */
  void ReapSelfStopped();
  bool OnTaskThread() const;
  void DestroyTask(size_t index);
  void QueryNearestOfLayer(ST_GEO_PTXY point, IQueryResultObject*& out, uint32_t radius, uint16_t layer);
  /* JpIndexReQuery of one letter (A-Z) under the layer filter. */
  bool JpIndexOneLetter(wchar_t letter, const vector<unsigned char>& filter, bool exclude, IQueryResultObject*& out);

  CQueryDataMng* m_pDataMng = nullptr;
  CRutQuery* m_pRutQuery = nullptr;  // the road queries, made by InitQuery
  CPointQuery* m_pPointQuery = nullptr;  // the nearby and point queries, made by InitQuery
  CQueryBlockReader* m_pBlockReader = nullptr;
  vector<CQueryTask*> m_vecTasks;
  int32_t m_nPriority = CQueryTask::kKeepPriority;
  std::atomic<ST_GEO_PTXY> m_ptNear{ST_GEO_PTXY{0, 0}};
  vector<unsigned char> m_vecLayers;
  uint32_t m_nAreaRange = 0;
  vector<int32_t> m_vecObjects;
  uint32_t m_nFlags = 0;
  CGIS_NetworkRoute* m_pRoute = nullptr;
  CMString m_strText;
  IQueryResultObject* m_pBaseObject = nullptr;
  IQueryResultObject* m_pJpNode = nullptr;
  uint8_t m_bStartPending = 0;
  std::atomic<ST_AroundRange> m_around{ST_AroundRange{0, kDefaultAroundRange}};
  std::atomic<int32_t> m_nBlockIdx{-1};
  uint32_t m_nMapInUse = 1;
};

}  // namespace sde

#endif  // SEARCH_MANAGER_CQUERYMNG_H
