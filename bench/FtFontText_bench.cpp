/*
 * FtFontText_bench.cpp — glyphs per second of measuring and drawing a fixed
 * set of map labels and UI strings (Chinese and Latin, 12–24 px) into a
 * 240 × 320 24-bit frame:
 *   - through the font library (glyph cache on: the same labels every frame);
 *   - through the font library with the cache off (every glyph rasterised);
 *   - through FreeType directly with the same load flags and a plain blender.
 * Run: build/bin/FtFontText_bench (Release build for figures).
 */
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <benchmark/benchmark.h>

#include "CGlyphCache.h"
#include "fonts/FtFont.h"

namespace {

const wchar_t *const kLabels[] = {
    L"\x5317\x4EAC\x5E02",                 // 北京市
    L"\x957F\x5B89\x8857",                 // 长安街
    L"\x4EAC\x6E2F\x6FB3\x9AD8\x901F",     // 京港澳高速
    L"\x5929\x5B89\x95E8\x5E7F\x573A",     // 天安门广场
    L"G4",
    L"S12 Airport Expressway",
    L"\x6D77\x62D4 1280m",                 // 海拔 1280m
    L"\x822A\x8FF9\x7BA1\x7406",           // 航迹管理
    L"Satellites 9/12  HDOP 0.9",
    L"N 39\x00B0" L"54'27\"  E 116\x00B0" L"23'17\"",
    L"\x8BBE\x7F6E",                       // 设置
    L"Trip odometer 123.4 km",
};
constexpr int kSizes[] = {12, 16, 20, 24};

std::vector<unsigned char> &FontData()
{
    static std::vector<unsigned char> data = [] {
        std::ifstream in(FONTS_UI_FONT, std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return data;
}

int64_t GlyphsPerFrame()
{
    int64_t n = 0;
    for (const wchar_t *l : kLabels)
        n += static_cast<int64_t>(std::wcslen(l));
    return n * static_cast<int64_t>(std::size(kSizes));
}

struct Frame {
    std::vector<unsigned char> pixels = std::vector<unsigned char>(240 * 3 * 320, 0xF0);
    sde::tagUIDRAW target{240, 320, 24, 240 * 3, nullptr};
    Frame() { target.pixels = pixels.data(); }
};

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
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    if (FontData().empty() || FT_Init_FreeType(&lib) != 0 ||
        FT_New_Memory_Face(lib, FontData().data(), static_cast<FT_Long>(FontData().size()), 0, &face) != 0) {
        state.SkipWithError("UI font " FONTS_UI_FONT " missing");
        return;
    }
    Frame frame;
    const unsigned char color[3] = {0x20, 0x20, 0x20};
    for (auto _ : state) {
        int y = 0;
        for (int px : kSizes) {
            FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(px), static_cast<FT_UInt>(px));
            const int ascender = static_cast<int>(face->size->metrics.ascender >> 6);
            for (const wchar_t *label : kLabels) {
                int w = 0;
                for (const wchar_t *p = label; *p; ++p)
                    if (FT_Load_Char(face, static_cast<FT_ULong>(*p), FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH) == 0)
                        w += static_cast<int>((face->glyph->advance.x + 63) >> 6);
                int x = (240 - w) / 2;
                const int top = y % 300;
                for (const wchar_t *p = label; *p && x < 240; ++p) {
                    if (FT_Load_Char(face, static_cast<FT_ULong>(*p), FT_LOAD_RENDER | FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH))
                        continue;
                    const FT_GlyphSlot g = face->glyph;
                    for (unsigned r = 0; r < g->bitmap.rows; ++r) {
                        const int yy = top + ascender - g->bitmap_top + static_cast<int>(r);
                        if (yy < 0 || yy >= 320)
                            continue;
                        for (unsigned c = 0; c < g->bitmap.width; ++c) {
                            const int xx = x + g->bitmap_left + static_cast<int>(c);
                            const int a = g->bitmap.buffer[r * static_cast<unsigned>(g->bitmap.pitch) + c];
                            if (xx < 0 || xx >= 240 || a == 0)
                                continue;
                            unsigned char *d = frame.pixels.data() + yy * 720 + xx * 3;
                            for (int k = 0; k < 3; ++k)
                                d[k] = static_cast<unsigned char>(d[k] + ((a * (color[k] - d[k])) >> 8));
                        }
                    }
                    x += static_cast<int>((g->advance.x + 63) >> 6);
                }
                y += 7;
            }
        }
        benchmark::DoNotOptimize(frame.pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * GlyphsPerFrame());
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}

BENCHMARK(BM_FtFont_Cached);
BENCHMARK(BM_FtFont_Uncached);
BENCHMARK(BM_FreeTypeDirect);

} // namespace

BENCHMARK_MAIN();
