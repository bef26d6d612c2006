/*
 * CAlarmPtMgr.h — the alarm points: paged access for the alarm screens, and
 * the test of every fix against each point's radius.  Entering a radius
 * beeps (while the alarm-point setting is on) and asks once whether to keep
 * alarming; the question comes again only after the fix has left that
 * radius.  Answering No, cancelling or letting the box time out silences
 * the beeps until a point is newly entered.
 *
 * The manager observes the GNSS data hub (code 1035: a fix) and reads the
 * fix through IAlarmFixSource, which the hub implements; until the hub
 * attaches it (AttachFixSource) no fix is tested.  The cache holds a window
 * of at most 100 points of the store's filtered list; only cached points
 * are tested (the screens keep at most 20 alarm points).
 *
 * Distances are great-circle metres (CalDistance), so a radius means the
 * same in every direction.  A notification without a fix (mode 1, or one
 * outside 2–5) leaves every state as it was.
 *
 * Threads: the GUI thread; the fix test runs inside the hub's update and
 * may run again, nested, while the question's box waits.
 */
#ifndef PROGRAM_SHELL_CALARMPTMGR_H
#define PROGRAM_SHELL_CALARMPTMGR_H

#include <map>
#include <string>
#include <vector>

#include "CAlarmPersistence.h"
#include "CWayPt.h"
#include "GPSInfo.h"
#include "IAlarmFixSource.h"
#include "IObserver.h"
#include "ISubject.h"

class CAlarmPtMgr : public IObserver, public ISubject {
 public:
  /* The manager, made on first use: counts the alarm points and caches the
   * first window. */
  static CAlarmPtMgr* Instance();
  /* Deletes the manager (shutdown, tests); it detaches itself. */
  static void ReleaseInstance();

  /* Observes subject and reads fixes from source; a previous subject is
   * left.  Null for both detaches. */
  void AttachFixSource(ISubject* subject, IAlarmFixSource* source);

  /* The point at index of the filtered list (0 … total − 1), moving the
   * window when needed; null outside.  Valid until the next reload. */
  CAlarmPt* GetAt(int index);
  int GetCount() const { return m_nTotal; }
  /* Re-counts and caches the window at the end of the list. */
  void Reload();
  /* Store results, passed on unchanged; the cache is reloaded after each. */
  [[nodiscard]] int Add(CWayPt* point);
  [[nodiscard]] int Remove(int id);
  [[nodiscard]] int RemoveAll();

  /* Observer: the fix test, for GPSHUB_NOTIFY_FIX only. */
  void OnSubNotify(ISubject* subject, unsigned long code, void* data) override;

  /* State of the fix test (screens and tests). */
  const std::vector<int>& GetEntered() const { return m_entered; }
  /* 1 once point id's entry has been reported and the fix has not left. */
  int IsReported(int id) const;
  int IsBeepOff() const { return m_bBeepOff; }

  /* Seconds of the question's time-out for an alarm-close setting: 0 none. */
  static int CloseSeconds(int setting);

 private:
  CAlarmPtMgr();
  ~CAlarmPtMgr();
  CAlarmPtMgr(const CAlarmPtMgr&) = delete;
  CAlarmPtMgr& operator=(const CAlarmPtMgr&) = delete;

  void LoadWindow(int index);
  void FreeCache();
  void TestFix(const GPSInfo& fix);
  /* Beeps and asks about the first unreported entered point. */
  void Alarm();
  void Ask(int id);

  std::vector<int> m_entered;
  std::wstring m_filter;
  OrderType m_filterKind;
  int m_nTotal = 0;
  std::vector<CAlarmPt*> m_cache;
  int m_nStart = 0;
  CAlarmPersistence* m_pStore = nullptr;
  std::map<int, int> m_shown;
  int m_bBeepOff = 0;
  ISubject* m_pSubject = nullptr;
  IAlarmFixSource* m_pSource = nullptr;

  static CAlarmPtMgr* m_pSelf;
};

#endif  // PROGRAM_SHELL_CALARMPTMGR_H
