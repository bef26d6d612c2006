/*
 * CIconItemCtrl.cpp — see CIconItemCtrl.h.
 */
#include "CIconItemCtrl.h"

#include <algorithm>

#include "BaseList.h"
#include "GuiDraw.h"
#include "ListCtrl.h"

namespace {

// Icon tiles of the grids are 32 x 32; a smaller tile is drawn scaled up to
// that size, so no item of a grid shows a half-sized icon.
constexpr int kTileSide = 32;
// The widgets' text size where the item sets none.
constexpr unsigned long kDefaultCaptionSize = 17;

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
  // All captions of the grid in one size; a caption too wide at the
  // smallest size takes two lines, the first above the usual one.
  const RECT field = CaptionField();
  const int size = GridCaptionSize();
  const size_t space = SplitAt();
  if (space == std::wstring::npos) {
    DrawCaptionLine(hdc, m_caption, field, size);
    return 1;
  }
  WholeTextScope lines(*this, m_caption);
  DrawCaptionLine(hdc, m_caption.substr(0, space), RECT{field.left, field.top - kCaptionHeight, field.right, field.top},
                  size);
  DrawCaptionLine(hdc, m_caption.substr(space + 1), field, size);
  return 1;
}

RECT CIconItemCtrl::CaptionField() {
  RECT r;
  GetRect(r);
  return RECT{r.left + m_nCaptionMargin, r.bottom - kCaptionHeight, r.right - m_nCaptionMargin, r.bottom};
}

size_t CIconItemCtrl::SplitAt() {
  const RECT field = CaptionField();
  size_t space = std::wstring::npos;
  if (TextWidth(m_caption, kSmallestFitSize) <= field.right - field.left) return space;
  // At the space nearest the caption's middle.
  const size_t middle = m_caption.size() / 2;
  for (size_t i = 0; i < m_caption.size(); ++i) {
    if (m_caption[i] != L' ') continue;
    const size_t d = i > middle ? i - middle : middle - i;
    if (space == std::wstring::npos || d < (space > middle ? space - middle : middle - space)) space = i;
  }
  return space;
}

int CIconItemCtrl::CaptionSize() {
  const unsigned long wanted = StyleOr(STYLE_FONT_SIZE, kDefaultCaptionSize);
  const RECT field = CaptionField();
  const int width = field.right - field.left;
  // Every item of the grid asks every other at each paint: the size is
  // measured again only when the caption, its field or its font changed.
  if (m_sized.caption == m_caption && m_sized.width == width && m_sized.wanted == wanted) return m_sized.size;
  const size_t space = SplitAt();
  const int size =
      space == std::wstring::npos
          ? FittingFontSize(m_caption.c_str(), width, static_cast<int>(wanted))
          : std::min(FittingFontSize(m_caption.substr(0, space).c_str(), width, static_cast<int>(wanted)),
                     FittingFontSize(m_caption.substr(space + 1).c_str(), width, static_cast<int>(wanted)));
  m_sized = {m_caption, width, wanted, size};
  return size;
}

int CIconItemCtrl::GridCaptionSize() {
  int size = CaptionSize();
  auto* grid = dynamic_cast<CListCtrl*>(GetOwner());
  for (int i = 0; grid && i < grid->GetItemCount(); ++i) {
    auto* item = dynamic_cast<CIconItemCtrl*>(grid->GetItemAt(i));
    if (item && item != this && !item->m_bFullImage && !item->m_caption.empty())
      size = std::min(size, item->CaptionSize());
  }
  return size;
}

void CIconItemCtrl::DrawCaptionLine(HDC hdc, const std::wstring& text, const RECT& field, int size) {
  const unsigned long wanted = StyleOr(STYLE_FONT_SIZE, kDefaultCaptionSize);
  SetStyle(STYLE_FONT_SIZE, static_cast<unsigned long>(size));
  DrawNormalText(hdc, text.c_str(), field);
  SetStyle(STYLE_FONT_SIZE, wanted);
}
