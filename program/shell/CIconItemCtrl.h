/*
 * CIconItemCtrl.h — an icon-grid item: a picture (normal, active, disabled)
 * with a caption in its bottom 16 pixels (less a margin at either side),
 * drawn in the one size that every caption of its grid fits.  With the full-image flag (the
 * quick-spell screen) the picture fills the whole item and the caption is
 * drawn over it; otherwise the active picture marks the current item behind
 * the normal one, above the caption strip.
 *
 * Bitmaps belong to the screen that set them; the caption is a copy.
 * Caption text black (style 19 = 0) at the framework's text settings.
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_SHELL_CICONITEMCTRL_H
#define PROGRAM_SHELL_CICONITEMCTRL_H

#include <string>

#include "BaseList.h"

class CIconItemCtrl : public IItem {
 public:
  void Describe(TWidgetTexts& out) override {
    out.kind = "icon-item";
    out.texts = {m_caption};
  }
  static constexpr int kCaptionHeight = 16;

  CIconItemCtrl() { SetStyle(STYLE_TEXT_COLOR_ACTIVE, 0); }

  int Paint(HDC hdc) override;

  void SetBitmaps(HBITMAP normal, HBITMAP active, HBITMAP disabled) {
    m_normal = normal;
    m_active = active;
    m_disabled = disabled;
  }
  /* A copy; null or empty clears the caption. */
  void SetText(const wchar_t* text) { m_caption = text ? text : L""; }
  const std::wstring& GetText() const { return m_caption; }
  void SetFullImage(int on) { m_bFullImage = on; }
  /* Pixels kept free left and right of the caption (default 0): items
   * packed closely keep their captions apart so. */
  void SetCaptionMargin(int pixels) { m_nCaptionMargin = pixels; }

 private:
  // Where the caption's one line goes (a second one goes above it).
  RECT CaptionField();
  // The space the caption breaks at when it takes two lines; npos for one.
  size_t SplitAt();
  // The largest size, from the item's font size down to the smallest fit
  // size, at which the caption's line or lines fit its field.
  int CaptionSize();
  // The size the captions of the item's grid (its owning list) share: the
  // smallest of their own, so one grid reads in one size.
  int GridCaptionSize();
  void DrawCaptionLine(HDC hdc, const std::wstring& text, const RECT& field, int size);

  HBITMAP m_normal = nullptr;
  HBITMAP m_active = nullptr;
  HBITMAP m_disabled = nullptr;
  std::wstring m_caption;
  int m_bFullImage = 0;
  int m_nCaptionMargin = 0;
  // The last CaptionSize and what it was measured for.
  struct Sized {
    std::wstring caption;
    int width = -1;
    unsigned long wanted = 0;
    int size = 0;
  } m_sized;
};

#endif  // PROGRAM_SHELL_CICONITEMCTRL_H
