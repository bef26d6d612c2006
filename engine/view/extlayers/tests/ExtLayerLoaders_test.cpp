/*
 * The loaders of display maps 4, 5 and 6 on small files written byte by
 * byte: data.a4 (node, group entry, area, line and point records),
 * automap.rpi in both formats, seamap.dat with a record of every id; the
 * load rules; damaged and cut files.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mapdata/tests/MapDataFixture.h"
#include "sde/CDspLayer.h"
#include "view/basemap/DspBlockData.h"
#include "view/extlayers/CDspExtLoader.h"
#include "view/extlayers/ExtLayerData.h"
#include "view/extlayers/ExtraLayers.h"

namespace {

using sde::CDspBlockData;
using sde::CDspStyleEntry;
using sde::EnSysErrorCode;

// Spaces are dropped before pairing, so they may group digits freely: "2d4e" and "2d 4e" give the
// same two bytes. A single digit left at the end is ignored, and std::stoi throws on a pair that
// does not start with a hex digit.
std::string Hex(const std::string& text) {
  std::string digits, out;
  for (char c : text)
    if (c != ' ') digits += c;
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return out;
}

/* Style entries of the given layer ids, owned by the test. */
struct DrawList {
  // The vector owns the entries and the list refers to them, so a DrawList must outlive each load
  // that uses it. Loaded records stay in the entries, which lets a test load twice into the same
  // object.
  std::vector<std::unique_ptr<CDspStyleEntry>> entries;
  sde::CMPtrList list;
  explicit DrawList(std::initializer_list<int> ids) {
    for (int id : ids) {
      entries.emplace_back(new CDspStyleEntry(new sde::CDspLayerStyle(id)));
      list.AddTail(entries.back().get());
    }
  }
  // `i` is the position in the constructor's list, not the layer id: with {9, 1, 5}, index 0 is
  // layer 9. The result is null when nothing was stored for the block.
  CDspBlockData* data(size_t i, unsigned block) { return entries[i]->GetBlockData(block); }
};

// Block numbers travel through the list as pointer values and are turned back into integers here.
std::vector<int> Ids(sde::CMPtrList& blocks) {
  std::vector<int> ids;
  for (sde::MPOSITION pos = blocks.GetHeadPosition(); pos;)
    ids.push_back(static_cast<int>(reinterpret_cast<uintptr_t>(blocks.GetNext(pos))));
  return ids;
}

// The rectangle is left, top, right, bottom with y growing upwards, so top is the larger value. It
// covers the extents of all the files built here.
const sde::CDspLoadRequest kEverything = {{-20000000, 20000000, 20000000, -20000000}, 1, 0};

// ---------------------------------------------------------------------------
// data.a4: a root over two leaves; leaf 1 holds an area (type 9), a line
// (type 1) and a point (type 5, sub-code 0x23) with both texts; leaf 2 has
// no groups.  S = 84; group table at 284, group data at 332, 388, 428.

const char* const kRoot = "64000000 00000000 d0070000 d0070000 00000000 00 02 0000 1c000000";
// Node 1 covers x 0 to 1000 and y 0 to 1000 and has three groups starting at offset 0 of the group
// table. A node takes 28 bytes, so the root's child offset 0x1c points at this one.
const char* const kLeaf1 = "01000000 00000000 e8030000 e8030000 00000000 01 03 0000 00000000";
// Node 2 covers x 1000 to 2000 beside leaf 1, with a group count of 0.
const char* const kLeaf2 = "02000000 e8030000 e8030000 d0070000 00000000 01 00 0000 00000000";
// Sixteen bytes per group: sub-code, a byte holding twice the type (0x12 for 9), record count,
// absolute data offset and data length. Here that is 1 record at 0x14c = 332, 0x38 = 56 bytes
// long.
const char* const kGroupArea = "0012 0000 01000000 4c010000 38000000";
const char* const kGroupLine = "0002 0000 01000000 84010000 28000000";
const char* const kGroupPoint = "230a 0000 01000000 ac010000 1a000000";
// Rectangle (100, 900, 400, 600), 4 points at 24, the last closing the ring.
const char* const kArea =
    "64000000 84030000 90010000 58020000 0400 0000 18000000"
    " 64000000 58020000 90010000 58020000 64000000 84030000 64000000 58020000";
// Same rectangle as the area, then 2 points at offset 24. The record ends at 24 + 2 × 8 = 40
// bytes, the length 0x28 given in its group.
const char* const kLine =
    "64000000 84030000 90010000 58020000 0200 0000 18000000 64000000 58020000 90010000 84030000";
// (150, 650), first text "Ab" at 20, second text "中" at 24.
const char* const kPoint = "96000000 8a020000 02 01 0000 14000000 18000000 4100 6200 2d4e";

// The node table size lands at byte 152 and the head ends at 128 + 72 = 200, where the node table
// begins.
std::string A4Head(uint32_t tableSize) {
  mapdata_test::Bytes b;
  b.zeros(128).zeros(24).u32(tableSize).zeros(72 - 28);
  return b.s;
}

// The parts must stay in this order and size because the groups hold absolute offsets: 200 + 84 +
// 48 gives 332 for the area, then 388 and 428 for the line and the point, with the end at 454.
std::string GoodA4() {
  return A4Head(84) + Hex(kRoot) + Hex(kLeaf1) + Hex(kLeaf2) + Hex(kGroupArea) + Hex(kGroupLine) +
         Hex(kGroupPoint) + Hex(kArea) + Hex(kLine) + Hex(kPoint);
}

class ExtLoaderTest : public mapdata_test::MapDataTest {
 protected:
  // Empty `bytes` put no file at all, which is how the "no file" cases reach error 2. A file of
  // length zero has to be put on the device directly, as the damage loops do.
  void National(const std::string& file, const std::string& bytes) {
    Put("dg.ini", "[map_data_path]\r\n");
    if (!bytes.empty()) Put(file, bytes);
    Open(1);
  }
  /* The sea map belongs to the base data set (base-map mode). */
  void BaseMap(const std::string& bytes) {
    if (!bytes.empty()) Put("basemap/seamap.dat", bytes);
    Open(0);
  }
  template <class Loader>
  int LoadWith(Loader& loader, DrawList& draw, EnSysErrorCode& error, std::vector<int>* ids = nullptr,
               const sde::CDspLoadRequest& request = kEverything) {
    sde::CMPtrList blocks;
    // Cleared first so that a code from an earlier load cannot be taken for this one's. The block
    // list is new on each call, while the draw list belongs to the caller and keeps its data.
    error = sde::EN_ERR_NONE;
    const int ok = loader.Load(request, blocks, draw.list, error);
    if (ids) *ids = Ids(blocks);
    return ok;
  }
};

TEST_F(ExtLoaderTest, OverviewRecordsDecodeFromTheirBytes) {
  const std::string file = GoodA4();
  // Checks the hand-built offsets before anything is read; a changed record size shows here first.
  ASSERT_EQ(file.size(), 454u);
  National("data.a4", file);
  sde::CDspExtLoader loader;
  // Layer 0 has no group in the file and shows that an entry without records gets no container.
  DrawList draw{9, 1, 5, 0};
  EnSysErrorCode error;
  std::vector<int> ids;
  ASSERT_EQ(LoadWith(loader, draw, error, &ids), 1) << error;
  // Leaf 2 is listed even though it has no groups: the list names the leaves in view, not the
  // leaves with data.
  EXPECT_EQ(ids, (std::vector<int>{1, 2}));
  EXPECT_EQ(loader.GetNodeTableSize(), 84u);

  const sde::ST_DSP_AREA* area = draw.data(0, 1)->GetAreas();
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->rect.left, 100);
  EXPECT_EQ(area->rect.top, 900);
  EXPECT_EQ(area->rect.right, 400);
  EXPECT_EQ(area->rect.bottom, 600);
  ASSERT_EQ(area->nPoints, 4);
  // Index 2 is the third stored point, (100, 900). The fourth repeats the first to close the ring.
  EXPECT_EQ(area->pPoints[2].x, 100);
  EXPECT_EQ(area->pPoints[2].y, 900);
  EXPECT_EQ(area->pName1, nullptr);

  const sde::ST_DSP_LINE* line = draw.data(1, 1)->GetLines();
  ASSERT_NE(line, nullptr);
  ASSERT_EQ(line->nPoints, 2);
  EXPECT_EQ(line->pPoints[1].x, 400);
  EXPECT_EQ(line->pPoints[1].y, 900);

  const sde::ST_DSP_POI* poi = draw.data(2, 1)->GetPois();
  ASSERT_NE(poi, nullptr);
  EXPECT_EQ(poi->x, 150);
  EXPECT_EQ(poi->y, 650);
  // The group's sub-code 0x23 with 0x10000 added.
  EXPECT_EQ(poi->nIconKey, 0x10023u);
  EXPECT_EQ(std::wstring(poi->pName), L"Ab");
  EXPECT_EQ(poi->nNameLen, 2);
  EXPECT_EQ(poi->nDataSet, 1) << "second text length";
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(poi->pExtra)), L"\u4e2d");

  EXPECT_EQ(draw.data(3, 1), nullptr) << "no group of type 0";
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(draw.data(i, 2), nullptr) << "leaf without groups";

  // The view outside the root's extent loads and lists nothing.
  DrawList fresh{9, 1, 5};
  // The root ends at 2000 in both directions, so a view that starts at 5000 misses the whole tree.
  // That counts as success with an empty list, not as an error.
  const sde::CDspLoadRequest away = {{5000, 9000, 9000, 5000}, 1, 0};
  ASSERT_EQ(LoadWith(loader, fresh, error, &ids, away), 1);
  EXPECT_TRUE(ids.empty());
  EXPECT_EQ(fresh.data(0, 1), nullptr);

  // A view over leaf 2 only lists it.
  const sde::CDspLoadRequest right = {{1500, 800, 1900, 100}, 1, 0};
  // The same loader serves another view. x 1500 to 1900 lies inside leaf 2, whose range starts at
  // 1000, and clear of leaf 1.
  ASSERT_EQ(LoadWith(loader, fresh, error, &ids, right), 1);
  EXPECT_EQ(ids, std::vector<int>{2});
}

TEST_F(ExtLoaderTest, SeveralGroupsOfOneTypeShareTheContainer) {
  // Leaf 1 with two point groups of type 5 (two icons); both records stay.
  std::string groups = Hex("230a 0000 01000000 bc010000 1a000000") + Hex("240a 0000 01000000 d6010000 1a000000");
  std::string leaf = "01000000 00000000 e8030000 e8030000 00000000 01 02 0000 00000000";
  std::string root = "64000000 00000000 d0070000 d0070000 00000000 00 01 0000 1c000000";
  std::string file = A4Head(56) + Hex(root) + Hex(leaf) + groups;
  // Head 200, two nodes of 28 and two groups of 16 make 288.
  ASSERT_EQ(file.size(), 288u);
  // Zeros fill the gap up to 444 (0x1bc), where the first group's data starts. The second follows
  // 26 bytes later at 470 (0x1d6).
  file += std::string(444 - 288, '\0') + Hex(kPoint) + Hex(kPoint);
  National("data.a4", file);
  sde::CDspExtLoader loader;
  DrawList draw{5};
  EnSysErrorCode error;
  ASSERT_EQ(LoadWith(loader, draw, error), 1) << error;
  ASSERT_NE(draw.data(0, 1), nullptr);
  // Both groups must end up in one container, in table order. A loader that made a new container
  // per group would leave a count of 1.
  ASSERT_EQ(draw.data(0, 1)->GetCount(), 2u);
  EXPECT_EQ(draw.data(0, 1)->GetPois()[0].nIconKey, 0x10023u);
  EXPECT_EQ(draw.data(0, 1)->GetPois()[1].nIconKey, 0x10024u);
}

TEST_F(ExtLoaderTest, DamagedOverviewFilesFailWithoutLosingEarlierData) {
  const std::string good = GoodA4();
  // Overwrites bytes in place at an absolute file offset and keeps the file's length, so a case
  // damages one field and nothing moves.
  auto with = [&](size_t at, const std::string& hex) {
    std::string s = good;
    const std::string bytes = Hex(hex);
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  // The offsets are a part's start plus a field: 200 is the root, 228 leaf 1, 284 the first group,
  // 332 the area, 428 the point. Several values miss by little. A table size of 80 is not a
  // multiple of 28; five points need 24 + 40 = 64 of the area's 56 bytes; a second text at 25 ends
  // at 27 in a group of 26.
  struct Case {
    const char* what;
    std::string file;
    int error;
  } cases[] = {
      {"no file", "", 2},
      {"head cut short", good.substr(0, 150), 4},
      {"table size not whole nodes", with(152, "50000000"), 4},
      {"table past the file", with(152, "1c010000"), 4},
      {"children past the table", with(200 + 21, "03"), 4},
      {"child offset off the node grid", with(200 + 24, "1d000000"), 4},
      {"a child pointing back at the root", with(200 + 24, "00000000"), 4},
      {"group table past the file", with(228 + 24, "00100000"), 4},
      {"group data past the file", with(284 + 8, "c0010000"), 4},
      {"more records than the group holds", with(284 + 4, "03000000"), 4},
      {"points outside the group", with(332 + 20, "20000000"), 4},
      {"point count past the group", with(332 + 16, "0500"), 4},
      {"second text outside the group", with(428 + 16, "19000000"), 4},
      {"first text longer than the group", with(428 + 8, "04"), 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      National("data.a4", c.file);
      sde::CDspExtLoader loader;
      DrawList draw{9, 1, 5};
      EnSysErrorCode error;
      EXPECT_EQ(LoadWith(loader, draw, error), 0);
      EXPECT_EQ(error, c.error);
    }
    // Run by hand to give the next case a new fixture. The inner block has ended by then, so the
    // loader and the draw list are gone before the fixture they used.
    TearDown();
    SetUp();
  }
  // The line's group is damaged: the area loaded before it stays.
  National("data.a4", with(388 + 20, "30000000"));
  // The line's points now start at 48, past its 40 bytes. The area's group comes earlier in the
  // table and is already stored when the load fails, so a result of 0 does not mean empty entries.
  sde::CDspExtLoader loader;
  DrawList draw{9, 1, 5};
  EnSysErrorCode error;
  EXPECT_EQ(LoadWith(loader, draw, error), 0);
  EXPECT_NE(draw.data(0, 1), nullptr);
  EXPECT_EQ(draw.data(1, 1), nullptr);
}

/* Every cut and every byte set to 0xFF: an answer, never a crash (the
 * sanitizers watch). */
template <class Load>
void EveryDamage(const std::string& good, Load load) {
  // Cut lengths run from 0 to one byte short of the whole file. With the second loop this makes
  // two loads per byte, 908 for the 454 bytes of data.a4.
  for (size_t n = 0; n < good.size(); ++n) load(good.substr(0, n));
  for (size_t at = 0; at < good.size(); ++at) {
    std::string s = good;
    s[at] = static_cast<char>(0xFF);
    load(s);
  }
}

TEST_F(ExtLoaderTest, CutAndFlippedFilesOfEveryLayerAnswer) {
  National("data.a4", GoodA4());  // listed in the path table; replaced below
  auto put = [&](const char* name, const std::string& bytes) { device_.Put(std::string("SDMMC/Map/") + name, bytes); };
  EveryDamage(GoodA4(), [&](const std::string& bytes) {
    put("data.a4", bytes);
    // A new loader and draw list per variant, so no open file or stored record from the one before
    // can hide a failure.
    sde::CDspExtLoader loader;
    DrawList draw{9, 1, 5};
    EnSysErrorCode error;
    const int ok = LoadWith(loader, draw, error);
    // Damage may go unnoticed, since some bytes carry no checked value, but a load that fails must
    // say 4. Error 2 would mean that the file was not found and the test had lost its subject.
    EXPECT_TRUE(ok == 1 || error == 4) << error;
  });
}

// ---------------------------------------------------------------------------
// automap.rpi

// Integer format: extent (900000, 4800000, 1000000, 4700000); record id 7,
// kind 3 at (952100, 4714100) named "中国" in code page 936.
const char* const kRpiIntHead =
    "52696368506f695f446973706c617900 a0bb0d00 003e4900 40420f00 60b74700 01000000";
// The length byte counts bytes, not characters: 4 bytes of code page 936 make the two characters
// of the name. The record takes 4 + 1 + 8 + 1 + 4 = 18 bytes.
const char* const kRpiIntRecord = "07000000 03 24870e00 74ee4700 04 d6d0b9fa";
// Float format: tag "xRichPoi-float" and two NULs; extent 9.0, 47.0, 10.0,
// 48.0 degrees; record id 8, kind 1 at (9.5, 47.25) named "Ab".
const char* const kRpiFloatHead =
    "785269636850 6f692d666c6f61740000 00001041 00003c42 00002041 00004042 01000000";
// 9.5 and 47.25 have exact binary forms, so times 100000 they give exactly 950000 and 4725000 and
// truncation loses nothing.
const char* const kRpiFloatRecord = "08000000 01 00001841 00003d42 02 4162";

TEST_F(ExtLoaderTest, RichPointsReadInBothFormats) {
  struct Case {
    const char* what;
    std::string file;
    int format;
    // The pointer in `want` is not compared; the expected name stands beside it in `name`.
    sde::ST_RICH_POI want;
    const wchar_t* name;
  } cases[] = {
      {"integer", Hex(kRpiIntHead) + Hex(kRpiIntRecord), 1, {7, 3, 952100, 4714100, nullptr}, L"\u4e2d\u56fd"},
      {"float", Hex(kRpiFloatHead) + Hex(kRpiFloatRecord), 0, {8, 1, 950000, 4725000, nullptr}, L"Ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      National("automap.rpi", c.file);
      sde::CRichPoiLoader loader;
      DrawList draw{0};
      EnSysErrorCode error;
      std::vector<int> ids;
      // The float record's y, 4725000, lies above this view's top of 4720000, yet the record is
      // loaded. The view is tested against the file's extent, not against single records.
      const sde::CDspLoadRequest vaduz = {{950000, 4720000, 960000, 4710000}, 1, 0};
      ASSERT_EQ(LoadWith(loader, draw, error, &ids, vaduz), 1) << error;
      EXPECT_EQ(loader.GetFormat(), c.format);
      // Both heads must give the same extent although they store it in different orders: the float
      // head has min y second, so `top` comes from its fourth value, 48.0.
      EXPECT_EQ(loader.GetExtent().left, 900000);
      EXPECT_EQ(loader.GetExtent().top, 4800000);
      EXPECT_EQ(loader.GetExtent().right, 1000000);
      EXPECT_EQ(loader.GetExtent().bottom, 4700000);
      EXPECT_EQ(ids, std::vector<int>{0});
      auto* data = static_cast<sde::CDspExtBlockData*>(draw.data(0, 0));
      ASSERT_NE(data, nullptr);
      EXPECT_EQ(data->GetType(), 5);
      ASSERT_EQ(data->GetCount(), 1u);
      const sde::ST_RICH_POI& poi = data->Records<sde::ST_RICH_POI>()[0];
      EXPECT_EQ(poi.nId, c.want.nId);
      EXPECT_EQ(poi.nKind, c.want.nKind);
      EXPECT_EQ(poi.x, c.want.x);
      EXPECT_EQ(poi.y, c.want.y);
      ASSERT_NE(poi.pName, nullptr);
      EXPECT_EQ(std::wstring(poi.pName), c.name);

      // Read once: the next load keeps the same records; a view away from the
      // extent lists no block.
      ASSERT_EQ(LoadWith(loader, draw, error, &ids, vaduz), 1);
      // Comparing the pointer, not just the contents, shows that the container was neither
      // replaced nor filled a second time.
      EXPECT_EQ(draw.data(0, 0), data);
      const sde::CDspLoadRequest away = {{0, 100, 100, 0}, 1, 0};
      ASSERT_EQ(LoadWith(loader, draw, error, &ids, away), 1);
      EXPECT_TRUE(ids.empty());
    }
    TearDown();
    SetUp();
  }
}

TEST_F(ExtLoaderTest, RichPointTagsAndDamage) {
  const std::string record = Hex(kRpiIntRecord);
  // The count is passed apart from the records so that a case can make the two disagree. The
  // extent is written as integers whatever the tag says.
  auto file = [&](const std::string& tagHex, uint32_t count, const std::string& records) {
    mapdata_test::Bytes b;
    b.raw(Hex(tagHex)).i32(900000).i32(4800000).i32(1000000).i32(4700000).u32(count).raw(records);
    return b.s;
  };
  std::string nan = Hex(kRpiFloatHead) + Hex(kRpiFloatRecord);
  // The head is 36 bytes and id and kind take 5 more, so this replaces the record's x with a NaN.
  nan.replace(36 + 5, 4, Hex("0000c07f"));
  // Without the NUL the tag selects the float format although the body holds integers. Values
  // below 2^23, such as 900000, read as floats are tiny and truncate to 0, so the extent shrinks
  // to the point (0, 0), which kEverything still covers, and the record is kept. The count of 400
  // is refused before a record is read, while the cut second record leaves the first one in place.
  struct Case {
    const char* what;
    std::string bytes;
    int ok, error;
    uint32_t kept;
  } cases[] = {
      {"RichPoi_Display with its NUL", file("52696368506f695f446973706c617900", 1, record), 1, 0, 1},
      {"RichPoi then other bytes", Hex(kRpiFloatHead) + Hex(kRpiFloatRecord), 1, 0, 1},
      {"RichPoi_Display without a NUL", file("52696368506f695f446973706c617958", 1, record), 1, 0, 1},
      {"another tag", file("52696368506f5f446973706c61790000", 1, record), 0, 3, 0},
      {"count beyond the file", file("52696368506f695f446973706c617900", 400, record), 0, 4, 0},
      {"second record cut", file("52696368506f695f446973706c617900", 2, record + record.substr(0, 15)), 0, 4, 1},
      {"name past the end", file("52696368506f695f446973706c617900", 1, record.substr(0, 16)), 0, 4, 0},
      {"position not a number", nan, 0, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      National("automap.rpi", c.bytes);
      sde::CRichPoiLoader loader;
      DrawList draw{0};
      EnSysErrorCode error;
      EXPECT_EQ(LoadWith(loader, draw, error), c.ok);
      if (!c.ok) {
        EXPECT_EQ(error, c.error);
      }
      // A missing container and an empty one both count as 0 records kept.
      const CDspBlockData* data = draw.data(0, 0);
      EXPECT_EQ(data ? data->GetCount() : 0u, c.kept);
    }
    TearDown();
    SetUp();
  }
  National("automap.rpi", Hex(kRpiIntHead) + Hex(kRpiIntRecord));  // listed in the path table; replaced below
  EveryDamage(Hex(kRpiIntHead) + Hex(kRpiIntRecord), [&](const std::string& bytes) {
    device_.Put("SDMMC/Map/automap.rpi", bytes);
    sde::CRichPoiLoader loader;
    DrawList draw{0};
    EnSysErrorCode error;
    const int ok = LoadWith(loader, draw, error);
    // Error 3 is allowed here as well, because damage to the first 16 bytes can spoil the tag.
    EXPECT_TRUE(ok == 1 || error == 3 || error == 4) << error;
  });
}

// ---------------------------------------------------------------------------
// seamap.dat: head, 13 directory entries, two points at 188, the name "Ab"
// at 204, then one record of each id from 208 on.

const char* const kSeaPoints = "64000000 58020000 90010000 84030000";
// Two UTF-16 units at 204 (0xcc), straight after the 16 bytes of points. The point and label
// records all refer to this one name.
const char* const kSeaName = "4100 6200";
// The points offset 0xbc is 188 = 32 + 13 × 12, the first byte after the directory. The area and
// line records share this array.
const char* const kSeaArea = "01000000 02000000 03000000 04000000 0200 0000 bc000000 00000000";
const char* const kSeaLine = "01000000 02000000 03000000 04000000 0200 0000 bc000000 00000000 2a000000";
const char* const kSeaLine2 = "01000000 02000000 03000000 04000000 0200 0000 bc000000 00000000 2a000000 2b000000";
const char* const kSeaPoint = "64000000 58020000 02 000000 cc000000 2c000000";
const char* const kSeaLabel = "64000000 58020000 02 000000 cc000000";

// The branches follow the record sizes: 28 bytes up to id 4, 32 up to id 8, 36 for id 9, 20 for id
// 10 and 16 for 11 and 12.
const char* SeaRecord(int id) {
  if (id <= 4) return kSeaArea;
  if (id <= 8) return kSeaLine;
  if (id == 9) return kSeaLine2;
  if (id == 10) return kSeaPoint;
  return kSeaLabel;
}

std::string SeaMap() {
  mapdata_test::Bytes dir, records;
  // `at` must equal the length of all that precedes the records: 188 + 16 + 4 = 208. It then grows
  // by each record's size, which puts id 1 at 236 and id 10 at 512.
  uint32_t at = 208;
  for (int id = 0; id <= 12; ++id) {
    const std::string r = Hex(SeaRecord(id));
    dir.u32(0).u32(1).u32(at);
    records.raw(r);
    at += static_cast<uint32_t>(r.size());
  }
  return std::string(32, '\0') + dir.s + Hex(kSeaPoints) + Hex(kSeaName) + records.s;
}

TEST_F(ExtLoaderTest, SeaMapRecordsOfEveryId) {
  BaseMap(SeaMap());
  sde::CSeaMapLoader loader;
  // Ids 0 to 13 in order, so that the index given to `data` is also the layer id.
  DrawList draw{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  EnSysErrorCode error;
  std::vector<int> ids;
  ASSERT_EQ(LoadWith(loader, draw, error, &ids), 1) << error;
  EXPECT_TRUE(ids.empty()) << "the block list stays empty";
  // Expected container type by id; it changes with the record's struct, and labels 11 and 12 share
  // type 8.
  const int tags[] = {10, 10, 10, 10, 10, 9, 9, 9, 9, 11, 7, 8, 8};
  for (int id = 0; id <= 12; ++id) {
    SCOPED_TRACE(id);
    auto* data = static_cast<sde::CDspExtBlockData*>(draw.data(id, 0));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetType(), tags[id]);
    ASSERT_EQ(data->GetCount(), 1u);
    if (id <= 4) {
      const auto& a = data->Records<sde::ST_SEA_AREA>()[0];
      EXPECT_EQ(a.words[3], 4);
      ASSERT_EQ(a.nPoints, 2);
      EXPECT_EQ(a.pPoints[1].y, 900);
    } else if (id <= 8) {
      const auto& l = data->Records<sde::ST_SEA_LINE>()[0];
      EXPECT_EQ(l.words[0], 1);
      // 42 is the 0x2a at offset 28, the first field that an area record does not have.
      EXPECT_EQ(l.nValue, 42);
      EXPECT_EQ(l.pText, nullptr);
      ASSERT_EQ(l.nPoints, 2);
      EXPECT_EQ(l.pPoints[0].x, 100);
    } else if (id == 9) {
      const auto& l = data->Records<sde::ST_SEA_LINE2>()[0];
      EXPECT_EQ(l.nValue1, 42);
      EXPECT_EQ(l.nValue2, 43);
      ASSERT_EQ(l.nPoints, 2);
      EXPECT_EQ(l.pPoints[1].x, 400);
    } else if (id == 10) {
      const auto& p = data->Records<sde::ST_SEA_POINT>()[0];
      EXPECT_EQ(p.x, 100);
      EXPECT_EQ(p.y, 600);
      EXPECT_EQ(p.nValue, 44);
      ASSERT_NE(p.pName, nullptr);
      EXPECT_EQ(std::wstring(p.pName), L"Ab");
    } else {
      const auto& p = data->Records<sde::ST_SEA_LABEL>()[0];
      EXPECT_EQ(p.y, 600);
      ASSERT_NE(p.pName, nullptr);
      EXPECT_EQ(std::wstring(p.pName), L"Ab");
    }
  }
  // The entry for id 13 is in the draw list, but the directory stops at 12.
  EXPECT_EQ(draw.data(13, 0), nullptr) << "ids above 12 read nothing";
}

TEST_F(ExtLoaderTest, DamagedSeaMapsFail) {
  const std::string good = SeaMap();
  auto with = [&](size_t at, const std::string& hex) {
    std::string s = good;
    const std::string bytes = Hex(hex);
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  // Offset 32 + 4 is the record count of id 0, 208 + 20 the points offset of its record, and 512 +
  // 12 the name offset of id 10's record. The bad offset 0xfff0 = 65520 lies far beyond the 564
  // bytes of the file.
  struct Case {
    const char* what;
    std::string file;
    int error;
  } cases[] = {
      {"no file", "", 2},
      {"directory cut", good.substr(0, 40), 4},
      {"records past the file", with(32 + 4, "ffffff0f"), 4},
      {"points past the file", with(208 + 20, "f0ff0000"), 4},
      {"name past the file", with(512 + 12, "f0ff0000"), 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      BaseMap(c.file);
      sde::CSeaMapLoader loader;
      // Ids 0 and 10 own the damaged records. A draw list without them would give the loader no
      // reason to read those fields.
      DrawList draw{0, 10};
      EnSysErrorCode error;
      EXPECT_EQ(LoadWith(loader, draw, error), 0);
      EXPECT_EQ(error, c.error);
    }
    TearDown();
    SetUp();
  }
  BaseMap(good);  // listed in the path table; replaced below
  EveryDamage(good, [&](const std::string& bytes) {
    device_.Put("SDMMC/Map/basemap/seamap.dat", bytes);
    sde::CSeaMapLoader loader;
    // One id for each of the five record layouts, so the cuts and the overwritten bytes reach all
    // the reading paths.
    DrawList draw{0, 5, 9, 10, 11};
    EnSysErrorCode error;
    const int ok = LoadWith(loader, draw, error);
    EXPECT_TRUE(ok == 1 || error == 4) << error;
  });
}

TEST(ExtraLayerRegistration, DisplayMapsFourToSixGetTheirLoadersAndDrawers) {
  // Has to come before CreateDspLayer, which relies on the registered factories for these three
  // display maps.
  sde::RegisterExtraLayerFactories();
  std::unique_ptr<sde::CDspLayer> a4(sde::CreateDspLayer(sde::EN_DSPMAP_A4));
  std::unique_ptr<sde::CDspLayer> rpi(sde::CreateDspLayer(sde::EN_DSPMAP_RPI));
  std::unique_ptr<sde::CDspLayer> sea(sde::CreateDspLayer(sde::EN_DSPMAP_SEA));
  ASSERT_TRUE(a4 && rpi && sea);
  // Checks the concrete classes, since a layer built with another map's loader would still be a
  // valid CDspLayer.
  EXPECT_NE(dynamic_cast<sde::CDspExtLoader*>(a4->GetLoader()), nullptr);
  EXPECT_NE(dynamic_cast<sde::CDspExtDrawer*>(a4->GetDrawer()), nullptr);
  EXPECT_NE(dynamic_cast<sde::CRichPoiLoader*>(rpi->GetLoader()), nullptr);
  EXPECT_NE(dynamic_cast<sde::CRichPoiDrawer*>(rpi->GetDrawer()), nullptr);
  EXPECT_NE(dynamic_cast<sde::CSeaMapLoader*>(sea->GetLoader()), nullptr);
  EXPECT_NE(dynamic_cast<sde::CSeaMapDrawer*>(sea->GetDrawer()), nullptr);
  // Looks up the highest layer id that the tests above load for each map: 9 for data.a4 and 12 for
  // the sea map.
  EXPECT_EQ(a4->FindStyleEntry(9) != nullptr, true);
  EXPECT_EQ(sea->FindStyleEntry(12) != nullptr, true);
}

}  // namespace
