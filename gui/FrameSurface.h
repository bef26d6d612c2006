/*
 * FrameSurface.h — scratch surfaces in the main frame's pixel format, for
 * the menu's slide-in and the dimmed backdrops.  Internal to the library.
 */
#ifndef GUI_FRAMESURFACE_H
#define GUI_FRAMESURFACE_H

#include "platform/Gdi.h"

namespace gui {

/* A memory DC with a 16-bit surface of the frame's format; both are
 * released with the object.  ok() is false when either could not be made
 * (no frame, no memory). */
class FrameSurface {
 public:
  FrameSurface(int width, int height);
  ~FrameSurface();
  FrameSurface(const FrameSurface&) = delete;
  FrameSurface& operator=(const FrameSurface&) = delete;

  bool ok() const { return m_dc != nullptr && m_bmp != nullptr; }
  HDC dc() const { return m_dc; }
  /* Hands the DC and its bitmap over (with the bitmap it displaced); the
   * object then releases nothing. */
  void Release(HDC& dc, HBITMAP& bmp, HGDIOBJ& old);

 private:
  HDC m_dc = nullptr;
  HBITMAP m_bmp = nullptr;
  HGDIOBJ m_old = nullptr;
};

/* Blends black over (x, y, width, height) of the target with a constant
 * opacity of 0..255.  Never touches the frame's saved surface. */
void DarkenRect(HDC target, int x, int y, int width, int height, int opacity);

/* The transition pause (the platform's Sleep unless a test hook is set). */
void Pause(DWORD ms);

}  // namespace gui

#endif  // GUI_FRAMESURFACE_H
