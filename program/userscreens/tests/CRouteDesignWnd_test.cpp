/*
 * CRouteDesignWnd_test.cpp — the route design screen over the real
 * managers on a temporary "User.data": the number of waypoints generated
 * for each option and limit, their names, the spacing in feet, every
 * generated point against PROJ's cs2cs on the plane's tmerc, and a route
 * the store refuses.
 */
#include "CRouteDesignWnd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

#include "CUnitDecimalInput.h"
#include "Combox.h"
#include "CoordTransform.h"
#include "DecimalInput.h"
#include "RouteScreenTest.h"
#include "platform/testing/ProgramRun.h"

namespace {

// Metres of a degree of latitude at 47° N on WGS 84.
constexpr double kMetresPerDegree = 111170.85;

// Each test places its end points with AddNorth or Add, lets Design run the screen from opening to
// result box, and then compares that text and the database with what Result and the arithmetic
// predict. The grid meridian is shared between tests, so it is reset on both sides of each one.
class RouteDesignTest : public routescreentest::RouteScreenTest {
 protected:
  void SetUp() override {
    RouteScreenTest::SetUp();
    // Clears a meridian left by an earlier test before setting 9.5, the longitude on which
    // AddNorth places its points.
    testing_only::ResetLocalGridMeridian();
    SetLocalGridOrigin(9.5);
  }
  void TearDown() override {
    testing_only::ResetLocalGridMeridian();
    RouteScreenTest::TearDown();
  }
  CRouteDesignWnd* OpenDesign() {
    if (!Open<CRouteDesignWnd>(userscreens::kWndRouteDesign)) return nullptr;
    return Show<CRouteDesignWnd>(userscreens::kWndRouteDesign);
  }
  // Designs from first to last with the spacing (metres, or the height
  // unit's) and, for option 1, the count; the result box's text.
  std::wstring Design(const wchar_t* first, const wchar_t* last, double spacing, int count = 0) {
    CRouteDesignWnd* design = OpenDesign();
    if (!design) return L"(no screen)";
    // The ends are chosen by index in the waypoint manager's list, so rows written by SQL must
    // have been reloaded before Design is called.
    design->SetEnd(CRouteDesignWnd::kFirst, WptIndex(first));
    design->SetEnd(CRouteDesignWnd::kLast, WptIndex(last));
    Type(design->GetSpacingField(), spacing);
    // With count 0 the screen keeps the option it opened with, where the spacing alone decides how
    // many points are made.
    if (count) {
      design->SelectOption(CRouteDesignWnd::kGivenCount);
      design->GetCountField()->SetVal(count);
    }
    const auto boxes = WithBoxes({MB_BUTTON_OK}, [&] { Pressed(design, design->GetCalculateButton()); });
    mng_->CloseWnd(parent_->GetWidgetID());
    // A wrong number of boxes comes back as text, so the caller's comparison fails with that
    // number in its message.
    return boxes.size() == 1 ? boxes[0].text : L"(boxes: " + std::to_wstring(boxes.size()) + L")";
  }
  static void Type(CUnitDecimalInput* field, double value) {
    field->MessageDispatch(WM_KEYUP, VK_RETURN, 0);
    field->SetVal(value);
    field->MessageDispatch(WM_KEYUP, VK_RETURN, 0);
  }
  static std::wstring Result(int n, const wchar_t* first, const wchar_t* last) {
    wchar_t text[200];
    // The pack's text 1571 serves as the format, and its placeholders must take the number, the
    // first name and the last name in this order.
    std::swprintf(text, 200, userscreens::PackText(1571).c_str(), n, first, last);
    return text;
  }
  static std::vector<double> Numbers(const std::string& text) {
    std::vector<double> out;
    std::istringstream in(text);
    for (double v; in >> v;) out.push_back(v);
    return out;
  }
  // The waypoint north of S by metres along the meridian 9.5°.
  static int AddNorth(const wchar_t* name, double metres) {
    // For example, 100 m is 100 / 111170.85 = 0.0009 degrees, which gives latitude 47.0009.
    return Add(name, 47.0 + metres / kMetresPerDegree, 9.5);
  }
};

TEST_F(RouteDesignTest, GeneratesAsManyWaypointsAsOptionAndLimitsAllow) {
  AddNorth(L"S", 0);
  struct {
    double metresApart, spacing;
    int count;  // option 1 when not 0
    // By spacing the count is distance / spacing - 1, cut to a whole number and never below 0: 100
    // / 20 - 1 = 4, 110 / 20 - 1 = 4.5 gives 4, and 10 m gives 0. A given count of 100 is cut to
    // 98, since a route holds 100 points including its two ends.
    int generated;
  } cases[] = {{100, 20, 0, 4}, {110, 20, 0, 4}, {0, 20, 0, 0}, {10, 20, 0, 0}, {100, 20, 100, 98}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.metresApart + c.count);
    // Every round starts with S alone. The deletes bypass the managers, so the waypoints are
    // reloaded and the route manager is released below.
    SqlExec("DELETE FROM route; DELETE FROM routePts; DELETE FROM wpt WHERE name <> 'S';");
    Reload();
    CRouteMgr::ReleaseInstance();
    if (c.metresApart > 0) AddNorth(L"E", c.metresApart);
    // At distance 0 both ends are the same waypoint S, not two waypoints in one place.
    const wchar_t* last = c.metresApart > 0 ? L"E" : L"S";
    Refresh();
    EXPECT_EQ(Design(L"S", last, c.spacing, c.count), Result(c.generated, L"S", last));
    // The route also holds its two ends, so even a design that generates nothing stores 2 points.
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM routePts"), std::vector<std::wstring>{std::to_wstring(c.generated + 2)});
    // Icon 499 is how these tests tell generated waypoints from the ones they added themselves.
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM wpt WHERE icon = 499"), std::vector<std::wstring>{std::to_wstring(c.generated)});
  }
  EXPECT_EQ(Sql("SELECT name FROM route"), std::vector<std::wstring>{L"S-E"});
}

TEST_F(RouteDesignTest, TheWaypointStoreLimitsTheCountAndNamesSkipTakenOnes) {
  // 2988 rows plus S and E make 2990, so the limit of 3000 leaves room for 10 of the 60 waypoints
  // asked for.
  SqlExec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2988) "
      "INSERT INTO wpt (name, latitude, longitude) SELECT 'x' || i, 47, 9 FROM n;");
  AddNorth(L"S", 0);
  AddNorth(L"E", 5000);
  Reload();
  EXPECT_EQ(Design(L"S", L"E", 20, 60), Result(10, L"S", L"E"));
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM wpt"), std::vector<std::wstring>{L"3000"});

  SqlExec("DELETE FROM wpt; DELETE FROM route; DELETE FROM routePts;");
  // Only E goes 100 m north, which gives four generated points. wpt6 is already taken, so their
  // names must run from wpt7 to wpt10.
  for (const wchar_t* name : {L"S", L"E", L"k", L"wpt6", L"m"}) AddNorth(name, name[0] == L'E' ? 100 : 0);
  Reload();
  CRouteMgr::ReleaseInstance();
  Design(L"S", L"E", 20);
  EXPECT_EQ(Sql("SELECT name FROM wpt WHERE icon = 499 ORDER BY id"),
            (std::vector<std::wstring>{L"wpt7", L"wpt8", L"wpt9", L"wpt10"}));
}

TEST_F(RouteDesignTest, PointsLieOnThePlaneAtTheSpacingAsProjComputesThem) {
  Add(L"S", 47.10, 9.40);
  Add(L"E", 47.13, 9.47);
  ASSERT_TRUE(Settings().SetUnitHeight(static_cast<enUnitHeight>(1)));
  // 1500 ft are 457.2 m. The screen gets the feet, and the checks below work in metres.
  const double feet = 1500, metres = feet * 0.3048;
  Design(L"S", L"E", feet);
  // Longitude is put before latitude because cs2cs reads longlat input in that order. Sorting by
  // ord gives the points in route order, ends included.
  const auto rows = Sql("SELECT w.longitude || ' ' || w.latitude FROM routePts p JOIN wpt w ON w.id = p.wpt_id "
                        "ORDER BY p.ord");
  ASSERT_GE(rows.size(), 3u);
  char proj[160];
  // Built from the meridian in force after the design, so that PROJ projects onto the same plane
  // as the program.
  std::snprintf(proj, sizeof proj, "+proj=tmerc +lat_0=0 +lon_0=%g +k=1 +x_0=500000 +y_0=0 +ellps=WGS84",
                GetLocalGridMeridian());
  std::string input;
  // This appends a backslash and an n, not a line break; the shell's printf turns them into one.
  for (const auto& r : rows) input += platform::WideToUtf8(r) + "\\n";
  const std::vector<double> xy = Numbers(platform::testing::Capture(
      "printf '" + input + "' | cs2cs -f %.6f +proj=longlat +ellps=WGS84 +to " + std::string(proj)));
  // cs2cs prints x, y and z for each point, hence three numbers per row. Stopping here also keeps
  // the indexing below in bounds when the tool gave no output.
  ASSERT_EQ(xy.size(), rows.size() * 3);
  const double dx = xy[3 * (rows.size() - 1)] - xy[0], dy = xy[3 * (rows.size() - 1) + 1] - xy[1];
  const double total = std::hypot(dx, dy);
  // The ends lie about 6270 m apart, or 13.7 spacings; less 1 and cut to a whole number, that
  // makes 12 generated points.
  EXPECT_EQ(static_cast<int>(rows.size()) - 2, static_cast<int>(total / metres - 1));
  // Only the generated points are checked. The gap before the last end is left out, as it takes
  // the remainder and is longer than one spacing.
  for (size_t i = 1; i + 1 < rows.size(); ++i) {
    SCOPED_TRACE(i);
    // On the line from the first end, i spacings out.
    EXPECT_NEAR(xy[3 * i], xy[0] + dx / total * metres * static_cast<double>(i), 0.001);
    EXPECT_NEAR(xy[3 * i + 1], xy[1] + dy / total * metres * static_cast<double>(i), 0.001);
    // For i = 1 the neighbour is the first end itself, so the first gap is measured too.
    EXPECT_NEAR(std::hypot(xy[3 * i] - xy[3 * i - 3], xy[3 * i + 1] - xy[3 * i - 2]), metres, 0.001);
  }
}

TEST_F(RouteDesignTest, RefusalsKeepTheScreenAndARefusedRouteSaysSo) {
  AddNorth(L"S", 0);
  AddNorth(L"E", 100);
  CRouteDesignWnd* design = OpenDesign();
  ASSERT_NE(design, nullptr);
  // The count field belongs to the given-count option, so it is hidden when the screen opens.
  EXPECT_FALSE(design->GetCountField()->GetStateVisable());
  // Only the first end is set; calculating without a last one must bring up text 1570.
  design->SetEnd(CRouteDesignWnd::kFirst, WptIndex(L"S"));
  auto boxes = WithBoxes({MB_BUTTON_OK}, [&] { Pressed(design, design->GetCalculateButton()); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, userscreens::PackText(1570));
  EXPECT_EQ(boxes[0].title, userscreens::PackText(1560));
  EXPECT_EQ(ActiveType(), userscreens::kWndRouteDesign);
  mng_->CloseWnd(parent_->GetWidgetID());

  // The trigger refuses only the route row, so the generated waypoints are already stored when the
  // failure comes.
  SqlExec("CREATE TRIGGER refuse BEFORE INSERT ON route BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  EXPECT_EQ(Design(L"S", L"E", 20), userscreens::PackText(9001));
  // The four waypoints from 100 / 20 - 1 are not taken back when the route fails.
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM wpt WHERE icon = 499"), std::vector<std::wstring>{L"4"}) << "kept";
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM route"), std::vector<std::wstring>{L"0"});
}

}  // namespace
