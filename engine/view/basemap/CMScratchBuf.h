/*
 * CMScratchBuf.h — a grow-only scratch buffer from the engine heap, for
 * the compressed and inflated layer data of the display-block loader and
 * the block drawer's point arrays.
 *
 * GetBuf(n) returns the buffer as it is when n is not above the capacity;
 * a larger request frees the old buffer (contents are not kept) and takes
 * n rounded up to a multiple of 4 bytes.  When that allocation fails the
 * buffer is left empty with capacity 0 and null is returned.
 *
 * Units: bytes.  Threads: one owner; no locks.
 */
#ifndef VIEW_BASEMAP_CMSCRATCHBUF_H
#define VIEW_BASEMAP_CMSCRATCHBUF_H

#include <cstddef>

namespace sde {

class CMScratchBuf {
 public:
  CMScratchBuf() : m_nCapacity(0), m_pData(nullptr) {}
  ~CMScratchBuf() { Release(); }
  CMScratchBuf(const CMScratchBuf&) = delete;
  CMScratchBuf& operator=(const CMScratchBuf&) = delete;

  /* At least n bytes, or null when the engine heap refused them. */
  void* GetBuf(size_t n);
  void Release();
  size_t GetCapacity() const { return m_nCapacity; }
  void* GetData() const { return m_pData; }

 private:
  size_t m_nCapacity;
  void* m_pData;
};

}  // namespace sde

#endif  // VIEW_BASEMAP_CMSCRATCHBUF_H
