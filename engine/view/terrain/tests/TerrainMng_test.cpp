/*
 * TerrainMng_test.cpp — the terrain file list: the folder scan and its
 * name and header checks, ids after deletes, the setters, the exported
 * terrain functions, and a rescan while another thread reads the list.
 */
#include "sde/CMapData_TerrainMng.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "mapdata/tests/MapDataFixture.h"
#include "platform/testing/DeviceRootTest.h"
#include "sde/CMapDataMng.h"
#include "sde/VL_MapDataApi.h"
#include "view/terrain/tests/TerrainFixture.h"

namespace {

using sde::CMapData_TerrainMng;
using sde::tagMapDataTerrain;

// The manager member is built anew for each test, so ids start from 1 every time. Files are put
// under "dem/" on the test device, and the tests reach the same folder through the engine path
// "\\dem".
class TerrainMngTest : public platform::testing::DeviceRootTest {
 protected:
  // The default bytes give a file that passes the header check; a test passes its own bytes to
  // make one that fails it.
  void PutTerrain(const std::string& name, const std::string& bytes = terrain_test::Golden()) {
    device_.Put("dem/" + name, bytes);
  }
  // EXPECT_EQ is needed here because the ASSERT macros return without a value and so do not
  // compile in a function that returns a vector.
  std::vector<tagMapDataTerrain> Records() const {
    std::vector<tagMapDataTerrain> out;
    EXPECT_EQ(mng_.GetTerrainInfo(out), 1);
    return out;
  }
  CMapData_TerrainMng mng_;
};

TEST_F(TerrainMngTest, FolderScanListsCheckedTerrainFiles) {
  // 65 letters plus the five of ".mimg" make the 70 characters of the file name used below.
  const std::string long70(65, 'n');
  PutTerrain("a.mimg");
  PutTerrain("B.MIMG");                              // capital extension: not ours
  PutTerrain("c.mimg.bak");                          // backup: the name contains ".mimg"
  PutTerrain("d.txt");
  PutTerrain("bad.mimg", "CONX" + std::string(44, '\0'));  // wrong tag
  PutTerrain("short.mimg", "COND");                  // header cut short
  PutTerrain(long70 + ".mimg");                      // 70 characters
  ASSERT_EQ(mng_.RefreshData("\\dem"), 1);
  const std::vector<tagMapDataTerrain> records = Records();
  // Names go into a set so the test does not depend on the order in which the folder is listed,
  // while ids stay in a vector because their order is checked.
  std::set<std::string> names;
  std::vector<int> ids;
  for (const tagMapDataTerrain& r : records) {
    names.insert(r.name);
    ids.push_back(r.id);
    EXPECT_EQ(r.visible, 1);
    EXPECT_EQ(r.zValue, -1);
    EXPECT_EQ(r.extent.left, 1000);
    EXPECT_EQ(r.extent.top, 3000);
  }
  // The long name is matched in full but kept as its first 63 characters, here 63 times 'n', so
  // the stored name no longer shows the extension.
  EXPECT_EQ(names, (std::set<std::string>{"a.mimg", "c.mimg.bak", (long70 + ".mimg").substr(0, 63)}));
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3})) << "ids in listing order";
  std::string folder;
  EXPECT_EQ(mng_.GetTerrainPath(folder), 1);
  EXPECT_EQ(folder, "\\dem");
}

TEST_F(TerrainMngTest, RescanArguments) {
  std::string folder;
  EXPECT_EQ(mng_.GetTerrainPath(folder), 0);
  PutTerrain("a.mimg");
  ASSERT_EQ(mng_.RefreshData("\\dem"), 1);
  // A null folder is refused before anything changes: both the list and the remembered path
  // survive.
  EXPECT_EQ(mng_.RefreshData(nullptr), 0);
  EXPECT_EQ(mng_.GetTerrainCount(), 1) << "a null folder leaves the list";
  EXPECT_EQ(mng_.GetTerrainPath(folder), 1);
  EXPECT_EQ(folder, "\\dem");
  // A folder that does not exist also returns 0, but unlike null it empties the list.
  EXPECT_EQ(mng_.RefreshData("\\nowhere"), 0);
  EXPECT_EQ(mng_.GetTerrainCount(), 0);
  // The text file only makes the folder exist. The scan then returns 1 with nothing to list, so
  // the result tells whether the folder could be scanned, not whether terrain was found.
  device_.Put("empty/x.txt", "");
  EXPECT_EQ(mng_.RefreshData("\\empty"), 1);
}

TEST_F(TerrainMngTest, SetTerrainFileChecksByPath) {
  PutTerrain("a.mimg");
  PutTerrain("a.txt");
  PutTerrain("bad.mimg", "CONX" + std::string(44, '\0'));
  // The rows run in order on one manager. Adding the same path twice gives two records with ids 1
  // and 2, and the four refused paths return -1 without adding a record, hence the size of 2
  // below.
  const struct {
    const char* path;
    int id;
  } cases[] = {
      {"\\dem\\a.mimg", 1}, {"\\dem\\a.mimg", 2}, {"\\dem\\a.txt", -1},
      {"\\dem\\bad.mimg", -1}, {"\\dem\\gone.mimg", -1}, {nullptr, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(mng_.SetTerrainFile(c.path), c.id) << (c.path ? c.path : "null");
  const std::vector<tagMapDataTerrain> records = Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_STREQ(records[0].name, "a.mimg") << "the file-name part";
}

TEST_F(TerrainMngTest, IdsAfterDeletes) {
  PutTerrain("a.mimg");
  // The next id follows the ids still in the list: deleting 1 leaves 2 and 3, so 4 comes next, but
  // deleting 3 leaves 1 and 2, so 3 is handed out again. An id held after a delete may therefore
  // name a different record. Deleting the unknown id 9 changes nothing.
  const struct {
    int deleted;
    int next;
    std::vector<int> ids;
  } cases[] = {{1, 4, {2, 3, 4}}, {2, 4, {1, 3, 4}}, {3, 3, {1, 2, 3}}, {9, 4, {1, 2, 3, 4}}};
  for (const auto& c : cases) {
    CMapData_TerrainMng mng;
    for (int i = 0; i < 3; ++i) mng.SetTerrainFile("\\dem\\a.mimg");
    mng.DeleteTerrainFile(c.deleted);
    EXPECT_EQ(mng.SetTerrainFile("\\dem\\a.mimg"), c.next) << "deleted " << c.deleted;
    std::vector<tagMapDataTerrain> records;
    mng.GetTerrainInfo(records);
    std::vector<int> ids;
    for (const auto& r : records) ids.push_back(r.id);
    EXPECT_EQ(ids, c.ids) << "deleted " << c.deleted;
  }
}

TEST_F(TerrainMngTest, SettersActOnTheIdOnly) {
  PutTerrain("a.mimg");
  for (int i = 0; i < 2; ++i) mng_.SetTerrainFile("\\dem\\a.mimg");
  mng_.SetTerrainFileVisible(2, 0);
  mng_.SetTerrainFileZValue(2, 7);
  // No record has id 5, so these two calls must leave both records as they were.
  mng_.SetTerrainFileVisible(5, 0);
  mng_.SetTerrainFileZValue(5, 9);
  const std::vector<tagMapDataTerrain> records = Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].visible, 1);
  EXPECT_EQ(records[0].zValue, -1);
  EXPECT_EQ(records[1].visible, 0);
  EXPECT_EQ(records[1].zValue, 7);
}

TEST_F(TerrainMngTest, RescanWhileAnotherThreadReads) {
  for (int i = 0; i < 6; ++i) PutTerrain("t" + std::to_string(i) + ".mimg");
  std::atomic<bool> done{false};
  std::thread reader([&] {
    std::vector<tagMapDataTerrain> copy;
    while (!done.load()) {
      mng_.GetTerrainInfo(copy);
      // A failed ASSERT here leaves only the reader's lambda; the test is marked as failed, but
      // the rescans and the join still run.
      for (const tagMapDataTerrain& r : copy) ASSERT_EQ(std::string(r.name).substr(0, 1), "t");
      mng_.FindTerrainByName("t3.mimg");
      // This call changes a record by its position, so the reader thread also writes to the list
      // during the rescans.
      mng_.SetTerrainVisibleAt(2, 0);
    }
  });
  for (int i = 0; i < 50; ++i) mng_.RefreshData("\\dem");
  // The flag must be set before the join, since the reader loops until it sees it.
  done.store(true);
  reader.join();
  EXPECT_EQ(mng_.GetTerrainCount(), 6);
}

/* The exported functions over a started engine's terrain list. */
class TerrainApiTest : public mapdata_test::MapDataTest {};

TEST_F(TerrainApiTest, ExportedFunctions) {
  device_.Put("dem/one.mimg", terrain_test::Golden());
  // Setting the path also scans the folder: the count is 1 straight after, with no separate
  // refresh.
  control_->SetTerrainPath("\\dem");
  ASSERT_EQ(VL_MapData_GetTerrainCount(), 1);

  char buffer[16];
  // "one.mimg" has 8 characters and needs 9 bytes with its terminator, so size 9 is the smallest
  // that works and 8 is refused rather than cut short. Index 1 is just past the single entry.
  const struct {
    int index;
    int size;
    int result;
  } names[] = {{0, 16, 1}, {0, 9, 1}, {0, 8, 0}, {1, 16, 0}, {-1, 16, 0}, {0, 0, 0}};
  for (const auto& c : names) {
    // Refilling with 'x' removes the name left by the previous row and any zero bytes, so the
    // comparison passes only if the call writes both the text and its terminator.
    std::fill(buffer, buffer + sizeof buffer, 'x');
    EXPECT_EQ(VL_MapData_GetTerrainName(c.index, buffer, c.size), c.result) << c.index << " " << c.size;
    if (c.result) {
      EXPECT_STREQ(buffer, "one.mimg");
    }
  }

  const struct {
    int index, show, result;
  } shows[] = {{-1, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  for (const auto& c : shows) EXPECT_EQ(VL_MapData_SetTerrainShow(c.index, c.show), c.result) << c.index;
  tagMapDataTerrain record;
  // The exported call returns only success or failure, so the stored flag is read back through the
  // manager.
  ASSERT_EQ(Mng()->GetTerrainMng()->GetTerrainAt(0, record), 1);
  EXPECT_EQ(record.visible, 0);

  // The 7 is a marker showing that a failed lookup leaves the output alone. Names are matched with
  // case, and the result is a position counted from 0, unlike the ids, which start at 1.
  int index = 7;
  EXPECT_EQ(VL_MapData_GetTerrainSNum("ONE.mimg", index), 0);
  EXPECT_EQ(index, 7);
  EXPECT_EQ(VL_MapData_GetTerrainSNum("one.mimg", index), 1);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(VL_MapData_GetTerrainSNum(nullptr, index), 0);

  // With the engine shut down, the same arguments that worked above must now give 0 from each
  // exported function.
  control_->UninitSDE();
  EXPECT_EQ(VL_MapData_GetTerrainCount(), 0) << "no engine";
  EXPECT_EQ(VL_MapData_GetTerrainName(0, buffer, 16), 0);
  EXPECT_EQ(VL_MapData_SetTerrainShow(0, 1), 0);
  EXPECT_EQ(VL_MapData_GetTerrainSNum("one.mimg", index), 0);
}

}  // namespace
