/*
 * CAreaMenuWnd.h — the entry to area measurement (window type 17, from the
 * main menu): two large buttons, measure a new area (the collection
 * screen, type 54) and read the saved records (type 55).  The menu opens
 * the area record store when it is shown and releases it when it is
 * closed, so every visit starts with a fresh store.
 *
 * CAreaUnitDlg: the modal dialog in which the collection screen lets the
 * user pick the area unit of the current record; it ends with the chosen
 * index of enUnitArea, or −1 when left with the back key.
 *
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_MAPNAV_AREA_CAREAMENUWND_H
#define PROGRAM_MAPNAV_AREA_CAREAMENUWND_H

#include <memory>

#include "CBaseWnd.h"
#include "ConfigEnums.h"

class CButton;
class CCombox;
class CMultiText;
class CText;

class CAreaMenuWnd : public CBaseWnd {
 public:
  static constexpr int kWndType = 17;

  CAreaMenuWnd(CUWnd* parent, int type);
  ~CAreaMenuWnd() override;

  int Create(CWidget* owner, const RECT& rect) override;
  int OnNotify(TNotifyMessage* msg) override;
  void OnShow(unsigned long flags) override;
  void OnHide(unsigned long flags) override;

  CButton* GetMeasureButton() const { return m_pMeasure; }
  CButton* GetRecordsButton() const { return m_pRecords; }

 private:
  std::unique_ptr<CMultiText> m_pTitleBar;
  CButton* m_pMeasure;
  CButton* m_pRecords;
  int m_bCreated = 0;
};

class CAreaUnitDlg : public CUWnd {
 public:
  CAreaUnitDlg();
  ~CAreaUnitDlg() override;
  CAreaUnitDlg(const CAreaUnitDlg&) = delete;
  CAreaUnitDlg& operator=(const CAreaUnitDlg&) = delete;

  /* The unit selected when the dialog opens. */
  void SetUnit(enUnitArea unit) { m_unit = unit; }
  int Create(CWidget* owner, const RECT& rect) override;
  /* A changed selection ends the dialog with its index; every
   * notification is consumed. */
  int OnNotify(TNotifyMessage* msg) override;

  CCombox* GetSelector() const { return m_pSelector; }

 private:
  enUnitArea m_unit = static_cast<enUnitArea>(0);
  std::unique_ptr<CMultiText> m_pTitleBar;
  CText* m_pLabel = nullptr;
  CCombox* m_pSelector = nullptr;
  int m_bCreated = 0;
  int m_bSkinned = 0;
};

#endif  // PROGRAM_MAPNAV_AREA_CAREAMENUWND_H
