/*
 * COSMutex.h — an unnamed kernel mutex of the platform, recursive, with
 * timed waits and an owner check on release.
 *
 * The engine's locks are built on it: CMutexBridge (map views, map layers,
 * the other libraries), the draw-request dispatcher and the map views'
 * shared static mutex.  The holder may lock again; every Lock needs its own
 * Unlock.  A mutex whose holding thread ends is abandoned and the next
 * waiter gets it (Lock reports success then).
 *
 * Units: milliseconds.  Threads: any thread may use it.
 */
#ifndef SDE_COSMUTEX_H
#define SDE_COSMUTEX_H

#include "sde/EngineHeap.h"

namespace sde {

class COSMutex : public CMHeapObject {
 public:
  /* Creates the mutex, not owned. */
  COSMutex();
  /* Releases it once (harmless when not held by the caller) and closes it. */
  virtual ~COSMutex();
  COSMutex(const COSMutex&) = delete;
  COSMutex& operator=(const COSMutex&) = delete;

  /* Waits without time-out; 1 when acquired, else 0 (no mutex). */
  int Lock();
  /* Waits at most `milliseconds`; 1 when acquired within it, else 0.  0 ms
   * tests without waiting. */
  int LockWait(unsigned long milliseconds);
  /* Releases one level; 1 on success, 0 when the caller does not hold it. */
  int Unlock();
  /* Waits until the mutex can be taken, then releases it at once; 1 when
   * both succeeded. */
  int WaitForUnlock();

  /* False when the platform could not create the mutex. */
  bool IsValid() const { return m_hMutex != nullptr; }

 private:
  void* m_hMutex;
};

}  // namespace sde

#endif  // SDE_COSMUTEX_H
