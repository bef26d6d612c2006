// Events, mutexes and semaphores: the waitable objects a program creates.

#include <string>

#include "Thread.h"
#include "Waitable.h"

namespace platform {
namespace {

class EventObject : public Waitable {
 public:
  EventObject(bool manual, bool initial) : Waitable(Kind::Event), manual(manual), signaled(initial) {}
  bool IsSignaledLocked(DWORD) const override { return signaled; }
  bool AcquireLocked(DWORD) override {
    // Taking the signal of an auto-reset event clears it under the same lock, so one EVENT_SET
    // lets one acquirer through. A manual-reset event stays set until a reset or a pulse.
    if (!manual) signaled = false;
    return false;
  }
  // Releases the wait-any waiters present now (all, or the first for an
  // auto-reset event) and leaves the event reset.
  void PulseLocked() {
    for (const Registration& r : waiters) {
      // A wait-all waiter cannot be released by one object's pulse. One that already carries a
      // pulse is passed over, so two quick pulses of an auto-reset event release two different
      // waiters, not the same one twice.
      if (r.waiter->waitAll || r.waiter->pulsed >= 0) continue;
      // The waiter runs only after the lock is free, when signaled is already false again, so the
      // pulse must be recorded in the waiter itself, with the index of this registration.
      r.waiter->pulsed = r.index;
      r.waiter->cv.notify_one();
      if (!manual) break;
    }
    signaled = false;
  }

  const bool manual;
  bool signaled;  // WaitLock
  DWORD data = 0;  // WaitLock; SetEventData / GetEventData
};

// Invariants (WaitLock): owner == 0 exactly when count == 0; abandoned is set
// only while owner == 0 and cleared by the next acquisition.
class MutexObject : public Waitable {
 public:
  MutexObject() : Waitable(Kind::Mutex) {}
  // The owner sees its own mutex as signaled, so a nested wait by the same thread does not block;
  // AcquireLocked then only raises count.
  bool IsSignaledLocked(DWORD tid) const override { return owner == 0 || owner == tid; }
  bool AcquireLocked(DWORD tid) override {
    if (owner == tid) {
      ++count;
      return false;
    }
    owner = tid;
    count = 1;
    // Read before it is cleared: only the first acquirer after the owner's end gets true, later
    // ones get false.
    bool was = abandoned;
    abandoned = false;
    return was;
  }
  void OnThreadEndLocked(DWORD tid) override {
    // ThreadObject::Finish calls this for each live mutex in the thread's owned list. ReleaseMutex
    // does not take a mutex off that list, so it may be free or belong to another thread by now
    // and must then be left alone.
    if (owner != tid) return;
    owner = 0;
    count = 0;
    abandoned = true;
    WakeAllLocked();
  }

  DWORD owner = 0;
  DWORD count = 0;
  bool abandoned = false;
};

class SemaphoreObject : public Waitable {
 public:
  SemaphoreObject(LONG initial, LONG maximum) : Waitable(Kind::Semaphore), count(initial), max(maximum) {}
  bool IsSignaledLocked(DWORD) const override { return count > 0; }
  bool AcquireLocked(DWORD) override {
    // Needs count > 0, checked through IsSignaledLocked under the same hold of WaitLock; otherwise
    // count would go negative.
    --count;
    return false;
  }

  LONG count;
  const LONG max;
};

// Creates an object, or opens the one already known by that name. make()
// builds a new object (WaitLock held); opened tells the caller which case.
template <class T, class Make>
HANDLE CreateOrOpen(LPCWSTR name, KernelObject::Kind kind, Make make, std::shared_ptr<T>* out, bool* opened) {
  std::shared_ptr<Waitable> obj;
  *opened = false;
  {
    // The name search and the insertion share one hold of the lock, so two threads creating the
    // same name cannot both miss it and make two objects.
    std::lock_guard<std::mutex> lk(WaitLock());
    // A null or empty name means unnamed: such an object is never searched for or registered.
    if (name && *name) {
      obj = FindNamedLocked(name);
      if (obj && obj->kind() != kind) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
      }
      *opened = obj != nullptr;
    }
    if (!obj) {
      obj = make();
      if (name && *name) AddNamedLocked(name, obj);
    }
  }
  *out = std::static_pointer_cast<T>(obj);
  // An opened object gets a fresh handle too, so each successful call needs its own close.
  HANDLE h = InsertHandle(obj);
  SetLastError(*opened ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

HANDLE OpenNamed(LPCWSTR name, KernelObject::Kind kind) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::shared_ptr<Waitable> obj;
  {
    std::lock_guard<std::mutex> lk(WaitLock());
    obj = FindNamedLocked(name);
  }
  if (!obj) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  // The kind is fixed at construction, so it can be read after the lock is released; obj keeps the
  // object alive meanwhile.
  if (obj->kind() != kind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return InsertHandle(obj);
}

template <class T>
std::shared_ptr<T> Lookup(HANDLE h, KernelObject::Kind kind) {
  auto obj = LookupHandleAs<T>(h, kind);
  if (!obj) SetLastError(ERROR_INVALID_HANDLE);
  return obj;
}

}  // namespace
}  // namespace platform

using namespace platform;

// If the name already exists, the lambda never runs, and bManualReset and bInitialState have no
// effect on the existing event.
HANDLE CreateEvent(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName) {
  std::shared_ptr<EventObject> obj;
  bool opened;
  return CreateOrOpen<EventObject>(
      lpName, KernelObject::Kind::Event,
      [&] { return std::make_shared<EventObject>(bManualReset != FALSE, bInitialState != FALSE); }, &obj, &opened);
}

HANDLE OpenEvent(DWORD, BOOL, LPCWSTR lpName) { return OpenNamed(lpName, KernelObject::Kind::Event); }

BOOL EventModify(HANDLE hEvent, DWORD func) {
  auto obj = Lookup<EventObject>(hEvent, KernelObject::Kind::Event);
  if (!obj) return FALSE;
  // Taken only after the lookup has returned, so the handle table's lock and WaitLock are not held
  // together here.
  std::lock_guard<std::mutex> lk(WaitLock());
  switch (func) {
    case EVENT_SET:
      obj->signaled = true;
      obj->WakeAllLocked();
      return TRUE;
    case EVENT_RESET:
      obj->signaled = false;
      return TRUE;
    case EVENT_PULSE:
      obj->PulseLocked();
      return TRUE;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
}

BOOL SetEvent(HANDLE hEvent) { return EventModify(hEvent, EVENT_SET); }

BOOL SetEventData(HANDLE hEvent, DWORD dwData) {
  auto obj = Lookup<EventObject>(hEvent, KernelObject::Kind::Event);
  if (!obj) return FALSE;
  std::lock_guard<std::mutex> lk(WaitLock());
  obj->data = dwData;
  return TRUE;
}

DWORD GetEventData(HANDLE hEvent) {
  auto obj = Lookup<EventObject>(hEvent, KernelObject::Kind::Event);
  if (!obj) return 0;
  std::lock_guard<std::mutex> lk(WaitLock());
  // Zero is also what a bad handle returns; clearing the last error lets the caller tell stored
  // zero from failure.
  SetLastError(ERROR_SUCCESS);
  return obj->data;
}

BOOL ResetEvent(HANDLE hEvent) { return EventModify(hEvent, EVENT_RESET); }

BOOL PulseEvent(HANDLE hEvent) { return EventModify(hEvent, EVENT_PULSE); }

HANDLE CreateMutex(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCWSTR lpName) {
  std::shared_ptr<MutexObject> obj;
  bool opened;
  HANDLE h = CreateOrOpen<MutexObject>(
      lpName, KernelObject::Kind::Mutex, [] { return std::make_shared<MutexObject>(); }, &obj, &opened);
  // A caller that opened an existing mutex does not become its owner, whatever bInitialOwner says.
  // When the name belongs to another kind of object, h is null and obj is empty.
  if (h && bInitialOwner && !opened) {
    std::lock_guard<std::mutex> lk(WaitLock());
    obj->AcquireLocked(GetCurrentThreadId());
    NoteOwnedLocked(obj);
  }
  return h;
}

HANDLE OpenMutex(DWORD, BOOL, LPCWSTR lpName) { return OpenNamed(lpName, KernelObject::Kind::Mutex); }

BOOL ReleaseMutex(HANDLE hMutex) {
  auto obj = Lookup<MutexObject>(hMutex, KernelObject::Kind::Mutex);
  if (!obj) return FALSE;
  DWORD tid = GetCurrentThreadId();
  std::lock_guard<std::mutex> lk(WaitLock());
  // Thread ids start at 1 and a free mutex has owner 0, so releasing a free mutex fails here as
  // well.
  if (obj->owner != tid) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  // Only the release matching the first acquisition frees the mutex: after three acquisitions
  // count goes 3, 2, 1, and the third release reaches 0.
  if (--obj->count == 0) {
    obj->owner = 0;
    obj->WakeAllLocked();
  }
  return TRUE;
}

HANDLE CreateSemaphore(LPSECURITY_ATTRIBUTES, LONG lInitialCount, LONG lMaximumCount, LPCWSTR lpName) {
  // Checked before the name is looked up, so bad counts fail even where an existing semaphore
  // would have ignored them. An initial count of 0 is valid.
  if (lMaximumCount <= 0 || lInitialCount < 0 || lInitialCount > lMaximumCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::shared_ptr<SemaphoreObject> obj;
  bool opened;
  return CreateOrOpen<SemaphoreObject>(
      lpName, KernelObject::Kind::Semaphore,
      [&] { return std::make_shared<SemaphoreObject>(lInitialCount, lMaximumCount); }, &obj, &opened);
}

BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount) {
  auto obj = Lookup<SemaphoreObject>(hSemaphore, KernelObject::Kind::Semaphore);
  if (!obj) return FALSE;
  std::lock_guard<std::mutex> lk(WaitLock());
  if (lReleaseCount <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Compared by subtraction because count + lReleaseCount could overflow a LONG. With max 5 and
  // count 3, releasing 2 succeeds; releasing 3 is refused whole and count stays 3.
  if (lReleaseCount > obj->max - obj->count) {
    SetLastError(ERROR_TOO_MANY_POSTS);
    return FALSE;
  }
  if (lpPreviousCount) *lpPreviousCount = obj->count;
  obj->count += lReleaseCount;
  obj->WakeAllLocked();
  return TRUE;
}
