// Full-screen (240 × 320) block transfers at 16 (565) and 32 bits: the
// per-frame work of the GUI framework's screen updates, transitions, icons
// and overlays.  Each benchmark runs the GDI call and its peer doing the
// same work on the same input, alternately in one loop:
//   - pixman called directly, for what pixman has (copies, nearest-scaled
//     copies, constant and per-pixel alpha, solid fills), its images made
//     once outside the loop;
//   - a plain C loop over the pixels for the colour key and the raster
//     operations, and memcpy per row for the plain copy.
// Reported per frame: the median of each side (ours_us, peer_us) and their
// ratio (ours / peer; above 1 = slower); the Time column is ours.
// Run: build/bin/Gdi_bench (Release build for figures).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include <pixman.h>

#include "platform/Gdi.h"
#include "platform/testing/Dib.h"

namespace {

const int kW = 240, kH = 320;

// A DIB section selected into a memory DC, filled with a fixed pattern; for
// 32 bits the pattern is premultiplied (colour ≤ alpha), with fully
// transparent and fully opaque runs.
struct Dib {
  Dib(int w, int h, int bits) : w(w), h(h), bits(bits) {
    void* p = nullptr;
    bmp = platform::testing::MakeDib(w, h, bits, &p);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bmp);
    px = static_cast<uint8_t*>(p);
    stride = ((w * bits + 31) / 32) * 4;
    for (int i = 0; i < stride * h; ++i) px[i] = static_cast<uint8_t>(i * 31 + (i >> 7));
    if (bits == 32) {
      for (int i = 0; i < w * h; ++i) {
        uint8_t* q = px + 4 * i;
        uint8_t a = (i / 7) % 3 == 0 ? 0 : (i / 7) % 3 == 1 ? 255 : q[3];
        for (int c = 0; c < 3; ++c) q[c] = static_cast<uint8_t>(q[c] * a / 255);
        q[3] = a;
      }
    }
  }
  ~Dib() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bmp);
  }
  // The same pixels for pixman (the alpha ignored unless alpha is true).
  pixman_image_t* Image(bool alpha = true) const {
    pixman_format_code_t f = bits == 16 ? PIXMAN_r5g6b5 : alpha ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8;
    return pixman_image_create_bits(f, w, h, reinterpret_cast<uint32_t*>(px), stride);
  }
  int w, h, bits;
  HBITMAP bmp;
  HDC dc;
  HGDIOBJ old;
  uint8_t* px;
  int stride;
};

struct Images {
  std::vector<pixman_image_t*> all;
  pixman_image_t* Add(pixman_image_t* i) {
    all.push_back(i);
    return i;
  }
  ~Images() {
    for (auto* i : all) pixman_image_unref(i);
  }
};

double Median(std::vector<double>& v) {
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

// Times one call of each side per iteration, alternating which goes first.
template <class Ours, class Peer>
void Paired(benchmark::State& state, Ours ours, Peer peer) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> a, b;
  bool oursFirst = true;
  for (auto _ : state) {
    Clock::time_point t0 = Clock::now();
    if (oursFirst) {
      ours();
    } else {
      peer();
    }
    Clock::time_point t1 = Clock::now();
    if (oursFirst) {
      peer();
    } else {
      ours();
    }
    Clock::time_point t2 = Clock::now();
    double first = std::chrono::duration<double, std::micro>(t1 - t0).count();
    double second = std::chrono::duration<double, std::micro>(t2 - t1).count();
    double us = oursFirst ? first : second, peerUs = oursFirst ? second : first;
    a.push_back(us);
    b.push_back(peerUs);
    state.SetIterationTime(us * 1e-6);
    oursFirst = !oursFirst;
  }
  if (a.empty()) return;
  double ma = Median(a), mb = Median(b);
  state.counters["ours_us"] = ma;
  state.counters["peer_us"] = mb;
  state.counters["ratio"] = mb > 0 ? ma / mb : 0;
}

pixman_image_t* SolidMask(Images& keep, int alpha) {
  pixman_color_t c{0, 0, 0, static_cast<uint16_t>(alpha * 257)};
  return keep.Add(pixman_image_create_solid_fill(&c));
}

// The whole screen (rows without a gap: one block), or a 200 × 280 window
// inside it (row by row).  Args: bits, whole screen.
struct Block {
  explicit Block(bool whole) : x(whole ? 0 : 20), y(whole ? 0 : 20), w(whole ? kW : 200), h(whole ? kH : 280) {}
  int x, y, w, h;
};

void BM_BitBlt(benchmark::State& state) {
  int bits = static_cast<int>(state.range(0));
  Block b(state.range(1) != 0);
  Dib src(kW, kH, bits), dst(kW, kH, bits), peer(kW, kH, bits);
  Images keep;
  pixman_image_t* si = keep.Add(src.Image());
  pixman_image_t* pi = keep.Add(peer.Image());
  Paired(
      state, [&] { BitBlt(dst.dc, b.x, b.y, b.w, b.h, src.dc, b.x, b.y, SRCCOPY); },
      [&] { pixman_image_composite32(PIXMAN_OP_SRC, si, nullptr, pi, b.x, b.y, 0, 0, b.x, b.y, b.w, b.h); });
}
BENCHMARK(BM_BitBlt)->ArgNames({"bits", "whole"})->Args({16, 1})->Args({32, 1})->Args({16, 0})->Args({32, 0})
    ->UseManualTime();

void BM_BitBltVsMemcpy(benchmark::State& state) {
  int bits = static_cast<int>(state.range(0));
  Block b(state.range(1) != 0);
  Dib src(kW, kH, bits), dst(kW, kH, bits), peer(kW, kH, bits);
  size_t offset = static_cast<size_t>(b.x) * bits / 8, bytes = static_cast<size_t>(b.w) * bits / 8;
  Paired(
      state, [&] { BitBlt(dst.dc, b.x, b.y, b.w, b.h, src.dc, b.x, b.y, SRCCOPY); },
      [&] {
        for (int y = b.y; y < b.y + b.h; ++y)
          std::memcpy(peer.px + y * peer.stride + offset, src.px + y * src.stride + offset, bytes);
        benchmark::ClobberMemory();
      });
}
BENCHMARK(BM_BitBltVsMemcpy)->ArgNames({"bits", "whole"})->Args({16, 1})->Args({32, 1})->Args({16, 0})
    ->Args({32, 0})->UseManualTime();

// 32-bit picture onto the 565 screen.
void BM_BitBlt32To565(benchmark::State& state) {
  Dib src(kW, kH, 32), dst(kW, kH, 16), peer(kW, kH, 16);
  Images keep;
  pixman_image_t* si = keep.Add(src.Image());
  pixman_image_t* pi = keep.Add(peer.Image());
  Paired(
      state, [&] { BitBlt(dst.dc, 0, 0, kW, kH, src.dc, 0, 0, SRCCOPY); },
      [&] { pixman_image_composite32(PIXMAN_OP_SRC, si, nullptr, pi, 0, 0, 0, 0, 0, 0, kW, kH); });
}
BENCHMARK(BM_BitBlt32To565)->UseManualTime();

// A picture stretched to the full screen, nearest sample: half the size
// (each row drawn twice) or one and a half times it (no row repeats).
// Args: bits, source width (height in the screen's proportion).
void BM_StretchBlt(benchmark::State& state) {
  int bits = static_cast<int>(state.range(0)), sw = static_cast<int>(state.range(1)), sh = sw * kH / kW;
  Dib src(sw, sh, bits), dst(kW, kH, bits), peer(kW, kH, bits);
  Images keep;
  pixman_image_t* si = keep.Add(src.Image());
  pixman_image_t* pi = keep.Add(peer.Image());
  pixman_transform_t t;
  pixman_transform_init_scale(&t, pixman_double_to_fixed(static_cast<double>(sw) / kW),
                              pixman_double_to_fixed(static_cast<double>(sh) / kH));
  pixman_image_set_transform(si, &t);
  pixman_image_set_filter(si, PIXMAN_FILTER_NEAREST, nullptr, 0);
  Paired(
      state, [&] { StretchBlt(dst.dc, 0, 0, kW, kH, src.dc, 0, 0, sw, sh, SRCCOPY); },
      [&] { pixman_image_composite32(PIXMAN_OP_SRC, si, nullptr, pi, 0, 0, 0, 0, 0, 0, kW, kH); });
}
BENCHMARK(BM_StretchBlt)->ArgNames({"bits", "srcw"})->Args({16, kW / 2})->Args({32, kW / 2})->Args({16, kW * 3 / 2})
    ->Args({32, kW * 3 / 2})->UseManualTime();

// Constant alpha 160 over the whole screen (the source's own alpha unused).
void BM_AlphaBlendConstant(benchmark::State& state) {
  int bits = static_cast<int>(state.range(0));
  Dib src(kW, kH, bits), dst(kW, kH, bits), peer(kW, kH, bits);
  Images keep;
  pixman_image_t* si = keep.Add(src.Image(/*alpha=*/false));
  pixman_image_t* pi = keep.Add(peer.Image());
  pixman_image_t* mask = SolidMask(keep, 160);
  BLENDFUNCTION bf{AC_SRC_OVER, 0, 160, 0};
  Paired(
      state, [&] { AlphaBlend(dst.dc, 0, 0, kW, kH, src.dc, 0, 0, kW, kH, bf); },
      [&] { pixman_image_composite32(PIXMAN_OP_OVER, si, mask, pi, 0, 0, 0, 0, 0, 0, kW, kH); });
}
BENCHMARK(BM_AlphaBlendConstant)->ArgName("bits")->Arg(16)->Arg(32)->UseManualTime();

// A premultiplied 32-bit overlay onto a 565 or 32-bit target, constant
// alpha 255 (args: target bits, constant alpha).
void BM_AlphaBlendPerPixel(benchmark::State& state) {
  int bits = static_cast<int>(state.range(0)), k = static_cast<int>(state.range(1));
  Dib src(kW, kH, 32), dst(kW, kH, bits), peer(kW, kH, bits);
  Images keep;
  pixman_image_t* si = keep.Add(src.Image());
  pixman_image_t* pi = keep.Add(peer.Image());
  pixman_image_t* mask = k < 255 ? SolidMask(keep, k) : nullptr;
  BLENDFUNCTION bf{AC_SRC_OVER, 0, static_cast<BYTE>(k), AC_SRC_ALPHA};
  Paired(
      state, [&] { AlphaBlend(dst.dc, 0, 0, kW, kH, src.dc, 0, 0, kW, kH, bf); },
      [&] { pixman_image_composite32(PIXMAN_OP_OVER, si, mask, pi, 0, 0, 0, 0, 0, 0, kW, kH); });
}
BENCHMARK(BM_AlphaBlendPerPixel)->ArgNames({"bits", "alpha"})->Args({16, 255})->Args({32, 255})->Args({16, 128})
    ->Args({32, 128})->UseManualTime();

// Colour key: every pixel but the key's colour is copied.  The pattern holds
// the key in one pixel of eight.
template <class T>
void KeyLoop(const Dib& src, Dib& dst, T key, T colourMask) {
  for (int y = 0; y < kH; ++y) {
    const T* s = reinterpret_cast<const T*>(src.px + y * src.stride);
    T* d = reinterpret_cast<T*>(dst.px + y * dst.stride);
    for (int x = 0; x < kW; ++x)
      if ((s[x] & colourMask) != key) d[x] = s[x];
  }
  benchmark::ClobberMemory();
}

void BM_TransparentBlt(benchmark::State& state) {
  int bits = static_cast<int>(state.range(0));
  Dib src(kW, kH, bits), dst(kW, kH, bits), peer(kW, kH, bits);
  // Key colour: magenta, at full precision of the format.
  uint32_t key = bits == 16 ? 0xF81Fu : 0xFF00FFu;
  for (int i = 0; i < kW * kH; i += 8) {
    if (bits == 16) {
      reinterpret_cast<uint16_t*>(src.px)[i] = static_cast<uint16_t>(key);
    } else {
      reinterpret_cast<uint32_t*>(src.px)[i] = 0xFF000000u | key;
    }
  }
  Paired(
      state, [&] { TransparentBlt(dst.dc, 0, 0, kW, kH, src.dc, 0, 0, kW, kH, RGB(255, 0, 255)); },
      [&] {
        if (bits == 16) {
          KeyLoop<uint16_t>(src, peer, static_cast<uint16_t>(key), 0xFFFF);
        } else {
          KeyLoop<uint32_t>(src, peer, key, 0xFFFFFFu);
        }
      });
}
BENCHMARK(BM_TransparentBlt)->ArgName("bits")->Arg(16)->Arg(32)->UseManualTime();

// SRCINVERT, the raster operation of cursors and selections.
template <class T>
void XorLoop(const Dib& src, Dib& dst) {
  for (int y = 0; y < kH; ++y) {
    const T* s = reinterpret_cast<const T*>(src.px + y * src.stride);
    T* d = reinterpret_cast<T*>(dst.px + y * dst.stride);
    for (int x = 0; x < kW; ++x) d[x] ^= s[x];
  }
  benchmark::ClobberMemory();
}

void BM_BitBltSrcInvert(benchmark::State& state) {
  int bits = static_cast<int>(state.range(0));
  Dib src(kW, kH, bits), dst(kW, kH, bits), peer(kW, kH, bits);
  Paired(
      state, [&] { BitBlt(dst.dc, 0, 0, kW, kH, src.dc, 0, 0, SRCINVERT); },
      [&] {
        if (bits == 16) {
          XorLoop<uint16_t>(src, peer);
        } else {
          XorLoop<uint32_t>(src, peer);
        }
      });
}
BENCHMARK(BM_BitBltSrcInvert)->ArgName("bits")->Arg(16)->Arg(32)->UseManualTime();

// A solid brush over the whole screen.
void BM_PatBlt(benchmark::State& state) {
  int bits = static_cast<int>(state.range(0));
  Dib dst(kW, kH, bits), peer(kW, kH, bits);
  HBRUSH brush = CreateSolidBrush(RGB(0x30, 0x60, 0x90));
  HGDIOBJ old = SelectObject(dst.dc, brush);
  uint32_t value = bits == 16 ? ((0x30 >> 3) << 11 | (0x60 >> 2) << 5 | (0x90 >> 3)) : 0xFF306090u;
  Paired(
      state, [&] { PatBlt(dst.dc, 0, 0, kW, kH, PATCOPY); },
      [&] {
        pixman_fill(reinterpret_cast<uint32_t*>(peer.px), peer.stride / 4, bits, 0, 0, kW, kH, value);
        benchmark::ClobberMemory();
      });
  SelectObject(dst.dc, old);
  DeleteObject(brush);
}
BENCHMARK(BM_PatBlt)->ArgName("bits")->Arg(16)->Arg(32)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
