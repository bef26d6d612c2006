/*
 * CWptInfoWnd.cpp — see CWptInfoWnd.h.
 */
#include "CWptInfoWnd.h"

#include "CGeoPt.h"
#include "CGpsDataHub.h"
#include "CMultiText.h"
#include "CReskeeper.h"
#include "CUnitDecimalInput.h"
#include "CUnitFormat.h"
#include "CWayPt.h"
#include "Fixwell.h"
#include "GisCalc.h"
#include "Text.h"
#include "platform/Format.h"

using namespace userscreens;

namespace {

// Shows a waypoint's coordinates together with its bearing and distance from the current position.
// SetWaypoint and SetPosition reduce the hand-over to two stored doubles, so it may come before
// Create, which displays them at its end. From then on each GPS fix message makes Update recompute
// the two texts.
constexpr int kStrTitle = 1572, kStrCentre = 1511;
constexpr int kBmpValueBack = 581;
const wchar_t* const kNotAvailable = L"N/A";

}  // namespace

CWptInfoWnd::CWptInfoWnd(CUWnd* parent, int type)
    : CBaseWnd(parent, type),
      m_pTitle(new CMultiText()),
      m_pCoord(new CUnitDecimalInput()),
      m_pLabel(new CText()),
      m_pBearing(new CText()),
      m_pDistance(new CText()) {}

// Controls are unregistered by their widget ids before any of them is deleted.
CWptInfoWnd::~CWptInfoWnd() {
  CControl* controls[] = {m_pTitle, m_pCoord, m_pLabel, m_pBearing, m_pDistance};
  for (CControl* c : controls) DeleteControl(c->GetWidgetID());
  for (CControl* c : controls) delete c;
  if (!m_bCreated) return;
  // Only what this screen requested goes back.
  CReskeeper::Instance()->ReleaseBmp(kBmpValueBack);
  ReleaseTitleBarBmp();
}

int CWptInfoWnd::Create(CWidget* owner, const RECT& rect) {
  CBaseWnd::Create(owner, rect);
  HBITMAP back = CReskeeper::Instance()->RequestBmp(kBmpValueBack);
  // Tells the destructor that bitmaps have to be released, and lets SetPosition and the fix
  // messages touch the controls.
  m_bCreated = true;
  CreateTitleBar(this, m_pTitle, kStrTitle);
  m_pTitle->SetStateVisable(1);
  AddControl(m_pTitle);

  m_pCoord->Create(this, RECT{6, 33, 235, 103});
  m_pCoord->SetMethod(7);
  m_pCoord->SetStorFocus(0);
  m_pCoord->SetStateVisable(1);
  AddControl(m_pCoord);

  m_pLabel->Create(this, RECT{6, 108, 234, 129});
  m_pLabel->SetTitle(PackText(kStrCentre).c_str());
  m_pLabel->SetStyle(STYLE_NO_BACKGROUND, 1);
  m_pLabel->SetStateVisable(1);
  AddControl(m_pLabel);

  const RECT values[] = {{6, 129, 120, 159}, {120, 129, 234, 159}};
  CText* texts[] = {m_pBearing, m_pDistance};
  for (int i = 0; i < 2; ++i) {
    texts[i]->Create(this, values[i]);
    texts[i]->SetBackBMP(back, nullptr);
    texts[i]->SetTitle(kNotAvailable);
    texts[i]->SetStateVisable(1);
    AddControl(texts[i]);
  }
  EndUpdateControls();
  ShowPosition();
  return 1;
}

// Before Create the position is just remembered. Bearing and distance are not recalculated here;
// they follow with the next Update.
void CWptInfoWnd::SetPosition(const CGeoPt* point) {
  if (!point) return;
  point->GetGpsPos(m_latitude, m_longitude);
  if (m_bCreated) ShowPosition();
}

void CWptInfoWnd::SetWaypoint(const CWayPt& wpt, int) { SetPosition(&wpt); }

void CWptInfoWnd::ShowPosition() {
  // The coordinate field takes longitude first.
  double pair[2] = {m_longitude, m_latitude};
  m_pCoord->SetCoordInputs(pair, 2, UNIT_COORD);
}

// The cast cuts off the fraction instead of rounding, so 359.9 shows as 359°, and the modulo turns
// 360 into 0°.
std::wstring CWptInfoWnd::FormatBearing(double degrees) {
  return platform::FormatW(L"%d\u00B0", static_cast<int>(degrees) % 360);
}

void CWptInfoWnd::Update() {
  // Both texts start as N/A and are replaced when the receiver is on and the fix mode is not 1, so
  // values from a lost fix do not stay on screen.
  std::wstring bearing = kNotAvailable, distance = kNotAvailable;
  CGpsDataHub* hub = CGpsDataHub::Instance();
  const GPSInfo& fix = hub->GetFix();
  if (hub->IsGpsOn() && fix.fixMode != 1) {
    double metres = 0, azimuth = 0;
    CalDistance(fix.latitude, fix.longitude, m_latitude, m_longitude, 0, &metres, &azimuth);
    CUnitFormat::Instance()->FormatDistance(distance, metres, true);
    bearing = FormatBearing(azimuth);
  }
  m_pBearing->SetTitle(bearing.c_str());
  m_pDistance->SetTitle(distance.c_str());
  if (GetState(WS_STATE_VISIBLE)) Invalidate(1);
}

std::wstring CWptInfoWnd::GetBearingText() const {
  std::wstring text;
  m_pBearing->GetTitle(text);
  return text;
}

std::wstring CWptInfoWnd::GetDistanceText() const {
  std::wstring text;
  m_pDistance->GetTitle(text);
  return text;
}

int CWptInfoWnd::MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages can arrive before the controls are created, hence the guard. The fix message still
  // goes on to the base class.
  if (message == WM_GPS_FIX_NOTIFY && m_bCreated) Update();
  return CBaseWnd::MessageDispatch(message, wParam, lParam);
}
