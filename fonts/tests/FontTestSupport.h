/*
 * FontTestSupport.h — fixtures shared by the font library's tests: the UI
 * font on the process-wide pool, pixel canvases of every depth, ink
 * measurement and golden-image comparison.
 *
 * Goldens are PNG files under fonts/tests/data/.  A mismatch writes
 * <name>_err.png into the test's working folder; a missing golden fails.
 * Regenerate only on purpose: CORVANE_UPDATE_GOLDEN=1 ctest -R ftfont.
 */
#ifndef FONTS_TESTS_FONTTESTSUPPORT_H
#define FONTS_TESTS_FONTTESTSUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fonts/FtFont.h"

namespace fonttest {

// The FreeType library on the process-wide 512 KB pool (installed once).
FT_Library Library();

// The UI font file read whole, or empty when it is not installed.
const std::vector<unsigned char> &UiFontData();

// Test base: creates the font object from the UI font (skips the test with a
// message when the font file is missing) and resets it.
class FtFontTest : public ::testing::Test {
protected:
    void SetUp() override;
    FT_Font font = nullptr;
};

struct Canvas {
    Canvas(int width, int height, int bpp, uint8_t fill = 0);
    std::vector<uint8_t> buffer;
    sde::tagUIDRAW target{};
    uint8_t *Pixel(int x, int y) { return buffer.data() + static_cast<size_t>(y) * target.pitch + x * target.bpp / 8; }
    // 24/32-bit pixel as 0xRRGGBB; 16-bit word; 8-bit byte; 1-bit 0/1.
    uint32_t Get(int x, int y) const;
};

struct Box {
    int left = 0, top = 0, right = -1, bottom = -1; // inclusive; empty when right < left
    bool Empty() const { return right < left; }
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
};

// Bounding box of pixels different from `background` (as Canvas::Get).
Box InkBox(const Canvas &c, uint32_t background);
// Number of pixels equal to `value`.
int CountPixels(const Canvas &c, uint32_t value);

// Compares a 24-bit canvas with fonts/tests/data/<name>.png.
::testing::AssertionResult MatchesGolden(const Canvas &c, const std::string &name);

} // namespace fonttest

#endif // FONTS_TESTS_FONTTESTSUPPORT_H
