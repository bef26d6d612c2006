/*
 * CCompassCalibWnd.h — the compass calibration screen (window type 38): a
 * run levels the G-sensor (on models that have one), then lets the compass
 * driver measure two rotations of the device, lying flat and standing
 * upright, and stores the calibration values the driver leaves in the
 * registry.  Two status lines, a progress bar and a result box follow it.
 *
 * The run is a thread object owned by the screen.  It reports each step by
 * posting message 1062 (wParam: 1 flat rotation done, 2 upright rotation
 * done, 3 progress with the percentage, 4 end with the result: 0 values
 * stored, 1 compass calibration failed, 2 G-sensor not level, 3 G-sensor
 * data unreadable or refused) and touches nothing of the screen.  Every end
 * but Stop posts (4, result).  Stop and the screen's end signal the run's
 * stop event, join the thread and cancel the driver's calibration, so no
 * run outlives the screen.
 *
 * A wait for the driver gives up after 30 s of the platform clock.
 * Threads: the GUI thread; the run's own thread.
 */
#ifndef PROGRAM_OUTDOOR_SCREENS_CCOMPASSCALIBWND_H
#define PROGRAM_OUTDOOR_SCREENS_CCOMPASSCALIBWND_H

#include <functional>
#include <thread>

#include "CBaseWnd.h"

class CButton;
class CMultiText;
class CText;

class CCompassCalibWnd : public CBaseWnd {
 public:
  static constexpr UINT kStepMessage = 1062;
  enum Step : int { kFlatDone = 1, kUprightDone = 2, kProgress = 3, kEnd = 4 };
  enum Result : int { kSuccess = 0, kCompassFailed = 1, kNotLevel = 2, kGsensorUnreadable = 3 };
  static constexpr unsigned kFinished = 0x9999;
  static constexpr unsigned kTimeoutMs = 30000;

  /* Where the run's steps go (null: posted to the main frame).  Called on
   * the run's thread. */
  using StepSink = std::function<void(int step, int value)>;
  static void SetStepSink(StepSink sink);

  CCompassCalibWnd(CUWnd* parent, int type);
  ~CCompassCalibWnd() override;

  int Create(CWidget* owner, const RECT& rect) override;
  int Paint(HDC hdc) override;
  int OnNotify(TNotifyMessage* msg) override;
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;

  /* Start and Stop as their buttons do. */
  void Start();
  void Stop();

  int IsRunning() const { return m_bRunning; }
  int GetProgress() const { return m_nProgress; }
  int GetFlatCount() const { return m_nFlat; }
  int GetUprightCount() const { return m_nUpright; }
  CText* GetFlatStatus() const { return m_pFlatStatus; }
  CText* GetUprightStatus() const { return m_pUprightStatus; }
  CButton* GetStartButton() const { return m_pStart; }
  CButton* GetStopButton() const { return m_pStop; }

 private:
  void UpdateFlatStatus(int updateScreen);
  void UpdateUprightStatus(int updateScreen);
  void DrawProgress(HDC hdc);
  void ShowResult();
  /* Ends the thread of a run that has ended by itself. */
  void JoinRun();

  HANDLE m_hDevice = nullptr;  // CPS1:, the compass service's or our own
  int m_bOwnDevice = 0;
  HANDLE m_hStop = nullptr;
  std::thread m_run;
  int m_nFlat = 250, m_nUpright = 150;
  int m_nProgress = 0;
  int m_bRunning = 0;
  int m_bFlatDone = 0;
  int m_bUprightDone = 0;
  int m_nResult = 0;
  int m_bCreated = 0;
  CMultiText* m_pTitleBar = nullptr;
  CButton* m_pStart = nullptr;
  CButton* m_pStop = nullptr;
  CText* m_pHint = nullptr;
  CText* m_pFlatLabel = nullptr;
  CText* m_pFlatStatus = nullptr;
  CText* m_pUprightLabel = nullptr;
  CText* m_pUprightStatus = nullptr;
};

#endif  // PROGRAM_OUTDOOR_SCREENS_CCOMPASSCALIBWND_H
