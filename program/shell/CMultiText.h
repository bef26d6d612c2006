/*
 * CMultiText.h — a label of several independently placed lines, each with
 * its own rectangle, text format and font size; every title bar of the
 * program is one.
 *
 * The line count is fixed by the first setter that receives an array; each
 * setter ignores a null array or a count of 0, and replaces its previous
 * array (a copy of the n entries given).  A line without a rectangle (or
 * with right = 0) uses the control's rectangle, without a size 17, without
 * a format 12 (centred).  Rectangles in screen pixels; formats are
 * FT_DrawText flags; the text colour 0xRRGGBB (default black).
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_SHELL_CMULTITEXT_H
#define PROGRAM_SHELL_CMULTITEXT_H

#include <string>
#include <vector>

#include "Text.h"

class CMultiText : public CText {
 public:
  void Describe(TWidgetTexts& out) override {
    out.kind = "title";
    for (int i = 0; i < m_nCount && i < static_cast<int>(m_texts.size()); ++i) out.texts.push_back(m_texts[i]);
  }
  int Paint(HDC hdc) override;

  void SetTexts(const wchar_t* const* texts, int n);
  void SetRects(const RECT* rects, int n);
  void SetFormats(const unsigned* formats, int n);
  void SetFontSizes(const int* sizes, int n);
  void SetTextColor(int rgb) { m_nColor = rgb; }

  int GetLineCount() const { return m_nCount; }
  const std::vector<std::wstring>& GetTexts() const { return m_texts; }

 private:
  /* False for an empty array; fixes the count on the first array. */
  bool Take(const void* array, int n);

  std::vector<std::wstring> m_texts;
  std::vector<RECT> m_rects;
  std::vector<unsigned> m_formats;
  std::vector<int> m_sizes;
  int m_nCount = 0;
  int m_nColor = 0;
};

#endif  // PROGRAM_SHELL_CMULTITEXT_H
