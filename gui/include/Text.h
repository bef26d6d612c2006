/*
 * Text.h — CText, a static label on one line or over several (style 22).
 * Not focusable.  GUI thread only.
 */
#ifndef GUI_TEXT_H
#define GUI_TEXT_H

#include <string>

#include "Widget.h"

enum : unsigned long {
  STYLE_TEXT_MARGIN_X = 15,  // inner margin left and right, default 0
  STYLE_TEXT_MARGIN_Y = 16,  // inner margin top and bottom, default 0
  STYLE_TEXT_MULTILINE = 22  // non-zero: wrapped over several lines
};

class CText : public CControl {
 public:
  void Describe(TWidgetTexts& out) override {
    out.kind = "text";
    out.texts = {m_title};
  }
  CText() { SetStorFocus(0); }
  ~CText() override = default;

  int Paint(HDC hdc) override;
  /* A copy; null clears.  No repaint. */
  void SetTitle(const wchar_t* text);
  /* The title, or an empty string. */
  void GetTitle(std::wstring& out) const { out = m_title; }

 private:
  std::wstring m_title;
  bool m_hasTitle = false;
};

#endif  // GUI_TEXT_H
