/*
 * Checks how PNG resources are found in a resource pack, decoded and drawn. The fixture lays two
 * packs into a temporary device root, one built elsewhere and one written here with unusable
 * entries, loads both as data files and selects a 240 × 320 16-bit bitmap into a memory DC.
 * GetImageInferface leaves its result in a current image shared through GetIImage, so the order of
 * calls within a test matters. DrawImageFromResource decodes and paints in one go, and the tests
 * expect no current image after it, whether it succeeds or fails.
 */
#include "ResourceImage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "GuiDraw.h"
#include "platform/Module.h"
#include "platform/Resource.h"
#include "platform/testing/Dib.h"
#include "platform/testing/TempDeviceRoot.h"

namespace {

// The built Chinese pack (its "PNG" 630–639) and a pack with a damaged PNG.
class ResourceImage : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(device_.Host("APP/Language"));
    std::filesystem::copy_file(std::string(CORVANE_BIN_DIR) + "/Respack.rpk", device_.Host("APP/Language/Respack.rpk"));
    platform::PackWriter w;
    // The eight signature bytes and the length of a 13-byte header chunk, with nothing after them:
    // it starts like a PNG but cannot be decoded.
    w.AddNamed(L"PNG", 630, 2052, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13});
    w.AddNamed(L"PNG", 631, 2052, {});
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(w.Build(bytes, error)) << error;
    device_.Put("APP/Language/Broken.rpk", std::string(bytes.begin(), bytes.end()));
    pack_ = LoadLibraryEx(L"\\APP\\Language\\Respack.rpk", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    broken_ = LoadLibraryEx(L"\\APP\\Language\\Broken.rpk", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(pack_, nullptr) << platform::LastPackError();
    ASSERT_NE(broken_, nullptr) << platform::LastPackError();
    bmp_ = platform::testing::MakeDib(240, 320, 16, &pixels_);
    dc_ = CreateCompatibleDC(nullptr);
    old_ = SelectObject(dc_, bmp_);
  }
  void TearDown() override {
    // The DC must let go of the bitmap first, since GDI does not delete a bitmap that is still
    // selected.
    SelectObject(dc_, old_);
    DeleteDC(dc_);
    DeleteObject(bmp_);
    FreeLibrary(pack_);
    FreeLibrary(broken_);
  }

  // A member, so it exists before SetUp runs and outlives the packs that TearDown frees.
  platform::testing::TempDeviceRoot device_{"corvane-resimage-"};
  HMODULE pack_ = nullptr, broken_ = nullptr;
  HBITMAP bmp_ = nullptr;
  void* pixels_ = nullptr;
  HDC dc_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

TEST_F(ResourceImage, DecodesAPngResourceIntoTheCurrentImage) {
  EXPECT_EQ(GetImageInferface(pack_, MAKEINTRESOURCE(633), L"PNG"), S_OK);
  ASSERT_NE(GetIImage(), nullptr);
  EXPECT_EQ(GetIImage()->width(), 70);
  EXPECT_EQ(GetIImage()->height(), 71);
  // Missing or empty resources leave the current image alone.
  EXPECT_EQ(GetImageInferface(pack_, MAKEINTRESOURCE(640), L"PNG"), -1);
  EXPECT_EQ(GetImageInferface(pack_, MAKEINTRESOURCE(633), L"GIF"), -1);
  EXPECT_EQ(GetImageInferface(nullptr, MAKEINTRESOURCE(633), L"PNG"), -1);
  EXPECT_EQ(GetImageInferface(broken_, MAKEINTRESOURCE(631), L"PNG"), -1);
  ASSERT_NE(GetIImage(), nullptr);
  EXPECT_EQ(GetIImage()->height(), 71);
  // Bytes that are no picture: a failure code and no current image.
  EXPECT_LT(GetImageInferface(broken_, MAKEINTRESOURCE(630), L"PNG"), 0);
  EXPECT_EQ(GetIImage(), nullptr);
}

TEST_F(ResourceImage, DrawsAPngResourceScaledIntoTheRectangle) {
  // 630 is 240 × 200, a picture on clear ground centred in it; drawn at
  // half size into (0, 10)–(120, 110) its middle lands at (60, 60).
  EXPECT_EQ(DrawImageFromResource(dc_, pack_, MAKEINTRESOURCE(630), L"PNG", RECT{0, 10, 120, 110}), 1);
  EXPECT_EQ(GetIImage(), nullptr);
  EXPECT_NE(GetPixel(dc_, 60, 60), RGB(0, 0, 0));
  // At its full 240 × 200 from (0, 10) the picture would span to (240, 210), over both of these
  // points.
  EXPECT_EQ(GetPixel(dc_, 180, 110), RGB(0, 0, 0)) << "nothing beyond the rectangle";
  EXPECT_EQ(GetPixel(dc_, 60, 160), RGB(0, 0, 0)) << "nothing beyond the rectangle";
  // Failures draw nothing and leave no current image.
  GetImageInferface(pack_, MAKEINTRESOURCE(633), L"PNG");
  EXPECT_EQ(DrawImageFromResource(dc_, pack_, MAKEINTRESOURCE(640), L"PNG", RECT{0, 0, 10, 10}), 0);
  EXPECT_EQ(GetIImage(), nullptr);
  EXPECT_EQ(DrawImageFromResource(dc_, broken_, MAKEINTRESOURCE(630), L"PNG", RECT{0, 0, 10, 10}), 0);
  // Row 5 lies above the first drawing, which began at row 10, but inside both failed rectangles.
  EXPECT_EQ(GetPixel(dc_, 5, 5), RGB(0, 0, 0));
}

}  // namespace
