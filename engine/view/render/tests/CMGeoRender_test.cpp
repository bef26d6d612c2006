/*
 * The geometry renderer: every line style against a plain AGG rendering
 * written here from the style rules, the stroke widths of the outlined
 * style, arrowheads, filled polygons with holes against Shapely's areas,
 * raster images and the image rectangle of a map rectangle.
 */
#include "sde/CMGeoRender.h"

#include <agg_conv_dash.h>
#include <agg_conv_stroke.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_rgb.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_scanline_u.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "view/render/CGeoRenderContext.h"
#include "view/render/tests/GeoTestView.h"

namespace sde {
/* Reaches the renderer's image rectangle computation. */
struct CMGeoRenderTestAccess {
  // Goes through a struct of its own so that the tests can call the computation directly, without
  // a view or a target.
  static tagRECT_SCA XyMapToPixel(int w, int h, const ST_GEO_RECT& visible, const ST_GEO_RECT& full) {
    tagRECT_SCA r;
    CMGeoRender::XyMapToPixel(w, h, visible, full, r);
    return r;
  }
};
}  // namespace sde

namespace {

using geotest::kH;
using geotest::kW;
using geotest::Picture;
using geotest::TestView;
using sde::CMGeoRender;
using sde::ST_GEO_PEN;
using sde::ST_GEO_PTXY;
using sde::tagMPOINT;

typedef agg::pixfmt_bgr24 PixFmt;
typedef agg::renderer_base<PixFmt> RenBase;

// The same byte order as the renderer's colours, red lowest. There is no clamping, so the tests
// must pass an alpha within 0..255.
agg::rgba8 Rgb(unsigned long c, int a) { return agg::rgba8(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, a); }

/* Plain AGG drawing of one polyline of view pixels. */
struct Plain {
  // The order of these three members matters: pf is built on buf and rb on pf, and members are
  // initialised in the order in which they are declared.
  agg::rendering_buffer buf;
  PixFmt pf;
  RenBase rb;
  explicit Plain(Picture& pic) : buf(pic.Pixels(), pic.w, pic.h, pic.w * 3), pf(buf), rb(pf) {}

  template <class Src>
  void Render(Src& src, unsigned long colour, int alpha) {
    // A new rasterizer for each path, so the reference drawing carries no state from one path to
    // the next.
    agg::rasterizer_scanline_aa<> ras;
    agg::scanline_u8 sl;
    ras.add_path(src);
    agg::render_scanlines_aa_solid(ras, sl, rb, Rgb(colour, alpha));
  }
  // The width goes to AGG as given. The renderer first cuts its widths to 16.16, which leaves
  // whole numbers unchanged, so the two can be compared exactly.
  void Stroke(const std::vector<tagMPOINT>& pts, double width, unsigned long colour, int alpha,
              std::vector<double> dashes = {}) {
    agg::path_storage path;
    path.move_to(pts[0].x, pts[0].y);
    for (size_t i = 1; i < pts.size(); ++i) path.line_to(pts[i].x, pts[i].y);
    // Solid lines get round caps and dashes butt caps, as in the renderer. A different cap would
    // change pixels at every line or dash end.
    if (dashes.empty()) {
      agg::conv_stroke<agg::path_storage> s(path);
      s.width(width);
      s.line_cap(agg::round_cap);
      s.line_join(agg::round_join);
      Render(s, colour, alpha);
    } else {
      agg::conv_dash<agg::path_storage> d(path);
      for (size_t i = 0; i + 1 < dashes.size(); i += 2) d.add_dash(dashes[i], dashes[i + 1]);
      agg::conv_stroke<agg::conv_dash<agg::path_storage>> s(d);
      s.width(width);
      s.line_cap(agg::butt_cap);
      s.line_join(agg::round_join);
      Render(s, colour, alpha);
    }
  }
  /* Arrowhead of a last segment pointing right (+x): tip 3w ahead, base
   * corners 1.5w to either side, truncated. */
  void ArrowRight(tagMPOINT p, int w, unsigned long fill, int alpha, double outline = 0, unsigned long oc = 0) {
    // For p = (200, 90) and w = 5 this is the tip (215, 90) with corners at y = 97 and y = 82, the
    // same points that ArrowTriangle gives for an angle of 0.
    agg::path_storage tri;
    tri.move_to(p.x + 3 * w, p.y);
    tri.line_to(p.x, static_cast<int>(p.y + 1.5 * w));
    tri.line_to(p.x, static_cast<int>(p.y - 1.5 * w));
    tri.close_polygon();
    Render(tri, fill, alpha);
    if (outline > 0) {
      agg::conv_stroke<agg::path_storage> s(tri);
      s.width(outline);
      s.line_cap(agg::round_cap);
      s.line_join(agg::round_join);
      Render(s, oc, alpha);
    }
  }
};

/* The style rules drawn plainly for one polyline ending with a segment
 * that points right. */
void PlainStyle(Picture& pic, const std::vector<tagMPOINT>& pts, int style, int w, unsigned long c0,
                unsigned long c1, int a) {
  Plain p(pic);
  // Border width by the renderer's own formula, written out again here so that a change to it
  // there shows up as a difference.
  const int f = w / 6 + 1;
  const double dw = w;
  switch (style) {
    case 0:
      if (w >= 2 * f) {
        p.Stroke(pts, w + f, c0, a);
        p.Stroke(pts, w - f, c1, a);
      } else {
        p.Stroke(pts, w, c1, a);
      }
      break;
    case 1:
      p.Stroke(pts, w, c1, a, {2 * dw, 2 * dw});
      break;
    case 2:
      p.Stroke(pts, w, c0, a);
      p.Stroke(pts, w, c1, a, {2 * dw, 2 * dw});
      break;
    case 3:
      p.Stroke(pts, w, c1, a, {dw, dw, 3 * dw, dw});
      break;
    case 4:
      p.Stroke(pts, w, c1, a);
      break;
    case 5:
      p.Stroke(pts, w, c1, a);
      p.ArrowRight(pts.back(), w, c1, a);
      break;
    case 6:
      // Widths 1 and 2 fall back to the plain arrow style.
      if (w < 3) return PlainStyle(pic, pts, 5, w, c0, c1, a);
      p.Stroke(pts, w + f, c0, a);
      // The head goes between the two strokes. Drawing it last would leave its outline visible
      // across the inner line.
      p.ArrowRight(pts.back(), w, c1, a, f, c0);
      p.Stroke(pts, w - f, c1, a);
      break;
    case 7:
      p.Stroke(pts, w, c1, a, {8 * dw, 2 * dw});
      break;
  }
}

class GeoRenderTest : public ::testing::Test {
 protected:
  void SetUp() override { sde::CMapView::Init(); }

  /* A renderer bound to the picture and the view. */
  void Bind(CMGeoRender& r, Picture& pic) {
    // The picture and the view are held by pointer, so both must live until the renderer has
    // drawn.
    r.Attach(&pic.target);
    r.AttachView(v.get());
  }
  /* Map points of view pixels, and the pixels the renderer will see. */
  std::vector<ST_GEO_PTXY> ToMap(const std::vector<tagMPOINT>& px, std::vector<tagMPOINT>* seen = nullptr) {
    std::vector<ST_GEO_PTXY> out;
    for (const tagMPOINT& p : px) {
      out.push_back(v.Map(p.x, p.y));
      // The expected drawing starts from these re-projected points and not from the requested
      // pixels, because the way through map units and back can shift a point.
      if (seen) seen->push_back(v.Pix(out.back()));
    }
    return out;
  }

  TestView v;
};

TEST_F(GeoRenderTest, EveryStyleEqualsPlainAggRendering) {
  // Segments far longer than the 5-pixel thinning step, all on screen; the
  // last one points right so the arrowhead is easy to write down.
  const std::vector<tagMPOINT> px = {{30, 250}, {70, 120}, {150, 90}, {200, 90}};
  std::vector<tagMPOINT> seen;
  const std::vector<ST_GEO_PTXY> map = ToMap(px, &seen);
  // ArrowRight knows only a head that points right. If projection tilted the last segment, the
  // comparison would fail for a reason that has nothing to do with the renderer.
  ASSERT_EQ(seen.back().y, seen[seen.size() - 2].y) << "last segment must stay horizontal";
  for (int style = 0; style <= 7; ++style) {
    // The widths reach the branches: 1 makes style 0 a single stroke, 1 and 2 turn style 6 into
    // style 5, 3 is the first real style 6, 5 has a border of 1 and 12 a border of 3.
    for (int w : {1, 2, 3, 5, 12}) {
      // At 128 overlapping strokes blend, so a missing, doubled or reordered stroke changes pixels
      // that full opacity might hide.
      for (int a : {255, 128}) {
        SCOPED_TRACE(::testing::Message() << "style " << style << " width " << w << " opacity " << a);
        ST_GEO_PEN pen = sde::MakeGeoPen(0x204080, 0x10C0F0, static_cast<uint8_t>(w), static_cast<uint8_t>(style));
        Picture got, want;
        CMGeoRender r;
        Bind(r, got);
        r.AttachPen(&pen);
        ASSERT_EQ(1, r.AddLine(map.data(), static_cast<int>(map.size())));
        ASSERT_EQ(1, r.DrawLine(a));
        PlainStyle(want, seen, style, w, pen.clrBorder, pen.clrLine, a);
        // No difference at all is allowed, since both sides feed the same geometry to the same
        // library.
        EXPECT_EQ(0, got.Diff(want));
        EXPECT_TRUE(got.GuardsIntact());
      }
    }
  }
}

/* A horizontal line along y = 100: rows covered in each colour at x = 120. */
struct RowCount {
  int border = 0, line = 0, other = 0;
};
RowCount CountRows(const Picture& pic, unsigned long c0, unsigned long c1) {
  RowCount n;
  // Looks at one column in the middle of the line, away from its caps. A row counts for a colour
  // only on an exact match; a partly covered row is blended and falls under other.
  for (int y = 80; y < 120; ++y) {
    const unsigned long c = pic.At(120, y);
    if (c == c0)
      ++n.border;
    else if (c == c1)
      ++n.line;
    else if (c != 0xFFFFFF)
      ++n.other;
  }
  return n;
}

TEST_F(GeoRenderTest, OutlinedStyleWidthsAndArrowStyleFallback) {
  const std::vector<ST_GEO_PTXY> map = ToMap({{20, 100}, {220, 100}});
  // The counts follow from the edges around y = 100. At width 12 the outer stroke spans 92.5 to
  // 107.5 and the inner one 95.5 to 104.5. That leaves rows 93, 94, 105 and 106 pure border, 96 to
  // 103 pure line, and the four half-covered rows 92, 95, 104 and 107 blended.
  struct Case {
    const char* legend;
    int width;
    int border, line, other;
  } cases[] = {
      {"w 5, f 1: border rows 97 and 102, line rows 98-101", 5, 2, 4, 0},
      {"w 1 < 2f: one stroke of 1 in the line colour, half on two rows", 1, 0, 0, 2},
      {"w 12, f 3: 15 under 9, edges blended", 12, 4, 8, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ST_GEO_PEN pen = sde::MakeGeoPen(0x0000FF, 0x00FF00, static_cast<uint8_t>(c.width), 0);
    Picture pic;
    CMGeoRender r;
    Bind(r, pic);
    r.AttachPen(&pen);
    r.AddLine(map.data(), 2);
    r.DrawLine(255);
    const RowCount n = CountRows(pic, pen.clrBorder, pen.clrLine);
    EXPECT_EQ(c.border, n.border);
    EXPECT_EQ(c.line, n.line);
    EXPECT_EQ(c.other, n.other);
  }
  // w = 1: no trace of the (red) border colour anywhere: every touched
  // pixel is white blended with green alone.
  ST_GEO_PEN thin = sde::MakeGeoPen(0x0000FF, 0x00FF00, 1, 0);
  Picture pic;
  CMGeoRender r;
  Bind(r, pic);
  r.AttachPen(&thin);
  r.AddLine(map.data(), 2);
  r.DrawLine(255);
  int touched = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const unsigned long c = pic.At(x, y);
      if (c == 0xFFFFFF) continue;
      ++touched;
      // Green over white lowers red and blue by the same amount and keeps green at 255. Any red
      // from the border would lower green and break both checks.
      ASSERT_EQ(c & 0xFF, (c >> 16) & 0xFF) << x << "," << y;
      ASSERT_EQ(0xFFul, (c >> 8) & 0xFF) << x << "," << y;
    }
  // The line is 200 pixels long, so this bound shows that it was drawn at all; otherwise the
  // colour checks would pass on an empty picture.
  EXPECT_GT(touched, 190);

  // Style 6 below width 3 is style 5.
  Picture five, six;
  // At width 2 both styles must give the same picture. The partial opacity would expose an extra
  // stroke lying under the line.
  for (int style : {5, 6}) {
    ST_GEO_PEN pen = sde::MakeGeoPen(0x0000FF, 0x00FF00, 2, static_cast<uint8_t>(style));
    CMGeoRender rr;
    Bind(rr, style == 5 ? five : six);
    rr.AttachPen(&pen);
    rr.AddLine(map.data(), 2);
    rr.DrawLine(200);
  }
  EXPECT_TRUE(five == six);
}

TEST_F(GeoRenderTest, ArrowheadOnlyWhenTheEndIsOnScreen) {
  // Styles 5 and 4 stroke the line alike and differ in the arrowhead alone, so comparing the two
  // pictures tells whether a head was drawn.
  struct Case {
    const char* legend;
    std::vector<tagMPOINT> px;
    bool arrow;
  } cases[] = {
      {"end on screen", {{20, 100}, {200, 100}}, true},
      {"end off screen to the right", {{20, 100}, {400, 100}}, false},
      {"start off screen, end on screen", {{-200, 100}, {150, 100}}, true},
      {"end off screen above", {{20, 100}, {100, -50}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const std::vector<ST_GEO_PTXY> map = ToMap(c.px);
    Picture arrow, plain;
    for (int style : {5, 4}) {
      ST_GEO_PEN pen = sde::MakeGeoPen(0, 0x3030C0, 4, static_cast<uint8_t>(style));
      CMGeoRender r;
      Bind(r, style == 5 ? arrow : plain);
      r.AttachPen(&pen);
      r.AddLine(map.data(), 2);
      r.DrawLine(255);
    }
    EXPECT_EQ(c.arrow, !(arrow == plain));
  }
}

TEST_F(GeoRenderTest, NothingToDrawAndUnknownStyles) {
  // The first two cases leave the context empty, so DrawLine returns 1 before it looks at the
  // style. The third does accumulate a line and fails in the style switch.
  const std::vector<ST_GEO_PTXY> map = ToMap({{20, 100}, {220, 100}});
  struct Case {
    const char* legend;
    int style, count;
    int result;
  } cases[] = {
      {"one point accumulates nothing", 4, 1, 1},
      {"style 255 accumulates nothing", 255, 2, 1},
      {"an unknown style draws nothing and fails", 9, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ST_GEO_PEN pen = sde::MakeGeoPen(0, 0x3030C0, 4, static_cast<uint8_t>(c.style));
    Picture pic;
    CMGeoRender r;
    Bind(r, pic);
    r.AttachPen(&pen);
    // Adding succeeds even for style 9; the unknown style is reported by DrawLine.
    EXPECT_EQ(1, r.AddLine(map.data(), c.count));
    EXPECT_EQ(c.result, r.DrawLine(255));
    EXPECT_TRUE(pic.Blank());
    // Also holds after the failed draw, so the rejected line cannot show up in a later one.
    EXPECT_TRUE(r.GetContext()->m_points.empty());
  }
}

/* Sum of fill coverage (black on white) in pixels. */
double Coverage(const Picture& pic) {
  double sum = 0;
  // Reads the middle one of a pixel's three bytes. Black over white leaves 255 where nothing was
  // drawn and 0 where it was filled, so a half-covered pixel adds about 0.5.
  for (int i = 0; i < pic.w * pic.h; ++i) sum += (255 - pic.Pixels()[3 * i + 1]) / 255.0;
  return sum;
}

// The rings lie one after another in points, and counts gives the length of each, in the form that
// AddMPolygon takes.
struct MPolygon {
  std::vector<tagMPOINT> points;
  std::vector<int> counts;
};

// Each line holds a name and then, for each ring, a bar followed by its points. "a | 0,0 9,0 9,9 |
// 2,1 4,1 4,3" gives six points and counts of {3, 3}. Empty lines and those starting with # are
// skipped.
std::map<std::string, MPolygon> ReadPolygons(const std::string& path) {
  std::map<std::string, MPolygon> out;
  std::ifstream f(path);
  std::string line;
  while (std::getline(f, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    std::string name, tok;
    ls >> name;
    MPolygon poly;
    while (ls >> tok) {
      if (tok == "|") {
        poly.counts.push_back(0);
        continue;
      }
      tagMPOINT p;
      char comma;
      std::istringstream ts(tok);
      ts >> p.x >> comma >> p.y;
      poly.points.push_back(p);
      // Counts into the ring opened by the latest bar, so a bar has to come before the first point
      // of a line.
      ++poly.counts.back();
    }
    out[name] = poly;
  }
  return out;
}

TEST_F(GeoRenderTest, PolygonsWithHolesCoverShapelyArea) {
  const std::string dir = CORVANE_SOURCE_DIR "/engine/view/render/tests/data";
  const std::map<std::string, MPolygon> polys = ReadPolygons(dir + "/mpolygons.txt");
  std::ifstream areas(dir + "/mpolygons.areas");
  std::string line;
  int checked = 0;
  // Coverage measures how far white has been darkened, so the fill must be black and fully opaque.
  sde::ST_GEO_BRUSH brush = {0x000000};
  while (std::getline(areas, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    std::string name;
    double area = 0, boundary = 0;
    ls >> name >> area >> boundary;
    SCOPED_TRACE(name);
    // Stops the test before at() would throw on a name that has an area but no polygon.
    ASSERT_TRUE(polys.count(name));
    const MPolygon& poly = polys.at(name);
    const std::vector<ST_GEO_PTXY> map = ToMap(poly.points);
    Picture pic;
    CMGeoRender r;
    Bind(r, pic);
    r.AttachBrush(&brush);
    ASSERT_EQ(1, r.AddMPolygon(map.data(), poly.counts.data(), static_cast<int>(poly.counts.size())));
    ASSERT_EQ(1, r.DrawPolygon(255));
    // Projection truncates each vertex by under a pixel and every edge
    // pixel is partly covered: the boundary bounds the difference.
    EXPECT_NEAR(area, Coverage(pic), boundary);
    ++checked;
  }
  // Fails when a polygon has no entry in the list of areas and would otherwise go unchecked.
  EXPECT_EQ(static_cast<int>(polys.size()), checked);
}

TEST_F(GeoRenderTest, SingleRingMPolygonEqualsPolygon) {
  // The first point lies left of the view at x = -30, so the ring passes through clipping as well.
  const std::vector<ST_GEO_PTXY> map = ToMap({{-30, 40}, {200, 10}, {260, 300}, {50, 200}, {-30, 40}});
  sde::ST_GEO_BRUSH brush = {0x4080C0};
  Picture a, b;
  CMGeoRender ra, rb;
  Bind(ra, a);
  Bind(rb, b);
  ra.AttachBrush(&brush);
  rb.AttachBrush(&brush);
  const int count = static_cast<int>(map.size());
  ra.AddMPolygon(map.data(), &count, 1);
  rb.AddPolygon(map.data(), count);
  ra.DrawPolygon(180);
  rb.DrawPolygon(180);
  // Rules out that the pictures are equal merely because both are empty.
  EXPECT_FALSE(a.Blank());
  EXPECT_TRUE(a == b);
}

TEST_F(GeoRenderTest, EllipseOutlinesTheRadius) {
  // Level 1 gets a width of its own, so taking the width from any other level would draw a ring 9
  // pixels wide and fail below.
  ST_GEO_PEN pen = sde::MakeGeoPen(0, 0x0000FF, 9, 4);
  pen.byWidth[0] = 2;  // the circle takes level 1's width
  Picture pic;
  CMGeoRender r;
  Bind(r, pic);
  const ST_GEO_PTXY c = v.Map(120, 160);
  const tagMPOINT cp = v.Pix(c);
  ASSERT_EQ(1, r.DrawEllipse(c, 40.0, &pen, 255));
  EXPECT_EQ(0xFFFFFFul, pic.At(cp.x, cp.y));
  int ring = 0, inside = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      if (pic.At(x, y) == 0xFFFFFF) continue;
      // Measured from the pixel's centre, half a pixel in from its corner. The tolerance of 2.5
      // covers half the stroke (1), the sag of the 30 sides (about 0.2) and the reach of a partly
      // covered pixel (about 0.7).
      const double d = std::hypot(x + 0.5 - cp.x, y + 0.5 - cp.y);
      if (std::fabs(d - 40.0) <= 2.5)
        ++ring;
      else
        ++inside;
    }
  // The circumference is about 251 pixels and the stroke is 2 wide, so a complete ring touches
  // around 500 pixels. Below 400 a piece would be missing.
  EXPECT_GT(ring, 400);
  // Despite its name the counter also takes stray pixels outside the ring.
  EXPECT_EQ(0, inside);
}

TEST_F(GeoRenderTest, GridAtUnitScaleReproducesTheImage) {
  // An image whose extent is exactly its own size in view pixels.
  const int w = 60, h = 40, x0 = 50, y0 = 70;
  std::vector<unsigned char> img(w * h * 3);
  // Random bytes make neighbouring pixels differ, so an image shifted by a single pixel would not
  // pass. The fixed seed keeps the picture the same on every run.
  std::mt19937 rng(29);
  for (auto& b : img) b = static_cast<unsigned char>(rng() & 0xFF);
  // At scale 1000 a map unit is about a thousandth of a pixel: the extent's
  // corners in whole map units fall on the pixel grid.
  v.Set(10, 1000.0);
  double l, t, rgt, btm;
  // The extent is found by running the image's pixel corners backwards through the view, so the
  // image is drawn at one image pixel per view pixel.
  v.s->m_transform.ViewToMapDraw(x0, y0, &l, &t);
  v.s->m_transform.ViewToMapDraw(x0 + w, y0 + h, &rgt, &btm);
  const sde::ST_GEO_RECT unit = {static_cast<int32_t>(std::lround(l)), static_cast<int32_t>(std::lround(t)),
                                 static_cast<int32_t>(std::lround(rgt)), static_cast<int32_t>(std::lround(btm))};
  Picture pic;
  CMGeoRender r;
  Bind(r, pic);
  ASSERT_EQ(1, r.DrawGrid(img.data(), w, h, unit));
  // The drawn box spans about w x h pixels from (x0, y0); interior pixels
  // hold the image within 1 per channel.
  int compared = 0, worst = 0;
  // The outermost pixels are left out because the quadrilateral's edges may cover them only in
  // part. That leaves 58 * 38 = 2204 pixels.
  for (int y = 1; y < h - 1; ++y)
    for (int x = 1; x < w - 1; ++x) {
      for (int k = 0; k < 3; ++k) {
        const int got = pic.Pixels()[(y0 + y) * kW * 3 + (x0 + x) * 3 + k];
        const int want = img[(y * w + x) * 3 + k];
        worst = std::max(worst, std::abs(got - want));
      }
      ++compared;
    }
  EXPECT_EQ((w - 2) * (h - 2), compared);
  EXPECT_LE(worst, 1);
  // Two points just outside opposite corners must still be white, which catches an image drawn too
  // large or displaced.
  EXPECT_EQ(0xFFFFFFul, pic.At(x0 - 2, y0 - 2));
  EXPECT_EQ(0xFFFFFFul, pic.At(x0 + w + 1, y0 + h + 1));
  EXPECT_TRUE(pic.GuardsIntact());

  // Both cases return 1 with a blank picture: having nothing to draw is not a failure.
  struct Case {
    const char* legend;
    sde::enViewMode mode;
    sde::ST_GEO_RECT rect;
    int result;
  } cases[] = {
      {"3-D view: nothing, 1", sde::EN_VIEW_PERSPECTIVE, unit, 1},
      {"extent far outside the draw rectangle: nothing, 1", sde::EN_VIEW_NORTHUP,
       {unit.left + 10000000, unit.top, unit.right + 10000000, unit.bottom}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    v.Set(10, 1000.0, c.mode);
    Picture none;
    CMGeoRender rr;
    Bind(rr, none);
    EXPECT_EQ(c.result, rr.DrawGrid(img.data(), w, h, c.rect));
    EXPECT_TRUE(none.Blank());
  }
}

TEST_F(GeoRenderTest, GridFollowsTheMapRotation) {
  // Left half red, right half blue; each half's middle must show its
  // colour wherever the turned map puts it.
  const int w = 40, h = 20;
  std::vector<unsigned char> img(w * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned char* p = &img[(y * w + x) * 3];
      p[0] = x < w / 2 ? 0x00 : 0xFF;  // blue byte first
      p[1] = 0x00;
      p[2] = x < w / 2 ? 0xFF : 0x00;
    }
  // 0 and 90 degrees keep the edges parallel to the axes; 30 tests a rectangle that is really
  // turned.
  for (int angle : {0, 90, 30}) {
    SCOPED_TRACE(angle);
    v.Set(10, 10.0, sde::EN_VIEW_HEADUP, angle);
    const ST_GEO_PTXY c = v.Map(120, 160);
    // 4000 by 2000 map units, the same 2:1 shape as the 40 by 20 image. The top value is the
    // larger one because map y grows upwards.
    const sde::ST_GEO_RECT extent = {c.x - 2000, c.y + 1000, c.x + 2000, c.y - 1000};
    Picture pic;
    CMGeoRender r;
    Bind(r, pic);
    ASSERT_EQ(1, r.DrawGrid(img.data(), w, h, extent));
    // The centres of the two halves, 1000 units to either side of the middle, far enough from the
    // colour change and the edges for the filter to leave them pure.
    const tagMPOINT left = v.Pix({c.x - 1000, c.y}), right = v.Pix({c.x + 1000, c.y});
    EXPECT_EQ(0x0000FFul, pic.At(left.x, left.y));
    EXPECT_EQ(0xFF0000ul, pic.At(right.x, right.y));
    EXPECT_TRUE(pic.GuardsIntact());
  }
}

TEST_F(GeoRenderTest, PerspectiveLinesPassThroughTheDisplayTransform) {
  v.Set(10, 10.0, sde::EN_VIEW_PERSPECTIVE);
  std::vector<tagMPOINT> seen;
  const std::vector<ST_GEO_PTXY> map = ToMap({{40, 60}, {200, 140}, {120, 300}}, &seen);
  ST_GEO_PEN pen = sde::MakeGeoPen(0, 0x3060C0, 3, 4);
  Picture got, want, flat;
  CMGeoRender r;
  Bind(r, got);
  r.AttachPen(&pen);
  r.AddLine(map.data(), static_cast<int>(map.size()));
  r.DrawLine(255);
  // The same points through the view's perspective mapping, then stroked.
  Plain p(want);
  agg::path_storage path;
  for (size_t i = 0; i < seen.size(); ++i) {
    double x = seen[i].x, y = seen[i].y;
    // Each point is moved before the stroke is built, in the renderer's order. Stroking first
    // would make the line's width vary along its length.
    v.s->m_perspective.MapDouble(x, y, &x, &y);
    if (i == 0)
      path.move_to(x, y);
    else
      path.line_to(x, y);
  }
  agg::conv_stroke<agg::path_storage> stroke(path);
  stroke.width(3);
  stroke.line_cap(agg::round_cap);
  stroke.line_join(agg::round_join);
  p.Render(stroke, pen.clrLine, 255);
  PlainStyle(flat, seen, 4, 3, 0, pen.clrLine, 255);
  EXPECT_EQ(0, got.Diff(want));
  // Shows that the transform makes a visible difference. If it did nothing, the exact match above
  // would hold for a flat drawing too.
  EXPECT_GT(got.Diff(flat), 100);
}

TEST(GeoRenderImageRect, VisibleRectangleInImagePixels) {
  // In the order left, top, right, bottom this is 2000 by 4000 map units. On an image of 200 by
  // 100 pixels one pixel covers 10 units across and 40 down.
  const sde::ST_GEO_RECT full = {1000, 5000, 3000, 1000};
  struct Case {
    const char* legend;
    sde::ST_GEO_RECT visible;
    sde::tagRECT_SCA want;
  } cases[] = {
      {"the whole image", full, {0, 0, 200 << 16, 100 << 16}},
      {"the right half", {2000, 5000, 3000, 1000}, {100 << 16, 0, 200 << 16, 100 << 16}},
      {"a third of the height rounds half away from zero", {1000, 5000, 3000, 3666},
       {0, 0, 200 << 16, static_cast<int32_t>(std::round((5000.0 - 3666) * 100 / 4000 * 65536))}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // In the third case (5000 - 3666) / 40 = 33.35 pixels, which times 65536 is 2185625.6 and
    // rounds to 2185626. Cutting off the fraction would give 2185625 and fail.
    const sde::tagRECT_SCA r = sde::CMGeoRenderTestAccess::XyMapToPixel(200, 100, c.visible, full);
    EXPECT_EQ(c.want.x0, r.x0);
    EXPECT_EQ(c.want.y0, r.y0);
    EXPECT_EQ(c.want.x1, r.x1);
    EXPECT_EQ(c.want.y1, r.y1);
  }
}

}  // namespace
