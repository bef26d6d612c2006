/*
 * CWptEditWnd.h — the waypoint edit screen (window type 2), which also
 * marks new waypoints: mode 2 marks one at the current position under an
 * automatic name, mode 1 edits a stored one.  The first successful store
 * turns mode 2 into mode 1, so saving twice adds once and then updates.
 *
 * Buttons: average (mode 2; navigate in mode 1), map, OK.  Menu: navigate
 * or delete, set as alarm point (the alarm radius screen, after which this
 * screen closes too), add to route, design a new waypoint from this one,
 * more information.  Every refusal is a message box and the screen stays
 * with its data; a store the database refuses shows the saving-failed
 * notice and the screen stays (mode 2 stays mode 2).
 *
 * Names are trimmed of spaces, must not be empty, hold none of \ / : * ? "
 * < > | and name no other stored waypoint; after a refusal the name field
 * shows the name it had when the screen was filled.
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_USERSCREENS_CWPTEDITWND_H
#define PROGRAM_USERSCREENS_CWPTEDITWND_H

#include <string>

#include "CBaseWnd.h"
#include "CWayPt.h"
#include "UserScreenKit.h"

class CButton;
class CMultiText;
class CNameInputBtn;
class CPopupListCtrl;
class CText;
class CUnitDecimalInput;

class CWptEditWnd : public CBaseWnd, public userscreens::IWptReceiver {
 public:
  enum : int { kEdit = 1, kMark = 2 };
  /* Menu commands (their string ids). */
  enum : int {
    kCmdNavigate = 1510,
    kCmdDelete = 1189,
    kCmdAlarm = 1514,
    kCmdAddToRoute = 127,
    kCmdDesign = 1515,
    kCmdInfo = 1532
  };
  static constexpr int kMarkIcon = 499;
  /* Longest name, typed or proposed. */
  static constexpr size_t kMaxNameChars = 10;

  CWptEditWnd(CUWnd* parent, int type);
  ~CWptEditWnd() override;

  int Create(CWidget* owner, const RECT& rect) override;
  void OnShow(unsigned long how) override;
  int OnNotify(TNotifyMessage* msg) override;
  int CreateMenu() override;
  void OnMenuCommand(unsigned int command) override;

  /* Mode 1: copies wpt in and fills the fields; mode 2: prepares a mark. */
  void SetWaypoint(const CWayPt& wpt, int mode) override;

  /* Validates, collects and stores; true when stored. */
  bool Save();
  /* The name the next mark gets after newest (the newest stored name). */
  static std::wstring AutoName(const std::wstring& newest);

  int GetMode() const { return m_nMode; }
  const CWayPt& GetWaypoint() const { return m_wpt; }
  CNameInputBtn* GetNameField() const { return m_pName; }
  CNameInputBtn* GetNoteField() const { return m_pNote; }
  CUnitDecimalInput* GetCoordField() const { return m_pCoord; }
  CUnitDecimalInput* GetAltitudeField() const { return m_pAltitude; }
  CButton* GetIconButton() const { return m_pIcon; }
  CButton* GetFirstButton() const { return m_pFirst; }
  CButton* GetMapButton() const { return m_pMap; }
  CButton* GetOkButton() const { return m_pOk; }
  CPopupListCtrl* GetRouteChooser() const { return m_pChooser; }
  const std::wstring& GetTitleText() const { return m_titleText; }

 private:
  void Apply();
  void PrepareMark();
  void FillFromWaypoint();
  void ShowIcon(int resIcon);
  void SetTitleText(int stringId);
  bool ValidateName();
  void CollectFields();
  void Delete();
  void Average();
  void OpenAlarm();
  void AddToRoute();
  void RouteChosen(int row);
  void OpenWithWaypoint(int type);
  void Close();

  CMultiText* m_pTitle;
  CButton* m_pIcon;
  CNameInputBtn* m_pName;
  CText* m_pNoteLabel;
  CNameInputBtn* m_pNote;
  CUnitDecimalInput* m_pCoord;
  CText* m_pAltLabel;
  CUnitDecimalInput* m_pAltitude;
  CText* m_pPrecLabel;
  CUnitDecimalInput* m_pPrecision;
  CButton* m_pFirst;
  CButton* m_pMap;
  CButton* m_pOk;
  CPopupListCtrl* m_pChooser;

  CWayPt m_wpt;
  int m_nMode = kMark;
  int m_nPendingMode = 0;  // a hand-over that waits for the screen to exist
  std::wstring m_nameAtOpen;
  std::wstring m_newestName;
  std::wstring m_titleText;
  bool m_bReloadOnShow = false;
  bool m_bCloseAfterNotify = false;
  bool m_bCreated = false;
  int m_nIconBmp = 0;
};

#endif  // PROGRAM_USERSCREENS_CWPTEDITWND_H
