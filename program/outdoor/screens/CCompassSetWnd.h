/*
 * CCompassSetWnd.h — the compass settings screen (window type 44): the rule
 * by which the GNSS data hub takes its course from the electronic compass,
 * below a switch speed held for a switch time.  The speed is shown in the
 * user's speed unit, the time in seconds (the hub counts one update a
 * second).  Shown values are loaded whenever the screen is shown and stored
 * when it is hidden; the hub takes the new rule at once.  Its one menu
 * entry restores the factory rule (10 km/h, 5 s).
 *
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_OUTDOOR_SCREENS_CCOMPASSSETWND_H
#define PROGRAM_OUTDOOR_SCREENS_CCOMPASSSETWND_H

#include "CSettingsFormWnd.h"

class CUnitDecimalInput;

class CCompassSetWnd : public CSettingsFormWnd {
 public:
  CCompassSetWnd(CUWnd* parent, int type);
  ~CCompassSetWnd() override;

  void LoadValues() override;
  void SaveValues() override;

  CUnitDecimalInput* GetSpeedEntry() const { return m_pSpeed; }
  CUnitDecimalInput* GetTimeEntry() const { return m_pTime; }

 protected:
  void BuildControls() override;

 private:
  CUnitDecimalInput* m_pSpeed = nullptr;
  CUnitDecimalInput* m_pTime = nullptr;
};

#endif  // PROGRAM_OUTDOOR_SCREENS_CCOMPASSSETWND_H
