/*
 * CAlarmSetWnd.h — the alarm settings (window type 32): approach and
 * off-course alarms with their distances (metres stored, shown in the
 * user's distance unit, 1 to 99999 m), the GPS state alarms (the three
 * state boxes enabled only while the GPS alarm is checked, and stored as
 * shown), the alarm windows' closing time and the alarm-point alarm
 * (section Alarm).  Leave and LeaveDis are not touched.
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_SETTINGS_CALARMSETWND_H
#define PROGRAM_SETTINGS_CALARMSETWND_H

#include "CSettingsFormWnd.h"

class CCheckBox;
class CCombox;
class CUnitDecimalInput;

class CAlarmSetWnd : public CSettingsFormWnd {
 public:
  CAlarmSetWnd(CUWnd* parent, int type);
  ~CAlarmSetWnd() override;

  int OnNotify(TNotifyMessage* msg) override;
  void OnShow(unsigned long flags) override;
  void LoadValues() override;
  void SaveValues() override;

  CCheckBox* GetClosetoBox() const { return m_pCloseto; }
  CUnitDecimalInput* GetClosetoField() const { return m_pClosetoDis; }
  CCheckBox* GetYawBox() const { return m_pYaw; }
  CUnitDecimalInput* GetYawField() const { return m_pYawDis; }
  CCheckBox* GetGpsBox() const { return m_pGps; }
  CCheckBox* GetGpsStateBox(int i) const { return m_pGpsState[i]; }
  CCombox* GetCloseList() const { return m_pClose; }
  CCheckBox* GetAlarmPtBox() const { return m_pAlarmPt; }

 protected:
  void BuildControls() override;

 private:
  void EnableGpsStates(int on);

  CCheckBox* m_pCloseto = nullptr;
  CUnitDecimalInput* m_pClosetoDis = nullptr;
  CCheckBox* m_pYaw = nullptr;
  CUnitDecimalInput* m_pYawDis = nullptr;
  CCheckBox* m_pGps = nullptr;
  CCheckBox* m_pGpsState[3] = {};
  CCombox* m_pClose = nullptr;
  CCheckBox* m_pAlarmPt = nullptr;
};

#endif  // PROGRAM_SETTINGS_CALARMSETWND_H
