/*
 * COSMutex.cpp — see sde/COSMutex.h.
 */
#include "sde/COSMutex.h"

#include "platform/Kernel.h"

namespace sde {

namespace {

// An abandoned mutex, whose owner ended without releasing it, still passes to the waiter, so it
// counts as locked and needs an Unlock.
bool Acquired(DWORD r) { return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED; }

}  // namespace

COSMutex::COSMutex() : m_hMutex(CreateMutex(nullptr, FALSE, nullptr)) {}

COSMutex::~COSMutex() {
  if (m_hMutex) {
    // Gives up a hold of the destroying thread; for any other thread the call just fails.
    ReleaseMutex(m_hMutex);
    CloseHandle(m_hMutex);
  }
}

int COSMutex::Lock() { return (m_hMutex && Acquired(WaitForSingleObject(m_hMutex, INFINITE))) ? 1 : 0; }

int COSMutex::LockWait(unsigned long milliseconds) {
  // INFINITE is the platform's "forever"; a finite wait never reaches it.
  const DWORD ms = milliseconds >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(milliseconds);
  return (m_hMutex && Acquired(WaitForSingleObject(m_hMutex, ms))) ? 1 : 0;
}

int COSMutex::Unlock() { return (m_hMutex && ReleaseMutex(m_hMutex)) ? 1 : 0; }

// Blocks until the mutex is free and lets it go at once, so the caller holds nothing afterwards.
int COSMutex::WaitForUnlock() {
  if (!Lock()) return 0;
  return Unlock();
}

}  // namespace sde
