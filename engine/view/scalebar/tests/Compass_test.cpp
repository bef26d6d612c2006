/*
 * The compass rose: needle index by map angle, pixels of the rose by day
 * and by night, and golden pictures at 0, 45 and 352.5 degrees.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sde/CMapViewDrawer.h"
#include "view/tests/ViewGolden.h"

namespace {

using sde::CMapViewDrawer;

struct Rose {
  static constexpr int kSize = 48;
  sde::CMapViewTransform t;
  sde::CMapViewPerspective p;
  CMapViewDrawer d{t, p};
  viewtest::Bgr24 img;
  sde::tagUIDRAW target;
  Rose() {
    img.width = img.height = kSize;
    img.pixels.assign(kSize * kSize * 3, 0x80);
    target = {kSize, kSize, 24, kSize * 3, img.pixels.data()};
    d.SetTarget(&target);
  }
  const uint8_t* At(int x, int y) const { return &img.pixels[(y * kSize + x) * 3]; }
};

TEST(Compass, NeedleIndexInFifteenDegreeSteps) {
  const struct {
    double angle;
    int index;
  } cases[] = {{0, 0}, {7.4, 0}, {7.5, 1}, {45, 3}, {344.9, 23}, {352.5, 0}, {359, 0}, {-7.6, 0}, {720, 0}};
  for (const auto& c : cases) EXPECT_EQ(c.index, CMapViewDrawer::CompassNeedleIndex(c.angle)) << c.angle;
}

TEST(Compass, TranslucentNeedleWithOpaqueOutline) {
  for (int day : {1, 0}) {
    Rose r;
    ASSERT_EQ(1, r.d.DrawCompassAt({3, 3}, 0, day));
    // Inside the needle: grey 0x80 blended 76/255 towards white or black.
    const int expect = day ? 0x80 + (255 - 0x80) * 76 / 255 : 0x80 - 0x80 * 76 / 255;
    EXPECT_NEAR(expect, r.At(3 + 21, 3 + 24)[0], 2) << day;
    // The needle tip lies on the outline.
    EXPECT_EQ(day ? 0 : 255, r.At(3 + 21, 3 + 3)[1]) << day;
    // Outside the box nothing changes.
    EXPECT_EQ(0x80, r.At(1, 1)[0]);
    EXPECT_EQ(0x80, r.At(47, 47)[2]);
  }
}

TEST(Compass, GoldenPictures) {
  const struct {
    double angle;
    const char* name;
  } cases[] = {{0, "compass_0"}, {45, "compass_45"}, {352.5, "compass_352_5"}};
  std::vector<uint8_t> northUp;
  for (const auto& c : cases) {
    Rose r;
    ASSERT_EQ(1, r.d.DrawCompassAt({3, 3}, c.angle, 1));
    EXPECT_TRUE(
        viewtest::MatchesGolden(r.img, CORVANE_SOURCE_DIR "/engine/view/scalebar/tests/data", c.name));
    if (c.angle == 0) northUp = r.img.pixels;
    if (c.angle == 352.5) {
      EXPECT_EQ(northUp, r.img.pixels) << "352.5 degrees shows north up";
    }
  }
}

}  // namespace
