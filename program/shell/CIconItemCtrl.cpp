/*
 * CIconItemCtrl.cpp — see CIconItemCtrl.h.
 */
#include "CIconItemCtrl.h"

#include "GuiDraw.h"

namespace {

void Blend(HBITMAP bmp, HDC hdc, const RECT& r, unsigned placement) {
  if (bmp) SafeAlphaBlend(bmp, hdc, r.left, r.top, r.right - r.left, r.bottom - r.top, placement);
}

}  // namespace

int CIconItemCtrl::Paint(HDC hdc) {
  RECT r;
  GetRect(r);
  const bool active = GetStateActive() != 0;
  if (m_bFullImage) {
    HBITMAP bmp = active ? m_active : m_normal;
    if (!GetStateEnable() && m_disabled) bmp = m_disabled;
    Blend(bmp, hdc, r, 136);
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
