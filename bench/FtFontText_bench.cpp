/*
 * FtFontText_bench.cpp — measuring and drawing a fixed set of map labels and
 * UI strings (Chinese and Latin, 12–24 px) into a 240 × 320 24-bit frame,
 * per frame, side by side in one loop:
 *   - through the font library, its glyph cache on (the same labels every
 *     frame) and, in a second run, off (every glyph rasterised);
 *   - through FreeType with its own cache subsystem (cache manager, charmap
 *     cache, small-bitmap cache), the same load flags and a plain blender;
 *   - through FreeType loading and rendering every glyph, likewise.
 * Each side's median per frame and the library's ratio to each peer are
 * printed beside one another (ratio above 1 = the library is slower).
 * Run: build/bin/FtFontText_bench (Release build for figures).
 */
#include <benchmark/benchmark.h>

#include "CGlyphCache.h"
#include "LabelSet.h"
#include "fonts/FtFont.h"

namespace {

using labelset::FontData;
using labelset::Frame;
using labelset::kLabels;
using labelset::kSizes;

FT_Font LibraryFont()
{
    static FT_Font font = [] {
        alignas(16) static unsigned char pool[0x80000];
        FT_Library lib = nullptr;
        FT_Font f = nullptr;
        if (ft_sinit(pool, sizeof pool) && FT_Font_Init_FreeType(&lib) == 0 && !FontData().empty())
            FT_Font_Create_From_Memory(&f, lib, FontData().data(), static_cast<long>(FontData().size()));
        return f;
    }();
    return font;
}

// One frame through the font library: each label measured, centred and drawn.
void DrawFrameWithLibrary(FT_Font font, Frame &frame)
{
    int y = 0;
    for (int px : kSizes) {
        FT_Font_Set_Pixel_Size(font, px, px);
        for (const wchar_t *label : kLabels) {
            const int w = FT_Font_Get_Text_Width(font, label, -1);
            FT_Font_Text_Out(font, &frame.target, (240 - w) / 2, y % 300, label, -1);
            y += 7;
        }
    }
    benchmark::DoNotOptimize(frame.pixels.data());
}

// FreeType's side: the library's flags (render, ignore the global advance
// width, hinting on), the same measuring rule and a 24-bit coverage blend.
const FT_Int32 kFreeTypeFlags = FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH;

labelset::Origin Centred(FT_Face face, int w, int y)
{
    const int ascender = static_cast<int>(face->size->metrics.ascender >> 6);
    return labelset::Origin{(240 - w) / 2, y % 300 + ascender};
}

// The library with its glyph cache on (args: 1) or off (0), beside FreeType
// with its cache subsystem ("ftcache") and FreeType loading and rendering
// every glyph ("freetype").  Cached against cached is the like-for-like
// ratio of the cached library; uncached against "freetype" that of the
// uncached one.
void BM_FtFont(benchmark::State &state)
{
    const bool cache = state.range(0) != 0;
    FT_Font font = LibraryFont();
    labelset::FreeTypeFace plain;
    labelset::FreeTypeCache cached;
    if (!font || !plain.face || !cached.ok()) {
        state.SkipWithError("UI font " FONTS_UI_FONT " missing");
        return;
    }
    CGlyphCache::Instance().SetEnabled(cache);
    FT_Font_Set_Text_Color(font, 0xFF202020u);
    Frame ours, withCache, alone;
    labelset::SideBySide(
        state, [&] { DrawFrameWithLibrary(font, ours); },
        {{"ftcache",
          [&] {
              labelset::DrawFrameWithCache(cached, kFreeTypeFlags, 0, Centred, withCache);
              benchmark::DoNotOptimize(withCache.pixels.data());
          }},
         {"freetype", [&] {
              labelset::DrawFrameWithFreeType(plain.face, kFreeTypeFlags, 0, Centred, alone);
              benchmark::DoNotOptimize(alone.pixels.data());
          }}});
    CGlyphCache::Instance().SetEnabled(true);
}

BENCHMARK(BM_FtFont)->ArgName("cache")->Arg(1)->Arg(0)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
