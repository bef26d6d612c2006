/*
 * CSunMoonWnd.cpp — see CSunMoonWnd.h.
 */
#include "CSunMoonWnd.h"

#include <cstdint>

#include "CControlCenter.h"
#include "CGpsDataHub.h"
#include "CMultiText.h"
#include "CReskeeper.h"
#include "CUnitFormat.h"
#include "CWayPt.h"
#include "CWptMgr.h"
#include "Combox.h"
#include "ControlContainer.h"
#include "CoordTransform.h"
#include "Fixwell.h"
#include "OutdoorScreenKit.h"
#include "PopupMenu.h"
#include "Text.h"
#include "UApplication.h"
#include "platform/Clock.h"
#include "platform/Format.h"

namespace {

// Shows the rise and set times of sun and moon for one date, at the current fix or at a stored
// reference position. Compute is the centre: a new date, a changed choice, a picked waypoint, the
// menu command and a run of GPS fixes all end there. It works from m_date, m_nType and the
// position in m_nX and m_nY, so ShowPosition, which sets that pair, has to run before it. The
// choice and the reference position are saved through the control centre and read back in Create.
constexpr int kTitle = 1131;
constexpr int kFieldBack = 581, kDateBmp = 583, kDateBmpFocused = 584, kWptBmp = 582, kWptBmpFocused = 563;
constexpr int kCurrent = 353, kOther = 354, kChooseWaypoint = 357;
constexpr int kCalendar = 49, kWaypointList = 6, kPickMode = 3;
constexpr unsigned kLeftVCentre = 9;
constexpr double kUnitsPerDegree = 100000.0;

// Holds the replaceable sun calculation, as MoonFn does for the moon. Both are empty until
// SetAlmanac fills them, and Compute then uses the built-in functions. The static lives inside the
// function, so it is constructed at first use.
CSunMoonWnd::EventFn& SunFn() {
  static CSunMoonWnd::EventFn fn;
  return fn;
}
CSunMoonWnd::EventFn& MoonFn() {
  static CSunMoonWnd::EventFn fn;
  return fn;
}

IUSkinStyler* Styler() {
  IUMainFrame* frame = GetMainFrame();
  return frame ? frame->GetSkinStyler() : nullptr;
}

// A FILETIME counts steps of 100 ns, so 600000000 of them make a minute. The result is whole
// minutes since 1601, or 0 for a date that cannot be converted. ZoneHoursOn uses just the
// difference of two results.
int64_t Minutes(const SYSTEMTIME& t) {
  FILETIME f{};
  if (!SystemTimeToFileTime(&t, &f)) return 0;
  const uint64_t ticks = (static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
  return static_cast<int64_t>(ticks / 600000000ULL);
}

std::wstring TimeText(const __Time& t) { return platform::FormatW(L"%02d:%02d", t.hour, t.minute); }

}  // namespace

void CSunMoonWnd::SetAlmanac(EventFn sun, EventFn moon) {
  SunFn() = std::move(sun);
  MoonFn() = std::move(moon);
}

double CSunMoonWnd::ZoneHoursOn(const SYSTEMTIME& date) {
  // Local noon of the date stands clear of the night-time summer-time switches.
  SYSTEMTIME local{};
  local.wYear = date.wYear;
  local.wMonth = date.wMonth;
  local.wDay = date.wDay;
  local.wHour = 12;
  SYSTEMTIME utc{};
  // Local less UTC gives the offset, east positive, with summer time included if it applies on
  // that date. Noon that converts to 10:00 UTC gives 120 / 60.0 = 2.0; dividing by 60.0 keeps
  // half-hour zones such as 5.5.
  if (TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc)) return (Minutes(local) - Minutes(utc)) / 60.0;
  TIME_ZONE_INFORMATION tz{};
  GetTimeZoneInformation(&tz);
  // Bias is what must be added to local time to reach UTC, hence the minus sign: -60 gives 1.0.
  // This fallback uses the base offset without summer time.
  return -tz.Bias / 60.0;
}

CSunMoonWnd::CSunMoonWnd(CUWnd* parent, int type) : CBaseWnd(parent, type) {
  if (CReskeeper* keeper = CReskeeper::Instance()) keeper->RequestString(kTitle, GetTitle(), kTitleChars);
}

CSunMoonWnd::~CSunMoonWnd() {
  // These pointers are null if Create never ran, so they are tested below. Controls leave the
  // container here, before the smart pointers free them after the destructor body.
  CControl* controls[] = {m_pTitleBar.get(), m_pDate.get(),     m_pDateButton.get(), m_pChoice.get(),
                          m_pTimes[0].get(), m_pTimes[1].get(), m_pTimes[2].get(),   m_pTimes[3].get(),
                          m_pWptButton.get(), m_pPosition.get()};
  for (CControl* c : controls)
    if (c) DeleteControl(c->GetWidgetID());
  for (auto& c : m_owned) DeleteControl(c->GetWidgetID());
  if (!m_bCreated) return;
  ReleaseTitleBarBmp();
  CReskeeper* keeper = CReskeeper::Instance();
  // AddValue requests this bitmap once per field, so it is released as many times as m_nFieldBacks
  // counted. The other four are requested once each in Create.
  for (int i = 0; i < m_nFieldBacks; ++i) keeper->ReleaseBmp(kFieldBack);
  for (int id : {kDateBmp, kDateBmpFocused, kWptBmp, kWptBmpFocused}) keeper->ReleaseBmp(id);
  if (m_bSkin)
    if (IUSkinStyler* styler = Styler()) styler->ReleaseComboxSkin();
}

CText* CSunMoonWnd::AddLabel(int stringId, const RECT& rect, bool vcentre) {
  auto* label = new CText();
  m_owned.emplace_back(label);
  if (vcentre) label->SetStyle(STYLE_TEXT_FLAGS, kLeftVCentre);
  label->Create(this, rect);
  label->SetTitle(outdoorscreens::PackText(stringId).c_str());
  label->SetStateVisable(1);
  AddControl(label);
  return label;
}

// Builds a value field with one text line per rectangle in lines. The line rectangles use the same
// window coordinates as rect, not offsets into it. A fontSize of 0 leaves the font alone. The
// caller takes ownership of the returned pointer, in contrast to AddLabel, whose label goes into
// m_owned.
CMultiText* CSunMoonWnd::AddValue(const RECT& rect, const std::vector<RECT>& lines, int fontSize) {
  auto* text = new CMultiText();
  text->Create(this, rect);
  text->SetBackBMP(CReskeeper::Instance()->RequestBmp(kFieldBack), nullptr);
  ++m_nFieldBacks;
  const int n = static_cast<int>(lines.size());
  const std::vector<const wchar_t*> empty(lines.size(), L"");
  const std::vector<unsigned> formats(lines.size(), kLeftVCentre);
  const std::vector<int> sizes(lines.size(), fontSize);
  text->SetTexts(empty.data(), n);
  text->SetRects(lines.data(), n);
  text->SetFormats(formats.data(), n);
  if (fontSize) text->SetFontSizes(sizes.data(), n);
  text->SetStateVisable(1);
  AddControl(text);
  return text;
}

void CSunMoonWnd::SetLine(CMultiText* text, const std::wstring& line) {
  const wchar_t* p = line.c_str();
  text->SetTexts(&p, 1);
}

int CSunMoonWnd::Create(CWidget* owner, const RECT& rect) {
  CBaseWnd::Create(owner, rect);
  CReskeeper* keeper = CReskeeper::Instance();
  m_bCreated = true;
  m_pTitleBar = std::make_unique<CMultiText>();
  CreateTitleBar(this, m_pTitleBar.get(), kTitle);
  m_pTitleBar->SetStateVisable(1);
  AddControl(m_pTitleBar.get());

  AddLabel(351, RECT{5, 27, 235, 53}, true);
  m_pDate.reset(AddValue(RECT{5, 53, 203, 81}, {RECT{10, 53, 203, 81}}, 0));
  m_pDateButton = std::make_unique<CButton>();
  m_pDateButton->Create(this, RECT{207, 53, 235, 81});
  m_pDateButton->SetBackBMP(keeper->RequestBmp(kDateBmp), keeper->RequestBmp(kDateBmpFocused));
  m_pDateButton->SetTabOrder(0, 0);
  m_pDateButton->SetStateVisable(1);
  m_pDateButton->SetStateEnable(1);
  m_pDateButton->SetStorFocus(1);
  AddControl(m_pDateButton.get());

  AddLabel(352, RECT{5, 82, 235, 108}, false);
  m_pChoice = std::make_unique<CCombox>();
  if (IUSkinStyler* styler = Styler()) {
    styler->ApplyComboxSkin(m_pChoice.get());
    // Remembered for the destructor, which releases the skin only if one was applied.
    m_bSkin = true;
  }
  m_pChoice->Create(this, RECT{5, 108, 235, 136});
  m_pChoice->AddString(outdoorscreens::PackText(kCurrent).c_str());
  m_pChoice->AddString(outdoorscreens::PackText(kOther).c_str());
  CControlCenter* cc = CControlCenter::Instance();
  double x = 0, y = 0;
  // Without a control centre the position stays 0, 0, which Compute treats as no reference
  // position.
  if (cc) {
    cc->GetSunmoonPostType(m_nType);
    cc->GetSunmoonXPos(x);
    cc->GetSunmoonYPos(y);
  }
  // Index 0 stands for the current position and 1 for the reference position. A stored type other
  // than 1 selects the first.
  m_pChoice->SetSelected(m_nType == 1 ? 1 : 0);
  m_pChoice->SetTabOrder(1, 0);
  m_pChoice->SetStateVisable(1);
  m_pChoice->SetStateEnable(1);
  m_pChoice->SetStorFocus(1);
  AddControl(m_pChoice.get());

  AddLabel(355, RECT{5, 137, 120, 163}, false);
  AddLabel(356, RECT{119, 137, 235, 163}, false);
  m_pTimes[0].reset(AddValue(RECT{5, 163, 120, 191}, {RECT{10, 163, 120, 191}}, 0));
  m_pTimes[1].reset(AddValue(RECT{119, 163, 235, 191}, {RECT{124, 163, 235, 191}}, 0));
  AddLabel(717, RECT{5, 192, 120, 218}, false);
  AddLabel(718, RECT{119, 192, 235, 218}, false);
  m_pTimes[2].reset(AddValue(RECT{5, 218, 120, 246}, {RECT{10, 218, 120, 246}}, 0));
  m_pTimes[3].reset(AddValue(RECT{119, 218, 235, 246}, {RECT{124, 218, 235, 246}}, 0));
  for (auto& t : m_pTimes) SetLine(t.get(), L"00:00");

  m_pWptButton = std::make_unique<CButton>();
  m_pWptButton->Create(this, RECT{5, 249, 119, 277});
  m_pWptButton->SetBackBMP(keeper->RequestBmp(kWptBmp), keeper->RequestBmp(kWptBmpFocused));
  m_pWptButton->SetTitle(outdoorscreens::PackText(kChooseWaypoint).c_str());
  m_pWptButton->SetTabOrder(2, 0);
  m_pWptButton->SetStateVisable(1);
  m_pWptButton->SetStateEnable(1);
  m_pWptButton->SetStorFocus(1);
  AddControl(m_pWptButton.get());

  m_pPosition.reset(AddValue(RECT{5, 279, 235, 314}, {RECT{5, 279, 120, 314}, RECT{120, 279, 235, 314}}, 19));

  EndUpdateControls();
  // The date and position must be in place before Compute reads them at the end. ShowPosition also
  // fills the coordinate field, even if ShowReferenceControls then hides it.
  GetLocalTime(&m_date);
  ShowPosition(x, y);
  ShowReferenceControls();
  SetActiveControl(m_pDateButton.get(), 0);
  Compute(m_date);
  return 1;
}

// The waypoint button and the position field matter only for the reference position. The button
// also gives up its focus setting while hidden.
void CSunMoonWnd::ShowReferenceControls() {
  const int show = m_nType == 1 ? 1 : 0;
  m_pWptButton->SetStateVisable(show);
  m_pWptButton->SetStorFocus(show);
  m_pPosition->SetStateVisable(show);
}

void CSunMoonWnd::ShowPosition(double longitude, double latitude) {
  // Keeps the WGS 84 position in units of 0.00001 degree, cut toward zero: 11.5 degrees becomes
  // 1150000. Compute uses these values, so the grid conversion below works on copies.
  m_nX = static_cast<int>(longitude * kUnitsPerDegree);
  m_nY = static_cast<int>(latitude * kUnitsPerDegree);
  double x = longitude, y = latitude, z = 0;
  // 0, 0 means that no position is set; it skips the conversion and is shown as zeros. Otherwise
  // WgsToUserGrid replaces x and y with the user's coordinates.
  const bool converted = (m_nX == 0 && m_nY == 0) || WgsToUserGrid(x, y, z);
  std::wstring line0 = L"---", line1 = L"---";
  CUnitFormat* format = CUnitFormat::Instance();
  // A position the user's grid cannot express shows no number, never the
  // WGS 84 degrees.
  if (converted) {
    // Latitude or northing goes to the first line, which is the left half of the field, and
    // longitude or easting to the second.
    format->FormatCoord(y, line0);
    format->FormatCoord(x, line1);
  } else if (!UserGridUsable()) {
    TellUserGridSettingsInvalid();
  }
  const wchar_t* texts[2] = {line0.c_str(), line1.c_str()};
  if (m_pPosition) m_pPosition->SetTexts(texts, 2);
}

// Recalculates and shows everything for date, and keeps it in m_date so that later refreshes stay
// on the same day. Callers may pass m_date itself.
void CSunMoonWnd::Compute(const SYSTEMTIME& date) {
  m_date = date;
  SetLine(m_pDate.get(), platform::FormatW(L"%04d-%02d-%02d", date.wYear, date.wMonth, date.wDay));
  int x = m_nX, y = m_nY;
  // The fix is used for the current position, and also for the reference position while that is
  // still 0, 0.
  if (m_nType != 1 || (x == 0 && y == 0)) {
    const GPSInfo& fix = CGpsDataHub::Instance()->GetDisplayFix().info;
    x = static_cast<int>(fix.longitude * kUnitsPerDegree);
    y = static_cast<int>(fix.latitude * kUnitsPerDegree);
  }
  const double zone = ZoneHoursOn(date);
  const double day = mjd(date.wDay, date.wMonth, date.wYear, 0);
  // Turns the units back into degrees, so 1150000 gives about 11.5. The product is formed in
  // single precision and then widened, so it carries about seven significant digits.
  const double longitude = static_cast<float>(x) * 1e-5f;
  const double latitude = static_cast<float>(y) * 1e-5f;
  __Time times[4];
  // The returned bits tell which events were found. The array order is sunrise, sunset, moonrise,
  // moonset, and found and m_pTimes follow the same order.
  const int sun = SunFn() ? SunFn()(day, zone, longitude, latitude, &times[0], &times[1])
                          : find_sunrise_set_ex(day, zone, longitude, latitude, &times[0], &times[1]);
  const int moon = MoonFn() ? MoonFn()(day, zone, longitude, latitude, &times[2], &times[3])
                            : find_moonrise_set_ex(day, zone, longitude, latitude, &times[2], &times[3]);
  // An event that does not happen that day shows "--", never a time.
  const bool found[4] = {(sun & enRiseFound) != 0, (sun & enSetFound) != 0, (moon & enRiseFound) != 0,
                         (moon & enSetFound) != 0};
  for (int i = 0; i < 4; ++i) SetLine(m_pTimes[i].get(), found[i] ? TimeText(times[i]) : std::wstring(L"--"));
  if (GetStateVisable()) Invalidate(1);
}

// Returns five texts: the date first, then the four times in the order of m_pTimes. The fields
// must have been created.
std::vector<std::wstring> CSunMoonWnd::ShownTimes() const {
  std::vector<std::wstring> out{m_pDate->GetTexts().at(0)};
  for (const auto& t : m_pTimes) out.push_back(t->GetTexts().at(0));
  return out;
}

std::vector<std::wstring> CSunMoonWnd::ShownPosition() const { return m_pPosition->GetTexts(); }

void CSunMoonWnd::OnChoice(int index) {
  // Choosing the same entry again just repaints, which avoids a needless write of the
  // configuration and a new calculation.
  if (index == m_nType) {
    Invalidate(1);
    return;
  }
  m_nType = index;
  if (CControlCenter* cc = CControlCenter::Instance()) {
    cc->SetSunmoonPostType(m_nType);
    cc->SaveConfig();
  }
  // Both calls read m_nType, so it has to be updated first.
  ShowReferenceControls();
  Compute(m_date);
}

void CSunMoonWnd::OnWaypointPicked(int index) {
  // An unknown index leaves the reference position as it was; the times are still recalculated.
  if (CWayPt* wpt = CWptMgr::Instance()->GetWpt(index)) {
    double latitude = 0, longitude = 0;
    wpt->GetGpsPos(latitude, longitude);
    if (CControlCenter* cc = CControlCenter::Instance()) {
      // X is the longitude and Y the latitude, the reverse of the order in which GetGpsPos fills
      // its arguments.
      cc->SetSunmoonXPos(longitude);
      cc->SetSunmoonYPos(latitude);
      cc->SaveConfig();
    }
    // Sets m_nX and m_nY, which the Compute below then picks up.
    ShowPosition(longitude, latitude);
  }
  Compute(m_date);
}

int CSunMoonWnd::OnNotify(TNotifyMessage* msg) {
  if (!msg) return 0;
  switch (msg->code) {
    case NM_BUTTON_PRESSED:
      if (m_pDateButton && msg->sender == m_pDateButton->GetWidgetID()) {
        // Only a screen that exists hides this one.
        if (OpenWnd(kCalendar, false)) SwitchToWnd(kCalendar, true);
        return 1;
      }
      if (m_pWptButton && msg->sender == m_pWptButton->GetWidgetID()) {
        if (CBaseWnd* list = OpenWnd(kWaypointList, false)) {
          // The mode is set before the switch, so the list is already in pick mode when it
          // appears.
          list->SetWndMode(kPickMode);
          SwitchToWnd(kWaypointList, true);
        }
        return 1;
      }
      break;
    case kDayChosen:
      // Takes over year, month and day and leaves the time at zero. The date is read before its
      // sender is hidden, and a notification without a date just hides the sender.
      if (msg->p2) {
        const auto* chosen = reinterpret_cast<const SYSTEMTIME*>(msg->p2);
        SYSTEMTIME date{};
        date.wYear = chosen->wYear;
        date.wMonth = chosen->wMonth;
        date.wDay = chosen->wDay;
        Compute(date);
      }
      if (msg->p1) HideChildWnd(reinterpret_cast<CUWnd*>(msg->p1));
      return 1;
    case kCloseChild:
      HideChildWnd(reinterpret_cast<CUWnd*>(msg->p1));
      return 1;
    case NM_VALUE_CHANGED:
      // The sender must be tested first, because p2 has two meanings: from the choice it is the
      // index itself, otherwise a pointer to a waypoint index. An index of 1 must not reach the
      // pointer branch.
      if (m_pChoice && msg->sender == m_pChoice->GetWidgetID()) {
        OnChoice(static_cast<int>(msg->p2) == 1 ? 1 : 0);
        return 1;
      }
      if (msg->p2) {
        OnWaypointPicked(*reinterpret_cast<const int*>(msg->p2));
        return 1;
      }
      break;
    default:
      break;
  }
  return CBaseWnd::OnNotify(msg);
}

int CSunMoonWnd::MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  // Fixes count only while the current position is selected and no menu is open. Every
  // kFixesPerCompute-th one recalculates for m_date, so a date the user chose is kept, and that
  // message ends here; the others go to the base class.
  if (message == WM_GPS_FIX_NOTIFY && m_nType == 0 && !GetMenuWnd()) {
    if (++m_nFixes >= kFixesPerCompute) {
      m_nFixes = 0;
      Compute(m_date);
      return 1;
    }
  }
  return CBaseWnd::MessageDispatch(message, wParam, lParam);
}

int CSunMoonWnd::CreateMenu() {
  // kCmdToday serves both as the string number of the item and as the command that OnMenuCommand
  // checks.
  MenuItem item{nullptr, outdoorscreens::PackText(kCmdToday), kCmdToday, 0};
  SetMenuData(&item, 1);
  return 1;
}

void CSunMoonWnd::OnMenuCommand(unsigned int command) {
  if (static_cast<int>(command) != kCmdToday) return;
  // Takes today's date from the local clock and leaves the position choice alone. Compute stores
  // the date, so later fixes stay on it.
  SYSTEMTIME today{};
  GetLocalTime(&today);
  Compute(today);
}
