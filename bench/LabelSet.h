/*
 * LabelSet.h — the text workload shared by the text benchmarks: a fixed set
 * of map labels and UI strings (Chinese and Latin) at 12–24 px, drawn into a
 * 240 × 320 24-bit frame; the two peers that draw it with FreeType (alone,
 * and through FreeType's own cache subsystem: measure by advance sum,
 * place, blend coverage in 24 bits); and the side-by-side timing that runs
 * a benchmark's side and its peers in one loop.
 * Strings are UTF-32 wchar_t; the UI font is read from FONTS_UI_FONT.
 * Used by CSdeFont_bench and FtFontText_bench on their main thread.
 */
#ifndef BENCH_LABELSET_H
#define BENCH_LABELSET_H

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H
#include FT_MODULE_H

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

// Blends one 8-bit coverage bitmap in dark grey, its top-left corner at
// (left, top) of the frame, clipped to the frame.
inline void BlendCoverage(Frame& frame, const unsigned char* buffer, int pitch, int width, int rows, int left,
                          int top) {
  const unsigned char color[3] = {0x20, 0x20, 0x20};
  for (int r = 0; r < rows; ++r) {
    const int yy = top + r;
    if (yy < 0 || yy >= kHeight) continue;
    for (int c = 0; c < width; ++c) {
      const int xx = left + c;
      const int a = buffer[r * pitch + c];
      if (xx < 0 || xx >= kWidth || a == 0) continue;
      unsigned char* d = frame.pixels.data() + yy * kPitch + xx * 3;
      for (int k = 0; k < 3; ++k) d[k] = static_cast<unsigned char>(d[k] + ((a * (color[k] - d[k])) >> 8));
    }
  }
}

// FreeType on its own, nothing kept between glyphs: a library and the UI
// font's face.  face is null when the font is missing.
struct FreeTypeFace {
  FreeTypeFace() {
    if (FontData().empty() || FT_Init_FreeType(&lib) != 0) return;
    if (FT_New_Memory_Face(lib, FontData().data(), static_cast<FT_Long>(FontData().size()), 0, &face) != 0)
      face = nullptr;
  }
  ~FreeTypeFace() {
    if (face) FT_Done_Face(face);
    if (lib) FT_Done_FreeType(lib);
  }
  FreeTypeFace(const FreeTypeFace&) = delete;
  FreeTypeFace& operator=(const FreeTypeFace&) = delete;
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
};

// One frame with FreeType alone: every label at every size, each glyph
// loaded to measure and loaded and rendered again to draw. loadFlags: the
// FT_LOAD_* flags of the library measured against (FT_LOAD_RENDER is added
// for drawing). firstY: the row counter's start; it steps 7 per label.
// place(face, width, y) gives the label's origin from its advance-sum width
// and the row counter, the face set to the current size.
template <class Place>
void DrawFrameWithFreeType(FT_Face face, FT_Int32 loadFlags, int firstY, Place place, Frame& frame) {
  const FT_Int32 drawFlags = FT_LOAD_RENDER | loadFlags;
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
        BlendCoverage(frame, g->bitmap.buffer, g->bitmap.pitch, static_cast<int>(g->bitmap.width),
                      static_cast<int>(g->bitmap.rows), x + g->bitmap_left, o.baseline - g->bitmap_top);
        x += static_cast<int>((g->advance.x + 63) >> 6);
      }
      y += 7;
    }
  }
}

// FreeType with its own cache subsystem, set up as its documentation
// describes: a cache manager that opens the UI font's face on request and
// keeps it with up to four sizes (the four label sizes) within 2 MiB (the
// font library's glyph cache limit), a charmap cache from character to
// glyph index, and a small-bitmap cache of rendered glyphs that keeps the
// glyphs from frame to frame.  A frame holds the cache nodes of the glyphs
// it looks up and releases them at its end (EndFrame).
// The library's allocations are zeroed: FreeType 2.12's cache manager
// leaves its weight count uninitialised, and from a recycled heap block it
// starts far past any limit, so every new node flushed all the others and
// every glyph was rendered again (measured: slower than no cache at all).
// ok() is false when the font is missing.
class FreeTypeCache {
 public:
  FreeTypeCache() {
    if (FontData().empty() || FT_New_Library(&memory_, &lib_) != 0) return;
    FT_Add_Default_Modules(lib_);
    FT_Set_Default_Properties(lib_);
    if (FTC_Manager_New(lib_, 1, static_cast<FT_UInt>(std::size(kSizes)), 2u << 20, &OpenFace, nullptr,
                        &manager_) != 0 ||
        FTC_CMapCache_New(manager_, &cmaps_) != 0 || FTC_SBitCache_New(manager_, &sbits_) != 0)
      return;
    ok_ = true;
  }
  ~FreeTypeCache() {
    EndFrame();
    if (manager_) FTC_Manager_Done(manager_);  // frees the caches and the face
    if (lib_) FT_Done_Library(lib_);
  }
  FreeTypeCache(const FreeTypeCache&) = delete;
  FreeTypeCache& operator=(const FreeTypeCache&) = delete;

  bool ok() const { return ok_; }

  // The face at px pixels, made the face's current size; null on failure.
  FT_Size Size(int px) {
    FTC_ScalerRec scaler{FaceId(), static_cast<FT_UInt>(px), static_cast<FT_UInt>(px), 1, 0, 0};
    FT_Size size = nullptr;
    return FTC_Manager_LookupSize(manager_, &scaler, &size) == 0 ? size : nullptr;
  }

  // The rendered glyph of character code at px pixels, or null; valid
  // until EndFrame.
  FTC_SBit Glyph(FT_ULong code, int px, FT_Int32 loadFlags) {
    FT_UInt index = FTC_CMapCache_Lookup(cmaps_, FaceId(), -1, code);
    FTC_ImageTypeRec type{FaceId(), static_cast<FT_UInt>(px), static_cast<FT_UInt>(px), loadFlags};
    FTC_SBit sbit = nullptr;
    FTC_Node node = nullptr;
    if (FTC_SBitCache_Lookup(sbits_, &type, index, &sbit, &node) != 0) return nullptr;
    held_.push_back(node);
    return sbit;
  }

  // Releases the nodes the frame's lookups hold.
  void EndFrame() {
    for (FTC_Node node : held_) FTC_Node_Unref(node, manager_);
    held_.clear();
  }

 private:
  static FTC_FaceID FaceId() { return reinterpret_cast<FTC_FaceID>(static_cast<uintptr_t>(1)); }
  static FT_Error OpenFace(FTC_FaceID, FT_Library lib, FT_Pointer, FT_Face* face) {
    return FT_New_Memory_Face(lib, FontData().data(), static_cast<FT_Long>(FontData().size()), 0, face);
  }
  static void* Alloc(FT_Memory, long size) { return std::calloc(1, static_cast<size_t>(size)); }
  static void Free(FT_Memory, void* block) { std::free(block); }
  static void* Realloc(FT_Memory, long, long size, void* block) {
    return std::realloc(block, static_cast<size_t>(size));  // FreeType zeroes what it adds
  }

  FT_MemoryRec_ memory_{nullptr, &Alloc, &Free, &Realloc};

  FT_Library lib_ = nullptr;
  FTC_Manager manager_ = nullptr;
  FTC_CMapCache cmaps_ = nullptr;
  FTC_SBitCache sbits_ = nullptr;
  std::vector<FTC_Node> held_;
  bool ok_ = false;
};

// One frame through FreeType's cache: the same labels, rules and blend as
// DrawFrameWithFreeType, measuring and drawing from the cached glyphs.
template <class Place>
void DrawFrameWithCache(FreeTypeCache& cache, FT_Int32 loadFlags, int firstY, Place place, Frame& frame) {
  int y = firstY;
  for (int px : kSizes) {
    FT_Size size = cache.Size(px);
    if (!size) continue;
    for (const wchar_t* label : kLabels) {
      int w = 0;
      for (const wchar_t* p = label; *p; ++p)
        if (FTC_SBit g = cache.Glyph(static_cast<FT_ULong>(*p), px, loadFlags)) w += g->xadvance;
      const Origin o = place(size->face, w, y);
      int x = o.x;
      for (const wchar_t* p = label; *p && x < kWidth; ++p) {
        FTC_SBit g = cache.Glyph(static_cast<FT_ULong>(*p), px, loadFlags);
        if (!g) continue;
        BlendCoverage(frame, g->buffer, g->pitch, g->width, g->height, x + g->left, o.baseline - g->top);
        x += g->xadvance;
      }
      y += 7;
    }
  }
  cache.EndFrame();
}

// One side of a side-by-side measurement: a name for its counters and one
// frame of its work.
struct Side {
  const char* name;
  std::function<void()> frame;
};

// Runs our frame and each peer's frame once per iteration, the starting
// side rotating, and reports per frame the median time of each side in
// microseconds ("ours_us", "<peer>_us") and ours / peer for each peer
// ("<peer>_ratio"; above 1 = slower).  The Time column is ours; items
// processed are our glyphs.
inline void SideBySide(benchmark::State& state, const std::function<void()>& ours, const std::vector<Side>& peers) {
  using Clock = std::chrono::steady_clock;
  const size_t sides = peers.size() + 1;
  std::vector<std::vector<double>> times(sides);
  size_t first = 0;
  for (auto _ : state) {
    double oursUs = 0;
    for (size_t i = 0; i < sides; ++i) {
      const size_t side = (first + i) % sides;
      const Clock::time_point t0 = Clock::now();
      if (side == 0) {
        ours();
      } else {
        peers[side - 1].frame();
      }
      const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
      times[side].push_back(us);
      if (side == 0) oursUs = us;
    }
    state.SetIterationTime(oursUs * 1e-6);
    first = (first + 1) % sides;
  }
  state.SetItemsProcessed(state.iterations() * GlyphsPerFrame());
  if (times[0].empty()) return;
  auto median = [](std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
  };
  const double oursUs = median(times[0]);
  state.counters["ours_us"] = oursUs;
  for (size_t p = 0; p < peers.size(); ++p) {
    const double peerUs = median(times[p + 1]);
    state.counters[std::string(peers[p].name) + "_us"] = peerUs;
    state.counters[std::string(peers[p].name) + "_ratio"] = peerUs > 0 ? oursUs / peerUs : 0;
  }
}

}  // namespace labelset

#endif  // BENCH_LABELSET_H
