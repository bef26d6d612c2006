/*
 * Radio.h — CRadio, one radio button (a bitmap and a title), and
 * CRadioGroup, the keyed control that moves a highlight over its radios
 * and checks one with Return.  GUI thread only.
 */
#ifndef GUI_RADIO_H
#define GUI_RADIO_H

#include <string>
#include <vector>

#include "Widget.h"

/* Radio bitmaps, set by the skin styler. */
enum : unsigned long {
  STYLE_RADIO_OFF = 45,
  STYLE_RADIO_OFF_ACTIVE = 46,
  STYLE_RADIO_ON = 47,
  STYLE_RADIO_ON_ACTIVE = 48
};

class CRadio : public CControl {
 public:
  void Describe(TWidgetTexts& out) override {
    out.kind = "radio";
    if (m_hasTitle) out.texts = {m_title};
    out.current = m_nChecked;
  }
  /* Takes its bitmaps from the skin styler. */
  CRadio();
  /* Gives the bitmaps back to the styler. */
  ~CRadio() override;

  /* Highlight (active) or white fill, the bitmap of the state, the title. */
  int Paint(HDC hdc) override;

  /* A copy; null clears.  No repaint. */
  void SetTitle(const wchar_t* text);
  const wchar_t* GetTitle() const { return m_hasTitle ? m_title.c_str() : nullptr; }
  void SetChecked(int checked) { m_nChecked = checked; }
  int GetChecked() const { return m_nChecked; }

 private:
  std::wstring m_title;
  bool m_hasTitle = false;
  int m_nChecked = 0;
};

class CRadioGroup : public CControl {
 public:
  void Describe(TWidgetTexts& out) override {
    out.kind = "radio-group";
    out.current = m_nCheckIndex;
    out.children.assign(m_radios.begin(), m_radios.end());
  }
  CRadioGroup() = default;
  /* Deletes the radios. */
  ~CRadioGroup() override;
  CRadioGroup(const CRadioGroup&) = delete;
  CRadioGroup& operator=(const CRadioGroup&) = delete;

  /* Paints each radio; nothing of its own. */
  int Paint(HDC hdc) override;
  int Create(CWidget* owner, const RECT& rect) override { return CControl::Create(owner, rect); }
  /* Up/left and down/right move the highlight; Return checks. */
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;
  /* Focus from above lands on the first radio, from below on the last. */
  void OnFocus() override;

  /* The group owns the radio from now on. */
  int AddRadio(CRadio* radio);
  /* 0 when out of range; no repaint, no notification. */
  int SetCheckIndex(int index);
  int GetCheckIndex() const { return m_nCheckIndex; }
  /* 0 when out of range; else moves the highlight and repaints. */
  int SetActiveIndex(int index);
  int GetActiveIndex() const { return m_nActiveIndex; }
  int GetRadioNum() const { return static_cast<int>(m_radios.size()); }
  CRadio* GetRadioAt(int index) const { return Valid(index) ? m_radios[index] : nullptr; }
  void ReleaseRadios();

 protected:
  int OnKeyUp();
  int OnKeyDown();
  int OnKeySelect();

 private:
  bool Valid(int index) const { return index >= 0 && index < static_cast<int>(m_radios.size()); }

  std::vector<CRadio*> m_radios;  // owned
  int m_nCheckIndex = -1;
  int m_nActiveIndex = -1;
};

#endif  // GUI_RADIO_H
