/*
 * CMGeoshift.cpp — a Geoshift transformation built in an engine-heap block.
 */
#include "sde/CMGeoshift.h"

#include <new>

#include "geoshift/Geoshift.h"

namespace sde {

// Builds a CGeoshift in an engine-heap block and hands its source and target references to two
// wrapper objects, so that Transform can forward to it. If the block or the construction fails,
// m_pGeoshift stays null and Transform returns false.
CMGeoshift::CMGeoshift() : m_pSrc(new MSpatialReference), m_pTgt(new MSpatialReference), m_pGeoshift(nullptr) {
  void* block = EngineHeapAlloc(sizeof(CGeoshift));
  if (block) {
    try {
      m_pGeoshift = new (block) CGeoshift();
    } catch (...) {
      // A throwing constructor leaves the block allocated, so it is returned here.
      EngineHeapFree(block);
    }
  }
  if (m_pGeoshift) {
    if (m_pSrc) m_pSrc->SetOGRSR(m_pGeoshift->GetSRSrc());
    if (m_pTgt) m_pTgt->SetOGRSR(m_pGeoshift->GetSRTgt());
  }
}

CMGeoshift::~CMGeoshift() {
  // The wrappers go first, while the object their references came from still exists.
  delete m_pSrc;
  m_pSrc = nullptr;
  delete m_pTgt;
  m_pTgt = nullptr;
  if (m_pGeoshift) {
    // The memory came from EngineHeapAlloc, so the destructor is called by hand and the block
    // freed separately.
    m_pGeoshift->~CGeoshift();
    EngineHeapFree(m_pGeoshift);
    m_pGeoshift = nullptr;
  }
}

bool CMGeoshift::Transform(const double& x, const double& y, const double& z, double& x2, double& y2, double& z2) {
  return m_pGeoshift && m_pGeoshift->Transform(x, y, z, x2, y2, z2);
}

}  // namespace sde
