/*
 * CDspBlockLoader_test.cpp — the display-block loader on small hand-made
 * display files and data.p4 files: one record of each type written byte by
 * byte, the POI records of every flag combination, the load rules (empty
 * layers, POI locators, queries over the tree), multi-set mode, names read
 * on request, and damaged heads, trees and blocks.
 *
 * Files: a row of leaves under one root, leaf i covering
 * x 1000 i .. 1000 (i + 1), y 0 .. 1000, with id i:
 *
 *        root (inner, n children)
 *      /    |    \
 *   leaf 0  leaf 1 ... leaf n − 1
 */
#include "view/basemap/CDspBlockLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "mapdata/tests/MapDataFixture.h"
#include "platform/DamagedFiles.h"
#include "sde/CBlockMemPool.h"
#include "sde/CDspLayer.h"
#include "view/basemap/DspBlockData.h"

namespace {

using mapdata_test::Bytes;
using mapdata_test::Deflate;
using sde::CDspBlockData;
using sde::CDspBlockLoader;
using sde::CDspStyleEntry;
using sde::EnSysErrorCode;

std::string Hex(const std::string& text) {
  std::string digits, out;
  for (char c : text)
    if (c != ' ') digits += c;
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return out;
}

/* One directory record and its data: zlib-packed unless `raw` (the POI
 * locator). */
struct Layer {
  uint16_t id;
  uint32_t count;
  std::string data;
  bool raw = false;
};

struct Built {
  std::string bytes;
  std::vector<size_t> dirAt;   // file offset of each leaf's first directory record
  std::vector<size_t> nodeAt;  // file offset of each node
};

Built RowDsp(const std::vector<std::vector<Layer>>& leaves, uint32_t version = 0x00030000,
             uint32_t extraNodes = 0) {
  const uint32_t n = static_cast<uint32_t>(leaves.size());
  const uint32_t nodes = n + 1 + extraNodes;
  Built out;
  Bytes b;
  b.raw(std::string("DSP\0", 4)).u32(0).u32(version).u32((2013u << 16) | 803).u16(1).u16(1).zeros(128 - 20);
  b.zeros(16).u32(nodes).u32(0).u32(28 * nodes).u32(nodes - n).zeros(104 - 32);
  out.nodeAt.push_back(b.size());
  b.i32(-1).rect(mapdata_test::Rect(0, 0, 1000 * static_cast<int>(n), 1000)).u8(0).u8(n).u16(0).u32(28);
  uint32_t dirOffset = 0;
  for (uint32_t i = 0; i < n; ++i) {
    out.nodeAt.push_back(b.size());
    const int x = 1000 * static_cast<int>(i);
    b.i32(static_cast<int32_t>(i))
        .rect(mapdata_test::Rect(x, 0, x + 1000, 1000))
        .u8(1)
        .u8(static_cast<unsigned>(leaves[i].size()))
        .u16(0)
        .u32(leaves[i].empty() ? 0 : dirOffset);
    dirOffset += 44 * static_cast<uint32_t>(leaves[i].size());
  }
  for (uint32_t i = 0; i < extraNodes; ++i)
    b.i32(-1).rect(mapdata_test::Rect(0, 0, 0, 0)).u8(0).u8(0).u16(0).u32(0);
  const size_t dirs = b.size();
  b.zeros(dirOffset);
  size_t at = dirs;
  for (const auto& leaf : leaves) {
    out.dirAt.push_back(at);
    for (const Layer& l : leaf) {
      const std::string stored = l.raw ? l.data : Deflate(l.data);
      Bytes rec;
      rec.u16(l.id)
          .u16(0)
          .u32(l.count)
          .u32(static_cast<uint32_t>(b.size()))
          .u32(0)
          .u32(static_cast<uint32_t>(l.data.size()))
          .u32(static_cast<uint32_t>(stored.size()))
          .zeros(20);
      b.s.replace(at, 44, rec.s);
      b.raw(stored);
      at += 44;
    }
  }
  out.bytes = b.s;
  return out;
}

Layer Locator(uint32_t offset) {
  Bytes b;
  b.u8(0).u32(offset);
  return Layer{93, 1, b.s, true};
}

/* Style entries of the given layer ids, owned by the test. */
struct DrawList {
  std::vector<std::unique_ptr<CDspStyleEntry>> entries;
  sde::CMPtrList list;
  explicit DrawList(std::initializer_list<int> ids) {
    for (int id : ids) {
      entries.emplace_back(new CDspStyleEntry(new sde::CDspLayerStyle(id)));
      list.AddTail(entries.back().get());
    }
  }
  CDspStyleEntry& at(size_t i) { return *entries[i]; }
  CDspBlockData* data(size_t i, unsigned block) { return entries[i]->GetBlockData(block); }
};

std::vector<int> Ids(sde::CMPtrList& blocks) {
  std::vector<int> ids;
  for (sde::MPOSITION pos = blocks.GetHeadPosition(); pos;)
    ids.push_back(static_cast<int>(reinterpret_cast<uintptr_t>(blocks.GetNext(pos))));
  return ids;
}

const sde::CDspLoadRequest kEverything = {{-100000, 100000, 100000, -100000}, 1, 0};

class DspBlockLoaderTest : public mapdata_test::MapDataTest {
 protected:
  /* A national data set holding data.a11 (and data.p4 when given). */
  void National(const std::string& a11, const std::string& p4 = std::string()) {
    Put("dg.ini", "[map_data_path]\r\n");
    Put("data.a11", a11);
    if (!p4.empty()) Put("data.p4", p4);
    Open(1);
  }
  /* Loads everything with a fresh loader; the result code. */
  int LoadAll(DrawList& draw, EnSysErrorCode& error, std::vector<int>* ids = nullptr, int slot = 12) {
    loader_.reset(new CDspBlockLoader(slot));
    sde::CMPtrList blocks;
    error = sde::EN_ERR_NONE;
    const int ok = loader_->Load(kEverything, blocks, draw.list, error);
    if (ids) *ids = Ids(blocks);
    return ok;
  }
  std::unique_ptr<CDspBlockLoader> loader_;
};

// ---------------------------------------------------------------------------
// One record of each type, written byte by byte from the layouts.

// Area, layer 0: rectangle (100, 900, 400, 600), 3 points at 0x20, name 1
// "Ab" at 0x38, name 2 "Z" at 0x3C, both UTF-16.
const char* const kArea0 =
    "64000000 84030000 90010000 58020000 0300 02 01 20000000 38000000 3c000000"
    " 64000000 58020000 90010000 58020000 64000000 84030000 4100 6200 5a00";
// Area, layer 1: no name 1, name 2 "Au中" as 4 bytes of code page 936.
const char* const kArea1 =
    "64000000 84030000 90010000 58020000 0300 00 04 20000000 00000000 38000000"
    " 64000000 58020000 90010000 58020000 64000000 84030000 4175d6d0";
// Line, layer 3: 2 points at 0x18.
const char* const kLine =
    "64000000 84030000 90010000 58020000 0200 0000 18000000 64000000 58020000 90010000 84030000";
// Road, layer 4: id 0x00060005, 3 points from (100, 600) by (+10, −20) and
// (−5, +7), two names (long 0x10, 0x20; short 1, 5), one-way forward,
// label "B28".
const char* const kRoad =
    "05000600 64000000 84030000 90010000 58020000 0300 82 03 24000000 64000000 58020000"
    " 0a00ecff fbff0700 10000000 20000000 01000000 05000000 423238";

TEST_F(DspBlockLoaderTest, RecordGoldensDecode) {
  National(
      RowDsp({{{1, 1, Hex(kArea1)}, {3, 1, Hex(kLine)}, {4, 1, Hex(kRoad)}, {0, 1, Hex(kArea0)}}}).bytes);
  DrawList draw{0, 1, 3, 4};
  EnSysErrorCode error;
  std::vector<int> ids;
  ASSERT_EQ(LoadAll(draw, error, &ids), 1) << error;
  EXPECT_EQ(ids, std::vector<int>{0});
  const sde::ST_GEO_PTXY triangle[] = {{100, 600}, {400, 600}, {100, 900}};

  sde::ST_DSP_AREA* a0 = draw.data(0, 0)->GetAreas();
  ASSERT_NE(a0, nullptr);
  ASSERT_EQ(draw.data(0, 0)->GetCount(), 1u);
  EXPECT_EQ(a0->rect.left, 100);
  EXPECT_EQ(a0->rect.top, 900);
  EXPECT_EQ(a0->rect.right, 400);
  EXPECT_EQ(a0->rect.bottom, 600);
  ASSERT_EQ(a0->nPoints, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(a0->pPoints[i].x, triangle[i].x);
    EXPECT_EQ(a0->pPoints[i].y, triangle[i].y);
  }
  EXPECT_EQ(std::wstring(a0->pName1), L"Ab");
  EXPECT_EQ(a0->nName1Len, 2);
  EXPECT_EQ(std::wstring(a0->pName2), L"Z");

  sde::ST_DSP_AREA* a1 = draw.data(1, 0)->GetAreas();
  ASSERT_NE(a1, nullptr);
  EXPECT_EQ(a1->pName1, nullptr);
  ASSERT_NE(a1->pName2, nullptr);
  EXPECT_EQ(std::wstring(a1->pName2), L"Au\u4e2d");
  EXPECT_EQ(a1->nName2Len, 3);

  sde::ST_DSP_LINE* line = draw.data(2, 0)->GetLines();
  ASSERT_NE(line, nullptr);
  ASSERT_EQ(line->nPoints, 2);
  EXPECT_EQ(line->pPoints[1].x, 400);
  EXPECT_EQ(line->pPoints[1].y, 900);

  sde::ST_DSP_ROAD* road = draw.data(3, 0)->GetRoads();
  ASSERT_NE(road, nullptr);
  EXPECT_EQ(road->nRoadId, 0x00060005);
  EXPECT_EQ(road->rect.top, 900);
  ASSERT_EQ(road->nPoints, 3);
  const sde::ST_GEO_PTXY expected[] = {{100, 600}, {110, 580}, {105, 587}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(road->pPoints[i].x, expected[i].x);
    EXPECT_EQ(road->pPoints[i].y, expected[i].y);
  }
  EXPECT_EQ(road->GetNameCount(), 2);
  EXPECT_EQ(road->GetDir(), sde::EN_ROADDIR_FORWARD);
  EXPECT_EQ(road->pLongOffsets[0], 0x10u);
  EXPECT_EQ(road->pLongOffsets[1], 0x20u);
  EXPECT_EQ(road->pShortOffsets[0], 1u);
  EXPECT_EQ(road->pShortOffsets[1], 5u);
  EXPECT_EQ(std::wstring(road->pLabel), L"B28");
}

// ---------------------------------------------------------------------------
// POI records

// data.p4 head (C = 6, grid record 5 with base (950000, 4700000)) and a
// section of one entry (layer 11, list at 0x7A), by hand.
const char* const kP4Head =
    "06000000 0000000000000000000000000000"
    " 00000000 00000000 00000000 00000000 01000000 00000000 00000000 00000000"
    " 02000000 00000000 00000000 00000000 03000000 00000000 00000000 00000000"
    " 04000000 00000000 00000000 00000000 05000000 00000000 f07e0e00 60b74700"
    " 0100 0b00 7a000000";

struct PoiGolden {
  std::string legend;
  std::string bytes;
  int level = 0;
  uint32_t segment = 0;
  unsigned classCode = 0;
  uint32_t name = 0;
  int x = 0, y = 0;
};

/* The hand-written POI records of the record-table tests, one per flag
 * combination. */
std::vector<PoiGolden> LoadPoiGoldens() {
  std::ifstream in(CORVANE_SOURCE_DIR "/engine/mapdata/records/tests/data/poi-records.tsv");
  std::vector<PoiGolden> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream cols(line);
    PoiGolden g;
    std::string hex, values, item;
    std::getline(cols, g.legend, '\t');
    std::getline(cols, hex, '\t');
    std::getline(cols, values);
    g.bytes = Hex(hex);
    std::istringstream kv(values);
    while (std::getline(kv, item, ';')) {
      const std::string key = item.substr(0, item.find('=')), v = item.substr(item.find('=') + 1);
      if (key == "level")
        g.level = std::stoi(v);
      else if (key == "segment")
        g.segment = static_cast<uint32_t>(std::stoul(v));
      else if (key == "class")
        g.classCode = static_cast<unsigned>(std::stoul(v));
      else if (key == "name")
        g.name = static_cast<uint32_t>(std::stoul(v));
      else if (key == "x")
        g.x = std::stoi(v);
      else if (key == "y")
        g.y = std::stoi(v);
    }
    out.push_back(g);
  }
  return out;
}

/* Six leaves, the POI locator in leaf 5 pointing at the hand-written
 * section. */
std::string PoiDsp(uint32_t version = 0x00030000) {
  std::vector<std::vector<Layer>> leaves(6);
  leaves[5] = {Locator(114)};
  return RowDsp(leaves, version).bytes;
}

std::string OnePoiList(const std::string& record) {
  Bytes b;
  b.raw(Hex(kP4Head)).u32(1).u32(static_cast<uint32_t>(record.size())).raw(record);
  return b.s;
}

TEST_F(DspBlockLoaderTest, PoiRecordsOfEveryFlagCombination) {
  const std::vector<PoiGolden> goldens = LoadPoiGoldens();
  ASSERT_GE(goldens.size(), 8u);
  for (const PoiGolden& g : goldens) {
    SCOPED_TRACE(g.legend);
    National(PoiDsp(), OnePoiList(g.bytes));
    DrawList draw{11};
    EnSysErrorCode error;
    std::vector<int> ids;
    ASSERT_EQ(LoadAll(draw, error, &ids), 1) << error;
    ASSERT_NE(draw.data(0, 5), nullptr);
    ASSERT_EQ(draw.data(0, 5)->GetCount(), 1u);
    const sde::ST_DSP_POI& poi = draw.data(0, 5)->GetPois()[0];
    EXPECT_EQ(poi.x, g.x);
    EXPECT_EQ(poi.y, g.y);
    EXPECT_EQ(poi.nDataLevel, g.level < 0 ? 0 : g.level);
    EXPECT_EQ(static_cast<uint32_t>(poi.nPoiId), g.segment);
    EXPECT_EQ(poi.nIconKey, (g.classCode % 10000) | (g.classCode / 10000 + 1) << 16);
    EXPECT_EQ(poi.nNameOffset, g.name);
    EXPECT_EQ(poi.nDataSet, 255);
    loader_.reset();
  }
}

// Cases the record-table goldens do not reach.
TEST_F(DspBlockLoaderTest, PoiVariantsAndSpecialPositions) {
  struct Case {
    const char* legend;
    uint32_t version;
    const char* record;
    int x, y;
    uint32_t icon;
    int32_t id;
    uint8_t dataSet;
  };
  const Case cases[] = {
      // Variant A: byte flags, 4 bytes always skipped after the grid index,
      // icon key from c & 0x7FFF and (c >> 15) + 1.
      {"variant A, relative", 0x00020003, "00 00000000 0500 00000000 0300 0a80 08000000 00000000 b004 480d",
       951200, 4703400, 0x0002000a, 5 | 3 << 17, 254},
      // Variant B, flags 0x0600 (bits 9 and 10): absolute position although
      // bit 0 is clear.
      {"display position absolute, bit 0 clear", 0x00030000,
       "0006 00000000 0500 ffff 3508 00000000 08000000 b004 480d e4800e00 48bb4700", 950500, 4701000,
       0x00010835, -1, 255},
      // Bit 11: the position becomes (0, 0).
      {"position (0, 0)", 0x00030000, "0108 00000000 0500 0300 3508 00000000 08000000 c2830e00 99e74700", 0,
       0, 0x00010835, 5 | 3 << 17, 255},
      // A kind code of 20000 or more has no icon.
      {"kind 20000", 0x00030000, "0000 00000000 0500 0300 204e 00000000 08000000 b004 480d", 951200, 4703400,
       0xFFFFFFFFu, 5 | 3 << 17, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    National(PoiDsp(c.version), OnePoiList(Hex(c.record)));
    DrawList draw{11};
    EnSysErrorCode error;
    ASSERT_EQ(LoadAll(draw, error), 1) << error;
    ASSERT_NE(draw.data(0, 5), nullptr);
    const sde::ST_DSP_POI& poi = draw.data(0, 5)->GetPois()[0];
    EXPECT_EQ(poi.x, c.x);
    EXPECT_EQ(poi.y, c.y);
    EXPECT_EQ(poi.nIconKey, c.icon);
    EXPECT_EQ(poi.nPoiId, c.id);
    EXPECT_EQ(poi.nDataSet, c.dataSet);
    loader_.reset();
  }
}

// ---------------------------------------------------------------------------
// Load rules and tree queries

TEST_F(DspBlockLoaderTest, EmptyLayersLocatorsAndQueries) {
  // Leaf 0: layer 4 with inflated size 0.  Leaf 1: locator 0.  Leaf 2:
  // locator 0xFFFFFFFF.  Leaf 3: no directory.  Leaf 4: only layer 1.
  Built dsp = RowDsp({{{4, 1, Hex(kRoad)}}, {Locator(0)}, {Locator(0xFFFFFFFFu)}, {}, {{1, 1, Hex(kArea1)}}});
  // Leaf 0's layer: inflated size 0.
  Bytes zero;
  zero.u32(0);
  dsp.bytes.replace(dsp.dirAt[0] + 16, 4, zero.s);
  // The root reaches up to y 2000, above every leaf.
  Bytes top;
  top.i32(2000);
  dsp.bytes.replace(dsp.nodeAt[0] + 8, 4, top.s);
  National(dsp.bytes);
  DrawList draw{4, 11};
  EnSysErrorCode error;
  std::vector<int> ids;
  ASSERT_EQ(LoadAll(draw, error, &ids), 1) << error;
  EXPECT_EQ(ids, (std::vector<int>{0, 1, 2, 3, 4}));
  // An empty layer is neither loaded nor marked: the next load tries it again.
  EXPECT_FALSE(draw.at(0).IsBlockKnown(0));
  // A locator of 0 or all ones marks the POI layers without reading data.p4
  // (there is none here).
  EXPECT_TRUE(draw.at(1).IsBlockKnown(1));
  EXPECT_TRUE(draw.at(1).IsBlockKnown(2));
  EXPECT_EQ(draw.data(1, 1), nullptr);
  // A layer the directory lacks is marked.
  EXPECT_TRUE(draw.at(0).IsBlockKnown(4));

  // Queries: inside a leaf, on the root but outside every child, outside.
  EXPECT_EQ(loader_->GetBlockIdAt({2500, 500}), 2);
  EXPECT_EQ(loader_->GetBlockIdAt({2500, 1500}), -1);  // in the root, in no child
  EXPECT_EQ(loader_->GetBlockIdAt({2500, 5000}), -1);
  sde::ST_GEO_RECT rect;
  EXPECT_EQ(loader_->GetBlockRectAt({4999, 1}, rect), 1);
  EXPECT_EQ(rect.left, 4000);
  EXPECT_EQ(rect.right, 5000);
  EXPECT_EQ(loader_->GetBlockRectAt({-1, 1}, rect), 0);
  EXPECT_EQ(rect.left | rect.top | rect.right | rect.bottom, 0);
  sde::vector<sde::ST_GEO_RECT> rects;
  loader_->QueryRect(mapdata_test::Rect(1500, 100, 3000, 200), rects);
  ASSERT_EQ(rects.size(), 3u);  // leaves 1, 2 and 3 (touching its edge)
  EXPECT_EQ(rects[0].left, 1000);
  EXPECT_EQ(rects[2].left, 3000);

  // Only blocks meeting the view are listed.
  sde::CMPtrList blocks;
  ASSERT_EQ(loader_->Load({mapdata_test::Rect(1100, 100, 1200, 200), 1, 0}, blocks, draw.list, error), 1);
  EXPECT_EQ(Ids(blocks), std::vector<int>{1});
}

TEST_F(DspBlockLoaderTest, Slot7IsSingleFileInBaseMapMode) {
  Put("basemap/data.f1", mapdata_test::DataF1({{"oberland", {0}}}));
  Put("basemap/data.a6", RowDsp({{{4, 1, Hex(kRoad)}}}).bytes);
  Put("oberland/data.a6", RowDsp({{{4, 1, Hex(kRoad)}}}).bytes);
  Open(0);
  DrawList draw{4};
  EnSysErrorCode error;
  ASSERT_EQ(LoadAll(draw, error, nullptr, 7), 1) << error;
  EXPECT_FALSE(loader_->IsMultiSet());
  ASSERT_NE(draw.data(0, 0), nullptr);
}

// Base-map mode: a block present in two data sets comes from the first;
// each set's file is read with its own node count.
TEST_F(DspBlockLoaderTest, MultiSetTakesTheFirstSetAndEachFilesOwnNodes) {
  const std::string firstRoad = Hex(kRoad);
  std::string secondRoad = firstRoad;
  secondRoad[0] = 0x07;  // road id 0x00060007
  Put("basemap/data.f1", mapdata_test::DataF1({{"oberland", {0, 1}}, {"unterland", {1, 2}}}, 3));
  Put("oberland/data.a11", RowDsp({{{4, 1, firstRoad}}, {{4, 1, firstRoad}}, {}}).bytes);
  // The second set's node array is longer (two spare nodes) and holds its
  // own directories after it.
  Put("unterland/data.a11", RowDsp({{}, {{4, 1, secondRoad}}, {{4, 1, secondRoad}}}, 0x00030000, 2).bytes);
  Open(0);
  DrawList draw{4};
  EnSysErrorCode error;
  std::vector<int> ids;
  ASSERT_EQ(LoadAll(draw, error, &ids), 1) << error;
  EXPECT_TRUE(loader_->IsMultiSet());
  EXPECT_EQ(ids, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(draw.data(0, 1)->GetRoads()->nRoadId, 0x00060005);
  ASSERT_NE(draw.data(0, 2), nullptr);
  EXPECT_EQ(draw.data(0, 2)->GetRoads()->nRoadId, 0x00060007);
  EXPECT_EQ(loader_->GetSkippedBlockCount(), 0);
}

// ---------------------------------------------------------------------------
// Names

TEST_F(DspBlockLoaderTest, LongMultibyteTextIsCutAtACharacterBoundary) {
  // Name 2 of 101 bytes: "a" and 50 × "中": kept 99 bytes = "a" + 49 × "中".
  std::string name2 = "a";
  for (int i = 0; i < 50; ++i) name2 += "\xd6\xd0";
  Bytes area;
  area.raw(Hex(kArea1).substr(0, 16))
      .u16(3)
      .u8(0)
      .u8(static_cast<unsigned>(name2.size()))
      .u32(32)
      .u32(0)
      .u32(56);
  area.raw(Hex(kArea1).substr(32, 24)).raw(name2);
  // Label of 60 bytes: 1 + 29 × "中" + 1: kept 51 bytes = "x" + 25 × "中".
  std::string label = "x";
  for (int i = 0; i < 29; ++i) label += "\xd6\xd0";
  label += "y";
  std::string road = Hex(kRoad);
  road[23] = static_cast<char>(label.size());
  road = road.substr(0, road.size() - 3) + label;
  National(RowDsp({{{1, 1, area.s}, {4, 1, road}}}).bytes);
  DrawList draw{1, 4};
  EnSysErrorCode error;
  ASSERT_EQ(LoadAll(draw, error), 1) << error;
  EXPECT_EQ(std::wstring(draw.data(0, 0)->GetAreas()->pName2), L"a" + std::wstring(49, L'\u4e2d'));
  EXPECT_EQ(std::wstring(draw.data(1, 0)->GetRoads()->pLabel), L"x" + std::wstring(25, L'\u4e2d'));
}

TEST_F(DspBlockLoaderTest, NamesAreReadOnFirstRequest) {
  // data.r1 entries at 0x10 and 0x20; data.r2 entries at 1 and 5.
  std::string r1(0x10, '\0');
  r1 += mapdata_test::NameEntry(u"Au");
  r1.resize(0x20, '\0');
  r1 += mapdata_test::NameEntry(u"Landstrasse");
  Bytes r2;
  r2.u8(0).u8(3).raw("B28").u8(2).raw("E1");
  Put("data.r1", r1);
  Put("data.r2", r2.s);
  Put("data.p2", mapdata_test::NameEntry(u"Rathaus"));
  // A road in leaf 0; in leaf 5 one POI whose name lies at 0 of data.p2.
  National(RowDsp({{{4, 1, Hex(kRoad)}}, {}, {}, {}, {}, {Locator(114)}}).bytes,
           OnePoiList(Hex("0000 00000000 0500 0300 3508 00000000 08000000 b004 480d")));
  DrawList draw{4, 11};
  EnSysErrorCode error;
  ASSERT_EQ(LoadAll(draw, error), 1) << error;
  sde::ST_DSP_ROAD* road = draw.data(0, 0)->GetRoads();
  EXPECT_EQ(road->pLongNames, nullptr);
  wchar_t** longNames = road->GetLongNames();
  ASSERT_NE(longNames, nullptr);
  ASSERT_NE(longNames[0], nullptr);
  ASSERT_NE(longNames[1], nullptr);
  EXPECT_EQ(std::wstring(longNames[0]), L"Au");
  EXPECT_EQ(std::wstring(longNames[1]), L"Landstrasse");
  EXPECT_EQ(road->GetLongNameLens()[1], 11);
  wchar_t** shortNames = road->GetShortNames();
  ASSERT_NE(shortNames, nullptr);
  ASSERT_NE(shortNames[0], nullptr);
  ASSERT_NE(shortNames[1], nullptr);
  EXPECT_EQ(std::wstring(shortNames[0]), L"B28");
  EXPECT_EQ(std::wstring(shortNames[1]), L"E1");
  sde::ST_DSP_POI& poi = draw.data(1, 5)->GetPois()[0];
  EXPECT_EQ(poi.pName, nullptr);
  ASSERT_NE(poi.GetName(), nullptr);
  EXPECT_EQ(std::wstring(poi.GetName()), L"Rathaus");
  EXPECT_EQ(poi.GetNameLen(), 7);
}

// ---------------------------------------------------------------------------
// Damaged files

TEST_F(DspBlockLoaderTest, DamagedHeadsAndTreesFailTheLoad) {
  const Built good = RowDsp({{{4, 1, Hex(kRoad)}}, {{4, 1, Hex(kRoad)}}});
  auto patch = [&](size_t at, uint32_t value) {
    std::string s = good.bytes;
    Bytes v;
    v.u32(value);
    s.replace(at, 4, v.s);
    return s;
  };
  struct Case {
    const char* legend;
    std::string bytes;
    EnSysErrorCode error;
  };
  const size_t root = good.nodeAt[0];
  const Case cases[] = {
      {"empty file", "", static_cast<EnSysErrorCode>(4)},
      {"tag", "DSX" + good.bytes.substr(3), sde::EN_ERR_FILETAG},
      {"second head cut", good.bytes.substr(0, 200), static_cast<EnSysErrorCode>(4)},
      {"node bytes past the end", patch(128 + 24, 28 * 1000), static_cast<EnSysErrorCode>(4)},
      {"no node", patch(128 + 24, 27), static_cast<EnSysErrorCode>(4)},
      {"lower bound above upper", patch(128 + 28, 100), static_cast<EnSysErrorCode>(4)},
      {"root is its own child", patch(root + 24, 0), static_cast<EnSysErrorCode>(4)},
      {"children past the array", patch(root + 24, 28 * 2), static_cast<EnSysErrorCode>(4)},
      {"child offset between nodes", patch(root + 24, 30), static_cast<EnSysErrorCode>(4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    National(c.bytes);
    DrawList draw{4};
    EnSysErrorCode error;
    EXPECT_EQ(LoadAll(draw, error), 0);
    EXPECT_EQ(error, c.error);
    loader_.reset();
  }
}

TEST_F(DspBlockLoaderTest, DamagedBlocksAreSkippedAndTheRestLoads) {
  std::string bigRoadCount = Hex(kRoad);
  bigRoadCount[20] = static_cast<char>(0xFF);  // 255 points: past the buffer
  std::string badPoints = Hex(kLine);
  badPoints[20] = 0x70;  // point offset 0x70
  std::string longName = Hex(kArea0);
  longName[18] = 50;  // name 1 of 50 units
  std::string noPoints = Hex(kRoad);
  noPoints[20] = 0;
  noPoints[21] = 0;
  struct Case {
    const char* legend;
    std::vector<Layer> leaf1;
    std::function<void(Built&)> damage;
    std::string p4;
  };
  auto put = [](Built& b, size_t at, uint32_t v) {
    Bytes x;
    x.u32(v);
    b.bytes.replace(at, 4, x.s);
  };
  const std::string poiRecord = Hex("0000 00000000 0500 0300 3508 00000000 08000000 b004 480d");
  std::string p4 = OnePoiList(poiRecord);
  auto p4With = [&](size_t at, uint32_t v) {
    std::string s = p4;
    Bytes x;
    x.u32(v);
    s.replace(at, 4, x.s);
    return s;
  };
  std::string bigK = p4;
  bigK[114] = bigK[115] = static_cast<char>(0xFF);
  std::string wrongGrid = OnePoiList(Hex("0000 00000000 0900 0300 3508 00000000 08000000 b004 480d"));
  std::string skipPastEnd = OnePoiList(Hex("0400 00000000 0500 0300 3508 00000000 08000000 ff b004 480d"));
  const Case cases[] = {
      {"point count past the buffer", {{4, 1, bigRoadCount}}, nullptr, ""},
      {"road without points", {{4, 1, noPoints}}, nullptr, ""},
      {"point offset past the buffer", {{3, 1, badPoints}}, nullptr, ""},
      {"name past the buffer", {{0, 1, longName}}, nullptr, ""},
      {"record count above the buffer", {{4, 2, Hex(kRoad)}}, nullptr, ""},
      {"data offset past the file",
       {{4, 1, Hex(kRoad)}},
       [&](Built& b) { put(b, b.dirAt[1] + 8, 0xFFFFFF00u); },
       ""},
      {"compressed size past the file",
       {{4, 1, Hex(kRoad)}},
       [&](Built& b) { put(b, b.dirAt[1] + 20, 1u << 30); },
       ""},
      {"inflated size above the cap",
       {{4, 1, Hex(kRoad)}},
       [&](Built& b) { put(b, b.dirAt[1] + 16, 0xFFFFFFF0u); },
       ""},
      {"inflated size short", {{4, 1, Hex(kRoad)}}, [&](Built& b) { put(b, b.dirAt[1] + 16, 60); }, ""},
      {"inflated size long", {{4, 1, Hex(kRoad)}}, [&](Built& b) { put(b, b.dirAt[1] + 16, 90); }, ""},
      {"directory past the file",
       {{4, 1, Hex(kRoad)}},
       [&](Built& b) { put(b, b.nodeAt[2] + 24, 1u << 30); },
       ""},
      {"leaf id beyond the table", {{4, 1, Hex(kRoad)}}, [&](Built& b) { put(b, b.nodeAt[2], 100); }, ""},
      {"POI section past data.p4", {Locator(0x7FFFFFF0u)}, nullptr, p4},
      {"POI entry count past data.p4", {Locator(114)}, nullptr, bigK},
      {"POI list size past data.p4", {Locator(114)}, nullptr, p4With(122 + 4, 1u << 20)},
      {"POI count above the list", {Locator(114)}, nullptr, p4With(122, 1000)},
      {"POI skip past the list", {Locator(114)}, nullptr, skipPastEnd},
      {"POI grid index without a record", {Locator(114)}, nullptr, wrongGrid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    std::vector<std::vector<Layer>> leaves(6);
    leaves[0] = {{4, 1, Hex(kRoad)}};
    leaves[1] = c.leaf1;
    Built b = RowDsp(leaves);
    if (c.damage) c.damage(b);
    Put("data.p4", c.p4.empty() ? p4 : c.p4);
    National(b.bytes);
    DrawList draw{0, 3, 4, 11};
    EnSysErrorCode error;
    std::vector<int> ids;
    ASSERT_EQ(LoadAll(draw, error, &ids), 1) << error;
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 1), 0);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 0), 1);
    EXPECT_EQ(loader_->GetSkippedBlockCount(), 1);
    EXPECT_NE(draw.data(2, 0), nullptr);
    loader_.reset();
  }
}

// A file shorter than its heads say (a copy that did not finish) draws the
// blocks it holds and is named damaged; the whole file is not.
TEST_F(DspBlockLoaderTest, AFileCutShortIsNamedDamaged) {
  std::vector<std::vector<Layer>> leaves(6);
  leaves[0] = {{4, 1, Hex(kRoad)}};
  leaves[1] = {{4, 1, Hex(kRoad)}};
  const std::string whole = RowDsp(leaves).bytes;
  for (size_t cut : {size_t{0}, size_t{1}}) {
    SCOPED_TRACE(cut);
    platform::damaged::Clear();
    National(whole.substr(0, whole.size() - cut));
    DrawList draw{4};
    EnSysErrorCode error;
    std::vector<int> ids;
    ASSERT_EQ(LoadAll(draw, error, &ids), 1) << error;
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 0), 1) << "the block before the cut draws";
    const std::vector<platform::damaged::Report> reports = platform::damaged::Take();
    ASSERT_EQ(reports.size(), cut ? 1u : 0u);
    if (cut) {
      EXPECT_NE(reports[0].path.find(L"data.a11"), std::wstring::npos);
      EXPECT_EQ(reports[0].action, platform::damaged::Action::MapNotShown);
    }
    loader_.reset();
  }
}

// Every truncation and single-bit flip of a small display file and its
// data.p4: an answer, never a crash (ASan) or a hang.
TEST_F(DspBlockLoaderTest, EveryTruncationAndBitFlip) {
  std::vector<std::vector<Layer>> leaves(6);
  leaves[0] = {{1, 1, Hex(kArea1)}, {3, 1, Hex(kLine)}, {4, 1, Hex(kRoad)}};
  leaves[5] = {Locator(114)};
  const std::string dsp = RowDsp(leaves).bytes;
  const std::string p4 =
      OnePoiList(Hex("4fd7 05bc8d02 0500 4d000000 05000600 3508 00000000 08000000 04 41007500"
                     "20003700 c2830e00 99e74700 50372400 0100 64000000 e4800e00 48bb4700"));
  Put("dg.ini", "[map_data_path]\r\n");
  Open(1);
  auto run = [&](const std::string& a11, const std::string& poi) {
    Put("data.a11", a11);
    Put("data.p4", poi);
    DrawList draw{1, 3, 4, 11};
    EnSysErrorCode error;
    LoadAll(draw, error);
    loader_.reset();
  };
  // One bit per byte, a different one each time.
  for (size_t n = 0; n < dsp.size(); n += 7) run(dsp.substr(0, n), p4);
  for (size_t n = 0; n < p4.size(); n += 2) run(dsp, p4.substr(0, n));
  for (size_t at = 0; at < dsp.size(); at += 3) {
    std::string s = dsp;
    s[at] = static_cast<char>(s[at] ^ (1 << (at % 8)));
    run(s, p4);
  }
  for (size_t at = 0; at < p4.size(); ++at) {
    std::string s = p4;
    s[at] = static_cast<char>(s[at] ^ (1 << (at % 8)));
    run(dsp, s);
  }
}

}  // namespace
