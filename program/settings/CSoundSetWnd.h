/*
 * CSoundSetWnd.h — the sound settings (window type 36): alarm, key click
 * and power sounds as on-off lists (Sound/Alarm, Key, Power).  The key
 * click reaches the keypad driver at the next start.
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_SETTINGS_CSOUNDSETWND_H
#define PROGRAM_SETTINGS_CSOUNDSETWND_H

#include "CSettingsFormWnd.h"

class CCombox;

class CSoundSetWnd : public CSettingsFormWnd {
 public:
  CSoundSetWnd(CUWnd* parent, int type);

  void LoadValues() override;
  void SaveValues() override;

  CCombox* GetAlarmList() const { return m_pAlarm; }
  CCombox* GetKeyList() const { return m_pKey; }
  CCombox* GetPowerList() const { return m_pPower; }

 protected:
  void BuildControls() override;

 private:
  CCombox* m_pAlarm = nullptr;
  CCombox* m_pKey = nullptr;
  CCombox* m_pPower = nullptr;
};

#endif  // PROGRAM_SETTINGS_CSOUNDSETWND_H
