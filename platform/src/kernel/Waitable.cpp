/*
 * Blocks threads until kernel objects are signalled, and keeps each thread's last-error code and
 * the table of named objects. The two wait functions turn handles into shared object pointers and
 * pass them to WaitForObjects, which tests and takes the objects under WaitLock and sleeps on a
 * condition variable of its own between tests. Code that changes an object reaches the sleepers
 * through the object's list of waiters. The name-table functions expect the caller to hold
 * WaitLock, while the wait functions take it themselves and so must be called without it.
 */
#include "Waitable.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "Thread.h"

namespace platform {
namespace {

thread_local DWORD t_lastError = 0;

const HANDLE kCurrentThreadPseudo = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

std::map<std::wstring, std::weak_ptr<Waitable>>& NameTable() {
  static auto* table = new std::map<std::wstring, std::weak_ptr<Waitable>>;  // lives to process end
  return *table;
}

// Matches by waiter, not by index, so an object listed twice in objs loses both registrations.
// Needs WaitLock, which guards the lists.
void Unregister(const std::vector<std::shared_ptr<Waitable>>& objs, Waiter* w) {
  for (const auto& o : objs) {
    auto& v = o->waiters;
    v.erase(std::remove_if(v.begin(), v.end(), [w](const Waitable::Registration& r) { return r.waiter == w; }),
            v.end());
  }
}

}  // namespace

std::mutex& WaitLock() {
  static auto* lock = new std::mutex;  // lives to process end: threads may wait during exit
  return *lock;
}

void Waitable::WakeAllLocked() {
  // One notification per waiter is enough: only the thread that owns the Waiter sleeps on its cv.
  for (const Registration& r : waiters) r.waiter->cv.notify_one();
}

bool IsWaitableKind(KernelObject::Kind k) {
  return k == KernelObject::Kind::Thread || k == KernelObject::Kind::Event || k == KernelObject::Kind::Mutex ||
         k == KernelObject::Kind::Semaphore;
}

std::shared_ptr<Waitable> LookupWaitable(HANDLE h) {
  if (h == kCurrentThreadPseudo) return CurrentThreadObject();
  std::shared_ptr<KernelObject> obj = LookupHandle(h);
  if (!obj || !IsWaitableKind(obj->kind())) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return std::static_pointer_cast<Waitable>(obj);
}

DWORD WaitForObjects(const std::vector<std::shared_ptr<Waitable>>& objs, bool waitAll, DWORD ms) {
  using Clock = std::chrono::steady_clock;
  const DWORD tid = CurrentThreadObject()->id();
  const bool forever = ms == INFINITE;
  const Clock::time_point deadline = forever ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(ms);

  std::unique_lock<std::mutex> lk(WaitLock());
  Waiter w;
  w.waitAll = waitAll;
  bool registered = false;
  // Declared after lk and w, so on every return it runs before either is destroyed: the lists are
  // edited with the lock still held, and no object keeps a pointer to the dead Waiter.
  struct Cleanup {
    const std::vector<std::shared_ptr<Waitable>>& objs;
    Waiter* w;
    bool& registered;
    ~Cleanup() {
      if (registered) Unregister(objs, w);
    }
  } cleanup{objs, &w, registered};

  for (;;) {
    if (w.pulsed >= 0) return WAIT_OBJECT_0 + static_cast<DWORD>(w.pulsed);
    // Nothing is taken until all objects are signalled in the same locked pass, so a wait-all
    // never holds some objects while it sleeps for the rest.
    if (waitAll) {
      bool all = std::all_of(objs.begin(), objs.end(), [tid](const auto& o) { return o->IsSignaledLocked(tid); });
      if (all) {
        bool abandoned = false;
        for (const auto& o : objs) {
          if (o->AcquireLocked(tid)) abandoned = true;
          if (o->kind() == KernelObject::Kind::Mutex) NoteOwnedLocked(o);
        }
        return abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0;
      }
    } else {
      // The lowest signalled index wins; later objects are neither tested nor taken.
      for (size_t i = 0; i < objs.size(); ++i) {
        if (!objs[i]->IsSignaledLocked(tid)) continue;
        bool abandoned = objs[i]->AcquireLocked(tid);
        if (objs[i]->kind() == KernelObject::Kind::Mutex) NoteOwnedLocked(objs[i]);
        return (abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + static_cast<DWORD>(i);
      }
    }
    // Checked after the objects, so a time-out of 0 tests them once and returns without
    // registering.
    if (!forever && Clock::now() >= deadline) return WAIT_TIMEOUT;
    if (!registered) {
      for (size_t i = 0; i < objs.size(); ++i) objs[i]->waiters.push_back({&w, static_cast<int>(i)});
      registered = true;
    }
    if (forever)
      w.cv.wait(lk);
    else
      w.cv.wait_until(lk, deadline);
  }
}

std::shared_ptr<Waitable> FindNamedLocked(const std::wstring& name) {
  auto& table = NameTable();
  auto it = table.find(name);
  if (it == table.end()) return nullptr;
  std::shared_ptr<Waitable> obj = it->second.lock();
  // Drops the expired entry on the way, so the name is free for a new object.
  if (!obj) table.erase(it);
  return obj;
}

void AddNamedLocked(const std::wstring& name, const std::shared_ptr<Waitable>& obj) { NameTable()[name] = obj; }

}  // namespace platform

using namespace platform;

DWORD GetLastError(void) { return t_lastError; }

void SetLastError(DWORD dwErrCode) { t_lastError = dwErrCode; }

BOOL CloseHandle(HANDLE hObject) {
  if (hObject == kCurrentThreadPseudo) return TRUE;
  if (!RemoveHandle(hObject)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  std::shared_ptr<Waitable> obj = LookupWaitable(hHandle);
  if (!obj) return WAIT_FAILED;
  return WaitForObjects({obj}, false, dwMilliseconds);
}

DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds) {
  if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || !lpHandles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<Waitable>> objs;
  objs.reserve(nCount);
  for (DWORD i = 0; i < nCount; ++i) {
    std::shared_ptr<Waitable> obj = LookupWaitable(lpHandles[i]);
    if (!obj) return WAIT_FAILED;
    // Compares objects, not handle values. A wait for any one accepts duplicates and reports the
    // lower index.
    if (bWaitAll && std::find(objs.begin(), objs.end(), obj) != objs.end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return WAIT_FAILED;
    }
    objs.push_back(std::move(obj));
  }
  return WaitForObjects(objs, bWaitAll != FALSE, dwMilliseconds);
}
