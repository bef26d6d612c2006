/*
 * CStatusBarCtrl.cpp — see CStatusBarCtrl.h.
 */
#include "CStatusBarCtrl.h"

#include <cmath>

#include "CDeviceControl.h"
#include "CGpsDataHub.h"
#include "CReskeeper.h"
#include "CUnitFormat.h"
#include "GuiDraw.h"

namespace {

// Draws the strip from left to right: battery level, power icon, fix state and course arrow, with
// the clock placed at a fixed offset from the left edge. The constructor requests the bitmaps and
// the destructor returns them, so a paint only chooses among held handles. Each id table must keep
// the order of the member array it fills, because the painting code indexes the arrays by battery
// entry, sector or fix state. Power and fix data are read afresh on every paint.
constexpr int kBackground = 119;
constexpr int kOtherIds[6] = {577, 578, 579, 588, 590, 589};
constexpr int kLithiumIds[6] = {628, 660, 627, 626, 625, 629};
constexpr int kArrowIds[8] = {594, 595, 601, 602, 596, 593, 591, 592};
constexpr int kFixIds[5] = {599, 598, 597, 600, 632};
enum { FIX_NONE, FIX_2D, FIX_3D, FIX_SIMULATED, FIX_DIFFERENTIAL };

template <size_t N>
void RequestAll(HBITMAP (&out)[N], const int (&ids)[N]) {
  CReskeeper* keeper = CReskeeper::Instance();
  for (size_t i = 0; i < N; ++i) out[i] = keeper->RequestBmp(ids[i]);
}

// Only what was handed out goes back: a missing bitmap was never counted.
template <size_t N>
void ReleaseAll(const HBITMAP (&held)[N], const int (&ids)[N]) {
  CReskeeper* keeper = CReskeeper::Instance();
  for (size_t i = 0; i < N; ++i)
    if (held[i]) keeper->ReleaseBmp(ids[i]);
}

void Icon(HBITMAP bmp, HDC hdc, int x, int y, int width) {
  if (bmp) SafeAlphaBlend(bmp, hdc, x, y, width, CStatusBarCtrl::kHeight, 34);
}

}  // namespace

CStatusBarCtrl::CStatusBarCtrl() {
  SetStorFocus(0);
  if (HBITMAP back = CReskeeper::Instance()->RequestBmp(kBackground)) SetBackBMP(back, nullptr);
  RequestAll(m_other, kOtherIds);
  RequestAll(m_lithium, kLithiumIds);
  RequestAll(m_arrows, kArrowIds);
  RequestAll(m_fix, kFixIds);
}

CStatusBarCtrl::~CStatusBarCtrl() {
  // The background handle has no member of its own; the style entry tells whether the constructor
  // obtained it and so whether a reference is owed.
  unsigned long back = 0;
  if (GetStyle(STYLE_BACK_BMP, back) && back) CReskeeper::Instance()->ReleaseBmp(kBackground);
  ReleaseAll(m_other, kOtherIds);
  ReleaseAll(m_lithium, kLithiumIds);
  ReleaseAll(m_arrows, kArrowIds);
  ReleaseAll(m_fix, kFixIds);
}

// Steps of 20 % count down from the full icon: 100 gives level 5, capped to 4, so entry 0; 79
// gives level 3, entry 1; 19 gives level 0, entry 4. The unknown value 255 is caught first, since
// it would otherwise be capped to full.
int CStatusBarCtrl::BatteryEntry(int percent) {
  if (percent == 255 || percent < 5) return 4;
  const int level = percent / 20;
  return 4 - (level > 4 ? 4 : level);
}

// A course of 19.5 gives 45 / 45 = 1, the start of sector 1. From 334.5 the quotient reaches 8,
// which falls back to sector 0, so the circle closes at north.
int CStatusBarCtrl::CourseSector(double course) {
  const double s = std::floor((course + 25.5) / 45.0);
  return s >= 0 && s <= 7 ? static_cast<int>(s) : 0;
}

int CStatusBarCtrl::Paint(HDC hdc) {
  DrawBackGround(hdc);
  RECT r;
  GetRect(r);
  SYSTEM_POWER_STATUS_EX2 power{};
  CDeviceControl::Instance()->GetPowerStatus(power);
  const bool lithium = power.BatteryChemistry == kLithiumIon;
  const HBITMAP* set = lithium ? m_lithium : m_other;

  // Running offset from the left edge: an icon that is not due takes no room and those after it
  // move left.
  int x = 0;
  if (power.BatteryChemistry != kUnknownChemistry) {
    const int width = lithium ? 40 : 30;
    Icon(set[BatteryEntry(power.BatteryLifePercent)], hdc, r.left, r.top, width);
    x = width;
  }
  if (power.ACLineStatus == 1) {
    // A lithium-ion gauge reports a full charge with the mark; no icon then.
    const bool drawn = !lithium || power.Reserved1 != kNoChargeMark;
    if (drawn) {
      Icon(set[5], hdc, r.left + x, r.top, 30);
      x += 30;
    }
  }

  CGpsDataHub* hub = CGpsDataHub::Instance();
  int state = FIX_NONE;
  double course = 0;
  if (hub->IsGpsOn() && hub->IsFixValid()) {
    const GPSInfo& fix = hub->GetFix();
    if (fix.fixQuality == 2) {
      Icon(m_fix[FIX_DIFFERENTIAL], hdc, r.left + x, r.top, 15);
      x += 15;
    }
    state = fix.fixMode == 2 ? FIX_2D : fix.fixMode == 3 ? FIX_3D : fix.fixMode == 4 ? FIX_SIMULATED : FIX_NONE;
  }
  Icon(m_fix[state], hdc, r.left + x, r.top, 30);
  course = hub->GetFix().course;
  Icon(m_arrows[CourseSector(course)], hdc, r.left + x + 30, r.top, 30);

  wchar_t clock[32] = {};
  CUnitFormat::Instance()->FormatClock(clock, 32);
  int w = 0, h = 0;
  FT_GetFontSize(w, h);
  FT_SetFontSize(17, 17);
  const COLORREF was = FT_SetTextColor(RGB(255, 255, 255));
  FT_DrawText(hdc, clock, -1, RECT{r.left + 140, r.top, r.right - 3, r.top + kHeight}, 24);
  FT_SetTextColor(was);
  FT_SetFontSize(w, h);
  return 1;
}
