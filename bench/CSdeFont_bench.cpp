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
#include <exception>
#include <filesystem>

#include <benchmark/benchmark.h>

#include "LabelSet.h"
#include "platform/testing/TempDeviceRoot.h"
#include "sde/CSdeFont.h"
#include "sde/GeoStyle.h"

namespace {

using labelset::Frame;
using labelset::GlyphsPerFrame;
using labelset::kLabels;
using labelset::kSizes;
using labelset::kWidth;

/* Loads the UI font into the renderer once: a temporary device root holds
 * it under the engine's file name. */
bool RendererReady() {
  static const bool ready = [] {
    namespace fs = std::filesystem;
    if (!fs::exists(FONTS_UI_FONT)) return false;
    try {
      // Removed on return: the renderer keeps the font in memory.
      platform::testing::TempDeviceRoot device("sdefont_bench.");
      std::error_code ec;
      fs::create_directories(device.Host("cfg"), ec);
      fs::copy_file(FONTS_UI_FONT, device.Host("cfg/YH2312E.ttf"), ec);
      return !ec && sde::CSdeFont::InitFontRender("\\cfg\\YH2312E.ttf") == 1;
    } catch (const std::exception&) {
      return false;  // no temporary folder
    }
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

// FreeType on its own: the renderer's flags (render, ignore the global
// advance width, no hinting), advance-sum measuring, the box centred on the
// point and a 24-bit coverage blend.
void BM_FreeTypeDirect(benchmark::State& state) {
  labelset::DrawWithFreeType(
      state, FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH | FT_LOAD_NO_HINTING, 12, [](FT_Face face, int w, int y) {
        const int ascender = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
        const int height = static_cast<int>((face->size->metrics.height + 63) >> 6);
        const int top = y % 300 + 10 - height / 2;
        return labelset::Origin{kWidth / 2 - w / 2, top + ascender};
      });
}

BENCHMARK(BM_CSdeFont_MeasureAndDraw);
BENCHMARK(BM_CSdeFont_MeasureAndDrawTurned);
BENCHMARK(BM_CSdeFont_MeasureOnly);
BENCHMARK(BM_FreeTypeDirect);

}  // namespace

BENCHMARK_MAIN();
