/*
 * CWptDesignWnd.h — the waypoint design screen (window type 11): a new
 * waypoint at a typed bearing and distance from a reference waypoint,
 * placed in the shell's local transverse Mercator plane (easting +
 * d·sin θ, northing + d·cos θ) and projected back to WGS 84.  The new
 * waypoint can be named, annotated, stored, shown on the map or navigated
 * to; leaving with F3 (or the back-to-main-page message) stores it first,
 * Delete leaves without storing (or removes what this screen stored).
 *
 * The designed waypoint is a new one: it starts without the reference's
 * identifier, so the reference's own name counts as taken.  It keeps the
 * reference's alarm radius only while fewer than 20 alarm points are
 * stored when it is saved.  A store the database refuses shows the
 * saving-failed notice and the screen stays.
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_USERSCREENS_CWPTDESIGNWND_H
#define PROGRAM_USERSCREENS_CWPTDESIGNWND_H

#include <string>

#include "CBaseWnd.h"
#include "CWayPt.h"
#include "UserScreenKit.h"

class CButton;
class CMultiText;
class CNameInputBtn;
class CText;
class CUnitDecimalInput;

class CWptDesignWnd : public CBaseWnd, public userscreens::IWptReceiver {
 public:
  enum : int { kStored = 1, kNew = 2 };
  /* The back-to-main-page message. */
  static constexpr UINT kBackToMain = 1061;

  CWptDesignWnd(CUWnd* parent, int type);
  ~CWptDesignWnd() override;

  int Create(CWidget* owner, const RECT& rect) override;
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;
  int OnNotify(TNotifyMessage* msg) override;
  int CreateMenu() override { return 0; }

  /* Takes wpt as the reference (the mode is not used). */
  void SetWaypoint(const CWayPt& wpt, int mode) override;
  /* Places the waypoint at the typed bearing and distance. */
  void Place();
  bool Save();
  /* "wpt%d" from the store's count + 1, free and not the reference's name. */
  std::wstring AutoName() const;

  int GetMode() const { return m_nMode; }
  const CWayPt& GetWaypoint() const { return m_wpt; }
  CNameInputBtn* GetNameField() const { return m_pName; }
  CUnitDecimalInput* GetBearingField() const { return m_pBearing; }
  CUnitDecimalInput* GetDistanceField() const { return m_pDistance; }
  CUnitDecimalInput* GetCoordField() const { return m_pCoord; }
  CButton* GetDeleteButton() const { return m_pDelete; }
  CButton* GetNavigateButton() const { return m_pNavigate; }
  std::wstring GetFromText() const;

 private:
  void Fill();
  void ShowIcon(int resIcon);
  bool ValidateName();
  void CollectFields();
  void Delete();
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
  CText* m_pFrom;
  CUnitDecimalInput* m_pBearing;
  CUnitDecimalInput* m_pDistance;
  CButton* m_pDelete;
  CButton* m_pMap;
  CButton* m_pNavigate;

  CWayPt m_wpt;
  int m_nMode = kNew;
  std::wstring m_nameAtOpen;
  std::wstring m_refName;
  double m_refEasting = 0, m_refNorthing = 0;
  bool m_bHasReference = false;
  bool m_bCreated = false;
  int m_nIconBmp = 0;
};

#endif  // PROGRAM_USERSCREENS_CWPTDESIGNWND_H
