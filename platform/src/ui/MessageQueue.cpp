// Per-thread message queues: posting, cross-thread SendMessage, the quit
// request, timers and the fetch order of GetMessage/PeekMessage.

#include <algorithm>
#include <atomic>
#include <chrono>

#include "../kernel/ClockJump.h"
#include "UiState.h"
#include "platform/Clock.h"
#include "platform/Kernel.h"

namespace platform {
namespace ui {
namespace {

// One per process. lock guards the map and the idle pair, and is released before a queue's own
// lock is taken. The map shares ownership, so a queue fetched from it outlives its thread; the
// queue's dead flag then tells callers it is over.
struct Registry {
  std::mutex lock;
  std::map<DWORD, std::shared_ptr<MessageQueue>> queues;
  DWORD idleTid = 0;
  IdleHook idleHook = nullptr;
};

Registry& Reg() {
  static Registry* r = new Registry;  // never destroyed: threads may end during exit
  return *r;
}

// Ids for timers without a window. The counter is atomic, so threads setting timers at the same
// time get different ids.
std::atomic<UINT_PTR> g_nextThreadTimer{0x7F00};

// Ends a queue's life: sent calls waiting on it return 0.
void Retire(const std::shared_ptr<MessageQueue>& q) {
  // The waiting calls are moved out first, so each sender's lock is taken without holding this
  // queue's lock.
  std::deque<std::shared_ptr<SentCall>> pending;
  {
    std::lock_guard<std::mutex> g(q->lock);
    // Set under the same lock that PostTo, SendMessage and SetTimer hold when they test it, so
    // nothing can be added after the queues are emptied.
    q->dead = true;
    pending.swap(q->sent);
    q->posted.clear();
    q->timers.clear();
  }
  for (auto& call : pending) {
    std::lock_guard<std::mutex> g(call->sender->lock);
    call->done = true;
    call->sender->WakeLocked();
  }
}

// Its destructor runs at thread end. The queue leaves the registry first, so no new caller finds
// it; then the thread's windows are forgotten, and last the senders still waiting are released.
struct QueueHolder {
  std::shared_ptr<MessageQueue> q;
  ~QueueHolder() {
    if (!q) return;
    {
      Registry& r = Reg();
      std::lock_guard<std::mutex> g(r.lock);
      r.queues.erase(q->tid);
      if (r.idleTid == q->tid) {
        r.idleTid = 0;
        r.idleHook = nullptr;
      }
    }
    ForgetThreadWindows(q->tid);
    Retire(q);
  }
};

thread_local QueueHolder t_queue;

// A range of 0 to 0 lets every message through; otherwise both ends are included.
bool InFilter(UINT msg, UINT lo, UINT hi) { return (lo == 0 && hi == 0) || (msg >= lo && msg <= hi); }

// A filter of -1 picks only messages that belong to no window, null picks all.
bool MatchesWindow(HWND msgHwnd, HWND filter) {
  if (!filter) return true;
  if (filter == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) return msgHwnd == nullptr;
  return msgHwnd == filter;
}

// The time is that of the call: posting time for posted messages, fetch time for WM_QUIT, WM_PAINT
// and WM_TIMER.
MSG MakeMsg(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  MSG m{};
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = w;
  m.lParam = l;
  m.time = GetTickCount();
  return m;
}

// Runs the calls other threads sent to this one.
bool RunSentCalls(const std::shared_ptr<MessageQueue>& q) {
  bool any = false;
  for (;;) {
    std::shared_ptr<SentCall> call;
    {
      std::lock_guard<std::mutex> g(q->lock);
      if (q->sent.empty()) break;
      call = q->sent.front();
      q->sent.pop_front();
    }
    any = true;
    LRESULT r = CallProc(call->hwnd, call->msg, call->wParam, call->lParam);
    // The result and done go in under the sender's lock, because SendMessage waits on its own
    // queue and tests done there.
    std::lock_guard<std::mutex> g(call->sender->lock);
    call->result = r;
    call->done = true;
    call->sender->WakeLocked();
  }
  return any;
}

// A window of this thread that needs painting, or null.
HWND InvalidWindow(DWORD tid, HWND filter) {
  WindowTableData& t = WindowTable();
  std::lock_guard<std::mutex> g(t.lock);
  for (auto& kv : t.windows) {
    const Window& w = *kv.second;
    if (w.owner == tid && w.visible && w.invalid && !w.stub && MatchesWindow(w.hwnd, filter)) return w.hwnd;
  }
  return nullptr;
}

// One fetch attempt in the device's order; false when nothing is waiting.
bool FetchOnce(const std::shared_ptr<MessageQueue>& q, MSG* out, HWND filter, UINT lo, UINT hi, bool remove) {
  RunSentCalls(q);
  {
    std::lock_guard<std::mutex> g(q->lock);
    for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
      if (InFilter(it->message, lo, hi) && MatchesWindow(it->hwnd, filter)) {
        *out = *it;
        if (remove) q->posted.erase(it);
        // Peeking updates this too; quit, paint and timer messages do not.
        q->lastMessageTime = out->time;
        return true;
      }
    }
    // Quit is looked at after the posted list, so matching posted messages are delivered before
    // WM_QUIT, even those posted after the request. The window filter plays no part here.
    if (q->quit && InFilter(WM_QUIT, lo, hi)) {
      *out = MakeMsg(nullptr, WM_QUIT, static_cast<WPARAM>(q->quitCode), 0);
      if (remove) q->quit = false;
      return true;
    }
  }
  if (InFilter(WM_PAINT, lo, hi)) {
    // The invalid mark is not cleared here, so WM_PAINT keeps coming, with or without remove,
    // while the window stays invalid.
    if (HWND h = InvalidWindow(q->tid, filter)) {
      *out = MakeMsg(h, WM_PAINT, 0, 0);
      return true;
    }
  }
  if (InFilter(WM_TIMER, lo, hi)) {
    std::lock_guard<std::mutex> g(q->lock);
    uint64_t now = clock::TickMs64();
    Timer* best = nullptr;
    // Picks the timer that has been due longest; on a tie the earlier entry in the list wins.
    for (Timer& t : q->timers)
      if (t.due <= now && MatchesWindow(t.hwnd, filter) && (!best || t.due < best->due)) best = &t;
    if (best) {
      *out = MakeMsg(best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc));
      // Counted from now, not from the old due time, so missed periods merge. A 100 ms timer due
      // at 1000 and fetched at 1350 is next due at 1450 and gives one message, not four.
      if (remove) best->due = now + best->elapse;
      return true;
    }
  }
  return false;
}

// Wakes every queue when the platform clock jumps (a test moving it, a
// switch to or from manual mode), so a sleeping fetch looks at its timers.
void WakeAllQueues() {
  // Copied so that no queue is woken while the registry lock is held.
  std::vector<std::shared_ptr<MessageQueue>> all;
  {
    Registry& r = Reg();
    std::lock_guard<std::mutex> g(r.lock);
    for (auto& kv : r.queues) all.push_back(kv.second);
  }
  for (auto& q : all) q->Wake();
}

// How long a blocked fetch may sleep: until its first timer is due on the
// platform clock, or the idle hook's limit.  The clock runs with real time
// or jumps, and a jump wakes the queues, so an idle screen sleeps through.
std::chrono::milliseconds WaitSlice(const std::shared_ptr<MessageQueue>& q, DWORD idleLimit) {
  // A static local, so the listener is set once, by the first fetch in the process that has to
  // sleep.
  static const bool listening = [] {
    clock::SetJumpListener(&WakeAllQueues);
    return true;
  }();
  (void)listening;
  int64_t ms = idleLimit == INFINITE ? -1 : static_cast<int64_t>(idleLimit);
  // In manual mode the due times set no limit, since that clock moves by jumps and a jump wakes
  // the queue.
  if (!q->timers.empty() && !clock::IsManual()) {
    uint64_t now = clock::TickMs64();
    uint64_t next = UINT64_MAX;
    for (const Timer& t : q->timers) next = std::min(next, t.due);
    int64_t untilDue = next <= now ? 0 : static_cast<int64_t>(std::min<uint64_t>(next - now, 3600 * 1000));
    ms = ms < 0 ? untilDue : std::min(ms, untilDue);
  }
  return std::chrono::milliseconds(ms < 0 ? 3600 * 1000 : ms);
}

// The hook is copied out and called without the registry lock, so it may call SetIdleHook or
// WakeIdleThread. Other threads get INFINITE, meaning no limit on their sleep.
DWORD RunIdle(DWORD tid) {
  IdleHook hook = nullptr;
  {
    Registry& r = Reg();
    std::lock_guard<std::mutex> g(r.lock);
    if (r.idleTid == tid) hook = r.idleHook;
  }
  return hook ? hook() : INFINITE;
}

// Sleeps until the queue is woken or the slice ends; the lock is held on
// entry and on return.  A queue with a sleep of its own sleeps there: a
// wake that comes between the unlock and that sleep is not lost, as the
// sleep returns at once on a wake made before it began.
void Block(const std::shared_ptr<MessageQueue>& q, std::unique_lock<std::mutex>& lk, uint64_t seq, DWORD idleLimit) {
  const std::chrono::milliseconds slice = WaitSlice(q, idleLimit);
  if (!q->sleep) {
    // The test of wakeSeq keeps a spurious wakeup from ending the wait early.
    q->cv.wait_for(lk, slice, [&] { return q->wakeSeq != seq; });
    return;
  }
  void (*sleep)(DWORD) = q->sleep;
  // Set before the lock is released, so whoever takes the lock during the sleep sees it as true.
  q->outsideAsleep = true;
  lk.unlock();
  sleep(static_cast<DWORD>(slice.count()));
  lk.lock();
  q->outsideAsleep = false;
}

// Blocks until FetchOnce succeeds.
void FetchBlocking(const std::shared_ptr<MessageQueue>& q, MSG* out, HWND filter, UINT lo, UINT hi) {
  for (;;) {
    uint64_t seq;
    {
      std::lock_guard<std::mutex> g(q->lock);
      // Read before the fetch. If a message arrives after FetchOnce has found nothing, wakeSeq
      // differs at the test below and the loop fetches again; without this the message could wait
      // for the whole sleep.
      seq = q->wakeSeq;
    }
    if (FetchOnce(q, out, filter, lo, hi, true)) return;
    DWORD idleLimit = RunIdle(q->tid);
    std::unique_lock<std::mutex> lk(q->lock);
    if (q->wakeSeq != seq) continue;
    Block(q, lk, seq, idleLimit);
  }
}

}  // namespace

// Creates the queue on a thread's first use. That first call takes the registry lock, so it must
// not be made with that lock held.
std::shared_ptr<MessageQueue> ThisQueue() {
  if (!t_queue.q) {
    auto q = std::make_shared<MessageQueue>(GetCurrentThreadId());
    Registry& r = Reg();
    std::lock_guard<std::mutex> g(r.lock);
    r.queues[q->tid] = q;
    t_queue.q = q;
  }
  return t_queue.q;
}

// Null for a thread that has not yet used its queue or has ended.
std::shared_ptr<MessageQueue> QueueOf(DWORD tid) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.queues.find(tid);
  return it == r.queues.end() ? nullptr : it->second;
}

bool PostTo(const std::shared_ptr<MessageQueue>& q, HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (!q) return false;
  std::lock_guard<std::mutex> g(q->lock);
  if (q->dead) return false;
  q->posted.push_back(MakeMsg(hwnd, msg, w, l));
  q->WakeLocked();
  return true;
}

// Searches all queues. They are copied first, so the registry lock is free again before any queue
// is locked.
void KillWindowTimers(HWND hwnd) {
  std::vector<std::shared_ptr<MessageQueue>> all;
  {
    Registry& r = Reg();
    std::lock_guard<std::mutex> g(r.lock);
    for (auto& kv : r.queues) all.push_back(kv.second);
  }
  for (auto& q : all) {
    std::lock_guard<std::mutex> g(q->lock);
    q->timers.erase(std::remove_if(q->timers.begin(), q->timers.end(), [&](const Timer& t) { return t.hwnd == hwnd; }),
                    q->timers.end());
  }
}

// There is one hook for the process; a second call replaces both the thread and the hook.
void SetIdleHook(DWORD tid, IdleHook hook) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  r.idleTid = tid;
  r.idleHook = hook;
}

// Affects the calling thread's queue only. The two functions are taken only as a pair; if either
// is null, both are cleared and the queue waits on its condition variable again.
void SetQueueSleep(void (*sleep)(DWORD ms), void (*wake)()) {
  auto q = ThisQueue();
  std::lock_guard<std::mutex> g(q->lock);
  q->sleep = sleep && wake ? sleep : nullptr;
  q->wake = sleep && wake ? wake : nullptr;
  q->outsideAsleep = false;
}

void WakeIdleThread() {
  DWORD tid;
  {
    Registry& r = Reg();
    std::lock_guard<std::mutex> g(r.lock);
    // Only the id is copied here, because QueueOf takes the same lock, which cannot be taken
    // twice.
    tid = r.idleTid;
  }
  if (auto q = tid ? QueueOf(tid) : nullptr) q->Wake();
}

}  // namespace ui
}  // namespace platform

using namespace platform::ui;

// Fails when the thread has no queue yet. The message carries no window, so DispatchMessage has no
// window procedure to hand it to.
BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!PostTo(QueueOf(threadId), nullptr, msg, wParam, lParam)) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return TRUE;
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!hwnd) return PostTo(ThisQueue(), nullptr, msg, wParam, lParam) ? TRUE : FALSE;
  if (hwnd == HWND_BROADCAST) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  auto w = LookupWindow(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (w->stub) return TRUE;  // the shell's windows take and ignore messages
  // The window does not keep its queue alive; once the owner's thread is gone, the post fails as
  // for a bad handle.
  if (!PostTo(w->queue.lock(), hwnd, msg, wParam, lParam)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return TRUE;
}

// A window of the calling thread is called directly, past the queue. For another thread the call
// is put on the owner's list, and this thread sleeps on its own queue until the owner marks it
// done.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto w = LookupWindow(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (w->stub) return 0;
  if (w->owner == GetCurrentThreadId()) return CallProc(hwnd, msg, wParam, lParam);
  auto target = w->queue.lock();
  if (!target) return 0;
  auto self = ThisQueue();
  auto call = std::make_shared<SentCall>();
  call->hwnd = hwnd;
  call->msg = msg;
  call->wParam = wParam;
  call->lParam = lParam;
  call->sender = self;
  {
    std::lock_guard<std::mutex> g(target->lock);
    // Tested under the lock: a call added after Retire has emptied the list would never be marked
    // done, and this thread would wait forever.
    if (target->dead) return 0;
    target->sent.push_back(call);
    target->WakeLocked();
  }
  for (;;) {
    {
      std::unique_lock<std::mutex> lk(self->lock);
      // Wakes for the reply or for calls sent to this thread; the reply is looked at first.
      self->cv.wait(lk, [&] { return call->done || !self->sent.empty(); });
      if (call->done) return call->result;
    }
    RunSentCalls(self);  // calls sent to us while we wait (avoids deadlock between two GUI threads)
  }
}

void PostQuitMessage(int exitCode) {
  auto q = ThisQueue();
  std::lock_guard<std::mutex> g(q->lock);
  // A flag, not a list entry: calling twice before the fetch yields one WM_QUIT with the later
  // exit code.
  q->quit = true;
  q->quitCode = exitCode;
  q->WakeLocked();
}

BOOL GetMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  if (!msg || (hwnd && hwnd != reinterpret_cast<HWND>(static_cast<intptr_t>(-1)) && !IsWindow(hwnd))) {
    SetLastError(msg ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
    // -1 is nonzero, so a loop that only tests for FALSE goes on after this error.
    return -1;
  }
  FetchBlocking(ThisQueue(), msg, hwnd, filterMin, filterMax);
  // Decided by the message value, so a WM_QUIT posted like any other message also gives FALSE.
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg) {
  if (!msg) return FALSE;
  auto q = ThisQueue();
  if (FetchOnce(q, msg, hwnd, filterMin, filterMax, (removeMsg & PM_REMOVE) != 0)) return TRUE;
  // The hook runs when nothing is waiting, but its limit is dropped because this call does not
  // sleep.
  RunIdle(q->tid);
  return FALSE;
}

BOOL WaitMessage(void) {
  auto q = ThisQueue();
  for (;;) {
    uint64_t seq;
    {
      std::lock_guard<std::mutex> g(q->lock);
      seq = q->wakeSeq;
    }
    MSG m;
    // Fetched without removal and thrown away; the message stays for the next GetMessage or
    // PeekMessage.
    if (FetchOnce(q, &m, nullptr, 0, 0, false)) return TRUE;
    DWORD idleLimit = RunIdle(q->tid);
    std::unique_lock<std::mutex> lk(q->lock);
    if (q->wakeSeq != seq) continue;
    Block(q, lk, seq, idleLimit);
  }
}

DWORD GetMessageTime(void) { return ThisQueue()->lastMessageTime; }

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    // Only a TIMERPROC this layer registered for that timer is ever called.
    TIMERPROC proc = nullptr;
    auto q = ThisQueue();
    {
      std::lock_guard<std::mutex> g(q->lock);
      for (const Timer& t : q->timers)
        if (t.hwnd == msg->hwnd && t.id == msg->wParam && reinterpret_cast<LPARAM>(t.proc) == msg->lParam)
          proc = t.proc;
    }
    if (proc) {
      // Called after the lock is released, so the procedure may set or kill timers itself.
      proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
      return 0;
    }
  }
  if (!msg->hwnd) return 0;
  return CallProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// The timer goes to the queue of the window's thread, which need not be the caller's. Without a
// window the given id is ignored and a new one is returned.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  std::shared_ptr<MessageQueue> q;
  if (hwnd) {
    auto w = LookupWindow(hwnd);
    if (!w || w->stub) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    q = w->queue.lock();
    if (!q) return 0;
  } else {
    q = ThisQueue();
    id = g_nextThreadTimer.fetch_add(1);
  }
  Timer t;
  t.hwnd = hwnd;
  t.id = id;
  // With 0 the timer would be due again the moment it was fetched.
  t.elapse = elapse ? elapse : 1;
  t.proc = proc;
  t.due = platform::clock::TickMs64() + t.elapse;
  std::lock_guard<std::mutex> g(q->lock);
  if (q->dead) return 0;
  // The same window and id replace the old timer and restart its period.
  auto it = std::find_if(q->timers.begin(), q->timers.end(),
                         [&](const Timer& x) { return x.hwnd == hwnd && x.id == id; });
  if (it != q->timers.end()) {
    *it = t;
  } else {
    q->timers.push_back(t);
  }
  // A sleeping fetch worked out its sleep before this timer existed and must do so again.
  q->WakeLocked();
  return id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  std::vector<std::shared_ptr<MessageQueue>> candidates;
  if (hwnd) {
    auto w = LookupWindow(hwnd);
    if (w) candidates.push_back(w->queue.lock());
  } else {
    // Ids of timers without a window are handed out once per process, so other threads' queues are
    // searched too, the caller's first. ThisQueue comes before the registry lock because it may
    // need that lock.
    candidates.push_back(ThisQueue());
    Registry& r = Reg();
    std::lock_guard<std::mutex> g(r.lock);
    for (auto& kv : r.queues) candidates.push_back(kv.second);
  }
  for (auto& q : candidates) {
    if (!q) continue;
    std::lock_guard<std::mutex> g(q->lock);
    auto it = std::find_if(q->timers.begin(), q->timers.end(),
                           [&](const Timer& x) { return x.hwnd == hwnd && x.id == id; });
    if (it != q->timers.end()) {
      q->timers.erase(it);
      // A WM_TIMER already fetched but not dispatched stays harmless: its
      // TIMERPROC is looked up again at dispatch.
      return TRUE;
    }
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

namespace platform {
namespace window {

// Pending quit, invalid windows and due timers count as work; timers not yet due do not. Nothing
// is removed, but calls sent to this thread are run on the way.
bool QueueIdle() {
  auto q = ThisQueue();
  MSG m;
  return !FetchOnce(q, &m, nullptr, 0, 0, false);
}

}  // namespace window
}  // namespace platform
