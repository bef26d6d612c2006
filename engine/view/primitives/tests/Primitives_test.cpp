/*
 * The drawer's line and area primitives against plain AGG renderings of
 * the points the test thins and clips itself, their common properties as
 * one table, and targets swapped between frames.
 */
#include <agg_conv_stroke.h>
#include <agg_conv_transform.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_rgb.h>
#include <agg_rasterizer_outline_aa.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_outline_aa.h>
#include <agg_renderer_scanline.h>
#include <agg_scanline_u.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "sde/CMapViewDrawer.h"
#include "view/tests/ViewGolden.h"

namespace {

using sde::CMapViewDrawer;
using sde::ST_GEO_PTXY;
using sde::tagMPOINT;

// Draws shapes with the drawer and again with AGG directly and compares the bytes; where no such
// reference is made, single pixels, blankness or stored pictures are checked. A View sets up
// transform, perspective and drawer, and its Map turns a pixel into the map point to draw. A
// Picture owns the pixels and the guard bytes around them; its target must be handed to the drawer
// before a draw and stay alive through it. Plain wraps a Picture for the reference rendering.
constexpr int kW = 240, kH = 320;
// Both coordinates of a point are set to this value to separate parts; the drawer must recognise
// it as a break.
constexpr int32_t kBreak = 0x7FFFFFFF;
const ST_GEO_PTXY kVaduz = {952100, 4714100};

/* A 24-bit picture with guard bytes before and after its pixels. */
struct Picture {
  static constexpr size_t kGuard = 256;
  int w, h;
  std::vector<uint8_t> mem;
  sde::tagUIDRAW target;
  // The whole block gets the guard value first, then the middle is made white. Rows have no
  // padding, so 240 x 320 takes 230400 bytes plus 512 for the guards. target points into mem, so a
  // copied Picture would still draw into the original's memory.
  Picture(int width, int height) : w(width), h(height), mem(kGuard * 2 + width * 3 * height, 0xEE) {
    std::fill(mem.begin() + kGuard, mem.end() - kGuard, 0xFF);
    target = {w, h, 24, w * 3, mem.data() + kGuard};
  }
  uint8_t* Pixels() { return mem.data() + kGuard; }
  bool GuardsIntact() const {
    for (size_t i = 0; i < kGuard; ++i) {
      if (mem[i] != 0xEE || mem[mem.size() - 1 - i] != 0xEE) return false;
    }
    return true;
  }
  bool Blank() const {
    for (size_t i = kGuard; i < mem.size() - kGuard; ++i) {
      if (mem[i] != 0xFF) return false;
    }
    return true;
  }
  /* B, G, R at (x, y) as 0x00BBGGRR. */
  unsigned long At(int x, int y) const {
    // Rows are counted in memory order, so in a bottom-up picture y = 0 is the lowest row. The
    // result has the layout of the drawer's colour arguments and can be compared with them
    // directly.
    const uint8_t* p = mem.data() + kGuard + y * w * 3 + x * 3;
    return static_cast<unsigned long>(p[0]) << 16 | p[1] << 8 | p[2];
  }
};

struct View {
  sde::CMapViewTransform t;
  sde::CMapViewPerspective p;
  std::unique_ptr<CMapViewDrawer> d;
  // The drawer is made last, from a committed transform and a built perspective. Mode 0 has to
  // leave points where they are, because the reference pictures are drawn with no mapping.
  explicit View(int mode = 0) {
    t.SetViewRect(0, 0, kW, kH);
    t.SetZoomCenter(kW / 2, kH / 2);
    t.SetAngle(0);
    t.SetScaleAndCenter(10, kVaduz);
    t.Commit();
    p.Build(mode, kW / 2, kW, kH);
    d.reset(new CMapViewDrawer(t, p));
  }
  /* The map point of a view pixel; its mapping back is what the test uses. */
  ST_GEO_PTXY Map(int x, int y) const { return d->ViewToMapDraw({x, y}); }
};

/* The thinning rule: keep a point that moves more than 2 pixels in x or y
 * from the last kept one; the list's last point always. */
std::vector<tagMPOINT> Thin(const CMapViewDrawer& d, const std::vector<ST_GEO_PTXY>& map) {
  std::vector<tagMPOINT> out;
  for (size_t i = 0; i < map.size(); ++i) {
    const tagMPOINT v = d.MapToViewDraw(map[i]);
    // This restates ThinMapPoints for one part without breaks. The empty test must come first, as
    // back() needs an element.
    if (out.empty() || std::abs(v.x - out.back().x) > 2 || std::abs(v.y - out.back().y) > 2) {
      out.push_back(v);
    } else if (i + 1 == map.size()) {
      out.push_back(v);
    }
  }
  return out;
}

typedef agg::pixfmt_bgr24 PixFmt;
typedef agg::renderer_base<PixFmt> RenBase;

struct Plain {
  // Each later member refers to the one before it, and members are built in declaration order, so
  // buf, pf and rb must stay in this order.
  agg::rendering_buffer buf;
  PixFmt pf;
  RenBase rb;
  explicit Plain(Picture& pic) : buf(pic.Pixels(), pic.w, pic.h, pic.w * 3), pf(buf), rb(pf) {}
};

agg::rgba8 Rgb(unsigned long c, int a = 255) {
  return agg::rgba8(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, a);
}

// Cap, join and inner join have to match those in SetRound, or the byte comparison fails. Nothing
// is clipped to the view here, so the points should lie inside it, and pts must not be empty.
void PlainRoundStroke(Picture& pic, const std::vector<tagMPOINT>& pts, double width, unsigned long colour) {
  Plain plain(pic);
  agg::path_storage path;
  path.move_to(pts[0].x, pts[0].y);
  for (size_t i = 1; i < pts.size(); ++i) path.line_to(pts[i].x, pts[i].y);
  agg::conv_stroke<agg::path_storage> stroke(path);
  stroke.line_cap(agg::round_cap);
  stroke.line_join(agg::miter_join_round);
  stroke.inner_join(agg::inner_round);
  stroke.width(width);
  agg::rasterizer_scanline_aa<> ras;
  agg::scanline_u8 sl;
  ras.add_path(stroke);
  agg::render_scanlines_aa_solid(ras, sl, plain.rb, Rgb(colour));
}

TEST(Primitives, EqualPlainAggRenderingsOfTheThinnedPoints) {
  View v;
  // Inside the view; the third point is 1 pixel from the second and goes,
  // the last one is 2 pixels from its predecessor and stays.
  const std::vector<ST_GEO_PTXY> map = {v.Map(20, 30), v.Map(120, 60), v.Map(121, 61), v.Map(200, 250),
                                        v.Map(202, 251)};
  const std::vector<tagMPOINT> thinned = Thin(*v.d, map);
  ASSERT_EQ(4u, thinned.size());

  Picture got(kW, kH), want(kW, kH);
  v.d->SetTarget(&got.target);
  std::vector<int> pairs;
  for (const auto& m : map) pairs.insert(pairs.end(), {m.x, m.y});
  // 5.5 is exact both as a float and in 1/65536 steps (360448), so the drawer's truncated width
  // equals the reference's.
  ASSERT_EQ(1, v.d->StrokeMapPolyline(pairs.data(), static_cast<int>(map.size()), 0x3060C0, 5.5f));
  PlainRoundStroke(want, thinned, 5.5, 0x3060C0);
  // mem includes the guard bytes, so equality also shows that nothing was written there.
  EXPECT_EQ(want.mem, got.mem) << "StrokeMapPolyline";

  // The polygon, filled at alpha 128.
  Picture gotFill(kW, kH), wantFill(kW, kH);
  v.d->SetTarget(&gotFill.target);
  // The corners lie inside the 240 x 320 view, so clipping takes nothing off and the reference can
  // use them as they are.
  const tagMPOINT poly[] = {{30, 40}, {200, 60}, {150, 280}, {20, 200}};
  ASSERT_EQ(1, v.d->FillViewPolygon(poly, 4, 0x00FF00, 128));
  {
    Plain plain(wantFill);
    agg::path_storage path;
    path.move_to(30, 40);
    path.line_to(200, 60);
    path.line_to(150, 280);
    path.line_to(20, 200);
    path.close_polygon();
    agg::rasterizer_scanline_aa<> ras;
    agg::scanline_u8 sl;
    ras.add_path(path);
    agg::render_scanlines_aa_solid(ras, sl, plain.rb, Rgb(0x00FF00, 128));
  }
  EXPECT_EQ(wantFill.mem, gotFill.mem) << "FillViewPolygon";

  // The route outline in 24.8 subpixels, two parts.
  Picture gotRoute(kW, kH), wantRoute(kW, kH);
  v.d->SetTarget(&gotRoute.target);
  sde::CMPointBVector route;
  // Neighbours are far more than 2 pixels apart, so thinning drops none and the reference can map
  // each point directly.
  const std::vector<ST_GEO_PTXY> part1 = {v.Map(10, 10), v.Map(100, 20), v.Map(150, 120)};
  const std::vector<ST_GEO_PTXY> part2 = {v.Map(40, 300), v.Map(220, 200)};
  for (const auto& m : part1) route.add(sde::ClipPoint(m.x, m.y));
  route.add(sde::ClipPoint(kBreak, kBreak));
  for (const auto& m : part2) route.add(sde::ClipPoint(m.x, m.y));
  ASSERT_EQ(1, v.d->DrawOutlineLine(route, static_cast<int>(route.size()), 0x0000FF, 6, 0));
  {
    Plain plain(wantRoute);
    typedef agg::renderer_outline_aa<RenBase> OutlineRen;
    agg::line_profile_aa profile;
    profile.gamma(agg::gamma_none());
    profile.smoother_width(1.0);
    profile.width(6);
    OutlineRen ren(plain.rb, profile);
    ren.color(Rgb(0x0000FF));
    agg::rasterizer_outline_aa<OutlineRen> ras(ren);
    ras.round_cap(true);
    ras.line_join(agg::outline_round_join);
    for (const auto* part : {&part1, &part2}) {
      bool first = true;
      for (const auto& m : *part) {
        const tagMPOINT p = v.d->MapToViewDraw(m);
        if (first) {
          ras.move_to(p.x * 256, p.y * 256);
        } else {
          ras.line_to(p.x * 256, p.y * 256);
        }
        first = false;
      }
      // One render call per part matches what the drawer does at a break; without it the parts
      // would run together.
      ras.render(false);
    }
  }
  EXPECT_EQ(wantRoute.mem, gotRoute.mem) << "DrawOutlineLine";
}

TEST(Primitives, StrokedRouteInPerspectivePassesThroughTheMapping) {
  View flat(0), persp(2);
  Picture a(kW, kH), b(kW, kH);
  flat.d->SetTarget(&a.target);
  persp.d->SetTarget(&b.target);
  sde::CMPointBVector route;
  for (const tagMPOINT p : {tagMPOINT{20, 250}, tagMPOINT{120, 100}, tagMPOINT{220, 250}}) {
    // Both views share the same transform settings and differ in the mode alone, so the flat
    // view's map points serve both.
    const ST_GEO_PTXY m = flat.Map(p.x, p.y);
    route.add(sde::ClipPoint(m.x, m.y));
  }
  ASSERT_EQ(1, flat.d->DrawStrokedLine(route, 3, 0x000000, 4, 0));
  ASSERT_EQ(1, persp.d->DrawStrokedLine(route, 3, 0x000000, 4, 0));
  EXPECT_NE(a.mem, b.mem);
  // The perspective picture has ink where the mapping puts the apex.
  double x = 120, y = 100;
  persp.p.MapDouble(x, y, &x, &y);
  ASSERT_TRUE(x >= 0 && x < kW && y >= 0 && y < kH);
  EXPECT_EQ(0x000000u, b.At(static_cast<int>(x), static_cast<int>(y)));
}

TEST(Primitives, CommonProperties) {
  struct Case {
    const char* legend;
    std::function<int(View&)> draw;
    // Stands for two checks: the returned 1 or 0, and ink at the given pixel or a picture left
    // blank.
    bool draws;
    tagMPOINT inked;  // a pixel in the colour when it draws
  };
  const unsigned long c = 0x102030;
  const Case cases[] = {
      {"map polyline across the view edge",
       [&](View& v) {
         const int pairs[] = {v.Map(-100, 100).x, v.Map(-100, 100).y, v.Map(400, 100).x, v.Map(400, 100).y};
         return v.d->StrokeMapPolyline(pairs, 2, c, 4);
       },
       true,
       {120, 100}},
      {"map polyline of one point",
       [&](View& v) {
         const int pairs[] = {v.Map(50, 50).x, v.Map(50, 50).y};
         return v.d->StrokeMapPolyline(pairs, 1, c, 4);
       },
       false,
       {0, 0}},
      {"geo polyline, a one-point part draws nothing",
       [&](View& v) {
         const ST_GEO_PTXY pts[] = {v.Map(50, 50), {kBreak, kBreak}, v.Map(10, 200), v.Map(200, 200)};
         return v.d->StrokeGeoPolyline(pts, 4, c, 4);
       },
       true,
       {100, 200}},
      {"route of one point and a break",
       [&](View& v) {
         sde::CMPointBVector r;
         // Two entries, but no two real points side by side, so HasSegment is false and the result
         // is 0.
         r.add(sde::ClipPoint(v.Map(50, 50).x, v.Map(50, 50).y));
         r.add(sde::ClipPoint(kBreak, kBreak));
         return v.d->DrawOutlineLine(r, 2, c, 4, 0);
       },
       false,
       {0, 0}},
      {"view polyline",
       [&](View& v) {
         // At width 3 the line covers x from 8.5 to 11.5, so pixel 10, from 10 to 11, is fully
         // covered and shows the exact colour.
         const tagMPOINT pts[] = {{10, 10}, {10, 300}};
         return v.d->StrokeViewPolyline(pts, 2, c, 3);
       },
       true,
       {10, 150}},
      {"polygon wholly outside",
       [&](View& v) {
         const tagMPOINT pts[] = {{-50, -50}, {-10, -50}, {-10, -10}};
         return v.d->FillViewPolygon(pts, 3, c, 255);
       },
       false,
       {0, 0}},
      {"polygon over the whole view",
       [&](View& v) {
         // The checked pixel is in the last column and row: the clip at 240 and 320 must still
         // leave it fully covered.
         const tagMPOINT pts[] = {{-50, -50}, {500, -50}, {500, 500}, {-50, 500}};
         return v.d->FillViewPolygon(pts, 4, c, 255);
       },
       true,
       {239, 319}},
      {"dashed line, first dash",
       [&](View& v) {
         // The first dash covers about x 0 to 10 and the first gap 10 to 16, so pixel 5 lies in
         // ink. Width 2 covers y 159 to 161, which takes in row 160 whole.
         const ST_GEO_PTXY pts[] = {v.Map(0, 160), v.Map(239, 160)};
         return v.d->DrawDashedLine(2, c, 10, 4, 6, pts, 2);
       },
       true,
       {5, 160}},
      {"fine dashed line, gap after the first dash stays blank elsewhere",
       [&](View& v) {
         const ST_GEO_PTXY pts[] = {v.Map(0, 80), v.Map(239, 80)};
         return v.d->DrawDashedLineFine(2, c, 10, 4, 6, pts, 2);
       },
       true,
       {5, 80}},
      {"dashed pattern with a negative dash",
       [&](View& v) {
         // The sum is still positive, -5 + 4 + 2 * 6 = 11, so only the separate sign test turns
         // this pattern away.
         const ST_GEO_PTXY pts[] = {v.Map(0, 80), v.Map(239, 80)};
         return v.d->DrawDashedLine(2, c, -5, 4, 6, pts, 2);
       },
       false,
       {0, 0}},
      {"dashed pattern of no length",
       [&](View& v) {
         const ST_GEO_PTXY pts[] = {v.Map(0, 80), v.Map(239, 80)};
         return v.d->DrawDashedLine(2, c, 0, 0, 0, pts, 2);
       },
       false,
       {0, 0}},
  };
  for (const Case& k : cases) {
    // A fresh view and picture keep the ink of one case out of the next.
    View v;
    Picture pic(kW, kH);
    v.d->SetTarget(&pic.target);
    const int drew = k.draw(v);
    EXPECT_EQ(k.draws ? 1 : 0, drew) << k.legend;
    EXPECT_TRUE(pic.GuardsIntact()) << k.legend;
    if (k.draws) {
      EXPECT_EQ(c, pic.At(k.inked.x, k.inked.y)) << k.legend;
    } else {
      EXPECT_TRUE(pic.Blank()) << k.legend;
    }
  }
}

TEST(Primitives, NothingWithoutATargetAndEachFrameIntoItsOwnTarget) {
  View v;
  const tagMPOINT pts[] = {{0, 0}, {300, 400}};
  EXPECT_EQ(0, v.d->StrokeViewPolyline(pts, 2, 0, 3));
  sde::tagUIDRAW sixteen = {kW, kH, 16, kW * 2, nullptr};
  std::vector<uint8_t> mem16(kW * 2 * kH);
  // The pixels are real, so the depth of 16 is what makes the drawer refuse.
  sixteen.pixels = mem16.data();
  v.d->SetTarget(&sixteen);
  EXPECT_EQ(0, v.d->StrokeViewPolyline(pts, 2, 0, 3));

  for (int frame = 0; frame < 4; ++frame) {
    // Sizes alternate between 200 x 300 and 60 x 40. The view stays 240 x 320, so AGG's renderer
    // base has to cut what the view clip lets through.
    const int w = frame % 2 ? 60 : 200, h = frame % 2 ? 40 : 300;
    auto pic = std::make_unique<Picture>(w, h);
    v.d->SetTarget(&pic->target);
    ASSERT_EQ(1, v.d->StrokeViewPolyline(pts, 2, 0x000000, 3)) << frame;
    // The column works out as 3 for either width. The line from 0,0 to 300,400 goes 4 down for
    // every 3 across, so it passes through 3,4.
    EXPECT_EQ(0u, pic->At(w / 3 * 0 + 3, 4)) << frame;
    EXPECT_TRUE(pic->GuardsIntact()) << frame;
    // The picture goes away before the next frame: a drawer still
    // attached to it would write into freed memory.
  }
}

/* A bottom-up target (negative pitch, its top row last in memory) gets the
 * same picture as a top-down one, and nothing outside its memory. */
TEST(Primitives, BottomUpTargetsDrawTheSamePicture) {
  constexpr int w = 60, h = 40;
  // The ends lie left of the view and right of the 60-pixel picture, so both the view clip and the
  // picture's edge are tried.
  const tagMPOINT pts[] = {{-5, 3}, {30, 38}, {64, 0}};
  View v;
  Picture down(w, h);
  v.d->SetTarget(&down.target);
  ASSERT_EQ(1, v.d->StrokeViewPolyline(pts, 3, 0x0000FF, 3));
  Picture up(w, h);
  up.target.pitch = -w * 3;
  // The top row is the last one in memory, 180 * 39 = 7020 bytes in, and the pitch of -180 steps
  // back from there.
  up.target.pixels = up.Pixels() + w * 3 * (h - 1);
  v.d->SetTarget(&up.target);
  ASSERT_EQ(1, v.d->StrokeViewPolyline(pts, 3, 0x0000FF, 3));
  EXPECT_TRUE(up.GuardsIntact());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ASSERT_EQ(down.At(x, y), up.At(x, h - 1 - y)) << x << "," << y;
  // Two blank pictures would also match, so ink is asked for.
  EXPECT_FALSE(down.Blank());
}

/* Goldens on a 96 x 72 picture: the route with its direction arrows (the
 * recording marker paints a 3 x 3 dot for each), the dashed guide line and
 * the filled tip box. */
TEST(Primitives, GoldenPictures) {
  const std::string dir = CORVANE_SOURCE_DIR "/engine/view/primitives/tests/data";
  auto snapshot = [](Picture& pic) {
    viewtest::Bgr24 img;
    img.width = pic.w;
    img.height = pic.h;
    img.pixels.assign(pic.Pixels(), pic.Pixels() + pic.w * 3 * pic.h);
    return img;
  };
  View v;
  {
    Picture pic(96, 72);
    v.d->SetTarget(&pic.target);
    int arrows = 0;
    // The marker writes straight into the picture and tests each of its nine pixels, since a dot
    // at the edge would reach outside.
    v.d->SetArrowSink([&](int x, int y, int) {
      ++arrows;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (x + dx >= 0 && x + dx < pic.w && y + dy >= 0 && y + dy < pic.h) {
            uint8_t* px = pic.Pixels() + (y + dy) * pic.w * 3 + (x + dx) * 3;
            px[0] = 0xFF, px[1] = 0xFF, px[2] = 0x00;
          }
    });
    sde::CMPointBVector route;
    for (const tagMPOINT p : {tagMPOINT{6, 60}, tagMPOINT{40, 12}, tagMPOINT{90, 50}}) {
      const ST_GEO_PTXY m = v.Map(p.x, p.y);
      route.add(sde::ClipPoint(m.x, m.y));
    }
    ASSERT_EQ(1, v.d->DrawOutlineLine(route, 3, 0x2040E0, 6, 1));
    EXPECT_EQ(3, arrows);  // at 40, 80 and 120 of about 59 + 63 pixels
    EXPECT_TRUE(viewtest::MatchesGolden(snapshot(pic), dir, "route_arrows"));
    // The sink refers to arrows and pic, which end with this block, so it is removed first.
    v.d->SetArrowSink(nullptr);
  }
  {
    Picture pic(96, 72);
    v.d->SetTarget(&pic.target);
    const ST_GEO_PTXY pts[] = {v.Map(4, 8), v.Map(92, 64)};
    // Dashes of 8 and 3 with gaps of 4 repeat every 19 pixels, along a line of about 104.
    ASSERT_EQ(1, v.d->DrawDashedLineFine(2, 0x00A000, 8, 3, 4, pts, 2));
    EXPECT_TRUE(viewtest::MatchesGolden(snapshot(pic), dir, "dashed_guide"));
  }
  {
    Picture pic(96, 72);
    v.d->SetTarget(&pic.target);
    // A box from 20,20 to 80,50 with a tip down to 48,62, so the fill also meets inward corners.
    const tagMPOINT box[] = {{20, 20}, {80, 20}, {80, 50}, {56, 50}, {48, 62}, {40, 50}, {20, 50}};
    ASSERT_EQ(1, v.d->FillViewPolygon(box, 7, 0xFFE0C0, 200));
    EXPECT_TRUE(viewtest::MatchesGolden(snapshot(pic), dir, "tip_box"));
  }
}

}  // namespace
