/*
 * CScreenSetWnd.h — the screen settings (window type 30): backlight time,
 * screen switch-off and the screenshot key (Display/BackLightTime, Screen,
 * ScreenShot), each a list whose entry index is the stored value (on-off
 * for the screenshot key).
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_SETTINGS_CSCREENSETWND_H
#define PROGRAM_SETTINGS_CSCREENSETWND_H

#include "CSettingsFormWnd.h"

class CCombox;

class CScreenSetWnd : public CSettingsFormWnd {
 public:
  CScreenSetWnd(CUWnd* parent, int type);

  void LoadValues() override;
  void SaveValues() override;

  CCombox* GetBacklightList() const { return m_pBacklight; }
  CCombox* GetScreenOffList() const { return m_pScreenOff; }
  CCombox* GetScreenshotList() const { return m_pScreenshot; }

 protected:
  void BuildControls() override;

 private:
  CCombox* m_pBacklight = nullptr;
  CCombox* m_pScreenOff = nullptr;
  CCombox* m_pScreenshot = nullptr;
};

#endif  // PROGRAM_SETTINGS_CSCREENSETWND_H
