/*
 * LabelSet.h — the text workload shared by the text benchmarks: a fixed set
 * of map labels and UI strings (Chinese and Latin) at 12–24 px, drawn into a
 * 240 × 320 24-bit frame, and the reference that draws it with FreeType
 * alone (load, measure by advance sum, place, blend coverage in 24 bits).
 * Strings are UTF-32 wchar_t; the UI font is read from FONTS_UI_FONT.
 * Used by CSdeFont_bench and FtFontText_bench on their main thread.
 */
#ifndef BENCH_LABELSET_H
#define BENCH_LABELSET_H

#include <cstdint>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <vector>

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "fonts/tagUIDRAW.h"

namespace labelset {

inline const wchar_t* const kLabels[] = {
    L"\x5317\x4EAC\x5E02",              // 北京市
    L"\x957F\x5B89\x8857",              // 长安街
    L"\x4EAC\x6E2F\x6FB3\x9AD8\x901F",  // 京港澳高速
    L"\x5929\x5B89\x95E8\x5E7F\x573A",  // 天安门广场
    L"G4",
    L"S12 Airport Expressway",
    L"\x6D77\x62D4 1280m",        // 海拔 1280m
    L"\x822A\x8FF9\x7BA1\x7406",  // 航迹管理
    L"Satellites 9/12  HDOP 0.9",
    L"N 39\x00B0" L"54'27\"  E 116\x00B0" L"23'17\"",
    L"\x8BBE\x7F6E",  // 设置
    L"Trip odometer 123.4 km",
};
inline constexpr int kSizes[] = {12, 16, 20, 24};
inline constexpr int kWidth = 240, kHeight = 320, kPitch = kWidth * 3;

// Glyphs drawn by one pass over every label at every size.
inline int64_t GlyphsPerFrame() {
  int64_t n = 0;
  for (const wchar_t* l : kLabels) n += static_cast<int64_t>(std::wcslen(l));
  return n * static_cast<int64_t>(std::size(kSizes));
}

// A light grey 240 × 320 24-bit frame.
struct Frame {
  std::vector<unsigned char> pixels = std::vector<unsigned char>(kPitch * kHeight, 0xF0);
  sde::tagUIDRAW target{kWidth, kHeight, 24, kPitch, nullptr};
  Frame() { target.pixels = pixels.data(); }
};

// The UI font file's bytes, read once; empty when it is missing.
inline std::vector<unsigned char>& FontData() {
  static std::vector<unsigned char> data = [] {
    std::ifstream in(FONTS_UI_FONT, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  return data;
}

// Where a label starts: the pen's column and the baseline's row, in pixels.
struct Origin {
  int x;
  int baseline;
};

// Draws every label at every size per iteration with FreeType alone, in dark
// grey. loadFlags: the FT_LOAD_* flags of the library measured against
// (FT_LOAD_RENDER is added for drawing). firstY: the row counter's start; it
// steps 7 per label. place(face, width, y) gives the label's origin from its
// advance-sum width and the row counter, the face set to the current size.
template <class Place>
void DrawWithFreeType(benchmark::State& state, FT_Int32 loadFlags, int firstY, Place place) {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  if (FontData().empty() || FT_Init_FreeType(&lib) != 0 ||
      FT_New_Memory_Face(lib, FontData().data(), static_cast<FT_Long>(FontData().size()), 0, &face) != 0) {
    if (lib) FT_Done_FreeType(lib);
    state.SkipWithError("UI font " FONTS_UI_FONT " missing");
    return;
  }
  const FT_Int32 drawFlags = FT_LOAD_RENDER | loadFlags;
  Frame frame;
  const unsigned char color[3] = {0x20, 0x20, 0x20};
  for (auto _ : state) {
    int y = firstY;
    for (int px : kSizes) {
      FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(px), static_cast<FT_UInt>(px));
      for (const wchar_t* label : kLabels) {
        int w = 0;
        for (const wchar_t* p = label; *p; ++p)
          if (FT_Load_Char(face, static_cast<FT_ULong>(*p), loadFlags) == 0)
            w += static_cast<int>((face->glyph->advance.x + 63) >> 6);
        const Origin o = place(face, w, y);
        int x = o.x;
        for (const wchar_t* p = label; *p && x < kWidth; ++p) {
          if (FT_Load_Char(face, static_cast<FT_ULong>(*p), drawFlags)) continue;
          const FT_GlyphSlot g = face->glyph;
          for (unsigned r = 0; r < g->bitmap.rows; ++r) {
            const int yy = o.baseline - g->bitmap_top + static_cast<int>(r);
            if (yy < 0 || yy >= kHeight) continue;
            for (unsigned c = 0; c < g->bitmap.width; ++c) {
              const int xx = x + g->bitmap_left + static_cast<int>(c);
              const int a = g->bitmap.buffer[r * static_cast<unsigned>(g->bitmap.pitch) + c];
              if (xx < 0 || xx >= kWidth || a == 0) continue;
              unsigned char* d = frame.pixels.data() + yy * kPitch + xx * 3;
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

}  // namespace labelset

#endif  // BENCH_LABELSET_H
