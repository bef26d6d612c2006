/*
 * CGIS_NetworkPathInfo_test.cpp — the route calculation settings:
 * defaults, avoid switches and lists, the sorted avoid sets against
 * std::multiset, progress, the expected time windows against Python's
 * datetime (data/time_window.py), and the traffic block lookup against a
 * brute-force search over what a fake traffic tool hands out.
 */
#include "sde/CGIS_NetworkPathInfo.h"

#include <unistd.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/testing/ProgramRun.h"
#include "sde/CSDEControler.h"
#include "sde/EngineUtil.h"
#include "sde/IGIS_Tool.h"

namespace sde {
namespace {

// Exercises the route settings object through its public calls, without map data. The avoid sets,
// time windows and traffic lookup are each checked against an independent answer: a std::multiset,
// a Python script fed through a temporary file, and a plain loop over the fake tool's table. Two
// fixtures guard state shared by the whole process: one resets the clock, the other takes down the
// engine control and the tool factory. Raw 32-bit identifiers carry the block in the low 17 bits
// and the road number above, so 0x00060005 is block 5, number 3.
_tagOUID Id(uint32_t value) {
  _tagOUID id;
  id.nValue = value;
  return id;
}

TEST(CGIS_NetworkPathInfo, Defaults) {
  CGIS_NetworkPathInfo info;
  EXPECT_EQ(info.GetRoutePreference(), EN_RUTPREF_FASTEST);
  EXPECT_EQ(info.GetVehicleType(), EN_VEHICLE_CAR);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(info.IsEviteInfo(i), 0);
  EXPECT_EQ(info.GetAvoidRutCount(), 0);
  EXPECT_EQ(info.GetIsMultiRoutePlan(), 0);
  EXPECT_EQ(info.GetDetourDis(), 1000u);
  EXPECT_EQ(info.GetCFRut(), nullptr);
  EXPECT_EQ(info.GetCFDType(), 3);
  EXPECT_EQ(info.GetCalculateTimeSpot(), 0);
  EXPECT_EQ(info.GetbCalNormal(), 0);
  EXPECT_EQ(info.IsDetourAvoidRut(Id(0)), 0);
  EXPECT_EQ(info.IsRouteAvoidRut(Id(0)), 0) << "empty set";
}

TEST(CGIS_NetworkPathInfo, AvoidSwitchesAndTheAvoidList) {
  CGIS_NetworkPathInfo info;
  info.SetEviteInfo(EN_EVITE_ALL, 1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(info.IsEviteInfo(i), 1) << i;
  info.SetEviteInfo(2, 0);
  // Indexes outside the five switches must not disturb them, and reading index 5 gives 0.
  info.SetEviteInfo(6, 9);
  info.SetEviteInfo(-1, 9);
  EXPECT_EQ(info.IsEviteInfo(2), 0);
  EXPECT_EQ(info.IsEviteInfo(3), 1);
  EXPECT_EQ(info.IsEviteInfo(5), 0);

  // The avoid list keeps duplicates: three calls with two distinct roads give a count of 3. One
  // removal therefore leaves the second copy of 0x00060005 in force.
  info.AddAvoidRutInfo(Id(0x00060005));
  info.AddAvoidRutInfo(Id(0xFFFF0001));
  info.AddAvoidRutInfo(Id(0x00060005));
  EXPECT_EQ(info.GetAvoidRutCount(), 3);
  EXPECT_EQ(info.IsAvoidRut(Id(0xFFFF0001)), 1);
  EXPECT_EQ(info.IsAvoidRut(Id(0x00060004)), 0) << "block and number must both match";
  info.RemoveAtAvoidRut(Id(0x00060005));
  EXPECT_EQ(info.GetAvoidRutCount(), 2);
  EXPECT_EQ(info.IsAvoidRut(Id(0x00060005)), 1) << "only the first entry goes";
  // Removing a road that is not listed leaves the count as it was.
  info.RemoveAtAvoidRut(Id(0x12345678));
  EXPECT_EQ(info.GetAvoidRutCount(), 2);
  info.RemoveAllAVoidRut();
  EXPECT_EQ(info.GetAvoidRutCount(), 0);
  EXPECT_EQ(info.IsAvoidRut(Id(0xFFFF0001)), 0);
}

TEST(CGIS_NetworkPathInfo, SortedAvoidSetsMatchAMultiset) {
  CGIS_NetworkPathInfo info;
  // Added as 7, 3, 5 and expected as 3, 5, 7: the set is kept in ascending order whatever the
  // order of insertion.
  info.AddRouteAvoidRut(Id(7));
  info.AddRouteAvoidRut(Id(3));
  info.AddRouteAvoidRut(Id(5));
  const vector<int32_t>& small = info.GetRouteAvoidSet();
  ASSERT_EQ(small.size(), 3u);
  EXPECT_EQ(small[0], 3);
  EXPECT_EQ(small[1], 5);
  EXPECT_EQ(small[2], 7);
  info.RemoveRouteAvoidRut();
  EXPECT_EQ(info.IsRouteAvoidRut(Id(3)), 0);

  // A fixed seed repeats the same sequence on each run, so a failing step can be reproduced.
  std::mt19937 rng(20261212);
  // The second round reuses the same object after both sets were emptied, so anything left behind
  // by the removal would show as a mismatch.
  for (int round = 0; round < 2; ++round) {
    std::multiset<int32_t> detour;
    std::multiset<int32_t> route;
    // Few distinct values (duplicates) in one half, the whole signed range
    // (identifiers with the top bit set sort first) in the other.
    std::uniform_int_distribution<uint32_t> any;
    std::uniform_int_distribution<uint32_t> few(0, 40);
    for (int i = 0; i < 3000; ++i) {
      // The product is k * 2^28 + k, wrapped to 32 bits. The low 28 bits keep the 41 values
      // distinct, while the top four bits spread them over both signs: k = 8 gives 0x80000008,
      // which is negative as int32_t, and k = 16 wraps to 0x00000010.
      const uint32_t v = i % 2 ? any(rng) : few(rng) * 0x10000001u;
      // Every third value goes to the route set and the rest to the detour set. Since 3 and 2
      // share no factor, both sets receive both kinds of value.
      if (i % 3 == 0) {
        info.AddRouteAvoidRut(Id(v));
        route.insert(static_cast<int32_t>(v));
      } else {
        info.AddDetourAvoidRut(Id(v));
        detour.insert(static_cast<int32_t>(v));
      }
      // The probe is drawn apart from the inserted value, so the detour lookup is tested for
      // absent roads as well as present ones.
      const uint32_t probe = i % 2 ? any(rng) : few(rng) * 0x10000001u;
      ASSERT_EQ(info.IsDetourAvoidRut(Id(probe)), detour.count(static_cast<int32_t>(probe)) ? 1 : 0);
      ASSERT_EQ(i % 3 == 0 ? info.IsRouteAvoidRut(Id(v)) : info.IsDetourAvoidRut(Id(v)), 1);
    }
    // A multiset iterates in ascending signed order with duplicates, so this equality checks
    // order, content and the number of copies at once.
    EXPECT_EQ(std::vector<int32_t>(detour.begin(), detour.end()),
              std::vector<int32_t>(info.GetDetourAvoidSet().begin(), info.GetDetourAvoidSet().end()));
    EXPECT_EQ(std::vector<int32_t>(route.begin(), route.end()),
              std::vector<int32_t>(info.GetRouteAvoidSet().begin(), info.GetRouteAvoidSet().end()));
    info.RemoveDetourAvoidRut();
    info.RemoveRouteAvoidRut();
    EXPECT_TRUE(info.GetDetourAvoidSet().empty() && info.GetRouteAvoidSet().empty());
  }
}

TEST(CGIS_NetworkPathInfo, ProgressSteps) {
  // The rows fit a step of 10 / (way points - 1): 10 for two points, 5 for three, a division by
  // zero for one. The multi-route row halves 5 to 2.5, and its fraction must survive between
  // calls: 2.5, 5, 7.5, 10 read back as 2, 5, 7, 10.
  struct {
    const char* legend;
    int wayPoints;
    int multiRoute;
    std::vector<int> after;  // progress after each call
  } cases[] = {
      {"two way points: 10 a call", 2, 0, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 100}},
      {"three way points: 5 a call, held at 100",
       3,
       0,
       {5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 80, 85, 90, 95, 100, 100, 100}},
      {"one way point: the step is infinite, held at 100", 1, 0, {100, 100}},
      {"multi-route plan: 2.5 a call, truncated", 3, 1, {2, 5, 7, 10}},
  };
  for (const auto& c : cases) {
    CGIS_NetworkPathInfo info;
    info.SetIsMultiRoutePlan(c.multiRoute);
    info.SetRouteStart({0, 0}, c.wayPoints);
    for (size_t i = 0; i < c.after.size(); ++i) {
      // The form without an argument moves progress on by one step; the getter then reads it as a
      // whole number.
      info.SetCalculateTimeSpot();
      EXPECT_EQ(info.GetCalculateTimeSpot(), c.after[i]) << c.legend << ", call " << i + 1;
    }
    info.SetCFRInfo(nullptr, 1);
    EXPECT_EQ(info.GetCalculateTimeSpot(), 0) << c.legend << ": the current road resets it";
    EXPECT_EQ(info.GetCFDType(), 1);
  }
}

/* Clock in manual mode at a given local time for one test. */
class TimeWindowTest : public ::testing::Test {
 protected:
  // The manual clock is global state, so it is reset here to keep a test's chosen time from
  // reaching the next one.
  void TearDown() override { platform::clock::Reset(); }
  // The clock is set before SetRouteStart so that the route starts at the chosen local time. A
  // failed ASSERT_TRUE returns only from this helper; the calling test still runs on.
  void StartAt(CGIS_NetworkPathInfo& info, int y, int mo, int d, int h, int mi) {
    platform::clock::SetManual(true);
    // wDayOfWeek stays 0, as SetLocalTime ignores it; the weekday the tests expect follows from
    // the date alone.
    SYSTEMTIME st = {};
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(mo);
    st.wDay = static_cast<WORD>(d);
    st.wHour = static_cast<WORD>(h);
    st.wMinute = static_cast<WORD>(mi);
    ASSERT_TRUE(SetLocalTime(&st));
    info.SetRouteStart({950000, 4710000}, 2);
  }
  // Renders a packed time as text, so that failures are readable and lines can be compared with
  // the script's output.
  static std::string Format(const _tagVperiod& p) {
    int dayOfWeek = -1;
    // Day i is held as bit i + 1 of nWeek, with Sunday as 0: Saturday (6) is bit 7, value 128. If
    // no bit is set the printed day is -1.
    for (int i = 0; i < 7; ++i)
      if (p.nWeek & (1u << (i + 1))) dayOfWeek = i;
    char text[64];
    std::snprintf(text, sizeof text, "%d %d %d %d %d %d", VperiodYear(p), VperiodMonth(p), VperiodDay(p),
                  VperiodHour(p), VperiodMinute(p), dayOfWeek);
    return text;
  }
};

TEST_F(TimeWindowTest, ExamplesOfTheBandTable) {
  // The window runs from start + m - k to start + m + k minutes. For m = 50 and k = 20 that is +30
  // and +70, so 23:50 becomes 00:20 and 01:00 the next day. For m = 8 and k = 10 the lower end
  // would be -2, so it stays at the start, and the upper end is +18, 00:08.
  CGIS_NetworkPathInfo info;
  StartAt(info, 2026, 12, 12, 23, 50);  // a Saturday
  const _tagVperiod start = info.GetRouteStartTime();
  EXPECT_EQ(Format(start), "2026 12 12 23 50 6");
  // 30 000 m: m = 50, k = 20.  Positions due north of the start.
  _tagVperiod p1, p2;
  // One unit is 1/100000 degree, here 1.1123 m. The cast drops part of a unit, so 30000 m would
  // become 26971 units, or 29999.8 m, and lose a minute; the extra 10 m keeps the distance above
  // the round figure.
  const double unitsPerMetre = 100000.0 / 111230.0;
  info.GetCurTimeForLimit(p1, p2, {950000, 4710000 + static_cast<int>(30010 * unitsPerMetre)});
  EXPECT_EQ(Format(p1), "2026 12 13 0 20 0");
  EXPECT_EQ(Format(p2), "2026 12 13 1 0 0");
  // 5 000 m: m = 8, k = 10: the first period stays at the start.
  info.GetCurTimeForLimit(p1, p2, {950000, 4710000 + static_cast<int>(5010 * unitsPerMetre)});
  EXPECT_EQ(p1.nTime, start.nTime);
  EXPECT_EQ(p1.nWeek, start.nWeek);
  EXPECT_EQ(Format(p2), "2026 12 13 0 8 0");
}

TEST_F(TimeWindowTest, WindowsAgreeWithPythonDatetime) {
  // Starts lie close to the ends of days, months and years. 2028 has a 29 February, while 2100 has
  // none although it divides by 4.
  const int starts[][5] = {
      {2026, 12, 12, 23, 50}, {2026, 12, 31, 23, 59}, {2027, 2, 28, 22, 30}, {2028, 2, 28, 23, 10},
      {2028, 2, 29, 12, 0},   {2026, 4, 30, 20, 45},  {2026, 1, 31, 18, 5},  {2100, 2, 28, 23, 0},
      {2026, 6, 15, 0, 0},
  };
  // Distances in every band up to 2 000 km, around each band edge and
  // where whole minutes pass 255 (the 1 200 m/min band from 307 200 m).
  const double distances[] = {0,      599,    5000,   9999,    10000,   30000,   49999,   50000,    120000,
                              199999, 200000, 307200, 450000,  599999,  600000,  900000,  1500000,  2000000};
  std::ostringstream input;
  std::vector<std::string> got;
  const double unitsPerMetre = 100000.0 / 111230.0;
  for (const auto& s : starts) {
    for (double metres : distances) {
      CGIS_NetworkPathInfo info;
      StartAt(info, s[0], s[1], s[2], s[3], s[4]);
      // Along the equator-ward meridian from the start; the settings take
      // the distance from CalcDist, and so does the reference.
      const ST_GEO_PTXY at = {950000, 4710000 - static_cast<int>(metres * unitsPerMetre)};
      // The script receives the distance after conversion to whole units and metres, not the
      // nominal one, so rounding of the position cannot cause a difference.
      const long d = static_cast<long>(CalcDist(950000, 4710000, at.x, at.y));
      _tagVperiod p1, p2;
      info.GetCurTimeForLimit(p1, p2, at);
      input << s[0] << ' ' << s[1] << ' ' << s[2] << ' ' << s[3] << ' ' << s[4] << ' ' << d << '\n';
      // Two spaces join the two times; the script's line has to match this text exactly.
      got.push_back(Format(p1) + "  " + Format(p2));
    }
  }
  // The process id keeps test processes running side by side from overwriting each other's input.
  const std::string in = ::testing::TempDir() + std::to_string(::getpid()) + "-time_window_in.txt";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the script reads it.
  std::ofstream(in) << input.str();
  const std::string script = std::string(CORVANE_SOURCE_DIR) + "/engine/routing/tests/data/time_window.py";
  const std::string out = platform::testing::Capture("python3 " + script + " <" + in);
  std::istringstream lines(out);
  std::string line;
  size_t i = 0;
  while (std::getline(lines, line)) {
    // Stops on surplus output before got would be read past its end.
    ASSERT_LT(i, got.size());
    EXPECT_EQ(got[i], line) << "case " << i;
    ++i;
  }
  // Catches output that is too short: a script that fails to start prints no lines, and the loop
  // above would then compare nothing.
  EXPECT_EQ(i, got.size()) << "the reference answered every case";
}

TEST(CGIS_NetworkPathInfo, PackedTimeAddsThroughTheCalendar) {
  // The weekday has to advance by one for each midnight crossed. In the last row 3 * 1440 + 5
  // minutes from 30 December 12:00, weekday 3, give 2 January 12:05, weekday 6.
  struct {
    const char* legend;
    int start[6];  // y m d H M weekday
    long minutes;
    int end[6];
  } cases[] = {
      {"negative: unchanged", {2026, 3, 1, 10, 0, 0}, -5, {2026, 3, 1, 10, 0, 0}},
      {"within the hour", {2026, 3, 1, 10, 0, 0}, 59, {2026, 3, 1, 10, 59, 0}},
      {"midnight", {2026, 3, 1, 23, 30, 0}, 30, {2026, 3, 2, 0, 0, 1}},
      {"month end", {2026, 4, 30, 23, 0, 4}, 120, {2026, 5, 1, 1, 0, 5}},
      {"leap day", {2028, 2, 28, 23, 0, 1}, 60, {2028, 2, 29, 0, 0, 2}},
      {"no leap day", {2027, 2, 28, 23, 0, 0}, 60, {2027, 3, 1, 0, 0, 1}},
      {"year end", {2026, 12, 31, 23, 59, 4}, 1, {2027, 1, 1, 0, 0, 5}},
      {"several days", {2026, 12, 30, 12, 0, 3}, 3 * 1440 + 5, {2027, 1, 2, 12, 5, 6}},
  };
  for (const auto& c : cases) {
    _tagVperiod p = PackVperiod(c.start[0], c.start[1], c.start[2], c.start[3], c.start[4], c.start[5]);
    AddVperiodMinutes(p, c.minutes);
    const _tagVperiod e = PackVperiod(c.end[0], c.end[1], c.end[2], c.end[3], c.end[4], c.end[5]);
    EXPECT_EQ(p.nTime, e.nTime) << c.legend;
    EXPECT_EQ(p.nWeek, e.nWeek) << c.legend;
  }
}

/* A traffic tool that hands out a fixed table. */
class FakeTmcTool : public IGIS_Tool, public ITmcBlockSource {
 public:
  // Hands out a pointer into the static table, not a copy. An empty table gives a null pointer,
  // count 0 and result 0.
  int GetCalcBlockData(const ST_TMC_BLOCK*& data, int& count) override {
    ++calls;
    data = table.empty() ? nullptr : table.data();
    count = static_cast<int>(table.size());
    return table.empty() ? 0 : 1;
  }
  // Static because the factory creates the tool, so the test holds no instance through which to
  // fill the table or read the call count.
  static std::vector<ST_TMC_BLOCK> table;
  static int calls;
};
std::vector<ST_TMC_BLOCK> FakeTmcTool::table;
int FakeTmcTool::calls = 0;

class BlockValueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeTmcTool::table.clear();
    FakeTmcTool::calls = 0;
  }
  void TearDown() override {
    // The control is taken down while the fake is still registered, then the factory is cleared so
    // that later tests find no traffic tool.
    if (CSDEControler* c = CSDEControler::GetSDEControl()) c->UninitSDE();
    CSDEControler::RegisterToolFactory(EN_TOOL_TMC, nullptr);
  }
  static void Install() {
    CSDEControler::RegisterToolFactory(EN_TOOL_TMC, [](CSDEControler*) -> IGIS_Tool* { return new FakeTmcTool; });
  }
};

TEST_F(BlockValueTest, NoTrafficToolMeansEveryValueIsZero) {
  CGIS_NetworkPathInfo info;
  EXPECT_EQ(info.GetBlockValue(Id(0x00060005)), 0);
  EXPECT_EQ(info.GetBlockValue(Id(0)), 0);
}

TEST_F(BlockValueTest, LookupAgreesWithABruteForceSearch) {
  std::mt19937 rng(38);
  // Values start at 1, so a result of 0 can only mean that the road is not in the table.
  std::uniform_int_distribution<uint32_t> breadth(0, 60), number(0, 30), value(1, 1000);
  std::vector<std::pair<uint32_t, int>> pairs;
  for (int i = 0; i < 400; ++i) {
    const ST_TMC_BLOCK b = {breadth(rng), number(rng), static_cast<int32_t>(value(rng))};
    bool seen = false;
    // A second entry for the same road would leave the expected value open, so repeated pairs are
    // dropped.
    for (const ST_TMC_BLOCK& o : FakeTmcTool::table) seen |= o.nBreadth == b.nBreadth && o.nRutNum == b.nRutNum;
    if (!seen) FakeTmcTool::table.push_back(b);  // unsorted, one value per road
  }
  Install();
  CGIS_NetworkPathInfo info;
  // Both loops run two past the largest generated number, so roads beyond the table's range are
  // looked up too.
  for (uint32_t br = 0; br <= 62; ++br)
    for (uint32_t n = 0; n <= 32; ++n) {
      int expected = 0;
      for (const ST_TMC_BLOCK& o : FakeTmcTool::table)
        if (o.nBreadth == br && o.nRutNum == n) expected = o.nValue;
      ASSERT_EQ(info.GetBlockValue(Id(br | n << 17)), expected) << br << "/" << n;
    }
  // The 63 * 33 = 2079 lookups above share one fetch of the table.
  EXPECT_EQ(FakeTmcTool::calls, 1) << "fetched once";
  info.SetCFRInfo(nullptr, 3);
  info.GetBlockValue(Id(1));
  EXPECT_EQ(FakeTmcTool::calls, 2) << "the current road drops the table";
  info.ReleaseTmcData();
  info.GetBlockValue(Id(1));
  EXPECT_EQ(FakeTmcTool::calls, 3);
}

TEST_F(BlockValueTest, AnEmptyTableIsAskedForAgain) {
  Install();
  CGIS_NetworkPathInfo info;
  // An empty answer is not remembered, so each of the two lookups asks the tool again.
  EXPECT_EQ(info.GetBlockValue(Id(5)), 0);
  EXPECT_EQ(info.GetBlockValue(Id(5)), 0);
  EXPECT_EQ(FakeTmcTool::calls, 2);
}

}  // namespace
}  // namespace sde
