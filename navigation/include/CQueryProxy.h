/*
 * CQueryProxy.h — the screens' asynchronous front end to the engine's
 * search manager (tool 0): a query operation sets the search conditions,
 * starts a search task and collects the results it reports in a list the
 * screen reads by index; state changes go on to the screen's callback.
 * Beside that, synchronous services: the incremental initials index, the
 * point list of a road, names and codes of administrative divisions.
 *
 * The current proxy: every search task reports to the current proxy,
 * whichever proxy started it.  Construction pushes the proxy on a stack
 * and makes it current; destruction removes it and makes the remaining top
 * current (or none).  SetCurInstance moves the mark without the stack.
 *
 * Ownership: the proxy owns its list, not the results in it; they belong
 * to the task that reported them and live until the proxy's query is
 * released.  The first entry of a child-POI query is the caller's parent.
 * Each proxy remembers the task it started and stops or continues only
 * that one, so releasing one proxy never frees another proxy's results.
 *
 * Threads: UpdateProc runs on the search task's thread (or at once on the
 * caller's thread when a task cannot start); everything else on the GUI
 * thread.  One process-wide lock guards the current mark and the stack,
 * one lock per proxy its list and callback; UpdateProc holds them while it
 * appends or reads the callback and calls the screen's callback after
 * releasing them.  ReleaseQuery stops the task without holding either, so
 * the callback must never release its own query (stopping waits for the
 * task's thread).
 */
#ifndef NAVIGATION_CQUERYPROXY_H
#define NAVIGATION_CQUERYPROXY_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "sde/GeoTypes.h"

namespace sde {
class CQueryMng;
class CQueryTask;
class IQueryResultObject;
}  // namespace sde

/* The screen's callback: (0, status); status 0 ended with nothing found or
 * failed, 1 a page has arrived, 2 ended after results.  Runs on the search
 * thread: it may only post to the GUI thread. */
typedef void (*PFN_QUERYPROXY_CALLBACK)(uint32_t zero, uint32_t status);

class CQueryProxy {
 public:
  CQueryProxy();
  /* Frees the list (not its results) and leaves the stack; does not stop
   * the task: callers release first. */
  ~CQueryProxy();
  CQueryProxy(const CQueryProxy&) = delete;
  CQueryProxy& operator=(const CQueryProxy&) = delete;

  /* Makes `proxy` (this one when null) current; the previous current one. */
  void* SetCurInstance(void* proxy);
  /* The proxy that receives the notifications now; null when none. */
  static CQueryProxy* GetCurInstance();
  /* Gives the current mark back to a proxy that SetCurInstance returned:
   * to it while it is still on the stack, else to the stack's top (none
   * when the stack is empty), so a destroyed proxy never becomes current. */
  static void RestoreCurInstance(void* saved);

  // ---- settings of the search manager (nothing without one) ----
  static void SetQueryTaskPriority(int priority);
  /* Later searches work around the point, nearest first. */
  static void SetQueryNearPt(const sde::ST_GEO_PTXY& point);
  /* The manager's reference point; (0, 0) without a manager. */
  static sde::ST_GEO_PTXY GetQueryNearPt();
  /* Later searches work along the route of a route feature. */
  static void SetQueryNearRut(void* featureRoute);

  // ---- query operations: conditions, a fresh list, a new task ----
  void QueryForAllPOI(PFN_QUERYPROXY_CALLBACK cb, const wchar_t* text, uint32_t pageSize);
  void QueryForPOIFromBigClass(PFN_QUERYPROXY_CALLBACK cb, uint8_t bigClass, const wchar_t* text,
                               uint32_t pageSize);
  void QueryForPOIFromLayers(PFN_QUERYPROXY_CALLBACK cb, const uint8_t* layers, const wchar_t* text,
                             int layerCount, uint32_t pageSize);
  void QueryForPOI(PFN_QUERYPROXY_CALLBACK cb, sde::IQueryResultObject* layer, uint32_t pageSize);
  void QueryForPOI(PFN_QUERYPROXY_CALLBACK cb, uint8_t layer, const wchar_t* text, uint32_t pageSize);
  void QueryForPOI(PFN_QUERYPROXY_CALLBACK cb, sde::IQueryResultObject* layer, const wchar_t* text,
                   uint32_t pageSize);
  /* The parent is entry 0 of the new list. */
  void QueryForChildPOI(PFN_QUERYPROXY_CALLBACK cb, sde::IQueryResultObject* parent, uint32_t pageSize);
  void QueryForQuickName(PFN_QUERYPROXY_CALLBACK cb, const wchar_t* text, sde::IQueryResultObject* layer,
                         uint32_t area, int severalWords, uint32_t pageSize);
  void QueryForQuickName2(PFN_QUERYPROXY_CALLBACK cb, const wchar_t* text, uint8_t layer, uint32_t area,
                          int severalWords, uint32_t pageSize);
  void QueryForQuickName3(PFN_QUERYPROXY_CALLBACK cb, const wchar_t* text, uint8_t bigClass, uint32_t area,
                          int severalWords, uint32_t pageSize);
  void QueryForQuickSpell(PFN_QUERYPROXY_CALLBACK cb, const wchar_t* initials, sde::IQueryResultObject* layer,
                          uint32_t area, uint32_t pageSize);
  void QueryForQuickSpell2(PFN_QUERYPROXY_CALLBACK cb, const wchar_t* initials, uint8_t layer, uint32_t area,
                           uint32_t pageSize);
  void QueryForQuickSpell3(PFN_QUERYPROXY_CALLBACK cb, const wchar_t* initials, uint8_t bigClass, uint32_t area,
                           uint32_t pageSize);
  void QueryForQuickSpellFromLayers(PFN_QUERYPROXY_CALLBACK cb, const wchar_t* initials, const uint8_t* layers,
                                    int layerCount, uint32_t pageSize);
  void QueryForQuickSpellFromTown(PFN_QUERYPROXY_CALLBACK cb, const wchar_t* initials, uint32_t pageSize);
  /* Start 0 only sets the conditions (and replaces the callback). */
  void QueryForBigClass(PFN_QUERYPROXY_CALLBACK cb, int start, uint32_t pageSize);
  void QueryForSubClass(PFN_QUERYPROXY_CALLBACK cb, sde::IQueryResultObject* bigClass, int start,
                        uint32_t pageSize);
  void QueryForSubClass(PFN_QUERYPROXY_CALLBACK cb, uint8_t bigClass, int start, uint32_t pageSize);
  void QueryForSubClass(PFN_QUERYPROXY_CALLBACK cb, const uint8_t* layers, int layerCount, uint32_t pageSize);
  void QueryForAllRoad(PFN_QUERYPROXY_CALLBACK cb, uint32_t area, uint32_t pageSize);
  void QueryForRoad(PFN_QUERYPROXY_CALLBACK cb, const wchar_t* text, uint32_t area, uint32_t pageSize);
  void QueryForCrossRoad(PFN_QUERYPROXY_CALLBACK cb, sde::IQueryResultObject* road, const wchar_t* text,
                         uint32_t area, uint32_t pageSize);
  /* House numbers of a road (or of none) whose text matches. */
  void QueryForAddr(PFN_QUERYPROXY_CALLBACK cb, sde::IQueryResultObject* road, uint32_t area, uint32_t pageSize,
                    const wchar_t* text);
  void QueryForAddr(PFN_QUERYPROXY_CALLBACK cb, sde::IQueryResultObject* road, const wchar_t* text,
                    uint32_t area, uint32_t pageSize);
  void QueryForProvince(PFN_QUERYPROXY_CALLBACK cb, uint32_t pageSize);
  void QueryForCity(PFN_QUERYPROXY_CALLBACK cb, sde::IQueryResultObject* province, const wchar_t* text,
                    uint32_t pageSize);
  void QueryForCity(PFN_QUERYPROXY_CALLBACK cb, const wchar_t* text, uint32_t pageSize);
  void QueryForTown(PFN_QUERYPROXY_CALLBACK cb, const wchar_t* text, int town, uint32_t pageSize);
  /* Pages of 10. */
  void QueryForPhone(PFN_QUERYPROXY_CALLBACK cb, const wchar_t* phone);

  // ---- results (GUI thread) ----
  int GetQueryResultCnt();
  /* Null outside 0 … count − 1 or without a list. */
  sde::IQueryResultObject* GetQueryResultFromIdx(const int& index);
  /* Lets this proxy's task go on after a full page. */
  void ContinueQuery();
  /* Stops this proxy's task (its results go), clears the child-POI base
   * and the area range, frees the list and forgets the callback. */
  void ReleaseQuery();
  /* Frees the list and forgets the callback; the manager is not touched. */
  void ReleaseQueryResultList();

  // ---- incremental initials index: the count of full matches and the
  // letters that may follow (into `nextLetters`, 27 characters at least);
  // mode 1 a letter was added (a text of one or two letters starts
  // afresh), 0 one was removed; −1 on failure ----
  int QueryForQuickSpellIdx(const wchar_t* text, wchar_t letter, uint32_t mode, wchar_t* nextLetters,
                            uint8_t bigClass);
  int QueryForQuickSpellIdxFromLayers(const wchar_t* text, wchar_t letter, uint32_t mode, wchar_t* nextLetters,
                                      const uint8_t* layers, int layerCount);
  int QueryForQuickSpellIdxFromTown(const wchar_t* text, wchar_t letter, uint32_t mode, wchar_t* nextLetters);
  /* Stops this proxy's task (its list goes with its results) and frees the
   * index node. */
  void ReleaseForQuickSpellIdx();

  // ---- synchronous lookups ----
  static void ReleaseResultObject(sde::IQueryResultObject* object);
  /* The POI named `name` at exactly `point` (the caller frees it with
   * ReleaseResultObject); null without a search manager or such a POI. */
  static sde::IQueryResultObject* QueryPoiByXyAndName(const sde::ST_GEO_PTXY& point, const wchar_t* name);
  /* Points of the first road of (a, b) into `points`; 1 when copied, 0
   * when there is no road or it has more than `capacity` points (`count`
   * still tells how many). */
  int QueryRutByID(int a, int b, sde::ST_GEO_PTXY* points, uint16_t capacity, uint16_t& count);
  static uint32_t QuerySubCityIdByPt(const sde::ST_GEO_PTXY& point);
  /* Empty when the manager has no name; null without a manager. */
  static const wchar_t* QueryProvNameByProvID(uint8_t provId);
  static const wchar_t* QueryAreaCityNameByAreaCityID(uint16_t cityId);
  static uint16_t QueryCityIdFromSubCityId(uint32_t subCityId);
  static uint8_t QueryProvIdFromCityId(uint16_t cityId);
  static int QueryIsZhixiaCity(uint8_t provId);
  /* The search file that failed its checks when the map data set opened
   * ("data.p3" …), or an empty text; the search screens show it instead
   * of an empty list. */
  static std::wstring QueryDamagedSearchFile();
  /* The sub-class name of a POI result (what a row shows for a POI
   * without a name); empty for other results. */
  static std::wstring QueryClassNameOf(sde::IQueryResultObject* result);

  /* The callback of every search task (see the file comment). */
  static void UpdateProc(uint32_t code, intptr_t value);

  /* True when the search this proxy started last ended with a failure
   * (its tables damaged, the engine heap spent, a read failed), not with
   * "nothing found"; false while it runs. */
  bool LastSearchFailed() const { return m_bFailed.load(); }

  /* The task this proxy started last; null when none (for tests). */
  sde::CQueryTask* GetTask() const { return m_pTask; }

 private:
  static sde::CQueryMng* GetQueryMng();
  /* Steps 3 and 5 to 7 of a query: the callback, the pause, a fresh list
   * (after `parent` when given) and the task. */
  void Begin(PFN_QUERYPROXY_CALLBACK cb);
  /* The initials search the three quick-spell forms share; `layers` sets
   * the layer condition. */
  void QuickSpell(PFN_QUERYPROXY_CALLBACK cb, const wchar_t* initials, uint32_t area, uint32_t pageSize,
                  const std::function<void(sde::CQueryMng*)>& layers);
  void Launch(sde::CQueryMng* mng, bool pause, uint32_t pageSize, sde::IQueryResultObject* parent = nullptr);
  void StopOwnTask(sde::CQueryMng* mng);
  void FreeList();
  int IndexStep(sde::CQueryMng* mng, const wchar_t* text, wchar_t letter, uint32_t mode, wchar_t* nextLetters);

  PFN_QUERYPROXY_CALLBACK m_pfnCallback = nullptr;
  std::vector<sde::IQueryResultObject*>* m_pResults = nullptr;
  sde::IQueryResultObject* m_pJpIndexNode = nullptr;
  sde::CQueryTask* m_pTask = nullptr;  // GUI thread only
  std::atomic<bool> m_bFailed{false};  // set by the search thread
  std::mutex m_lock;                   // m_pfnCallback and m_pResults
};

#endif  // NAVIGATION_CQUERYPROXY_H
