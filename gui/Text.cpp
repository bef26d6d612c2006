/*
 * Text.cpp — see Text.h.
 */
#include "Text.h"

namespace {
// Draws a widget's title inside its background plate, on one line or wrapped as its styles say,
// with margins counted as 0 when unset.
long StyleOrZero(const CWidget& w, unsigned long key) {
  unsigned long v = 0;
  return w.GetStyle(key, v) ? static_cast<long>(v) : 0;
}
}  // namespace

void CText::SetTitle(const wchar_t* text) {
  m_hasTitle = text != nullptr;
  m_title = text ? text : L"";
}

int CText::Paint(HDC hdc) {
  DrawBackGround(hdc);
  RECT r;
  GetRect(r);
  const LONG mx = static_cast<LONG>(StyleOrZero(*this, STYLE_TEXT_MARGIN_X));
  const LONG my = static_cast<LONG>(StyleOrZero(*this, STYLE_TEXT_MARGIN_Y));
  const RECT inner = InsidePlate(RECT{r.left + mx, r.top + my, r.right - mx, r.bottom - my});
  // The background is already drawn here, so a null title still leaves the plate on screen.
  if (!m_hasTitle) return 1;
  if (StyleOrZero(*this, STYLE_TEXT_MULTILINE))
    DrawMultiText(hdc, m_title.c_str(), inner, 0, true);
  else
    DrawNormalText(hdc, m_title.c_str(), inner);
  return 1;
}
