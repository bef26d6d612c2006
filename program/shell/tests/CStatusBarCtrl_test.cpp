/*
 * CStatusBarCtrl_test.cpp — the status bar's icon choice and placement,
 * by pixel probes over a pack whose bitmaps are each of one colour, for
 * battery levels and chemistries, external power and charging, fix modes
 * with the differential mark, and the course sectors; the bar gives every
 * bitmap back.
 */
#include "CStatusBarCtrl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CDeviceControl.h"
#include "CGpsDataHub.h"
#include "ShellTestSupport.h"
#include "TestPack.h"
#include "platform/testing/Dib.h"

namespace {

// The position in this list picks the colour: the pack is built from it and IdAt looks colours up
// by the same index, so both must use this one list.
const std::vector<int> kIds = {119, 577, 578, 579, 588, 590, 589, 628, 660, 627, 626, 625, 629, 594,
                               595, 601, 602, 596, 593, 591, 592, 599, 598, 597, 600, 632};

// Filled by the running case; FakeRead and FakeHeading both read it, so the receiver and the
// compass agree on the course.
GPSInfo g_record;

int FakeRead(GPSInfo& info) {
  info = g_record;
  return 1;
}
int FakeMask() { return 7; }
// The hub takes its course from the compass while the device is slow; both
// give the case's course here.
bool FakeHeading(float& degrees) {
  degrees = g_record.course;
  return true;
}

// COLORREF has red in its low byte, while a 565 pixel has it in the top five bits. Pure red,
// 0x0000FF, becomes 31 << 11 = 0xF800.
uint16_t To565(COLORREF c) {
  const unsigned r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// The pack id whose colour is at that pixel, -1 for none.
int IdAt(const uint16_t* px, int x, int y) {
  // The row length is that of the 240-pixel-wide bitmap made in SetUp; at 16 bits a row is 480
  // bytes and needs no padding.
  const uint16_t p = px[y * 240 + x];
  for (size_t k = 0; k < kIds.size(); ++k)
    if (To565(shelltest::PackColour(k)) == p) return kIds[k];
  return -1;
}

class StatusBarTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    shelltest::BindTestPack(device_, kIds);
    CGpsDataHub::SetReceiver(&FakeRead, &FakeMask);
    CGpsDataHub::SetCompassProvider(&FakeHeading);
    bmp_ = platform::testing::MakeDib(240, 26, 16, &bits_);
    dc_ = CreateCompatibleDC(nullptr);
    old_ = SelectObject(dc_, bmp_);
  }
  // The old bitmap is selected back first, because GDI does not delete a bitmap that is still
  // selected into a device context. The hub is released before its receiver and compass functions
  // are taken away.
  void TearDown() override {
    SelectObject(dc_, old_);
    DeleteDC(dc_);
    DeleteObject(bmp_);
    ReleaseGpsDataHub();
    CGpsDataHub::SetReceiver(nullptr, nullptr);
    CGpsDataHub::SetCompassProvider(nullptr);
    CDeviceControl::ReleaseInstance();
    shelltest::UnbindTestPack();
    ShellTest::TearDown();
  }
  const uint16_t* Pixels() const { return static_cast<const uint16_t*>(bits_); }

  void* bits_ = nullptr;
  HBITMAP bmp_ = nullptr;
  HDC dc_ = nullptr;
  // The bitmap the context came with, kept to be put back before the context is deleted.
  HGDIOBJ old_ = nullptr;
};

TEST_F(StatusBarTest, IconsByPowerFixAndCourse) {
  // Slots are 30 pixels wide, with centres at 15, 45 and 75. A 40-wide charging battery moves the
  // next ones to 55 and 85; the 15-wide differential mark moves them to 30 and 60.
  struct Probe {
    int x, id;
  };
  const struct Case {
    const char* legend;
    const char* battery;  // the gauge's state file
    int mode, quality;
    float course;
    std::vector<Probe> probes;  // slot centres and the bitmap there
  } cases[] = {
      {"100 %, other battery, no fix", "BatteryChemistry=1\nBatteryLifePercent=100\n", 1, 0, 0,
       {{15, 577}, {45, 599}, {75, 594}}},
      {"21 %: the second emptiest icon", "BatteryChemistry=1\nBatteryLifePercent=21\n", 1, 0, 0, {{15, 588}}},
      {"19 %: the emptiest", "BatteryChemistry=1\nBatteryLifePercent=19\n", 1, 0, 0, {{15, 590}}},
      {"3 %: the emptiest", "BatteryChemistry=1\nBatteryLifePercent=3\n", 1, 0, 0, {{15, 590}}},
      {"percentage unknown: the emptiest", "BatteryChemistry=1\nBatteryLifePercent=255\n", 1, 0, 0, {{15, 590}}},
      {"60 %: level 3", "BatteryChemistry=1\nBatteryLifePercent=60\n", 1, 0, 0, {{15, 578}}},
      {"59 %: level 2", "BatteryChemistry=1\nBatteryLifePercent=59\n", 1, 0, 0, {{15, 579}}},
      {"chemistry unknown: the fix icon at 0", "BatteryChemistry=255\nBatteryLifePercent=50\n", 1, 0, 0,
       {{15, 599}, {45, 594}}},
      {"external power, other battery", "BatteryChemistry=1\nBatteryLifePercent=80\nACLineStatus=1\n", 1, 0, 0,
       {{15, 577}, {45, 589}, {75, 599}}},
      {"lithium-ion charging: 40 wide", "BatteryChemistry=4\nBatteryLifePercent=100\nACLineStatus=1\n", 1, 0, 0,
       {{20, 628}, {55, 629}, {85, 599}}},
      {"lithium-ion with byte 121: no charging icon",
       "BatteryChemistry=4\nBatteryLifePercent=45\nACLineStatus=1\nReserved1=121\n", 1, 0, 0,
       {{20, 627}, {55, 599}}},
      {"2-D fix", "BatteryChemistry=255\n", 2, 1, 0, {{15, 598}}},
      {"3-D fix, course 100: sector 2", "BatteryChemistry=255\n", 3, 1, 100, {{15, 597}, {45, 601}}},
      {"simulated fix", "BatteryChemistry=255\n", 4, 1, 0, {{15, 600}}},
      {"differential 3-D: the mark first, 15 wide", "BatteryChemistry=255\n", 3, 2, 30,
       {{7, 632}, {30, 597}, {60, 595}}},
      {"course 340: sector 8 is taken as 0", "BatteryChemistry=255\n", 3, 1, 340, {{45, 594}}},
      {"course 330: sector 7", "BatteryChemistry=255\n", 3, 1, 330, {{45, 592}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // The state file has to be written before UpdatePowerStatus reads it, and both must happen
    // before the bar paints.
    device_.Put("Drivers/BAT1.txt", c.battery);
    ASSERT_EQ(CDeviceControl::Instance()->UpdatePowerStatus(), 1);
    // Clears what the case before left. Speed and position are then the same for all cases, so
    // only mode, quality and course make the difference.
    GPSClear(g_record);
    g_record.fixMode = c.mode;
    g_record.fixQuality = c.quality;
    g_record.course = c.course;
    g_record.speed = 20;
    g_record.latitude = 47;
    g_record.longitude = 9;
    // The hub takes over the record here, so this comes after the record is complete and before
    // the bar is painted.
    CGpsDataHub::Instance()->Update();
    // A new bar for each case, so no icon choice is carried over. The bitmap itself is not
    // cleared: a slot left unpainted would still show the colour of the case before.
    CStatusBarCtrl bar;
    bar.ReSetRect(RECT{0, 0, 240, 26});
    bar.Paint(dc_);
    // Row 13 is the middle of the 26-pixel bar.
    for (const Probe& p : c.probes) EXPECT_EQ(IdAt(Pixels(), p.x, 13), p.id) << "at x " << p.x;
  }
}

TEST(StatusBarRules, SectorsAndLevels) {
  // The values fit (course + 25.5) / 45 without its fraction, 8 being taken as 0. So 19.5 gives 1,
  // 334.4 gives 7, and 334.5 gives 8 and thus 0. For -30 the quotient is -0.1, which is cut to 0.
  const struct {
    double course;
    int sector;
  } sectors[] = {{0, 0}, {19.4, 0}, {19.5, 1}, {64.5, 2}, {334.4, 7}, {334.5, 0}, {359.9, 0}, {-30, 0}};
  for (const auto& s : sectors) EXPECT_EQ(CStatusBarCtrl::CourseSector(s.course), s.sector) << s.course;
  // Entry 0 is the fullest. The values fit 4 - percent / 20 in whole numbers, not below 0: 79
  // gives 1, 20 gives 3, 19 gives 4. The unknown percentage, 255, counts as the emptiest.
  const struct {
    int percent, entry;
  } levels[] = {{100, 0}, {99, 0}, {80, 0}, {79, 1}, {40, 2}, {20, 3}, {19, 4}, {5, 4}, {4, 4}, {0, 4}, {255, 4}};
  for (const auto& l : levels) EXPECT_EQ(CStatusBarCtrl::BatteryEntry(l.percent), l.entry) << l.percent;
}

}  // namespace
