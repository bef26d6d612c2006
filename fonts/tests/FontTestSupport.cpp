/*
 * FontTestSupport.cpp — UI font fixture, canvases and PNG goldens.
 */
#include "FontTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <png.h>

namespace fonttest {

namespace {

// Supplies what the font tests share: a FreeType library on a fixed pool, the UI font's bytes,
// canvases of 1 to 32 bits, ink measurement and PNG comparison. The library and the font data are
// set up on first use and kept for the whole process, and SetUp creates a font object from them
// for each test. A test draws on a canvas, and the measuring and comparing functions then read it
// through Canvas::Get, so they share its view of a pixel.
alignas(16) unsigned char g_poolBlock[0x80000];

bool ReadPng(const std::string &path, int &w, int &h, std::vector<uint8_t> &rgb)
{
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str()))
        return false;
    // The format must be chosen before the buffer is sized, because PNG_IMAGE_SIZE depends on it:
    // three bytes per pixel for RGB.
    img.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&img);
        return false;
    }
    w = static_cast<int>(img.width);
    h = static_cast<int>(img.height);
    return true;
}

bool WritePng(const std::string &path, int w, int h, const std::vector<uint8_t> &rgb)
{
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    img.width = static_cast<png_uint_32>(w);
    img.height = static_cast<png_uint_32>(h);
    img.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&img, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

} // namespace

FT_Library Library()
{
    // The initialiser runs once, and the pool is installed before FreeType starts because starting
    // it already allocates. A failure is kept too: later calls return the same null, and SetUp
    // then fails each test.
    static FT_Library library = [] {
        ft_sinit(g_poolBlock, sizeof g_poolBlock);
        FT_Library lib = nullptr;
        if (FT_Font_Init_FreeType(&lib) != 0)
            return static_cast<FT_Library>(nullptr);
        return lib;
    }();
    return library;
}

const std::vector<unsigned char> &UiFontData()
{
    static const std::vector<unsigned char> data = [] {
        // A file that cannot be opened yields no characters, so the vector ends up empty, which
        // SetUp turns into a skip.
        std::ifstream in(FONTS_UI_FONT, std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return data;
}

void FtFontTest::SetUp()
{
    const auto &data = UiFontData();
    if (data.empty())
        GTEST_SKIP() << "UI font " FONTS_UI_FONT " is not installed (Debian package fonts-wqy-microhei)";
    ASSERT_NE(Library(), nullptr);
    // Success is 1 here, unlike FreeType's own calls, where it is 0. The font bytes sit in a
    // static vector and stay in place for the whole process.
    ASSERT_EQ(FT_Font_Create_From_Memory(&font, Library(), data.data(), static_cast<long>(data.size())), 1);
    FT_Font_Set_Color_Vector(font, 5, 5, 5, 1);
}

Canvas::Canvas(int width, int height, int bpp, uint8_t fill)
{
    target.width = width;
    target.height = height;
    target.bpp = bpp;
    // Rows are rounded up to whole 32-bit units: 3 pixels at 24 bits are 72 bits, which take 12
    // bytes.
    target.pitch = ((width * bpp + 31) / 32) * 4;
    buffer.assign(static_cast<size_t>(target.pitch) * height, fill);
    // This points into the canvas's own buffer. Resizing the buffer or copying the canvas would
    // leave the pointer on the old storage.
    target.pixels = buffer.data();
}

uint32_t Canvas::Get(int x, int y) const
{
    const uint8_t *row = buffer.data() + static_cast<size_t>(y) * target.pitch;
    switch (target.bpp) {
    case 1:
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 8:
        return row[x];
    case 16:
        return static_cast<uint32_t>(row[2 * x] | (row[2 * x + 1] << 8));
    case 24:
        return static_cast<uint32_t>(row[3 * x] | (row[3 * x + 1] << 8) | (row[3 * x + 2] << 16));
    default:
        // Alpha is dropped, so 32-bit pixels that differ only in alpha count as equal in InkBox
        // and CountPixels.
        return static_cast<uint32_t>(row[4 * x] | (row[4 * x + 1] << 8) | (row[4 * x + 2] << 16));
    }
}

Box InkBox(const Canvas &c, uint32_t background)
{
    Box b;
    // Left and top start one past the last pixel, while right and bottom keep their default of -1,
    // so the first ink pixel found sets all four.
    b.left = c.target.width;
    b.top = c.target.height;
    for (int y = 0; y < c.target.height; ++y)
        for (int x = 0; x < c.target.width; ++x)
            if (c.Get(x, y) != background) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
    // With no ink, left and top still hold the canvas size, so a default box is returned instead.
    if (b.right < 0)
        return Box{};
    return b;
}

int CountPixels(const Canvas &c, uint32_t value)
{
    int n = 0;
    for (int y = 0; y < c.target.height; ++y)
        for (int x = 0; x < c.target.width; ++x)
            n += c.Get(x, y) == value;
    return n;
}

::testing::AssertionResult MatchesGolden(const Canvas &c, const std::string &name)
{
    if (c.target.bpp != 24)
        return ::testing::AssertionFailure() << "goldens hold 24-bit canvases";
    const int w = c.target.width, h = c.target.height;
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t v = c.Get(x, y);
            uint8_t *p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            // The canvas stores blue first and the PNG format expects red first, so the channels
            // are reordered here.
            p[0] = static_cast<uint8_t>(v >> 16);
            p[1] = static_cast<uint8_t>(v >> 8);
            p[2] = static_cast<uint8_t>(v);
        }
    const std::string golden = std::string(FONTS_TEST_DATA) + "/" + name + ".png";
    const char *update = std::getenv("CORVANE_UPDATE_GOLDEN");
    // Only the exact value "1" rewrites the golden, and the check then passes without comparing
    // anything.
    if (update && std::string(update) == "1") {
        if (!WritePng(golden, w, h, rgb))
            return ::testing::AssertionFailure() << "cannot write " << golden;
        return ::testing::AssertionSuccess() << "regenerated " << golden;
    }
    int gw = 0, gh = 0;
    std::vector<uint8_t> expected;
    if (!ReadPng(golden, gw, gh, expected))
        return ::testing::AssertionFailure() << "missing golden " << golden
                                             << " (regenerate with CORVANE_UPDATE_GOLDEN=1)";
    int diff = 0;
    // Pixels are compared only when the sizes agree. Otherwise diff stays 0, and the two sizes in
    // the failure message give the reason.
    if (gw == w && gh == h) {
        for (size_t i = 0; i < rgb.size(); i += 3)
            diff += rgb[i] != expected[i] || rgb[i + 1] != expected[i + 1] || rgb[i + 2] != expected[i + 2];
        if (diff == 0)
            return ::testing::AssertionSuccess();
    }
    const std::string err = name + "_err.png";
    WritePng(err, w, h, rgb);
    return ::testing::AssertionFailure() << name << ": " << diff << " pixels differ (size " << w << "x" << h
                                         << " vs " << gw << "x" << gh << "); drawn image written to " << err;
}

} // namespace fonttest
