/*
 * Progress.h — CProgress, a horizontal progress bar with its percentage
 * centred over it.  Not focusable; takes no keys.  GUI thread only.
 */
#ifndef GUI_PROGRESS_H
#define GUI_PROGRESS_H

#include "Widget.h"

class CProgress : public CControl {
 public:
  void Describe(TWidgetTexts& out) override {
    out.kind = "progress";
    out.texts = {std::to_wstring(m_nValue)};
  }
  CProgress();
  ~CProgress() override = default;

  /* Background, style 14 as overlay, the bar and "<n>%".  A range with
   * maximum <= minimum shows an empty bar and "0%". */
  int Paint(HDC hdc) override;

  /* Store only; the next paint shows them. */
  void SetValue(int value) { m_nValue = value; }
  void SetRange(int minimum, int maximum) {
    m_nMin = minimum;
    m_nMax = maximum;
  }
  void SetColor(COLORREF color) { m_color = color; }
  /* Clamped into the range by the last paint. */
  int GetValue() const { return m_nValue; }

 private:
  int m_nValue = 50;
  int m_nMin = 0;
  int m_nMax = 100;
  COLORREF m_color = 0xFF0000;
};

#endif  // GUI_PROGRESS_H
