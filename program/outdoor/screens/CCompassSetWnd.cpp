/*
 * CCompassSetWnd.cpp — see CCompassSetWnd.h.
 */
#include "CCompassSetWnd.h"

#include <cstdint>

#include "CGpsDataHub.h"
#include "CReskeeper.h"
#include "CUnitDecimalInput.h"
#include "ControlContainer.h"

namespace {

// Builds a form with two numeric fields, fills them from the stored configuration and writes them
// back on request. BuildControls creates both fields, speed first, and m_pSpeed then serves as the
// sign that they exist: loading, saving and the destructor do nothing while it is null.
constexpr int kTitle = 1528;
constexpr int kFieldBack = 581, kFieldBackActive = 580;
constexpr double kLow = 1, kHigh = 999;
constexpr int kDefaultSpeed = 10, kDefaultTime = 5;

unsigned long StyleBitmap(HBITMAP b) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(b)); }

}  // namespace

CCompassSetWnd::CCompassSetWnd(CUWnd* parent, int type) : CSettingsFormWnd(parent, type, kTitle) {}

CCompassSetWnd::~CCompassSetWnd() {
  if (!m_pSpeed) return;
  CReskeeper* keeper = CReskeeper::Instance();
  // Two passes because each of the two fields requested both bitmaps for itself in BuildControls;
  // a third field would need a third pass.
  for (int i = 0; i < 2; ++i) {
    keeper->ReleaseBmp(kFieldBack);
    keeper->ReleaseBmp(kFieldBackActive);
  }
}

void CCompassSetWnd::BuildControls() {
  CReskeeper* keeper = CReskeeper::Instance();
  auto field = [&](const RECT& rect, int tabRow) {
    auto* f = Keep(new CUnitDecimalInput());
    f->SetStyle(STYLE_BACK_BMP, StyleBitmap(keeper->RequestBmp(kFieldBack)));
    f->SetStyle(STYLE_BACK_BMP_ACTIVE, StyleBitmap(keeper->RequestBmp(kFieldBackActive)));
    f->Create(this, rect);
    f->SetWidthPrecision(4, 0);
    f->SetTabOrder(tabRow, 0);
    f->SetStateVisable(1);
    f->SetStateEnable(1);
    f->SetStorFocus(1);
    AddControl(f);
    return f;
  };
  AddLabel(1529, RECT{6, 31, 234, 51});
  AddLabel(1530, RECT{6, 53, 234, 73});
  m_pSpeed = field(RECT{6, 75, 234, 105}, 0);
  AddLabel(1531, RECT{6, 108, 234, 128});
  m_pTime = field(RECT{6, 130, 234, 160}, 1);
}

void CCompassSetWnd::LoadValues() {
  if (!m_pSpeed) return;
  // Preset so that a Read which leaves its argument alone still shows 10 and 5.
  int speed = kDefaultSpeed, time = kDefaultTime;
  Read(&CControlCenter::GetCompassSwitchSpeed, speed);
  Read(&CControlCenter::GetCompassSwitchTime, time);
  m_pSpeed->SetRange(kLow, kHigh);
  m_pSpeed->SetValue(speed, UNIT_SPEED);
  m_pTime->SetRange(kLow, kHigh);
  m_pTime->SetValue(time, UNIT_TIME);
}

void CCompassSetWnd::SaveValues() {
  if (!m_pSpeed || !CControlCenter::Instance()) return;
  double speed = 0, time = 0;
  // A field that yields no value is skipped and its stored setting stays. The cast drops a
  // fraction: 12.7 is stored as 12.
  if (m_pSpeed->GetValue(speed)) Write(&CControlCenter::SetCompassSwitchSpeed, static_cast<int>(speed));
  if (m_pTime->GetValue(time)) Write(&CControlCenter::SetCompassSwitchTime, static_cast<int>(time));
  SaveConfig();
  // Comes after the writes, so that the hub loads the new pair and not the old one.
  CGpsDataHub::Instance()->LoadCompassSwitch();
}
