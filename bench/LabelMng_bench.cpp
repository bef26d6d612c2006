/*
 * LabelMng_bench.cpp — one frame's labels of data and user layers: 150
 * point labels beside 16 x 16 icons and 50 line labels of two to six
 * characters, placed in the label manager's 16 x 16-pixel occupancy grid
 * and drawn (icons, then texts) into a 240 x 320 picture at Vaduz; beside
 * the view's simple label lists (a free place among seven around the icon,
 * rectangles tested against every label before) on the same labels: the
 * same points, texts and fonts, each line label along the same segment.
 * Both sides collect, place and draw every iteration; figures are labels
 * per second, and the ratio (ours / peer, above 1 = slower) follows the
 * table.  SymbolNamesFrame: the user's points' symbols and names alone, 10,
 * 30 and 80 of them, the same frame again (names kept from the last one);
 * SymbolNamesAnew: the same, no name kept from the last.  The UI font is
 * copied into a temporary device root as the engine's font and loaded
 * once.
 * Run: build/bin/LabelMng_bench (Release build for figures).
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "PeerRatio.h"
#include "UiFontRenderer.h"
#include "sde/CGIS_LoadForMapIcon.h"
#include "sde/CMString.h"
#include "sde/CMapView.h"
#include "sde/CMapViewDrawer.h"
#include "view/labels2/CMLabelMng.h"
#include "view/state/CMapViewState.h"

namespace {

constexpr int kW = 240, kH = 320, kPoints = 150, kLines = 50;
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
  sde::tagMPOINT pixel;
  sde::ST_GEO_PTXY map;
  std::wstring text;
  sde::ST_GEO_FONT font;
};

struct LineLabel {
  std::vector<sde::tagMPOINT> positions;  // one per character
  sde::ST_GEO_PTXY ends[2];               // the same segment on the map
  std::wstring text;
  sde::ST_GEO_FONT font;
};

struct Scene {
  std::unique_ptr<sde::CMapView> view;
  sde::tagUIDRAW target{};
  sde::CGIS_LoadForMapIcon icons{nullptr};
  std::vector<PointLabel> points;
  std::vector<LineLabel> lines;

  Scene() {
    sde::CMapView::Init();
    view.reset(new sde::CMapView);
    sde::tagRECT_I plot = {0, 0, kW, kH};
    view->AdjustBuf(&plot);
    view->SetViewDir(sde::EN_VIEW_NORTHUP);
    view->SetZoomCenter({kW / 2, kH / 2});
    view->SetScale({952100, 4714100}, 5);
    view->SetShowCursor(0);
    view->SetCompass({0, 0}, 0);
    view->EnableFindCursor(0);
    target = view->GetState()->m_framePicture;
    view->DrawMapThread(&target);  // commits the transform
    const std::string bmp = IconBmp();
    icons.SetIconBmp(10, 1, reinterpret_cast<const unsigned char*>(bmp.data()), static_cast<int>(bmp.size()));
    view->GetDrawer()->SetIconLoader(&icons);

    const wchar_t* names[] = {L"Vaduz",  L"Schaan",  L"Triesen", L"Balzers",      L"Eschen",
                              L"Mauren", L"Gamprin", L"Ruggell", L"Planken",      L"Schellenberg",
                              L"Post",   L"Rathaus", L"\u706B\u8F66\u7AD9", L"\u56FE\u4E66\u9986"};
    const int sizes[] = {12, 14, 16};
    std::mt19937 rng(250);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const sde::CMapViewDrawer* d = view->GetDrawer();
    for (int i = 0; i < kPoints; ++i) {
      PointLabel l;
      l.pixel = {1 + pick(kW - 2), 1 + pick(kH - 2)};
      l.map = d->ViewToMapDraw(l.pixel);
      l.pixel = d->MapToViewDraw(l.map);
      l.text = names[pick(sizeof names / sizeof names[0])];
      l.font = {0x202020, 0xFFFFFF, sizes[pick(3)], 0};
      points.push_back(l);
    }
    const std::wstring road = L"\u4E2D\u5C71\u5317\u8DEF\u4E00\u6BB5";  // six characters
    for (int i = 0; i < kLines; ++i) {
      LineLabel l;
      const int n = 2 + pick(5), s = sizes[pick(3)];
      l.text = road.substr(0, n);
      l.font = {0x000000, 0xFFFFFF, s, 0};
      const int x = 20 + pick(kW - 40), y = 20 + pick(kH - 40), dx = pick(2 * s + 1) - s, dy = pick(2 * s + 1) - s;
      for (int k = 0; k < n; ++k) l.positions.push_back({x + k * 2 * dx, y + k * 2 * dy});
      l.ends[0] = d->ViewToMapDraw(l.positions.front());
      l.ends[1] = d->ViewToMapDraw(l.positions.back());
      lines.push_back(l);
    }
  }
};

/* Made by the first benchmark that needs it and freed by main: at exit
 * the platform's thread objects, which the view's draw queue uses, are
 * gone. */
std::unique_ptr<Scene> g_scene;

Scene& GetScene() {
  if (!g_scene) g_scene.reset(new Scene);
  return *g_scene;
}

void LabelMngFrame(benchmark::State& state) {
  if (!RendererReady()) {
    state.SkipWithError("UI font " FONTS_UI_FONT " missing");
    return;
  }
  Scene& s = GetScene();
  sde::CMLabelMng labels;
  labels.SetIconLoader(&s.icons);
  labels.Attach(s.view.get());
  long placed = 0;
  for (auto _ : state) {
    labels.ClearAll();
    for (const PointLabel& l : s.points) {
      labels.SetFont(l.font);
      labels.AddPointLabel(l.map.x, l.map.y, sde::CMString(l.text.c_str()), kIcon, nullptr, 10);
    }
    for (const LineLabel& l : s.lines) {
      labels.SetFont(l.font);
      labels.AddLineLabel(l.ends, 2, sde::CMString(l.text.c_str()), 5);
    }
    labels.Place();
    labels.DrawIcons(&s.target);
    labels.DrawTexts(&s.target);
    placed = labels.GetPlacedTexts().GetCount();
    for (sde::MPOSITION pos = labels.GetPlacedIcons().GetHeadPosition(); pos;)
      placed += static_cast<const sde::ST_MPOINT_LABEL*>(labels.GetPlacedIcons().GetNext(pos))->bPlaced;
  }
  state.counters["texts_placed"] = static_cast<double>(placed);
  state.SetItemsProcessed(state.iterations() * (kPoints + kLines));
}

void ViewListsFrame(benchmark::State& state) {
  if (!RendererReady()) {
    state.SkipWithError("UI font " FONTS_UI_FONT " missing");
    return;
  }
  Scene& s = GetScene();
  sde::CMapViewDrawer* d = s.view->GetDrawer();
  sde::CMapViewState* st = s.view->GetState();
  long placed = 0;
  for (auto _ : state) {
    st->m_pCurTarget = &s.target;
    d->FreePointLabels();
    d->FreeLineLabels();
    for (const PointLabel& l : s.points) {
      d->DrawIcon(l.pixel.x, l.pixel.y, kIcon);
      d->AddPointLabel(l.pixel.x, l.pixel.y, l.text.c_str(), l.font, kIcon, 0);
    }
    for (const LineLabel& l : s.lines)
      d->AddLineLabel(l.positions.data(), nullptr, static_cast<int>(l.positions.size()), l.text.c_str(), l.font, 1, 0);
    d->DrawLabels();
    placed = d->PointLabels().GetCount() + d->LineLabels().GetCount();
    st->m_pCurTarget = nullptr;
  }
  d->FreePointLabels();
  d->FreeLineLabels();
  state.counters["texts_placed"] = static_cast<double>(placed);
  state.SetItemsProcessed(state.iterations() * (kPoints + kLines));
}

/* The user's points of one frame: n symbols at random over the plot with
 * names of 4 to 25 characters, a header and cells covering the plot's top
 * 50 and bottom 100 rows, placed (the bounded search for names that leave
 * no symbol unnamed included) and drawn.  The worst frames are the crowded
 * ones, where the search spends its tries.  Each frame is the same, so
 * from the second one on the names keep their places of the last frame;
 * with anew set the frames take turns with the same symbols a pixel to
 * the right (other map points), so no name has a place of the last frame
 * to keep. */
void SymbolNames(benchmark::State& state, bool anew) {
  if (!RendererReady()) {
    state.SkipWithError("UI font " FONTS_UI_FONT " missing");
    return;
  }
  Scene& s = GetScene();
  const int n = static_cast<int>(state.range(0));
  const wchar_t* names[] = {L"Home", L"Rathausplatz", L"F\u00FCrst-Franz-Josef-Strasse", L"Kasparigass", L"Au",
                            L"Mareestrasse", L"\u706B\u8F66\u7AD9\u5317\u5E7F\u573A"};
  std::mt19937 rng(17);
  std::vector<PointLabel> symbols, moved;
  const sde::CMapViewDrawer* d = s.view->GetDrawer();
  for (int i = 0; i < n; ++i) {
    PointLabel l;
    l.pixel = {10 + static_cast<int>(rng() % (kW - 20)), 10 + static_cast<int>(rng() % (kH - 20))};
    l.map = d->ViewToMapDraw(l.pixel);
    l.text = names[rng() % (sizeof names / sizeof names[0])];
    l.font = {0x202020, 0xFFFFFF, 14, 0};
    symbols.push_back(l);
    l.map = d->ViewToMapDraw({l.pixel.x + 1, l.pixel.y});
    moved.push_back(l);
  }
  const sde::tagRECT_I covered[2] = {{0, 0, kW - 1, 49}, {0, kH - 100, kW - 1, kH - 1}};
  sde::CMLabelMng labels;
  labels.SetIconLoader(&s.icons);
  labels.Attach(s.view.get());
  labels.SetCovered(covered, 2);
  long named = 0, shown = 0, frame = 0;
  for (auto _ : state) {
    labels.ClearAll();
    labels.SetSymbolLabels(true);
    for (const PointLabel& l : anew && frame++ % 2 ? moved : symbols) {
      labels.SetFont(l.font);
      labels.AddPointLabel(l.map.x, l.map.y, sde::CMString(l.text.c_str()), kIcon, nullptr, 10);
    }
    labels.SetSymbolLabels(false);
    labels.Place();
    labels.DrawIcons(&s.target);
    labels.DrawTexts(&s.target);
    named = shown = 0;
    for (sde::MPOSITION pos = labels.GetPlacedIcons().GetHeadPosition(); pos;) {
      named += static_cast<const sde::ST_MPOINT_LABEL*>(labels.GetPlacedIcons().GetNext(pos))->bPlaced;
      ++shown;
    }
  }
  state.counters["symbols_drawn"] = static_cast<double>(shown);
  state.counters["named"] = static_cast<double>(named);
  state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(LabelMngFrame)->Unit(benchmark::kMicrosecond);
void SymbolNamesFrame(benchmark::State& state) { SymbolNames(state, false); }
void SymbolNamesAnew(benchmark::State& state) { SymbolNames(state, true); }

BENCHMARK(SymbolNamesFrame)->Arg(10)->Arg(30)->Arg(80)->Unit(benchmark::kMicrosecond);
BENCHMARK(SymbolNamesAnew)->Arg(10)->Arg(30)->Arg(80)->Unit(benchmark::kMicrosecond);
BENCHMARK(ViewListsFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  const int status = peerratio::Main(argc, argv, {{"LabelMngFrame", "ViewListsFrame"}});
  g_scene.reset();
  return status;
}
