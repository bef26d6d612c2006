// The barometer screen: the grid cell labels of every scale in both modes
// and units; the bars of a synthetic history against a model of the walk
// from the newest sample (and the feet scale's whole factor); on a history
// the service recorded: paging that never passes now, the cursor step's
// growth and reset, the time-scale change around the cursor, the timer
// that hides the cursor, the menu, the clear question, and the mode and
// scales written back when the screen goes; the quarter turn of the
// value-axis label against Pillow.
#include "CBarometerWnd.h"

#include <filesystem>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "CBaroService.h"
#include "CTime64.h"
#include "OutdoorScreenTest.h"

namespace {

using outdoorscreentest::OutdoorScreenTest;
constexpr int64_t kSecond = 10000000;

TEST(BarometerLabels, EveryScaleInBothModesAndUnits) {
  const std::vector<std::wstring> time = {L"50s", L"150s", L"500s", L"25m", L"50m", L"150m", L"500m", L"25h"};
  const std::vector<std::wstring> pressure = {L"50pa",  L"100pa",  L"250pa",  L"500pa",
                                              L"1000pa", L"2500pa", L"5000pa", L"25kpa"};
  const std::vector<std::wstring> metres = {L"5m", L"10m", L"25m", L"50m", L"100m", L"250m", L"500m", L"2500m"};
  const std::vector<std::wstring> feet = {L"15ft",  L"30ft",  L"75ft",   L"150ft",
                                          L"300ft", L"750ft", L"1500ft", L"7500ft"};
  for (int i = 0; i < CBarometerWnd::kScales; ++i) {
    const size_t k = static_cast<size_t>(i);
    EXPECT_EQ(CBarometerWnd::TimeCellLabel(i), time[k]);
    EXPECT_EQ(CBarometerWnd::ValueCellLabel(CBarometerWnd::kModePressure, i, false), pressure[k]);
    EXPECT_EQ(CBarometerWnd::ValueCellLabel(CBarometerWnd::kModePressure, i, true), pressure[k]);
    EXPECT_EQ(CBarometerWnd::ValueCellLabel(CBarometerWnd::kModeHeight, i, false), metres[k]);
    EXPECT_EQ(CBarometerWnd::ValueCellLabel(CBarometerWnd::kModeHeight, i, true), feet[k]);
  }
}

std::vector<tagBaroSample> History(int64_t end, const std::vector<std::pair<int, std::pair<int, float>>>& ago) {
  std::vector<tagBaroSample> v;
  for (const auto& a : ago) {
    tagBaroSample s{};
    s.time = end - a.first * kSecond;
    s.pressure = a.second.first;
    s.barometerHeight = a.second.second;
    v.push_back(s);
  }
  return v;
}

TEST(BarometerBars, WalkFromTheNewestSampleMatchesTheModel) {
  const int64_t end = 134247456000000000LL;
  // Seconds before the end (oldest first), pressure, height.
  const auto samples =
      History(end, {{400, {100000, 120.0f}}, {310, {100040, 122.5f}}, {95, {99990, 119.0f}},
                    {61, {100210, 130.0f}}, {7, {100003, 121.0f}}, {2, {99800, 110.0f}}});
  std::vector<const tagBaroSample*> ptrs;
  for (const auto& s : samples) ptrs.push_back(&s);
  for (int mode : {CBarometerWnd::kModePressure, CBarometerWnd::kModeHeight})
    for (float factor : {1.0f, CBarometerWnd::kFeetFactor})
      for (int t : {0, 1, 3})
        for (int vi : {0, 2, 7}) {
          SCOPED_TRACE(std::to_string(mode) + " " + std::to_string(factor) + " " + std::to_string(t) + " " +
                       std::to_string(vi));
          // The model: the newest sample ends at column 220; each sample's
          // width is its gap to the next newer one in whole pixels.
          double sumP = 0, sumH = 0;
          for (const auto& s : samples) sumP += s.pressure, sumH += s.barometerHeight * factor;
          const int avgP = static_cast<int>(sumP) / static_cast<int>(samples.size());
          const double avgH = sumH / samples.size();
          const auto bars = CBarometerWnd::Walk(ptrs, end, t, vi, mode, factor);
          ASSERT_EQ(bars.size(), samples.size());
          double x = 220;
          int64_t newer = end;
          for (size_t k = 0; k < samples.size(); ++k) {
            const tagBaroSample& s = samples[samples.size() - 1 - k];
            x -= std::floor((newer - s.time) / kSecond / double(CBarometerWnd::kSecondsPerPixel[t]) + 0.5);
            newer = s.time;
            EXPECT_EQ(bars[k].x, static_cast<int>(x)) << k;
            const double v = mode == CBarometerWnd::kModePressure
                                 ? std::trunc(double(s.pressure - avgP) / CBarometerWnd::kPaPerPixel[vi])
                                 : std::trunc((s.barometerHeight * factor - avgH) /
                                              CBarometerWnd::kMetresPerPixel[vi] / std::floor(factor));
            EXPECT_NEAR(bars[k].v, v, 1e-9 + (mode == CBarometerWnd::kModeHeight ? 1 : 0)) << k;
          }
        }
  // In feet a cell of 50 pixels is the labelled 3 x b feet: two samples
  // 2 x 150.01 ft apart stand one cell above and below the axis at the
  // 150 ft scale.
  const float apart = 300.02f / CBarometerWnd::kFeetFactor;
  const auto pair = History(end, {{20, {100000, 0.0f}}, {10, {100000, apart}}});
  const auto bars = CBarometerWnd::Walk({&pair[0], &pair[1]}, end, 0, 3, CBarometerWnd::kModeHeight,
                                        CBarometerWnd::kFeetFactor);
  EXPECT_EQ(bars[0].v, 50);
  EXPECT_EQ(bars[1].v, -50);
  EXPECT_EQ(CBarometerWnd::ValueCellLabel(CBarometerWnd::kModeHeight, 3, true), L"150ft");
  EXPECT_TRUE(CBarometerWnd::Walk({}, end, 0, 0, CBarometerWnd::kModePressure, 1).empty());
}

TEST(BarometerLabelTurn, QuarterTurnsMatchPillow) {
  if (std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0) GTEST_SKIP() << "Pillow is missing";
  const int w = 52, h = 24;
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 3);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>((i * 37 + i / 7) & 255);
  // Files of this process only: other test programs run beside it.
  const std::string dir = ::testing::TempDir() + "p" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/label.rgb", std::ios::binary).write(reinterpret_cast<const char*>(px.data()),
                                                              static_cast<std::streamsize>(px.size()));
  const std::string script =
      "import sys\nfrom PIL import Image\nd=sys.argv[1]\n"
      "im=Image.frombytes('RGB',(52,24),open(d+'/label.rgb','rb').read())\n"
      "open(d+'/cw.rgb','wb').write(im.transpose(Image.Transpose.ROTATE_270).tobytes())\n"
      "open(d+'/ccw.rgb','wb').write(im.transpose(Image.Transpose.ROTATE_90).tobytes())\n"
      "open(d+'/flip.rgb','wb').write(im.transpose(Image.Transpose.FLIP_TOP_BOTTOM).tobytes())\n";
  std::ofstream(dir + "/turn.py") << script;
  ASSERT_EQ(std::system(("/usr/bin/python3 " + dir + "/turn.py " + dir).c_str()), 0);
  const struct {
    int direction;
    const char* file;
  } turns[] = {{1, "cw"}, {-1, "ccw"}, {0, "flip"}};
  for (const auto& t : turns) {
    std::unique_ptr<uint8_t[]> out(RotateRgb24(px.data(), t.direction, w, h));
    ASSERT_NE(out, nullptr);
    std::ifstream in(dir + "/" + t.file + ".rgb", std::ios::binary);
    std::vector<uint8_t> want((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(want.size(), px.size());
    EXPECT_EQ(std::vector<uint8_t>(out.get(), out.get() + px.size()), want) << t.file;
  }
  EXPECT_EQ(RotateRgb24(nullptr, 1, w, h), nullptr);
}

class BarometerScreenTest : public OutdoorScreenTest {
 protected:
  void SetUp() override {
    OutdoorScreenTest::SetUp();
    device_.Put("Drivers/BMT1.txt", "pressure=95000\n");
    service_ = std::make_unique<CBaroService>();
    ASSERT_NE(nullptr, service_->Start(false));
    service_->BeginSampling();
  }
  void TearDown() override {
    service_->Stop();
    service_.reset();
    OutdoorScreenTest::TearDown();
  }
  void Record(int seconds) {
    for (int i = 0; i < seconds; ++i) {
      platform::clock::AdvanceMs(1000);
      service_->SamplePass();
    }
  }
  void Key(CBarometerWnd* w, UINT message, WPARAM key) { w->MessageDispatch(message, key, 0); }
  std::unique_ptr<CBaroService> service_;
};

TEST_F(BarometerScreenTest, CursorStepsGrowAndPagingStopsAtNow) {
  Record(120);
  auto* w = Show<CBarometerWnd>(48);
  ASSERT_NE(w, nullptr);
  const int n = w->GetSampleCount();
  ASSERT_GT(n, 100);
  EXPECT_EQ(w->GetCursor(), n - 1);
  EXPECT_EQ(w->IsCursorShown(), 0);
  // Held left: the step grows 1, 2, ... 8 and stays; a release resets it.
  int at = n - 1;
  for (int i = 1; i <= 10; ++i) {
    Key(w, WM_KEYDOWN, VK_LEFT);
    at -= std::min(i, 8);
    EXPECT_EQ(w->GetCursor(), at) << i;
  }
  EXPECT_EQ(w->IsCursorShown(), 1);
  EXPECT_EQ(w->GetCursorStep(), 8);
  Key(w, WM_KEYUP, VK_LEFT);
  EXPECT_EQ(w->GetCursorStep(), 1);
  // Right past the newest sample: the window would end after now, so it
  // ends at now.
  const int64_t now = CTime64::GetLocalTime64();
  for (int i = 0; i < 30; ++i) {
    Key(w, WM_KEYDOWN, VK_RIGHT);
    Key(w, WM_KEYUP, VK_RIGHT);
    EXPECT_LE(w->GetEnd(), now);
  }
  EXPECT_EQ(w->GetEnd(), now);
  // Back a page and forward again: never past now.
  const int64_t before = w->GetEnd();
  for (int i = 0; i < 2 * n; ++i) Key(w, WM_KEYDOWN, VK_LEFT);
  EXPECT_LT(w->GetEnd(), before);
  for (int i = 0; i < 4 * n; ++i) Key(w, WM_KEYDOWN, VK_RIGHT);
  EXPECT_EQ(w->GetEnd(), now);
  Leave(w);
}

TEST_F(BarometerScreenTest, ScalesChangeAroundTheCursorAndAreStoredOnLeaving) {
  Record(90);
  Config("<Barometer><barometermode>680</barometermode><timescale>2</timescale></Barometer>\n");
  auto* w = Show<CBarometerWnd>(48);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->GetMode(), 680);
  EXPECT_EQ(w->GetTimeIndex(), 2);
  Key(w, WM_KEYUP, VK_F2);  // finer
  Key(w, WM_KEYUP, VK_F2);
  Key(w, WM_KEYUP, VK_F2);  // nothing below 0
  EXPECT_EQ(w->GetTimeIndex(), 0);
  EXPECT_LE(w->GetEnd(), CTime64::GetLocalTime64());
  Key(w, WM_KEYUP, VK_UP);  // scale mode
  EXPECT_EQ(w->IsScaleMode(), 1);
  EXPECT_EQ(w->GetValueIndex(), 0);
  for (int i = 0; i < 9; ++i) Key(w, WM_KEYUP, VK_UP);
  EXPECT_EQ(w->GetValueIndex(), 7);
  Key(w, WM_KEYUP, VK_DOWN);
  Key(w, WM_KEYUP, VK_RIGHT);  // coarser time
  EXPECT_EQ(w->GetTimeIndex(), 1);
  Key(w, WM_KEYDOWN, VK_LEFT);  // no cursor moves in scale mode
  EXPECT_EQ(w->IsCursorShown(), 0);
  Key(w, WM_KEYUP, VK_RETURN);
  EXPECT_EQ(w->IsScaleMode(), 0);
  w->OnMenuCommand(679);
  Leave(w);
  EXPECT_EQ(OnDisk("Barometer/barometermode"), "679");
  EXPECT_EQ(OnDisk("Barometer/timescale"), "1");
  EXPECT_EQ(OnDisk("Barometer/heightscale"), "6");
}

TEST_F(BarometerScreenTest, SeventeenthTickHidesTheCursorWhileRecording) {
  Record(30);
  auto* w = Show<CBarometerWnd>(48);
  ASSERT_NE(w, nullptr);
  Key(w, WM_KEYDOWN, VK_LEFT);
  for (int tick = 1; tick <= 16; ++tick) {
    w->OnTick();
    EXPECT_EQ(w->IsCursorShown(), 1) << tick;
  }
  w->OnTick();
  EXPECT_EQ(w->IsCursorShown(), 0);
  // A cursor key starts the count again.
  Key(w, WM_KEYDOWN, VK_RIGHT);
  for (int tick = 1; tick <= 16; ++tick) w->OnTick();
  EXPECT_EQ(w->IsCursorShown(), 1);
  Leave(w);
}

TEST_F(BarometerScreenTest, MenuFollowsRecordingAndClearAsksFirst) {
  Record(30);
  auto* w = Show<CBarometerWnd>(48);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->MenuCommands(), (std::vector<int>{760, 679, 680, 719, 761}));
  w->OnMenuCommand(760);
  EXPECT_EQ(service_->IsRecording(), 0);
  EXPECT_EQ(w->MenuCommands()[0], 759);
  w->OnMenuCommand(759);
  EXPECT_EQ(service_->IsRecording(), 1);
  answers_ = {MB_BUTTON_CANCEL};
  w->OnMenuCommand(761);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].title, 1133);
  EXPECT_EQ(boxes_[0].text, 789);
  EXPECT_GT(w->GetSampleCount(), 0) << "cancelled: kept";
  w->OnMenuCommand(761);
  EXPECT_EQ(w->GetSampleCount(), 0);
  w->OnMenuCommand(719);
  EXPECT_EQ(ActiveType(), 39);
}

TEST_F(OutdoorScreenTest, BarometerScreenNeedsTheService) {
  EXPECT_EQ(mng_->ShowWnd(48, nullptr, false), nullptr);
}

}  // namespace
