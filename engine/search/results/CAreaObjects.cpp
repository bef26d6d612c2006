/*
 * CAreaObjects.cpp — see CAreaObjects.h.
 */
#include "search/results/CAreaObjects.h"

#include <cwchar>

#include "sde/EngineHeap.h"

namespace sde {

// Builds city and POI class results, and gives a city its own heap copy of the name together with
// a match vector sized from that name.
CBigClassObject::CBigClassObject(int8_t number, const wchar_t* name)
    : m_nClass(number), m_strName(name) {
  m_layers.set_step(8);
}

CBigClassObject::CBigClassObject(int8_t number, const wchar_t* name, const uint8_t* first,
                                 const uint8_t* last)
    : CBigClassObject(number, name) {
  if (first && last && first < last) m_layers.assign(first, last);
}

CCityObject::CCityObject(uint32_t code, const wchar_t* name)
    : m_nCode(code), m_pName(nullptr), m_nNameLen(NameMatchLength(name)) {
  if (!name) return;
  // n counts the closing NUL, so wmemcpy copies it along with the text.
  const size_t n = std::wcslen(name) + 1;
  m_pName = static_cast<wchar_t*>(EngineHeapAlloc(n * sizeof(wchar_t)));
  if (m_pName) std::wmemcpy(m_pName, name, n);
}

CCityObject::~CCityObject() { EngineHeapFree(m_pName); }

bool CCityObject::SetNameMatchVec(int32_t start, int32_t count, int32_t unused) {
  (void)unused;
  // Built from null or with a failed name copy, the city has no characters to mark.
  if (!m_pName) return false;
  return m_match.Mark(m_nNameLen, start, count);
}

}  // namespace sde
