/*
 * CGIS_NetworkPath.cpp — see sde/CGIS_NetworkPath.h.
 */
#include "sde/CGIS_NetworkPath.h"

#include <atomic>
#include <cstring>

#include "CTurnListBuilder.h"
#include "sde/CRouteMemoryPools.h"

namespace sde {

namespace {

// Manages the memory of one computed route. Points and turn records live in a pool manager that is
// created on first request, and they are given back either list by list or all at once by
// resetting the pool. Turns are filled in by a builder function shared by all path objects, with
// BuildPathTurnList used while none is set.
std::atomic<PFN_BUILD_TURN_LIST> s_pfnBuildTurnList{nullptr};

}  // namespace

CGIS_NetworkPath::CGIS_NetworkPath()
    : m_pMemory(nullptr),
      m_pPoints(nullptr),
      m_nPoints(0),
      m_pTurns(nullptr),
      m_nTurns(0),
      m_bEffective(0),
      m_enType(EN_RUTPREF_FASTEST),
      m_info() {}

CGIS_NetworkPath::~CGIS_NetworkPath() {
  ReleasePathData();
  delete m_pMemory;
}

CPathMemoryManage* CGIS_NetworkPath::GetPathMemoryManage() {
  if (!m_pMemory) m_pMemory = new CPathMemoryManage;
  return m_pMemory;
}

void CGIS_NetworkPath::SetTurnListBuilder(PFN_BUILD_TURN_LIST builder) { s_pfnBuildTurnList = builder; }

int CGIS_NetworkPath::CalcuatePathTurnList(EnSysErrorCode& error) {
  // Read once into a local, so the null test and the call see the same builder even if
  // SetTurnListBuilder runs in between.
  PFN_BUILD_TURN_LIST build = s_pfnBuildTurnList;
  if (!build) build = BuildPathTurnList;
  ST_TURN_INFO** list = nullptr;
  int count = 0;
  EnSysErrorCode cause = EN_ERR_NONE;
  if (!build(this, list, count, cause) || !list || count <= 0) {
    if (cause != EN_ERR_NONE) error = cause;
    return 0;
  }
  // Reached only after a successful build, so a failed one leaves the previous turns in place.
  ReleaseTurnInfo();
  SetTurnInfo(list, count);
  return 1;
}

void CGIS_NetworkPath::ReleasePathPoint() {
  if (m_pPoints && m_pMemory) {
    // The points go before the array, which holds the pointers needed to free them.
    for (int i = 0; i < m_nPoints; ++i) m_pMemory->FreePathpoint(m_pPoints[i]);
    m_pMemory->Free(m_pPoints);
  }
  m_pPoints = nullptr;
}

void CGIS_NetworkPath::ReleaseTurnInfo() {
  if (m_pTurns && m_pMemory) {
    for (int i = 0; i < m_nTurns; ++i) m_pMemory->FreeTurnInfo(m_pTurns[i]);
    m_pMemory->Free(m_pTurns);
  }
  m_pTurns = nullptr;
}

void CGIS_NetworkPath::ReleasePathData() {
  // Emptying the pool hands back every point, record and array at once;
  // freeing them one by one first would change nothing but the time.
  if (m_pMemory) m_pMemory->Reset();
  m_pPoints = nullptr;
  m_pTurns = nullptr;
  m_bEffective = 0;
  m_nPoints = 0;
  m_nTurns = 0;
  std::memset(&m_info, 0, sizeof(m_info));
}

}  // namespace sde
