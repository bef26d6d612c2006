/*
 * CAlarmAddWnd.h — the alarm radius screen (window type 5): makes the
 * waypoint its opener hands over an alarm point by giving it a radius
 * (1 m to 50000 m, shown in the distance unit) and stores it: mode 1
 * updates the stored waypoint, mode 2 adds it as a new one.  OK stores and
 * closes; Cancel and F3 close without storing.
 *
 * Refusals keep the screen open with the entered radius: 20 alarm points
 * (a non-zero radius), 3000 stored waypoints (counted over the whole
 * store, whatever search the list has active) and a store that fails
 * (the "saving failed" notice).  The radius is stored in whole metres,
 * rounded up.
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_USERSCREENS_CALARMADDWND_H
#define PROGRAM_USERSCREENS_CALARMADDWND_H

#include "CBaseWnd.h"
#include "CWayPt.h"
#include "UserScreenKit.h"

class CButton;
class CMultiText;
class CText;
class CUnitDecimalInput;

class CAlarmAddWnd : public CBaseWnd, public userscreens::IWptReceiver {
 public:
  /* The radius a waypoint without one opens with, metres. */
  static constexpr int kDefaultRadius = 20;
  static constexpr double kMinRadius = 1.0, kMaxRadius = 50000.0;

  CAlarmAddWnd(CUWnd* parent, int type);
  ~CAlarmAddWnd() override;

  int Create(CWidget* owner, const RECT& rect) override;
  int OnNotify(TNotifyMessage* msg) override;
  int CreateMenu() override { return 0; }

  /* Copies the waypoint in and fills the fields when the screen exists. */
  void SetWaypoint(const CWayPt& wpt, int mode) override;
  /* Stores the radius; true when stored (the screen then closes). */
  bool Store();

  const CWayPt& GetWaypoint() const { return m_wpt; }
  int GetMode() const { return m_nMode; }
  CUnitDecimalInput* GetRadiusField() const { return m_pRadius; }
  CButton* GetOkButton() const { return m_pOk; }
  CButton* GetCancelButton() const { return m_pCancel; }

 private:
  void Fill();
  void Close();
  void HoldIcon(int id);

  CMultiText* m_pTitle;
  CButton* m_pIcon;
  CText* m_pName;
  CText* m_pLabel;
  CUnitDecimalInput* m_pRadius;
  CButton* m_pOk;
  CButton* m_pCancel;
  CWayPt m_wpt;
  int m_nMode = 1;
  int m_nIconBmp = 0;  // the icon bitmap held, 0 for none
  bool m_bCreated = false;
};

#endif  // PROGRAM_USERSCREENS_CALARMADDWND_H
