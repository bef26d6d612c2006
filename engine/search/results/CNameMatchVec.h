/*
 * CNameMatchVec.h — the name-match vector the result classes share: one
 * bool per character of a name (at most 255), allocated on the engine heap,
 * all false, on the first mark; marks are only ever added.
 */
#ifndef SEARCH_RESULTS_CNAMEMATCHVEC_H
#define SEARCH_RESULTS_CNAMEMATCHVEC_H

#include <cstdint>

namespace sde {

class CNameMatchVec {
 public:
  CNameMatchVec() = default;
  ~CNameMatchVec();
  CNameMatchVec(const CNameMatchVec&) = delete;
  CNameMatchVec& operator=(const CNameMatchVec&) = delete;

  /* Allocates the vector of `len` elements when missing; false when the
   * allocation fails (or len is 0). */
  bool Ensure(uint8_t len);
  /* Ensures the vector, then marks count positions from start; false at the
   * first position outside [0, len) (marks before it stay) or when the
   * vector cannot be allocated.  A count of 0 or less marks nothing. */
  bool Mark(uint8_t len, int32_t start, int32_t count);
  const bool* Get() const { return m_pVec; }
  /* Exchanges the vectors of two holders (each keeps one owner). */
  void Swap(CNameMatchVec& other) {
    bool* v = m_pVec;
    m_pVec = other.m_pVec;
    other.m_pVec = v;
    const uint8_t n = m_nLen;
    m_nLen = other.m_nLen;
    other.m_nLen = n;
  }

 private:
  bool* m_pVec = nullptr;
  uint8_t m_nLen = 0;
};

/* Length of a name as the vector holds it: characters up to the NUL,
 * capped at 255; 0 for null. */
uint8_t NameMatchLength(const wchar_t* name);

}  // namespace sde

#endif  // SEARCH_RESULTS_CNAMEMATCHVEC_H
