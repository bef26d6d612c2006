/*
 * Thread.h — the kernel object of a thread and the per-thread state
 * (internal).
 *
 * Every thread that calls into the layer has a ThreadObject: threads made by
 * CreateThread get theirs before they start, other threads (the main thread,
 * threads of the C++ library) get one on first use.  When a thread ends,
 * however it ends, its object is signalled and the mutexes it owns are
 * abandoned.
 *
 * Fields marked "WaitLock" are guarded by WaitLock(); the stop flag is atomic
 * so ThreadStopRequested needs no lock.
 */
#ifndef PLATFORM_SRC_KERNEL_THREAD_H
#define PLATFORM_SRC_KERNEL_THREAD_H

#include <atomic>
#include <condition_variable>
#include <memory>
#include <vector>

#include "Waitable.h"

namespace platform {

class ThreadObject : public Waitable {
 public:
  explicit ThreadObject(DWORD id) : Waitable(Kind::Thread), id_(id) {}

  bool IsSignaledLocked(DWORD) const override { return finished; }
  bool AcquireLocked(DWORD) override { return false; }

  DWORD id() const { return id_; }

  // Ends the thread's life as a kernel object: records the exit code (the
  // TerminateThread code wins), abandons owned mutexes, wakes waiters.
  // Idempotent.
  void Finish(DWORD code);

  // WaitLock:
  bool finished = false;
  bool started = true;         // false while a created thread waits to start
  DWORD suspendCount = 0;
  DWORD exitCode = STILL_ACTIVE;
  bool terminated = false;     // TerminateThread called
  DWORD terminateCode = 0;
  int priority = CE_THREAD_PRIO_256_BASE + THREAD_PRIORITY_NORMAL;
  std::vector<std::weak_ptr<Waitable>> owned;  // mutexes this thread holds
  std::condition_variable wake;  // start, and stop requests during Sleep

  std::atomic<bool> stopRequested{false};
  DWORD exitThreadCode = 0;  // set by ExitThread before unwinding (own thread only)

 private:
  DWORD id_;
};

// The calling thread's object (created on first use).
const std::shared_ptr<ThreadObject>& CurrentThreadObject();

// Records that the calling thread now owns mutex m (WaitLock held).
void NoteOwnedLocked(const std::shared_ptr<Waitable>& m);

}  // namespace platform

#endif  // PLATFORM_SRC_KERNEL_THREAD_H
