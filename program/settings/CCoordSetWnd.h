/*
 * CCoordSetWnd.h — the coordinate settings (window type 34): chooses the
 * active one of the four user coordinate references (Cordinate/Base,
 * sections Cordinate_Base0..3) and edits its kind (geographic or
 * projected), ellipsoid and angle format; two link buttons open the
 * ellipsoid-and-datum panel and the projection panel (CCoordParamPanels.h).
 *
 * The reference the screen shows is also the system's active reference:
 * showing reference N selects it at once.  Choosing another reference
 * first stores the choices shown into the old one.  Choosing an ellipsoid
 * writes its axis and inverse flattening and clears the datum shift;
 * pressing Enter on the projected radio writes transverse Mercator with
 * its defaults.  Leaving the screen or pressing a link button stores the
 * shown choices and saves Config.xml (the panels' double keys with it).
 *
 * Ellipsoid rows: 0 WGS84 (6378137, 298.2572236), 1 CGCS2000 (6378137,
 * 298.257222101), 2 Beijing 1954 (6378245, 298.3), 3 Xi'an 1980
 * (6378140, 298.257), 4 user defined (6378137, 298.2572236, editable).
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_SETTINGS_CCOORDSETWND_H
#define PROGRAM_SETTINGS_CCOORDSETWND_H

#include "CSettingsFormWnd.h"

class CCombox;
class CDatumParamPanel;
class CLinkButton;
class CProjParamPanel;
class CRadioGroup;
class CText;

class CCoordSetWnd : public CSettingsFormWnd {
 public:
  /* Axis (metres) and inverse flattening of the five ellipsoid rows. */
  struct Ellipsoid {
    double a;
    double rf;
  };
  static const Ellipsoid kEllipsoids[5];

  CCoordSetWnd(CUWnd* parent, int type);
  ~CCoordSetWnd() override;

  int OnNotify(TNotifyMessage* msg) override;
  /* Shows the active reference. */
  void LoadValues() override;
  /* Stores the shown choices into the shown reference, then SaveConfig. */
  void SaveValues() override;

  /* Selects reference index (0..3) and shows it. */
  void ShowBase(int index);
  /* Kind, angle format and ellipsoid shown into reference index. */
  void StoreBase(int index);
  /* 0x418 from the radio group, the reference or the ellipsoid selector. */
  int OnSelChange(TNotifyMessage* msg);

  CCombox* GetBaseList() const { return m_pBase; }
  CRadioGroup* GetKindGroup() const { return m_pKind; }
  CCombox* GetEllipsoidList() const { return m_pEllipsoid; }
  CLinkButton* GetDatumButton() const { return m_pDatumBtn; }
  /* An open parameter panel stores its fields as the back key would, then
   * the screen stores as leaving it does. */
  void SaveAtExit() override;
  CText* GetProjectionName() const { return m_pProjName; }
  CLinkButton* GetProjectionButton() const { return m_pProjBtn; }
  CCombox* GetAngleList() const { return m_pAngle; }
  CDatumParamPanel* GetDatumPanel() const { return m_pDatumPanel; }
  CProjParamPanel* GetProjectionPanel() const { return m_pProjPanel; }

 protected:
  void BuildControls() override;

 private:
  /* Projected (1) or geographic (0) controls visible. */
  void ShowKind(int projected);
  CLinkButton* AddLinkButton(const RECT& rect, int tabRow, int tabColumn);
  /* A label whose text starts at its rectangle's top left. */
  CText* AddTopLabel(int stringId, const RECT& rect);

  CCombox* m_pBase = nullptr;
  CRadioGroup* m_pKind = nullptr;
  CCombox* m_pEllipsoid = nullptr;
  CLinkButton* m_pDatumBtn = nullptr;
  CText* m_pProjLabel = nullptr;
  CText* m_pProjName = nullptr;
  CLinkButton* m_pProjBtn = nullptr;
  CText* m_pAngleLabel = nullptr;
  CCombox* m_pAngle = nullptr;
  CDatumParamPanel* m_pDatumPanel = nullptr;  // owned by its button
  CProjParamPanel* m_pProjPanel = nullptr;    // owned by its button
  int m_bBitmaps = 0;
};

#endif  // PROGRAM_SETTINGS_CCOORDSETWND_H
