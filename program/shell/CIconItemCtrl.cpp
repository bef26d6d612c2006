/*
 * CIconItemCtrl.cpp — see CIconItemCtrl.h.
 */
#include "CIconItemCtrl.h"

#include "BaseList.h"
#include "GuiDraw.h"

namespace {

constexpr COLORREF kDisabledText = 0xA0A0A0;

void Blend(HBITMAP bmp, HDC hdc, const RECT& r, unsigned placement) {
  if (bmp) SafeAlphaBlend(bmp, hdc, r.left, r.top, r.right - r.left, r.bottom - r.top, placement);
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
    SetStyle(STYLE_TEXT_COLOR, enabled ? 0 : kDisabledText);
    SetStyle(STYLE_TEXT_COLOR_ACTIVE, enabled ? 0xFFFFFF : kDisabledText);
    if (!m_caption.empty()) DrawNormalText(hdc, m_caption.c_str(), r);
    return 1;
  }
  const RECT picture{r.left, r.top, r.right, r.bottom - 17};
  if (active) Blend(m_active, hdc, picture, 136);
  Blend(m_normal, hdc, picture, 34);  // centred over the highlight
  // A wide caption is drawn a step smaller within the margins.
  if (!m_caption.empty())
    DrawNormalText(hdc, m_caption.c_str(),
                   RECT{r.left + m_nCaptionMargin, r.bottom - kCaptionHeight, r.right - m_nCaptionMargin, r.bottom});
  return 1;
}
