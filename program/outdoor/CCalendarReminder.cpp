/*
 * CCalendarReminder.cpp — see CCalendarReminder.h.
 */
#include "CCalendarReminder.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "CAppMainFrame.h"
#include "CCalendarDB.h"
#include "CDeviceControl.h"
#include "CReskeeper.h"
#include "CTime64.h"
#include "CUnitFormat.h"
#include "platform/Clock.h"
#include "platform/Kernel.h"

namespace {

constexpr DWORD kStopWaitMs = 2000;
constexpr int kTitleString = 1287;
constexpr int kCheckPauseSec = 3;
constexpr int kAfterAlarmSec = 55;
constexpr int kReloadAfterSec = 500000;   // about 5.8 days of waiting
constexpr int64_t kMinute = 600000000LL;  // in 100 ns units
constexpr int64_t kStaleAfter = 12 * 60 * kMinute;

CCalendarReminder* s_instance = nullptr;
// Counts on across Stop and Start, since it lives outside State.
std::atomic<int> s_waitedSeconds{0};

std::mutex s_announcerLock;
CCalendarReminder::Announcer s_announcer;

// An all-zero time stands for no pending alarm; SYSTEMTIME is eight WORDs without padding, so
// comparing bytes is exact.
bool IsZero(const SYSTEMTIME& t) {
  static const SYSTEMTIME zero = {};
  return std::memcmp(&t, &zero, sizeof t) == 0;
}

int64_t Count(const SYSTEMTIME& t) { return CTime64::SystemTimetoINT64Time(t); }
int64_t MinuteOf(int64_t count) { return count - count % kMinute; }

void Announce(const std::wstring& title, const std::wstring& text) {
  CCalendarReminder::Announcer announcer;
  {
    // Copied under the lock and called outside it, so an announcer may itself call SetAnnouncer
    // without a deadlock.
    std::lock_guard<std::mutex> g(s_announcerLock);
    announcer = s_announcer;
  }
  if (announcer) {
    announcer(title, text);
    return;
  }
  // The request carries copies of both texts, so nothing posted here has
  // to outlive the call.
  PostMessageBoxRequest(title.c_str(), text.c_str());
  CDeviceControl::Instance()->Beep(3, 1);
}

std::wstring TwoDigits(int v) {
  return std::wstring(1, static_cast<wchar_t>(L'0' + v / 10 % 10)) + static_cast<wchar_t>(L'0' + v % 10);
}

}  // namespace

struct CCalendarReminder::State {
  mutable std::mutex lock;  // the list, the next alarm and its text
  std::atomic<int> exit{0};
  HANDLE wake = nullptr;  // set by Stop: ends a wait at once
  CCalendarDB* db = nullptr;
  ScheduleList events;  // ascending by alarm time
  SYSTEMTIME nextAlarm = {};
  SYSTEMTIME nextCalendar = {};
  std::wstring message;
  std::wstring title = L"日程安排";

  // The event is manual-reset: once Stop sets it, each later wait ends at once until Start resets
  // it. Each State holds a database reference of its own, so a thread left behind keeps the store
  // open.
  State() : wake(CreateEvent(nullptr, TRUE, FALSE, nullptr)), db(CCalendarDB::Acquire()) {}
  ~State() {
    FreeScheduleList(events);
    CCalendarDB::Release();
    if (wake) CloseHandle(wake);
  }

  // Under the lock: the first entry alarming after now.
  int PickNextLocked(const SYSTEMTIME& now) {
    const int64_t nowCount = Count(now);
    // The list is ascending by alarm time, so the first later one is the nearest; an alarm equal
    // to now is skipped.
    for (const tagScheduleEntry* e : events) {
      if (Count(e->alarmTime) <= nowCount) continue;
      nextAlarm = e->alarmTime;
      nextCalendar = e->calendarTime;
      std::wstring time;
      CUnitFormat::Instance()->FormatTimeOfDay(e->calendarTime.wHour, e->calendarTime.wMinute, time);
      // An entry of 3 May titled Dentist reads 05-03, the formatted time, then Dentist; the date
      // shown is the calendar date, not the alarm's.
      message = TwoDigits(e->calendarTime.wMonth) + L"-" + TwoDigits(e->calendarTime.wDay) + L" " + time +
                L" " + e->title;
      return 1;
    }
    nextAlarm = SYSTEMTIME{};
    nextCalendar = SYSTEMTIME{};
    message.clear();
    return 0;
  }

  int Reload() {
    std::lock_guard<std::mutex> g(lock);
    SYSTEMTIME now;
    GetLocalTime(&now);
    // Mode 2 sorts by alarm time, which PickNextLocked needs. Alarms before now are left out, so a
    // reload also drops those already past.
    const int ran = db->Select(now, CCalendarReminder::WindowEnd(now), events, 2);
    PickNextLocked(now);
    return ran;
  }

  bool CheckOnce() {
    std::wstring text, boxTitle;
    {
      std::lock_guard<std::mutex> g(lock);
      SYSTEMTIME now;
      GetLocalTime(&now);
      if (IsZero(nextAlarm)) return false;
      const int64_t alarm = MinuteOf(Count(nextAlarm));
      const int64_t clock = MinuteOf(Count(now));
      if (alarm > clock) return false;
      // The entry is now not later than the clock: the next pick skips it.
      const bool stale = clock - alarm > kStaleAfter;
      text = message;
      boxTitle = title;
      PickNextLocked(now);
      // An alarm more than 12 h late is passed over silently: due at 20:00, it still shows at
      // 08:00 the next day but not at 08:01.
      if (stale) return false;
    }
    // The lock is free here, so an announcer may call Reload or NextAlarm.
    Announce(boxTitle, text);
    return true;
  }

  // Waits seconds one at a time, reloading after every 500000 waited.
  void Wait(int seconds) {
    for (int i = 0; i < seconds; ++i) {
      if (++s_waitedSeconds >= kReloadAfterSec) {
        s_waitedSeconds = 0;
        // The loaded window ends within the next month, so a long run must fetch the entries that
        // have come into it since.
        if (!exit.load()) Reload();
      }
      if (exit.load()) return;
      // A set event returns at once, and the next exit test ends the wait.
      WaitForSingleObject(wake, 1000);
    }
  }
};

namespace {

DWORD WINAPI ReminderThread(LPVOID parameter) {
  std::unique_ptr<std::shared_ptr<CCalendarReminder::State>> held(
      static_cast<std::shared_ptr<CCalendarReminder::State>*>(parameter));
  CCalendarReminder::State& st = **held;
  while (!st.exit.load()) {
    if (st.CheckOnce()) st.Wait(kAfterAlarmSec);
    st.Wait(kCheckPauseSec);
  }
  return 0;
}

}  // namespace

CCalendarReminder::CCalendarReminder() : m_state(std::make_shared<State>()) { s_instance = this; }

CCalendarReminder::~CCalendarReminder() {
  if (s_instance == this) s_instance = nullptr;
  if (m_thread) Stop();
}

CCalendarReminder* CCalendarReminder::GetInstance() { return s_instance; }

HANDLE CCalendarReminder::Start() {
  if (m_thread) return m_thread;
  // Loaded before the thread exists, so its first check already has the next alarm to compare.
  Reload();
  wchar_t buffer[260] = {};
  if (CReskeeper::Instance()->RequestString(kTitleString, buffer, 260) > 0) {
    std::lock_guard<std::mutex> g(m_state->lock);
    m_state->title = buffer;
  }
  m_state->exit.store(0);
  ResetEvent(m_state->wake);
  auto* share = new std::shared_ptr<State>(m_state);
  m_thread = CreateThread(nullptr, 0, &ReminderThread, share, 0, nullptr);
  if (!m_thread) delete share;
  return m_thread;
}

// A thread that needs more than 2 s, for example held up in an announcer, is left with the old
// state; the fresh one has no events until the next Start or Reload.
int CCalendarReminder::Stop() {
  if (!m_thread) return 1;
  m_state->exit.store(1);
  SetEvent(m_state->wake);
  const bool ended = WaitForSingleObject(m_thread, kStopWaitMs) == WAIT_OBJECT_0;
  CloseHandle(m_thread);
  m_thread = nullptr;
  // A thread that has not ended keeps the old state and frees it itself.
  if (!ended) m_state = std::make_shared<State>();
  return 1;
}

int CCalendarReminder::Reload() { return m_state->Reload(); }

bool CCalendarReminder::CheckOnce() { return m_state->CheckOnce(); }

SYSTEMTIME CCalendarReminder::NextAlarm() const {
  std::lock_guard<std::mutex> g(m_state->lock);
  return m_state->nextAlarm;
}

std::wstring CCalendarReminder::NextMessage() const {
  std::lock_guard<std::mutex> g(m_state->lock);
  return m_state->message;
}

void CCalendarReminder::SetAnnouncer(Announcer announcer) {
  std::lock_guard<std::mutex> g(s_announcerLock);
  s_announcer = std::move(announcer);
}

SYSTEMTIME CCalendarReminder::WindowEnd(const SYSTEMTIME& now) {
  SYSTEMTIME end = now;
  // The weekday is not worked out for the new date.
  end.wDayOfWeek = 0;
  if (now.wMonth >= 12) {
    end.wMonth = 1;
    end.wYear = static_cast<WORD>(now.wYear + 1);
  } else {
    end.wMonth = static_cast<WORD>(now.wMonth + 1);
  }
  // Days 1 and 15 exist in each month, so the date is valid. 10 March gives 1 April, 20 March
  // gives 15 April, and 20 December gives 15 January of the next year; the time of day stays.
  end.wDay = now.wDay <= 15 ? 1 : 15;
  return end;
}
