#include "Thread.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>

namespace platform {
namespace {

const HANDLE kCurrentThreadPseudo = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));
const HANDLE kCurrentProcessPseudo = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

std::atomic<DWORD> g_nextThreadId{1};  // 0 is "no owner" for mutexes

DWORD NewThreadId() { return g_nextThreadId.fetch_add(1); }

// Per-thread slot; its destructor ends the thread's kernel object for
// threads that were not made by CreateThread (and is a no-op otherwise).
struct ThreadSlot {
  std::shared_ptr<ThreadObject> obj;
  ~ThreadSlot() {
    if (obj) obj->Finish(obj->exitThreadCode);
  }
};
thread_local ThreadSlot t_slot;
// The thread's id, kept apart from the slot: it has no destructor, so it is
// still valid in static destructors that run after the thread-local slot of
// the main thread has been destroyed (a trace log closing at process end).
thread_local DWORD t_id = 0;

struct StartBlock {
  std::shared_ptr<ThreadObject> obj;
  LPTHREAD_START_ROUTINE routine;
  LPVOID param;
};

// Runs on every way out of the start routine: return, ExitThread (the
// unwinding of pthread_exit runs this destructor too).
struct FinishGuard {
  ThreadObject* obj;
  bool returned = false;
  DWORD code = 0;
  ~FinishGuard() { obj->Finish(returned ? code : obj->exitThreadCode); }
};

extern "C" void* ThreadTrampoline(void* arg) {
  std::unique_ptr<StartBlock> start(static_cast<StartBlock*>(arg));
  std::shared_ptr<ThreadObject> obj = start->obj;
  t_slot.obj = obj;
  t_id = obj->id();
  {
    std::unique_lock<std::mutex> lk(WaitLock());
    obj->wake.wait(lk, [&] { return obj->suspendCount == 0 || obj->terminated; });
    obj->started = true;
  }
  FinishGuard guard{obj.get()};
  if (!obj->stopRequested.load()) {  // terminated before it ever ran: skip the routine
    guard.code = start->routine(start->param);
  }
  guard.returned = true;
  return nullptr;
}

// The thread object behind a thread handle or the pseudo-handle, or null with
// ERROR_INVALID_HANDLE.
std::shared_ptr<ThreadObject> LookupThread(HANDLE h) {
  if (h == kCurrentThreadPseudo) return CurrentThreadObject();
  auto obj = LookupHandleAs<ThreadObject>(h, KernelObject::Kind::Thread);
  if (!obj) SetLastError(ERROR_INVALID_HANDLE);
  return obj;
}

}  // namespace

void ThreadObject::Finish(DWORD code) {
  std::lock_guard<std::mutex> lk(WaitLock());
  if (finished) return;
  finished = true;
  exitCode = terminated ? terminateCode : code;
  for (const auto& weak : owned) {
    if (auto m = weak.lock()) m->OnThreadEndLocked(id_);
  }
  owned.clear();
  WakeAllLocked();
}

const std::shared_ptr<ThreadObject>& CurrentThreadObject() {
  if (!t_slot.obj) t_slot.obj = std::make_shared<ThreadObject>(NewThreadId());
  t_id = t_slot.obj->id();
  return t_slot.obj;
}

void NoteOwnedLocked(const std::shared_ptr<Waitable>& m) {
  auto& owned = CurrentThreadObject()->owned;
  for (auto it = owned.begin(); it != owned.end();) {
    std::shared_ptr<Waitable> held = it->lock();
    if (held == m) return;
    it = held ? it + 1 : owned.erase(it);  // drop mutexes that no longer exist
  }
  owned.push_back(m);
}

bool ThreadStopRequested() { return CurrentThreadObject()->stopRequested.load(); }

}  // namespace platform

using namespace platform;

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                    LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId) {
  if (!lpStartAddress) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto obj = std::make_shared<ThreadObject>(NewThreadId());
  obj->started = false;
  obj->suspendCount = (dwCreationFlags & CREATE_SUSPENDED) ? 1 : 0;

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  // The device's stack sizes are small; treat them as a minimum only, so a
  // host (or sanitizer) with bigger frames does not overflow.
  size_t hostDefault = 0;
  pthread_attr_getstacksize(&attr, &hostDefault);
  if (dwStackSize > hostDefault) pthread_attr_setstacksize(&attr, dwStackSize);

  HANDLE h = InsertHandle(obj);
  auto* start = new StartBlock{obj, lpStartAddress, lpParameter};
  pthread_t tid;
  int rc = pthread_create(&tid, &attr, ThreadTrampoline, start);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete start;
    RemoveHandle(h);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (lpThreadId) *lpThreadId = obj->id();
  SetLastError(ERROR_SUCCESS);
  return h;
}

DWORD ResumeThread(HANDLE hThread) {
  auto obj = LookupThread(hThread);
  if (!obj) return 0xFFFFFFFFu;
  std::lock_guard<std::mutex> lk(WaitLock());
  DWORD previous = obj->suspendCount;
  if (previous > 0 && --obj->suspendCount == 0) obj->wake.notify_all();
  return previous;
}

DWORD SuspendThread(HANDLE hThread) {
  auto obj = LookupThread(hThread);
  if (!obj) return 0xFFFFFFFFu;
  std::lock_guard<std::mutex> lk(WaitLock());
  if (obj->started || obj->suspendCount == 0) {
    SetLastError(ERROR_NOT_SUPPORTED);  // a running thread cannot be frozen here
    return 0xFFFFFFFFu;
  }
  return obj->suspendCount++;
}

DWORD GetCurrentThreadId(void) { return t_id ? t_id : CurrentThreadObject()->id(); }

DWORD GetCurrentProcessId(void) { return static_cast<DWORD>(getpid()); }

HANDLE GetCurrentThread(void) { return kCurrentThreadPseudo; }

HANDLE GetCurrentProcess(void) { return kCurrentProcessPseudo; }

BOOL CeSetThreadPriority(HANDLE hThread, int nPriority) {
  auto obj = LookupThread(hThread);
  if (!obj) return FALSE;
  if (nPriority < 0 || nPriority > 255) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> lk(WaitLock());
  obj->priority = nPriority;
  return TRUE;
}

int CeGetThreadPriority(HANDLE hThread) {
  auto obj = LookupThread(hThread);
  if (!obj) return THREAD_PRIORITY_ERROR_RETURN;
  std::lock_guard<std::mutex> lk(WaitLock());
  return obj->priority;
}

BOOL SetThreadPriority(HANDLE hThread, int nPriority) {
  if (nPriority < THREAD_PRIORITY_TIME_CRITICAL || nPriority > THREAD_PRIORITY_IDLE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return CeSetThreadPriority(hThread, CE_THREAD_PRIO_256_BASE + nPriority);
}

int GetThreadPriority(HANDLE hThread) {
  int absolute = CeGetThreadPriority(hThread);
  if (absolute == THREAD_PRIORITY_ERROR_RETURN) return absolute;
  // An absolute priority above the level range reads as the highest level.
  return absolute < CE_THREAD_PRIO_256_BASE ? THREAD_PRIORITY_TIME_CRITICAL : absolute - CE_THREAD_PRIO_256_BASE;
}

BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
  auto obj = LookupThread(hThread);
  if (!obj) return FALSE;
  if (!lpExitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> lk(WaitLock());
  *lpExitCode = obj->finished ? obj->exitCode : STILL_ACTIVE;
  return TRUE;
}

void ExitThread(DWORD dwExitCode) {
  CurrentThreadObject()->exitThreadCode = dwExitCode;
  pthread_exit(nullptr);  // unwinds the stack; the trampoline's guard records the code
}

BOOL TerminateThread(HANDLE hThread, DWORD dwExitCode) {
  auto obj = LookupThread(hThread);
  if (!obj) return FALSE;
  if (obj == CurrentThreadObject()) ExitThread(dwExitCode);  // a thread ending itself can do so for real
  std::lock_guard<std::mutex> lk(WaitLock());
  if (!obj->finished && !obj->terminated) {
    obj->terminated = true;
    obj->terminateCode = dwExitCode;
    obj->stopRequested.store(true);
    obj->wake.notify_all();  // wakes a Sleep, or a created thread still suspended
  }
  return TRUE;
}

void Sleep(DWORD dwMilliseconds) {
  if (dwMilliseconds == 0) {
    sched_yield();
    return;
  }
  const auto& self = CurrentThreadObject();
  std::unique_lock<std::mutex> lk(WaitLock());
  auto stop = [&] { return self->stopRequested.load(); };
  if (dwMilliseconds == INFINITE)
    self->wake.wait(lk, stop);
  else
    self->wake.wait_for(lk, std::chrono::milliseconds(dwMilliseconds), stop);
}
