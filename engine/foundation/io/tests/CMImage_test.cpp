/*
 * CMImage_test.cpp — decoding PNG, BMP and JPEG files written by
 * stb_image_write from a known pattern, refusing files that claim huge
 * sizes, the folder-and-name lookup, and the copies made by Clone and
 * operator=.
 */
#include "sde/CMImage.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/DeviceRootTest.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

/* A w x h RGB pattern: red rises to the right, green downwards. */
std::vector<unsigned char> Pattern(int w, int h) {
  std::vector<unsigned char> px(w * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned char* p = &px[(y * w + x) * 3];
      p[0] = static_cast<unsigned char>(x * 255 / (w - 1));
      p[1] = static_cast<unsigned char>(y * 255 / (h - 1));
      p[2] = 77;
    }
  return px;
}

void Append(void* context, void* data, int size) {
  auto* out = static_cast<std::string*>(context);
  out->append(static_cast<const char*>(data), size);
}

class CMImageTest : public platform::testing::DeviceRootTest {
 protected:
  static constexpr int kW = 16, kH = 8;
  std::string Encode(char kind) {
    const std::vector<unsigned char> px = Pattern(kW, kH);
    std::string out;
    if (kind == 'p') stbi_write_png_to_func(&Append, &out, kW, kH, 3, px.data(), kW * 3);
    if (kind == 'b') stbi_write_bmp_to_func(&Append, &out, kW, kH, 3, px.data());
    if (kind == 'j') stbi_write_jpg_to_func(&Append, &out, kW, kH, 3, px.data(), 95);
    return out;
  }
};

TEST_F(CMImageTest, DecodesTheSupportedFormats) {
  const std::vector<unsigned char> want = Pattern(kW, kH);
  struct {
    char kind;
    const char* file;
    int tolerance;
  } cases[] = {{'p', "icons/a.png", 0}, {'b', "icons/a.bmp", 0}, {'j', "icons/a.jpg", 24}};
  for (const auto& c : cases) {
    device_.Put(c.file, Encode(c.kind));
    sde::CMImage img;
    ASSERT_NE(img.LoadFromFile(("\\" + std::string(c.file)).c_str()), 0) << c.file;
    ASSERT_EQ(img.GetImgWidth(), kW);
    ASSERT_EQ(img.GetImgHeight(), kH);
    ASSERT_EQ(img.GetImgComp(), 3) << "the file's own components";
    for (int i = 0; i < kW * kH * 3; ++i)
      ASSERT_NEAR(img.GetImgBuf()[i], want[i], c.tolerance) << c.file << " byte " << i;
  }
  // A requested component count is delivered.
  sde::CMImage rgba;
  rgba.SetImgComp(4);
  const std::string png = Encode('p');
  ASSERT_NE(rgba.LoadFromMemory(reinterpret_cast<const unsigned char*>(png.data()), int(png.size())), 0);
  EXPECT_EQ(rgba.GetImgComp(), 4);
  EXPECT_EQ(rgba.GetImgBuf()[3], 255);

  const std::string broken = png.substr(0, 40);
  EXPECT_EQ(rgba.LoadFromMemory(reinterpret_cast<const unsigned char*>(broken.data()), int(broken.size())),
            0);
  EXPECT_EQ(rgba.GetImgBuf(), nullptr);
  EXPECT_EQ(rgba.LoadFromFile("\\icons\\missing.png"), 0);
}

TEST_F(CMImageTest, HugeClaimedSizesAreRefusedWithoutDecoding) {
  // A 34-byte GIF claiming 17,993 x 24,632 pixels and a 72-byte BMP
  // claiming 60,000 x 30,000 were decoded into gigabytes; a 10-byte JPEG
  // with an overflowing code table ran past the decoder's tables.
  for (const char* name : {"oversize_screen.gif", "oversize.bmp", "oversize_sof.jpg", "dht_overflow.jpg"}) {
    std::ifstream in(std::string(CORVANE_SOURCE_DIR "/platform/tests/data/") + name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string data = bytes.str();
    ASSERT_FALSE(data.empty()) << name;
    sde::CMImage img;
    img.SetImgComp(4);
    EXPECT_EQ(img.LoadFromMemory(reinterpret_cast<const unsigned char*>(data.data()), int(data.size())), 0)
        << name;
    EXPECT_EQ(img.GetImgBuf(), nullptr) << name;
  }
}

TEST_F(CMImageTest, FolderAndNameAreJoinedAsText) {
  device_.Put("iconscar.png", Encode('p'));
  device_.Put("icons/bus.jpg", Encode('j'));
  sde::CMImage img;
  EXPECT_EQ(img.LoadFromFile("\\icons", "car"), 1) << "no separator is added";
  EXPECT_EQ(img.LoadFromFile("\\icons\\", "car"), 0);
  EXPECT_EQ(img.LoadFromFile("\\icons\\", "bus"), 1) << "falls through .bmp and .png to .jpg";
  EXPECT_EQ(img.LoadFromFile(std::string(300, 'f').c_str(), "bus"), 0);
}

TEST_F(CMImageTest, CloneAndAssignmentCopyPixels) {
  device_.Put("big.png", Encode('p'));
  sde::CMImage src;
  ASSERT_NE(src.LoadFromFile("\\big.png"), 0);
  sde::CMImage* work = src.Clone();
  ASSERT_NE(work, nullptr);
  ASSERT_NE(work->GetImgBuf(), src.GetImgBuf());
  work->GetImgBuf()[5] ^= 0xFF;
  *work = &src;
  EXPECT_EQ(work->GetImgBuf()[5], src.GetImgBuf()[5]) << "assignment restores the clone's pixels";

  // A larger source than the working buffer: the buffer grows instead of
  // being overrun (the sanitizer would report a write past it).
  sde::CMImage small;
  const std::vector<unsigned char> tiny = Pattern(2, 2);
  std::string tinyPng;
  stbi_write_png_to_func(&Append, &tinyPng, 2, 2, 3, tiny.data(), 6);
  ASSERT_NE(small.LoadFromMemory(reinterpret_cast<const unsigned char*>(tinyPng.data()), int(tinyPng.size())),
            0);
  small = &src;
  EXPECT_EQ(small.GetImgWidth(), kW);
  EXPECT_EQ(small.GetImgBuf()[kW * kH * 3 - 1], src.GetImgBuf()[kW * kH * 3 - 1]);
  delete work;
}

}  // namespace
