/*
 * CNameMatchVec.cpp — see CNameMatchVec.h.
 */
#include "search/results/CNameMatchVec.h"

#include <cwchar>

#include "sde/EngineHeap.h"

namespace sde {

// Keeps one flag per name character on the engine heap: marking creates the cleared vector on
// demand, and the name length is capped to what its uint8_t size can hold.
CNameMatchVec::~CNameMatchVec() { EngineHeapFree(m_pVec); }

bool CNameMatchVec::Ensure(uint8_t len) {
  if (m_pVec) return true;
  if (len == 0) return false;
  m_pVec = static_cast<bool*>(EngineHeapAlloc(len));
  if (!m_pVec) return false;
  for (uint8_t i = 0; i < len; ++i) m_pVec[i] = false;
  m_nLen = len;
  return true;
}

bool CNameMatchVec::Mark(uint8_t len, int32_t start, int32_t count) {
  if (!Ensure(len)) return false;
  for (int32_t i = 0; i < count; ++i) {
    // Summed in 64 bits, so a start near the int32_t maximum is refused instead of overflowing.
    const int64_t pos = static_cast<int64_t>(start) + i;
    if (pos < 0 || pos >= m_nLen) return false;
    m_pVec[pos] = true;
  }
  return true;
}

uint8_t NameMatchLength(const wchar_t* name) {
  if (!name) return 0;
  const size_t n = std::wcslen(name);
  return static_cast<uint8_t>(n > 255 ? 255 : n);
}

}  // namespace sde
