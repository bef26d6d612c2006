/*
 * CMultiText.cpp — see CMultiText.h.
 */
#include "CMultiText.h"

#include "GuiDraw.h"

// Keeps texts, rectangles, formats and sizes in separate arrays and draws line k from entry k of
// each. Every setter goes through Take, where the first accepted array fixes the count; Paint
// walks that count and uses a default where an array is too short. After two texts, an array of
// three sizes still gives two lines.
bool CMultiText::Take(const void* array, int n) {
  if (!array || n <= 0) return false;
  if (m_nCount == 0) m_nCount = n;
  return true;
}

void CMultiText::SetTexts(const wchar_t* const* texts, int n) {
  if (!Take(texts, n)) return;
  // A null text leaves an empty string in its slot, so later lines keep their index into the other
  // arrays.
  m_texts.assign(static_cast<size_t>(n), std::wstring());
  for (int i = 0; i < n; ++i)
    if (texts[i]) m_texts[static_cast<size_t>(i)] = texts[i];
}

void CMultiText::SetRects(const RECT* rects, int n) {
  if (Take(rects, n)) m_rects.assign(rects, rects + n);
}

void CMultiText::SetFormats(const unsigned* formats, int n) {
  if (Take(formats, n)) m_formats.assign(formats, formats + n);
}

void CMultiText::SetFontSizes(const int* sizes, int n) {
  if (Take(sizes, n)) m_sizes.assign(sizes, sizes + n);
}

int CMultiText::Paint(HDC hdc) {
  RECT r;
  GetRect(r);
  unsigned long back = 0;
  const bool backed = GetStyle(STYLE_BACK_BMP, back) && back;
  if (backed)
    SafeAlphaBlend(reinterpret_cast<HBITMAP>(back), hdc, r.left, r.top, r.right - r.left, r.bottom - r.top, 136);
  NotePlate(hdc, backed ? r : RECT{0, 0, 0, 0});
  if (m_texts.empty()) return 1;

  // Font size and text colour outlive this call, so both are saved here and put back after the
  // loop.
  int width = 0, height = 0;
  FT_GetFontSize(width, height);
  const int rgb = m_nColor;
  const COLORREF was = FT_SetTextColor(RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
  for (int i = 0; i < m_nCount; ++i) {
    const size_t k = static_cast<size_t>(i);
    // The count can exceed the texts when another setter came first.
    if (k >= m_texts.size() || m_texts[k].empty()) continue;
    // Inside the background's frame, when it has one.
    const RECT line = InsidePlate(k < m_rects.size() && m_rects[k].right != 0 ? m_rects[k] : r);
    const int size = k < m_sizes.size() && m_sizes[k] > 0 ? m_sizes[k] : 17;
    const unsigned format = k < m_formats.size() ? m_formats[k] : 12;
    const int fitting = format & 0x40 ? size : FittingFontSize(m_texts[k].c_str(), line.right - line.left, size);
    FT_SetFontSize(fitting, fitting);
    FT_DrawText(hdc, m_texts[k].c_str(), -1, line, format);
    NoteDrawnText(m_texts[k]);
  }
  FT_SetTextColor(was);
  FT_SetFontSize(width, height);
  return 1;
}
