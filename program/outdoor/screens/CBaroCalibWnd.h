/*
 * CBaroCalibWnd.h — the barometer calibration screen (window type 39):
 * the switches of the barometer service (data collection at power-on, GPS
 * auto-calibration), each stored as soon as it changes, and the manual
 * altitude calibration, from an altitude the user types (in the height
 * unit of the settings) or from the current GNSS altitude of a 3-D fix.
 * Its one menu entry restores the barometer group (both switches on); the
 * running service keeps its switches until it starts again.  Not made
 * without a barometer service.
 *
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_OUTDOOR_SCREENS_CBAROCALIBWND_H
#define PROGRAM_OUTDOOR_SCREENS_CBAROCALIBWND_H

#include "CSettingsFormWnd.h"

class CButton;
class CDecimalInput;

class CBaroCalibWnd : public CSettingsFormWnd {
 public:
  CBaroCalibWnd(CUWnd* parent, int type);
  ~CBaroCalibWnd() override;

  /* 0 without a barometer service. */
  int Create(CWidget* owner, const RECT& rect) override;
  int OnNotify(TNotifyMessage* msg) override;
  void LoadValues() override;
  /* The switches are stored when they change; nothing is left to store. */
  void SaveValues() override {}

  /* The questions of the calibrate button. */
  void OnCalibrateButton();
  /* The entry ended: key VK_RETURN confirms, anything else cancels. */
  void OnAltitudeEntered(int key);

  CCombox* GetAutoGatherList() const { return m_pAutoGather; }
  CCombox* GetAutoCalibList() const { return m_pAutoCalib; }
  CButton* GetCalibrateButton() const { return m_pButton; }
  CDecimalInput* GetEntry() const { return m_pEntry; }
  CText* GetUnitText() const { return m_pUnit; }

 protected:
  void BuildControls() override;

 private:
  void ShowEntry(int show);

  CCombox* m_pAutoGather = nullptr;
  CCombox* m_pAutoCalib = nullptr;
  CButton* m_pButton = nullptr;
  CDecimalInput* m_pEntry = nullptr;
  CText* m_pUnit = nullptr;
  int m_bFeet = 0;
};

#endif  // PROGRAM_OUTDOOR_SCREENS_CBAROCALIBWND_H
