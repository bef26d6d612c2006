// The straight-line destination overlay in the engine's user map 1005:
// its two lines, what both map views are told, the show/hide switch, and
// the lines changed on the GUI thread while draw threads read them.
#include "navi/CLineNaviOverlay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "CGeoLine.h"
#include "CLineNavi.h"
#include "navi/tests/NaviTestSupport.h"
#include "sde/CGIS_MapManager.h"
#include "sde/CMapDataMng.h"
#include "sde/CSDEControler.h"

// Map points compare and print by their two coordinates.
namespace sde {
// Both operators sit in namespace sde because std::vector's comparison and GoogleTest's printer
// find them by argument-dependent lookup; in the unnamed namespace below they would not be seen
// from inside those templates.
inline bool operator==(const ST_GEO_PTXY& a, const ST_GEO_PTXY& b) { return a.x == b.x && a.y == b.y; }
inline std::ostream& operator<<(std::ostream& out, const ST_GEO_PTXY& p) { return out << p.x << ',' << p.y; }
}  // namespace sde

namespace {

using navitest::FixAt;
using navitest::MapPt;
using navitest::Offset;

// What the two fake views were asked, in order.
std::vector<std::string> g_log;
// The last destination points each view was given.
std::vector<sde::ST_GEO_PTXY> g_dst[2];

// The view is a template parameter because the tables below hold plain function pointers, with no
// context argument that could say which view was called. A null layer is logged as +null, so a
// test that expects a bare + also proves the layer was there.
template <int View>
void Regist(sde::CGIS_MapLayer* layer) {
  g_log.push_back(std::string(View ? "brow" : "navi") + (layer ? " +" : " +null"));
}
template <int View>
void Unregist(sde::CGIS_MapLayer* layer) {
  g_log.push_back(std::string(View ? "brow" : "navi") + (layer ? " -" : " -null"));
}
template <int View>
void SetDst(sde::ST_GEO_PTXY* points, int count) {
  g_log.push_back(std::string(View ? "brow" : "navi") + " dst " + std::to_string(count));
  if (count > 0) {
    EXPECT_NE(points, nullptr);
  }
  // With null points the range is empty whatever the count, so a failed expectation above is
  // reported without reading through the null pointer. A count of 0 empties the view's copy, which
  // is how a cleared destination shows.
  g_dst[View].assign(points, points + (points ? count : 0));
}

const ST_LINE_NAVI_VIEW kNaviView = {&Regist<0>, &Unregist<0>, &SetDst<0>};
const ST_LINE_NAVI_VIEW kBrowView = {&Regist<1>, &Unregist<1>, &SetDst<1>};

// Copies the line's points without taking the layer lock, so call it only on the thread that
// changes the line. A null list gives an empty vector.
std::vector<sde::ST_GEO_PTXY> Points(sde::CGIS_BaseFeaDLine* line) {
  const int n = line->GetPointCount();
  const sde::ST_GEO_PTXY* p = line->GetPointList();
  return std::vector<sde::ST_GEO_PTXY>(p, p + (p ? n : 0));
}

std::vector<sde::ST_GEO_PTXY> Pts(const std::vector<Offset>& offsets) {
  std::vector<sde::ST_GEO_PTXY> out;
  for (const Offset& o : offsets) out.push_back(MapPt(o));
  return out;
}

class OverlayTest : public navitest::NaviTest {
 protected:
  // g_log and g_dst are globals that outlive a test, so they are emptied here. A failed ASSERT
  // leaves this method early, and GoogleTest then skips the test body.
  void SetUp() override {
    NaviTest::SetUp();
    g_log.clear();
    g_dst[0].clear();
    g_dst[1].clear();
    engine_ = sde::CSDEControler::GetSDEControl();
    sde::EnSysErrorCode error = sde::EN_ERR_NONE;
    ASSERT_EQ(1, engine_->InitSDE("\\APP\\cfg2", error));
    auto* mapData = static_cast<sde::CMapDataMng*>(engine_->GetSysTool(sde::EN_TOOL_MAPDATA));
    ASSERT_NE(mapData, nullptr);
    maps_ = mapData->GetMapManager();
    CLineNaviOverlay::SetMapViews(&kNaviView, &kBrowView);
  }
  // GoogleTest runs this even after a failed SetUp, hence the null check. A navigator local to the
  // test body is already destroyed by now, so its overlay is gone before the engine is shut down.
  void TearDown() override {
    CLineNaviOverlay::SetMapViews(nullptr, nullptr);
    if (engine_) engine_->UninitSDE();
    NaviTest::TearDown();
  }
  // Layer 0 of user map 1005, or null.
  sde::CGIS_MapLayer* Layer() {
    sde::CGIS_GeoMap* map = maps_->GetMap(1005);
    return map ? map->GetLayerMng()->GetLayer(0) : nullptr;
  }

  sde::CSDEControler* engine_ = nullptr;
  sde::CGIS_MapManager* maps_ = nullptr;
};

// The view settings of a line, byte for byte: zero font and brush, the
// colour twice, fifty widths of 2, then 27 and 4.
std::vector<unsigned char> ViewSetBytes(unsigned colour) {
  // Makes 80 bytes: 20 zeros, twice 4 of colour, 50 widths and the 2 last bytes. The shift writes
  // the colour low byte first, so 0xF020A0 becomes A0 20 F0 00.
  std::vector<unsigned char> b(20, 0);
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(colour >> (8 * i)));
  b.insert(b.end(), 50, 2);
  b.push_back(27);
  b.push_back(4);
  return b;
}

TEST_F(OverlayTest, LayerLivesWithTheNavigatorInBothViews) {
  CLineNavi::SetUserDataVisalbe(1);
  CLineNavi::SetUserDataVisalbe(0);
  EXPECT_TRUE(g_log.empty()) << "no navigator yet: no layer to show";
  EXPECT_EQ(Layer(), nullptr);

  std::unique_ptr<CLineNavi> navi(new CLineNavi());
  sde::CGIS_MapLayer* layer = Layer();
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(navi->GetOverlay()->GetLayer(), layer);
  EXPECT_EQ(g_log, (std::vector<std::string>{"navi +", "brow +"}));
  ASSERT_EQ(layer->GetDataList()->GetCount(), 2);
  const struct {
    int id;
    unsigned colour;
  } lines[] = {{0, 0xF020A0}, {1, 0xFA83FF}};
  for (const auto& l : lines) {
    auto* fea = dynamic_cast<sde::CGIS_BaseFeaDLine*>(layer->GetObjectW(l.id));
    ASSERT_NE(fea, nullptr) << l.id;
    ASSERT_NE(fea->GetViewSet(), nullptr);
    const std::vector<unsigned char> want = ViewSetBytes(l.colour);
    // The sizes must agree before the memcmp below, which reads want.size() bytes from the
    // engine's struct.
    ASSERT_EQ(want.size(), sizeof(sde::tagFEAVIEWSET));
    EXPECT_EQ(0, std::memcmp(fea->GetViewSet(), want.data(), want.size())) << l.id;
    EXPECT_EQ(fea->GetPointCount(), 0);
  }

  g_log.clear();
  CLineNavi::SetUserDataVisalbe(0);
  CLineNavi::SetUserDataVisalbe(1);
  EXPECT_EQ(g_log, (std::vector<std::string>{"navi -", "brow -", "navi +", "brow +"}));

  g_log.clear();
  navi.reset();
  EXPECT_EQ(g_log, (std::vector<std::string>{"navi -", "brow -"}));
  EXPECT_EQ(Layer(), nullptr) << "the layers of map 1005 go with the overlay";
  g_log.clear();
  // The switch is static and can be called without a navigator; with no overlay left it tells the
  // views nothing.
  CLineNavi::SetUserDataVisalbe(1);
  EXPECT_TRUE(g_log.empty());
}

// Sees the overlay's route-ahead line when the controller is told: the
// overlay, attached first, has already changed it.
class AheadWatcher : public IObserver {
 public:
  explicit AheadWatcher(CLineNavi* navi) : m_navi(navi) {}
  // The count is taken during the notification itself; read after HandleData had returned, it
  // could not tell whether the overlay or the controller came first.
  void OnSubNotify(ISubject*, unsigned long code, void*) override {
    codes.push_back(static_cast<int>(code));
    ahead.push_back(m_navi->GetOverlay()->GetAheadLine()->GetPointCount());
  }
  std::vector<int> codes;
  std::vector<int> ahead;

 private:
  CLineNavi* m_navi;
};

TEST_F(OverlayTest, PointDestinationFromStartToArrival) {
  CLineNavi navi;
  CLineNaviOverlay* overlay = navi.GetOverlay();
  const sde::ST_GEO_PTXY start = MapPt({0, 0}), dest = MapPt({0, 300});
  g_log.clear();
  navi.SetNaviDest(start, dest, L"spring");
  EXPECT_EQ(g_log, (std::vector<std::string>{"navi dst 1", "brow dst 1"}));
  EXPECT_EQ(g_dst[0], std::vector<sde::ST_GEO_PTXY>{dest});
  EXPECT_EQ(g_dst[1], std::vector<sde::ST_GEO_PTXY>{dest});
  EXPECT_EQ(Points(overlay->GetLegLine()), (std::vector<sde::ST_GEO_PTXY>{start, dest}));

  // Attached after SetNaviDest, so the codes begin with the 0 of Start. The fix 100 m along gives
  // 1, and the one 10 m short of the target gives 3. By then the line ahead is already empty,
  // hence 1, 1, 0 in ahead.
  AheadWatcher controller(&navi);
  navi.Attach(&controller);
  navi.Start();
  EXPECT_EQ(Points(overlay->GetLegLine()), (std::vector<sde::ST_GEO_PTXY>{start, dest}))
      << "no position before the first fix: the leg keeps its start";
  navi.HandleData(FixAt({5, 100}, 1.0, 0.0));
  EXPECT_EQ(Points(overlay->GetLegLine()), (std::vector<sde::ST_GEO_PTXY>{MapPt({5, 100}), dest}));
  g_log.clear();
  navi.HandleData(FixAt({0, 290}, 1.0, 0.0));
  EXPECT_EQ(g_log, (std::vector<std::string>{"navi dst 0", "brow dst 0"}));
  EXPECT_TRUE(g_dst[0].empty() && g_dst[1].empty());
  EXPECT_EQ(Points(overlay->GetLegLine()), (std::vector<sde::ST_GEO_PTXY>{MapPt({0, 290}), dest}))
      << "the leg stays drawn up to the destination";
  EXPECT_EQ(controller.codes, (std::vector<int>{0, 1, 3}));
  EXPECT_EQ(controller.ahead, (std::vector<int>{1, 1, 0}));

  navi.Stop();
  EXPECT_EQ(overlay->GetLegLine()->GetPointCount(), 0);
  EXPECT_EQ(overlay->GetAheadLine()->GetPointCount(), 0);
  EXPECT_TRUE(g_dst[0].empty() && g_dst[1].empty());
  navi.Detach(&controller);
}

TEST_F(OverlayTest, LineStartedInsideShortensAtEveryPoint) {
  const std::vector<Offset> offsets = {{0, 0}, {0, 200}, {0, 400}, {0, 600}, {0, 800}};
  std::unique_ptr<CGeoLine> line(new CGeoLine());
  for (const Offset& o : offsets) {
    auto* pt = new CGeoPt();
    pt->SetPoint(MapPt(o));
    line->Insert(pt, -1);
  }
  const std::vector<sde::ST_GEO_PTXY> p = Pts(offsets);
  CLineNavi navi;
  CLineNaviOverlay* overlay = navi.GetOverlay();
  const sde::ST_GEO_PTXY start = MapPt({-50, 250});
  // Starting at index 2 leaves points 0 and 1 out of the line ahead, yet the drawn leg begins at
  // the given start point, not at point 1.
  navi.SetNaviDest(start, line.get(), 2);
  EXPECT_EQ(Points(overlay->GetAheadLine()), (std::vector<sde::ST_GEO_PTXY>{p[2], p[3], p[4]}));
  EXPECT_EQ(g_dst[1], (std::vector<sde::ST_GEO_PTXY>{p[2], p[3], p[4]}));
  EXPECT_EQ(Points(overlay->GetLegLine()), (std::vector<sde::ST_GEO_PTXY>{start, p[2]}));
  navi.Start();

  // The points ahead lie at 400, 600 and 800 m. At 395 the fix is 5 m short of the first: the code
  // is 2, the point leaves the line ahead and the leg already runs to the next one. At 795 the
  // code is 3 and nothing is left ahead, but the target stays p[4], so the leg is still drawn.
  const struct {
    Offset at;
    int code;
    std::vector<sde::ST_GEO_PTXY> ahead;
    sde::ST_GEO_PTXY target;
  } walk[] = {
      {{0, 300}, 1, {p[2], p[3], p[4]}, p[2]},
      {{0, 395}, 2, {p[3], p[4]}, p[3]},
      {{0, 500}, 1, {p[3], p[4]}, p[3]},
      {{0, 598}, 2, {p[4]}, p[4]},
      {{0, 700}, 1, {p[4]}, p[4]},
      {{0, 795}, 3, {}, p[4]},
  };
  for (const auto& w : walk) {
    navi.HandleData(FixAt(w.at, 1.0, 0.0));
    const std::string where = std::to_string(static_cast<int>(w.at.north));
    EXPECT_EQ(navi.GetNaviState(), w.code) << where;
    EXPECT_EQ(Points(overlay->GetAheadLine()), w.ahead) << where;
    EXPECT_EQ(g_dst[0], w.ahead) << where;
    EXPECT_EQ(Points(overlay->GetLegLine()), (std::vector<sde::ST_GEO_PTXY>{MapPt(w.at), w.target})) << where;
  }
}

// The GUI thread rebuilds and moves the lines while two draw threads read
// them under the layer lock, as the views' draw threads do.
TEST_F(OverlayTest, LinesChangeSafelyWhileViewsDraw) {
  std::unique_ptr<CGeoLine> line(new CGeoLine());
  for (int i = 0; i < 6; ++i) {
    auto* pt = new CGeoPt();
    pt->SetPoint(MapPt({0, 100.0 * (i + 1)}));
    line->Insert(pt, -1);
  }
  CLineNavi navi;
  sde::CGIS_MapLayer* layer = navi.GetOverlay()->GetLayer();
  // Checked before the threads start: a fatal failure after that would return with joinable
  // threads, and their destructors would end the process.
  ASSERT_NE(layer, nullptr);
  std::atomic<bool> stop(false);
  std::atomic<long> frames(0);
  auto draw = [&]() {
    while (!stop.load()) {
      // A lock not gained is tried again from the top of the loop, so a thread that cannot get it
      // still sees stop.
      if (!layer->LockWait(1)) continue;
      sde::MPOSITION pos = layer->GetDataList()->GetHeadPosition();
      while (pos) {
        auto* fea = static_cast<sde::CGIS_BaseFeaDLine*>(layer->GetDataList()->GetNext(pos));
        // Count and list are read under one hold of the lock, so they belong together; taken
        // across two holds, n could exceed a list rebuilt in between.
        const int n = fea->GetPointCount();
        const sde::ST_GEO_PTXY* pts = fea->GetPointList();
        long sum = 0;
        for (int i = 0; pts && i < n; ++i) sum += pts[i].x + pts[i].y;
        if (fea->GetId() == 0) {
          // Id 0 is the leg line, which has no more than its two ends. This is EXPECT and not
          // ASSERT because a fatal failure would leave the lambda with the layer still locked.
          EXPECT_LE(n, 2);
        }
        (void)sum;
      }
      layer->Unlock();
      ++frames;
    }
  };
  std::thread naviView(draw), browView(draw);
  for (int round = 0; round < 40; ++round) {
    if (round % 2)
      navi.SetNaviDest(MapPt({0, 0}), line.get(), 0);
    else
      navi.SetNaviDest(MapPt({0, 0}), MapPt({0, 600}), nullptr);
    navi.Start();
    // The 61 fixes go from 0 to 600 m in steps of 10 m, swaying 0, 3 and 6 m east, so in the odd
    // rounds they come to every point of the line.
    for (int step = 0; step <= 60; ++step) navi.HandleData(FixAt({3.0 * (step % 3), 10.0 * step}, 1.0, 0.0));
    navi.Stop();
  }
  // Let the views draw a few frames; bounded, in case a lock were lost.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (frames.load() < 20 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  // stop must be set before the joins, as the threads leave their loop on it, and both must be
  // joined before navi goes and takes the layer with it.
  stop = true;
  naviView.join();
  browView.join();
  EXPECT_GE(frames.load(), 20);
  EXPECT_EQ(layer->GetDataList()->GetCount(), 2);
}

}  // namespace
