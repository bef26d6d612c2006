/*
 * UiState.h — the window table and the per-thread message queues (internal).
 *
 * Window.cpp keeps classes, windows, focus and painting; MessageQueue.cpp the
 * queues, sent calls, timers and the fetch order.  Display.cpp hooks into the
 * fetch of its own thread (idle work: pumping SDL events, the key script).
 *
 * Invariants:
 *  1. Lock order: WindowTable().lock before any queue's lock; neither is held
 *     while a window procedure, a TIMERPROC or a sent call runs.
 *  2. A window belongs to exactly one live queue (its thread's) or is a shell
 *     stub (owner 0, no queue).
 *  3. No two timers of a queue share (hwnd, id); thread timer ids are unique
 *     in the process.
 *  4. wakeSeq of a queue grows on every event a blocked fetch must see.
 */
#ifndef PLATFORM_SRC_UI_UISTATE_H
#define PLATFORM_SRC_UI_UISTATE_H

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Window.h"

namespace platform {
namespace ui {

class MessageQueue;

struct WindowClass {
  WNDCLASS wc{};
  std::wstring name;
  HBRUSH background = nullptr;
};

struct Window {
  HWND hwnd = nullptr;
  std::shared_ptr<WindowClass> cls;
  std::wstring title;
  DWORD style = 0, exStyle = 0;
  RECT rect{0, 0, 0, 0};  // relative to the parent's client area (screen for top level)
  HWND parent = nullptr;
  LONG_PTR id = 0;
  DWORD owner = 0;
  std::weak_ptr<MessageQueue> queue;
  WNDPROC proc = nullptr;
  LONG_PTR userData = 0;
  std::vector<uint8_t> extra;
  bool visible = false;
  bool enabled = true;
  bool invalid = false;
  bool erase = false;
  RECT invalidRect{0, 0, 0, 0};
  bool stub = false;
};

struct WindowTableData {
  std::mutex lock;
  std::map<uintptr_t, std::shared_ptr<Window>> windows;
  std::map<std::wstring, std::shared_ptr<WindowClass>> classes;  // key: lower-case name
  uintptr_t next = 0x20000;
  HWND focus = nullptr;
  HWND active = nullptr;
};

WindowTableData& WindowTable();
std::shared_ptr<Window> FindWindowLocked(HWND hwnd);
std::shared_ptr<Window> LookupWindow(HWND hwnd);
// Screen rectangle of a window (walks parents); table lock held.
bool ScreenRectLocked(HWND hwnd, RECT* r);

struct SentCall {
  HWND hwnd = nullptr;
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  LRESULT result = 0;
  bool done = false;  // guarded by the sender queue's lock
  std::shared_ptr<MessageQueue> sender;
};

struct Timer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  UINT elapse = 1;
  TIMERPROC proc = nullptr;
  uint64_t due = 0;  // platform clock, ms
};

class MessageQueue {
 public:
  explicit MessageQueue(DWORD tid) : tid(tid) {}
  const DWORD tid;
  std::mutex lock;
  std::condition_variable cv;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentCall>> sent;
  std::vector<Timer> timers;
  bool quit = false;
  int quitCode = 0;
  bool dead = false;
  uint64_t wakeSeq = 0;
  DWORD lastMessageTime = 0;
  // The thread's own way to sleep when idle (the desktop window's event
  // wait) and to end that sleep from any thread; null: the condition
  // variable.  outsideAsleep: the thread is in sleep and not yet woken.
  void (*sleep)(DWORD ms) = nullptr;
  void (*wake)() = nullptr;
  bool outsideAsleep = false;

  // Wakes a blocked fetch (lock held by the caller).
  void WakeLocked() {
    ++wakeSeq;
    cv.notify_all();
    if (outsideAsleep) {
      outsideAsleep = false;
      wake();
    }
  }
  void Wake() {
    std::lock_guard<std::mutex> g(lock);
    WakeLocked();
  }
};

// The calling thread's queue, created on first use.
std::shared_ptr<MessageQueue> ThisQueue();
// A live thread's queue, or null.
std::shared_ptr<MessageQueue> QueueOf(DWORD tid);
// Posts; false when the queue is gone.
bool PostTo(const std::shared_ptr<MessageQueue>& q, HWND hwnd, UINT msg, WPARAM w, LPARAM l);
// Drops every timer of hwnd (any queue).
void KillWindowTimers(HWND hwnd);
// Called by the queue when its thread ends: forgets that thread's windows.
void ForgetThreadWindows(DWORD tid);
// Calls a window's procedure on this thread (0 when the window is gone).
LRESULT CallProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l);

// Idle work of one thread (the display's): run when that thread's fetch finds
// nothing; returns the longest time (ms) the fetch may then block.
using IdleHook = DWORD (*)();
void SetIdleHook(DWORD tid, IdleHook hook);
// Gives the calling thread's queue its own sleep and wake (both null: back
// to the condition variable).  wake is called with the queue's lock held.
void SetQueueSleep(void (*sleep)(DWORD ms), void (*wake)());
// Wakes the thread of the idle hook, if any (any thread may call it).
void WakeIdleThread();

}  // namespace ui
}  // namespace platform

#endif  // PLATFORM_SRC_UI_UISTATE_H
