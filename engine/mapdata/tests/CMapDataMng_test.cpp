/*
 * CMapDataMng_test.cpp — finding the data files through the controller:
 * national mode from the map folder and dg.ini, base-map mode from folder
 * scans and data.f1, the checks on data.f1, the offset-datum flag, and the
 * refresh that keeps the mode SetMapPath chose.
 */
#include "sde/CMapDataMng.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "MapDataFixture.h"
#include "sde/CMapPathTable.h"

namespace {

using mapdata_test::Bytes;
using mapdata_test::DataF1;
using mapdata_test::MapDataTest;
using sde::CMapDataMng;

// Tests which path the manager hands out for a numbered slot after each kind of search. Cases put
// files into a temporary device folder, call Open with 1 for national mode or 0 for base-map mode,
// then read paths, set owners and flags back through Mng(). Files must be in place before Open,
// since the answers reflect what that search found. Paths may be null, so string comparisons go
// through Str, which turns null into readable text instead of building a string from a null
// pointer.
std::string Str(const char* p) { return p ? p : "(null)"; }
// Compares only the tail, so a check does not depend on the folders in front. The length test must
// come first: the subtraction is unsigned and would wrap for a path shorter than the tail.
bool EndsWith(const char* p, const std::string& tail) {
  const std::string s = Str(p);
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class CMapDataMngTest : public MapDataTest {
 protected:
  // Table-driven cases share one fixture object, so files left by one case would be found by the
  // next. This removes the whole card, not just its map folder.
  void ClearMap() { std::filesystem::remove_all(device_.Host("SDMMC")); }
};

TEST_F(CMapDataMngTest, FindsFilesAsEachModeSays) {
  // The order and values are chosen to trip a loose parser: data.a10 stands before data.a1, so a
  // prefix match would take the wrong line; the value of data.a11 itself contains "data.a1"; and
  // data.a12 has blanks around its equals sign.
  const std::string ini =
      "[map_data_path]\r\n"
      "data.a10=\\X\\a10\r\n"
      "data.a11=\\X\\data.a1\\a11\r\n"
      "data.a12 = \\X\\a12\r\n"
      "data.a1=\\X\\a1\r\n"
      "[tmp_data_path]\r\n"
      "data.t1=\\T\\t1\r\n"
      "data.t2=\\T\\t2\r\n"
      "[ThematicMap_Path]\r\nThematicMap=\\Th\r\n[user_data]\r\nuserdata=\\U\r\n";
  // The callbacks receive the fixture because the lambdas do not capture the test object; some
  // checks also need its controller for the offset flag. The lambdas that use the ini text hold it
  // by reference, so it must outlive the loop below.
  const struct {
    const char* legend;
    std::function<void(CMapDataMngTest&)> setup;
    int national;
    std::function<void(CMapDataMngTest&, CMapDataMng*)> check;
  } cases[] = {
      {"national: keys are matched whole, values taken as they stand",
       [&](CMapDataMngTest& t) { t.Put("dg.ini", ini); }, 1,
       [](CMapDataMngTest&, CMapDataMng* m) {
         EXPECT_EQ(Str(m->GetMapPath(3)), "\\X\\a1");
         EXPECT_EQ(Str(m->GetMapPath(11)), "\\X\\a10");
         EXPECT_EQ(Str(m->GetMapPath(12)), "\\X\\data.a1\\a11");
         EXPECT_EQ(Str(m->GetMapPath(13)), "\\X\\a12");
         EXPECT_EQ(Str(m->GetMapPath(44)), "\\T\\t1");
         EXPECT_EQ(Str(m->GetMapPath(45)), "\\T\\t2");
         // No key in the text above feeds this slot, although its neighbours 44 and 45 are filled
         // from the same kind of section.
         EXPECT_EQ(m->GetMapPath(43), nullptr);
         EXPECT_EQ(Str(m->GetMapPath(47)), "\\Th");
         EXPECT_EQ(Str(m->GetMapPath(48)), "\\U");
       }},
      {"national: a key absent from its section gives nothing",
       [](CMapDataMngTest& t) { t.Put("dg.ini", "[map_data_path]\r\ndata.a10=\\X\\a10\r\n[user_data]\r\n"); }, 1,
       [](CMapDataMngTest&, CMapDataMng* m) {
         EXPECT_EQ(m->GetMapPath(3), nullptr) << "data.a1 must not take the line of data.a10";
         EXPECT_EQ(m->GetMapPath(48), nullptr);
       }},
      {"national: a map-folder file beats dg.ini; no data.a4, no offset flag",
       [&](CMapDataMngTest& t) {
         t.Put("dg.ini", ini);
         t.Put("data.a11", "x");
       },
       1,
       [](CMapDataMngTest& t, CMapDataMng* m) {
         EXPECT_TRUE(EndsWith(m->GetMapPath(12), "/data.a11")) << Str(m->GetMapPath(12));
         // The choice is made slot by slot: the file found for slot 12 leaves slot 11 with its
         // dg.ini value.
         EXPECT_EQ(Str(m->GetMapPath(11)), "\\X\\a10");
         EXPECT_EQ(t.control_->GetMapEncrypt(), 0);
       }},
      {"national: slots 49..53, row −2 and the breadth owners are null",
       [](CMapDataMngTest& t) {
         // An empty section is enough for dg.ini to exist. The two files beside it show that the
         // null slots come from the mode, not from an empty folder.
         t.Put("dg.ini", "[map_data_path]\r\n");
         t.Put("seamap.dat", "x");
         t.Put("data.a11.mdx", "x");
       },
       1,
       [](CMapDataMngTest&, CMapDataMng* m) {
         for (int slot = 49; slot <= 53; ++slot) EXPECT_EQ(m->GetMapPath(slot), nullptr) << slot;
         EXPECT_EQ(m->GetMapPath(-2, 12), nullptr);
         EXPECT_EQ(m->GetBlockByBreadthId(0), nullptr);
         EXPECT_EQ(m->IsNationMapLoad(), 1);
         EXPECT_EQ(m->IsBaseMapLoad(), 0);
       }},
      {"national: without dg.ini every slot is null, also files in the folder",
       [](CMapDataMngTest& t) { t.Put("data.a11", "x"); }, 1,
       [](CMapDataMngTest&, CMapDataMng* m) { EXPECT_EQ(m->GetMapPath(12), nullptr); }},
      {"national: data.a4 in the map folder sets the offset flag",
       [](CMapDataMngTest& t) {
         t.Put("dg.ini", "[map_data_path]\r\n");
         t.Put("data.a4", "x");
       },
       1, [](CMapDataMngTest& t, CMapDataMng*) { EXPECT_EQ(t.control_->GetMapEncrypt(), 1); }},
      {"base map: seamap.dat is slot 53 by scan; row −1 is null",
       [](CMapDataMngTest& t) {
         t.Put("basemap/seamap.dat", "x");
         t.Put("basemap/data.a6", "x");
       },
       0,
       [](CMapDataMngTest&, CMapDataMng* m) {
         EXPECT_TRUE(EndsWith(m->GetMapPath(53), "basemap/seamap.dat"));
         // Row −2 is the base row, the same one the one-argument call reads in base-map mode; rows
         // from 0 up are the sets of data.f1.
         EXPECT_TRUE(EndsWith(m->GetMapPath(-2, 7), "basemap/data.a6"));
         EXPECT_EQ(m->GetMapPath(-1, 7), nullptr);
         EXPECT_EQ(m->GetBlockMapCount(), 0) << "no data.f1: the base row only";
       }},
      {"base map: the first listed set whose folder exists owns a shared sheet",
       [](CMapDataMngTest& t) {
         // Sheet 2 is in both lists. Both folders exist here, so it goes to the earlier set, id 0,
         // while sheet 3 is left to id 1.
         t.Put("basemap/data.f1", DataF1({{"oberland", {0, 1, 2}}, {"unterland", {2, 3}}}));
         t.Put("oberland/data.a11", "x");
         t.Put("unterland/data.a11", "x");
       },
       0,
       [](CMapDataMngTest&, CMapDataMng* m) {
         ASSERT_EQ(m->GetBlockMapCount(), 2);
         EXPECT_EQ(m->GetBlockByBreadthId(2)->id, 0);
         EXPECT_EQ(m->GetBlockByBreadthId(3)->id, 1);
         EXPECT_EQ(std::string(m->GetBlockMapInfo()[1].szFolder), "unterland");
         // The count is of sheets listed, not owned.
         EXPECT_EQ(m->GetBlockMapInfo()[0].nBreadthCount, 3);
         EXPECT_TRUE(EndsWith(m->GetMapPath(1, 12), "unterland/data.a11"));
       }},
      {"base map: a missing folder yields its sheets and gives no paths",
       [](CMapDataMngTest& t) {
         // Only the second folder is created, so the shared sheet 2 passes to id 1. Sheet 0 has no
         // other claimant and stays with id 0, whose folder is missing, so an owner does not
         // guarantee a path.
         t.Put("basemap/data.f1", DataF1({{"oberland", {0, 1, 2}}, {"unterland", {2, 3}}}));
         t.Put("unterland/data.a11", "x");
       },
       0,
       [](CMapDataMngTest&, CMapDataMng* m) {
         ASSERT_EQ(m->GetBlockMapCount(), 2);
         EXPECT_EQ(m->GetBlockByBreadthId(2)->id, 1);
         EXPECT_EQ(m->GetBlockByBreadthId(0)->id, 0) << "nobody else claims it";
         EXPECT_EQ(m->GetMapPath(0, 12), nullptr);
         EXPECT_EQ(m->GetBlockMapInfo()[0].bFolderExists, 0);
       }},
      {"base map: owners by level; level 3, negative and out-of-range sheets are null",
       [](CMapDataMngTest& t) {
         // The second list of each set is level 1. Ownership is kept per level: sheet 0 belongs to
         // id 0 at level 0 but to id 1 at level 1.
         t.Put("basemap/data.f1", DataF1({{"oberland", {0, 1}, {1}}, {"unterland", {3}, {0}}}));
         // A file of any name makes the folder exist, which is all that ownership asks for.
         t.Put("oberland/x", "");
         t.Put("unterland/x", "");
       },
       0,
       [](CMapDataMngTest&, CMapDataMng* m) {
         EXPECT_EQ(m->GetBlockByBreadthId(1, 1)->id, 0);
         EXPECT_EQ(m->GetBlockByBreadthId(0, 1)->id, 1);
         // Leaving out the level means level 0.
         EXPECT_EQ(m->GetBlockByBreadthId(3, 0), m->GetBlockByBreadthId(3));
         EXPECT_EQ(m->GetBlockByBreadthId(0, 2), nullptr) << "level 2 lists nothing";
         EXPECT_EQ(m->GetBlockByBreadthId(0, 3), nullptr);
         EXPECT_EQ(m->GetBlockByBreadthId(-1), nullptr);
         // Sheet 3 is the highest listed, so 4 is the first number past the end.
         EXPECT_EQ(m->GetBlockByBreadthId(4), nullptr);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    ClearMap();
    c.setup(*this);
    Open(c.national);
    c.check(*this, Mng());
  }
}

/* A damaged data.f1 is refused as a whole: base-map mode keeps its base row. */
TEST_F(CMapDataMngTest, RefusesADamagedSetList) {
  const std::string good = DataF1({{"oberland", {0, 1}}, {"unterland", {2}}});
  // Overwrites bytes in place on a fresh copy, so the length and all later offsets stay as they
  // were and each case carries just its own damage.
  auto patched = [&](size_t at, std::string bytes) {
    std::string s = good;
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  Bytes tooMany;
  tooMany.u16(99).u16(3).zeros(12);
  // Room for 99 entries of 40 bytes and 24 bytes of level records each. With the 16-byte head that
  // makes 6352 bytes, so the file is not refused merely for being short.
  tooMany.zeros(99 * 40 + 24 * 99);
  // The entries start at 16 and 56. Within an entry the patches below use the record offset at 4
  // and the folder name at 8; the name has 32 bytes, so 32 letters fill it to the entry's end with
  // no NUL.
  const size_t entry0 = 4 + 12, entry1 = entry0 + 40;
  // Byte strings that contain NUL are given an explicit length, since a plain literal would stop
  // at the first one.
  const struct {
    const char* legend;
    std::string file;
  } cases[] = {
      {"truncated inside the entries", good.substr(0, entry1 + 10)},
      {"truncated inside a list", good.substr(0, good.size() - 2)},
      {"99 sets", tooMany.s},
      {"two levels only", patched(2, std::string("\x02\x00", 2))},
      {"an id that is not its position", patched(entry1, std::string("\x05\x00", 2))},
      {"a folder with a separator", patched(entry0 + 8, std::string("a/b\0", 4))},
      {"a folder that climbs out", patched(entry0 + 8, std::string("..\0", 3))},
      {"a folder name without NUL", patched(entry0 + 8, std::string(32, 'x'))},
      {"an empty folder name", patched(entry0 + 8, std::string(1, '\0'))},
      {"level records beyond the end", patched(entry0 + 4, std::string("\xF0\xFF\x00\x00", 4))},
      {"a level count that runs past the end", patched(good.size() - 20, std::string("\xFF\xFF\xFF\x7F", 4))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    ClearMap();
    Put("basemap/data.f1", c.file);
    Put("basemap/data.a6", "x");
    // The set's folder and file are really there, so a null path below can only come from refusing
    // the list.
    Put("oberland/data.a11", "x");
    Open(0);
    // No set survives, not even an undamaged first entry when the fault lies in the second.
    EXPECT_EQ(Mng()->GetBlockMapCount(), 0);
    EXPECT_EQ(Mng()->GetBlockByBreadthId(0), nullptr);
    EXPECT_TRUE(EndsWith(Mng()->GetMapPath(7), "basemap/data.a6"));
    EXPECT_EQ(Mng()->GetMapPath(0, 12), nullptr);
  }

  // A negative count is an empty list, not a refusal.
  ClearMap();
  std::string negative = good;
  // Reads the low two bytes of the record offset, enough for a file this small. The casts keep
  // bytes above 0x7F from being sign-extended.
  const uint32_t records0 = static_cast<unsigned char>(good[entry0 + 4]) | (static_cast<unsigned char>(good[entry0 + 5]) << 8);
  // Setting the upper two bytes of the little-endian count turns 2 into 0xFFFF0002, which is
  // −65534 as a signed number.
  negative[records0 + 16 + 2] = '\xFF';
  negative[records0 + 16 + 3] = '\xFF';
  Put("basemap/data.f1", negative);
  Put("oberland/data.a11", "x");
  Open(0);
  ASSERT_EQ(Mng()->GetBlockMapCount(), 2);
  EXPECT_EQ(Mng()->GetBlockMapInfo()[0].nBreadthCount, 0);
  // The other set keeps its sheets, so one empty list does not spoil the rest.
  EXPECT_EQ(Mng()->GetBlockByBreadthId(2)->id, 1);
}

TEST_F(CMapDataMngTest, EveryScanStartsFromAnEmptyBaseRow) {
  Put("basemap/data.a6", "x");
  Put("basemap/data.r1", "x");
  Open(0);
  ASSERT_NE(Mng()->GetMapPath(7), nullptr);
  std::filesystem::remove(device_.Host("SDMMC/Map/basemap/data.a6"));
  Open(0);
  EXPECT_EQ(Mng()->GetMapPath(7), nullptr) << "a removed file keeps no stale path";
  // The remaining file is found again, so the null above is not the result of a scan that failed
  // altogether.
  EXPECT_NE(Mng()->GetMapPath(29), nullptr);
}

TEST_F(CMapDataMngTest, PathsLongerThan259BytesAreRefused) {
  // Map folder of 227 bytes, a set folder of 31: the folder itself fits
  // (259 bytes), its files do not and get no path rather than a cut one.
  const std::string folder(220, 'm'), set(31, 's');
  // Written through the device directly because the fixture's Put works below the usual map
  // folder.
  device_.Put("SDMMC/" + folder + "/basemap/data.f1", DataF1({{set, {0}}}));
  device_.Put("SDMMC/" + folder + "/basemap/data.a6", "x");
  device_.Put("SDMMC/" + folder + "/" + set + "/data.a11", "x");
  control_->SetMapPath(("\\SDMMC\\" + folder).c_str(), 0);
  ASSERT_EQ(Mng()->GetBlockMapCount(), 1);
  EXPECT_EQ(Mng()->GetBlockMapInfo()[0].bFolderExists, 1);
  // With "/data.a11" the path would reach 268 bytes.
  EXPECT_EQ(Mng()->GetMapPath(0, 12), nullptr);
  // The base file's path is 227 + 16 = 243 bytes and fits, so the limit applies to each path and
  // not to the map folder as a whole.
  EXPECT_NE(Mng()->GetMapPath(-2, 7), nullptr);
}

TEST_F(CMapDataMngTest, RefreshKeepsTheChosenModeAndRereadsDgIni) {
  Put("dg.ini", "[map_data_path]\r\ndata.r1=\\A\\r1\r\n");
  Open(1);
  // Taken after Open, so only the refresh can account for a changed number. The test asks that it
  // differ, not that it grow by one.
  const unsigned before = Mng()->GetDataGeneration();
  EXPECT_EQ(Str(Mng()->GetMapPath(29)), "\\A\\r1");
  Put("dg.ini", "[map_data_path]\r\ndata.r1=\\B\\r1\r\n");
  Mng()->RefreshMapData();
  EXPECT_EQ(Mng()->IsNationMapLoad(), 1);
  EXPECT_EQ(Str(Mng()->GetMapPath(29)), "\\B\\r1");
  EXPECT_NE(Mng()->GetDataGeneration(), before);

  // The same engine now switches to base-map mode. Clearing also removes dg.ini, so the path must
  // come from the folder scan.
  ClearMap();
  Put("basemap/data.r1", "x");
  Open(0);
  Mng()->RefreshMapData();
  EXPECT_EQ(Mng()->IsBaseMapLoad(), 1);
  EXPECT_TRUE(EndsWith(Mng()->GetMapPath(29), "basemap/data.r1"));
}

TEST_F(CMapDataMngTest, ManagerHandsOutItsMembers) {
  CMapDataMng* m = Mng();
  ASSERT_NE(m, nullptr);
  EXPECT_NE(m->GetMapContainer(), nullptr);
  EXPECT_NE(m->GetMapManager(), nullptr);
  EXPECT_NE(m->GetDataLayerMng(), nullptr);
  EXPECT_NE(m->GetMapSetting(), nullptr);
  // Open is not called in this test; the manager and its members exist before a map path is set.
  EXPECT_EQ(m->GetMapPath(12), nullptr) << "before any search";
  sde::IGIS_MapContainer* c = m->GetMapContainer();
  // Asking twice for the same kind must give the same object, not a new loader per call.
  EXPECT_EQ(c->GetLoader(2), c->GetLoader(2));
  // A kind without a loader gives null, so callers must check before use.
  EXPECT_EQ(c->GetLoader(9), nullptr);
  EXPECT_NE(c->GetLoader(4), nullptr) << "the road loader";
  EXPECT_NE(c->GetLoader(5), nullptr) << "the style file";
}

}  // namespace
