/*
 * CRutFullInfo.cpp — see sde/CRutFullInfo.h.
 */
#include "sde/CRutFullInfo.h"

#include "sde/CGIS_LoadForRut.h"

namespace sde {

// Adds to a road object an owned clone of a CNetRutForMatch and some user values.
CRutFullInfo::CRutFullInfo(_tagOUID id) : CRutObject(id), m_pNetRut(nullptr), m_nUser{0, 0, 0} {}

CRutFullInfo::~CRutFullInfo() { delete m_pNetRut; }

int CRutFullInfo::CopyFromFeaRut(const CGIS_FeaRut& road) {
  if (!SetPtList(road.GetPtList(), road.GetPtNum())) return 0;
  SetNameOffset(road.GetNameOffset());
  return SetRoadText(road.GetShortName()) ? 1 : 0;
}

// The held road is deleted before the clone is taken, so road must not be that same object.
int CRutFullInfo::CopyFromNetRut(const CNetRutForMatch& road) {
  delete m_pNetRut;
  m_pNetRut = road.Clone();
  return m_pNetRut ? 1 : 0;
}

CRutFullInfo* CRutFullInfo::Clone() const {
  // Without a net road there is nothing complete to copy, and a copy that fails halfway is deleted
  // whole.
  if (!m_pNetRut) return nullptr;
  CRutFullInfo* copy = new CRutFullInfo(GetRutIDValue());
  if (!copy) return nullptr;
  if (!CopyDataToObj(copy) || !copy->CopyFromNetRut(*m_pNetRut)) {
    delete copy;
    return nullptr;
  }
  for (int i = 0; i < kUserValues; ++i) copy->m_nUser[i] = m_nUser[i];
  return copy;
}

void CRutFullInfo::DeleteFullInfo(CRutFullInfo* info) { delete info; }

}  // namespace sde
