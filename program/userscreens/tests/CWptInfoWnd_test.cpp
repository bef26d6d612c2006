/*
 * CWptInfoWnd_test.cpp — the information and the position averaging
 * screens, opened from the mark screen: bearing and distance on each fix
 * ("N/A" with the receiver off), the running means and the elapsed time,
 * OK and Cancel, and F5 while averaging.
 */
#include "CWptInfoWnd.h"

#include <gtest/gtest.h>

#include "CAverageWnd.h"
#include "CNameInputBtn.h"
#include "CUnitDecimalInput.h"
#include "CUnitFormat.h"
#include "CWptEditWnd.h"
#include "ControlContainer.h"
#include "Fixwell.h"
#include "GisCalc.h"
#include "UserScreenTest.h"

namespace {

using userscreentest::RecordingScreen;

// Drives the information and averaging screens from the mark screen by sending the same
// notifications and menu commands a user would cause, then compares what they show with values
// worked out in the test. The tests share the window manager and the fix set by SetFix, so a fix
// that must reach the new mark is set before Mark().
class InfoTest : public userscreentest::UserScreenTest {
 protected:
  // Screen 1 is shown first so that the mark opens over it. The result is null when another kind
  // of screen ends up active, hence the checks in the callers.
  CWptEditWnd* Mark() {
    mng_->ShowWnd(1, nullptr, false);
    CAppMainFrame::MarkWaypoint();
    return Active<CWptEditWnd>();
  }
  // The notification goes to whichever screen is active, so the button must belong to that one.
  void Press(CButton* button) {
    TNotifyMessage m{NM_BUTTON_PRESSED, button->GetWidgetID(), 0, 0};
    Active<CBaseWnd>()->OnNotify(&m);
  }
};

TEST(WptInfoBearing, CutToWholeDegreesModulo360) {
  // The fraction is dropped, not rounded: 359.7 gives 359, where rounding would give 360.
  struct {
    double degrees;
    const wchar_t* text;
  } cases[] = {{359.7, L"359°"}, {360.0, L"0°"}, {0.2, L"0°"}, {90.99, L"90°"}};
  for (const auto& c : cases) EXPECT_EQ(CWptInfoWnd::FormatBearing(c.degrees), c.text) << c.degrees;
}

TEST_F(InfoTest, BearingAndDistanceFollowTheFix) {
  CWptEditWnd* edit = Mark();
  ASSERT_NE(edit, nullptr);
  // Coordinate pairs put longitude first, while SetFix and CalDistance take latitude first.
  double pair[2] = {9.53, 47.15};  // longitude, latitude
  edit->GetCoordField()->SetCoordInputs(pair, 2, UNIT_COORD);
  edit->OnMenuCommand(CWptEditWnd::kCmdInfo);
  auto* info = Active<CWptInfoWnd>();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->GetBearingText(), L"N/A");
  double shown[2] = {0, 0};
  info->GetCoordField()->GetValues(shown, 2);
  EXPECT_DOUBLE_EQ(shown[0], 9.53);
  EXPECT_DOUBLE_EQ(shown[1], 47.15);

  SetFix(true, 47.14, 9.52);
  info->MessageDispatch(WM_GPS_FIX_NOTIFY, 0, 0);
  double metres = 0, azimuth = 0;
  // Measured from the fix to the mark, so swapping the two points would turn the bearing round.
  CalDistance(47.14, 9.52, 47.15, 9.53, 0, &metres, &azimuth);
  std::wstring distance;
  CUnitFormat::Instance()->FormatDistance(distance, metres, true);
  EXPECT_EQ(info->GetDistanceText(), distance);
  EXPECT_EQ(info->GetBearingText(), CWptInfoWnd::FormatBearing(azimuth));
  EXPECT_NE(info->GetBearingText(), L"N/A");

  // The receiver off: both back to "N/A", the position still shown.
  ASSERT_TRUE(Settings().SetSystemGPSMode(static_cast<enSystemGPSMode>(5)));
  info->MessageDispatch(WM_GPS_FIX_NOTIFY, 0, 0);
  EXPECT_EQ(info->GetBearingText(), L"N/A");
  EXPECT_EQ(info->GetDistanceText(), L"N/A");
}

TEST_F(InfoTest, AveragingMeansFixesAndOkWritesThemIntoTheMark) {
  SetFix(true, 47.0, 9.0, 0, 400, 5);
  CWptEditWnd* edit = Mark();
  ASSERT_NE(edit, nullptr);
  Press(edit->GetFirstButton());
  auto* average = Active<CAverageWnd>();
  ASSERT_NE(average, nullptr);
  struct {
    bool held;
    double latitude;
    int seconds;
    float altitude;
  } fixes[] = {{true, 10.0, 5, 100}, {false, 50.0, 6, 900}, {true, 10.3, 30, 110}, {true, 10.6, 65, 120}};
  for (const auto& f : fixes) SetFix(f.held, f.latitude, 9.0, f.seconds, f.altitude, 3);
  EXPECT_EQ(average->GetCount(), 3) << "a fix without a position does not count";
  EXPECT_NEAR(average->GetMeanLatitude(), 10.3, 1e-12);
  EXPECT_NEAR(average->GetMeanAltitude(), 110, 1e-9);
  // 65 seconds from the fix at 0. Counting from the first averaged fix, at 5, would read 01:00.
  EXPECT_EQ(average->GetElapsedText(), L"01:05");

  Press(average->GetOkButton());
  EXPECT_EQ(Active<CWptEditWnd>(), edit);
  EXPECT_NEAR(edit->GetWaypoint().GetAltitude(), 110, 1e-9);
  double pair[2] = {0, 0};
  edit->GetCoordField()->GetValues(pair, 2);
  EXPECT_NEAR(pair[1], 10.3, 1e-9) << "the edit screen shows the mean";
}

TEST_F(InfoTest, CancelAndF5WhileAveragingLeaveTheMarkAsItWas) {
  // 3605 seconds is one hour and five seconds, and only the five remain.
  EXPECT_EQ(CAverageWnd::FormatElapsed(3605), L"00:05") << "whole hours are not shown";
  SetFix(true, 47.0, 9.0);
  CWptEditWnd* edit = Mark();
  ASSERT_NE(edit, nullptr);
  Press(edit->GetFirstButton());
  ASSERT_NE(Active<CAverageWnd>(), nullptr);
  // Gives the mean a value other than 47.0, so a Cancel that wrote it back would show.
  SetFix(true, 48.0, 9.0, 10);
  Press(Active<CAverageWnd>()->GetCancelButton());
  EXPECT_EQ(Active<CWptEditWnd>(), edit);
  double pair[2] = {0, 0};
  edit->GetCoordField()->GetValues(pair, 2);
  EXPECT_DOUBLE_EQ(pair[1], 47.0);

  // F5 over the averaging screen marks on top of it; OK everywhere ends
  // without a dangling screen.
  Press(edit->GetFirstButton());
  ASSERT_NE(Active<CAverageWnd>(), nullptr);
  CAppMainFrame::MarkWaypoint();
  auto* second = Active<CWptEditWnd>();
  ASSERT_NE(second, nullptr);
  WithBoxes({}, [&] { Press(second->GetOkButton()); });
  SetFix(true, 47.5, 9.0, 20);
  // Either screen may be gone by now, so each is pressed only if active; what counts is ending on
  // screen 1.
  if (auto* average = Active<CAverageWnd>()) Press(average->GetOkButton());
  if (auto* first = Active<CWptEditWnd>()) WithBoxes({}, [&] { Press(first->GetOkButton()); });
  EXPECT_EQ(ActiveType(), 1);
}

}  // namespace
