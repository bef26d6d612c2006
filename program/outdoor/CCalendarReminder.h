/*
 * CCalendarReminder.h — the background service that announces schedule
 * entries: it keeps the entries whose alarm falls in roughly the coming
 * month (CCalendarDB, mode 2), picks the next one and, from its own
 * thread, posts a message box to the main frame and beeps once the local
 * clock has reached that alarm's minute.  The shell starts it at start-up
 * and stops it at shutdown; the schedule screens call Reload after every
 * change.
 *
 * Due rule: an alarm is due when its minute is not later than the clock's
 * (a zero alarm never), so an alarm the thread missed (late, asleep, a
 * clock jump) still fires once instead of blocking every later one; an
 * alarm missed by more than 12 hours is skipped without a box.
 *
 * Texts: the box's title is Respack string 1287, its text "MM-DD <time of
 * day> <title>"; both are posted as copies the main frame owns.
 *
 * Ownership: the lock, the loaded list, the next alarm with its text and
 * the store reference live in a state shared by the service and its
 * thread, freed by whichever lets go last, so a Stop that gives up after
 * 2 s frees nothing under a running thread.
 *
 * Threads: the reminder thread; Reload from the GUI thread as well.  One
 * lock covers Reload, the choice of the next alarm and the due check; it
 * is not held while posting, beeping or waiting.
 */
#ifndef PROGRAM_OUTDOOR_CCALENDARREMINDER_H
#define PROGRAM_OUTDOOR_CCALENDARREMINDER_H

#include <functional>
#include <memory>
#include <string>

#include "platform/Types.h"

class CCalendarReminder {
 public:
  /* Acquires the store and becomes the instance GetInstance returns. */
  CCalendarReminder();
  /* Stops the thread; the store is released once the thread has ended. */
  ~CCalendarReminder();
  CCalendarReminder(const CCalendarReminder&) = delete;
  CCalendarReminder& operator=(const CCalendarReminder&) = delete;

  static CCalendarReminder* GetInstance();

  /* Loads the window and the title and starts the thread; the running
   * thread's handle when there is one, null when it cannot be made. */
  HANDLE Start();
  /* Ends the thread, waiting up to 2000 ms; returns 1. */
  int Stop();
  /* Loads the entries alarming from now to the window's end and picks the
   * next alarm; the result of the store's Select. */
  int Reload();

  /* One due check of the thread: announces the next alarm when due
   * (true), skips alarms missed by more than 12 hours.  Tests step with
   * it on the manual clock. */
  bool CheckOnce();
  /* The next alarm (all zero when none) and its prepared text. */
  SYSTEMTIME NextAlarm() const;
  std::wstring NextMessage() const;

  /* What announcing does: post the box (title, text) to the main frame and
   * beep.  Null restores that; tests capture through it. */
  using Announcer = std::function<void(const std::wstring& title, const std::wstring& text)>;
  static void SetAnnouncer(Announcer announcer);

  /* The window end for a local time: the same time of day next month, on
   * day 1 when today is the 1st-15th, else on the 15th. */
  static SYSTEMTIME WindowEnd(const SYSTEMTIME& now);

  struct State;

 private:
  std::shared_ptr<State> m_state;
  HANDLE m_thread = nullptr;
};

#endif  // PROGRAM_OUTDOOR_CCALENDARREMINDER_H
