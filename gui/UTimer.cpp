/*
 * UTimer.cpp — see UTimer.h.
 */
#include "UTimer.h"

#include <vector>

#include "UApplication.h"
#include "Widget.h"
#include "platform/Clock.h"
#include "platform/Window.h"

std::list<CTimer::stTimeData> CTimer::s_timeDatas;
CRITICAL_SECTION CTimer::s_cs;
UINT_PTR CTimer::s_timer = 0;
int CTimer::s_bInit = 0;
DWORD CTimer::s_guiThread = 0;
uint64_t CTimer::s_armedAt = 0;
bool CTimer::s_rearmPosted = false;
bool CTimer::s_inPass = false;

namespace {
struct Lock {
  explicit Lock(CRITICAL_SECTION* cs) : cs_(cs) { EnterCriticalSection(cs_); }
  ~Lock() { LeaveCriticalSection(cs_); }
  CRITICAL_SECTION* cs_;
};
}  // namespace

int CTimer::Initlize() {
  if (!s_bInit) {
    InitializeCriticalSection(&s_cs);
    s_guiThread = GetCurrentThreadId();
    s_bInit = 1;
  }
  return 1;
}

int CTimer::Finalize() {
  if (s_bInit) {
    s_bInit = 0;
    if (s_timer) KillTimer(nullptr, s_timer);
    s_timer = 0;
    DeleteCriticalSection(&s_cs);
  }
  return 1;
}

size_t CTimer::Count() {
  if (!s_bInit) return 0;
  Lock l(&s_cs);
  return s_timeDatas.size();
}

std::list<CTimer::stTimeData>::iterator CTimer::Find(uint32_t id1, uint32_t id2) {
  for (auto it = s_timeDatas.begin(); it != s_timeDatas.end(); ++it)
    if (it->id1 == id1 && it->id2 == id2) return it;
  return s_timeDatas.end();
}

int CTimer::StartTimer(const stTimeData& data) {
  if (!s_bInit) return 0;
  Lock l(&s_cs);
  if (Find(data.id1, data.id2) != s_timeDatas.end()) return 0;
  ChargeElapsed();
  stTimeData d = data;
  d.remaining = d.interval;
  s_timeDatas.push_back(d);
  ReSetTimer();
  return 1;
}

int CTimer::StartTimer(uint32_t id1, uint32_t id2, uint32_t interval, int32_t repeat) {
  return StartTimer(stTimeData{nullptr, id1, id2, interval, interval, repeat});
}

int CTimer::StartTimer(CWidget* widget, uint32_t id, uint32_t interval, int32_t repeat) {
  if (!widget) return 0;
  return StartTimer(stTimeData{widget, widget->GetWidgetID(), id, interval, interval, repeat});
}

int CTimer::StopTimer(uint32_t id1, uint32_t id2) {
  if (!s_bInit) return 0;
  Lock l(&s_cs);
  auto it = Find(id1, id2);
  if (it == s_timeDatas.end()) return 0;
  ChargeElapsed();
  s_timeDatas.erase(it);
  ReSetTimer();
  return 1;
}

void CTimer::StopWidgetTimers(CWidget* widget) {
  if (!s_bInit || !widget) return;
  Lock l(&s_cs);
  bool any = false;
  for (auto it = s_timeDatas.begin(); it != s_timeDatas.end();) {
    if (it->widget == widget) {
      it = s_timeDatas.erase(it);
      any = true;
    } else {
      ++it;
    }
  }
  if (any) {
    ChargeElapsed();
    ReSetTimer();
  }
}

// Charges the time since the platform timer was armed to every timer, so a
// start or stop does not postpone the others.  A timer that is due by now is
// left 1 ms, so it fires at the next expiry rather than being taken for one
// that has just fired.
void CTimer::ChargeElapsed() {
  if (!s_timer) return;
  const uint64_t now = platform::clock::TickMs64();
  const uint64_t elapsed = now > s_armedAt ? now - s_armedAt : 0;
  if (elapsed == 0) return;
  for (auto& d : s_timeDatas) d.remaining = d.remaining > elapsed ? uint32_t(d.remaining - elapsed) : 1u;
  s_armedAt = now;
}

void CTimer::ReSetTimer() {
  // During a firing pass the pass itself re-arms at its end; timers that are
  // due but not yet notified must keep their zero remaining time until then.
  if (s_inPass) return;
  for (auto it = s_timeDatas.begin(); it != s_timeDatas.end();) {
    if (it->remaining == 0) {
      if (it->repeat >= 0 && it->repeat <= 1) {
        it = s_timeDatas.erase(it);
        continue;
      }
      if (it->repeat > 1) --it->repeat;
      it->remaining = it->interval;
    }
    ++it;
  }
  s_timeDatas.sort([](const stTimeData& a, const stTimeData& b) { return a.remaining < b.remaining; });
  if (GetCurrentThreadId() == s_guiThread) {
    Arm();
  } else if (!s_rearmPosted) {
    // Only the GUI thread may arm its platform timer; it re-arms when it
    // fetches this request.
    s_rearmPosted = PostThreadMessage(s_guiThread, kRearmRequest, 0, 0) != FALSE;
  }
}

void CTimer::Arm() {
  if (s_timer) KillTimer(nullptr, s_timer);
  s_timer = 0;
  if (!s_timeDatas.empty()) {
    const UINT period = s_timeDatas.front().remaining ? s_timeDatas.front().remaining : 1;
    s_timer = SetTimer(nullptr, 0, period, &CTimer::TimerProc);
  }
  s_armedAt = platform::clock::TickMs64();
}

void CTimer::ServeRearmRequest() {
  if (!s_bInit) return;
  Lock l(&s_cs);
  s_rearmPosted = false;
  ChargeElapsed();
  Arm();
}

void CTimer::TimerProc(HWND, UINT, UINT_PTR, DWORD) {
  if (!s_bInit) return;
  Lock l(&s_cs);
  if (s_timeDatas.empty()) {
    Arm();
    return;
  }
  // The period armed, or more when the expiry came late.
  const uint64_t now = platform::clock::TickMs64();
  uint64_t e = s_timeDatas.front().remaining;
  if (now > s_armedAt && now - s_armedAt > e) e = now - s_armedAt;
  s_armedAt = now;

  // Collect first, fire afterwards: a notified widget may change the list.
  std::vector<stTimeData> due;
  for (auto& d : s_timeDatas) {
    if (e < d.remaining) {
      d.remaining -= uint32_t(e);
    } else {
      d.remaining = 0;
      due.push_back(d);
    }
  }
  s_inPass = true;
  for (const auto& d : due) {
    auto it = Find(d.id1, d.id2);
    // Stopped (or replaced) by an earlier callback of this pass: not fired.
    if (it == s_timeDatas.end() || it->widget != d.widget || it->remaining != 0) continue;
    if (d.widget) {
      TNotifyMessage m{NM_TIMER, d.id1, d.id2, 0};
      d.widget->OnNotify(&m);
    } else if (IUMainFrame* frame = GetMainFrame()) {
      frame->PostUMessage(UM_TIMER, d.id1, d.id2);
    }
  }
  s_inPass = false;
  ReSetTimer();
}
