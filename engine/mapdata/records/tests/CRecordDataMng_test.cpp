/*
 * CRecordDataMng_test.cpp — tool 10 over national and base-map data sets:
 * retries without data.ad, format codes, tables by id and block, following
 * a changed data set, and withdrawing the shared table.
 */
#include "sde/CRecordDataMng.h"

#include <gtest/gtest.h>

#include "RecordFixture.h"
#include "sde/CDataFileTable.h"
#include "sde/CRecordSchema.h"

namespace {

using mapdata_test::Bytes;
using mapdata_test::MapDataTest;
using records_test::DataAd;
using sde::CRecordDataMng;
using sde::CRecordSet;
using sde::CRecordTable;

/* data.ad with table 22 whose sub-table `key` holds one u16 field 1. */
std::string Schema(unsigned key, uint32_t versionA = 0x30000, unsigned versionB = 0) {
  // The nesting is group 1, table 22, one sub-table, one field given as id 1, flags 0, type 2. The
  // default versions 0x30000 and 0 give format code 1.
  return DataAd({{1, {{22, {{key, {{1, 0, 2}}}}}}}}, versionA, versionB);
}

class RecordDataMngTest : public MapDataTest {
 protected:
  // An empty dataAd leaves data.ad out of the folder, which is how a data set without a schema is
  // set up. data.p4 is always written and holds one two-byte row.
  void Folder(const std::string& folder, const std::string& dataAd, unsigned value) {
    device_.Put("SDMMC/" + folder + "/dg.ini", "[map_data_path]\r\n");
    if (!dataAd.empty()) device_.Put("SDMMC/" + folder + "/data.ad", dataAd);
    device_.Put("SDMMC/" + folder + "/data.p4", Bytes().u16(value).s);
  }
  // Asks the controller anew on each call, so the result follows a replaced control_, and a tool
  // that is not there comes back as null.
  CRecordDataMng* Tool() { return static_cast<CRecordDataMng*>(control_->GetSysTool(sde::EN_TOOL_RECORDDATA)); }
  /* Field 1 of the first row of sub-table `key` of table 22, or −1. */
  int First(int block, unsigned short key) {
    // The result −1 covers a table that does not open, a sub-table the schema lacks and a failed
    // read. It cannot be mistaken for data, since a stored u16 lies in 0..65535.
    CRecordTable table = Tool()->GetTable(22, block);
    if (!table.Open()) return -1;
    CRecordSet set;
    table.OpenSet(set, key, 1, 0);
    unsigned v = 0;
    return set.GetIntField(1, &v, 4, 1) ? static_cast<int>(v) : -1;
  }
};

TEST_F(RecordDataMngTest, WithoutDataAdEveryRequestRetries) {
  Folder("Map", "", 5);
  Open(1);
  EXPECT_EQ(Tool(), nullptr);
  EXPECT_EQ(Tool(), nullptr);
  EXPECT_EQ(sde::CDataFileTable::GetShared(), nullptr);
  // The first 20 bytes of a schema that loads when whole: the failed attempt must not stop the
  // later request from succeeding.
  Put("data.ad", Schema(1016).substr(0, 20));
  EXPECT_EQ(Tool(), nullptr) << "a short data.ad";
  Put("data.ad", Schema(1016));
  Open(1);  // the path table takes data.ad now that it exists
  ASSERT_NE(Tool(), nullptr);
  EXPECT_EQ(First(-1, 1016), 5);
}

TEST_F(RecordDataMngTest, VersionsGiveFormatCodes) {
  struct Case {
    uint32_t a;
    unsigned b;
    int code;
  } cases[] = {{0x30000, 0, 1}, {0x20003, 0, 0}, {0x20002, 0, 100}, {0x20003, 1, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.a << "/" << c.b);
    Folder("Map", Schema(1016, c.a, c.b), 5);
    Open(1);
    ASSERT_NE(Tool(), nullptr);
    EXPECT_EQ(Tool()->GetFormatCode(), c.code);
    // The shared table has to be looked at between UninitSDE and the next GetSDEControl, while no
    // controller is set up. The new controller then lets the next case start with its own data.ad.
    control_->UninitSDE();
    EXPECT_EQ(sde::CDataFileTable::GetShared(), nullptr) << "the destroyed tool withdrew its table";
    control_ = sde::CSDEControler::GetSDEControl();
  }
}

TEST_F(RecordDataMngTest, TablesByIdAndBlockInNationalMode) {
  Folder("Map", Schema(1016), 5);
  Open(1);
  ASSERT_NE(Tool(), nullptr);
  EXPECT_EQ(Tool()->GetBlockMode(), -1);
  // Before block -1 opens the file: blocks -1 and -2 share one set of handles.
  EXPECT_EQ(First(-2, 1016), -1) << "the base row is empty in national mode";
  EXPECT_EQ(First(-1, 1016), 5);
  CRecordTable missing = Tool()->GetTable(23, -1);
  EXPECT_FALSE(missing.Open());
  // Block 100 is the first value above the range, so it tests the upper limit exactly.
  CRecordTable outside = Tool()->GetTable(22, 100);
  EXPECT_FALSE(outside.Open()) << "block outside -2..99";
}

TEST_F(RecordDataMngTest, TheSchemaFollowsTheMapDataSet) {
  Folder("Map", Schema(1016), 5);
  Folder("Map2", Schema(1017, 0x20003), 6);
  Open(1);
  ASSERT_NE(Tool(), nullptr);
  CRecordTable old = Tool()->GetTable(22, -1);
  ASSERT_TRUE(old.Open());
  CRecordSet oldSet;
  // The set takes its row while the first data set is current, and the table is closed before the
  // path changes. The set must then keep both the row and its field layout by itself.
  old.OpenSet(oldSet, 1016, 1, 0);
  old.Close();
  EXPECT_EQ(Tool()->GetFormatCode(), 1);

  control_->SetMapPath("\\SDMMC\\Map2", 1);
  EXPECT_EQ(Tool()->GetFormatCode(), 0) << "the second set's data.ad";
  // Key 1016 exists only in the first schema, so −1 here shows that its sub-tables are gone, not
  // merely that the file changed.
  EXPECT_EQ(First(-1, 1016), -1);
  EXPECT_EQ(First(-1, 1017), 6) << "its data.p4, not the first set's open file";
  unsigned v = 0;
  EXPECT_TRUE(oldSet.GetIntField(1, &v, 4, 1)) << "a set of the first schema stays readable";
  EXPECT_EQ(v, 5u);

  control_->SetMapPath("\\SDMMC\\Map", 1);
  EXPECT_EQ(First(-1, 1016), 5);
}

}  // namespace
