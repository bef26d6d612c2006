/*
 * ExtLayer_bench — display map 4 (data.a4) per frame at the widest scale:
 * one frame's load (the node table read again, the walk; the leaves are
 * decoded at the first frame only) and draw of a synthetic overview file
 * of 64 leaves, each with a filled area, a river line, a dashed boundary
 * and ten labelled places, beside the load alone.  The ratio printed is
 * frame time / load time, so 1 / ratio is the share of a frame spent
 * re-reading and walking the node table.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "PeerRatio.h"
#include "platform/testing/TempDeviceRoot.h"
#include "sde/CDspLayer.h"
#include "sde/CMapDataMng.h"
#include "sde/CMapView.h"
#include "sde/CMapViewDrawer.h"
#include "sde/CSDEControler.h"
#include "view/extlayers/CDspExtLoader.h"
#include "view/state/CMapViewState.h"

namespace {

const int kSide = 8;  // leaves per side
const int kLeafUnits = 10000;
// With 8 leaves of 10000 units a side, the map spans x 920000 to 1000000 and y 4680000 to 4760000.
const int kX0 = 920000, kY0 = 4680000;

// Grows a byte string in little-endian order whatever the host's: u16(0x1234) appends 34 then 12.
// No padding is added, so the order of the calls is the layout.
struct Out {
  std::string s;
  void u8(unsigned v) { s.push_back(static_cast<char>(v)); }
  void u16(unsigned v) { u8(v & 0xFF), u8(v >> 8); }
  void u32(uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); }
  void rect(int l, int t, int r, int b) { u32(l), u32(t), u32(r), u32(b); }
  // Overwrites four bytes already written, for offsets that become known later; pos + 4 must not
  // pass the end of s.
  void at(size_t pos, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[pos + i] = static_cast<char>(v >> (8 * i));
  }
};

/* One group's data: `count` shape records over `pts` points each, or
 * points with a text. */
std::string ShapeGroup(int x, int y, int points, bool ring) {
  Out g;
  g.rect(x, y + kLeafUnits, x + kLeafUnits, y);
  g.u16(points);
  g.u16(0);
  // The rectangle (16 bytes), two 16-bit fields and this value make a 24-byte header, so 24 is
  // where the points begin within the group.
  g.u32(24);
  for (int k = 0; k < points; ++k) {
    // A ring divides by points - 1 so that its last point returns to the first: with 40 points, k
    // = 39 gives the full 2π. One point would divide by zero.
    const double a = 2 * M_PI * k / (ring ? points - 1 : points);
    const int px = ring ? x + kLeafUnits / 2 + static_cast<int>(std::cos(a) * kLeafUnits * 0.45) : x + k * kLeafUnits / points;
    const int py = ring ? y + kLeafUnits / 2 + static_cast<int>(std::sin(a) * kLeafUnits * 0.45)
                        : y + kLeafUnits / 2 + static_cast<int>(std::sin(a * 3) * kLeafUnits * 0.3);
    g.u32(static_cast<uint32_t>(px));
    g.u32(static_cast<uint32_t>(py));
  }
  return g.s;
}

// Ten 20-byte records followed by one copy of the name, which they all share: 200 + 5 × 2 = 210
// bytes. The last place is at x + 8600, y + 8400, still inside the leaf.
std::string PlaceGroup(int x, int y) {
  Out g;
  const std::u16string name = u"Place";
  for (int k = 0; k < 10; ++k) {
    g.u32(static_cast<uint32_t>(x + 500 + 900 * k));
    g.u32(static_cast<uint32_t>(y + 300 + 900 * k));
    g.u8(name.size());
    g.u8(0);
    g.u16(0);
    // Offset of the shared name from the start of the group, 10 records × 20 bytes; it must change
    // with the record count or size.
    g.u32(200);
    g.u32(0);
  }
  for (char16_t c : name) g.u16(c);
  return g.s;
}

// Lays out a 200-byte header, 65 nodes of 28 bytes, 256 group records of 16 bytes, then the group
// data. The nodes thus end at 200 + 1820 = 2020 and the data starts at 2020 + 4096 = 6116.
std::string OverviewFile() {
  const int leaves = kSide * kSide, nodes = leaves + 1;
  Out f;
  f.s.assign(152, '\0');
  f.u32(28 * nodes);
  f.s.resize(200, '\0');
  f.u32(0xFFFFFFFF);
  f.rect(kX0, kY0 + kSide * kLeafUnits, kX0 + kSide * kLeafUnits, kY0);
  // The child count is one byte, so 64 leaves fit but a kSide of 16 would wrap to 0. The 28 is the
  // first leaf's offset in the node table, just past this root.
  f.u8(0), f.u8(leaves), f.u16(0), f.u32(28);
  const int groupsPerLeaf = 4;
  for (int i = 0; i < leaves; ++i) {
    const int x = kX0 + (i % kSide) * kLeafUnits, y = kY0 + (i / kSide) * kLeafUnits;
    f.u32(i);
    f.rect(x, y + kLeafUnits, x + kLeafUnits, y);
    // Leaf i's four records start 64 × i bytes into the group records, so the loop below must
    // write them in the same leaf order.
    f.u8(1), f.u8(groupsPerLeaf), f.u16(0), f.u32(16 * groupsPerLeaf * i);
  }
  std::vector<size_t> fix;
  std::vector<std::string> data;
  for (int i = 0; i < leaves; ++i) {
    const int x = kX0 + (i % kSide) * kLeafUnits, y = kY0 + (i / kSide) * kLeafUnits;
    const std::string groups[groupsPerLeaf] = {ShapeGroup(x, y, 40, true), ShapeGroup(x, y, 100, false),
                                               ShapeGroup(x, y, 50, false), PlaceGroup(x, y)};
    const unsigned keys[groupsPerLeaf] = {9u << 9, 1u << 9, 2u << 9, 4u << 9 | 3};
    for (int g = 0; g < groupsPerLeaf; ++g) {
      f.u16(keys[g]), f.u16(0), f.u32(g == 3 ? 10 : 1);
      // Remembers where the data offset goes; a zero holds its place until the records are
      // complete.
      fix.push_back(f.s.size());
      f.u32(0), f.u32(static_cast<uint32_t>(groups[g].size()));
      data.push_back(groups[g]);
    }
  }
  for (size_t k = 0; k < data.size(); ++k) {
    // fix and data were filled in step, so entry k of both is the same group. The offset counts
    // from the start of the file, unlike those in the nodes.
    f.at(fix[k], static_cast<uint32_t>(f.s.size()));
    f.s += data[k];
  }
  return f.s;
}

// Keeps one running engine with its view, loader and styles for both benchmarks. Being the first
// member, root is destroyed last, so the map files outlast the engine's shutdown in the
// destructor.
struct Fixture {
  platform::testing::TempDeviceRoot root{"corvane-bench-"};
  std::unique_ptr<sde::CMapView> view;
  std::vector<std::unique_ptr<sde::CDspStyleEntry>> entries;
  sde::CMPtrList drawList;
  // Engine objects: made once the engine runs and freed before it stops.
  std::unique_ptr<sde::CDspExtLoader> loader;
  std::unique_ptr<sde::CDspExtDrawer> drawer;
  sde::CDspLoadRequest request{};
  Fixture() {
    // Both files are written before the engine starts and is given the map path.
    root.Put("SDMMC/Map/dg.ini", "[map_data_path]\r\n");
    root.Put("SDMMC/Map/data.a4", OverviewFile());
    sde::CMapView::Init();
    sde::RegisterMapDataTools();
    sde::CSDEControler* control = sde::CSDEControler::GetSDEControl();
    sde::EnSysErrorCode error = sde::EN_ERR_NONE;
    control->InitSDE("\\cfg", error);
    control->SetMapPath("\\SDMMC\\Map", 1);
    loader.reset(new sde::CDspExtLoader);
    drawer.reset(new sde::CDspExtDrawer);
    view.reset(new sde::CMapView);
    sde::tagRECT_I plot = {0, 0, 240, 320};
    view->AdjustBuf(&plot);
    view->SetViewDir(sde::EN_VIEW_NORTHUP);
    view->SetZoomCenter({120, 160});
    // Falls back to 24 when the view reports no scales; the same value goes into the load request.
    const int widest = view->GetScaleCount() > 0 ? view->GetScaleCount() : 24;
    view->SetScale({kX0 + kSide * kLeafUnits / 2, kY0 + kSide * kLeafUnits / 2}, widest);
    view->DrawMapThread(&view->GetState()->m_framePicture);
    view->GetState()->m_pCurTarget = &view->GetState()->m_framePicture;
    for (int id = 0; id <= 9; ++id) {
      auto* style = new sde::CDspLayerStyle(id);
      style->SetGStartAll(0), style->SetGEndAll(255), style->SetAStartAll(0), style->SetAEndAll(255);
      style->SetBrush({0x80C080});
      entries.emplace_back(new sde::CDspStyleEntry(style));
      // The list holds bare pointers; entries owns the objects and must keep them as long as the
      // list is used.
      drawList.AddTail(entries.back().get());
    }
    request = {view->GetNewDrawRect(), widest, 0};
  }
  ~Fixture() {
    // Labels and icons left from drawing are released while the view and its drawer still exist;
    // the engine stops only after the loader, drawer and view are gone.
    view->GetDrawer()->FreePointLabels();
    view->GetDrawer()->ShiftFrameIcons(1);
    entries.clear();
    drawList.RemoveAll();
    loader.reset();
    drawer.reset();
    view.reset();
    sde::CSDEControler::GetSDEControl()->UninitSDE();
  }
  int Load(sde::CMPtrList& blocks) {
    sde::EnSysErrorCode error = sde::EN_ERR_NONE;
    return loader->Load(request, blocks, drawList, error);
  }
};

std::unique_ptr<Fixture> s_fixture;

// Builds the fixture on first use; both benchmarks call this before their loops, so the setup is
// not timed.
Fixture& Get() {
  if (!s_fixture) s_fixture.reset(new Fixture);
  return *s_fixture;
}

void Frame(benchmark::State& state) {
  Fixture& f = Get();
  sde::CMPtrList blocks;
  for (auto _ : state) {
    if (!f.Load(blocks)) return state.SkipWithError("the overview file does not load");
    f.drawer->Draw(f.view.get(), blocks, f.drawList, 1);
    // Clears what the draw queued, so that frames do not pile up labels and icons; this cleanup
    // counts towards the frame's time.
    f.view->GetDrawer()->FreePointLabels();
    f.view->GetDrawer()->ShiftFrameIcons(1);
  }
  state.counters["blocks"] = static_cast<double>(blocks.GetCount());
  state.SetItemsProcessed(state.iterations());
}

void LoadOnly(benchmark::State& state) {
  Fixture& f = Get();
  sde::CMPtrList blocks;
  for (auto _ : state)
    if (!f.Load(blocks)) return state.SkipWithError("the overview file does not load");
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(Frame);
BENCHMARK(LoadOnly);

}  // namespace

int main(int argc, char** argv) {
  const int result = peerratio::Main(argc, argv, {{"Frame", "LoadOnly"}});
  // Stops the engine while main is still running, rather than among the static destructors, whose
  // order across source files is not fixed.
  s_fixture.reset();
  return result;
}
