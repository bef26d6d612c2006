/*
 * CMutexBridge.cpp — see sde/CMutexBridge.h.
 */
#include "sde/CMutexBridge.h"

#include "sde/COSMutex.h"

namespace sde {

// Calls are passed to an owned COSMutex. With a null m_pMutex each of them returns 0, just like a
// failed wait, so callers must check the result before relying on the lock.
CMutexBridge::CMutexBridge() : m_pMutex(new COSMutex) {}

CMutexBridge::~CMutexBridge() { delete m_pMutex; }

int CMutexBridge::Lock() { return m_pMutex ? m_pMutex->Lock() : 0; }

int CMutexBridge::LockWait(unsigned long milliseconds) {
  return m_pMutex ? m_pMutex->LockWait(milliseconds) : 0;
}

int CMutexBridge::Unlock() { return m_pMutex ? m_pMutex->Unlock() : 0; }

int CMutexBridge::WaitForUnlock() { return m_pMutex ? m_pMutex->WaitForUnlock() : 0; }

}  // namespace sde
