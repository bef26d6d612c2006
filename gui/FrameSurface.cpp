/*
 * FrameSurface.cpp — see FrameSurface.h.
 */
#include "FrameSurface.h"

#include <cstring>

#include "UApplication.h"

namespace gui {

// Any early return leaves the handles not yet made null, so ok() is false and the destructor frees
// only what exists.
FrameSurface::FrameSurface(int width, int height) {
  IUMainFrame* frame = GetApplication() ? GetMainFrame() : nullptr;
  if (!frame || width <= 0 || height <= 0) return;
  // The frame's header with its three colour masks, resized.
  struct {
    BITMAPINFO info;
    // BITMAPINFO itself has room for one mask; these two must follow it directly.
    RGBQUAD moreMasks[2];
  } bmi;
  std::memcpy(&bmi, &frame->GetBM(), sizeof(bmi));
  bmi.info.bmiHeader.biWidth = width;
  // A negative height makes the rows run top-down.
  bmi.info.bmiHeader.biHeight = -height;
  m_dc = CreateCompatibleDC(frame->GetScreenDC());
  if (!m_dc) return;
  void* bits = nullptr;
  m_bmp = CreateDIBSection(m_dc, &bmi.info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!m_bmp) return;
  m_old = SelectObject(m_dc, m_bmp);
  PatBlt(m_dc, 0, 0, width, height, BLACKNESS);
}

FrameSurface::~FrameSurface() {
  // GDI does not delete a bitmap still selected into a DC, so the displaced one goes back first.
  if (m_dc && m_old) SelectObject(m_dc, m_old);
  if (m_bmp) DeleteObject(m_bmp);
  if (m_dc) DeleteDC(m_dc);
}

void FrameSurface::Release(HDC& dc, HBITMAP& bmp, HGDIOBJ& old) {
  dc = m_dc;
  bmp = m_bmp;
  old = m_old;
  // Nulling the members leaves the cleanup to the caller.
  m_dc = nullptr;
  m_bmp = nullptr;
  m_old = nullptr;
}

void DarkenRect(HDC target, int x, int y, int width, int height, int opacity) {
  FrameSurface black(width, height);
  if (!black.ok()) return;
  // Only the low byte counts: 255 is solid black, 256 wraps to 0.
  BLENDFUNCTION bf = {AC_SRC_OVER, 0, static_cast<BYTE>(opacity & 0xFF), 0};
  AlphaBlend(target, x, y, width, height, black.dc(), 0, 0, width, height, bf);
}

}  // namespace gui
