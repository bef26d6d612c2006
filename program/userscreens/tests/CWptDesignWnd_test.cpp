/*
 * CWptDesignWnd_test.cpp — the design screen opened from the edit screen
 * over the real managers: the placement by bearing and distance against
 * PROJ's cs2cs (the plane's tmerc, forward and back) and GeographicLib's
 * GeodSolve, the automatic name, leaving with F3 (stores) or Delete (does
 * not), the reference's name refused, and the alarm radius of an
 * alarm-point reference within the 20-point limit.
 */
#include "CWptDesignWnd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

#include "CNameInputBtn.h"
#include "CUnitDecimalInput.h"
#include "CWptEditWnd.h"
#include "ControlContainer.h"
#include "CoordTransform.h"
#include "UserScreenTest.h"
#include "platform/testing/ProgramRun.h"

namespace {

// Drives the design screen as a user would and checks what it computes and stores. Each test seeds
// the wpt table, calls Reload so that the managers see the rows, and opens the screen through
// Design, which goes by way of the edit screen. Values then go in through Type or the name field,
// and results come back from the screen's waypoint or from SQL. The placement test takes its
// expected values from the command line tools cs2cs and GeodSolve, so both must be installed. The
// local grid meridian outlives a screen, so it is reset between cases and after each test.
class DesignTest : public userscreentest::UserScreenTest {
 protected:
  void TearDown() override {
    testing_only::ResetLocalGridMeridian();
    UserScreenTest::TearDown();
  }
  // The design screen from the edit screen of the stored waypoint name.
  CWptDesignWnd* Design(const wchar_t* name) {
    // A parent screen has to be active first, because OpenWptEditWnd is handed the active window.
    mng_->ShowWnd(1, nullptr, false);
    CWayPt w;
    CWptMgr::Instance()->GetWptByName(name, w);
    if (!userscreens::OpenWptEditWnd(Active<CBaseWnd>(), CWptEditWnd::kEdit, &w)) return nullptr;
    Active<CWptEditWnd>()->OnMenuCommand(CWptEditWnd::kCmdDesign);
    return Active<CWptDesignWnd>();
  }
  // Types a value into a field as a user does: edit, change, confirm.
  static void Type(CUnitDecimalInput* field, double value) {
    field->MessageDispatch(WM_KEYUP, VK_RETURN, 0);
    field->SetVal(value);
    field->MessageDispatch(WM_KEYUP, VK_RETURN, 0);
  }
  static std::vector<double> Numbers(const std::string& text) {
    std::vector<double> out;
    std::istringstream in(text);
    // Reading stops at the first token that is not a number, so an error text gives a short or
    // empty vector. Callers therefore check the size before indexing.
    for (double v; in >> v;) out.push_back(v);
    return out;
  }
};

TEST_F(DesignTest, PlacesByBearingAndDistanceAsProjAndGeodesicsDo) {
  // The first position lies 0.48 degrees west of its meridian, where grid north and true north
  // differ by about 0.48 * sin(47.14) = 0.35 degrees. The second lies on its meridian, where they
  // agree.
  struct {
    double latitude, longitude;
    double meridian;  // of the plane for a first position there
  } cases[] = {{47.14, 9.52, 10}, {40.0, 117.0, 117}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.longitude);
    testing_only::ResetLocalGridMeridian();
    ASSERT_EQ(SetLocalGridOrigin(c.longitude), c.meridian);
    SqlExec("DELETE FROM wpt;");
    Add(L"Ref", c.latitude, c.longitude);
    Reload();
    CWptDesignWnd* design = Design(L"Ref");
    ASSERT_NE(design, nullptr);
    Type(design->GetBearingField(), 90);
    Type(design->GetDistanceField(), 1000);
    double lat = 0, lon = 0;
    design->GetWaypoint().GetGpsPos(lat, lon);

    char proj[160];
    std::snprintf(proj, sizeof proj, "+proj=tmerc +lat_0=0 +lon_0=%g +k=1 +x_0=500000 +y_0=0 +ellps=WGS84",
                  c.meridian);
    char cmd[512];
    // cs2cs takes longitude before latitude here. The doubled percent sign leaves a single one for
    // its own -f option.
    std::snprintf(cmd, sizeof cmd, "echo '%.10f %.10f' | cs2cs -f %%.6f +proj=longlat +ellps=WGS84 +to %s",
                  c.longitude, c.latitude, proj);
    const std::vector<double> xy = Numbers(platform::testing::Capture(cmd));
    ASSERT_GE(xy.size(), 2u);
    // Bearing 90 on the plane adds 1000 * sin 90 = 1000 to the easting and nothing to the
    // northing.
    std::snprintf(cmd, sizeof cmd, "echo '%.6f %.6f' | cs2cs -f %%.10f %s +to +proj=longlat +ellps=WGS84",
                  xy[0] + 1000, xy[1], proj);
    const std::vector<double> back = Numbers(platform::testing::Capture(cmd));
    ASSERT_GE(back.size(), 2u);
    const double metresPerDegree = 111320.0;
    // The tolerance is one millimetre in degrees: 0.001 / 111320 is about 9e-9 for latitude, and
    // about 1.3e-8 for longitude at 47.14, where a degree is shorter.
    EXPECT_NEAR(lon, back[0], 0.001 / (metresPerDegree * std::cos(c.latitude * M_PI / 180)));
    EXPECT_NEAR(lat, back[1], 0.001 / metresPerDegree);

    // GeodSolve takes latitude first, unlike cs2cs above. With -i it prints the azimuth at the
    // start, the azimuth at the end and the distance in metres.
    std::snprintf(cmd, sizeof cmd, "echo '%.10f %.10f %.10f %.10f' | GeodSolve -i", c.latitude, c.longitude,
                  lat, lon);
    const std::vector<double> geod = Numbers(platform::testing::Capture(cmd));
    ASSERT_GE(geod.size(), 3u);
    EXPECT_NEAR(geod[2], 1000, 5) << "within 0.5 % of the distance";
    // One degree leaves room for the angle between grid north and true north, about 0.35 degrees
    // in the first case.
    EXPECT_NEAR(geod[0], 90, 1);

    // Bearing 360 is bearing 0.
    Type(design->GetBearingField(), 360);
    double lat360 = 0, lon360 = 0;
    design->GetWaypoint().GetGpsPos(lat360, lon360);
    Type(design->GetBearingField(), 0);
    double lat0 = 0, lon0 = 0;
    design->GetWaypoint().GetGpsPos(lat0, lon0);
    EXPECT_NEAR(lat360, lat0, 1e-10);
    EXPECT_NEAR(lon360, lon0, 1e-10);
    // Without this, the two comparisons above would also pass if neither bearing moved the point.
    EXPECT_GT(lat0, c.latitude);
    while (!mng_->GetStack().empty()) mng_->CloseWnd(mng_->GetStack().back().wnd->GetWidgetID());
  }
}

TEST_F(DesignTest, F3StoresUnderTheAutomaticNameAndDeleteDoesNot) {
  for (const wchar_t* name : {L"wpt1", L"wpt2", L"wpt3", L"wpt4", L"wpt5"}) Add(name);
  Reload();
  CWptDesignWnd* design = Design(L"wpt5");
  ASSERT_NE(design, nullptr);
  EXPECT_EQ(design->GetNameField()->GetText(), L"wpt6");
  EXPECT_EQ(design->GetFromText(), L"从wpt5");
  EXPECT_EQ(design->GetWaypoint().GetId(), -1) << "a new waypoint";
  TNotifyMessage del{NM_BUTTON_PRESSED, design->GetDeleteButton()->GetWidgetID(), 0, 0};
  design->OnNotify(&del);
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM wpt"), std::vector<std::wstring>{L"5"});
  while (!mng_->GetStack().empty()) mng_->CloseWnd(mng_->GetStack().back().wnd->GetWidgetID());

  // The name wpt6 is still free, since Delete stored nothing, yet wpt8 is expected below: the
  // numbering does not go back to fill gaps.
  Add(L"wpt7");
  Reload();
  design = Design(L"wpt5");
  ASSERT_NE(design, nullptr);
  EXPECT_EQ(design->GetNameField()->GetText(), L"wpt8") << "7 is taken";
  // The empty answer list and empty result mean that no message box may appear. F3 returns 0 here
  // and 1 when the screen stays open.
  EXPECT_TRUE(WithBoxes({}, [&] { EXPECT_EQ(design->MessageDispatch(WM_KEYUP, VK_F3, 0), 0); }).empty());
  EXPECT_EQ(Sql("SELECT name, latitude, longitude, icon FROM wpt WHERE name = 'wpt8'"),
            std::vector<std::wstring>{L"wpt8|47.14|9.52|499"});
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM wpt WHERE name = 'wpt5'"), std::vector<std::wstring>{L"1"})
      << "the reference is left alone";
}

TEST_F(DesignTest, TheReferencesNameIsTakenAndF3StaysWhenRefused) {
  Add(L"Ref");
  Reload();
  CWptDesignWnd* design = Design(L"Ref");
  ASSERT_NE(design, nullptr);
  // Replaces the automatic name, which would have been free, with one already stored.
  design->GetNameField()->SetText(L"Ref");
  const auto boxes = WithBoxes({MB_BUTTON_OK},
                               [&] { EXPECT_EQ(design->MessageDispatch(WM_KEYUP, VK_F3, 0), 1) << "stays"; });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, userscreens::PackText(186));
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM wpt"), std::vector<std::wstring>{L"1"});
}

TEST_F(DesignTest, AnAlarmPointReferenceLendsItsRadiusWithinTheLimit) {
  struct {
    int others;  // alarm points stored besides the reference
    const wchar_t* range;
  } cases[] = {{0, L"35"}, {18, L"35"}, {19, L"0"}};  // the twentieth is lent, the 21st not
  for (const auto& c : cases) {
    SCOPED_TRACE(c.others);
    SqlExec("DELETE FROM wpt;");
    Add(L"Ref", 47.14, 9.52, 35);
    // Radius 10 makes these alarm points and differs from the reference's 35, so a radius taken
    // from the wrong row would show. With 18 of them and the reference, 19 exist and the new one
    // is the twentieth.
    for (int i = 0; i < c.others; ++i) Add((L"A" + std::to_wstring(i)).c_str(), 47, 9, 10);
    Reload();
    CWptDesignWnd* design = Design(L"Ref");
    ASSERT_NE(design, nullptr);
    // Going over the limit costs only the radius: the save still succeeds, without a box, and the
    // row is stored with range 0.
    EXPECT_TRUE(WithBoxes({}, [&] { EXPECT_TRUE(design->Save()); }).empty());
    EXPECT_EQ(Sql("SELECT range FROM wpt WHERE name = '" +
                  platform::WideToUtf8(design->GetNameField()->GetText()) + "'"),
              std::vector<std::wstring>{c.range});
    while (!mng_->GetStack().empty()) mng_->CloseWnd(mng_->GetStack().back().wnd->GetWidgetID());
  }
}

}  // namespace
