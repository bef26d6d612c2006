/*
 * CSdeFont_bench.cpp — glyphs per second of the engine's text renderer:
 * a fixed set of map labels and UI strings (Chinese and Latin, 12–24 px)
 * measured and drawn into a 240 × 320 24-bit frame
 *   - through sde::CSdeFont as the label drawing uses it: font mutex, font
 *     record, measuring, centring on a point, restoring the colours;
 *   - the same with the labels turned by 30°;
 *   - measuring only (GetRect, as label placement does);
 *   - through FreeType directly with the same load flags (render, ignore
 *     the global advance width, no hinting, anti-aliased) and a plain
 *     24-bit blend.
 * The UI font is copied into a temporary device root as the engine's font
 * and loaded once; the root is removed right after.
 * Run: build/bin/CSdeFont_bench (Release build for figures).
 */
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "platform/DevicePath.h"
#include "sde/CSdeFont.h"
#include "sde/GeoStyle.h"

namespace {

const wchar_t* const kLabels[] = {
    L"\x5317\x4EAC\x5E02",              // 北京市
    L"\x957F\x5B89\x8857",              // 长安街
    L"\x4EAC\x6E2F\x6FB3\x9AD8\x901F",  // 京港澳高速
    L"\x5929\x5B89\x95E8\x5E7F\x573A",  // 天安门广场
    L"G4",
    L"S12 Airport Expressway",
    L"\x6D77\x62D4 1280m",  // 海拔 1280m
    L"\x822A\x8FF9\x7BA1\x7406",  // 航迹管理
    L"Satellites 9/12  HDOP 0.9",
    L"N 39\x00B0" L"54'27\"  E 116\x00B0" L"23'17\"",
    L"\x8BBE\x7F6E",  // 设置
    L"Trip odometer 123.4 km",
};
constexpr int kSizes[] = {12, 16, 20, 24};
constexpr int kWidth = 240, kHeight = 320, kPitch = kWidth * 3;

int64_t GlyphsPerFrame() {
  int64_t n = 0;
  for (const wchar_t* l : kLabels) n += static_cast<int64_t>(std::wcslen(l));
  return n * static_cast<int64_t>(std::size(kSizes));
}

struct Frame {
  std::vector<unsigned char> pixels = std::vector<unsigned char>(kPitch * kHeight, 0xF0);
  sde::tagUIDRAW target{kWidth, kHeight, 24, kPitch, nullptr};
  Frame() { target.pixels = pixels.data(); }
};

/* Loads the UI font into the renderer once: a temporary device root holds
 * it under the engine's file name. */
bool RendererReady() {
  static const bool ready = [] {
    namespace fs = std::filesystem;
    if (!fs::exists(FONTS_UI_FONT)) return false;
    char pattern[] = "/tmp/sdefont_bench.XXXXXX";
    if (!mkdtemp(pattern)) return false;
    const std::string root = pattern;
    std::error_code ec;
    fs::create_directories(root + "/cfg", ec);
    fs::copy_file(FONTS_UI_FONT, root + "/cfg/YH2312E.ttf", ec);
    platform::SetDeviceRoot(root);
    const bool ok = !ec && sde::CSdeFont::InitFontRender("\\cfg\\YH2312E.ttf") == 1;
    fs::remove_all(root, ec);  // the renderer keeps the font in memory
    return ok;
  }();
  return ready;
}

void DrawLabels(benchmark::State& state, int degrees) {
  if (!RendererReady()) {
    state.SkipWithError("UI font " FONTS_UI_FONT " missing");
    return;
  }
  Frame frame;
  for (auto _ : state) {
    int y = 12;
    for (int px : kSizes) {
      for (const wchar_t* label : kLabels) {
        sde::ST_GEO_FONT font{0x00202020, 0x00FFFFFF, px, 0};
        sde::CSdeFont::SetEvent(1);
        sde::CSdeFont::SetFont(font);
        sde::CSdeFont::SetFontAngle(degrees);
        sde::tagRECT_I box;
        sde::CSdeFont::GetTextRect(label, box);
        sde::CSdeFont::DrawTextW(&frame.target, label, sde::tagMPOINT{kWidth / 2, y % 300 + 10});
        sde::CSdeFont::PrevFontAngle();
        sde::CSdeFont::ResetFont();
        sde::CSdeFont::SetEvent(0);
        benchmark::DoNotOptimize(box);
        y += 7;
      }
    }
    benchmark::DoNotOptimize(frame.pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * GlyphsPerFrame());
}

void BM_CSdeFont_MeasureAndDraw(benchmark::State& state) { DrawLabels(state, 0); }
void BM_CSdeFont_MeasureAndDrawTurned(benchmark::State& state) { DrawLabels(state, 30); }

void BM_CSdeFont_MeasureOnly(benchmark::State& state) {
  if (!RendererReady()) {
    state.SkipWithError("UI font " FONTS_UI_FONT " missing");
    return;
  }
  for (auto _ : state) {
    for (int px : kSizes) {
      for (const wchar_t* label : kLabels) {
        sde::CSdeFont::SetEvent(1);
        sde::CSdeFont::SetFontSize(px, px);
        sde::tagRECT_I r;
        sde::CSdeFont::GetRect(sde::CMString(label), &r);
        sde::CSdeFont::SetEvent(0);
        benchmark::DoNotOptimize(r);
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * GlyphsPerFrame());
}

std::vector<unsigned char>& FontData() {
  static std::vector<unsigned char> data = [] {
    std::ifstream in(FONTS_UI_FONT, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  return data;
}

// FreeType on its own: the renderer's flags, advance-sum measuring, the
// box centred on the point and a 24-bit coverage blend.
void BM_FreeTypeDirect(benchmark::State& state) {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  if (FontData().empty() || FT_Init_FreeType(&lib) != 0 ||
      FT_New_Memory_Face(lib, FontData().data(), static_cast<FT_Long>(FontData().size()), 0, &face) != 0) {
    state.SkipWithError("UI font " FONTS_UI_FONT " missing");
    return;
  }
  const FT_Int32 measureFlags = FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH | FT_LOAD_NO_HINTING;
  const FT_Int32 drawFlags = FT_LOAD_RENDER | measureFlags;
  Frame frame;
  const unsigned char color[3] = {0x20, 0x20, 0x20};
  for (auto _ : state) {
    int y = 12;
    for (int px : kSizes) {
      FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(px), static_cast<FT_UInt>(px));
      const int ascender = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
      const int height = static_cast<int>((face->size->metrics.height + 63) >> 6);
      for (const wchar_t* label : kLabels) {
        int w = 0;
        for (const wchar_t* p = label; *p; ++p)
          if (FT_Load_Char(face, static_cast<FT_ULong>(*p), measureFlags) == 0)
            w += static_cast<int>((face->glyph->advance.x + 63) >> 6);
        int x = kWidth / 2 - w / 2;
        const int top = y % 300 + 10 - height / 2;
        for (const wchar_t* p = label; *p && x < kWidth; ++p) {
          if (FT_Load_Char(face, static_cast<FT_ULong>(*p), drawFlags)) continue;
          const FT_GlyphSlot g = face->glyph;
          for (unsigned r = 0; r < g->bitmap.rows; ++r) {
            const int yy = top + ascender - g->bitmap_top + static_cast<int>(r);
            if (yy < 0 || yy >= kHeight) continue;
            for (unsigned c = 0; c < g->bitmap.width; ++c) {
              const int xx = x + g->bitmap_left + static_cast<int>(c);
              const int a = g->bitmap.buffer[r * static_cast<unsigned>(g->bitmap.pitch) + c];
              if (xx < 0 || xx >= kWidth || a == 0) continue;
              unsigned char* d = frame.pixels.data() + yy * kPitch + xx * 3;
              for (int k = 0; k < 3; ++k) d[k] = static_cast<unsigned char>(d[k] + ((a * (color[k] - d[k])) >> 8));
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

BENCHMARK(BM_CSdeFont_MeasureAndDraw);
BENCHMARK(BM_CSdeFont_MeasureAndDrawTurned);
BENCHMARK(BM_CSdeFont_MeasureOnly);
BENCHMARK(BM_FreeTypeDirect);

}  // namespace

BENCHMARK_MAIN();
