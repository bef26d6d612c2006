/*
 * CAverageWnd.cpp — see CAverageWnd.h.
 */
#include "CAverageWnd.h"

#include <cstdint>
#include <ctime>

#include "CGpsDataHub.h"
#include "CMultiText.h"
#include "CReskeeper.h"
#include "CTime64.h"
#include "CUnitDecimalInput.h"
#include "CWayPt.h"
#include "ControlContainer.h"
#include "Text.h"
#include "UserScreenKit.h"
#include "platform/Format.h"

using namespace userscreens;

namespace {

// Keeps running means of position, altitude and accuracy and hands them to a waypoint on request.
// The constructor seeds the means from the hub's current fix and attaches to the hub, so averaging
// starts before Create builds the controls. From then on OnSubNotify folds in each usable fix and
// refreshes the fields, and Accept or Close ends the screen by notifying the parent. m_bCreated
// tells the notification, SetWaypoint and the destructor whether controls and bitmaps exist yet.
constexpr int kStrTitle = 153, kStrMean = 154, kStrAltitude = 1254, kStrPrecision = 1255, kStrOk = 1256,
              kStrCancel = 133;
constexpr int kBmpIconBack = 606, kBmpIconActive = 605, kBmpValueBack = 581, kBmpButton = 562,
              kBmpButtonActive = 563;
// Create addresses the requested bitmaps by their position in this array (0 and 1 icon, 2 value
// background, 3 and 4 buttons), so a new entry belongs at the end.
const int kSkin[] = {kBmpIconBack, kBmpIconActive, kBmpValueBack, kBmpButton, kBmpButtonActive};

// Elapsed time is the difference of two of these values, so it runs on the time carried by the
// fixes and not on the device clock.
int64_t FixSeconds(const GPSInfo& fix) {
  struct tm t = GPSTmToTm(fix.utc);
  time_t out = 0;
  return tm2timet(&t, &out);
}


// With focus off the fields serve as displays. ShowMeans overwrites them at each counted fix, so a
// typed value would not last.
void SetupField(CUnitDecimalInput* field, CUWnd* owner, const RECT& rect) {
  field->Create(owner, rect);
  field->SetStorFocus(0);
  field->SetStateVisable(1);
}


}  // namespace

CAverageWnd::CAverageWnd(CUWnd* parent, int type)
    : CBaseWnd(parent, type),
      m_pTitle(new CMultiText()),
      m_pIcon(new CButton()),
      m_pName(new CText()),
      m_pLabel(new CText()),
      m_pCoord(new CUnitDecimalInput()),
      m_pAltLabel(new CText()),
      m_pAltitude(new CUnitDecimalInput()),
      m_pPrecLabel(new CText()),
      m_pPrecision(new CUnitDecimalInput()),
      m_pElapsed(new CText()),
      m_pOk(new CButton()),
      m_pCancel(new CButton()) {
  CGpsDataHub* hub = CGpsDataHub::Instance();
  const GPSInfo& fix = hub->GetFix();
  m_start = FixSeconds(fix);
  // The seed only gives the getters a value before the first counted fix. m_nCount is still 0, so
  // that fix is divided by 1 and replaces the seed completely.
  m_latitude = fix.latitude;
  m_longitude = fix.longitude;
  m_altitude = fix.altitude;
  m_precision = fix.horizontalAccuracy;
  hub->Attach(this);
}

CAverageWnd::~CAverageWnd() {
  // Detached before anything else, because a notification arriving later would reach controls that
  // are already deleted.
  CGpsDataHub::Instance()->Detach(this);
  CControl* controls[] = {m_pTitle,    m_pIcon,      m_pName,      m_pLabel,   m_pCoord, m_pAltLabel,
                          m_pAltitude, m_pPrecLabel, m_pPrecision, m_pElapsed, m_pOk,    m_pCancel};
  for (CControl* c : controls) DeleteControl(c->GetWidgetID());
  for (CControl* c : controls) delete c;
  HoldIcon(0);
  // Only Create requests the skin and title bar bitmaps. A screen destroyed without it must not
  // release references it never took.
  if (!m_bCreated) return;
  for (int id : kSkin) CReskeeper::Instance()->ReleaseBmp(id);
  ReleaseTitleBarBmp();
}

void CAverageWnd::HoldIcon(int id) {
  // 0 gives the bitmap back and leaves the button alone (the destructor's).
  ShowHeldIcon(id > 0 ? m_pIcon : nullptr, &m_nIconBmp, id);
}

int CAverageWnd::Create(CWidget* owner, const RECT& rect) {
  CBaseWnd::Create(owner, rect);
  CReskeeper* keeper = CReskeeper::Instance();
  HBITMAP skin[sizeof kSkin / sizeof kSkin[0]];
  for (size_t i = 0; i < sizeof kSkin / sizeof kSkin[0]; ++i) skin[i] = keeper->RequestBmp(kSkin[i]);
  m_bCreated = true;

  CreateTitleBar(this, m_pTitle, kStrTitle);
  m_pTitle->SetStateVisable(1);
  AddControl(m_pTitle);
  m_pIcon->Create(this, RECT{6, 34, 39, 68});
  m_pIcon->SetBackBMP(skin[0], skin[1]);
  m_pIcon->SetStorFocus(0);
  m_pIcon->SetStateVisable(1);
  AddControl(m_pIcon);
  m_pName->Create(this, RECT{40, 34, 235, 68});
  m_pName->SetBackBMP(skin[2], nullptr);
  m_pName->SetStateVisable(1);
  AddControl(m_pName);
  SetupLabel(m_pLabel, this, RECT{6, 68, 235, 90}, kStrMean);
  AddControl(m_pLabel);
  SetupField(m_pCoord, this, RECT{6, 90, 235, 160});
  m_pCoord->SetMethod(7);
  AddControl(m_pCoord);
  SetupFieldLabel(m_pAltLabel, this, RECT{6, 160, 120, 182}, kStrAltitude);
  AddControl(m_pAltLabel);
  SetupField(m_pAltitude, this, RECT{6, 182, 120, 222});
  m_pAltitude->SetWidthPrecision(11, 2, -1);
  AddControl(m_pAltitude);
  SetupFieldLabel(m_pPrecLabel, this, RECT{120, 160, 235, 182}, kStrPrecision);
  AddControl(m_pPrecLabel);
  SetupField(m_pPrecision, this, RECT{120, 182, 235, 222});
  m_pPrecision->SetWidthPrecision(10, 0, -1);
  AddControl(m_pPrecision);
  m_pElapsed->Create(this, RECT{6, 232, 235, 264});
  m_pElapsed->SetBackBMP(skin[2], nullptr);
  m_pElapsed->SetTitle(FormatElapsed(0).c_str());
  m_pElapsed->SetStateVisable(1);
  AddControl(m_pElapsed);
  SetupButton(m_pOk, this, RECT{0, 294, 120, 320}, kStrOk, skin[3], skin[4]);
  m_pOk->SetTabOrder(0, 0);
  AddControl(m_pOk);
  SetupButton(m_pCancel, this, RECT{120, 294, 240, 320}, kStrCancel, skin[3], skin[4]);
  m_pCancel->SetTabOrder(0, 1);
  AddControl(m_pCancel);
  EndUpdateControls();
  SetActiveControl(m_pOk, 0);

  // A waypoint handed over before Create was only remembered by SetWaypoint, so its name and icon
  // are put on the controls here.
  if (m_pWpt) {
    const wchar_t* name = m_pWpt->GetName();
    m_pName->SetTitle(name ? name : L"");
    HoldIcon(m_pWpt->GetResIcon());
  }
  const ST_DisplayFix& fix = CGpsDataHub::Instance()->GetDisplayFix();
  double pair[2] = {0, 0};
  if (fix.valid) {
    // Coordinate pairs go to the field longitude first, latitude second. ShowMeans and Accept rely
    // on the same order.
    pair[0] = fix.info.longitude;
    pair[1] = fix.info.latitude;
  }
  m_pCoord->SetCoordInputs(pair, 2, UNIT_COORD);
  m_pAltitude->SetValue(fix.valid ? fix.info.altitude : 0.0, UNIT_LENGTH);
  m_pPrecision->SetValue(fix.valid ? fix.info.horizontalAccuracy : 0.0, UNIT_LENGTH);
  return 1;
}

// Keeps the pointer itself, so the waypoint must outlive this screen or be replaced first. Null is
// accepted: name and icon stay as shown and Accept then only closes.
void CAverageWnd::SetWaypoint(CWayPt* wpt) {
  m_pWpt = wpt;
  if (!m_bCreated || !wpt) return;
  const wchar_t* name = wpt->GetName();
  m_pName->SetTitle(name ? name : L"");
  HoldIcon(wpt->GetResIcon());
}

std::wstring CAverageWnd::FormatElapsed(int64_t seconds) {
  // The second modulo keeps the result in 0..3599 even when the time runs backwards: -5 gives 3595
  // and "59:55", while 3725 gives 125 and "02:05".
  const int64_t inHour = ((seconds % 3600) + 3600) % 3600;
  return platform::FormatW(L"%02d:%02d", static_cast<int>(inHour / 60), static_cast<int>(inHour % 60));
}

std::wstring CAverageWnd::GetElapsedText() const {
  std::wstring text;
  m_pElapsed->GetTitle(text);
  return text;
}

void CAverageWnd::OnSubNotify(ISubject*, unsigned long code, void*) {
  if (code != CGpsDataHub::kNotifyFix) return;
  CGpsDataHub* hub = CGpsDataHub::Instance();
  const GPSInfo& fix = hub->GetFix();
  // A skipped fix changes neither the count nor the means, and the elapsed text stands still as
  // well.
  if (!hub->IsGpsOn() || fix.fixMode == 1) return;
  // Counted before dividing, so the divisor is at least 1. Altitudes 10, 20 and 60 give 10, then
  // 10 + 10/2 = 15, then 15 + 45/3 = 30, the plain mean without keeping the samples.
  ++m_nCount;
  m_latitude += (fix.latitude - m_latitude) / m_nCount;
  m_longitude += (fix.longitude - m_longitude) / m_nCount;
  m_altitude += (fix.altitude - m_altitude) / m_nCount;
  m_precision += (fix.horizontalAccuracy - m_precision) / m_nCount;
  if (!m_bCreated) return;
  ShowMeans();
  m_pElapsed->SetTitle(FormatElapsed(FixSeconds(fix) - m_start).c_str());
  if (GetState(WS_STATE_VISIBLE)) m_pElapsed->Invalidate(1);
}

void CAverageWnd::ShowMeans() {
  double pair[2] = {m_longitude, m_latitude};
  m_pCoord->SetCoordInputs(pair, 2, UNIT_COORD);
  m_pAltitude->SetValue(m_altitude, UNIT_LENGTH);
  m_pPrecision->SetValue(m_precision, UNIT_LENGTH);
}

void CAverageWnd::Accept() {
  if (m_pWpt) {
    double pair[2] = {0, 0};
    // The position is read back from the field, while altitude and precision come straight from
    // the running means.
    m_pCoord->GetValues(pair, 2);
    m_pWpt->SetGpsPos(pair[1], pair[0], true);
    m_pWpt->SetAltitude(m_altitude);
    m_pWpt->SetPrecision(m_precision);
  }
  Close();
}

void CAverageWnd::Close() {
  // The class has two bases, so the pointer is converted to CUWnd before it becomes an integer;
  // the receiver gets only a number and cannot adjust it. The screen does not delete itself here.
  NotifyParent(NM_CLOSE_CHILD, 0, reinterpret_cast<uintptr_t>(static_cast<CUWnd*>(this)));
}

int CAverageWnd::OnNotify(TNotifyMessage* msg) {
  if (msg && msg->code == NM_BUTTON_PRESSED) {
    if (msg->sender == m_pOk->GetWidgetID()) {
      Accept();
      return 1;
    }
    if (msg->sender == m_pCancel->GetWidgetID()) {
      Close();
      return 1;
    }
  }
  return CUWnd::OnNotify(msg);
}
