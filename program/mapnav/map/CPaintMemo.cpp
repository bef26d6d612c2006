/*
 * CPaintMemo.cpp — see CPaintMemo.h.
 */
#include "CPaintMemo.h"

#include <cstring>
#include <utility>

#include "platform/Window.h"

// Paint drives everything here: Fit sizes three equal offscreen 565 blocks, the target's present
// pixels are compared with m_before, and a match replays m_after while a miss runs the callback
// and records both sides again. Because the blocks share one size and layout, they can be swapped
// and compared byte for byte. m_bValid guards the whole record; each failed step clears it or
// leaves it clear, so the next call paints.
CPaintMemo::~CPaintMemo() { Free(); }

// Expects an empty block, since the handles are overwritten without being freed. A partial failure
// releases whatever was made.
bool CPaintMemo::Make(Block& block, int width, int height) {
  struct {
    BITMAPINFOHEADER h;
    DWORD masks[3];
  } bi{};
  bi.h.biSize = sizeof(BITMAPINFOHEADER);
  bi.h.biWidth = width;
  // The negative height makes row 0 the top row, so y * blockStride finds row y.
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
    // GDI won't delete a bitmap that is still selected into a DC, so the old one goes back first.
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
  // Also clears m_bValid, so a result of another size is never replayed.
  Free();
  if (!Make(m_seen, width, height) || !Make(m_before, width, height) || !Make(m_after, width, height)) {
    Free();
    return false;
  }
  m_width = width;
  m_height = height;
  return true;
}

bool CPaintMemo::InPlace(HDC hdc, HGDIOBJ surface, const RECT& rect, const uint8_t** first, ptrdiff_t* step) {
  DIBSECTION ds = {};
  POINT origin = {};
  // GetObject fills a whole DIBSECTION only for a DIB section; the green mask 0x07E0 tells 565
  // from 555.
  if (GetObject(surface, sizeof(ds), &ds) != static_cast<int>(sizeof(ds)) || !ds.dsBm.bmBits ||
      ds.dsBm.bmBitsPixel != 16 || ds.dsBmih.biCompression != BI_BITFIELDS || ds.dsBitfields[1] != 0x07E0 ||
      !GetViewportOrgEx(hdc, &origin))
    return false;
  const int left = rect.left + origin.x, top = rect.top + origin.y, height = ds.dsBm.bmHeight;
  if (left < 0 || top < 0 || rect.right + origin.x > ds.dsBm.bmWidth || rect.bottom + origin.y > height)
    return false;
  // Bottom-up rows run backwards in memory: with height 320 and top 10, the first row is 309 and
  // the step is -stride.
  const bool topDown = ds.dsBmih.biHeight < 0;
  const ptrdiff_t stride = ds.dsBm.bmWidthBytes;
  *first = static_cast<const uint8_t*>(ds.dsBm.bmBits) + (topDown ? top : height - 1 - top) * stride + 2 * left;
  *step = topDown ? stride : -stride;
  return true;
}

bool CPaintMemo::Paint(HDC hdc, const RECT& rect, const std::wstring& key, const std::function<void()>& paint) {
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  BITMAP target = {};
  HGDIOBJ surface = GetCurrentObject(hdc, OBJ_BITMAP);
  if (width <= 0 || height <= 0 || !surface || !GetObject(surface, sizeof(target), &target) ||
      target.bmBitsPixel != 16 || !Fit(width, height)) {
    m_bValid = false;
    paint();
    return false;
  }
  // Rows of a 16-bit DIB are padded to 4 bytes; the padding is never
  // written, and the same in every block.
  const size_t rowBytes = static_cast<size_t>(width) * 2, blockStride = (rowBytes + 3) & ~size_t{3};
  // For example, width 45 gives 90 bytes a row, padded to 92; 20 rows make 1840 bytes.
  const size_t bytes = blockStride * height;
  const bool sameCall = m_bValid && hdc == m_hdc && EqualRect(&rect, &m_rect) && key == m_key;
  // The target's pixels are read in place where they can be (a 565 DIB
  // section, as the frames are), else through a copy.
  const uint8_t* first = nullptr;
  ptrdiff_t step = 0;
  const bool inPlace = InPlace(hdc, surface, rect, &first, &step);
  if (!inPlace && !BitBlt(m_seen.dc, 0, 0, width, height, hdc, rect.left, rect.top, SRCCOPY)) {
    m_bValid = false;
    paint();
    return false;
  }
  bool found = sameCall;
  const auto* before = static_cast<const uint8_t*>(m_before.bits);
  if (found && inPlace) {
    // Goes row by row because the target's stride may differ from the block's or be negative.
    for (int y = 0; found && y < height; ++y) found = std::memcmp(first + y * step, before + y * blockStride, rowBytes) == 0;
  } else if (found) {
    found = std::memcmp(m_seen.bits, m_before.bits, bytes) == 0;
  }
  // A paint that left the pixels as it found them (the steady state of an
  // unchanged strip) needs nothing copied back.
  if (found && (m_bSame || BitBlt(hdc, rect.left, rect.top, width, height, m_after.dc, 0, 0, SRCCOPY))) return true;
  // The starting pixels must be saved before paint() overwrites them.
  if (inPlace) {
    auto* keep = static_cast<uint8_t*>(m_before.bits);
    for (int y = 0; y < height; ++y) std::memcpy(keep + y * blockStride, first + y * step, rowBytes);
  } else {
    // m_seen already holds the copy, so swapping whole blocks saves it without moving pixels and
    // keeps each DC with its bitmap.
    std::swap(m_seen, m_before);
  }
  paint();
  m_bValid = BitBlt(m_after.dc, 0, 0, width, height, hdc, rect.left, rect.top, SRCCOPY) != 0;
  // When set, a later match returns without any copy back.
  m_bSame = m_bValid && std::memcmp(m_before.bits, m_after.bits, bytes) == 0;
  m_hdc = hdc;
  m_rect = rect;
  m_key = key;
  return false;
}
