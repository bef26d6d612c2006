/*
 * CMFieldDefs.cpp — owned field slots.
 *
 * Invariants: m_ppFields is null exactly when m_nLength is 0; every
 * non-null slot is owned.
 */
#include "sde/CMFieldDefs.h"

namespace sde {

CMFieldDefs::~CMFieldDefs() { Clear(); }

void CMFieldDefs::Clear() {
  for (int i = 0; i < m_nLength; ++i) delete m_ppFields[i];
  EngineHeapFree(m_ppFields);
  m_ppFields = nullptr;
  m_nLength = 0;
}

void CMFieldDefs::SetFieldCount(int n) {
  Clear();
  if (n <= 0) return;
  m_ppFields = static_cast<CMFieldDef**>(EngineHeapAlloc(sizeof(CMFieldDef*) * static_cast<size_t>(n)));
  if (!m_ppFields) return;
  for (int i = 0; i < n; ++i) m_ppFields[i] = nullptr;
  m_nLength = n;
}

int CMFieldDefs::AddField(CMFieldDef* field) {
  if (!field) return 0;
  for (int i = 0; i < m_nLength; ++i) {
    if (m_ppFields[i] == field) return 0;  // already held: storing it twice would free it twice
    if (!m_ppFields[i]) {
      m_ppFields[i] = field;
      return 1;
    }
  }
  return 0;
}

int CMFieldDefs::GetSizeToField(int n) const {
  if (!m_ppFields) return 0;
  if (n > m_nLength) n = m_nLength;
  int size = 0;
  for (int i = 0; i < n; ++i)
    if (m_ppFields[i]) size += CMFieldDef::GetValueSize(m_ppFields[i]->GetFieldType());
  return size;
}

}  // namespace sde
