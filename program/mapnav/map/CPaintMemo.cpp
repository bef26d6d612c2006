/*
 * CPaintMemo.cpp — see CPaintMemo.h.
 */
#include "CPaintMemo.h"

#include <cstring>
#include <utility>

#include "platform/Window.h"

CPaintMemo::~CPaintMemo() { Free(); }

bool CPaintMemo::Make(Block& block, int width, int height) {
  struct {
    BITMAPINFOHEADER h;
    DWORD masks[3];
  } bi{};
  bi.h.biSize = sizeof(BITMAPINFOHEADER);
  bi.h.biWidth = width;
  bi.h.biHeight = -height;
  bi.h.biPlanes = 1;
  bi.h.biBitCount = 16;
  bi.h.biCompression = BI_BITFIELDS;
  bi.masks[0] = 0xF800;
  bi.masks[1] = 0x07E0;
  bi.masks[2] = 0x001F;
  block.bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, &block.bits, nullptr, 0);
  block.dc = block.bitmap ? CreateCompatibleDC(nullptr) : nullptr;
  block.old = block.dc ? SelectObject(block.dc, block.bitmap) : nullptr;
  if (block.bitmap && block.dc && block.old && block.bits) return true;
  Free(block);
  return false;
}

void CPaintMemo::Free(Block& block) {
  if (block.dc) {
    if (block.old) SelectObject(block.dc, block.old);
    DeleteDC(block.dc);
  }
  if (block.bitmap) DeleteObject(block.bitmap);
  block = Block{};
}

void CPaintMemo::Free() {
  Free(m_seen);
  Free(m_before);
  Free(m_after);
  m_width = m_height = 0;
  m_bValid = false;
}

bool CPaintMemo::Fit(int width, int height) {
  if (width == m_width && height == m_height && m_seen.dc) return true;
  Free();
  if (!Make(m_seen, width, height) || !Make(m_before, width, height) || !Make(m_after, width, height)) {
    Free();
    return false;
  }
  m_width = width;
  m_height = height;
  return true;
}

bool CPaintMemo::Paint(HDC hdc, const RECT& rect, const std::wstring& key, const std::function<void()>& paint) {
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  BITMAP target = {};
  HGDIOBJ surface = GetCurrentObject(hdc, OBJ_BITMAP);
  const bool usable = width > 0 && height > 0 && surface && GetObject(surface, sizeof(target), &target) &&
                      target.bmBitsPixel == 16 && Fit(width, height) &&
                      BitBlt(m_seen.dc, 0, 0, width, height, hdc, rect.left, rect.top, SRCCOPY);
  if (!usable) {
    m_bValid = false;
    paint();
    return false;
  }
  // Rows of a 16-bit DIB are padded to 4 bytes; the padding is never
  // written, and the same in every block.
  const size_t bytes = static_cast<size_t>((width * 2 + 3) & ~3) * height;
  // A paint that left the pixels as it found them (the steady state of an
  // unchanged strip) needs nothing copied back.
  if (m_bValid && hdc == m_hdc && EqualRect(&rect, &m_rect) && key == m_key &&
      std::memcmp(m_seen.bits, m_before.bits, bytes) == 0 &&
      (m_bSame || BitBlt(hdc, rect.left, rect.top, width, height, m_after.dc, 0, 0, SRCCOPY)))
    return true;
  paint();
  std::swap(m_seen, m_before);
  m_bValid = BitBlt(m_after.dc, 0, 0, width, height, hdc, rect.left, rect.top, SRCCOPY) != 0;
  m_bSame = m_bValid && std::memcmp(m_before.bits, m_after.bits, bytes) == 0;
  m_hdc = hdc;
  m_rect = rect;
  m_key = key;
  return false;
}
