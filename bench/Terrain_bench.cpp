/*
 * Terrain_bench.cpp — the terrain layer over the Jacksboro fault DEM (the
 * terrain file the map compiler writes from python-matplotlib-data's
 * jacksboro_fault_dem.npz): one 240 × 320 frame of relief, flat and turned
 * by 30°, and one of contour lines with their labels, at scale level 9
 * (16 map units a pixel: contour interval 50 m, relief images of 40 units a
 * pixel),
 * each beside plain AGG calls drawing the same tiles with the same
 * transform and filter; label recomputation per pan; and the tile cache's
 * size while the view pans across the whole DEM (counters: the largest
 * number of tiles held at once and the tiles one view can meet).
 * Figures are frames (pans) per second; the ratio (ours / peer, above 1 =
 * slower) follows the table.
 * Run: build/bin/Terrain_bench (Release build for figures; it runs the map
 * compiler beside it to make the terrain file).
 */
#include <agg_conv_stroke.h>
#include <agg_image_accessors.h>
#include <agg_image_filters.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_rgb.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_scanline_u.h>
#include <agg_span_allocator.h>
#include <agg_span_image_filter_rgb.h>
#include <agg_span_interpolator_persp.h>
#include <agg_trans_perspective.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "PeerRatio.h"
#include "platform/testing/TempDeviceRoot.h"
#include "sde/CDspLayer.h"
#include "sde/CMapDataMng.h"
#include "sde/CMapView.h"
#include "sde/CMapViewDrawer.h"
#include "sde/GeoBase.h"
#include "sde/ViewClip.h"
#include "view/labels2/CMLabelTileGrid.h"
#include "view/state/CMapViewState.h"
#include "view/terrain/CContourLabeler.h"
#include "view/terrain/CTerrainLayer.h"
#include "view/terrain/CTerrainTileCache.h"

namespace {

// A single Fixture supplies the terrain file, view, label grid and line style to every benchmark.
// Each benchmark starts with Prepare, which sets the rotation, draws one frame so that the
// transform and m_drawRect are current, and fills the tile cache for that rectangle. The peers
// then take their tiles and lines from the same cache and draw into the same picture. The panning
// benchmarks leave the cache at another rectangle, so nothing may rely on its contents before its
// own Prepare. The benchmark names also serve as keys for the ratio pairs in main.
const char* kJacksboro = "/usr/share/matplotlib/mpl-data/sample_data/jacksboro_fault_dem.npz";
// Map units per pixel, one entry per level. The calls to Cache().Update pass the length as a
// literal 24, so both have to change together.
const float kScales[] = {0.4f, 0.6f, 1,   1.6f, 2.4f, 4,    6,    10,   16,   24,   40,    60,
                         100,  160,  240, 400,  600,  1000, 1600, 2400, 4000, 6000, 10000, 16000};
// Counted from 1 for SetScale. The cache takes the index from 0, hence kLevel - 1 = 8 and
// kScales[8] = 16.
constexpr int kLevel = 9;

typedef agg::pixfmt_bgr24 PixFmt;
typedef agg::renderer_base<PixFmt> RenBase;

std::string BinFolder() {
  // readlink adds no terminating zero, so the string is built from the returned length. On failure
  // the current folder is used instead.
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string s(path, static_cast<size_t>(n));
  return s.substr(0, s.find_last_of('/'));
}

/* One relief tile as the layer draws it: image, quadrilateral, source. */
struct ReliefJob {
  // Borrowed from the cached tile, not copied: a job is usable only while the cache still holds
  // that tile, so no Update or Evict may come between.
  const sde::tagUIDRAW* image;
  // Four x, y pairs in picture pixels. Their order has to match the source corners as AGG pairs
  // them: (x1, y1), (x2, y1), (x2, y2), (x1, y2).
  double quad[8];
  double src[4];
};

struct Fixture {
  platform::testing::TempDeviceRoot device{"terrain_bench."};
  std::unique_ptr<sde::CMapView> view;
  std::unique_ptr<sde::CTerrainFile> file;
  sde::CMLabelTileGrid grid;
  sde::CDspLayerStyle style{1};
  // Stays false on each early return of the constructor, when view may still be null. The
  // benchmarks test it before they touch anything else.
  bool ok = false;

  Fixture() {
    const std::string out = device.root() + "/jacksboro.mimg";
    const std::string command = BinFolder() + "/mapmaker build --profile terrain --dem " + kJacksboro + " " +
                                out + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return;
    sde::CMapView::Init();
    sde::RegisterMapDataTools();
    sde::RegisterTerrainLayerFactory();
    file.reset(new sde::CTerrainFile);
    // The device path of the file the command wrote under device.root().
    if (!file->Attach("\\jacksboro.mimg")) return;
    view.reset(new sde::CMapView);
    sde::tagRECT_I plot = {0, 0, 240, 320};
    view->AdjustBuf(&plot);
    view->SetViewDir(sde::EN_VIEW_NORTHUP);
    // The middle of the 240 × 320 plot, so the centre of the DEM given to SetScale lands
    // mid-picture.
    view->SetZoomCenter({120, 160});
    const sde::ST_GEO_RECT e = file->GetExtent();
    view->SetScale(sde::ST_GEO_PTXY{(e.left + e.right) / 2, (e.top + e.bottom) / 2}, kLevel);
    grid.Resize(240, 320);
    sde::ST_GEO_PEN pen = {};
    // The contour peer strokes with rgba8(0x80, 0x40, 0x40), which is this value read with red in
    // the low byte. Change both together.
    pen.clrLine = 0x404080;
    pen.byWidth[0] = 1;
    style.SetTool(pen);
    style.SetFont(sde::ST_GEO_FONT{0, 0xFFFFFF, 16, 0x20});
    ok = true;
  }
  sde::CMapViewState* S() const { return view->GetState(); }
  sde::tagUIDRAW& Picture() const { return S()->m_framePicture; }
  sde::CTerrainTileCache& Cache() const { return *file->GetCache(); }

  /* Turns the view, commits the frame's transform and loads the tiles. */
  void Prepare(int angle) {
    view->SetMapAng(angle);
    view->SetReDrawAll();
    view->DrawMapThread(&Picture());
    // The draw calls below and in the timed loops are made directly, outside DrawMapThread, so the
    // target and the label grid are set here by hand.
    S()->m_pCurTarget = &Picture();
    S()->m_pLabelTileGrid = &grid;
    Cache().Update(kLevel - 1, S()->m_drawRect, kScales, 24);
    Cache().Evict(0);
    // One untimed draw of each kind, so that the timed loops measure drawing and not loading.
    // ReliefJobs also depends on it, because it skips tiles that are not loaded.
    Cache().DrawRelief(*view);
    Cache().DrawContours(*view, style);
  }

  std::vector<ReliefJob> ReliefJobs() const {
    std::vector<ReliefJob> jobs;
    // GetNext returns the current tile and moves pos on, which is why the loop header has no step.
    for (sde::MPOSITION pos = Cache().ReliefTiles().GetHeadPosition(); pos;) {
      auto* tile = static_cast<sde::CReliefTile*>(Cache().ReliefTiles().GetNext(pos));
      sde::ST_GEO_RECT visible;
      // Only the part of a tile inside the view rectangle is drawn. Both the quadrilateral and the
      // source rectangle come from this same part, so they stay in register.
      if (!tile->IsLoaded() || !sde::IntersectGeoRects(&visible, tile->GetRect(), S()->m_drawRect)) continue;
      ReliefJob job;
      job.image = &tile->GetImage();
      sde::tagMPOINT corner[4];
      view->GetDrawer()->ProjectRect16(visible, corner);
      // Corners are 16.16 fixed point: 7864320 / 65536 gives pixel 120.
      for (int i = 0; i < 4; ++i)
        job.quad[2 * i] = corner[i].x / 65536.0, job.quad[2 * i + 1] = corner[i].y / 65536.0;
      int32_t src[4];
      tile->SourceRect(visible, src);
      for (int i = 0; i < 4; ++i) job.src[i] = src[i] / 65536.0;
      jobs.push_back(job);
    }
    return jobs;
  }
};

/* Kept to the end of the process: the view must not be destroyed by exit
 * handlers, after the platform's thread records are gone. */
Fixture& Get() {
  // Built by the first benchmark that asks, map compiler run included. The call comes before the
  // timed loop, so that cost is not measured.
  static Fixture* f = new Fixture;
  return *f;
}

void OursRelief(benchmark::State& state, int angle) {
  Fixture& f = Get();
  if (!f.ok)
    return state.SkipWithError("no terrain file (mapmaker beside the benchmark, python-matplotlib-data)");
  f.Prepare(angle);
  for (auto _ : state) benchmark::DoNotOptimize(f.Cache().DrawRelief(*f.view));
  state.SetItemsProcessed(state.iterations());
  state.counters["tiles"] = f.Cache().ReliefTiles().GetCount();
}

void PeerRelief(benchmark::State& state, int angle) {
  Fixture& f = Get();
  if (!f.ok) return state.SkipWithError("no terrain file");
  f.Prepare(angle);
  const std::vector<ReliefJob> jobs = f.ReliefJobs();
  // Built once, outside the timing. The true argument normalises the weights, so that filtering
  // does not change the overall brightness.
  agg::image_filter_lut filter(agg::image_filter_bilinear(), true);
  sde::tagUIDRAW& t = f.Picture();
  for (auto _ : state) {
    // The AGG objects are set up anew for each frame, so their construction counts towards the
    // peer's time.
    agg::rendering_buffer frame(t.pixels, t.width, t.height, t.pitch);
    PixFmt pf(frame);
    RenBase rb(pf);
    agg::rasterizer_scanline_aa<> ras;
    agg::scanline_u8 sl;
    agg::span_allocator<agg::rgba8> sa;
    for (const ReliefJob& job : jobs) {
      // Maps picture pixels back to image pixels, from the quadrilateral to the source rectangle.
      agg::span_interpolator_persp_lerp<> interp(job.quad, job.src[0], job.src[1], job.src[2], job.src[3]);
      agg::rendering_buffer rows(job.image->pixels, job.image->width, job.image->height, job.image->pitch);
      PixFmt img(rows);
      // Bilinear filtering reads a neighbour beyond the last row or column; the clone accessor
      // repeats the edge pixel there.
      agg::image_accessor_clone<PixFmt> source(img);
      agg::span_image_filter_rgb_2x2<agg::image_accessor_clone<PixFmt>, agg::span_interpolator_persp_lerp<>>
          sg(source, interp, filter);
      // The rasterizer is shared by all tiles of a frame; without the reset the previous outline
      // would be filled again with this tile's image.
      ras.reset();
      ras.clip_box(0, 0, t.width, t.height);
      ras.move_to_d(job.quad[0], job.quad[1]);
      for (int i = 1; i < 4; ++i) ras.line_to_d(job.quad[2 * i], job.quad[2 * i + 1]);
      ras.close_polygon();
      agg::render_scanlines_aa(ras, sl, rb, sa, sg);
    }
  }
  state.SetItemsProcessed(state.iterations());
  // Counts the loaded tiles that meet the view, whereas OursRelief reports every relief tile in
  // the cache, so the two counters can differ.
  state.counters["tiles"] = static_cast<double>(jobs.size());
}

void OursReliefFlat(benchmark::State& s) { OursRelief(s, 0); }
void PeerReliefFlat(benchmark::State& s) { PeerRelief(s, 0); }
void OursReliefTurned(benchmark::State& s) { OursRelief(s, 30); }
void PeerReliefTurned(benchmark::State& s) { PeerRelief(s, 30); }

void OursContours(benchmark::State& state) {
  Fixture& f = Get();
  if (!f.ok) return state.SkipWithError("no terrain file");
  f.Prepare(0);
  for (auto _ : state) {
    // Empties the grid before each frame, so labels of earlier frames do not take part and the
    // counter below covers the last frame only.
    f.grid.ClearAll();
    benchmark::DoNotOptimize(f.Cache().DrawContours(*f.view, f.style));
  }
  state.SetItemsProcessed(state.iterations());
  int labels = 0;
  // GetTile takes pixels, not indices: column 1, row 2 is asked for at (128, 256).
  for (int c = 0; c < f.grid.GetColumns(); ++c)
    for (int r = 0; r < f.grid.GetRows(); ++r) labels += f.grid.GetTile(c * 128, r * 128)->m_items.size();
  state.counters["labels"] = labels;
}

/* The same lines (passes of the same elevations and widths), clipped once
 * beforehand, projected and stroked by plain AGG each frame. */
void PeerContours(benchmark::State& state) {
  Fixture& f = Get();
  if (!f.ok) return state.SkipWithError("no terrain file");
  f.Prepare(0);
  const sde::ST_GEO_RECT r = f.S()->m_drawRect;
  const sde::ST_CONTOUR_LEVEL* level = f.file->GetContourLevel(f.file->GetContourLevelIndex());
  const int passes = f.file->GetHeaderContourLevels();
  // Grouped by pass so that the timed loop can finish one line width before it starts the next.
  std::vector<std::vector<std::vector<sde::ST_GEO_PTXY>>> pieces(passes);  // pass → pieces
  sde::CMPointBVector clipped;
  for (int k = 0; k < passes; ++k) {
    for (sde::MPOSITION pos = f.Cache().ContourTiles().GetHeadPosition(); pos;) {
      auto* tile = static_cast<sde::CContourTile*>(f.Cache().ContourTiles().GetNext(pos));
      for (int i = 0; i < tile->GetLineCount(); ++i) {
        sde::ST_CONTOUR_LINE line;
        if (!tile->GetLine(i, line) ||
            !sde::CTerrainTileCache::InPass(line.elevation, level->interval, k, passes))
          continue;
        std::vector<sde::ST_GEO_PTXY> pts(line.pointCount);
        for (int q = 0; q < line.pointCount; ++q) pts[q] = sde::CContourTile::Point(line, q);
        int n = 0;
        if (!sde::ClipLineArrayGeo(pts.data(), line.pointCount, r.left, r.top, r.right, r.bottom, clipped,
                                   &n))
          continue;
        std::vector<sde::ST_GEO_PTXY> piece;
        // Runs one step past the end to flush the last piece; q == n is tested first, so
        // clipped[n] is not read. With n = 5 and a break at 2, the pieces are points 0–1 and 3–4.
        for (int q = 0; q <= n; ++q) {
          if (q == n || sde::IsClipBreak(clipped[q].x, clipped[q].y)) {
            // A single point left between breaks makes no line and is dropped.
            if (piece.size() >= 2) pieces[k].push_back(piece);
            piece.clear();
          } else {
            piece.push_back({clipped[q].x, clipped[q].y});
          }
        }
      }
    }
  }
  sde::tagUIDRAW& t = f.Picture();
  sde::CMapViewDrawer* d = f.view->GetDrawer();
  for (auto _ : state) {
    agg::rendering_buffer frame(t.pixels, t.width, t.height, t.pitch);
    PixFmt pf(frame);
    RenBase rb(pf);
    agg::rasterizer_scanline_aa<> ras;
    agg::scanline_u8 sl;
    for (int k = 0; k < passes; ++k) {
      for (const auto& piece : pieces[k]) {
        agg::path_storage path;
        for (size_t q = 0; q < piece.size(); ++q) {
          // Projection stays inside the timed loop; only the clipping was done beforehand.
          const sde::tagMPOINT p = d->MapToView16(piece[q]);
          if (q == 0)
            path.move_to(p.x / 65536.0, p.y / 65536.0);
          else
            path.line_to(p.x / 65536.0, p.y / 65536.0);
        }
        agg::conv_stroke<agg::path_storage> stroke(path);
        // Widths double with each pass: 0.5, 1, 2 pixels and so on.
        stroke.width(0.5 * (1 << k));
        ras.reset();
        ras.add_path(stroke);
        // No clip_box is set here: the renderer base discards pixels outside the frame.
        agg::render_scanlines_aa_solid(ras, sl, rb, agg::rgba8(0x80, 0x40, 0x40));
      }
    }
  }
  state.SetItemsProcessed(state.iterations());
}

/* Labels of every tile of the view placed again, as a pan makes them. */
void LabelsPerPan(benchmark::State& state) {
  Fixture& f = Get();
  if (!f.ok) return state.SkipWithError("no terrain file");
  f.Prepare(0);
  sde::ST_GEO_RECT rect = f.S()->m_drawRect;
  int labels = 0, step = 1;
  for (auto _ : state) {
    // Alternates between -1 and +1, so the rectangle swings by one unit and never drifts: a left
    // edge of 1000 goes 999, 1000, 999.
    step = -step;
    rect.left += step, rect.right += step;  // a new view rectangle, the same tiles
    f.Cache().Update(kLevel - 1, rect, kScales, 24);
    f.Cache().Evict(0);
    // Restarted for each pan, so the counter reports one pan's labels and not a running total.
    labels = 0;
    for (sde::MPOSITION pos = f.Cache().ContourTiles().GetHeadPosition(); pos;) {
      auto* tile = static_cast<sde::CContourTile*>(f.Cache().ContourTiles().GetNext(pos));
      tile->Prepare(*f.file, f.Cache());
      // A tile may have no labeler and then counts as 0.
      labels += tile->GetLabeler() ? tile->GetLabeler()->GetCount() : 0;
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["labels"] = labels;
}

/* Pans the view across the whole DEM in quarter-view steps; the cache must
 * hold no more than the tiles one view rectangle meets. */
void PanAcrossDem(benchmark::State& state) {
  Fixture& f = Get();
  if (!f.ok) return state.SkipWithError("no terrain file");
  f.Prepare(0);
  const sde::ST_GEO_RECT e = f.file->GetExtent();
  const sde::ST_GEO_RECT start = f.S()->m_drawRect;
  // Geographic y grows upwards, so the height is top minus bottom.
  const int w = start.right - start.left, h = start.top - start.bottom;
  size_t most = 0, steps = 0;
  double boundContour = 0, boundRelief = 0;
  // A span that starts inside a tile meets one more than its length suggests: a view three tiles
  // wide can touch four. A level that does not exist adds 0 to the bound.
  if (const sde::ST_CONTOUR_LEVEL* c = f.file->GetContourLevel(f.file->GetContourLevelIndex()))
    boundContour = (std::ceil(w / c->tileWidth) + 1) * (std::ceil(h / c->tileHeight) + 1);
  if (const sde::ST_RELIEF_LEVEL* r = f.file->GetReliefLevel(f.file->GetReliefLevelIndex()))
    boundRelief = (std::ceil(w / r->tileWidth) + 1) * (std::ceil(h / r->tileHeight) + 1);
  for (auto _ : state) {
    // Starts one full view outside the DEM and runs until it has left the other side, so partly
    // covered views are included. With w = 400 and an extent from 0 to 1000, x takes 14 values,
    // -400 to 900. The view must measure at least 4 units each way, or the step becomes 0 and the
    // loop does not end.
    for (int y = e.bottom - h; y < e.top; y += h / 4) {
      for (int x = e.left - w; x < e.right; x += w / 4) {
        const sde::ST_GEO_RECT rect = {x, y + h, x + w, y};
        f.Cache().Update(kLevel - 1, rect, kScales, 24);
        f.Cache().Evict(0);
        // Taken after Evict, so it measures what the cache keeps for this rectangle, contour and
        // relief tiles together, to be compared with view_bound.
        most =
            std::max<size_t>(most, f.Cache().ContourTiles().GetCount() + f.Cache().ReliefTiles().GetCount());
        ++steps;
      }
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(steps));
  state.counters["most_tiles"] = static_cast<double>(most);
  state.counters["view_bound"] = boundContour + boundRelief;
}

BENCHMARK(OursReliefFlat);
BENCHMARK(PeerReliefFlat);
BENCHMARK(OursReliefTurned);
BENCHMARK(PeerReliefTurned);
BENCHMARK(OursContours);
BENCHMARK(PeerContours);
BENCHMARK(LabelsPerPan);
// One iteration already walks the whole DEM.
BENCHMARK(PanAcrossDem)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  // The strings must equal the registered function names. LabelsPerPan and PanAcrossDem have no
  // peer and are therefore not listed.
  return peerratio::Main(argc, argv,
                         {{"OursReliefFlat", "PeerReliefFlat"},
                          {"OursReliefTurned", "PeerReliefTurned"},
                          {"OursContours", "PeerContours"}});
}
