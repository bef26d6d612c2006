/*
 * CRgb24Canvas.cpp — clipping, rectangle fill and the square-brush line.
 */
#include "sde/CRgb24Canvas.h"

#include <cstddef>
#include <cstdlib>
#include <utility>

namespace sde {

// Paints filled rectangles and square-brush lines into a caller's 24-bit buffer. Init keeps the
// pointer without copying pixels, so the buffer must outlive the drawing, and sets the inclusive
// clip box that the other methods rely on. A null buffer or non-positive size leaves a right or
// bottom edge of -1, which makes every fill empty. DrawThickLine shortens its centre line with
// ClipLine, then paints through FillRect, where the pixels are written.
void CRgb24Canvas::Init(uint8_t* pixels, int width, int height, int pitch) {
  m_pPixels = pixels;
  m_nWidth = pixels && width > 0 ? width : 0;
  m_nHeight = pixels && height > 0 ? height : 0;
  m_nPitch = pitch;
  m_clipLeft = 0;
  m_clipTop = 0;
  m_clipRight = m_nWidth - 1;
  m_clipBottom = m_nHeight - 1;
}

int CRgb24Canvas::OutCode(int x, int y) const {
  int code = 0;
  if (x < m_clipLeft) {
    code |= 1;
  } else if (x > m_clipRight) {
    code |= 2;
  }
  if (y < m_clipTop) {
    code |= 4;
  } else if (y > m_clipBottom) {
    code |= 8;
  }
  return code;
}

bool CRgb24Canvas::ClipLine(int& x0, int& y0, int& x1, int& y1) const {
  if (m_nWidth <= 0 || m_nHeight <= 0) return false;
  int c0 = OutCode(x0, y0), c1 = OutCode(x1, y1);
  for (;;) {
    if ((c0 | c1) == 0) return true;
    // Both ends lie beyond the same side, so no part of the line can cross the box.
    if (c0 & c1) return false;
    const int code = c0 ? c0 : c1;
    // 64-bit products: far-away ends must not overflow.
    const int64_t dx = static_cast<int64_t>(x1) - x0, dy = static_cast<int64_t>(y1) - y0;
    int64_t x, y;
    // The divisor cannot be zero: the other end is not beyond this side, so the two differ in this
    // coordinate. With a 12-pixel width, (-10,3) to (20,3) first moves x0 to 0, then x1 to 11.
    if (code & (1 | 2)) {
      const int edge = (code & 1) ? m_clipLeft : m_clipRight;
      x = edge;
      y = y0 + dy * (edge - static_cast<int64_t>(x0)) / dx;
    } else {
      const int edge = (code & 4) ? m_clipTop : m_clipBottom;
      y = edge;
      x = x0 + dx * (edge - static_cast<int64_t>(y0)) / dy;
    }
    if (code == c0) {
      x0 = static_cast<int>(x);
      y0 = static_cast<int>(y);
      c0 = OutCode(x0, y0);
    } else {
      x1 = static_cast<int>(x);
      y1 = static_cast<int>(y);
      c1 = OutCode(x1, y1);
    }
  }
}

void CRgb24Canvas::FillRect(int left, int top, int right, int bottom, unsigned long colour) {
  if (left > m_clipRight || top > m_clipBottom || right < m_clipLeft || bottom < m_clipTop) return;
  if (left < m_clipLeft) left = m_clipLeft;
  if (top < m_clipTop) top = m_clipTop;
  if (right > m_clipRight) right = m_clipRight;
  if (bottom > m_clipBottom) bottom = m_clipBottom;
  const uint8_t b0 = static_cast<uint8_t>(colour >> 16), b1 = static_cast<uint8_t>(colour >> 8),
                b2 = static_cast<uint8_t>(colour);
  for (int y = top; y <= bottom; ++y) {
    uint8_t* p = m_pPixels + static_cast<ptrdiff_t>(y) * m_nPitch + static_cast<ptrdiff_t>(left) * 3;
    for (int x = left; x <= right; ++x, p += 3) {
      p[0] = b0;
      p[1] = b1;
      p[2] = b2;
    }
  }
}

void CRgb24Canvas::DrawThickLine(int x0, int y0, int x1, int y1, unsigned long colour, int width) {
  if (width < 1) width = 1;
  if (!ClipLine(x0, y0, x1, y1)) return;
  // Going left to right lets the sloped loops only increase x; ystep carries the direction of y.
  if (x0 > x1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  // An even width reaches one pixel further left and up: width 2 at x0 covers x0-1 and x0.
  const int half = width / 2;
  if (x0 == x1) {
    FillRect(x0 - half, y0 < y1 ? y0 : y1, x0 - half + width - 1, y0 < y1 ? y1 : y0, colour);
    return;
  }
  if (y0 == y1) {
    FillRect(x0, y0 - half, x1, y0 - half + width - 1, colour);
    return;
  }
  const int dx = x1 - x0, dy = std::abs(y1 - y0), ystep = y1 > y0 ? 1 : -1;
  int x = x0 - half, y = y0 - half;
  FillRect(x, y, x + width - 1, y + width - 1, colour);
  // The longer axis steps on each pass and err tells when the other follows. From (2,0) to (4,7)
  // err starts at -3, and x steps on reaching rows 2 and 6.
  if (dx < dy) {
    int err = 2 * dx - dy;
    for (int i = 0; i < dy; ++i) {
      y += ystep;
      if (err > 0) {
        ++x;
        err += 2 * (dx - dy);
      } else {
        err += 2 * dx;
      }
      FillRect(x, y, x + width - 1, y + width - 1, colour);
    }
  } else {
    int err = 2 * dy - dx;
    for (int i = 0; i < dx; ++i) {
      ++x;
      if (err > 0) {
        y += ystep;
        err += 2 * (dy - dx);
      } else {
        err += 2 * dy;
      }
      FillRect(x, y, x + width - 1, y + width - 1, colour);
    }
  }
}

}  // namespace sde
