/*
 * CAlarmEditWnd.h — the alarm-point edit screen (window type 4), opened
 * from the alarm-point list with a copy of the row's point.  It edits icon,
 * name, note, position, altitude and alarm radius; OK stores and closes,
 * map shows the edited point without storing, navigate starts a navigation
 * to it without storing, F3 closes without storing.
 *
 * Names are checked and stored without spaces at either end (so "A " can
 * not stand beside "A").  The radius stays between 1 m and 50000 m, stored
 * in whole metres rounded up, so a point edited here stays an alarm point;
 * the 20-point limit does not apply.  A store the database refuses shows
 * the saving-failed notice and the screen stays.
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_USERSCREENS_CALARMEDITWND_H
#define PROGRAM_USERSCREENS_CALARMEDITWND_H

#include <string>

#include "CBaseWnd.h"
#include "CWayPt.h"
#include "UserScreenKit.h"

class CButton;
class CMultiText;
class CNameInputBtn;
class CText;
class CUnitDecimalInput;

class CAlarmEditWnd : public CBaseWnd, public userscreens::IWptReceiver {
 public:
  static constexpr double kMinRadius = 1.0, kMaxRadius = 50000.0;

  CAlarmEditWnd(CUWnd* parent, int type);
  ~CAlarmEditWnd() override;

  int Create(CWidget* owner, const RECT& rect) override;
  int OnNotify(TNotifyMessage* msg) override;
  int CreateMenu() override { return 0; }

  /* Copies the point in and fills the fields (mode unused). */
  void SetWaypoint(const CWayPt& wpt, int mode) override;
  /* Validates, collects and stores; true when stored. */
  bool Store();

  const CWayPt& GetWaypoint() const { return m_wpt; }
  CButton* GetIconButton() const { return m_pIcon; }
  CNameInputBtn* GetNameField() const { return m_pName; }
  CNameInputBtn* GetNoteField() const { return m_pNote; }
  CUnitDecimalInput* GetCoordField() const { return m_pCoord; }
  CUnitDecimalInput* GetAltitudeField() const { return m_pAltitude; }
  CUnitDecimalInput* GetRadiusField() const { return m_pRadius; }
  CButton* GetNavigateButton() const { return m_pNavigate; }
  CButton* GetMapButton() const { return m_pMap; }
  CButton* GetOkButton() const { return m_pOk; }

 private:
  void Fill();
  bool ValidateName();
  void CollectFields();
  void Close();

  CMultiText* m_pTitle;
  CButton* m_pIcon;
  CNameInputBtn* m_pName;
  CText* m_pNoteLabel;
  CNameInputBtn* m_pNote;
  CUnitDecimalInput* m_pCoord;
  CText* m_pAltLabel;
  CUnitDecimalInput* m_pAltitude;
  CText* m_pRadiusLabel;
  CUnitDecimalInput* m_pRadius;
  CButton* m_pNavigate;
  CButton* m_pMap;
  CButton* m_pOk;

  CWayPt m_wpt;
  bool m_bCreated = false;
  bool m_bFilled = false;
  int m_nIconBmp = 0;
};

#endif  // PROGRAM_USERSCREENS_CALARMEDITWND_H
