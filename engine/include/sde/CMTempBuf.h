/*
 * CMTempBuf.h — a reusable scratch array from the engine heap, for drawers
 * and the cursor search that thin points into a local buffer per call.
 *
 * GetBuf hands out the current memory when it is big enough, else replaces
 * it (old contents are not kept).  The requested size is recorded even when
 * the allocation fails, so later requests up to that size answer null too:
 * callers test the pointer every time.
 *
 * Units: bytes.  Threads: one owner; no locks.
 */
#ifndef SDE_CMTEMPBUF_H
#define SDE_CMTEMPBUF_H

#include <cstdint>

namespace sde {

struct CMTempBuf {
  void* m_pBuf = nullptr;
  int32_t m_nSize = 0;

  CMTempBuf() = default;
  CMTempBuf(const CMTempBuf&) = delete;
  CMTempBuf& operator=(const CMTempBuf&) = delete;
  ~CMTempBuf() { Release(); }

  /* At least n bytes (n >= 0), or null when the engine heap refused them. */
  void* GetBuf(int32_t n);
  /* Frees the memory, if any, and forgets the size (also a failed one);
   * the next GetBuf allocates again. */
  void Release();
};

}  // namespace sde

#endif  // SDE_CMTEMPBUF_H
