/*
 * CWptMgr.h — the waypoint manager: the one entry point through which the
 * waypoint screens list, add, change, rename-check and delete waypoints.  It
 * keeps the waypoints of the user database that match a name filter, sorted
 * by name or distance, either all of them or a window of 100 rows for paged
 * access, and forwards every change to the waypoint store.
 *
 * Results of the store pass through unchanged (new id or −1 for an add, 0
 * or a negative value for the others); the manager shows no messages.  With
 * bReload 0 the cache follows a change only when the store accepted it, so
 * that cache and database never disagree; otherwise the whole filtered list
 * is read again.
 *
 * Memory: cached waypoints belong to the manager and stay valid until the
 * cache is reloaded or the waypoint removed.  The store belongs to its
 * factory (CWptPersisCreator).
 *
 * Threads: GUI thread only; nothing is locked.
 */
#ifndef NAVIGATION_CWPTMGR_H
#define NAVIGATION_CWPTMGR_H

#include <string>
#include <vector>

#include "CWayPt.h"
#include "CWptPersistence.h"

class CWptMgr {
 public:
  /* Created on first use with the whole list in name order, no filter. */
  static CWptMgr* Instance();
  static void ReleaseInstance();

  /* Number of cached waypoints; also stored as the total. */
  int GetCount();
  /* All waypoints of the database, without filter. */
  int GetTotalCnt();
  /* The cached waypoint at index, null outside the cache. */
  CWayPt* GetWpt(int index);
  CWayPt* GetWptByIndex(int index);
  /* Paged access over the filtered list (0 .. total − 1): a row outside the
   * cached window loads the window of 100 rows around it.  Null for other
   * indexes. */
  CWayPt* operator[](int index);
  std::vector<CWayPt*>& GetWptList() { return m_cache; }
  void GetCondition(std::wstring& condition, OrderType& order);
  /* Name of the waypoint with the highest id; empty without a store. */
  std::wstring GetLastWptName();

  /* Sets filter and order, counts and loads the whole filtered list. */
  void SetCondition(std::wstring condition, OrderType order);
  /* Counts and loads again under the present filter and order. */
  void Update();
  void LoadAllWayPts();
  /* Loads the window of 100 rows around index. */
  void LoadWayPts(int index);
  /* Straight to the store; the caller owns what is appended to list. */
  int GetWptList(std::vector<CWayPt*>& list, OrderType order, std::wstring condition, int count, int start);
  /* Kept for the interface: does nothing, 0. */
  int GetWptList(std::vector<CWayPt*>& list, std::wstring condition, int a, int b, int c);

  [[nodiscard]] int AddWpt(CWayPt* wpt, int bReload);
  [[nodiscard]] int RemoveWptByID(int id, int bReload);
  [[nodiscard]] int RemoveWptByName(const wchar_t* name, int bReload);
  [[nodiscard]] int UpdateWptToLib(CWayPt* wpt, int bReload);
  /* Deletes every waypoint and reloads. */
  [[nodiscard]] int DeleteAll();

  void GetWptByName(const wchar_t* name, CWayPt& wpt);
  void GetWptByID(int id, CWayPt& wpt);
  int GetWptIDByName(const wchar_t* name);
  int WptExist(int id);
  int WptExist(const wchar_t* name);
  /* 1 when a stored waypoint other than self (any when self is null) has
   * this name. */
  int IsNameExist(std::wstring name, CWayPt* self);
  /* 1 when the cached waypoint at index has the id 0. */
  int WPTInUse(int index);

  /* Writes the cached list as a GPX 1.1 file at the device path: 1 on
   * success and for an empty cache (no file then), 0 on any failure, with
   * an older file at path left as it was. */
  [[nodiscard]] int ExportToGPX(const std::wstring& path);

 private:
  CWptMgr();
  ~CWptMgr();
  CWptMgr(const CWptMgr&) = delete;
  CWptMgr& operator=(const CWptMgr&) = delete;

  /* First row of the 100-row window that holds index about in its middle. */
  int GetSuitLoadIndex(int index) const;
  void ClearCache();

  std::wstring m_condition;
  OrderType m_order = ORDER_BY_NAME;
  int m_total = 0;
  std::vector<CWayPt*> m_cache;
  int m_start = 0;
  IWptPersistence* m_store = nullptr;

  static CWptMgr* s_instance;
};

#endif  // NAVIGATION_CWPTMGR_H
