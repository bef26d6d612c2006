/*
 * CDirArrowIcon_test.cpp — the direction marker: which way the turned
 * image points for a table of angles, one turn for angles within a degree,
 * the stored orientation at 90 degrees, and a missing image.
 *
 * The image is a 21 × 21 arrow pointing up: a red bar from the centre to
 * the top edge, opaque, on a transparent ground.
 */
#include "view/basemap/CDirArrowIcon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "mapdata/tests/PictureFixture.h"
#include "platform/DevicePath.h"
#include "platform/testing/TempDeviceRoot.h"
#include "sde/CMImage.h"

namespace {

namespace fs = std::filesystem;

const int kSize = 21, kCanvas = 41;

class DirArrowIconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::make_unique<platform::testing::TempDeviceRoot>("dirarrow_test.");
    platform::SetDeviceRoot(root_->root());
    fs::create_directories(root_->root() + "/cfg/dir");
    const std::string bmp = mapdata_test::Bmp(kSize, kSize, 32, [](int x, int y) {
      // Stored rows run bottom-up in a BMP: row y counts from the bottom.
      const int top = kSize - 1 - y;
      return (x >= 9 && x <= 11 && top <= 10) ? 0xFFFF0000u : 0x00000000u;
    });
    std::ofstream(root_->root() + "/cfg/dir/1.bmp", std::ios::binary) << bmp;
    pixels_.assign(static_cast<size_t>(kCanvas) * kCanvas * 3, 0);
    target_ = {kCanvas, kCanvas, 24, kCanvas * 3, pixels_.data()};
  }

  /* Centre of the red pixels drawn, relative to the drawing point. */
  void RedCentre(double& cx, double& cy, int& count) const {
    cx = cy = 0;
    count = 0;
    for (int y = 0; y < kCanvas; ++y)
      for (int x = 0; x < kCanvas; ++x)
        if (pixels_[(y * kCanvas + x) * 3 + 2] > 128) {
          cx += x - kCanvas / 2;
          cy += y - kCanvas / 2;
          ++count;
        }
    if (count) cx /= count, cy /= count;
  }

  std::unique_ptr<platform::testing::TempDeviceRoot> root_;
  std::vector<unsigned char> pixels_;
  sde::tagUIDRAW target_{};
};

TEST_F(DirArrowIconTest, PointsWhereTheAngleSays) {
  struct Case {
    double angle;
    double dx, dy;  // expected direction of the bar on the screen (y down)
  };
  const Case cases[] = {{90, 0, -1}, {0, 1, 0}, {180, -1, 0}, {270, 0, 1}, {45, 0.7071, -0.7071}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    sde::CDirArrowIcon icon;
    ASSERT_TRUE(icon.LoadFrom("\\cfg"));
    std::fill(pixels_.begin(), pixels_.end(), 0);
    ASSERT_TRUE(icon.Draw(&target_, kCanvas / 2, kCanvas / 2, c.angle));
    double cx, cy;
    int count;
    RedCentre(cx, cy, count);
    ASSERT_GT(count, 15);
    const double len = std::hypot(cx, cy);
    EXPECT_GT(len, 3);
    // The turn is about the integer half of the size, a pixel off the
    // middle of the image: directions hold within that.
    EXPECT_NEAR(cx / len, c.dx, 0.25);
    EXPECT_NEAR(cy / len, c.dy, 0.25);
  }
}

TEST_F(DirArrowIconTest, TurnsOnlyForAMoveOfMoreThanADegree) {
  sde::CDirArrowIcon icon;
  ASSERT_TRUE(icon.LoadFrom("\\cfg"));
  EXPECT_TRUE(icon.Draw(&target_, 20, 20, 30));
  EXPECT_TRUE(icon.Draw(&target_, 20, 20, 31));
  EXPECT_EQ(icon.GetTurnCount(), 1);
  EXPECT_TRUE(icon.Draw(&target_, 20, 20, 33));
  EXPECT_EQ(icon.GetTurnCount(), 2);

  // At 90 degrees the stored pixels are drawn as they are.
  EXPECT_TRUE(icon.Draw(&target_, 20, 20, 90.5));
  sde::CMImage stored;
  stored.SetImgComp(4);
  ASSERT_TRUE(stored.LoadFromFile("\\cfg", "/dir/1"));
  const sde::CMImage* turned = icon.GetTurned();
  ASSERT_EQ(turned->GetImgWidth(), stored.GetImgWidth());
  EXPECT_EQ(std::memcmp(turned->GetImgBuf(), stored.GetImgBuf(), kSize * kSize * 4), 0);
}

TEST_F(DirArrowIconTest, MissingImageDrawsNothing) {
  fs::remove(root_->root() + "/cfg/dir/1.bmp");
  sde::CDirArrowIcon icon;
  EXPECT_TRUE(icon.LoadFrom("\\cfg"));
  EXPECT_FALSE(icon.Draw(&target_, 20, 20, 10));
  for (unsigned char b : pixels_) ASSERT_EQ(b, 0);
}

}  // namespace
