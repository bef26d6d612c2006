// The sun and moon screen: what reaches the almanac (the date, the zone
// offset of that date by the platform's zone rules with its fraction and
// summer time, the reference position), the times shown being the
// almanac's and agreeing with an outside ephemeris (the reference table of
// the almanac's own tests) for Vaduz, Beijing and Hobart, 00:00 for a day
// without the event; the reference choice saved as it changes, a picked
// waypoint becoming the reference, a day chosen in the calendar, every
// 21st fix recomputing and the menu's "today".
#include "CSunMoonWnd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CGisDataDB.h"
#include "CGpsDataHub.h"
#include "CMultiText.h"
#include "CUnitFormat.h"
#include "CWayPt.h"
#include "CWptMgr.h"
#include "Combox.h"
#include "ControlContainer.h"
#include "Fixwell.h"
#include "ToolScreenTest.h"
#include "platform/Clock.h"

namespace {

using outdoorscreentest::ToolScreenTest;

struct Call {
  double date, zone, longitude, latitude;
  __Time rise, set;
};

SYSTEMTIME Day(int y, int m, int d) { return outdoortest::At(y, m, d, 0, 0); }

// A zone of bias minutes (UTC = local + bias); with summer time when
// summerBias is not 0: from the last Sunday of March 02:00 to the last
// Sunday of October 03:00.
void Zone(long bias, long summerBias = 0) {
  TIME_ZONE_INFORMATION tz{};
  tz.Bias = bias;
  if (summerBias) {
    tz.StandardDate.wMonth = 10;
    tz.StandardDate.wDay = 5;
    tz.StandardDate.wHour = 3;
    tz.DaylightDate.wMonth = 3;
    tz.DaylightDate.wDay = 5;
    tz.DaylightDate.wHour = 2;
    tz.DaylightBias = summerBias;
  }
  ASSERT_TRUE(SetTimeZoneInformation(&tz));
}

class SunMoonTest : public ToolScreenTest {
 protected:
  void SetUp() override {
    ToolScreenTest::SetUp();
    // The almanac itself, with its inputs and results recorded.
    CSunMoonWnd::SetAlmanac(
        [this](double d, double z, double lon, double lat, __Time* r, __Time* s) {
          const int found = find_sunrise_set_ex(d, z, lon, lat, r, s);
          sun_.push_back({d, z, lon, lat, *r, *s});
          return found;
        },
        [this](double d, double z, double lon, double lat, __Time* r, __Time* s) {
          const int found = find_moonrise_set_ex(d, z, lon, lat, r, s);
          moon_.push_back({d, z, lon, lat, *r, *s});
          return found;
        });
  }
  void TearDown() override {
    CSunMoonWnd::SetAlmanac(nullptr, nullptr);
    ToolScreenTest::TearDown();
  }
  // Reference type 1 at a stored position (degrees).
  void Reference(int type, double longitude, double latitude) {
    Config("<Sunmoon><postype>" + std::to_string(type) + "</postype><xpos>" + std::to_string(longitude) +
           "</xpos><ypos>" + std::to_string(latitude) + "</ypos></Sunmoon>\n");
  }
  CSunMoonWnd* Open() { return Show<CSunMoonWnd>(50); }
  TNotifyMessage Note(unsigned code, unsigned sender, uintptr_t p1, uintptr_t p2) {
    return TNotifyMessage{code, sender, p1, p2};
  }

  std::vector<Call> sun_, moon_;
};

TEST_F(SunMoonTest, DateZoneAndPositionReachTheAlmanac) {
  const struct {
    const char* legend;
    long bias, summerBias;
    SYSTEMTIME date;
    double zone;
  } cases[] = {
      {"UTC+8", -480, 0, Day(2026, 6, 1), 8},
      {"UTC+5:30 keeps its half hour", -330, 0, Day(2026, 6, 1), 5.5},
      {"UTC-3", 180, 0, Day(2026, 1, 15), -3},
      {"central Europe in summer", -60, -60, Day(2026, 7, 15), 2},
      {"central Europe in winter", -60, -60, Day(2026, 1, 15), 1},
      {"the day summer time starts", -60, -60, Day(2026, 3, 29), 2},
  };
  Reference(1, 9.52, 47.14);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    Zone(c.bias, c.summerBias);
    CSunMoonWnd* w = Open();
    ASSERT_NE(w, nullptr);
    sun_.clear();
    moon_.clear();
    w->Compute(c.date);
    ASSERT_EQ(sun_.size(), 1u);
    ASSERT_EQ(moon_.size(), 1u);
    for (const Call& call : {sun_[0], moon_[0]}) {
      EXPECT_EQ(call.date, mjd(c.date.wDay, c.date.wMonth, c.date.wYear, 0));
      EXPECT_EQ(call.zone, c.zone);
      EXPECT_NEAR(call.longitude, 9.52, 1e-5);
      EXPECT_NEAR(call.latitude, 47.14, 1e-5);
    }
    EXPECT_EQ(CSunMoonWnd::ZoneHoursOn(c.date), c.zone);
    Leave(w);
  }
}

// Minutes after midnight of a shown "HH:MM".
int Minutes(const std::wstring& s) { return std::stoi(s.substr(0, 2)) * 60 + std::stoi(s.substr(3, 2)); }

TEST_F(SunMoonTest, ShownTimesAreTheAlmanacsAndAgreeWithAnOutsideEphemeris) {
  std::ifstream in(std::string(CORVANE_SOURCE_DIR) + "/common/tests/data/sunmoon_reference.txt");
  ASSERT_TRUE(in.good());
  Reference(1, 1, 1);
  CSunMoonWnd* w = Open();
  ASSERT_NE(w, nullptr);
  std::string line;
  int rows = 0, missing = 0;
  while (std::getline(in, line)) {
    if (line.find("Vaduz") == std::string::npos && line.find("Beijing") == std::string::npos &&
        line.find("Hobart") == std::string::npos)
      continue;
    std::istringstream fields(line);
    double lat, lon, ref[4];
    int zone, year, month, day;
    fields >> lat >> lon >> zone >> year >> month >> day >> ref[0] >> ref[1] >> ref[2] >> ref[3];
    ASSERT_FALSE(fields.fail()) << line;
    ++rows;
    Zone(-60L * zone);
    w->ShowPosition(lon, lat);
    sun_.clear();
    moon_.clear();
    w->Compute(Day(year, month, day));
    ASSERT_EQ(sun_.size(), 1u);
    const std::vector<std::wstring> shown = w->ShownTimes();
    const __Time results[4] = {sun_[0].rise, sun_[0].set, moon_[0].rise, moon_[0].set};
    for (int i = 0; i < 4; ++i) {
      const std::wstring& s = shown[static_cast<size_t>(i) + 1];
      // The shown minute is cut, the table's is not: one minute more.
      const double band = (i < 2 ? 2.0 : 5.0) + 1.0;
      if (ref[i] >= 0) {
        if (s == L"--") {
          // Only an event at the very edge of the day may be missed.
          EXPECT_TRUE(ref[i] <= band || ref[i] >= 1440 - band) << i << ": " << line;
          continue;
        }
        EXPECT_EQ(Minutes(s), results[i].hour * 60 + results[i].minute) << line;
        if (ref[i] > band && ref[i] < 1440 - band) EXPECT_NEAR(Minutes(s), ref[i], band) << i << ": " << line;
      } else {
        EXPECT_EQ(s, L"--") << i << ": a day without that event, " << line;
        ++missing;
      }
    }
  }
  EXPECT_EQ(rows, 24);
  EXPECT_GE(missing, 3) << "days without an event are in the table";
}

TEST_F(SunMoonTest, ReferenceChoiceIsSavedAsItChangesAndRecomputes) {
  ASSERT_TRUE(platform::testing::HaveTool("xmllint"));
  Config("");
  CSunMoonWnd* w = Open();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->GetReferenceType(), 0);
  EXPECT_EQ(w->GetChoice()->GetSelected(), 0);
  EXPECT_EQ(w->GetWaypointButton()->GetStateVisable(), 0);
  EXPECT_EQ(w->GetPositionText()->GetStateVisable(), 0);
  EXPECT_EQ(w->GetActiveControl(), w->GetDateButton());
  const unsigned choice = w->GetChoice()->GetWidgetID();
  for (int index : {1, 0, 1}) {
    sun_.clear();
    TNotifyMessage m = Note(NM_VALUE_CHANGED, choice, 0, static_cast<uintptr_t>(index));
    EXPECT_EQ(w->OnNotify(&m), 1);
    EXPECT_EQ(OnDisk("Sunmoon/postype"), std::to_string(index));
    EXPECT_EQ(w->GetWaypointButton()->GetStateVisable(), index);
    EXPECT_EQ(w->GetPositionText()->GetStateVisable(), index);
    EXPECT_EQ(sun_.size(), 1u) << "recomputed";
  }
  // The same choice again: nothing stored, nothing computed.
  sun_.clear();
  TNotifyMessage same = Note(NM_VALUE_CHANGED, choice, 1, 1);
  w->OnNotify(&same);
  EXPECT_TRUE(sun_.empty());
  // Another position without a waypoint chosen yet: the current position.
  w->Compute(w->GetDate());
  const GPSInfo& fix = CGpsDataHub::Instance()->GetDisplayFix().info;
  EXPECT_NEAR(sun_.back().longitude, fix.longitude, 1e-4);
  EXPECT_NEAR(sun_.back().latitude, fix.latitude, 1e-4);
  Leave(w);
}

TEST_F(SunMoonTest, PickedWaypointBecomesTheReference) {
  ASSERT_TRUE(platform::testing::HaveTool("xmllint"));
  device_.Put("ResidentFlash/UserData/.keep", "");
  ASSERT_EQ(CGisDataDB::LoadDB(), 0);
  CWayPt wpt;
  wpt.SetName(L"Hut");
  wpt.SetGpsPos(-42.9, 147.3, false);
  ASSERT_GT(CWptMgr::Instance()->AddWpt(&wpt, 1), 0);
  Reference(1, 0, 0);
  CSunMoonWnd* w = Open();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->GetWaypointButton()->GetStateVisable(), 1);
  int none = 5;
  TNotifyMessage missing = Note(NM_VALUE_CHANGED, 999999, 0, reinterpret_cast<uintptr_t>(&none));
  sun_.clear();
  EXPECT_EQ(w->OnNotify(&missing), 1);
  EXPECT_EQ(sun_.size(), 1u) << "computed again";
  EXPECT_EQ(std::atof(OnDisk("Sunmoon/xpos").c_str()), 0.0) << "unchanged";
  int first = 0;
  TNotifyMessage picked = Note(NM_VALUE_CHANGED, 999999, 0, reinterpret_cast<uintptr_t>(&first));
  EXPECT_EQ(w->OnNotify(&picked), 1);
  EXPECT_NEAR(std::atof(OnDisk("Sunmoon/xpos").c_str()), 147.3, 1e-9);
  EXPECT_NEAR(std::atof(OnDisk("Sunmoon/ypos").c_str()), -42.9, 1e-9);
  EXPECT_EQ(w->GetReferenceX(), 14730000);
  EXPECT_EQ(w->GetReferenceY(), -4290000);
  EXPECT_NEAR(sun_.back().longitude, 147.3, 1e-5);
  EXPECT_NEAR(sun_.back().latitude, -42.9, 1e-5);
  std::wstring lat, lon;
  CUnitFormat::Instance()->FormatCoord(-42.9, lat);
  CUnitFormat::Instance()->FormatCoord(147.3, lon);
  EXPECT_EQ(w->ShownPosition(), (std::vector<std::wstring>{lat, lon}));
  Leave(w);
  CWptMgr::ReleaseInstance();
  CGisDataDB::ReleaseInstance();
}

TEST_F(SunMoonTest, CalendarDayFixesAndTodayRecompute) {
  Zone(-480);
  Config("");
  CSunMoonWnd* w = Open();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->ShownTimes()[0], L"2026-06-01");  // 2026-06-01 00:00 UTC is 08:00 in UTC+8
  // The date button opens the calendar over the screen; its day comes back.
  TNotifyMessage press = Note(NM_BUTTON_PRESSED, w->GetDateButton()->GetWidgetID(), 0, 0);
  EXPECT_EQ(w->OnNotify(&press), 1);
  EXPECT_EQ(ActiveType(), 49);
  auto* calendar = dynamic_cast<CBaseWnd*>(frame_->GetActiveWnd());
  SYSTEMTIME chosen = Day(2030, 2, 3);
  TNotifyMessage day = Note(CSunMoonWnd::kDayChosen, calendar->GetWidgetID(),
                            reinterpret_cast<uintptr_t>(static_cast<CUWnd*>(calendar)),
                            reinterpret_cast<uintptr_t>(&chosen));
  EXPECT_EQ(w->OnNotify(&day), 1);
  EXPECT_EQ(ActiveType(), 50);
  EXPECT_EQ(w->ShownTimes()[0], L"2030-02-03");
  EXPECT_EQ(sun_.back().date, mjd(3, 2, 2030, 0));
  // Every 21st fix recomputes for the shown date.
  sun_.clear();
  for (int i = 1; i <= 42; ++i) {
    const int handled = w->MessageDispatch(WM_GPS_FIX_NOTIFY, 0, 0);
    EXPECT_EQ(handled, i % 21 == 0 ? 1 : 0) << i;
  }
  ASSERT_EQ(sun_.size(), 2u);
  EXPECT_EQ(sun_.back().date, mjd(3, 2, 2030, 0));
  // Not while the reference is a chosen position.
  TNotifyMessage other = Note(NM_VALUE_CHANGED, w->GetChoice()->GetWidgetID(), 0, 1);
  w->OnNotify(&other);
  sun_.clear();
  for (int i = 0; i < 21; ++i) w->MessageDispatch(WM_GPS_FIX_NOTIFY, 0, 0);
  EXPECT_TRUE(sun_.empty());
  w->OnMenuCommand(CSunMoonWnd::kCmdToday);
  EXPECT_EQ(w->ShownTimes()[0], L"2026-06-01");
  Leave(w);
}

}  // namespace
