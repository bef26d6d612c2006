/*
 * CCompassCalibWnd.cpp — see CCompassCalibWnd.h.
 */
#include "CCompassCalibWnd.h"

#include <cstdint>
#include <string>
#include <utility>

#include "CCompassService.h"
#include "CControlCenter.h"
#include "CMultiText.h"
#include "CReskeeper.h"
#include "ControlContainer.h"
#include "DeviceProfile.h"
#include "GsrClient.h"
#include "GuiDraw.h"
#include "Messagebox.h"
#include "OutdoorScreenKit.h"
#include "ResourceImage.h"
#include "Text.h"
#include "UApplication.h"
#include "platform/DeviceDrivers.h"
#include "platform/Files.h"
#include "platform/Kernel.h"
#include "platform/Registry.h"
#include "platform/Resource.h"

namespace {

using outdoorscreens::PackText;

constexpr int kTitle = 199;
constexpr int kButtonBack = 562, kButtonBackActive = 563;
constexpr int kStrStart = 711, kStrStop = 712, kStrHint = 705, kStrReady = 706, kStrNotStarted = 707,
              kStrFlatLabel = 709, kStrUprightLabel = 710, kStrStarted = 714, kStrComplete = 715;
// ShowResult uses a run's result code as the index, so the order here must follow the result
// values.
constexpr int kResultText[] = {731, 716, 780, 781};
constexpr COLORREF kStatusColor = 0xff4000;
constexpr wchar_t kCompassKey[] = L"Drivers\\BuiltIn\\Compass";
// Counts for the two positions when the registry gives none that can be used; together they make a
// total of 400 for the percentage.
constexpr int kDefaultFlat = 250, kDefaultUpright = 150;
// Twenty samples with a pause of 100 ms after each make the levelling last about 2 seconds.
constexpr int kLevelSamples = 20;
constexpr DWORD kLevelPauseMs = 100, kWaitSliceMs = 50;
// Lying level, the sensor is expected to read about 0 on x and y and 1000 on z; x and y may be off
// by up to 200 either way.
constexpr int32_t kLevelLimit = 200, kOneG = 1000;

// One sink for the whole program, made at the first use. While it is empty, Start posts the steps
// to the main frame.
CCompassCalibWnd::StepSink& Sink() {
  static CCompassCalibWnd::StepSink sink;
  return sink;
}

// Succeeds only when the value has exactly the size of a DWORD; a longer one fails in the query, a
// shorter one in the size check.
bool ReadCompassValue(HKEY key, const wchar_t* name, DWORD& value) {
  DWORD type = 0, size = sizeof(value);
  return RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) == ERROR_SUCCESS &&
         size == sizeof(value);
}

// What a run needs; the thread keeps its own copy and touches nothing else
// of the screen.
struct Run {
  HANDLE device;  // CPS1:
  // A manual-reset event: once set it stays set, so whichever wait the run comes to next sees the
  // stop.
  HANDLE stop;
  int flat, upright;
  bool gsensor;
  CCompassCalibWnd::StepSink post;

  enum Outcome { kGoOn, kEnded };

  // Has to be the last step of a run, with only clean-up after it, because the GUI thread joins
  // this thread when the step arrives.
  void End(int result) const { post(CCompassCalibWnd::kEnd, result); }

  // Levels the G-sensor: kGoOn when the offsets were taken; kEnded when it
  // failed (its result posted) or the run was stopped (nothing posted).
  Outcome CalibrateGsensor(tagGsrClient* gsr) const {
    int64_t sx = 0, sy = 0, sz = 0;
    for (int i = 0; i < kLevelSamples; ++i) {
      int32_t x = 0, y = 0, z = 0;
      if (GsrGetXYZ(gsr, &x, &y, &z) != 0) {
        End(CCompassCalibWnd::kGsensorUnreadable);
        return kEnded;
      }
      sx += x;
      sy += y;
      sz += z;
      // Each sample must show the device level.
      if (x > kLevelLimit || x < -kLevelLimit || y > kLevelLimit || y < -kLevelLimit || z < 0) {
        End(CCompassCalibWnd::kNotLevel);
        return kEnded;
      }
      // The pause between samples is also the stop check, so a stop takes effect at once instead
      // of after all twenty samples.
      if (WaitForSingleObject(stop, kLevelPauseMs) == WAIT_OBJECT_0) return kEnded;
    }
    // The offsets bring the mean reading to 0, 0 and 1000. Sums of 240 for x and 19700 for z give
    // means of 12 and 985, so the offsets are -12 and 1000 - 985 = 15.
    const int32_t ox = static_cast<int32_t>(-(sx / kLevelSamples)), oy = static_cast<int32_t>(-(sy / kLevelSamples)),
                  oz = static_cast<int32_t>(kOneG - sz / kLevelSamples);
    if (CControlCenter* cc = CControlCenter::Instance()) {
      cc->SetGsensorCaliX(ox);
      cc->SetGsensorCaliY(oy);
      cc->SetGsensorCaliZ(oz);
    }
    // A refusal of the offsets ends the run with the unreadable-data result.
    if (GsrSetCalibration(gsr, ox, oy, oz) != 0) {
      End(CCompassCalibWnd::kGsensorUnreadable);
      return kEnded;
    }
    return kGoOn;
  }

  // Waits for the driver's event or the stop event; 0 the event, 1 stop,
  // 2 the 30 s of the platform clock passed (or the wait failed).
  int Wait(HANDLE event) const {
    // The stop event comes first because the wait reports the lowest signalled index, so a stop
    // wins over a driver event that arrives at the same time.
    const HANDLE handles[2] = {stop, event};
    const DWORD start = GetTickCount();
    for (;;) {
      // Waits in slices of 50 ms so that the time limit is measured with GetTickCount and not by
      // the wait itself.
      const DWORD r = WaitForMultipleObjects(2, handles, FALSE, kWaitSliceMs);
      if (r == WAIT_OBJECT_0) return 1;
      if (r == WAIT_OBJECT_0 + 1) return 0;
      if (r != WAIT_TIMEOUT) return 2;
      // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it
      // gives 32 ms. Each call starts its own limit, so the limit applies to the gap between
      // driver events and not to the whole run.
      if (GetTickCount() - start >= CCompassCalibWnd::kTimeoutMs) return 2;
    }
  }

  // The driver's values into the settings: kSuccess when all three were
  // there, else kCompassFailed (the present ones are stored all the same).
  int StoreValues() const {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kCompassKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
      return CCompassCalibWnd::kCompassFailed;
    CControlCenter* cc = CControlCenter::Instance();
    int found = 0;
    DWORD v = 0;
    // found is raised before cc is tested, so a value counts even without a control center. The
    // cast to int brings back negative values: 0xFFFFFFF6 becomes -10.
    if (ReadCompassValue(key, L"Calibration_X", v) && ++found && cc) cc->SetCompassCalibX(static_cast<int>(v));
    if (ReadCompassValue(key, L"Calibration_Y", v) && ++found && cc) cc->SetCompassCalibY(static_cast<int>(v));
    if (ReadCompassValue(key, L"Calibration_Z", v) && ++found && cc) cc->SetCompassCalibZ(static_cast<int>(v));
    if (found && cc) cc->SaveConfig();
    RegCloseKey(key);
    return found == 3 ? CCompassCalibWnd::kSuccess : CCompassCalibWnd::kCompassFailed;
  }

  // The body of the thread: an optional levelling of the G-sensor, then the compass in two phases,
  // flat and upright, driven by the driver's event. Each way out posts one end result, except a
  // stop, which posts none because Stop resets the screen itself.
  void operator()() const {
    if (gsensor) {
      tagGsrClient* gsr = nullptr;
      if (GsrOpen(0, nullptr, nullptr, &gsr) != 0) {
        End(CCompassCalibWnd::kGsensorUnreadable);
        return;
      }
      DeviceIoControl(gsr->device, IOCTL_GSR_PREPARE_CALIBRATION, nullptr, 0, nullptr, 0, nullptr, nullptr);
      const Outcome levelled = CalibrateGsensor(gsr);
      // Closed before the outcome is looked at, so a failed or stopped levelling gives the client
      // back as well.
      GsrClose(gsr);
      if (levelled == kEnded) return;
    }
    // Auto-reset, so each signal ends one wait. The event exists before the start command goes
    // out; otherwise an early signal could be missed.
    HANDLE event = CreateEvent(nullptr, FALSE, FALSE, L"CPS_CALIBRATION");
    if (!event) {
      End(CCompassCalibWnd::kCompassFailed);
      return;
    }
    DeviceIoControl(device, IOCTL_CPS_START_CALIBRATION, nullptr, 0, nullptr, 0, nullptr, nullptr);
    // Never 0, because the constructor keeps both counts between 1 and 1000000; the division below
    // relies on that.
    const unsigned total = static_cast<unsigned>(flat + upright);
    int reached = -1;
    bool uprightPhase = false;
    for (;;) {
      const int woke = Wait(event);
      if (woke == 1) break;  // Stop: no message
      if (woke == 2) {
        End(CCompassCalibWnd::kCompassFailed);
        break;
      }
      // The driver sends its count as the event's data. The finish value shares that channel, so
      // it must be recognised before any arithmetic is done on the count.
      unsigned c = GetEventData(event);
      if (c == CCompassCalibWnd::kFinished) {
        End(StoreValues());
        break;
      }
      // In the upright phase the count is taken as starting again, so the flat part is added. With
      // 250 and 150, a flat count of 125 is 31 percent, 250 is 62, and an upright count of 75
      // becomes 325, or 81 percent.
      if (uprightPhase) c += static_cast<unsigned>(flat);
      const unsigned percent = c * 100 / total;
      // A count past the total is not posted, so the bar drawn from this value stays within its
      // 200 pixels.
      if (percent <= 100) post(CCompassCalibWnd::kProgress, static_cast<int>(percent));
      if (c >= total) {
        // Only the finish event ends a run that reached the total; a second
        // reach before it is no success.
        ++reached;
        post(CCompassCalibWnd::kUprightDone, 1);
      } else if (c >= static_cast<unsigned>(flat) && !uprightPhase) {
        // Sent once, when the flat count is first reached: uprightPhase then keeps this branch
        // closed and changes how later counts are read.
        DeviceIoControl(device, IOCTL_CPS_UPRIGHT_CALIBRATION, nullptr, 0, nullptr, 0, nullptr, nullptr);
        post(CCompassCalibWnd::kFlatDone, 1);
        uprightPhase = true;
      }
    }
    // Every way out of the loop comes through here, so the event is closed after a stop, a timeout
    // and a finish alike.
    CloseHandle(event);
  }
};

void SetupButton(CButton* button, CUWnd* owner, const RECT& rect, int textId) {
  CReskeeper* keeper = CReskeeper::Instance();
  button->Create(owner, rect);
  // Each call requests both bitmaps once. The destructor releases each of them twice, for the two
  // buttons, so another button needs another release there.
  button->SetBackBMP(keeper->RequestBmp(kButtonBack), keeper->RequestBmp(kButtonBackActive));
  button->SetStyle(STYLE_TEXT_COLOR, 0xFFFFFF);
  button->SetTitle(PackText(textId).c_str());
  button->SetStateVisable(1);
  button->SetStateEnable(1);
  button->SetStorFocus(1);
  owner->AddControl(button);
}

// The window keeps the returned pointer and deletes the text in its destructor; AddControl only
// enters it in the window's list.
CText* MakeText(CUWnd* owner, const RECT& rect, int textId, bool status) {
  auto* text = new CText();
  text->SetStyle(STYLE_TEXT_FLAGS, 9);
  if (status) text->SetStyle(STYLE_TEXT_COLOR, kStatusColor);
  text->Create(owner, rect);
  text->SetTitle(PackText(textId).c_str());
  text->SetStateVisable(1);
  owner->AddControl(text);
  return text;
}

}  // namespace

// Takes effect from the next Start, since a run works with its own copy of the sink.
void CCompassCalibWnd::SetStepSink(StepSink sink) { Sink() = std::move(sink); }

CCompassCalibWnd::CCompassCalibWnd(CUWnd* parent, int type) : CBaseWnd(parent, type) {
  if (CReskeeper* keeper = CReskeeper::Instance()) keeper->RequestString(kTitle, GetTitle(), kTitleChars);
  m_hDevice = CCompassService::GetDeviceHandle();
  if (!m_hDevice) {
    // Without a running compass service the screen talks to the driver
    // through a handle of its own.
    HANDLE own = CreateFile(L"CPS1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (own != INVALID_HANDLE_VALUE) {
      m_hDevice = own;
      m_bOwnDevice = 1;
    }
  }
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kCompassKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    DWORD v = 0;
    // A value of 0 is passed over, so the count set before stays.
    if (ReadCompassValue(key, L"Calibration_Horizontal", v) && v) m_nFlat = static_cast<int>(v);
    if (ReadCompassValue(key, L"Calibration_Vertical", v) && v) m_nUpright = static_cast<int>(v);
    RegCloseKey(key);
  }
  // Also catches registry values too large for an int, which come out negative. With the upper
  // limit the total is at most 2000000, and 100 times that still fits in 32 bits.
  if (m_nFlat <= 0 || m_nFlat > 1000000) m_nFlat = kDefaultFlat;
  if (m_nUpright <= 0 || m_nUpright > 1000000) m_nUpright = kDefaultUpright;
}

CCompassCalibWnd::~CCompassCalibWnd() {
  // The thread uses the device and the stop event, so it must be over before either is closed;
  // destroying a thread object that is still joinable would also end the program. The end command
  // follows the join, so the run can send no command after it.
  if (m_run.joinable()) {
    SetEvent(m_hStop);
    m_run.join();
    DeviceIoControl(m_hDevice, IOCTL_CPS_END_CALIBRATION, nullptr, 0, nullptr, 0, nullptr, nullptr);
  }
  if (m_hStop) CloseHandle(m_hStop);
  for (CControl* c : {static_cast<CControl*>(m_pTitleBar), static_cast<CControl*>(m_pStart),
                      static_cast<CControl*>(m_pStop), static_cast<CControl*>(m_pHint),
                      static_cast<CControl*>(m_pFlatLabel), static_cast<CControl*>(m_pFlatStatus),
                      static_cast<CControl*>(m_pUprightLabel), static_cast<CControl*>(m_pUprightStatus)}) {
    // Controls are missing when Create was not called. The others leave the window's list before
    // they are deleted.
    if (!c) continue;
    DeleteControl(c->GetWidgetID());
    delete c;
  }
  if (m_bCreated) {
    CReskeeper* keeper = CReskeeper::Instance();
    for (int i = 0; i < 2; ++i) {
      keeper->ReleaseBmp(kButtonBack);
      keeper->ReleaseBmp(kButtonBackActive);
    }
    ReleaseTitleBarBmp();
  }
  // Only a handle opened by this screen is closed; the one from the compass service belongs to the
  // service. It comes last because the end command above still needs the device.
  if (m_bOwnDevice) CloseHandle(m_hDevice);
}

int CCompassCalibWnd::Create(CWidget* owner, const RECT& rect) {
  CBaseWnd::Create(owner, rect);
  m_pTitleBar = new CMultiText();
  CreateTitleBar(this, m_pTitleBar, kTitle);
  m_pTitleBar->SetStateVisable(1);
  AddControl(m_pTitleBar);
  m_pStart = new CButton();
  SetupButton(m_pStart, this, RECT{0, 290, 120, 320}, kStrStart);
  m_pStart->SetTabOrder(0, 0);
  m_pStop = new CButton();
  SetupButton(m_pStop, this, RECT{120, 290, 240, 320}, kStrStop);
  m_pStop->SetTabOrder(0, 1);
  m_pHint = MakeText(this, RECT{2, 32, 238, 60}, kStrHint, false);
  m_pFlatLabel = MakeText(this, RECT{5, 75, 120, 105}, kStrFlatLabel, false);
  m_pFlatStatus = MakeText(this, RECT{5, 110, 120, 140}, kStrReady, true);
  m_pUprightLabel = MakeText(this, RECT{5, 175, 120, 205}, kStrUprightLabel, false);
  m_pUprightStatus = MakeText(this, RECT{5, 210, 120, 240}, kStrNotStarted, true);
  EndUpdateControls();
  SetActiveControl(m_pStart, 0);
  m_bCreated = 1;
  return 1;
}

void CCompassCalibWnd::UpdateFlatStatus(int updateScreen) {
  if (!m_pFlatStatus) return;
  // The first case that holds decides: complete, then started, then ready. A negative updateScreen
  // changes only the text, for callers that repaint the whole window anyway.
  m_pFlatStatus->SetTitle(PackText(m_bFlatDone ? kStrComplete : m_bRunning ? kStrStarted : kStrReady).c_str());
  if (updateScreen >= 0) m_pFlatStatus->Invalidate(updateScreen);
}

void CCompassCalibWnd::UpdateUprightStatus(int updateScreen) {
  if (!m_pUprightStatus) return;
  // The upright part has no start step of its own: it counts as started as soon as the flat part
  // is done.
  m_pUprightStatus->SetTitle(
      PackText(m_bUprightDone ? kStrComplete : m_bFlatDone ? kStrStarted : kStrNotStarted).c_str());
  if (updateScreen >= 0) m_pUprightStatus->Invalidate(updateScreen);
}

void CCompassCalibWnd::Start() {
  if (m_bRunning) return;
  // Assigning a new thread to m_run while the old one is still joinable would end the program, so
  // a finished run is joined first.
  JoinRun();
  m_bFlatDone = m_bUprightDone = 0;
  m_nProgress = 0;
  m_nResult = 0;
  // Made once and kept for later runs. Stop leaves it set, so it must be reset before the thread
  // starts or the new run would end at its first wait.
  if (!m_hStop) m_hStop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  ResetEvent(m_hStop);
  StepSink post = Sink();
  if (!post) {
    IUMainFrame* frame = GetApplication() ? GetMainFrame() : nullptr;
    // Runs on the worker thread, so it only posts the step; MessageDispatch then changes the
    // screen on the GUI thread.
    post = [frame](int step, int value) {
      if (frame) frame->PostUMessage(kStepMessage, static_cast<WPARAM>(step), static_cast<LPARAM>(value));
    };
  }
  // The thread gets copies of the handles and counts, so it never reads the window's members. The
  // G-sensor is levelled only when g_modelClassB is false.
  m_run = std::thread(Run{m_hDevice, m_hStop, m_nFlat, m_nUpright, !g_modelClassB, std::move(post)});
  m_bRunning = 1;
  UpdateFlatStatus(-1);
  UpdateUprightStatus(-1);
  Invalidate(1);
}

// Waits for the thread before sending the end command, so no command of the run can follow it. The
// screen then returns to its state before the run, and an end step still in the queue is dropped
// because m_bRunning is 0.
void CCompassCalibWnd::Stop() {
  if (!m_bRunning) return;
  if (m_run.joinable()) {
    SetEvent(m_hStop);
    m_run.join();
  }
  DeviceIoControl(m_hDevice, IOCTL_CPS_END_CALIBRATION, nullptr, 0, nullptr, 0, nullptr, nullptr);
  m_bRunning = m_nResult = m_bFlatDone = m_bUprightDone = m_nProgress = 0;
  UpdateFlatStatus(-1);
  UpdateUprightStatus(-1);
  Invalidate(1);
}

void CCompassCalibWnd::JoinRun() {
  // The run posts its end last, so this wait is short.
  if (m_run.joinable()) m_run.join();
}

int CCompassCalibWnd::OnNotify(TNotifyMessage* msg) {
  if (msg && msg->code == NM_BUTTON_PRESSED) {
    if (m_pStart && msg->sender == m_pStart->GetWidgetID()) Start();
    if (m_pStop && msg->sender == m_pStop->GetWidgetID()) Stop();
  }
  return CBaseWnd::OnNotify(msg);
}

int CCompassCalibWnd::MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kStepMessage) return CBaseWnd::MessageDispatch(message, wParam, lParam);
  const int value = static_cast<int>(lParam);
  switch (static_cast<int>(wParam)) {
    case kFlatDone:
    case kUprightDone:
      (wParam == kFlatDone ? m_bFlatDone : m_bUprightDone) = value;
      // Both texts are renewed whichever part is done, because the end of the flat part also turns
      // the upright text to started.
      UpdateFlatStatus(1);
      UpdateUprightStatus(0);
      break;
    case kProgress:
      m_nProgress = value;
      Invalidate(1);
      break;
    case kEnd:
      // A result of a run already stopped is stale.
      if (!m_bRunning) return 1;
      m_nResult = value;
      // Cleared before the message box appears, so the run already counts as over while the box is
      // open and Start can begin a new one afterwards.
      m_bRunning = 0;
      JoinRun();
      ShowResult();
      break;
    default:
      return 0;
  }
  return 1;
}

void CCompassCalibWnd::ShowResult() {
  // A code outside the table is shown as a failed compass calibration, so the index stays valid.
  const int index = m_nResult >= 0 && m_nResult <= kGsensorUnreadable ? m_nResult : kCompassFailed;
  outdoorscreens::ShowBox(kTitle, kResultText[index], MB_BUTTON_OK);
}

void CCompassCalibWnd::DrawProgress(HDC hdc) {
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  const RECT bar{20, 260, 220, 280};
  FillRect(hdc, &bar, blue);
  DeleteObject(blue);
  if (m_nProgress > 0) {
    HBRUSH yellow = CreateSolidBrush(RGB(255, 255, 0));
    // Two pixels for each percent: at 62 the yellow part ends at 20 + 124 = 144, and at 100 it
    // reaches the bar's right edge at 220.
    const RECT done{20, 260, 20 + 2 * m_nProgress, 280};
    FillRect(hdc, &done, yellow);
    DeleteObject(yellow);
  }
  const COLORREF was = FT_SetTextColor(RGB(0, 0, 0));
  FT_SetFontSize(17, 17);
  FT_DrawText(hdc, (std::to_wstring(m_nProgress) + L"%").c_str(), -1, bar, 12);
  // The text colour is shared drawing state, so the earlier one is put back for whatever is drawn
  // next.
  FT_SetTextColor(was);
}

int CCompassCalibWnd::Paint(HDC hdc) {
  // The order is back to front: background, the two pictures, the bar, then the controls on top.
  // Without a resource pack the pictures are left out and the rest is still drawn.
  DrawBackGround(hdc);
  CReskeeper* keeper = CReskeeper::Instance();
  HMODULE pack = keeper ? reinterpret_cast<HMODULE>(keeper->GetResDll()) : nullptr;
  if (pack) {
    DrawImageFromResource(hdc, pack, MAKEINTRESOURCE(630), L"PNG", RECT{120, 60, 240, 160});
    DrawImageFromResource(hdc, pack, MAKEINTRESOURCE(631), L"PNG", RECT{120, 160, 240, 260});
  }
  DrawProgress(hdc);
  PaintControl(hdc);
  return 1;
}
