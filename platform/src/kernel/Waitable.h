/*
 * Waitable.h — the waitable kernel objects and the wait engine (internal).
 *
 * Threads, events, mutexes and semaphores derive from Waitable.  Their state
 * is guarded by one process-wide lock, WaitLock(), so a wait on several
 * objects can test and take them all in one atomic step (wait-all) and a
 * pulse can pick the threads waiting at that instant.  The device runs a
 * handful of threads; one lock keeps the rules simple and race-free.
 *
 * A waiting thread registers a Waiter (its own condition variable) with each
 * object it waits on; a state change wakes the registered waiters, which
 * re-test under the lock.
 *
 * Invariants (all under WaitLock):
 *  1. A Waiter is registered with an object only while its thread is inside
 *     WaitForObjects; it is removed before that call returns.
 *  2. Waiter::pulsed >= 0 only after a pulse chose that waiter; the waiter
 *     then returns that index without testing the object again.
 *  3. Named objects are listed in the name table by weak pointer; an expired
 *     entry is the same as no entry.
 */
#ifndef PLATFORM_SRC_KERNEL_WAITABLE_H
#define PLATFORM_SRC_KERNEL_WAITABLE_H

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Handles.h"
#include "platform/Kernel.h"

namespace platform {

std::mutex& WaitLock();

struct Waiter {
  std::condition_variable cv;
  bool waitAll = false;
  int pulsed = -1;  // index released by a pulse, see invariant 2
};

class Waitable : public KernelObject {
 public:
  using KernelObject::KernelObject;

  // All four are called with WaitLock held.
  virtual bool IsSignaledLocked(DWORD tid) const = 0;
  // Takes the object for thread tid (which must see it signalled); true when
  // the object was an abandoned mutex.
  virtual bool AcquireLocked(DWORD tid) = 0;
  // The thread tid ends; a mutex it owns becomes abandoned.
  virtual void OnThreadEndLocked(DWORD /*tid*/) {}

  // Wakes every registered waiter.
  void WakeAllLocked();

  struct Registration {
    Waiter* waiter;
    int index;
  };
  std::vector<Registration> waiters;  // guarded by WaitLock
};

bool IsWaitableKind(KernelObject::Kind k);

// The waitable object behind h (pseudo-handle of the current thread
// included), or null with ERROR_INVALID_HANDLE set.
std::shared_ptr<Waitable> LookupWaitable(HANDLE h);

// The wait engine behind WaitForSingleObject / WaitForMultipleObjects.
DWORD WaitForObjects(const std::vector<std::shared_ptr<Waitable>>& objs, bool waitAll, DWORD ms);

// Name table (WaitLock held). Find returns null for an unknown name.
std::shared_ptr<Waitable> FindNamedLocked(const std::wstring& name);
void AddNamedLocked(const std::wstring& name, const std::shared_ptr<Waitable>& obj);

}  // namespace platform

#endif  // PLATFORM_SRC_KERNEL_WAITABLE_H
