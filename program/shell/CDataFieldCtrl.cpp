/*
 * CDataFieldCtrl.cpp — see CDataFieldCtrl.h.
 */
#include "CDataFieldCtrl.h"

#include <cmath>

#include "CBaseWnd.h"
#include "CGpsDataHub.h"
#include "CReskeeper.h"
#include "CUnitFormat.h"
#include "Combox.h"
#include "GuiDraw.h"
#include "ITripStat.h"
#include "UApplication.h"
#include "UWnd.h"
#include "platform/Clock.h"
#include "platform/Format.h"

namespace {

// Shows one titled value in a cell and lets the user pick another kind of value from a combo box.
// SetKind stores the kind, looks up its title and calls UpdateValue, which takes the text from the
// installed formatter or from KindValue. Paint draws these stored strings, so a value stays as it
// is until UpdateValue runs again. KindValue reads the trip statistics, the GPS fix and the
// shell's navigation session. A choice in the combo box comes back through OnNotify as a row
// number, which m_kinds turns into a kind.
constexpr int kFirstTitle = 734;
constexpr int kRouteToGoTitle = 2981;
constexpr int kComboHeight = 20;
const wchar_t* const kNotAvailable = L"N/A";
// Built-in titles for a pack without them.
const wchar_t* const kTitles[CDataFieldCtrl::kKinds] = {
    L"累计行程", L"最大速度",     L"移动时间",     L"平均移动速度", L"停止时间",   L"全程平均速度",
    L"高度",     L"直线最终距离", L"估计误差",     L"速度",         L"目的地",     L"航向",
    L"到达时间", L"当前目标点",   L"当前目标距离", L"偏航距",       L"转向角",     L"目标方位角",
    L"当前时间", L"剩余路程",     L"航点距离",     L"航段方向",     L"航段距离",   L"当前起点距离"};

ITripStat g_noTrip;
ITripStat* g_trip = nullptr;
// Falls back to an object of its own, so the trip kinds can be read with no statistics installed.
ITripStat& Trip() { return g_trip ? *g_trip : g_noTrip; }

std::wstring Distance(double metres) {
  std::wstring out;
  return CUnitFormat::Instance()->FormatDistance(out, metres, true);
}

std::wstring Speed(double mps) {
  std::wstring out;
  CUnitFormat::Instance()->FormatSpeed(mps, out);
  return out;
}

std::wstring Duration(int seconds) {
  std::wstring out;
  CUnitFormat::Instance()->FormatDuration(seconds, out);
  return out;
}

// Hour and minute of the local time `ahead` seconds from now.
std::wstring TimeOfDay(long long ahead) {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  const long long at = now.wHour * 3600LL + now.wMinute * 60LL + now.wSecond + ahead;
  // The double modulo wraps past midnight and keeps negative offsets in range. At 23:50:00 with
  // 1200 s ahead, 85800 + 1200 = 87000 wraps to 600, shown as 00:10.
  const long long day = ((at % 86400) + 86400) % 86400;
  std::wstring out;
  CUnitFormat::Instance()->FormatTimeOfDay(static_cast<int>(day / 3600), static_cast<int>(day / 60 % 60), out);
  return out;
}

// The cast cuts the fraction off, so 359.9 shows as 359° and never rounds up to 360°.
std::wstring Degrees(double d) { return platform::FormatW(L"%d°", static_cast<int>(d)); }

// Altitude and vertical dilution are shown for these two modes; with another mode the field reads
// N/A.
bool HeightFix(const GPSInfo& fix) { return fix.fixMode == 3 || fix.fixMode == 4; }

}  // namespace

void CDataFieldCtrl::SetTripStat(ITripStat* trip) { g_trip = trip; }

std::wstring CDataFieldCtrl::KindTitle(int kind) {
  if (kind < 0 || kind >= kKinds) return {};
  wchar_t buffer[64] = {};
  // The route still to drive came later than the others: its text has an
  // id of its own.
  const int id = kind == 19 ? kRouteToGoTitle : kFirstTitle + kind;
  // The pack's text wins; the built-in title is used when the request returns 0 or less. Kind 6
  // asks for string 740 (734 + 6).
  return CReskeeper::Instance()->RequestString(id, buffer, 64) > 0 ? std::wstring(buffer)
                                                                                  : std::wstring(kTitles[kind]);
}

std::wstring CDataFieldCtrl::KindValue(int kind) {
  INaviSession& navi = CBaseWnd::NaviSession();
  // Most navigation kinds test this before asking the session, and use v or seconds only if the
  // getter reports success. Otherwise out stays empty and becomes N/A at the end.
  const bool started = navi.IsStarted();
  ITripStat& trip = Trip();
  double v = 0;
  int seconds = 0;
  std::wstring out;
  switch (kind) {
    case 0: out = Distance(trip.GetOdometer()); break;
    case 1: out = Speed(trip.GetMaxSpeed()); break;
    case 2: out = Duration(trip.GetMovingTime()); break;
    case 3: out = Speed(trip.GetMovingAvgSpeed()); break;
    case 4: out = Duration(trip.GetStoppedTime()); break;
    case 5: out = Speed(trip.GetTotalAvgSpeed()); break;
    case 6: {
      const GPSInfo& fix = CGpsDataHub::Instance()->GetFix();
      if (HeightFix(fix)) CUnitFormat::Instance()->FormatAltitude(fix.altitude, out);
      break;
    }
    case 7:
      if (started && navi.GetTotalDistance(v)) out = Distance(v);
      break;
    case 8: {
      // The vertical dilution of precision is a ratio: no unit, no conversion.
      const GPSInfo& fix = CGpsDataHub::Instance()->GetFix();
      if (HeightFix(fix)) out = platform::FormatW(L"%.1f", static_cast<double>(fix.vdop));
      break;
    }
    // Speed and course have a source without navigation too: the trip statistics here, the GPS fix
    // for the course.
    case 9: out = Speed(started ? navi.GetSpeed() : trip.GetSpeed()); break;
    case 10:
      if (started) out = navi.GetDestName();
      break;
    case 11: out = Degrees(started ? navi.GetCourse() : CGpsDataHub::Instance()->GetFix().course); break;
    case 12:
      // The session's figure is used as seconds from now and turned into a clock time.
      if (started && navi.GetArrivalTime(seconds)) out = TimeOfDay(seconds);
      break;
    case 13:
      if (started) out = navi.GetCurDesName();
      break;
    case 14:
      if (started && navi.GetTargetDistance(v)) out = Distance(v);
      break;
    case 15:
      if (started && navi.GetOffCourse(v)) out = Distance(std::fabs(v)) + (v > 0 ? L" R" : v < 0 ? L" L" : L"");
      break;
    case 16:
      // The sign becomes a letter and the number loses it: -35.7 gives 35°L. The letter comes from
      // the uncut value, so -0.4 gives 0°L, and exactly 0 has no letter.
      if (started && navi.GetTurnAngle(v)) out = Degrees(std::fabs(v)) + (v > 0 ? L"R" : v < 0 ? L"L" : L"");
      break;
    case 17:
      if (started && navi.GetTargetBearing(v)) out = Degrees(v);
      break;
    case 18: out = TimeOfDay(0); break;
    case 19:
      if (started && navi.GetRouteToGo(v)) out = Distance(v);
      break;
    case 23:
      if (started && navi.GetStartDistance(v)) out = Distance(v);
      break;
    default: break;  // 20-22: nothing to show
  }
  return out.empty() ? std::wstring(kNotAvailable) : out;
}

int CDataFieldCtrl::ValueFontSize(const std::wstring& value) {
  // Only the first character decides: a value starting with a Chinese character gets the smaller
  // size, digits and N/A the larger.
  return !value.empty() && value[0] >= 0x4E00 && value[0] <= 0x9FAE ? 18 : 22;
}

CDataFieldCtrl::CDataFieldCtrl() : m_pCombo(new CCombox()) {}

CDataFieldCtrl::~CDataFieldCtrl() {
  // m_pStyler is set only when Create applied a skin, so this release pairs with that call.
  if (m_pStyler) m_pStyler->ReleaseComboxSkin();
  delete m_pCombo;
}

int CDataFieldCtrl::Create(CWidget* owner, const RECT& rect) {
  CControl::Create(owner, rect);
  RECT r;
  GetRect(r);
  m_pCombo->SetStyle(STYLE_FONT_SIZE, 14);
  m_pCombo->SetStyle(STYLE_COMBO_ROW_HEIGHT, 20);
  // The lower the cell sits, the shorter the list: a top of 200 gives 5 rows, 230 gives 3 and 250
  // gives 2, or 100, 60 and 40 pixels at 20 a row.
  m_pCombo->SetStyle(STYLE_COMBO_ROWS, r.top < 220 ? 5 : r.top < 250 ? 3 : 2);
  IUMainFrame* frame = GetApplication() ? GetMainFrame() : nullptr;
  // Testing m_pStyler first keeps a repeated Create from applying the skin twice.
  if (!m_pStyler && frame && (m_pStyler = frame->GetSkinStyler())) m_pStyler->ApplyComboxSkin(m_pCombo);
  const RECT strip{r.left, r.top, r.right, r.top + kComboHeight};
  m_pCombo->Create(this, strip);
  m_pCombo->ReSetRect(strip);
  m_pCombo->SetSelected(0);
  return 1;
}

void CDataFieldCtrl::SetComboStyle(int rows, int style54) {
  // Replaces the row count Create chose; Create sets its own, so a call made before it is
  // overwritten.
  m_pCombo->SetStyle(STYLE_COMBO_ROWS, static_cast<unsigned long>(rows));
  m_pCombo->SetStyle(STYLE_COMBO_DIRECTION, static_cast<unsigned long>(style54));
  m_pCombo->SetState(WS_STATE_COMBO_PLACE, 1);
}

void CDataFieldCtrl::SetKindList(const int* kinds, int n) {
  // A null list or a count of 0 or less empties the kinds.
  m_kinds.assign(kinds && n > 0 ? kinds : nullptr, kinds && n > 0 ? kinds + n : nullptr);
  m_pCombo->RemoveAll(0);
  int at = -1;
  for (size_t i = 0; i < m_kinds.size(); ++i) {
    // Rows are added in the order of m_kinds, because OnNotify uses the selected row as an index
    // into it.
    m_pCombo->AddString(KindTitle(m_kinds[i]).c_str());
    // With duplicates the first match is selected. If the current kind is not in the list, row 0
    // is selected, without this method assigning m_nKind.
    if (m_kinds[i] == m_nKind && at < 0) at = static_cast<int>(i);
  }
  if (at < 0) at = 0;
  if (!m_kinds.empty()) m_pCombo->SetSelected(at);
}

void CDataFieldCtrl::SetKind(int kind, bool repaint) {
  // An unknown kind is ignored and the cell keeps what it shows.
  if (kind < 0 || kind >= kKinds) return;
  // Must be set before UpdateValue, which reads it.
  m_nKind = kind;
  m_title = KindTitle(kind);
  UpdateValue();
  if (repaint) Invalidate(1);
}

void CDataFieldCtrl::UpdateValue() {
  // An installed formatter replaces KindValue for every kind; its empty text also becomes N/A.
  if (m_formatter) {
    std::wstring text = m_formatter(m_nKind);
    m_value = text.empty() ? std::wstring(kNotAvailable) : std::move(text);
    return;
  }
  m_value = KindValue(m_nKind);
}

int CDataFieldCtrl::Paint(HDC hdc) {
  DrawBackGround(hdc);
  RECT r;
  GetRect(r);
  // The title gets the top third and the value the rest: in a cell 61 high, the title runs from 3
  // to 20 and the value from 20 to 60.
  const int third = (r.bottom - r.top) / 3;
  const COLORREF was = FT_SetTextColor(RGB(0, 0, 0));
  // Both texts are drawn a step smaller before they are cut, and a cut one
  // shows in the texts dump.
  // Both inside the cell's frame.
  if (!m_title.empty())
    DrawFittedText(hdc, m_title, InsidePlate(RECT{r.left + 4, r.top + 3, r.right - 2, r.top + third}), 9, 15);
  DrawFittedText(hdc, m_value, InsidePlate(RECT{r.left, r.top + third, r.right, r.bottom - 1}), 12,
                 ValueFontSize(m_value));
  FT_SetTextColor(was);
  // While the cells are edited, the one Return opens is framed.
  if (GetStateActive() && IsStorFocus()) DrawFocusFrame(hdc);
  // Painted after the texts so that the open list covers them.
  if (m_pCombo->IsOpen()) m_pCombo->Paint(hdc);
  FT_SetFontSize(17, 17);
  return 1;
}

int CDataFieldCtrl::OnNotify(TNotifyMessage* msg) {
  if (!msg) return 0;
  if (msg->code != NM_VALUE_CHANGED && msg->code != NM_DROPLIST_BACK) return 0;
  if (msg->code == NM_VALUE_CHANGED) {
    const int at = m_pCombo->GetSelected();
    // The row is checked against m_kinds because there may be no valid selection. No repaint is
    // asked for here, as the parent is invalidated below.
    if (at >= 0 && at < static_cast<int>(m_kinds.size())) SetKind(m_kinds[static_cast<size_t>(at)], false);
  }
  // The open list can reach beyond this cell, so the parent is repainted, also when the list
  // closes without a new choice.
  if (auto* parent = dynamic_cast<CUBaseWin*>(GetOwner())) parent->Invalidate(1);
  return 1;
}

int CDataFieldCtrl::MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  return m_pCombo->MessageDispatch(message, wParam, lParam);
}

void CDataFieldCtrl::OnFocus() {
  // Cell and combo box change their active state together; Paint needs the cell's own flag to draw
  // the focus frame.
  SetStateActive(1);
  m_pCombo->SetStateActive(1);
}

void CDataFieldCtrl::OnLostFocus() {
  SetStateActive(0);
  m_pCombo->SetStateActive(0);
}
