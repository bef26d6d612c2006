/*
 * The drawer's background fill, icons by id against the icon loader's own
 * drawing at the expected positions, the frame icon list and the display
 * layers' second pass.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mapdata/tests/PictureFixture.h"
#include "sde/CDspLayerMng.h"
#include "sde/CGIS_LoadForMapIcon.h"
#include "sde/CGIS_LoadForViewConfig.h"
#include "sde/CMapViewDrawer.h"
#include "sde/CSDEControler.h"
#include "view/state/CMapViewState.h"

namespace {

using sde::CMapViewDrawer;
using sde::ST_GEO_PTXY;
using sde::tagMPOINT;

// The view centre used throughout is (60, 80), and a row takes 120 * 3 + 2 = 362 bytes.
constexpr int kW = 120, kH = 160;
const ST_GEO_PTXY kVaduz = {952100, 4714100};

/* A 24-bit picture whose rows are padded by two bytes; a negative pitch
 * makes it bottom-up (its top row, where pixels points, last in memory). */
struct Picture {
  int w, h;
  // Declared after w and h because its size is computed from them. target.pixels points into this
  // buffer, so a moved Picture stays usable (the heap block moves along), while a copied one would
  // still draw into its source.
  std::vector<uint8_t> mem;
  sde::tagUIDRAW target;
  Picture(int width, int height, bool bottomUp = false)
      : w(width), h(height), mem(static_cast<size_t>(width * 3 + 2) * height, 0xEE) {
    // For 7 by 5 the pitch is 23 bytes; bottom-up, pixels starts at byte 23 * 4 = 92 and the pitch
    // is -23, so stepping by it still stays inside the 115 bytes.
    target = {w, h, 24, (bottomUp ? -1 : 1) * (w * 3 + 2),
              mem.data() + (bottomUp ? static_cast<size_t>(w * 3 + 2) * (height - 1) : 0)};
  }
  // y counts rows in memory, not picture rows, so in a bottom-up picture row 0 is the lowest one.
  // The bytes lie blue, green, red and come back as 0xRRGGBB.
  uint32_t At(int x, int y) const {
    const uint8_t* p = &mem[static_cast<size_t>(y) * (w * 3 + 2) + 3 * x];
    return static_cast<uint32_t>(p[2]) << 16 | p[1] << 8 | p[0];
  }
  // Padding bytes are included, so a stray write past the end of a row also counts as drawing.
  bool Blank() const {
    for (uint8_t b : mem)
      if (b != 0xEE) return false;
    return true;
  }
};

std::string Solid(int w, int h, uint32_t rgb) {
  return mapdata_test::Bmp(w, h, 24, [rgb](int, int) { return rgb; });
}

TEST(IconsFill, FillsEveryRowAndLeavesThePaddingAlone) {
  for (bool bottomUp : {false, true}) {
    SCOPED_TRACE(bottomUp ? "bottom-up" : "top-down");
    Picture pic(7, 5, bottomUp);
    // The fill colour has red in its low byte, the reverse of what At returns: 0x00332211 must
    // read back as 0x112233.
    ASSERT_EQ(CMapViewDrawer::FillTarget(&pic.target, 0x00332211), 1);
    for (int y = 0; y < pic.h; ++y) {
      for (int x = 0; x < pic.w; ++x) ASSERT_EQ(pic.At(x, y), 0x112233u) << x << "," << y;
      // Byte 21 of each 23-byte row is the first one after the seven pixels; a fill that ran by
      // the pitch instead of the width would overwrite it.
      EXPECT_EQ(pic.mem[static_cast<size_t>(y) * (pic.w * 3 + 2) + pic.w * 3], 0xEE);
    }
  }
  Picture pic(4, 4);
  sde::tagUIDRAW sixteen = {4, 4, 16, 8, pic.mem.data()};
  // Four 24-bit pixels need 12 bytes, so a pitch of 6 would make the rows overlap.
  sde::tagUIDRAW narrow = {4, 4, 24, 6, pic.mem.data()};
  EXPECT_EQ(CMapViewDrawer::FillTarget(nullptr, 0), 0);
  EXPECT_EQ(CMapViewDrawer::FillTarget(&sixteen, 0), 0);
  EXPECT_EQ(CMapViewDrawer::FillTarget(&narrow, 0), 0) << "a pitch shorter than a row";
  EXPECT_TRUE(pic.Blank());
}

TEST(IconsFill, ClearTargetTakesTheStyleBackground) {
  sde::CMapViewTransform t;
  sde::CMapViewPerspective p;
  CMapViewDrawer d(t, p);
  Picture pic(3, 2);
  // The engine control is shared by the whole process. Only while there is none can the drawer be
  // expected to find no style, so this half runs under that condition.
  if (!sde::CSDEControler::GetSDEControl()) {
    EXPECT_EQ(d.ClearTarget(&pic.target), 0) << "no engine, no style";
    EXPECT_TRUE(pic.Blank());
  }
  sde::CGIS_LoadForViewConfig style(nullptr);
  style.SetBkColor(0x00C0B0A0);
  d.SetStyleLoader(&style);
  ASSERT_EQ(d.ClearTarget(&pic.target), 1);
  // (2, 1) is the last pixel of a 3 by 2 picture, so the fill must have reached the end. The
  // style's colour is byte-swapped here as in the fill test.
  EXPECT_EQ(pic.At(2, 1), 0xA0B0C0u);
}

/* A display layer that records the order of its Draw calls. */
class RecordingLayer : public sde::CDspLayer {
 public:
  RecordingLayer(int id, std::vector<int>* log) : sde::CDspLayer(id, nullptr, nullptr), m_id(id), m_log(log) {}
  int Draw(void* target) override {
    m_log->push_back(m_id);
    // EXPECT and not ASSERT, since the fatal form returns without a value and cannot be used in a
    // function that returns int.
    EXPECT_EQ(target, this->m_expected);
    return 1;
  }
  // The pointer Draw must be given. The second pass hands its own argument through, so the test
  // sets this to the view state, not to a picture.
  void* m_expected = nullptr;

 private:
  int m_id;
  // Shared by the layers of one test and not owned here; it has to outlive every Draw call.
  std::vector<int>* m_log;
};

class IconsTest : public mapdata_test::MapDataTest {
 protected:
  void SetUp() override {
    MapDataTest::SetUp();
    device_.Put("APP/cfg2/cursor/1.bmp", Solid(4, 4, 0xAA0000));
    device_.Put("APP/cfg2/center/1.bmp", Solid(5, 5, 0x00AA00));
    // Each bitmap set has its own size and colour, and the five markers differ in blue (0x11 to
    // 0x55), so a wrong icon cannot pass for the right one.
    for (int i = 1; i <= 5; ++i) device_.Put("APP/cfg2/wp/" + std::to_string(i) + ".bmp", Solid(6, 3, 0x000011 * i));
    Register(10, 1, Solid(4, 4, 0x123456));
    Register(10, 2, Solid(4, 4, 0x654321));
    s_.m_transform.SetViewRect(0, 0, kW, kH);
    s_.m_transform.SetZoomCenter(kW / 2, kH / 2);
    s_.m_transform.SetAngle(0);
    s_.m_transform.SetScaleAndCenter(10, kVaduz);
    s_.m_transform.Commit();
    s_.m_perspective.Build(0, kW / 2, kW, kH);
    s_.m_pCurTarget = &pic_.target;
    d_.SetIconLoader(&icons_);
  }
  // The fatal assertion leaves only this helper; SetUp carries on after a failed registration,
  // with the test already marked as failed.
  void Register(short cls, short index, const std::string& file) {
    ASSERT_GE(icons_.SetIconBmp(cls, index, reinterpret_cast<const unsigned char*>(file.data()),
                                static_cast<int>(file.size())),
              0);
  }
  /* The picture the icon loader itself draws for the id at (x, y). */
  Picture Reference(int x, int y, int id) {
    // Drawn with the same loader into an equal picture, so a whole-buffer comparison checks
    // position, pixels and padding at once.
    Picture ref(kW, kH);
    EXPECT_EQ(icons_.DrawMapIcon(&ref.target, x, y, id), 1);
    return ref;
  }

  sde::CGIS_LoadForMapIcon icons_{nullptr};
  // Must stay above d_, whose initialiser takes its address.
  sde::CMapViewState s_;
  CMapViewDrawer d_{&s_};
  Picture pic_{kW, kH};
};

TEST_F(IconsTest, CursorCentreAndMarkersWhereTheLoaderPutsThem) {
  // Chosen in view pixels and turned into map points, so the drawer has to map them back. x = -30
  // lies left of the view.
  const ST_GEO_PTXY inside = d_.ViewToMapDraw({30, 40});
  const ST_GEO_PTXY outside = d_.ViewToMapDraw({-30, 40});
  int waypointWidth = 0, h = 0;
  ASSERT_EQ(icons_.GetIconSize(waypointWidth, h, 3 << 16 | 3), 1);
  const tagMPOINT flat = d_.MapToViewDraw(inside);
  // The cursor is expected at the flat conversion and the markers at the perspective one, hence
  // two positions for the same map point.
  const tagMPOINT marker = d_.MapToViewPerspective(inside);
  struct Case {
    const char* name;
    std::function<int()> draw;
    int drawn;  // expected result; 1: the reference below
    int x = 0, y = 0, id = 0;
  };
  // The lambdas run later, inside the loop, after the flags have been reset. A case therefore sets
  // just what differs from a shown cursor and a hidden centre mark.
  const Case cases[] = {
      {"cursor shown", [&] { s_.m_cursorMapPt = inside; return d_.DrawCursor(); }, 1, flat.x, flat.y, 0x40000},
      {"cursor hidden", [&] { s_.m_cursorMapPt = inside; s_.m_bShowCursor = 0; return d_.DrawCursor(); }, 0},
      {"cursor off the plot", [&] { s_.m_cursorMapPt = outside; return d_.DrawCursor(); }, 0},
      {"centre shown", [&] { s_.m_bShowCenter = 1; s_.m_zoomCenter = {50, 70}; return d_.DrawCenterMark(); },
       1, 50, 70, 0x70000},
      {"centre hidden", [&] { s_.m_zoomCenter = {50, 70}; return d_.DrawCenterMark(); }, 0},
      {"marker 1", [&] { return d_.DrawMarkerAt(inside, 1); }, 1, marker.x, marker.y, 3 << 16 | 1},
      {"marker 3 moves left", [&] { return d_.DrawMarkerAt(inside, 3); }, 1, marker.x - waypointWidth / 2,
       marker.y, 3 << 16 | 3},
      {"marker 4 moves left", [&] { return d_.DrawMarkerAt(inside, 4); }, 1, marker.x - waypointWidth / 2,
       marker.y, 3 << 16 | 4},
      {"marker outside the draw rectangle", [&] { return d_.DrawMarkerAt({-1000, -1000}, 1); }, 0},
      {"icon -1", [&] { return d_.DrawIcon(10, 10, -1); }, 0},
      {"registered bitmap", [&] { return d_.DrawIcon(10, 12, 10 << 16 | 1); }, 1, 10, 12, 10 << 16 | 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pic_ = Picture(kW, kH);
    s_.m_pCurTarget = &pic_.target;
    s_.m_bShowCursor = 1;
    s_.m_bShowCenter = 0;
    EXPECT_EQ(c.draw(), c.drawn);
    if (c.drawn) {
      // Comparing all bytes also proves that nothing else was drawn.
      EXPECT_EQ(pic_.mem, Reference(c.x, c.y, c.id).mem);
    } else {
      EXPECT_TRUE(pic_.Blank());
    }
  }
  s_.m_pCurTarget = nullptr;
  EXPECT_EQ(d_.DrawIcon(10, 12, 10 << 16 | 1), 0) << "no target";
}

TEST_F(IconsTest, SecondPassDrawsLayersZeroToFourThenTheFrameIconsInOrder) {
  std::vector<int> log;
  sde::CDspLayerMng layers;
  // Added out of order and with a layer 5, so the log can show both the sorting and that layer 5
  // is left out.
  for (int id : {4, 0, 5, 2, 1, 3}) {
    RecordingLayer* layer = new RecordingLayer(id, &log);
    layer->m_expected = &s_;
    ASSERT_TRUE(layers.AddLayer(layer));
  }
  d_.SetLayerRegistry(&layers);
  ASSERT_EQ(d_.AddFrameIcon(20, 20, 10 << 16 | 1), 1);
  // Two pixels away from the first 4 by 4 icon, so the two overlap and the order of drawing shows.
  ASSERT_EQ(d_.AddFrameIcon(22, 22, 10 << 16 | 2), 1);
  // Counted in the list although it draws nothing: the reference picture below has only the other
  // two.
  ASSERT_EQ(d_.AddFrameIcon(90, 90, -1), 1);
  EXPECT_EQ(d_.GetFrameIconCount(), 3);

  s_.m_bStop = 1;
  d_.DrawLayersSecondPass(&s_);
  EXPECT_EQ(log, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(pic_.Blank()) << "a stopped frame draws no frame icons";

  // The stopped pass left the icon list as it was, so the same three entries serve the second run.
  s_.m_bStop = 0;
  d_.DrawLayersSecondPass(&s_);
  Picture ref(kW, kH);
  icons_.DrawMapIcon(&ref.target, 20, 20, 10 << 16 | 1);
  icons_.DrawMapIcon(&ref.target, 22, 22, 10 << 16 | 2);
  EXPECT_EQ(pic_.mem, ref.mem) << "the later icon covers the earlier";

  d_.ShiftFrameIcons(1);
  EXPECT_EQ(d_.GetFrameIconCount(), 0);
  pic_ = Picture(kW, kH);
  d_.DrawFrameIcons();
  EXPECT_TRUE(pic_.Blank());
}

}  // namespace
