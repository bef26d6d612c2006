/*
 * CDspLayer_test.cpp — display maps and their styles: draw lists against a
 * brute-force filter, the display maps the map setting makes, the width
 * table limits, block data of the style entries, registered factories.
 */
#include "sde/CDspLayer.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "MapDataFixture.h"
#include "sde/CDspLayerMng.h"
#include "sde/CGIS_MapSetting.h"
#include "view/basemap/DspBlockData.h"

namespace {

using sde::CDspLayer;
using sde::CDspLayerStyle;
using sde::CDspStyleEntry;

// Copies the pointers in list order; the entries still belong to the list, so the result is valid
// only as long as they are.
std::vector<CDspStyleEntry*> List(sde::CMPtrList& list) {
  std::vector<CDspStyleEntry*> v;
  for (sde::MPOSITION pos = list.GetHeadPosition(); pos;) v.push_back(static_cast<CDspStyleEntry*>(list.GetNext(pos)));
  return v;
}

TEST(CDspLayerTest, DrawListEqualsBruteForceFilter) {
  std::mt19937 rng(20);
  std::uniform_int_distribution<int> level(0, 30);
  // The layer is made without the display-block loader the engine
  // registers for display map 0.
  const sde::ST_DSPMAP_FACTORY* registered = sde::GetDspMapFactory(sde::EN_DSPMAP_A11);
  // The registration is shared by the whole process. It is saved above and put back at the end, so
  // that later tests get the usual loader for this display map.
  sde::RegisterDspMapFactory(sde::EN_DSPMAP_A11, nullptr);
  for (int round = 0; round < 20; ++round) {
    CDspLayer* layer = sde::CreateDspLayer(sde::EN_DSPMAP_A11);
    ASSERT_NE(layer, nullptr);
    std::vector<CDspStyleEntry*> entries = List(layer->GetStyleEntries());
    ASSERT_EQ(entries.size(), 127u);
    for (CDspStyleEntry* e : entries)
      for (int dl = 0; dl < 8; ++dl) {
        // Start and end are drawn independently, so many ranges run backwards, such as 20 to 5. No
        // level satisfies both comparisons for these, and the layer must treat them as showing
        // nothing.
        e->GetStyle()->SetGLevelAt(dl, static_cast<unsigned char>(level(rng)), static_cast<unsigned char>(level(rng)));
        e->GetStyle()->SetALevelAt(dl, static_cast<unsigned char>(level(rng)), static_cast<unsigned char>(level(rng)));
      }
    // The levels drawn stop at 30, so scale 31 matches no entry and the empty draw list is tested
    // in each round.
    for (int scale = 0; scale <= 31; ++scale) {
      std::vector<CDspStyleEntry*> want;
      for (CDspStyleEntry* e : entries) {
        bool shown = false;
        // An entry is wanted if one of its sixteen ranges, eight G and eight A, contains the
        // scale; both ends count as inside.
        for (int dl = 0; dl < 8; ++dl) {
          const CDspLayerStyle* s = e->GetStyle();
          shown |= (s->GetGStart(dl) <= scale && scale <= s->GetGEnd(dl)) ||
                   (s->GetAStart(dl) <= scale && scale <= s->GetAEnd(dl));
        }
        if (shown) want.push_back(e);
      }
      sde::EnSysErrorCode error = sde::EN_ERR_NONE;
      const int result = layer->Load(sde::CDspLoadRequest{{0, 10, 10, 0}, scale, 0}, error);
      // Comparing the pointer vectors checks order as well as content: the draw list must keep the
      // order of the style entries.
      EXPECT_EQ(List(*layer->GetDrawList()), want) << "round " << round << " level " << scale;
      // No loader registered: an empty draw list succeeds, anything to
      // draw fails with error 2.
      EXPECT_EQ(result, want.empty() ? 1 : 0);
      EXPECT_EQ(error, want.empty() ? sde::EN_ERR_NONE : sde::EN_ERR_FILE);
    }
    EXPECT_EQ(layer->Draw(nullptr), 0) << "no drawer: nothing drawn";
    delete layer;
  }
  sde::RegisterDspMapFactory(sde::EN_DSPMAP_A11, registered);
}

TEST(CDspLayerTest, DataLevelRangeShowsOnlyThere) {
  CDspLayerStyle s(4);
  s.SetGLevelAt(2, 5, 9);
  // Data levels run from 0 to 7. If index 8 were accepted, the range 1 to 20 would make the checks
  // below fail at level 1.
  s.SetGLevelAt(8, 1, 20);  // ignored
  for (int lv = 1; lv <= 12; ++lv) {
    EXPECT_EQ(s.InGLevel(static_cast<unsigned char>(lv)), lv >= 5 && lv <= 9) << lv;
    EXPECT_EQ(s.InGLevelAt(static_cast<unsigned char>(lv), 2), lv >= 5 && lv <= 9) << lv;
    EXPECT_FALSE(s.InGLevelAt(static_cast<unsigned char>(lv), 8));
    EXPECT_FALSE(s.InALevel(static_cast<unsigned char>(lv)));
  }
}

// Counts its living instances through the caller's integer, which therefore has to outlive the
// entry holding the data.
struct CountedData : sde::CDspBlockData {
  explicit CountedData(int* live) : live_(live) { ++*live_; }
  ~CountedData() override { --*live_; }
  int* live_;
};

TEST(CDspLayerTest, StyleEntryOwnsBlockDataButKeepsMarks) {
  int live = 0;
  CDspStyleEntry entry(new CDspLayerStyle(3));
  entry.SetBlockData(7, new CountedData(&live));
  // The counter goes to 2 when the new object is made and back to 1 when the old one is deleted;
  // block 9 then brings it to 2.
  entry.SetBlockData(7, new CountedData(&live));  // replaces and deletes the first
  entry.SetBlockData(9, new CountedData(&live));
  // A mark makes a block known without giving it data, so ReleaseData has nothing to delete for it
  // and the mark remains.
  entry.MarkBlock(11);
  EXPECT_EQ(live, 2);
  EXPECT_TRUE(entry.IsBlockKnown(7));
  EXPECT_TRUE(entry.IsBlockKnown(11));
  EXPECT_FALSE(entry.IsBlockKnown(8));
  entry.ReleaseData();
  EXPECT_EQ(live, 0);
  EXPECT_EQ(entry.GetBlockData(9), nullptr);
  EXPECT_FALSE(entry.IsBlockKnown(7));
  EXPECT_TRUE(entry.IsBlockKnown(11));
}

TEST(CDspLayerTest, ManhattanLength) {
  const sde::ST_GEO_PTXY pts[] = {{0, 0}, {3, -4}, {-2, -4}, {0x7FFFFFFF, 0x7FFFFFFF}};
  EXPECT_EQ(sde::GetManhattanLength(pts, 0), 0);
  EXPECT_EQ(sde::GetManhattanLength(pts, 1), 0);
  // The first step is 3 + 4 = 7 and the second 5 + 0 = 5, which makes 12. The third step alone
  // exceeds a 32-bit int, so the next result is held at the maximum.
  EXPECT_EQ(sde::GetManhattanLength(pts, 3), 12);
  EXPECT_EQ(sde::GetManhattanLength(pts, 4), 0x7FFFFFFF) << "saturates";
  EXPECT_EQ(sde::GetManhattanLength(nullptr, 5), 0);
}

/* The map setting against tool 6. */
class MapSettingTest : public mapdata_test::MapDataTest {
 protected:
  sde::CGIS_MapSetting* Setting() { return Mng()->GetMapSetting(); }
  sde::CDspLayerMng* Registry() {
    return static_cast<sde::CDspLayerMng*>(control_->GetSysTool(sde::EN_TOOL_DSPLAYER));
  }
};

TEST_F(MapSettingTest, DisplayMapsAndTheirEntries) {
  Setting()->SetDspMap(0);
  Setting()->SetDspMap(0);
  // Neither 9 nor -1 is a valid display map, and the repeated 0 above must not make a second
  // layer, so one layer remains.
  Setting()->SetDspMap(9);
  Setting()->SetDspMap(-1);
  ASSERT_EQ(Registry()->GetLayerCount(), 1);
  // The base maps: areas, lines, roads and POI layers 1..101, and the
  // further areas, trails and route bands up to 127.
  EXPECT_EQ(Registry()->GetLayer(0)->GetStyleEntries().GetCount(), 127);
  const struct {
    int map, first, last;
  } maps[] = {{1, 1, 127}, {3, 1, 127}, {4, 0, 9}, {5, 0, 0}, {6, 0, 12}, {7, 0, 1}};
  for (const auto& m : maps) {
    // SetDspMap makes the layer if it is absent. Its entries must carry consecutive ids: map 4
    // runs from 0 to 9 and so has 10 entries.
    Setting()->SetDspMap(m.map);
    CDspLayer* layer = Registry()->GetLayer(m.map);
    ASSERT_NE(layer, nullptr) << m.map;
    std::vector<CDspStyleEntry*> entries = List(layer->GetStyleEntries());
    ASSERT_EQ(static_cast<int>(entries.size()), m.last - m.first + 1) << m.map;
    for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i]->GetStyle()->GetLayerId(), m.first + int(i));
  }
  Setting()->SetDspMap(8);
  EXPECT_EQ(Registry()->GetLayer(8)->GetStyleEntries().GetCount(), 0);
  // Terrain presets.
  for (int id : {0, 1}) {
    const CDspLayerStyle* s = Setting()->GetLayerStyle(7, id);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetPen().clrBorder, 0x404080u);
    EXPECT_EQ(s->GetPen().clrLine, 0x404080u);
    EXPECT_EQ(s->GetPen().byScaleCount, 50);
    EXPECT_EQ(s->GetPen().byWidth[0], 1);
    EXPECT_EQ(s->GetPen().byWidth[1], 0);
    EXPECT_EQ(s->GetFont().clrOutline, 0xFFFFFFu);
    EXPECT_EQ(s->GetFont().nSize, 16);
    EXPECT_EQ(s->GetFont().nStyle, 32);
    for (int dl = 0; dl < 8; ++dl) {
      EXPECT_EQ(s->GetGStart(dl), 0);
      // 0 to 255 is the full range of an unsigned char, so these layers are shown at every level.
      EXPECT_EQ(s->GetGEnd(dl), 255);
      EXPECT_EQ(s->GetAEnd(dl), 255);
    }
  }
}

TEST_F(MapSettingTest, SettersOfAbsentLayersDoNothingAndWidthsStayInTheirTable) {
  unsigned char count = 77;
  EXPECT_EQ(Setting()->GetWidth(1, 3, count), nullptr) << "display map absent";
  Setting()->SetDspMap(1);
  EXPECT_EQ(Setting()->GetWidth(1, 200, count), nullptr) << "layer id absent";
  Setting()->SetShowGLevel(1, 200, 1, 5);  // nothing to crash on
  Setting()->SetShowGLevel(2, 1, 1, 5);
  unsigned char many[255];
  // The values start at 1 so that each copied byte differs from zero. A copy running past the
  // width table would leave a non-zero byStyle behind it.
  for (int i = 0; i < 255; ++i) many[i] = static_cast<unsigned char>(i + 1);
  Setting()->SetWidth(1, 3, 255, many);
  unsigned char* w = Setting()->GetWidth(1, 3, count);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(count, 0) << "SetWidth leaves the width count";
  EXPECT_EQ(w[49], 50);
  EXPECT_EQ(Setting()->GetLayerStyle(1, 3)->GetPen().byStyle, 0) << "the copy stops at the table's end";
  // The arguments after map and layer are data level 4 and the range 2 to 6, so level 5 is inside
  // for data level 4 but not for 3.
  Setting()->SetShowALevel(1, 3, 4, 2, 6);
  EXPECT_TRUE(Setting()->GetLayerStyle(1, 3)->InALevelAt(5, 4));
  EXPECT_FALSE(Setting()->GetLayerStyle(1, 3)->InALevelAt(5, 3));
}

TEST_F(MapSettingTest, PyMapFlagReachesEveryLayer) {
  EXPECT_EQ(Setting()->GetPyMap(), 0);
  Setting()->SetDspMap(2);
  Setting()->SetPyMap(1);
  // The getter answers for display map 0. With just map 2 present it reports 0, whatever was set.
  EXPECT_EQ(Setting()->GetPyMap(), 0) << "no display map 0";
  Setting()->SetDspMap(0);
  Setting()->SetPyMap(3);
  EXPECT_EQ(Setting()->GetPyMap(), 3);
  EXPECT_EQ(Registry()->GetLayer(2)->GetPyMap(), 3);
}

/* Registered loader and drawer of a display map. */
struct FakeLoader : sde::IDspLoader {
  int Load(const sde::CDspLoadRequest&, sde::CMPtrList&, sde::CMPtrList& drawList, sde::EnSysErrorCode&) override {
    loaded = drawList.GetCount();
    return 1;
  }
  // -1 means that Load was not called, which keeps it apart from a call with an empty draw list.
  int loaded = -1;
};
// The drawer keeps the loader it was built with, so the test can compare the two. Adding pyMap to
// 10 shows that the layer passes its flag on.
struct FakeDrawer : sde::IDspDrawer {
  explicit FakeDrawer(sde::IDspLoader* l) : loader(l) {}
  int Draw(void*, sde::CMPtrList&, sde::CMPtrList&, int pyMap) override { return 10 + pyMap; }
  sde::IDspLoader* loader;
};

TEST_F(MapSettingTest, RegisteredFactoryGivesLoaderAndDrawer) {
  // The table is static so that its address stays valid for as long as it is registered. The null
  // third member leaves the layer without a second drawer, and DrawSecond then returns 1.
  static const sde::ST_DSPMAP_FACTORY factory = {
      [] { return static_cast<sde::IDspLoader*>(new FakeLoader); },
      [](sde::IDspLoader* l) { return static_cast<sde::IDspDrawer*>(new FakeDrawer(l)); }, nullptr};
  ASSERT_TRUE(sde::RegisterDspMapFactory(7, &factory));
  EXPECT_FALSE(sde::RegisterDspMapFactory(9, &factory));
  Setting()->SetDspMap(7);
  // The factory is needed only while SetDspMap makes the layer. Removing it now leaves the layer's
  // loader and drawer in place and keeps the fakes out of later tests.
  sde::RegisterDspMapFactory(7, nullptr);
  CDspLayer* layer = Registry()->GetLayer(7);
  ASSERT_NE(layer->GetLoader(), nullptr);
  EXPECT_EQ(static_cast<FakeDrawer*>(layer->GetDrawer())->loader, layer->GetLoader());
  sde::EnSysErrorCode error = sde::EN_ERR_NONE;
  EXPECT_EQ(layer->Load(sde::CDspLoadRequest{{0, 1, 1, 0}, 3, 0}, error), 1);
  // Map 7 has the entries 0 and 1, both shown at all levels, so the draw list already holds two
  // when the loader is called.
  EXPECT_EQ(static_cast<FakeLoader*>(layer->GetLoader())->loaded, 2);
  Setting()->SetPyMap(1);
  EXPECT_EQ(layer->Draw(nullptr), 11);
  EXPECT_EQ(layer->DrawSecond(nullptr), 1);
}

}  // namespace
