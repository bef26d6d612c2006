/*
 * CUnitSetWnd.h — the unit settings (window type 35): height unit,
 * distance and speed family and area unit (Unit/Altitudes, DisSpeeds,
 * Area), each the entry index of its list.  Units change what every later
 * formatting shows; no stored value is converted.
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_SETTINGS_CUNITSETWND_H
#define PROGRAM_SETTINGS_CUNITSETWND_H

#include "CSettingsFormWnd.h"

class CCombox;

class CUnitSetWnd : public CSettingsFormWnd {
 public:
  CUnitSetWnd(CUWnd* parent, int type);

  void LoadValues() override;
  void SaveValues() override;

  CCombox* GetHeightList() const { return m_pHeight; }
  CCombox* GetDisSpeedList() const { return m_pDisSpeed; }
  CCombox* GetAreaList() const { return m_pArea; }

 protected:
  void BuildControls() override;

 private:
  CCombox* m_pHeight = nullptr;
  CCombox* m_pDisSpeed = nullptr;
  CCombox* m_pArea = nullptr;
};

#endif  // PROGRAM_SETTINGS_CUNITSETWND_H
