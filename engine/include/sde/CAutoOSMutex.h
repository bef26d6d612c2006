/*
 * CAutoOSMutex.h — holds a COSMutex for the lifetime of a stack object:
 * waits for it without time-out in the constructor and releases it in the
 * destructor.  A null mutex is ignored.
 *
 * Threads: the object belongs to the thread that made it.
 */
#ifndef SDE_CAUTOOSMUTEX_H
#define SDE_CAUTOOSMUTEX_H

#include "sde/COSMutex.h"

namespace sde {

class CAutoOSMutex {
 public:
  explicit CAutoOSMutex(COSMutex* mutex) : m_pMutex(mutex), m_bHeld(mutex && mutex->Lock()) {}
  ~CAutoOSMutex() {
    if (m_bHeld) m_pMutex->Unlock();
  }
  CAutoOSMutex(const CAutoOSMutex&) = delete;
  CAutoOSMutex& operator=(const CAutoOSMutex&) = delete;

 private:
  COSMutex* m_pMutex;
  bool m_bHeld;
};

}  // namespace sde

#endif  // SDE_CAUTOOSMUTEX_H
