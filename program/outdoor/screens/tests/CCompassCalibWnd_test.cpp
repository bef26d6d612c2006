// The compass calibration run, scripted through the simulated G-sensor and
// compass drivers: every way a run goes as one table — the posted steps,
// the result box's text, the driver requests and the values stored — and
// the screen's state after the steps; no run outlives Stop or the screen.
#include "CCompassCalibWnd.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ControlContainer.h"
#include "OutdoorScreenTest.h"
#include "Text.h"
#include "platform/Clock.h"

namespace {

using outdoorscreentest::OutdoorScreenTest;
using Steps = std::vector<std::pair<int, int>>;

// Plays calibration runs from driver script files and compares what they leave behind. A sink
// collects the steps a run posts; the test waits for the closing step 4, or interferes first, and
// then passes the collected steps to the window itself, which brings up the result box. Only then
// are steps, box, driver requests and stored values checked. A separate test passes in steps of
// its own to follow the status texts and the progress.
constexpr int kNoBox = 0;

// With kNone the test just waits for step 4; the other actions first wait until the case's "after"
// count of steps has been posted.
enum Action { kNone, kStopAfterFirst, kLeaveAfterFirst, kClockAfter };

// Rows are filled by position, so a field added or moved here shifts the values of every row in
// kRuns.
struct RunCase {
  const char* legend;
  bool gsensor;       // a model with a G-sensor
  const char* gsr;    // GSR1.txt (null: no driver)
  const char* script; // the compass driver's calibration script
  Action action;
  size_t after;       // steps seen before the action
  Steps steps;        // what the run posts
  int boxText;        // the result box's string
  std::vector<std::pair<std::string, std::string>> stored;  // Config.xml, value ("" absent)
};

const std::vector<std::pair<std::string, std::string>> kNothingStored = {
    {"Compass/Calibration_x", ""}, {"Compass/GsensorCali_X", ""}};

// Step 3 carries a percentage, 1 and 2 mark the flat and upright rotations as done, and 4 ends the
// run with its result: 0 to 3 give texts 731, 716, 780 and 781. The percentage is of 250 + 150 =
// 400, cut to a whole number, and the count restarts for the upright rotation: 100 gives 25, 250
// gives 62, then 150 gives (250 + 150) / 400 = 100. The stored G-sensor offsets bring the sample
// to 0, 0, 1000, so 10 -20 990 stores -10, 20, 10.
const RunCase kRuns[] = {
    {"level device, both rotations, finish", true, "sample=10 -20 990\n",
     "progress 100\nwait 300\nprogress 250\nwait 300\nprogress 150\nwait 300\nfinish 11 -22 33\n", kNone, 0,
     {{3, 25}, {3, 62}, {1, 1}, {3, 100}, {2, 1}, {4, 0}}, 731,
     {{"Compass/Calibration_x", "11"},
      {"Compass/Calibration_y", "-22"},
      {"Compass/Calibration_z", "33"},
      {"Compass/GsensorCali_X", "-10"},
      {"Compass/GsensorCali_Y", "20"},
      {"Compass/GsensorCali_Z", "10"}}},
    {"model without G-sensor", false, nullptr, "progress 400\nwait 300\nfinish 1 2 3\n", kNone, 0,
     {{3, 100}, {2, 1}, {4, 0}}, 731, {{"Compass/Calibration_z", "3"}, {"Compass/GsensorCali_X", ""}}},
    {"tilted device", true, "sample=tilt\n", "progress 400\n", kNone, 0, {{4, 2}}, 780, kNothingStored},
    {"unreadable samples", true, "fail=0x1012F8C\n", "progress 400\n", kNone, 0, {{4, 3}}, 781, kNothingStored},
    {"no G-sensor driver", true, nullptr, "progress 400\n", kNone, 0, {{4, 3}}, 781, kNothingStored},
    {"offsets refused", true, "fail=0x1012FE8\n", "progress 400\n", kNone, 0, {{4, 3}}, 781,
     {{"Compass/GsensorCali_Z", "0"}, {"Compass/Calibration_x", ""}}},
    {"finish before the total", false, nullptr, "progress 100\nwait 300\nfinish 7 8 9\n", kNone, 0,
     {{3, 25}, {4, 0}}, 731, {{"Compass/Calibration_x", "7"}}},
    {"total reached twice, no finish", false, nullptr,
     "progress 250\nwait 300\nprogress 150\nwait 300\nprogress 150\nstall\n", kClockAfter, 6,
     {{3, 62}, {1, 1}, {3, 100}, {2, 1}, {3, 100}, {2, 1}, {4, 1}}, 716, kNothingStored},
    {"finish without the driver's key", false, nullptr, "progress 39321\n", kNone, 0, {{4, 1}}, 716,
     kNothingStored},
    {"no driver event for 30 s", false, nullptr, "stall\n", kClockAfter, 0, {{4, 1}}, 716, kNothingStored},
    {"Stop during the flat rotation", false, nullptr, "progress 100\nstall\n", kStopAfterFirst, 1, {{3, 25}},
     kNoBox, kNothingStored},
    {"screen left during the run", false, nullptr, "progress 100\nstall\n", kLeaveAfterFirst, 1, {{3, 25}},
     kNoBox, kNothingStored},
};

// GoogleTest finds this by argument lookup and names the case in a failure instead of dumping its
// bytes.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.legend; }

class CompassCalibTest : public OutdoorScreenTest, public ::testing::WithParamInterface<RunCase> {
 protected:
  void SetUp() override {
    OutdoorScreenTest::SetUp();
    CCompassCalibWnd::SetStepSink([this](int step, int value) {
      std::lock_guard<std::mutex> g(lock_);
      steps_.emplace_back(step, value);
    });
  }
  void TearDown() override {
    // The sink captures this fixture, so it must be gone before the fixture is.
    CCompassCalibWnd::SetStepSink(nullptr);
    OutdoorScreenTest::TearDown();
  }
  // Returns a copy, so callers can loop over it while the run is still adding steps.
  Steps Posted() {
    std::lock_guard<std::mutex> g(lock_);
    return steps_;
  }
  std::string Requests() { return device_.Exists("Drivers/requests.log") ? device_.Read("Drivers/requests.log") : ""; }

  std::mutex lock_;
  Steps steps_;
};

TEST_P(CompassCalibTest, RunPostsItsStepsShowsItsResultAndStoresOnlyOnSuccess) {
  const RunCase& c = GetParam();
  // The model, driver files and configuration are in place before the screen opens, so the run
  // meets the case's setup from the start.
  g_modelClassB = !c.gsensor;
  device_.Put("Drivers/calib.txt", c.script);
  device_.Put("Drivers/CPS1.txt", "Heading=0\ncalib=calib.txt\n");
  if (c.gsr) device_.Put("Drivers/GSR1.txt", c.gsr);
  Config("");
  auto* w = Show<CCompassCalibWnd>(38);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->GetFlatCount(), 250);
  EXPECT_EQ(w->GetUprightCount(), 150);
  TNotifyMessage start{NM_BUTTON_PRESSED, w->GetStartButton()->GetWidgetID(), 0, 0};
  w->OnNotify(&start);
  ASSERT_EQ(w->IsRunning(), 1);
  w->OnNotify(&start);  // a second Start while running is ignored

  auto ended = [&] {
    for (const auto& s : Posted())
      if (s.first == 4) return true;
    return false;
  };
  if (c.action != kNone) {
    ASSERT_TRUE(outdoortest::WaitFor([&] { return Posted().size() >= c.after; }));
  }
  if (c.action == kStopAfterFirst) {
    TNotifyMessage stop{NM_BUTTON_PRESSED, w->GetStopButton()->GetWidgetID(), 0, 0};
    w->OnNotify(&stop);
    EXPECT_EQ(w->IsRunning(), 0);
    EXPECT_EQ(w->GetProgress(), 0);
  } else if (c.action == kLeaveAfterFirst) {
    Leave(w);
    w = nullptr;
  } else if (c.action == kClockAfter) {
    // The wait counts the platform clock: 30 s of it end the run.
    ASSERT_TRUE(outdoortest::WaitFor([&] {
      // The clock jumps on every poll until step 4 shows, so a run that begins its wait only after
      // the first jump still times out. The real sleep gives it time to post.
      platform::clock::AdvanceMs(30000);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      return ended();
    }));
  } else {
    ASSERT_TRUE(outdoortest::WaitFor(ended));
  }
  if (w) {
    // The steps reach the screen as the main frame hands them on.
    for (const auto& s : Posted())
      w->MessageDispatch(CCompassCalibWnd::kStepMessage, static_cast<WPARAM>(s.first), s.second);
    EXPECT_EQ(w->IsRunning(), 0);
  }
  // The whole list must match in order, so a further step posted by now after Stop or after
  // leaving fails the case too.
  EXPECT_EQ(Posted(), c.steps);
  if (c.boxText == kNoBox) {
    EXPECT_TRUE(boxes_.empty());
    EXPECT_NE(Requests().find("CPS1 0x1014E58"), std::string::npos) << "the driver's run is cancelled";
  } else {
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].title, 199);
    EXPECT_EQ(boxes_[0].text, c.boxText);
    EXPECT_EQ(boxes_[0].buttons, MB_BUTTON_OK);
  }
  const bool compassPhase = c.steps.empty() || c.steps.back() != std::make_pair(4, 2);
  // Texts 780 and 781 come from the G-sensor part, which ends the run before the compass driver is
  // asked to start. In the other cases, stopped and abandoned ones included, that request must be
  // in the log.
  if (c.boxText == 780 || c.boxText == 781)
    EXPECT_EQ(Requests().find("CPS1 0x1014E5C"), std::string::npos) << "no compass phase after the G-sensor";
  else
    EXPECT_TRUE(compassPhase && Requests().find("CPS1 0x1014E5C") != std::string::npos);
  for (const auto& kv : c.stored) EXPECT_EQ(OnDisk(kv.first), kv.second) << kv.first;
  if (w) Leave(w);
}

INSTANTIATE_TEST_SUITE_P(Runs, CompassCalibTest, ::testing::ValuesIn(kRuns),
                         [](const ::testing::TestParamInfo<RunCase>& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so "tilted device" becomes tilted_device. Legends must stay
                           // distinct after this change, as duplicate names are refused.
                           std::string name;
                           for (const char* p = info.param.legend; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

TEST_F(OutdoorScreenTest, CompassCalibrationStatusFollowsTheSteps) {
  g_modelClassB = true;
  // The final stall keeps the driver from finishing, so the steps passed in below decide what the
  // screen shows.
  device_.Put("Drivers/calib.txt", "horizontal 300\nvertical 100\nstall\n");
  device_.Put("Drivers/CPS1.txt", "calib=calib.txt\n");
  auto* w = Show<CCompassCalibWnd>(38);
  ASSERT_NE(w, nullptr);
  auto texts = [&] {
    std::pair<std::wstring, std::wstring> t;
    w->GetFlatStatus()->GetTitle(t.first);
    w->GetUprightStatus()->GetTitle(t.second);
    return t;
  };
  using outdoorscreens::PackText;
  EXPECT_EQ(texts(), std::make_pair(PackText(706), PackText(707)));
  auto requests = [&] {
    return device_.Exists("Drivers/requests.log") ? device_.Read("Drivers/requests.log") : std::string();
  };
  w->Stop();  // idle: nothing
  EXPECT_EQ(requests().find("0x1014E58"), std::string::npos);
  w->Start();
  // The request appears in the log some time after Start returns, hence the wait.
  ASSERT_TRUE(outdoortest::WaitFor([&] { return requests().find("CPS1 0x1014E5C") != std::string::npos; }));
  EXPECT_EQ(texts(), std::make_pair(PackText(714), PackText(707)));
  w->MessageDispatch(CCompassCalibWnd::kStepMessage, 3, 62);
  EXPECT_EQ(w->GetProgress(), 62);
  w->MessageDispatch(CCompassCalibWnd::kStepMessage, 1, 1);
  // Text 714 marks the rotation under way and 715 a finished one; step 1 moves both lines on
  // together.
  EXPECT_EQ(texts(), std::make_pair(PackText(715), PackText(714)));
  w->MessageDispatch(CCompassCalibWnd::kStepMessage, 2, 1);
  EXPECT_EQ(texts(), std::make_pair(PackText(715), PackText(715)));
  w->Stop();
  EXPECT_EQ(texts(), std::make_pair(PackText(706), PackText(707)));
  EXPECT_EQ(w->GetProgress(), 0);
  Leave(w);
  // The counts the driver's script wrote are read by the next screen.
  w = Show<CCompassCalibWnd>(38);
  EXPECT_EQ(w->GetFlatCount(), 300);
  EXPECT_EQ(w->GetUprightCount(), 100);
}

}  // namespace
