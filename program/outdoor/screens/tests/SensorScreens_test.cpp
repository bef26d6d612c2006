// The compass screen and the barometer calibration screen: the rose turned
// by the heading (north mark probed in the drawn pixels), the pointer's
// direction, the headings' sources on the full and the reduced model and
// while navigating, the stored field kinds and their save, the menu of
// each model; the altitude calibration from a typed value in metres and
// feet or from the GNSS fix, the switches stored as they change and the
// restore.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CBaroCalibWnd.h"
#include "CBaroService.h"
#include "CCompassWnd.h"
#include "CDataFieldCtrl.h"
#include "CGpsDataHub.h"
#include "Combox.h"
#include "ControlContainer.h"
#include "DecimalInput.h"
#include "OutdoorScreenTest.h"
#include "Text.h"

namespace {

using outdoorscreentest::OutdoorScreenTest;

// The one fix that tests and fixtures share. ReadFix hands it to the hub and the fix source of the
// barometer tests copies it, so a change here takes effect only when one of them reads it again,
// which is why Fix() ends with hub updates.
GPSInfo g_fix;
int ReadFix(GPSInfo& info) {
  info = g_fix;
  return 1;
}
int Mask() { return 1; }

// A running navigation for the screen to follow: the test sets the bearing and counts the Stop
// calls. Stop does not end it, as IsStarted stays true, so a test ends the navigation by setting
// the session back to null.
class Navigating : public INaviSession {
 public:
  bool IsStarted() override { return true; }
  bool GetTargetBearing(double& degrees) override {
    degrees = bearing;
    return true;
  }
  void Stop() override { ++stopped; }
  double bearing = 0;
  int stopped = 0;
};

class SensorScreensTest : public OutdoorScreenTest {
 protected:
  void SetUp() override {
    OutdoorScreenTest::SetUp();
    // Zeroing the bytes keeps one test's fix out of the next and relies on GPSInfo being plain
    // data. Mode 1 then stands for no fix.
    std::memset(&g_fix, 0, sizeof g_fix);
    g_fix.fixMode = 1;
    CGpsDataHub::SetReceiver(&ReadFix, &Mask);
  }
  void TearDown() override {
    // A Navigating object lives on the test's stack, so a failed assertion that leaves the test
    // early would leave this pointer dangling. It is dropped before the base class ends the
    // application and its windows.
    CBaseWnd::SetNaviSession(nullptr);
    CGpsDataHub::SetReceiver(nullptr, nullptr);
    OutdoorScreenTest::TearDown();
  }
  // A fix of the receiver, moving fast enough that the hub keeps the
  // receiver's course (a few updates fill its speed history).
  void Fix(int mode, float course, float altitude) {
    g_fix.fixMode = mode;
    // Quality follows the mode: 0 for mode 1, and 1 for modes 2 and 3. A 2-D and a 3-D fix
    // therefore differ in the mode alone.
    g_fix.fixQuality = mode > 1 ? 1 : 0;
    g_fix.speed = 20;
    g_fix.course = course;
    // Both altitudes get the same value, so the tests hold whichever of the two is read.
    g_fix.altitude = g_fix.altitude2 = altitude;
    for (int i = 0; i < 8; ++i) CGpsDataHub::Instance()->Update();
  }
};

// A 229 x 229 rose, transparent but for an opaque red north mark at the top
// centre.
HBITMAP NorthMarkRose() {
  const int n = CCompassWnd::kRoseSize;
  std::vector<uint32_t> px(static_cast<size_t>(n) * n, 0);
  // Rows 2 to 21 and, with n / 2 = 114, columns 108 to 120. The middle of the mark is near row 12,
  // the distance from the edge that the rose test probes.
  for (int y = 2; y < 22; ++y)
    for (int x = n / 2 - 6; x <= n / 2 + 6; ++x) px[static_cast<size_t>(y) * n + x] = 0xFFFF0000u;
  // CreateBitmap copies the pixels, so the vector may go out of scope. The caller owns the bitmap
  // and deletes it.
  return CreateBitmap(n, n, 1, 32, px.data());
}

TEST_F(SensorScreensTest, RoseTurnsItsNorthMarkAgainstTheHeading) {
  HBITMAP rose = NorthMarkRose();
  ASSERT_NE(rose, nullptr);
  // 229 is odd, so pixel 114 is the exact centre with 114 pixels on either side. A mark 12 from
  // the top edge lands 12 from another edge after each quarter turn, at 12 or at 2 * 114 - 12 =
  // 216.
  const int c = CCompassWnd::kRoseSize / 2;
  // The rose turns against the heading: at heading 90 north lies to the left, so the mark is
  // expected at (12, 114), and at 270 on the right at (216, 114).
  const struct {
    int heading;
    int x, y;  // where the mark lands, relative to the rose's corner
  } cases[] = {{0, c, 12}, {90, 12, c}, {180, c, 2 * c - 12}, {270, 2 * c - 12, c}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.heading);
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = 240;
    // A negative height makes the bitmap top-down, so row y starts at pixel y * 240. With a
    // positive height the probes would read the picture upside down.
    bmi.bmiHeader.biHeight = -320;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP target = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, target);
    CCompassWnd::DrawRose(dc, rose, k.heading);
    auto red = [&](int x, int y) {
      const uint32_t p = static_cast<uint32_t*>(bits)[(CCompassWnd::kRoseY + y) * 240 + CCompassWnd::kRoseX + x];
      // The top byte is masked off because only the colour matters, not the alpha value that
      // drawing leaves there.
      return (p & 0xFFFFFF) == 0xFF0000;
    };
    EXPECT_TRUE(red(k.x, k.y)) << "the mark";
    EXPECT_FALSE(red(c, c)) << "the centre stays clear";
    int marks = 0;
    // Probes all four places, so a rose drawn twice or left unturned under the new one would be
    // counted as well.
    for (const auto& other : cases) marks += red(other.x, other.y);
    EXPECT_EQ(marks, 1) << "one place only";
    // GDI does not delete a bitmap that is still selected into a device context, so the old one
    // goes back first.
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
  }
  DeleteObject(rose);
}

TEST_F(SensorScreensTest, PointerTipPointsToTheTargetRelativeToTravel) {
  // The tip lies at 0.7 of the radius: 114 * 0.7 = 79.8, cut to 79.
  const int cx = 119, cy = 214, r = 114, e = static_cast<int>(r * 0.7);
  // The direction on the screen is bearing minus heading, clockwise from the top. 315 - 45 = 270
  // points left, and 20 - 200 = -180 points down, where y grows.
  const struct {
    int heading, bearing;
    int tipX, tipY;
  } cases[] = {{0, 90, cx + e, cy}, {90, 90, cx, cy - e}, {45, 315, cx - e, cy}, {200, 20, cx, cy + e}};
  for (const auto& k : cases) {
    POINT p[4];
    CCompassWnd::PointerPolygon(k.heading, k.bearing, cx, cy, r, p);
    // Point 1 is the tip and may be one pixel off through rounding. Point 3 is the pivot and has
    // to be exactly the centre.
    EXPECT_NEAR(p[1].x, k.tipX, 1) << k.heading << " " << k.bearing;
    EXPECT_NEAR(p[1].y, k.tipY, 1) << k.heading << " " << k.bearing;
    EXPECT_EQ(p[3].x, cx);
    EXPECT_EQ(p[3].y, cy);
  }
}

TEST_F(SensorScreensTest, HeadingsFollowCompassCourseOrNavigation) {
  Fix(3, 123.7f, 0);
  auto* w = Show<CCompassWnd>(WND_ID_COMPASS);
  ASSERT_NE(w, nullptr);
  // Moving above the compass switch speed: the course over ground, the
  // pointer on it.
  w->UpdateHeadings();
  // Degrees are cut, not rounded: 123.7 shows as 123, and the bearing 301.9 below as 301.
  EXPECT_EQ(w->GetHeading(), 123);
  EXPECT_EQ(w->GetPointerBearing(), 123);
  Navigating navi;
  navi.bearing = 301.9;
  CBaseWnd::SetNaviSession(&navi);
  w->UpdateHeadings();
  // Navigation moves only the pointer to the target; the rose keeps to the course.
  EXPECT_EQ(w->GetHeading(), 123);
  EXPECT_EQ(w->GetPointerBearing(), 301);
  EXPECT_EQ(w->MenuCommands(), (std::vector<int>{850, 695, 777, 1528, 713}));
  // Command 850 ends the navigation through the session's Stop.
  w->OnMenuCommand(850);
  EXPECT_EQ(navi.stopped, 1);
  CBaseWnd::SetNaviSession(nullptr);
  Leave(w);

  // Set after the first window has left, so the next one is opened as the reduced model. TearDown
  // resets the flag.
  g_modelClassA = true;  // no compass: the rose follows the course
  w = Show<CCompassWnd>(WND_ID_COMPASS);
  w->UpdateHeadings();
  EXPECT_EQ(w->GetHeading(), 123);
  EXPECT_EQ(w->GetPointerBearing(), 123);
  EXPECT_EQ(w->MenuCommands(), (std::vector<int>{695, 777}));
  // The menu of this model does not offer 713, so it is sent directly to show that the handler
  // ignores it too.
  w->OnMenuCommand(713);
  EXPECT_EQ(ActiveType(), WND_ID_COMPASS) << "no calibration without a compass";
  // The course of 200 is still in the fix, so a heading of 0 shows that the fix mode decides and
  // not the course value.
  Fix(1, 200, 0);
  w->UpdateHeadings();
  EXPECT_EQ(w->GetHeading(), 0) << "no fix: course 0";
  Leave(w);
}

TEST_F(SensorScreensTest, FieldKindsComeFromTheSettingsAndAreSavedBack) {
  const struct {
    const char* legend;
    std::string stored;
    // Kinds expected after loading. NavidataType packs one kind per byte, field 0 lowest: 1, 2, 30
    // and 5 make 85852673. The 30 is out of range and falls back to that field's default 11, while
    // its neighbours stay. A stored 0 as a whole gives the four defaults.
    std::vector<int> kinds;
    bool four;
  } cases[] = {
      {"nothing stored", "", {9, 10, 11, 12}, true},
      {"zero", "<NavidataType>0</NavidataType>", {9, 10, 11, 12}, true},
      {"bytes, one out of range, two fields",
       "<NavidataType>" + std::to_string(1 | 2 << 8 | 30 << 16 | 5 << 24) + "</NavidataType><Hide2DataRect>1</Hide2DataRect>",
       {1, 2, 11, 5}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    Config(std::string("<Compass>") + c.stored + "</Compass>\n");
    auto* w = Show<CCompassWnd>(WND_ID_COMPASS);
    ASSERT_NE(w, nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(w->GetField(i)->GetKind(), c.kinds[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(w->IsFourFields(), c.four ? 1 : 0);
    EXPECT_EQ(w->GetField(2)->GetStateVisable(), c.four ? 1 : 0);
    EXPECT_EQ(w->GetField(3)->GetStateVisable(), c.four ? 1 : 0);
    // 695 changes to two fields and 694 to four. Hide2DataRect holds the opposite of four fields,
    // so leaving four stores 1.
    w->OnMenuCommand(c.four ? 695 : 694);  // switch and save
    EXPECT_EQ(OnDisk("Compass/Hide2DataRect"), c.four ? "1" : "0");
    w->OnMenuCommand(777);
    EXPECT_EQ(w->IsEditMode(), 1);
    EXPECT_EQ(w->GetActiveControl(), w->GetField(0));
    w->GetField(0)->SetKind(17, false);
    // F3 in edit mode stores and stays.
    EXPECT_EQ(w->MessageDispatch(WM_KEYUP, VK_F3, 0), 1);
    EXPECT_EQ(w->IsEditMode(), 0);
    EXPECT_EQ(ActiveType(), WND_ID_COMPASS);
    // Hidden fields keep their bytes, so changing to two fields loses no kind. The first case
    // gives 17, 10, 11, 12, or 202050065; in the last case the rejected 30 is written back as 11.
    const int packed = 17 | c.kinds[1] << 8 | c.kinds[2] << 16 | c.kinds[3] << 24;
    EXPECT_EQ(OnDisk("Compass/NavidataType"), std::to_string(packed));
    w->GetField(1)->SetKind(0, false);
    Leave(w);  // the screen goes: saved again
    // Kind 0 in field 1 clears only the second byte. Zero is thus a valid kind for a single field,
    // though a stored value of 0 means the defaults.
    EXPECT_EQ(OnDisk("Compass/NavidataType"), std::to_string(packed & ~0xFF00));
  }
}

// The ticks that come while the popup menu is open leave the fields as
// they are; the next tick after it refreshes them.
TEST_F(SensorScreensTest, FieldsAreNotRefreshedWhileTheMenuIsOpen) {
  auto* w = Show<CCompassWnd>(WND_ID_COMPASS);
  ASSERT_NE(w, nullptr);
  int updates = 0;
  // The formatter counts refreshes of field 0. It holds a reference to the local counter, so the
  // window has to leave before the test returns.
  w->GetField(0)->SetFormatter([&updates](int) {
    ++updates;
    return std::wstring(L"x");
  });
  HWND app = app_->GetWnd();
  // Queued before the menu opens: two ticks, then the back key closes it.
  PostMessage(app, UM_TIMER, 0, UM_APP_TICK_ID);
  PostMessage(app, UM_TIMER, 0, UM_APP_TICK_ID);
  PostMessage(app, WM_KEYUP, VK_F3, 0);
  // Returns only once the menu has closed, so the key must already be queued. The ticks were
  // posted ahead of it and are handled while the menu is open.
  w->ShowMenu();
  EXPECT_EQ(updates, 0);
  // The next tick is handed over directly, with no message loop needed.
  TNotifyMessage tick{NM_TIMER, w->GetWidgetID(), 0, UM_APP_TICK_ID};
  w->OnNotify(&tick);
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(ActiveType(), WND_ID_COMPASS);
  Leave(w);
}

class BaroCalibTest : public SensorScreensTest {
 protected:
  void SetUp() override {
    SensorScreensTest::SetUp();
    // Written before any test starts the service, so that samples find a pressure to read.
    device_.Put("Drivers/BMT1.txt", "pressure=95000\n");
    CBaroService::SetFixSource([](GPSInfo& fix) {
      fix = g_fix;
      return false;
    });
  }
  void TearDown() override {
    CBaroService::SetFixSource(nullptr);
    SensorScreensTest::TearDown();
  }
  // The calibrated altitude of the next sample; -1 without a calibration.
  float Calibrated(CBaroService& service) {
    // The manual clock moves on one second and the pass is run by hand, so every call takes a
    // sample at a known time without waiting.
    platform::clock::AdvanceMs(1000);
    service.SamplePass();
    float metres = -1;
    return CBaroService::GetAltitude(metres) ? metres : -1;
  }
};

TEST_F(BaroCalibTest, TypedAltitudeCalibratesInTheHeightUnit) {
  const struct {
    const char* legend;
    int unit;
    int key;  // how the entry ends
    // Metres expected in the service, whatever unit was typed: 1000 ft * 0.3048 = 304.8 m. A
    // negative value marks a case that must leave no calibration.
    float altitude;
  } cases[] = {{"metres", 0, VK_RETURN, 1000.0f},
               {"feet", 1, VK_RETURN, 304.8f},
               {"cancelled", 1, VK_F3, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    Config("<Unit><Altitudes>" + std::to_string(c.unit) + "</Altitudes></Unit>\n");
    CBaroService service;
    ASSERT_NE(nullptr, service.Start(false));
    service.BeginSampling();
    // Called for its sample alone, before the screen opens; the result is dropped.
    Calibrated(service);
    auto* w = Show<CBaroCalibWnd>(39);
    ASSERT_NE(w, nullptr);
    // The entry stays hidden until the first question, text 724, is answered with Yes.
    EXPECT_EQ(w->GetEntry()->GetStateVisable(), 0);
    std::wstring unit;
    w->GetUnitText()->GetTitle(unit);
    EXPECT_EQ(unit, c.unit ? L"ft" : L"m");
    double low = 0, high = 0;
    w->GetEntry()->GetRange(low, high);
    // The upper limit depends on the unit and is a round number in each: 20000 m or 70000 ft, not
    // an exact conversion.
    EXPECT_EQ(high, c.unit ? 70000 : 20000);
    answers_ = {MB_BUTTON_YES};
    TNotifyMessage press{NM_BUTTON_PRESSED, w->GetCalibrateButton()->GetWidgetID(), 0, 0};
    w->OnNotify(&press);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, 724);
    EXPECT_EQ(w->GetEntry()->GetStateVisable(), 1);
    EXPECT_EQ(w->GetActiveControl(), w->GetEntry());
    w->GetEntry()->SetVal(1000);
    // The notification carries the key that ended the entry: Return takes the value, F3 drops it.
    // Either way the entry hides and the focus goes back to the button.
    TNotifyMessage done{NM_NUMBER_DONE, w->GetEntry()->GetWidgetID(), 0, static_cast<uintptr_t>(c.key)};
    w->OnNotify(&done);
    EXPECT_EQ(w->GetEntry()->GetStateVisable(), 0);
    EXPECT_EQ(w->GetActiveControl(), w->GetCalibrateButton());
    if (c.altitude < 0)
      EXPECT_EQ(Calibrated(service), -1);
    else
      EXPECT_NEAR(Calibrated(service), c.altitude, 1.0);
    Leave(w);
    // The next case expects exactly one box again.
    boxes_.clear();
    service.Stop();
  }
}

TEST_F(BaroCalibTest, GnssAltitudeNeedsAThreeDimensionalFix) {
  const struct {
    const char* legend;
    std::deque<int> answers;
    int fixMode;
    // Texts of the boxes in order. No to 724 leads to 725, the GNSS question, and the last box
    // tells the outcome: 727 calibrated, 732 without a 3-D fix, 726 when both were refused.
    std::vector<int> texts;
    float altitude;
  } cases[] = {
      {"3-D fix", {MB_BUTTON_NO, MB_BUTTON_YES}, 3, {724, 725, 727}, 456},
      {"2-D fix", {MB_BUTTON_NO, MB_BUTTON_YES}, 2, {724, 725, 732}, -1},
      {"neither", {MB_BUTTON_NO, MB_BUTTON_NO}, 3, {724, 725, 726}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    CBaroService service;
    ASSERT_NE(nullptr, service.Start(false));
    service.BeginSampling();
    Calibrated(service);
    // The hub has to hold the fix before the button is pressed. The 2-D case carries the same
    // altitude of 456, so only the mode can turn it down.
    Fix(c.fixMode, 0, 456);
    auto* w = Show<CBaroCalibWnd>(39);
    ASSERT_NE(w, nullptr);
    answers_ = c.answers;
    boxes_.clear();
    w->OnCalibrateButton();
    std::vector<int> texts;
    for (const auto& b : boxes_) texts.push_back(b.text);
    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(boxes_.back().title, 200);
    if (c.altitude < 0)
      EXPECT_EQ(Calibrated(service), -1);
    else
      EXPECT_NEAR(Calibrated(service), c.altitude, 1.0);
    Leave(w);
    service.Stop();
  }
}

TEST_F(BaroCalibTest, SwitchesAreStoredAsTheyChangeAndRestoredOn) {
  Config("<Barometer><autocalib>0</autocalib><autogatherdata>1</autogatherdata></Barometer>\n");
  // The screen needs the service to exist, not to run, so it is never started here.
  CBaroService service;
  auto* w = Show<CBaroCalibWnd>(39);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->GetAutoCalibList()->GetSelected(), 0);
  EXPECT_EQ(w->GetAutoGatherList()->GetSelected(), 1);
  w->GetAutoCalibList()->SetSelected(1);
  // SetSelected is followed by the notification sent by hand, since it is OnNotify that stores the
  // switch.
  TNotifyMessage calib{NM_VALUE_CHANGED, w->GetAutoCalibList()->GetWidgetID(), 0, 1};
  w->OnNotify(&calib);
  EXPECT_EQ(OnDisk("Barometer/autocalib"), "1");
  w->GetAutoGatherList()->SetSelected(0);
  TNotifyMessage gather{NM_VALUE_CHANGED, w->GetAutoGatherList()->GetWidgetID(), 0, 0};
  w->OnNotify(&gather);
  EXPECT_EQ(OnDisk("Barometer/autogatherdata"), "0");
  // Set without a notification, so the list shows 1 while the file holds 0. The restore then has
  // to correct the list as well as the file.
  w->GetAutoGatherList()->SetSelected(1);
  w->OnMenuCommand(763);
  EXPECT_EQ(ports_.asked, 1);
  // The restore sets both switches to 0, on the screen and in the file at once, before the window
  // leaves.
  EXPECT_EQ(w->GetAutoCalibList()->GetSelected(), 0);
  EXPECT_EQ(w->GetAutoGatherList()->GetSelected(), 0);
  EXPECT_EQ(OnDisk("Barometer/autocalib"), "0");
  EXPECT_EQ(OnDisk("Barometer/autogatherdata"), "0");
  Leave(w);
}

// No CBaroService is created in this test, so opening type 39 gives null and the window active
// before stays.
TEST_F(SensorScreensTest, BarometerCalibrationNeedsTheService) {
  EXPECT_EQ(mng_->ShowWnd(39, nullptr, false), nullptr);
  EXPECT_NE(ActiveType(), 39);
}

}  // namespace
