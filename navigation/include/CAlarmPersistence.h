/*
 * CAlarmPersistence.h — the alarm store.  An alarm point is a waypoint row
 * of table wpt whose range is not 0; range is the alarm radius in metres.
 * Making a waypoint an alarm point sets its range to 10, removing the alarm
 * sets it back to 0 and keeps the waypoint.
 *
 * Callers: the alarm-point manager (counts, windows of 100 points, add,
 * remove, clear, fetch by id).
 *
 * Results: as the waypoint store's (0 success, −1 failure); counts, lists
 * and existence tests give 0 on failure.  Without a connection nothing
 * runs and those failure values come back.  Filters match every name
 * containing the filter literally; values are bound, never pasted into SQL.
 * Lists belong to the caller.
 *
 * Threads: GUI thread; shares the "User.data" connection.
 */
#ifndef NAVIGATION_CALARMPERSISTENCE_H
#define NAVIGATION_CALARMPERSISTENCE_H

#include <string>
#include <vector>

#include "CWayPt.h"
#include "CWptPersistence.h"

class CAlarmPersistence {
 public:
  CAlarmPersistence();
  virtual ~CAlarmPersistence() = default;

  /* Alarm points in wpt. */
  virtual int GetCount();
  /* Alarm points whose name contains filter (all for an empty one); the
   * order and the two ints do not change it. */
  virtual int GetAlarmListCount(OrderType order, std::wstring filter, int a, int b);
  /* Sets the row's range and the waypoint's alarm radius to 10: 1; 0 on
   * failure (the waypoint unchanged). */
  [[nodiscard]] virtual int SetAsAlarmPt(CWayPt* wpt);
  /* Kept in the interface; does nothing and returns 0. */
  virtual int GetAlarmList(std::vector<CAlarmPt*>& list, std::wstring filter, int a, int b, int c);
  /* Appends a new alarm point per row whose name contains filter, in the
   * order asked, count rows (−1: all) from row start.  0. */
  virtual int GetAlarmList(std::vector<CAlarmPt*>& list, OrderType order, std::wstring filter, int count,
                           int start);
  /* Switch the alarm off, keeping the waypoint.  0 or −1. */
  [[nodiscard]] virtual int RemoveAlarmByID(int id);
  [[nodiscard]] virtual int RemoveAlarmByName(const wchar_t* name);
  /* Reads the alarm point with that id into pt (unchanged without one); 0. */
  virtual int GetAlarmByID(int id, CAlarmPt& pt);
  /* −1 when none. */
  virtual int GetAlarmIDByName(const wchar_t* name);
  virtual int AlarmExist(int id);
  virtual int AlarmExist(const wchar_t* name);
  /* Writes every column but time and precision, range from the alarm
   * radius.  0 or −1. */
  [[nodiscard]] virtual int UpdateAlarmToLib(CAlarmPt* pt);
  /* Switches every alarm off; the waypoints stay.  0 or −1. */
  [[nodiscard]] virtual int DeleteAll();

  /* Reads the alarm point of that name into pt (unchanged without one). */
  void GetAlarmByName(const wchar_t* name, CAlarmPt& pt);

 private:
  CSqliteDB* m_db;
};

#endif  // NAVIGATION_CALARMPERSISTENCE_H
