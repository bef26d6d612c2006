/*
 * CMutexBridge.h — the exported mutex of the engine: a kernel mutex
 * (COSMutex) behind a pointer, used by the map view, the user map layers and
 * the libraries above the engine.
 *
 * Recursive: the holder may lock again and must unlock as often.  When the
 * mutex could not be created every operation reports 0.
 *
 * Units: milliseconds.  Threads: any thread.
 */
#ifndef SDE_CMUTEXBRIDGE_H
#define SDE_CMUTEXBRIDGE_H

#include "sde/EngineHeap.h"

namespace sde {

class COSMutex;

class CMutexBridge : public CMHeapObject {
 public:
  /* Creates its COSMutex on the engine heap (none when memory runs out). */
  CMutexBridge();
  ~CMutexBridge();
  CMutexBridge(const CMutexBridge&) = delete;
  CMutexBridge& operator=(const CMutexBridge&) = delete;

  /* The results of COSMutex's operations of the same names. */
  int Lock();
  int LockWait(unsigned long milliseconds);
  int Unlock();
  int WaitForUnlock();

 private:
  COSMutex* m_pMutex;
};

/* Holds a CMutexBridge for the lifetime of a stack object: locks in the
 * constructor (the result is not checked), unlocks in the destructor.  A
 * null bridge is ignored. */
class CAutoMutexBridge {
 public:
  explicit CAutoMutexBridge(CMutexBridge* mutex) : m_pMutex(mutex) {
    if (m_pMutex) m_pMutex->Lock();
  }
  ~CAutoMutexBridge() {
    if (m_pMutex) m_pMutex->Unlock();
  }
  CAutoMutexBridge(const CAutoMutexBridge&) = delete;
  CAutoMutexBridge& operator=(const CAutoMutexBridge&) = delete;

 private:
  CMutexBridge* m_pMutex;
};

}  // namespace sde

#endif  // SDE_CMUTEXBRIDGE_H
