/*
 * Compass.cpp — the compass rose: a needle turned in 15-degree steps
 * towards north and an "N" in AGG's vector font.
 */
#include <agg_conv_stroke.h>
#include <agg_conv_transform.h>
#include <agg_gsv_text.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_rgb.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_scanline_u.h>
#include <agg_trans_affine.h>

#include "sde/CMapViewDrawer.h"
#include "view/state/CMapViewState.h"

namespace sde {
namespace {

/* A colour component given as a 16.16 fraction, as a byte. */
int Byte16(int v) { return static_cast<int>((static_cast<int64_t>(v) * 255 + 32768) / 65536); }

}  // namespace

int CMapViewDrawer::CompassNeedleIndex(double mapAngle) {
  const int n = static_cast<int>(mapAngle * (1.0 / 15) + 0.5);
  return n > 23 || n < 0 ? 0 : n;
}

int CMapViewDrawer::DrawCompass() {
  if (!m_pState || !m_pState->m_bShowCompass) return 0;
  return DrawCompassAt(m_pState->m_compassPos, m_t.GetDrawAngle(), m_pState->m_bDay);
}

int CMapViewDrawer::DrawCompassAt(tagMPOINT pos, double mapAngle, int day) {
  agg::rendering_buffer* buf = AttachTarget();
  if (!buf) return 0;
  tagMPOINT needle[4];
  RotateCompassNeedle(CompassNeedleIndex(mapAngle) * 15.0, needle);
  agg::path_storage path;
  path.move_to(needle[0].x + pos.x, needle[0].y + pos.y);
  for (int i = 1; i < 4; ++i) path.line_to(needle[i].x + pos.x, needle[i].y + pos.y);
  path.line_to(needle[0].x + pos.x, needle[0].y + pos.y);

  agg::pixfmt_bgr24 pf(*buf);
  agg::renderer_base<agg::pixfmt_bgr24> rb(pf);
  agg::rasterizer_scanline_aa<> ras;
  agg::scanline_u8 sl;
  const int alpha = Byte16(static_cast<int>(0.3 * 65536));
  const int fill = day ? 255 : 0, ink = day ? 0 : 255;

  ras.add_path(path);
  agg::render_scanlines_aa_solid(ras, sl, rb, agg::rgba8(fill, fill, fill, alpha));

  agg::conv_stroke<agg::path_storage> outline(path);
  outline.width(2.0);
  ras.reset();
  ras.add_path(outline);
  agg::render_scanlines_aa_solid(ras, sl, rb, agg::rgba8(ink, ink, ink, 255));

  // The vector font draws y upwards; mirroring the box about its vertical
  // centre line turns the letter the right way round on the screen.
  const double parl[6] = {pos.x + 42.0,
                          static_cast<double>(pos.y),
                          static_cast<double>(pos.x),
                          static_cast<double>(pos.y),
                          static_cast<double>(pos.x),
                          pos.y + 42.0};
  agg::trans_affine mirror(pos.x, pos.y, pos.x + 42.0, pos.y + 42.0, parl);
  agg::gsv_text text;
  text.size(6);
  text.start_point(pos.x + 17, pos.y + 18);
  text.text("N");
  agg::conv_stroke<agg::gsv_text> letter(text);
  agg::conv_transform<agg::conv_stroke<agg::gsv_text>> shaped(letter, mirror);
  ras.reset();
  ras.add_path(shaped);
  agg::render_scanlines_aa_solid(ras, sl, rb, agg::rgba8(ink, ink, ink, 255));
  return 1;
}

}  // namespace sde
