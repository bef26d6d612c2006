// Decoding the four picture formats, refusing broken files, and drawing with
// alpha.  Fixtures: a 4 × 2 picture (red, green, blue, transparent / white
// at alpha 128) as PNG, and its opaque form as BMP, GIF and an 8× JPEG.

#include <gtest/gtest.h>

#include <ostream>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Cp936.h"
#include "platform/DevicePath.h"
#include "platform/Gdi.h"
#include "platform/ImageCodec.h"
#include "platform/Imaging.h"
#include "platform/testing/BytesRead.h"
#include "platform/testing/TempDeviceRoot.h"
#include "platform/testing/WithinChild.h"

namespace {

const std::string kData = std::string(CORVANE_SOURCE_DIR) + "/platform/tests/data/";

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct FormatCase {
  const char* legend;
  const char* file;
  int width, height;
  int sampleX, sampleY;  // a pixel of the red quarter
  int tolerance;
};

// Test names show the legend, so they stay the same from build to build.
inline void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.legend; }

const FormatCase kFormats[] = {
    {"PNG with alpha", "image_rgba.png", 4, 2, 0, 0, 0},
    {"BMP 24-bit bottom-up", "image_rgb.bmp", 4, 2, 0, 0, 0},
    {"GIF", "image_rgb.gif", 4, 2, 0, 0, 0},
    {"JPEG", "image_rgb.jpg", 32, 16, 3, 3, 24},
};

class ImageFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ImageFormatTest, DecodesSizeAndColour) {
  const FormatCase& c = GetParam();
  std::string bytes = Slurp(kData + c.file);
  platform::Image img;
  ASSERT_TRUE(img.LoadMemory(bytes.data(), bytes.size())) << c.legend << ": " << img.error();
  EXPECT_EQ(img.width(), c.width);
  EXPECT_EQ(img.height(), c.height);
  const uint8_t* p = &img.rgba()[(c.sampleY * img.width() + c.sampleX) * 4];
  EXPECT_NEAR(p[0], 255, c.tolerance) << c.legend;
  EXPECT_NEAR(p[1], 0, c.tolerance) << c.legend;
  EXPECT_NEAR(p[2], 0, c.tolerance) << c.legend;
  // Row 1 is white in every fixture (bottom-up BMP rows come out top first).
  const uint8_t* w = &img.rgba()[((img.height() - 1) * img.width()) * 4];
  EXPECT_NEAR(w[0], 255, c.tolerance) << c.legend;
}

INSTANTIATE_TEST_SUITE_P(Table, ImageFormatTest, ::testing::ValuesIn(kFormats));

TEST(Image, BrokenInputIsRefused) {
  platform::Image img;
  std::string truncated = Slurp(kData + "image_truncated.png");
  EXPECT_FALSE(img.LoadMemory(truncated.data(), truncated.size()));
  EXPECT_FALSE(img.error().empty());
  EXPECT_TRUE(img.empty());
  const char junk[] = "this is no picture at all";
  EXPECT_FALSE(img.LoadMemory(junk, sizeof junk));
  EXPECT_FALSE(img.LoadMemory(nullptr, 0));
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_FALSE(img.Draw(dc, RECT{0, 0, 4, 4})) << "an empty image draws nothing";
  DeleteDC(dc);
}

// A GIF header declaring a w × h screen and frame, padded with LZW bytes to
// `size` bytes.
std::string TinyGif(int w, int h, size_t size) {
  auto le = [](int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; };
  std::string gif = "GIF89a" + le(w) + le(h) + std::string("\x00\x00\x00", 3);
  gif += "," + le(0) + le(0) + le(w) + le(h) + std::string(1, '\0');
  gif += std::string("\x02", 1);
  const size_t block = size - gif.size() - 3;
  gif += static_cast<char>(block);
  gif += std::string(block, '\x44');
  gif += std::string("\x00;", 2);
  return gif;
}

TEST(Image, SizesBeyondTheDeviceOrTheFileAreRefusedBeforeDecoding) {
  // (Small pictures of a few dozen bytes load: the format table above.)
  struct Case {
    int w, h;
    size_t bytes;
    const char* reason;
  } cases[] = {
      {8000, 8000, 33, "M pixels"},     // four times the pixel cap
      {4096, 4097, 33, "M pixels"},     // one row over the pixel cap
      {4096, 4096, 33, "bytes can hold"},  // within the cap, but 33 bytes cannot paint it
  };
  for (const Case& c : cases) {
    const std::string gif = TinyGif(c.w, c.h, c.bytes);
    ASSERT_EQ(gif.size(), c.bytes);
    platform::Image img;
    EXPECT_FALSE(img.LoadMemory(gif.data(), gif.size())) << c.w << " x " << c.h;
    EXPECT_NE(img.error().find(c.reason), std::string::npos) << img.error();
    EXPECT_TRUE(img.empty() && img.rgba().capacity() == 0) << c.w << " x " << c.h;
  }
}

using platform::testing::BytesRead;

// A picture file is refused from what it is before it is read: one larger
// than its reader takes is not read at all, one whose first bytes are no
// picture or declare more than the reader takes is not read past them.
// Each is a 64 MiB file (sparse) whose reads the kernel counts; the limits
// of a picture of a known kind (here 1 MiB and 640 pixels) are kept as the
// defaults are.
TEST(Image, APictureFileIsRefusedBeforeItIsRead) {
  const std::string oldRoot = platform::GetDeviceRoot();
  {
    platform::testing::TempDeviceRoot device("imaging_head_");
    using platform::ImageFailure;
    const std::string picture = Slurp(kData + "image_rgba.png");  // 4 x 2
    std::string wide = picture;  // the same file declaring 100000 pixels a side
    wide.replace(16, 8, std::string("\0\x01\x86\xA0\0\x01\x86\xA0", 8));
    std::string notPicture = picture;
    notPicture[1] = 'Q';
    const platform::ImageFileLimits small{1u << 20, 640};
    std::string wider = picture;  // 700 x 2
    wider.replace(16, 4, std::string("\0\0\x02\xBC", 4));
    const struct {
      const char* legend;
      std::string head;  // the file's first bytes, then zeros to 64 MiB (or to its own size)
      bool padded;
      platform::ImageFileLimits limits;
      ImageFailure failure;
      long long mostRead;  // bytes the reader may read
    } cases[] = {
        {"no picture", notPicture, true, {}, ImageFailure::kDamaged, 64 << 10},
        {"declares 100000 x 100000", wide, true, {}, ImageFailure::kTooLarge, 64 << 10},
        {"larger than the reader takes", picture, true, small, ImageFailure::kTooLarge, 0},
        {"declares more than the reader takes", wider, false, small, ImageFailure::kTooLarge, 64 << 10},
        {"within the reader's limits", picture, false, small, ImageFailure::kNone, 1 << 20},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.legend);
      device.Put("p.png", c.head);
      if (c.padded) std::filesystem::resize_file(device.Host("p.png"), 64u << 20);
      std::vector<uint8_t> bytes;
      const long long before = BytesRead();
      const ImageFailure read = platform::ReadImageFile(L"\\p.png", bytes, nullptr, c.limits);
      const long long got = BytesRead() - before;
      EXPECT_EQ(read, c.failure);
      EXPECT_LE(got, c.mostRead + 4096) << "(the count reads a few hundred bytes itself)";
      platform::Image image;
      EXPECT_EQ(image.LoadFile(L"\\p.png", c.limits), c.failure == ImageFailure::kNone);
      EXPECT_EQ(image.failure(), c.failure) << image.error();
    }
  }
  platform::SetDeviceRoot(oldRoot);
}

TEST(Image, LoadsThroughDevicePaths) {
  const std::string oldRoot = platform::GetDeviceRoot();
  {
    platform::testing::TempDeviceRoot device("imaging_test_");
    std::filesystem::create_directories(device.Host("ResidentFlash"));
    std::filesystem::copy_file(kData + "image_rgba.png", device.Host("ResidentFlash/back.png"));
    platform::Image img;
    EXPECT_TRUE(img.LoadFile(L"\\ResidentFlash\\back.png")) << img.error();
    EXPECT_TRUE(img.hasAlpha());

    // Every picture file is read by one reader, which tells why it has none.
    using platform::ImageFailure;
    std::filesystem::create_directories(device.Host("ResidentFlash/folder.png"));
    std::ofstream(device.Host("ResidentFlash/empty.png")).close();
    // The file limit is 64 MiB (kMaxImageFileBytes): a picture padded to
    // exactly that is read and drawn, one byte more is refused.  Sparse.
    for (const auto& [name, size] : {std::pair<const char*, uintmax_t>{"ResidentFlash/limit.png", 64u << 20},
                                     {"ResidentFlash/huge.png", (64u << 20) + 1}}) {
      std::filesystem::copy_file(kData + "image_rgba.png", device.Host(name));
      std::filesystem::resize_file(device.Host(name), size);
    }
    ASSERT_EQ(mkfifo(device.Host("ResidentFlash/pipe.png").c_str(), 0644), 0);
    const struct {
      const wchar_t* path;
      ImageFailure failure;
    } files[] = {
        {L"\\ResidentFlash\\back.png", ImageFailure::kNone},
        {L"\\ResidentFlash\\missing.png", ImageFailure::kMissing},
        {L"\\ResidentFlash\\folder.png", ImageFailure::kNotAFile},
        {L"\\ResidentFlash\\empty.png", ImageFailure::kDamaged},
        {L"\\ResidentFlash\\limit.png", ImageFailure::kNone},
        {L"\\ResidentFlash\\huge.png", ImageFailure::kTooLarge},
        {L"\\ResidentFlash\\pipe.png", ImageFailure::kUnreadable},
    };
    for (const auto& f : files) {
      SCOPED_TRACE(platform::WideToUtf8(f.path));
      // In a child given a few seconds: a reader that waits on the pipe's
      // writer would otherwise wait for good.  The answer: the failure, and
      // 16 when the bytes or the drawn picture disagree with it.
      const int answer = platform::testing::InChildWithin(20000, [&f] {
        std::vector<uint8_t> bytes;
        platform::Image loaded;
        const ImageFailure read = platform::ReadImageFile(f.path, bytes);
        const bool agree = bytes.empty() == (read != ImageFailure::kNone) &&
                           loaded.LoadFile(f.path) == (read == ImageFailure::kNone);
        return static_cast<int>(read) | (agree ? 0 : 16);
      });
      ASSERT_NE(answer, -1) << "the reader waited on the pipe";
      EXPECT_EQ(answer, static_cast<int>(f.failure));
    }
  }
  platform::SetDeviceRoot(oldRoot);
}

TEST(Image, DrawsWithItsAlphaAndScales) {
  std::string bytes = Slurp(kData + "image_rgba.png");
  platform::Image img;
  ASSERT_TRUE(img.LoadMemory(bytes.data(), bytes.size()));
  BITMAPINFO bi{};
  bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 8, -4, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);  // starts black

  ASSERT_TRUE(img.Draw(dc, RECT{0, 0, 4, 2}));
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 3, 0), RGB(0, 0, 0)) << "transparent pixel leaves the target";
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(128, 128, 128)) << "white at alpha 128 over black";

  RECT all{0, 0, 8, 4};
  FillRect(dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ASSERT_TRUE(img.Draw(dc, RECT{0, 0, 8, 4}));  // twice the size
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 7, 0), RGB(0, 0, 0));
  ASSERT_TRUE(img.Draw(dc, RECT{-100, -100, 100, 100})) << "clipped at every edge";

  HBITMAP premul = img.CreateBitmap32();
  ASSERT_NE(premul, nullptr);
  DIBSECTION ds{};
  GetObject(premul, sizeof ds, &ds);
  const uint8_t* px = static_cast<const uint8_t*>(ds.dsBm.bmBits) + (1 * 4 + 0) * 4;
  EXPECT_EQ(px[0], 128);
  EXPECT_EQ(px[3], 128);
  DeleteObject(premul);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bmp);
}

}  // namespace
