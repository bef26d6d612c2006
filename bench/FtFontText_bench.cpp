/*
 * FtFontText_bench.cpp — glyphs per second of measuring and drawing a fixed
 * set of map labels and UI strings (Chinese and Latin, 12–24 px) into a
 * 240 × 320 24-bit frame:
 *   - through the font library (glyph cache on: the same labels every frame);
 *   - through the font library with the cache off (every glyph rasterised);
 *   - through FreeType directly with the same load flags and a plain blender.
 * Run: build/bin/FtFontText_bench (Release build for figures).
 */
#include <benchmark/benchmark.h>

#include "CGlyphCache.h"
#include "LabelSet.h"
#include "fonts/FtFont.h"

namespace {

using labelset::FontData;
using labelset::Frame;
using labelset::GlyphsPerFrame;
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

void DrawWithLibrary(benchmark::State &state, bool cache)
{
    FT_Font font = LibraryFont();
    if (!font) {
        state.SkipWithError("UI font " FONTS_UI_FONT " missing");
        return;
    }
    CGlyphCache::Instance().SetEnabled(cache);
    FT_Font_Set_Text_Color(font, 0xFF202020u);
    Frame frame;
    for (auto _ : state) {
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
    state.SetItemsProcessed(state.iterations() * GlyphsPerFrame());
    CGlyphCache::Instance().SetEnabled(true);
}

void BM_FtFont_Cached(benchmark::State &state) { DrawWithLibrary(state, true); }
void BM_FtFont_Uncached(benchmark::State &state) { DrawWithLibrary(state, false); }

// FreeType on its own: the same flags (render, ignore the global advance
// width, hinting on), the same measuring rule, and a 24-bit coverage blend.
void BM_FreeTypeDirect(benchmark::State &state)
{
    labelset::DrawWithFreeType(state, FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH, 0, [](FT_Face face, int w, int y) {
        const int ascender = static_cast<int>(face->size->metrics.ascender >> 6);
        return labelset::Origin{(240 - w) / 2, y % 300 + ascender};
    });
}

BENCHMARK(BM_FtFont_Cached);
BENCHMARK(BM_FtFont_Uncached);
BENCHMARK(BM_FreeTypeDirect);

} // namespace

BENCHMARK_MAIN();
