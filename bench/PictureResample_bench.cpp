/*
 * PictureResample_bench — a 240 × 160 junction picture scaled into the whole
 * 240 × 320 screen by DrawExpandImage, beside the same AGG pipeline (the
 * perspective interpolator, the 2 × 2 bilinear filter, the scanline
 * rasteriser) called directly on the same picture and area.
 */
#include <benchmark/benchmark.h>

// AGG's perspective header defines some members out of line; this program
// links the engine, which holds them, so they take other names here.
#include <agg_trans_affine.h>
// agg_trans_affine.h is already included above, so its include guard keeps these macros away from
// its own members of the same names; only the perspective headers are renamed.
#define multiply_inv bench_multiply_inv
#define premultiply_inv bench_premultiply_inv
#define translation bench_translation
#define scaling bench_scaling
#define scaling_abs bench_scaling_abs
#include <agg_span_interpolator_persp.h>
#include <agg_trans_perspective.h>
#undef multiply_inv
#undef premultiply_inv
#undef translation
#undef scaling
#undef scaling_abs

#include <agg_image_accessors.h>
#include <agg_image_filters.h>
#include <agg_pixfmt_rgb.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_scanline_u.h>
#include <agg_span_allocator.h>
#include <agg_span_image_filter_rgb.h>

#include <cstdint>
#include <vector>

#include "PeerRatio.h"
#include "sde/PictureResample.h"

namespace {

const int kPicW = 240, kPicH = 160, kScreenW = 240, kScreenH = 320;

// Bytes per picture row, rounded up to a multiple of four: 240 × 3 = 720 stays 720, while a width
// of 241 would give 723 and round to 724.
const int kStride = (kPicW * 3 + 3) & ~3;

struct Scene {
  int stride = kStride;
  std::vector<uint8_t> picture, screen;
  Scene() : picture(static_cast<size_t>(kStride) * kPicH), screen(static_cast<size_t>(kScreenW) * kScreenH * 3) {
    // Fills the colour bytes only, so any row padding stays zero; x runs to 719, and the cast
    // keeps the low 8 bits of x ^ y.
    for (int y = 0; y < kPicH; ++y)
      for (int x = 0; x < kPicW * 3; ++x) picture[static_cast<size_t>(y) * stride + x] = static_cast<uint8_t>(x ^ y);
  }
};

// The scene is built before the loop, so allocating and filling the buffers is not timed.
void Expand(benchmark::State& state) {
  Scene s;
  sde::tagUIDRAW src{kPicW, kPicH, 24, s.stride, s.picture.data()};
  sde::tagUIDRAW dst{kScreenW, kScreenH, 24, kScreenW * 3, s.screen.data()};
  for (auto _ : state) {
    sde::DrawExpandImage(&dst, 0, 0, kScreenW, kScreenH, &src);
    benchmark::DoNotOptimize(s.screen.data());
  }
  state.SetItemsProcessed(state.iterations());
}

void PlainAgg(benchmark::State& state) {
  Scene s;
  // The area DrawExpandImage picks: full width, height 160 × 1.0 from the top.
  const int x0 = 0, x1 = kScreenW, yt = 0, yb = kPicH * kScreenW / kPicW;
  // Built once, outside the timed loop; false leaves the filter weights unnormalised.
  static const agg::image_filter_lut lut(agg::image_filter_bilinear(), false);
  for (auto _ : state) {
    // The corners start at the bottom left, and the interpolator pairs the first two with source y
    // 0. Picture row 0 therefore lands at screen y 160 and the last row at the top.
    const double quad[8] = {double(x0), double(yb), double(x1), double(yb),
                            double(x1), double(yt), double(x0), double(yt)};
    // From here on everything is rebuilt each iteration, so the AGG setup counts in the peer's
    // time.
    agg::span_interpolator_persp_lerp<> inter(quad, 0, 0, kPicW, kPicH);
    agg::rendering_buffer srcBuf(s.picture.data(), kPicW, kPicH, s.stride);
    agg::pixfmt_bgr24 srcFmt(srcBuf);
    // Repeats the edge pixels when the 2 × 2 filter samples beyond the picture.
    agg::image_accessor_clone<agg::pixfmt_bgr24> acc(srcFmt);
    agg::span_image_filter_rgb_2x2<agg::image_accessor_clone<agg::pixfmt_bgr24>, agg::span_interpolator_persp_lerp<>>
        spans(acc, inter, const_cast<agg::image_filter_lut&>(lut));
    agg::rendering_buffer dstBuf(s.screen.data(), kScreenW, kScreenH, kScreenW * 3);
    agg::pixfmt_bgr24 dstFmt(dstBuf);
    agg::renderer_base<agg::pixfmt_bgr24> base(dstFmt);
    agg::rasterizer_scanline_aa<> ras;
    ras.clip_box(0, 0, kScreenW, kScreenH);
    // The rasteriser takes coordinates with 8 fractional bits, so 240 becomes 61440.
    ras.move_to(x0 << 8, yt << 8);
    ras.line_to(x1 << 8, yt << 8);
    ras.line_to(x1 << 8, yb << 8);
    ras.line_to(x0 << 8, yb << 8);
    ras.close_polygon();
    agg::scanline_u8 sl;
    agg::span_allocator<agg::rgba8> alloc;
    agg::render_scanlines_aa(ras, sl, base, alloc, spans);
    benchmark::DoNotOptimize(s.screen.data());
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(Expand);
BENCHMARK(PlainAgg);

}  // namespace

// The pair holds the names registered above, so renaming a benchmark means changing it here too.
int main(int argc, char** argv) { return peerratio::Main(argc, argv, {{"Expand", "PlainAgg"}}); }
