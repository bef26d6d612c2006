/*
 * CGIS_MapLayer.cpp — a lockable, non-owning list of user features.
 */
#include "sde/CGIS_MapLayer.h"

#include <atomic>
#include <cstdio>

#include "sde/COSMutex.h"

namespace sde {

namespace {
std::atomic<unsigned> g_busyDestroyCount{0};
}

CGIS_MapLayer::CGIS_MapLayer()
    : m_listFeatures(10), m_pLock(new COSMutex), m_nVisible(1), m_nZValue(0), m_nOpacity(255) {}

CGIS_MapLayer::~CGIS_MapLayer() {
  if (m_pLock) {
    // Wait for a writer to finish, but never hang the destroying thread on
    // a lock that is not given back.
    if (!m_pLock->LockWait(kDestroyWaitMs)) {
      g_busyDestroyCount.fetch_add(1, std::memory_order_relaxed);
      std::fprintf(stderr, "CGIS_MapLayer %p destroyed while another thread held its lock\n",
                   static_cast<void*>(this));
    }
    delete m_pLock;  // releases the hold taken above and closes the mutex
    m_pLock = nullptr;
  }
}

unsigned CGIS_MapLayer::GetBusyDestroyCount() { return g_busyDestroyCount.load(std::memory_order_relaxed); }

bool CGIS_MapLayer::Lock() { return m_pLock && m_pLock->Lock() == 1; }

bool CGIS_MapLayer::LockWait(unsigned long ms) { return m_pLock && m_pLock->LockWait(ms) == 1; }

bool CGIS_MapLayer::Unlock() { return m_pLock && m_pLock->Unlock() == 1; }

bool CGIS_MapLayer::AddObject(CGIS_BaseFea* fea) { return fea && m_listFeatures.AddTail(fea) != nullptr; }

void CGIS_MapLayer::DelObject(CGIS_BaseFea* fea) {
  MPOSITION pos = m_listFeatures.Find(fea);
  if (pos) m_listFeatures.RemoveAt(pos);
}

CGIS_BaseFea* CGIS_MapLayer::GetObjectW(int id) const {
  for (MPOSITION pos = m_listFeatures.GetHeadPosition(); pos;) {
    CGIS_BaseFea* fea = static_cast<CGIS_BaseFea*>(m_listFeatures.GetNext(pos));
    if (fea && fea->GetId() == id) return fea;
  }
  return nullptr;
}

int CGIS_MapLayer::GetMaxFeaId() const {
  int maxId = 0;
  for (MPOSITION pos = m_listFeatures.GetHeadPosition(); pos;) {
    const CGIS_BaseFea* fea = static_cast<const CGIS_BaseFea*>(m_listFeatures.GetNext(pos));
    if (fea && fea->GetId() > maxId) maxId = fea->GetId();
  }
  return maxId;
}

void CGIS_MapLayer::ClearMapData() { m_listFeatures.RemoveAll(); }

}  // namespace sde
