/*
 * CSdeFont_bench.cpp — the engine's text renderer per frame: a fixed set
 * of map labels and UI strings (Chinese and Latin, 12–24 px) measured and
 * drawn into a 240 × 320 24-bit frame
 *   - through sde::CSdeFont as the label drawing uses it: font mutex, font
 *     record, measuring, centring on a point, restoring the colours;
 *   - the same with the labels turned by 30°;
 *   - measuring only (GetRect, as label placement does);
 * each side by side in one loop with FreeType doing the same work with the
 * same load flags (render, ignore the global advance width, no hinting,
 * anti-aliased) and a plain 24-bit blend: through its own cache subsystem
 * and loading every glyph.  Each side's median per frame and the
 * renderer's ratio to each peer are printed beside one another (ratio
 * above 1 = the renderer is slower).
 * The UI font is copied into a temporary device root as the engine's font
 * and loaded once; the root is removed right after.
 * Run: build/bin/CSdeFont_bench (Release build for figures).
 */
#include <cmath>
#include <exception>
#include <filesystem>

#include <benchmark/benchmark.h>

#include "LabelSet.h"
#include "platform/testing/TempDeviceRoot.h"
#include "sde/CSdeFont.h"
#include "sde/GeoStyle.h"
#include "UiFontRenderer.h"

namespace {

using labelset::Frame;
using labelset::kLabels;
using labelset::kSizes;
using labelset::kWidth;

// One frame through the renderer as the label drawing uses it.
void DrawFrameWithRenderer(int degrees, Frame& frame) {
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

// FreeType's side: the renderer's flags (render, ignore the global advance
// width, no hinting), advance-sum measuring, the box centred on the point
// and a 24-bit coverage blend.
const FT_Int32 kFreeTypeFlags = FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH | FT_LOAD_NO_HINTING;

labelset::Origin CentredOnPoint(FT_Face face, int w, int y) {
  const int ascender = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
  const int height = static_cast<int>((face->size->metrics.height + 63) >> 6);
  const int top = y % 300 + 10 - height / 2;
  return labelset::Origin{kWidth / 2 - w / 2, top + ascender};
}

// Measure and draw beside FreeType with its cache subsystem ("ftcache") and
// FreeType loading and rendering every glyph ("freetype").
void BM_CSdeFont_MeasureAndDraw(benchmark::State& state) {
  labelset::FreeTypeFace plain;
  labelset::FreeTypeCache cached;
  if (!RendererReady() || !plain.face || !cached.ok()) {
    state.SkipWithError("UI font " FONTS_UI_FONT " missing");
    return;
  }
  Frame ours, withCache, alone;
  labelset::SideBySide(
      state, [&] { DrawFrameWithRenderer(0, ours); },
      {{"ftcache",
        [&] {
          labelset::DrawFrameWithCache(cached, kFreeTypeFlags, 12, CentredOnPoint, withCache);
          benchmark::DoNotOptimize(withCache.pixels.data());
        }},
       {"freetype", [&] {
          labelset::DrawFrameWithFreeType(plain.face, kFreeTypeFlags, 12, CentredOnPoint, alone);
          benchmark::DoNotOptimize(alone.pixels.data());
        }}});
}

// The labels turned by 30°.  FreeType's cache keeps upright glyphs only, so
// the peer is FreeType with the same turn set on its face, every glyph
// loaded and rendered.
void BM_CSdeFont_MeasureAndDrawTurned(benchmark::State& state) {
  labelset::FreeTypeFace plain;
  if (!RendererReady() || !plain.face) {
    state.SkipWithError("UI font " FONTS_UI_FONT " missing");
    return;
  }
  const double turn = 30 * 3.14159265358979323846 / 180;
  FT_Matrix m{static_cast<FT_Fixed>(std::cos(turn) * 65536), static_cast<FT_Fixed>(-std::sin(turn) * 65536),
              static_cast<FT_Fixed>(std::sin(turn) * 65536), static_cast<FT_Fixed>(std::cos(turn) * 65536)};
  FT_Set_Transform(plain.face, &m, nullptr);
  Frame ours, alone;
  labelset::SideBySide(
      state, [&] { DrawFrameWithRenderer(30, ours); },
      {{"freetype", [&] {
          labelset::DrawFrameWithFreeType(plain.face, kFreeTypeFlags, 12, CentredOnPoint, alone);
          benchmark::DoNotOptimize(alone.pixels.data());
        }}});
}

// Measuring only (GetRect, as label placement does) beside the advance sum
// from FreeType's cache and from FreeType loading every glyph.
void BM_CSdeFont_MeasureOnly(benchmark::State& state) {
  labelset::FreeTypeFace plain;
  labelset::FreeTypeCache cached;
  if (!RendererReady() || !plain.face || !cached.ok()) {
    state.SkipWithError("UI font " FONTS_UI_FONT " missing");
    return;
  }
  labelset::SideBySide(
      state,
      [&] {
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
      },
      {{"ftcache",
        [&] {
          for (int px : kSizes) {
            if (!cached.Size(px)) continue;
            for (const wchar_t* label : kLabels) {
              int w = 0;
              for (const wchar_t* p = label; *p; ++p)
                if (FTC_SBit g = cached.Glyph(static_cast<FT_ULong>(*p), px, kFreeTypeFlags)) w += g->xadvance;
              benchmark::DoNotOptimize(w);
            }
          }
          cached.EndFrame();
        }},
       {"freetype", [&] {
          for (int px : kSizes) {
            FT_Set_Pixel_Sizes(plain.face, static_cast<FT_UInt>(px), static_cast<FT_UInt>(px));
            for (const wchar_t* label : kLabels) {
              int w = 0;
              for (const wchar_t* p = label; *p; ++p)
                if (FT_Load_Char(plain.face, static_cast<FT_ULong>(*p), kFreeTypeFlags) == 0)
                  w += static_cast<int>((plain.face->glyph->advance.x + 63) >> 6);
              benchmark::DoNotOptimize(w);
            }
          }
        }}});
}

BENCHMARK(BM_CSdeFont_MeasureAndDraw)->UseManualTime();
BENCHMARK(BM_CSdeFont_MeasureAndDrawTurned)->UseManualTime();
BENCHMARK(BM_CSdeFont_MeasureOnly)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
