/*
 * CRgb24Canvas.h — clipped thick lines and filled rectangles drawn straight
 * into a buffer of 3-byte pixels: the scale bar's lines and the quick road
 * lines of a map being moved.
 *
 * Pixels: the first byte takes bits 16-23 of a colour, the second bits 8-15,
 * the third bits 0-7.  Rows are `pitch` bytes apart (negative for a
 * bottom-up buffer, whose row 0 is then the last in memory: pass its
 * address).  The clip rectangle is the whole canvas.
 *
 * Threads: one drawer at a time; the canvas does not own its pixels.
 */
#ifndef SDE_CRGB24CANVAS_H
#define SDE_CRGB24CANVAS_H

#include <cstdint>

namespace sde {

class CRgb24Canvas {
 public:
  void Init(uint8_t* pixels, int width, int height, int pitch);
  /* Cohen-Sutherland against the clip rectangle; the ends keep their
   * order.  False (ends unspecified) when the line misses it. */
  bool ClipLine(int& x0, int& y0, int& x1, int& y1) const;
  /* Inclusive rectangle, cut to the clip rectangle. */
  void FillRect(int left, int top, int right, int bottom, unsigned long colour);
  /* A w × w square brush stepped along the clipped line. */
  void DrawThickLine(int x0, int y0, int x1, int y1, unsigned long colour, int width);

  int Width() const { return m_nWidth; }
  int Height() const { return m_nHeight; }

 private:
  int OutCode(int x, int y) const;

  uint8_t* m_pPixels = nullptr;
  int m_nWidth = 0;
  int m_nHeight = 0;
  int m_nPitch = 0;
  int m_clipLeft = 0, m_clipTop = 0, m_clipRight = -1, m_clipBottom = -1;
};

}  // namespace sde

#endif  // SDE_CRGB24CANVAS_H
