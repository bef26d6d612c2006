// The trip computer: the eight field kinds unpacked from the setting (0
// and bytes of 19 or more giving the defaults) and packed back by the menu
// and by F3, the reset question (Cancel keeps the trip, OK clears it while
// the current speed stays), and the 500 ms tick refreshing the fields
// except while they are edited.
#include "CTripComputerWnd.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "CDataFieldCtrl.h"
#include "CTripStat.h"
#include "ITripStat.h"
#include "ToolScreenTest.h"

namespace {

using outdoorscreentest::ToolScreenTest;

class TripComputerTest : public ToolScreenTest {
 protected:
  CTripComputerWnd* Open() { return Show<CTripComputerWnd>(46); }
  // Lists the kinds in field order, the same order Packed takes its bytes in, so one vector serves
  // for the setting, the screen and the saved value.
  std::vector<int> Kinds(CTripComputerWnd* w) {
    std::vector<int> kinds;
    for (int i = 0; i < CTripComputerWnd::kFields; ++i) kinds.push_back(w->GetField(i)->GetKind());
    return kinds;
  }
  // Hands the window its own timer notification directly, so a test decides how many ticks happen
  // and no time has to pass. The window must answer 1, meaning it took the tick.
  void Tick(CTripComputerWnd* w) {
    TNotifyMessage tick{NM_TIMER, w->GetWidgetID(), 0, UM_APP_TICK_ID};
    EXPECT_EQ(w->OnNotify(&tick), 1);
  }
};

// Byte i lands in bits 8*i, so field 0 is the lowest byte: {1, 2} gives 2 * 256 + 1 = 513. Values
// must lie in 0 to 255 and there may be at most eight, since a ninth would shift by 64 bits. The
// sum is built unsigned so that filling the top byte is well defined.
int64_t Packed(std::vector<int> bytes) {
  uint64_t v = 0;
  for (size_t i = 0; i < bytes.size(); ++i) v |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  return static_cast<int64_t>(v);
}

TEST_F(TripComputerTest, KindsUnpackFromTheSettingAndPackBack) {
  ASSERT_TRUE(platform::testing::HaveTool("xmllint"));
  const std::vector<int> defaults = {0, 1, 2, 3, 4, 5, 6, 7};
  const struct {
    const char* legend;
    std::string stored;  // the TravelCalculator element's content
    std::vector<int> kinds;
  } cases[] = {
      {"nothing stored", "", defaults},
      {"zero: every default, though 0 is a kind", "<NaviDataType>0</NaviDataType>", defaults},
      {"byte 3 out of range",
       "<NaviDataType>" + std::to_string(Packed({18, 9, 10, 25, 0, 12, 14, 17})) + "</NaviDataType>",
       {18, 9, 10, 3, 0, 12, 14, 17}},
      {"bytes 19 and 255 out of range, top byte used",
       "<NaviDataType>" + std::to_string(Packed({19, 255, 2, 3, 4, 5, 6, 18})) + "</NaviDataType>",
       {0, 1, 2, 3, 4, 5, 6, 18}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    // The setting must be written before the screen opens, because the kinds are compared straight
    // after opening.
    Config("<TravelCalculator>" + c.stored + "</TravelCalculator>\n");
    CTripComputerWnd* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Kinds(w), c.kinds);
    // 777 starts editing and gives way to 778, which saves and ends it. 853, the reset, is offered
    // in both states.
    EXPECT_EQ(w->MenuCommands(), (std::vector<int>{777, 853}));
    w->OnMenuCommand(777);
    EXPECT_EQ(w->IsEditing(), 1);
    EXPECT_EQ(w->MenuCommands(), (std::vector<int>{778, 853}));
    EXPECT_EQ(w->GetActiveControl(), w->GetField(0));
    // 18 is the highest kind accepted, and field 7 is the top byte of the packed value.
    w->GetField(7)->SetKind(18, false);
    w->OnMenuCommand(778);
    EXPECT_EQ(w->IsEditing(), 0);
    // The expected value starts from the kinds shown, not from the stored bytes, so a default that
    // replaced a bad byte is written back: the 25 in byte 3 is on disk as 3 after the save.
    std::vector<int> saved = c.kinds;
    saved[7] = 18;
    EXPECT_EQ(OnDisk("TravelCalculator/NaviDataType"), std::to_string(Packed(saved)));
    // F3 while editing saves and stays; F3 otherwise is the framework's.
    w->OnMenuCommand(777);
    w->GetField(0)->SetKind(11, false);
    EXPECT_EQ(w->MessageDispatch(WM_KEYUP, VK_F3, 0), 1);
    EXPECT_EQ(w->IsEditing(), 0);
    EXPECT_EQ(ActiveType(), 46);
    saved[0] = 11;
    EXPECT_EQ(OnDisk("TravelCalculator/NaviDataType"), std::to_string(Packed(saved)));
    EXPECT_EQ(w->MessageDispatch(WM_KEYUP, VK_F3, 0), 0);
    // Closed while editing: the change is not kept.
    w->OnMenuCommand(777);
    w->GetField(1)->SetKind(16, false);
    Leave(w);
    EXPECT_EQ(OnDisk("TravelCalculator/NaviDataType"), std::to_string(Packed(saved)));
  }
}

// The trip statistics' figures read through the fields.
class TripFigures : public ITripStat {
 public:
  double GetOdometer() override { return Get(&CTripStat::GetOdometer); }
  double GetSpeed() override { return Get(&CTripStat::GetSpeed); }

 private:
  // The getter's return value is dropped. As v starts at 0, a getter that writes nothing reads as
  // 0.
  static double Get(int (*get)(double*)) {
    double v = 0;
    get(&v);
    return v;
  }
};

TEST_F(TripComputerTest, ResetAsksThenClearsTheTripButKeepsTheSpeed) {
  // A trip file: 1234.5 m, 10 m/s at most, 600 s moving, 60 s stopped.
  std::string bytes(24, '\0');
  const double odometer = 1234.5, maxSpeed = 10;
  const int32_t moving = 600, stopped = 60;
  // The file is two doubles at offsets 0 and 8 followed by two 32-bit counts at 16 and 20, 24
  // bytes without gaps.
  std::memcpy(&bytes[0], &odometer, 8);
  std::memcpy(&bytes[8], &maxSpeed, 8);
  std::memcpy(&bytes[16], &moving, 4);
  std::memcpy(&bytes[20], &stopped, 4);
  // The file has to exist before the CTripStat is constructed, since nothing below asks for a
  // load.
  device_.Put("APP/Corvane.tra", bytes);
  CTripStat trip;
  CTripStat::SetFixSource([](CTripStat::Fix& out) {
    std::memset(&out, 0, sizeof out);
    out.gpsOn = true;
    out.info.fixMode = 3;
    out.info.latitude = 47.14;
    out.info.longitude = 9.52;
    out.info.speed = 0.5f;
    return true;
  });
  // A single fix has no earlier position to measure from, so the odometer must still be exactly
  // 1234.5 after this pass.
  trip.SamplePass();
  TripFigures figures;
  CDataFieldCtrl::SetTripStat(&figures);
  // Only fields 0 and 1 are looked at below: the text of kind 0 must change with the reset and
  // that of kind 9 must not.
  Config("<TravelCalculator><NaviDataType>" + std::to_string(Packed({0, 9, 1, 2, 4, 5, 6, 7})) +
         "</NaviDataType></TravelCalculator>\n");
  CTripComputerWnd* w = Open();
  ASSERT_NE(w, nullptr);
  Tick(w);
  const std::wstring odometerShown = w->GetField(0)->GetValue(), speedShown = w->GetField(1)->GetValue();
  double speed = 0, value = 0;
  ASSERT_TRUE(CTripStat::GetSpeed(&speed));
  EXPECT_NEAR(speed, 0.5, 1e-6);

  // The answers are used in order, one for each question: the first reset is cancelled, the second
  // goes through.
  answers_ = {MB_BUTTON_CANCEL, MB_BUTTON_OK};
  w->OnMenuCommand(853);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].title, 1129);
  EXPECT_EQ(boxes_[0].text, 789);
  EXPECT_EQ(boxes_[0].buttons, MB_BUTTON_OK | MB_BUTTON_CANCEL);
  CTripStat::GetOdometer(&value);
  EXPECT_DOUBLE_EQ(value, odometer) << "cancelled";

  w->OnMenuCommand(853);
  CTripStat::GetOdometer(&value);
  EXPECT_EQ(value, 0);
  CTripStat::GetMaxSpeed(&value);
  EXPECT_EQ(value, 0);
  // Starting at -1 makes a getter that writes nothing fail the check for 0.
  int seconds = -1;
  CTripStat::GetMovingTime(&seconds);
  EXPECT_EQ(seconds, 0);
  CTripStat::GetStoppedTime(&seconds);
  EXPECT_EQ(seconds, 0);
  CTripStat::GetSpeed(&value);
  EXPECT_EQ(value, speed) << "the current speed is not a trip figure";
  Tick(w);
  EXPECT_NE(w->GetField(0)->GetValue(), odometerShown);
  EXPECT_EQ(w->GetField(1)->GetValue(), speedShown);
  Leave(w);
  // The pointer is shared by all fields and figures is a local, so it is cleared after the screen
  // has gone and before figures goes out of scope.
  CDataFieldCtrl::SetTripStat(nullptr);
  CTripStat::SetFixSource(nullptr);
}

TEST_F(TripComputerTest, TicksRefreshTheFieldsButNotWhileEditing) {
  CTripComputerWnd* w = Open();
  ASSERT_NE(w, nullptr);
  // The formatters hold a reference to this vector, so the screen must be left before the test
  // returns.
  std::vector<int> updates(CTripComputerWnd::kFields, 0);
  for (int i = 0; i < CTripComputerWnd::kFields; ++i)
    w->GetField(i)->SetFormatter([&updates, i](int) {
      ++updates[static_cast<size_t>(i)];
      return std::wstring(L"x");
    });
  Tick(w);
  Tick(w);
  EXPECT_EQ(updates, std::vector<int>(CTripComputerWnd::kFields, 2));
  w->OnMenuCommand(777);
  Tick(w);
  EXPECT_EQ(updates, std::vector<int>(CTripComputerWnd::kFields, 2)) << "frozen while editing";
  w->OnMenuCommand(778);
  Tick(w);
  // The count rises from 2 to 3 by the tick alone; neither starting nor ending the edit refreshes
  // a field.
  EXPECT_EQ(updates, std::vector<int>(CTripComputerWnd::kFields, 3));
  Leave(w);
}

}  // namespace
