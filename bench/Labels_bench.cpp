/*
 * Labels_bench.cpp — one frame's labels as the base map makes them: 200
 * point labels beside 16 x 16 icons and 50 line labels of two to six
 * characters, placed clear of each other and drawn into a 240 x 320 24-bit
 * frame by the view's drawer.  Each iteration times
 *   - the frame: placing every label and drawing both lists (the manual
 *     time; labels per second);
 *   - placing only;
 *   - the overlap tests alone: the same placement replayed label by label,
 *     timing only the free-place search of each point label and the square
 *     test of each line label against the lists as they stand then;
 * and reports the overlap tests' share of the frame and of the placement.
 * Positions, names and sizes come from a fixed seed.  The UI font is
 * copied into a temporary device root as the engine's font and loaded once.
 * Run: build/bin/Labels_bench (Release build for figures).
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <exception>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/testing/TempDeviceRoot.h"
#include "sde/CGIS_LoadForMapIcon.h"
#include "sde/CMapViewDrawer.h"
#include "sde/CSdeFont.h"
#include "sde/GeoStyle.h"
#include "UiFontRenderer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kW = 240, kH = 320, kPoints = 200, kLines = 50;
constexpr int kIcon = 10 << 16 | 1, kIconSide = 16;

/* A 16 x 16 24-bit BMP of one colour. */
std::string IconBmp() {
  const int row = kIconSide * 3, size = 54 + row * kIconSide;
  std::string b(static_cast<size_t>(size), '\0');
  auto put32 = [&](int at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<char>(v >> (8 * k));
  };
  b[0] = 'B', b[1] = 'M';
  put32(2, size), put32(10, 54), put32(14, 40), put32(18, kIconSide), put32(22, kIconSide);
  b[26] = 1, b[28] = 24;
  put32(34, row * kIconSide);
  for (int i = 54; i < size; i += 3) b[i] = '\x40', b[i + 1] = '\x80', b[i + 2] = '\xC0';
  return b;
}

struct PointLabel {
  int x, y;
  std::wstring text;
  sde::ST_GEO_FONT font;
  sde::tagRECT_I start;  // the rectangle before the free-place search
};

struct LineLabel {
  std::vector<sde::tagMPOINT> positions;
  std::vector<sde::tagRECT_I> squares;
  std::wstring text;
  sde::ST_GEO_FONT font;
  int inOrder;
};

struct Scene {
  sde::CMapViewTransform t;
  sde::CMapViewPerspective p;
  sde::CGIS_LoadForMapIcon icons{nullptr};
  std::vector<uint8_t> pixels = std::vector<uint8_t>(static_cast<size_t>(kW) * 3 * kH, 0xFF);
  sde::tagUIDRAW target = {kW, kH, 24, kW * 3, nullptr};
  std::vector<PointLabel> points;
  std::vector<LineLabel> lines;

  Scene() {
    target.pixels = pixels.data();
    const std::string bmp = IconBmp();
    icons.SetIconBmp(10, 1, reinterpret_cast<const unsigned char*>(bmp.data()), static_cast<int>(bmp.size()));
    const wchar_t* names[] = {L"Vaduz",          L"Schaan",         L"Triesen",     L"Balzers",
                              L"Eschen",         L"Mauren",         L"Gamprin",     L"Ruggell",
                              L"Planken",        L"Schellenberg",   L"Post",        L"Rathaus",
                              L"\u5317\u4EAC\u5E02", L"\u957F\u5B89\u8857", L"\u706B\u8F66\u7AD9",
                              L"\u4EBA\u6C11\u533B\u9662", L"\u56FE\u4E66\u9986", L"\u5E02\u653F\u5E9C"};
    const int sizes[] = {12, 14, 16};
    std::mt19937 rng(250);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    sde::CSdeFont::SetEvent(1);
    for (int i = 0; i < kPoints; ++i) {
      PointLabel l;
      l.x = pick(kW), l.y = pick(kH);
      l.text = names[pick(sizeof names / sizeof names[0])];
      l.font = {0x202020, 0xFFFFFF, sizes[pick(3)], 0};
      sde::tagRECT_I r;
      sde::CSdeFont::SetFont(l.font);
      sde::CSdeFont::GetTextRect(l.text.c_str(), r);
      sde::CSdeFont::ResetFont();
      const int w = r.right - r.left, h = r.bottom - r.top;
      const int left = l.x - w / 2, top = l.y - kIconSide / 2 - h;
      l.start = {left, top, left + w, top + h};
      points.push_back(l);
    }
    sde::CSdeFont::SetEvent(0);
    const std::wstring road = L"\u4E2D\u5C71\u5317\u8DEF\u4E00\u6BB5";  // six characters
    for (int i = 0; i < kLines; ++i) {
      LineLabel l;
      const int n = 2 + pick(5), s = sizes[pick(3)];
      l.text = road.substr(0, n);
      l.font = {0x000000, 0xFFFFFF, s, 0};
      l.inOrder = pick(2);
      const int x = pick(kW), y = pick(kH), dx = pick(2 * s + 1) - s, dy = pick(2 * s + 1) - s;
      for (int k = 0; k < n; ++k) l.positions.push_back({x + k * 2 * dx, y + k * 2 * dy});
      for (int k = 0; k < n; ++k) {
        const sde::tagMPOINT& q = l.positions[l.inOrder ? k : n - 1 - k];
        l.squares.push_back({q.x - s, q.y - s, q.x + s, q.y + s});
      }
      lines.push_back(l);
    }
  }
};

/* Point labels first, as the POI drawing runs before the road names. */
void Place(sde::CMapViewDrawer& d, const Scene& s) {
  d.FreePointLabels();
  d.FreeLineLabels();
  for (const PointLabel& l : s.points) d.AddPointLabel(l.x, l.y, l.text.c_str(), l.font, kIcon, 0);
  for (const LineLabel& l : s.lines)
    d.AddLineLabel(l.positions.data(), nullptr, static_cast<int>(l.positions.size()), l.text.c_str(), l.font,
                   l.inOrder, 0);
}

/* The placement again, timing only its overlap tests. */
double OverlapSeconds(sde::CMapViewDrawer& d, const Scene& s) {
  d.FreePointLabels();
  d.FreeLineLabels();
  Clock::duration spent{};
  for (const PointLabel& l : s.points) {
    sde::tagRECT_I r = l.start;
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(d.FindFreeLabelPlace(r, kIconSide));
    spent += Clock::now() - t0;
    d.AddPointLabel(l.x, l.y, l.text.c_str(), l.font, kIcon, 0);
  }
  for (const LineLabel& l : s.lines) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(d.IsLineLabelFree(l.squares.data(), static_cast<int>(l.squares.size())));
    spent += Clock::now() - t0;
    d.AddLineLabel(l.positions.data(), nullptr, static_cast<int>(l.positions.size()), l.text.c_str(), l.font,
                   l.inOrder, 0);
  }
  return std::chrono::duration<double>(spent).count();
}

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

void BM_Labels_PlaceAndDrawFrame(benchmark::State& state) {
  if (!RendererReady()) {
    state.SkipWithError("UI font " FONTS_UI_FONT " missing");
    return;
  }
  static Scene scene;
  sde::CMapViewDrawer d(scene.t, scene.p);
  d.SetIconLoader(&scene.icons);
  d.SetTarget(&scene.target);
  double frame = 0, placing = 0, overlap = 0;
  int placedPoints = 0, placedLines = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    Place(d, scene);
    d.DrawLabels();
    const double f = Seconds(t0);
    state.SetIterationTime(f);
    frame += f;
    placedPoints = d.PointLabels().GetCount();
    placedLines = d.LineLabels().GetCount();

    t0 = Clock::now();
    Place(d, scene);
    placing += Seconds(t0);
    overlap += OverlapSeconds(d, scene);
  }
  state.SetItemsProcessed(state.iterations() * (kPoints + kLines));
  state.counters["overlap_of_frame"] = frame > 0 ? overlap / frame : 0;
  state.counters["overlap_of_placing"] = placing > 0 ? overlap / placing : 0;
  state.counters["placing_of_frame"] = frame > 0 ? placing / frame : 0;
  state.counters["points_placed"] = placedPoints;
  state.counters["lines_placed"] = placedLines;
  d.FreePointLabels();
  d.FreeLineLabels();
}

BENCHMARK(BM_Labels_PlaceAndDrawFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
