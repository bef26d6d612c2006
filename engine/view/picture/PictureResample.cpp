/*
 * PictureResample.cpp — see sde/PictureResample.h.  AGG's pipeline: the
 * destination quadrilateral is mapped onto the source rectangle by a
 * perspective transform, spans come through the 2 × 2 bilinear filter
 * (256 sub-pixel steps, 14-bit weights, not normalised, half-pixel offset,
 * edge pixels repeated outside the picture) and the anti-aliased scanline
 * rasteriser fills the picture area.
 */
#include "sde/PictureResample.h"

// AGG's perspective header defines some members out of line, and the view
// transform's source already holds them in this library; here they take
// other names (this file never calls them), so the library links once.
#include <agg_trans_affine.h>
#define multiply_inv picture_multiply_inv
#define premultiply_inv picture_premultiply_inv
#define translation picture_translation
#define scaling picture_scaling
#define scaling_abs picture_scaling_abs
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
#include <agg_rendering_buffer.h>
#include <agg_scanline_u.h>
#include <agg_span_allocator.h>
#include <agg_span_image_filter_rgb.h>

#include <cstdlib>

namespace sde {

namespace {

typedef agg::pixfmt_bgr24 PixFmt;
typedef agg::image_accessor_clone<PixFmt> Accessor;
typedef agg::span_interpolator_persp_lerp<> Interpolator;
typedef agg::span_image_filter_rgb_2x2<Accessor, Interpolator> SpanGen;

bool Usable24(const tagUIDRAW* p) {
  return p && p->pixels && p->bpp == 24 && p->width > 0 && p->height > 0 &&
         std::abs(p->pitch) >= p->width * 3;
}

const agg::image_filter_lut& BilinearLut() {
  static const agg::image_filter_lut lut(agg::image_filter_bilinear(), false);
  return lut;
}

void DrawIntoArea(tagUIDRAW* target, const tagRECT_I& area, const tagUIDRAW* source) {
  const int w = source->width, h = source->height;
  const double quad[8] = {double(area.left),  double(area.bottom), double(area.right), double(area.bottom),
                          double(area.right), double(area.top),    double(area.left),  double(area.top)};
  // Source row 0 (the bottom row in memory) lands on the bottom edge.
  Interpolator interpolator(quad, 0, 0, w, h);
  if (!interpolator.is_valid()) return;

  agg::rendering_buffer srcBuf(PixelMemoryStart(*source), w, h, std::abs(source->pitch));
  PixFmt srcFmt(srcBuf);
  Accessor accessor(srcFmt);
  SpanGen spans(accessor, interpolator, const_cast<agg::image_filter_lut&>(BilinearLut()));

  agg::rendering_buffer dstBuf(PixelMemoryStart(*target), target->width, target->height, target->pitch);
  PixFmt dstFmt(dstBuf);
  agg::renderer_base<PixFmt> base(dstFmt);

  agg::rasterizer_scanline_aa<> ras;
  ras.clip_box(0, 0, target->width, target->height);
  ras.move_to(area.left << agg::poly_subpixel_shift, area.top << agg::poly_subpixel_shift);
  ras.line_to(area.right << agg::poly_subpixel_shift, area.top << agg::poly_subpixel_shift);
  ras.line_to(area.right << agg::poly_subpixel_shift, area.bottom << agg::poly_subpixel_shift);
  ras.line_to(area.left << agg::poly_subpixel_shift, area.bottom << agg::poly_subpixel_shift);
  ras.close_polygon();

  agg::scanline_u8 scanline;
  agg::span_allocator<agg::rgba8> allocator;
  agg::render_scanlines_aa(ras, scanline, base, allocator, spans);
}

/* Coordinates far outside any screen would overflow the rasteriser's
 * 24.8 fixed point; such rectangles are not drawn. */
bool InRasterRange(int v) { return v > -(1 << 22) && v < (1 << 22); }

}  // namespace

bool GetPictureArea(int width, int height, int left, int top, int right, int bottom, int mode, tagRECT_I& area) {
  if (width <= 0 || height <= 0) return false;
  const int w = right - left, h = bottom - top;
  const float sx = static_cast<float>(w) / static_cast<float>(width);
  const float sy = static_cast<float>(h) / static_cast<float>(height);
  switch (mode) {
    case EN_CROSS_STRETCH:
      area = tagRECT_I{left, top, right, bottom};
      return true;
    case EN_CROSS_FIT:
      if (sx < sy) {
        area = tagRECT_I{left, top, right, top + static_cast<int>(static_cast<float>(height) * sx)};
      } else {
        const int a = static_cast<int>(static_cast<float>(width) * sy);
        area = tagRECT_I{left + w / 2 - a / 2, top, left + w / 2 + a / 2, bottom};
      }
      return true;
    case EN_CROSS_FIT_CENTRE:
      if (sx < sy) {
        const int g = static_cast<int>(static_cast<float>(height) * sx);
        area = tagRECT_I{left, top + h / 2 - g / 2, right, top + h / 2 + g / 2};
      } else {
        const int g = static_cast<int>(static_cast<float>(width) * sy);
        area = tagRECT_I{left + w / 2 - g / 2, top, left + w / 2 + g / 2, bottom};
      }
      return true;
    default:
      return false;
  }
}

void DrawCrossImage(tagUIDRAW* target, int left, int top, int right, int bottom, const tagUIDRAW* source,
                    int mode) {
  if (!Usable24(target) || !Usable24(source)) return;
  if (!InRasterRange(left) || !InRasterRange(top) || !InRasterRange(right) || !InRasterRange(bottom)) return;
  tagRECT_I area;
  if (!GetPictureArea(source->width, source->height, left, top, right, bottom, mode, area)) return;
  // A picture area without width or height has no transform.
  if (area.right <= area.left || area.bottom <= area.top) return;
  DrawIntoArea(target, area, source);
}

void DrawExpandImage(tagUIDRAW* target, int left, int top, int right, int bottom, const tagUIDRAW* source) {
  DrawCrossImage(target, left, top, right, bottom, source, EN_CROSS_FIT);
}

}  // namespace sde
