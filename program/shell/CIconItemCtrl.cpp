/*
 * CIconItemCtrl.cpp — see CIconItemCtrl.h.
 */
#include "CIconItemCtrl.h"

#include <algorithm>

#include "BaseList.h"
#include "GuiDraw.h"

namespace {

// Icon tiles of the grids are 32 x 32; a smaller tile is drawn scaled up to
// that size, so no item of a grid shows a half-sized icon.
constexpr int kTileSide = 32;

void Blend(HBITMAP bmp, HDC hdc, const RECT& r, unsigned placement) {
  if (bmp) SafeAlphaBlend(bmp, hdc, r.left, r.top, r.right - r.left, r.bottom - r.top, placement);
}

int BitmapSide(HBITMAP b) {
  BITMAP info = {};
  return (b && GetObject(b, sizeof(info), &info)) ? std::max<int>(info.bmWidth, info.bmHeight) : 0;
}

// The width of text at a font size, the size in force kept.
int TextWidth(const std::wstring& text, int size) {
  int w = 0, h = 0;
  FT_GetFontSize(w, h);
  FT_SetFontSize(size, size);
  RECT measured = {};
  FT_GetTextRect(text.c_str(), measured);
  FT_SetFontSize(w, h);
  return measured.right - measured.left;
}

}  // namespace

int CIconItemCtrl::Paint(HDC hdc) {
  RECT r;
  GetRect(r);
  const bool active = GetStateActive() != 0;
  if (m_bFullImage) {
    // A key: the one the keys act on is a plate of the list selection's
    // blue with white text; a key that cannot be pressed keeps its plate
    // with grey text.
    const bool enabled = GetStateEnable() != 0;
    HBITMAP bmp = active ? m_active : m_normal;
    if (!enabled && m_disabled) bmp = m_disabled;
    Blend(bmp, hdc, r, 136);
    if (active) {
      HBRUSH blue = CreateSolidBrush(kListHighlight);
      const RECT plate{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
      FillRect(hdc, &plate, blue);
      DeleteObject(blue);
    }
    SetStyle(STYLE_TEXT_COLOR, enabled ? 0 : kDisabledGrey);
    SetStyle(STYLE_TEXT_COLOR_ACTIVE, enabled ? 0xFFFFFF : kDisabledGrey);
    if (!m_caption.empty()) DrawNormalText(hdc, m_caption.c_str(), r);
    return 1;
  }
  const RECT picture{r.left, r.top, r.right, r.bottom - 17};
  if (active) Blend(m_active, hdc, picture, 136);
  const int side = BitmapSide(m_normal);
  if (side > 0 && side < kTileSide) {
    const int left = (picture.left + picture.right - kTileSide) / 2, top = (picture.top + picture.bottom - kTileSide) / 2;
    Blend(m_normal, hdc, RECT{left, top, left + kTileSide, top + kTileSide}, 136);
  } else {
    Blend(m_normal, hdc, picture, 34);  // centred over the highlight
  }
  if (m_caption.empty()) return 1;
  // A wide caption is drawn a step smaller within the margins; one still
  // too wide at the smallest size takes two lines, broken at the space
  // nearest its middle, the first line above the usual one.
  const RECT field{r.left + m_nCaptionMargin, r.bottom - kCaptionHeight, r.right - m_nCaptionMargin, r.bottom};
  size_t space = std::wstring::npos;
  if (TextWidth(m_caption, kSmallestFitSize) > field.right - field.left) {
    const size_t middle = m_caption.size() / 2;
    for (size_t i = 0; i < m_caption.size(); ++i) {
      if (m_caption[i] != L' ') continue;
      const size_t d = i > middle ? i - middle : middle - i;
      if (space == std::wstring::npos || d < (space > middle ? space - middle : middle - space)) space = i;
    }
  }
  if (space == std::wstring::npos) {
    DrawNormalText(hdc, m_caption.c_str(), field);
    return 1;
  }
  WholeTextScope lines(*this, m_caption);
  DrawNormalText(hdc, m_caption.substr(0, space).c_str(),
                 RECT{field.left, field.top - kCaptionHeight, field.right, field.top});
  DrawNormalText(hdc, m_caption.substr(space + 1).c_str(), field);
  return 1;
}
