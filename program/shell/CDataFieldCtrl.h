/*
 * CDataFieldCtrl.h — a titled value on the map, navigation and
 * trip-computer screens, whose kind (0-23: odometer, speeds, times,
 * altitude, distances, directions, clock) the user picks from a drop-down
 * of the kinds the screen offers.  Values come from the trip statistics
 * (SetTripStat), the navigation session (CBaseWnd::NaviSession) and the
 * GNSS data hub, formatted through CUnitFormat; what is not available
 * shows "N/A".  A screen may install its own formatter.
 *
 * Layout: the title at size 15 in the upper third, the value centred below
 * at size 22 (18 when it starts with a CJK ideograph), black.  The
 * drop-down covers the top 20 pixels and is styled by the skin styler's
 * drop-down pair while the field lives.
 * Notifications consumed: 1048 (the drop-down's selection changed: its
 * kind becomes current), 1041 (the drop-down closed); both repaint the
 * parent.  Threads: the GUI thread.
 */
#ifndef PROGRAM_SHELL_CDATAFIELDCTRL_H
#define PROGRAM_SHELL_CDATAFIELDCTRL_H

#include <functional>
#include <string>
#include <vector>

#include "Widget.h"

class CCombox;
class ITripStat;
class IUSkinStyler;

class CDataFieldCtrl : public CControl {
 public:
  /* Title and value; the kind as the current choice. */
  void Describe(TWidgetTexts& out) override {
    out.kind = "cell";
    out.texts = {m_title, m_value};
    out.current = m_nKind;
  }
  static constexpr int kKinds = 24;
  /* A screen's own text for a kind; an empty text falls back to "N/A". */
  using Formatter = std::function<std::wstring(int kind)>;

  CDataFieldCtrl();
  ~CDataFieldCtrl() override;
  CDataFieldCtrl(const CDataFieldCtrl&) = delete;
  CDataFieldCtrl& operator=(const CDataFieldCtrl&) = delete;

  int Create(CWidget* owner, const RECT& rect) override;
  int Paint(HDC hdc) override;
  int OnNotify(TNotifyMessage* msg) override;
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnFocus() override;
  void OnLostFocus() override;

  /* Sets the kind (0-23; others ignored) with its title and value. */
  void SetKind(int kind, bool repaint);
  int GetKind() const { return m_nKind; }
  /* The kinds the drop-down offers, in order; the current kind's row is
   * selected (the first when it is not offered). */
  void SetKindList(const int* kinds, int n);
  /* Recomputes the value text. */
  void UpdateValue();
  /* Rows shown (style 52) and the drop-down's direction (style 54). */
  void SetComboStyle(int rows, int style54);
  void SetFormatter(Formatter f) { m_formatter = std::move(f); }

  const std::wstring& GetTitle() const { return m_title; }
  const std::wstring& GetValue() const { return m_value; }
  CCombox* GetCombo() const { return m_pCombo; }
  /* Font size the value is drawn at: 18 for a leading CJK ideograph. */
  static int ValueFontSize(const std::wstring& value);

  /* The title of a kind (string 734 + kind; 2981 for 19). */
  static std::wstring KindTitle(int kind);
  /* The value text of a kind now, "N/A" when not available. */
  static std::wstring KindValue(int kind);

  /* The trip statistics the fields read; null: a service that answers 0. */
  static void SetTripStat(ITripStat* trip);

 private:
  CCombox* m_pCombo;
  IUSkinStyler* m_pStyler = nullptr;
  std::wstring m_title;
  std::wstring m_value;
  int m_nKind = 0;
  std::vector<int> m_kinds;
  Formatter m_formatter;
};

#endif  // PROGRAM_SHELL_CDATAFIELDCTRL_H
