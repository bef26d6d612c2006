/*
 * CCompassWnd.h — the compass screen (window type 47): a compass rose
 * turned by the current heading so that its north mark points north, while
 * a navigation runs a pointer to the target, and two or four data fields
 * above it.  Opened from the tool menu and by the shell's choice between
 * compass and navigation map.
 *
 * Headings: without a navigation the rose follows the electronic compass
 * (the GNSS course on models without one); while navigating it follows the
 * course and the pointer shows the target's bearing.  The 500 ms tick
 * refreshes the headings and the fields, except while the popup menu is
 * open.  Fields: kinds packed one byte each in the Compass settings (0 or
 * a byte above 18 gives speed, destination, heading, arrival time); edit
 * mode lets the arrows move between the fields and Return pick a kind, F3
 * (or the menu's save entry) stores them.
 *
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_OUTDOOR_SCREENS_CCOMPASSWND_H
#define PROGRAM_OUTDOOR_SCREENS_CCOMPASSWND_H

#include <vector>

#include "CBaseWnd.h"

class CDataFieldCtrl;

class CCompassWnd : public CBaseWnd {
 public:
  static constexpr int kFields = 4;
  static constexpr int kRoseX = 5, kRoseY = 100, kRoseSize = 229;

  CCompassWnd(CUWnd* parent, int type);
  ~CCompassWnd() override;

  int Create(CWidget* owner, const RECT& rect) override;
  int Paint(HDC hdc) override;
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;
  int OnNotify(TNotifyMessage* msg) override;
  int CreateMenu() override;
  void OnMenuCommand(unsigned int command) override;

  /* The headings from the fix, the compass and the navigation. */
  void UpdateHeadings();
  /* The 500 ms tick's work. */
  void OnTick();
  /* Stores the four kinds and the two-or-four choice. */
  void SaveDataFields();

  int GetHeading() const { return m_nHeading; }
  int GetPointerBearing() const { return m_nPointer; }
  int IsEditMode() const { return m_bEdit; }
  int IsFourFields() const { return m_bFour; }
  CDataFieldCtrl* GetField(int i) const { return m_fields[i]; }
  /* The menu's commands in order (string ids). */
  std::vector<int> MenuCommands() const;
  /* Draws the rose turned for the heading at (5, 100), centred, blended
   * with its per-pixel alpha. */
  static void DrawRose(HDC hdc, HBITMAP rose, int heading);
  /* The fixed mark at the top of the rose the heading is read under. */
  static void DrawLubberLine(HDC hdc);
  static constexpr COLORREF kLubberColour = RGB(230, 0, 0);
  /* The pointer polygon for a centre and radius (screen y down). */
  static void PointerPolygon(int heading, int bearing, int cx, int cy, int r, POINT out[4]);
  static double SinDeg(int degrees);
  static double CosDeg(int degrees);

 private:
  void DrawPointer(HDC hdc, int cx, int cy, int r);
  void SetEditFlags(int on);
  void ShowLowerFields(int show);

  HBITMAP m_hRose = nullptr;
  int m_nHeading = 0;
  int m_nPointer = 0;
  int m_nLastPointer = 0;
  CDataFieldCtrl* m_fields[kFields] = {};
  int m_bEdit = 0;
  int m_bFour = 1;
  int m_bCreated = 0;
};

#endif  // PROGRAM_OUTDOOR_SCREENS_CCOMPASSWND_H
