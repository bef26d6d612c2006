/*
 * CTimeSetWnd.h — the time settings (window type 33): the 12- or 24-hour
 * clock (Time/Formate) and the time zone (Time/Zone, index 0-13 for UTC+0
 * to UTC+13, 14-25 for UTC-1 to UTC-12).  Each entry names what it applies,
 * the summer offset too where the zone has a summer rule.  Storing applies
 * the zone to the program clock (UTC stays, the local time moves), also
 * when it did not change.
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_SETTINGS_CTIMESETWND_H
#define PROGRAM_SETTINGS_CTIMESETWND_H

#include <string>

#include "CSettingsFormWnd.h"

class CCombox;

class CTimeSetWnd : public CSettingsFormWnd {
 public:
  CTimeSetWnd(CUWnd* parent, int type);

  void LoadValues() override;
  void SaveValues() override;

  // The list's text of zone entry 0..25: the zone, and its summer offset
  // where the zone has a summer rule ("UTC+1, summer UTC+2").
  static std::wstring ZoneText(int entry);

  CCombox* GetFormatList() const { return m_pFormat; }
  CCombox* GetZoneList() const { return m_pZone; }

 protected:
  void BuildControls() override;

 private:
  CCombox* m_pFormat = nullptr;
  CCombox* m_pZone = nullptr;
};

#endif  // PROGRAM_SETTINGS_CTIMESETWND_H
