/*
 * CPaintMemo.h — remembers one paint of a screen rectangle: the pixels the
 * rectangle held before, a key naming everything else the paint reads (its
 * texts, states and sizes), and the pixels it held after.  When the same
 * rectangle holds the same pixels and the key is the same, the paint would
 * give the same pixels again, so the remembered result is copied back
 * instead.  The map screens paint their data cells through it on every
 * cursor step and tick, while the cells rarely change, and the browse
 * screen its readout's darkened band and title.
 *
 * The rectangle's pixels are compared whole, so a paint that blends over
 * what lies beneath (the cells' translucent background) is replayed only
 * once it has reached the same starting pixels.
 *
 * Pixels: 16-bit 565, as the screen's surfaces; a target of another depth
 * is always painted.  Rectangles in the target's coordinates, clipped by
 * the caller to the target.
 *
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_MAPNAV_MAP_CPAINTMEMO_H
#define PROGRAM_MAPNAV_MAP_CPAINTMEMO_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/Gdi.h"

class CPaintMemo {
 public:
  CPaintMemo() = default;
  ~CPaintMemo();
  CPaintMemo(const CPaintMemo&) = delete;
  CPaintMemo& operator=(const CPaintMemo&) = delete;

  /* Paints rect of hdc with paint, or copies back the last result when
   * rect holds what it held before the last paint and key is the last
   * key.  True when the result was copied back. */
  bool Paint(HDC hdc, const RECT& rect, const std::wstring& key, const std::function<void()>& paint);
  /* The next Paint paints. */
  void Forget() { m_bValid = false; }

 private:
  struct Block {
    HBITMAP bitmap = nullptr;
    HDC dc = nullptr;
    HGDIOBJ old = nullptr;
    void* bits = nullptr;
  };
  bool Fit(int width, int height);
  /* The first row of rect in the pixels of surface (selected into hdc)
   * and the step to the next, when they can be read there. */
  static bool InPlace(HDC hdc, HGDIOBJ surface, const RECT& rect, const uint8_t** first, ptrdiff_t* step);
  void Free();
  static bool Make(Block& block, int width, int height);
  static void Free(Block& block);

  Block m_seen;    // the rectangle as this paint found it
  Block m_before;  // the rectangle before the remembered paint
  Block m_after;   // the rectangle after it
  int m_width = 0, m_height = 0;
  RECT m_rect{};
  HDC m_hdc = nullptr;
  std::wstring m_key;
  bool m_bValid = false;
  bool m_bSame = false;  // the remembered paint changed no pixel
};

#endif  // PROGRAM_MAPNAV_MAP_CPAINTMEMO_H
