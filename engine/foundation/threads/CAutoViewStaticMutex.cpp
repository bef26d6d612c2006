/*
 * CAutoViewStaticMutex.cpp — see sde/CAutoViewStaticMutex.h.
 */
#include "sde/CAutoViewStaticMutex.h"

#include <atomic>

#include "sde/COSMutex.h"

namespace sde {

namespace {

std::atomic<COSMutex*> s_shared{nullptr};

}  // namespace

// The mutex found at construction is remembered, and the destructor unlocks that one, so a shared
// mutex created halfway through a scope is not unlocked without having been locked.
CAutoViewStaticMutex::CAutoViewStaticMutex(void* view) : m_pView(view), m_pHeld(s_shared.load()) {
  // A failed lock clears the pointer, so the destructor releases only what was obtained.
  if (m_pHeld && !m_pHeld->Lock()) m_pHeld = nullptr;
}

CAutoViewStaticMutex::~CAutoViewStaticMutex() {
  if (m_pHeld) m_pHeld->Unlock();
}

int CAutoViewStaticMutex::CreateSharedMutex() {
  if (s_shared.load()) return 1;
  COSMutex* mutex = new COSMutex;
  if (mutex && !mutex->IsValid()) {
    delete mutex;
    mutex = nullptr;
  }
  s_shared.store(mutex);
  return mutex ? 1 : 0;
}

// The exchange empties the global before the delete, so later scopes find no mutex.
void CAutoViewStaticMutex::DestroySharedMutex() { delete s_shared.exchange(nullptr); }

COSMutex* CAutoViewStaticMutex::GetSharedMutex() { return s_shared.load(); }

}  // namespace sde
