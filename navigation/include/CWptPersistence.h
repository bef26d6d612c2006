/*
 * CWptPersistence.h — the waypoint store: waypoints (CWayPt) as rows of
 * table wpt of "User.data" and back; counts, paged and filtered lists in
 * two orders, adding, updating, deleting one waypoint or all of them with
 * their route memberships, lookups by name.  The factory CWptPersisCreator
 * makes and owns the store of the waypoint manager.
 *
 * Results: 0 success, a new id for an insert, negative for failures (−1
 * statement failed or name taken, −2 second statement of a transaction
 * failed, −3 the transaction could not be committed or an exception was
 * raised; every failed transaction is rolled back).  Without a connection
 * nothing runs and the failure values come back.  No messages are shown.
 *
 * Text: name filters match every name containing the filter literally
 * ('%', '_' and '~' included; Latin letters regardless of case).  Values
 * are bound, never pasted into SQL.  Lists belong to the caller.
 *
 * Threads: GUI thread; the connection is shared with the route and alarm
 * stores; each transaction begins and ends within one operation.
 */
#ifndef NAVIGATION_CWPTPERSISTENCE_H
#define NAVIGATION_CWPTPERSISTENCE_H

#include <string>
#include <vector>

#include "CWayPt.h"

class CSqliteDB;
class CSqliteTData;

/* Sort order of waypoint and alarm lists: by name, or by ascending stored
 * distance; any other value sorts by name. */
enum OrderType : int { ORDER_BY_NAME = 0, ORDER_BY_DISTANCE = 1 };

/* Kind of store a factory makes: 1 the user-database store, anything else
 * none. */
enum eDataManageType : int { DATA_MANAGE_NONE = 0, DATA_MANAGE_DB = 1 };

class IWptPersistence {
 public:
  virtual ~IWptPersistence() = default;
  virtual int GetCount() = 0;
  [[nodiscard]] virtual int AddWpt(CWayPt* wpt) = 0;
  virtual int GetWptList(std::vector<CWayPt*>& list, std::wstring filter, int a, int b, int c) = 0;
  virtual int GetWptList(std::vector<CWayPt*>& list, OrderType order, std::wstring filter, int count,
                         int start) = 0;
  virtual int GetWptListCount(OrderType order, std::wstring filter) = 0;
  [[nodiscard]] virtual int RemoveWptByID(int id) = 0;
  [[nodiscard]] virtual int RemoveWptByName(const wchar_t* name) = 0;
  virtual void GetWptByID(int id, CWayPt& wpt) = 0;
  virtual void GetWptByName(const wchar_t* name, CWayPt& wpt) = 0;
  virtual int GetWptIDByName(const wchar_t* name) = 0;
  virtual int WptExist(int id) = 0;
  virtual int WptExist(const wchar_t* name) = 0;
  [[nodiscard]] virtual int UpdateWptToLib(CWayPt* wpt) = 0;
  [[nodiscard]] virtual int DeleteAll() = 0;
  virtual std::wstring GetLastWptName() = 0;
};

class CWptPersistence : public IWptPersistence {
 public:
  /* Takes the shared connection (CGisDataDB::Instance, GetDB); not owned. */
  CWptPersistence();
  ~CWptPersistence() override = default;

  /* Rows in wpt; 0 on failure. */
  int GetCount() override;
  /* Inserts the waypoint and stores its new id into it: the id, or −1 when
   * the name exists (exact comparison) or the insert fails.  The id is
   * above every id held or named by a route point (CGisDataDB::RaiseIdSequence). */
  [[nodiscard]] int AddWpt(CWayPt* wpt) override;
  /* Kept in the interface; does nothing and returns 0. */
  int GetWptList(std::vector<CWayPt*>& list, std::wstring filter, int a, int b, int c) override;
  /* Appends a new waypoint per row whose name contains filter (all rows for
   * an empty filter), in the order asked, count rows (−1: all) from row
   * start.  0, also on failure (the list is then unchanged). */
  int GetWptList(std::vector<CWayPt*>& list, OrderType order, std::wstring filter, int count,
                 int start) override;
  /* Rows whose name contains filter (all for an empty filter); 0 on failure. */
  int GetWptListCount(OrderType order, std::wstring filter) override;
  /* Deletes the waypoint and its route memberships together: 0, −1, −2, −3. */
  [[nodiscard]] int RemoveWptByID(int id) override;
  /* Deletes the waypoints of that name; their route memberships stay (a
   * route then reads with that point missing).  0 or −1. */
  [[nodiscard]] int RemoveWptByName(const wchar_t* name) override;
  /* Kept in the interface; leaves wpt unchanged. */
  void GetWptByID(int id, CWayPt& wpt) override;
  /* Reads the first row of that name into wpt; unchanged without one. */
  void GetWptByName(const wchar_t* name, CWayPt& wpt) override;
  /* Id of the first row of that name; −1 when none. */
  int GetWptIDByName(const wchar_t* name) override;
  int WptExist(int id) override;
  int WptExist(const wchar_t* name) override;
  /* Writes every column but time.  0 or −1. */
  [[nodiscard]] int UpdateWptToLib(CWayPt* wpt) override;
  /* Deletes every waypoint and every route membership together: 0, −1, −2,
   * −3. */
  [[nodiscard]] int DeleteAll() override;
  /* Name of the waypoint with the highest id; empty when none. */
  std::wstring GetLastWptName() override;

  /* Fills wpt from a row of the eleven wpt columns in table order. */
  static void ReadRow(CSqliteTData& row, CWayPt& wpt);

 private:
  /* Runs two deletions in one transaction (RemoveWptByID, DeleteAll). */
  [[nodiscard]] int DeleteInTransaction(const wchar_t* first, const wchar_t* second, const int* id);

  CSqliteDB* m_db;
};

class CWptPersisCreator {
 public:
  static CWptPersisCreator* Instance();
  /* Destroys the factory and the store it holds. */
  static void ReleaseInstance();
  /* Destroys the store made before, then makes a CWptPersistence for type 1
   * (none for others); the factory owns it. */
  IWptPersistence* CreatePersisObj(eDataManageType type);

 private:
  CWptPersisCreator() = default;
  ~CWptPersisCreator();

  IWptPersistence* m_store = nullptr;
  static CWptPersisCreator* s_instance;
};

#endif  // NAVIGATION_CWPTPERSISTENCE_H
