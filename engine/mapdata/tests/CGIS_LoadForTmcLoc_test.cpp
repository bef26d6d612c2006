/*
 * CGIS_LoadForTmcLoc_test.cpp — TMC location points and link roads from
 * hand-made tables: lookups, the magic rules, records read once per
 * breadth, damaged counts and offsets, and a replaced data set.
 */
#include "sde/CGIS_LoadForTmcLoc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "MapDataFixture.h"
#include "sde/CGIS_MapContainer.h"

namespace {

using mapdata_test::MapDataTest;
using mapdata_test::TmcTable;
using sde::CGIS_LoadForTmcLoc;

/* data.t2: breadth 1 {10 → list 0 (two points, flag 3), 20 → list 1 (no
 * points)}, breadth 5 {7 → list 0}. */
std::string Locations(const std::string& magic = std::string("TMCDATAPT\0", 10)) {
  // Breadths 1 and 5 both point at list 0, so codes 10 and 7 yield the same points. The magic is
  // built with an explicit length because its tenth byte is a NUL, which a plain C string
  // conversion would drop.
  return TmcTable(magic, {{1, {{10, 0}, {20, 1}}}, {5, {{7, 0}}}},
                  {{3, {{950000, 4710000}, {950100, 4710050}}}, {0, {}}});
}
/* data.t1: breadth 1 {100 → road 0x20001, 200 → road 0x40001}, breadth 2
 * {100 → road 0x20002}. */
std::string Links(const std::string& magic = "TMCLINKTABL") {
  // Code 100 exists in both breadths with different roads, so an answer taken from the wrong
  // breadth is visible at once.
  return TmcTable(magic, {{1, {{100, 0x20001}, {200, 0x40001}}}, {2, {{100, 0x20002}}}});
}

// Fixture that writes both tables with a dg.ini naming them, and wraps the two lookups so that a
// failed one reads as −1.
class TmcTest : public MapDataTest {
 protected:
  CGIS_LoadForTmcLoc* Tmc() { return Loader<CGIS_LoadForTmcLoc>(sde::EN_LOADER_TMCLOC); }
  // The folder name lets a test put a second data set beside the first. The map path is set last,
  // once the files it leads to exist.
  void Tables(const std::string& t2, const std::string& t1, const std::string& folder = "Map") {
    device_.Put("SDMMC/" + folder + "/dg.ini",
                "[map_data_path]\r\n[tmp_data_path]\r\ndata.t1=\\SDMMC\\" + folder + "\\tmc_synthetic.t1\r\n"
                "data.t2=\\SDMMC\\" + folder + "\\tmc_synthetic.t2\r\n");
    device_.Put("SDMMC/" + folder + "/tmc_synthetic.t2", t2);
    device_.Put("SDMMC/" + folder + "/tmc_synthetic.t1", t1);
    control_->SetMapPath(("\\SDMMC\\" + folder).c_str(), 1);
  }
  /* Point count of a location, or −1 when the lookup gives 0. */
  int Points(unsigned long key, unsigned long code, unsigned char* flag = nullptr, sde::ST_GEO_PTXY* first = nullptr) {
    sde::ST_GEO_PTXY* pts = nullptr;
    // The starting values −5 and 0xEE differ from everything the tables hold, so an output the
    // lookup fails to set does not pass for a result.
    int count = -5;
    unsigned char f = 0xEE;
    // A miss gives −1 and a location without points gives 0, a difference the tests rely on.
    if (!Tmc()->GetTmcLocPt(key, code, pts, count, f)) return -1;
    if (flag) *flag = f;
    if (first && count > 0) *first = pts[0];
    // The point array is handed over to the caller, so it is freed here, after the first point has
    // been copied out.
    EngineHeapFree(pts);
    return count;
  }
  long Road(unsigned long key, unsigned long code) {
    sde::_tagOUID road;
    return Tmc()->GetTmcRut(road, key, code) ? static_cast<long>(road.nValue) : -1;
  }
};

TEST_F(TmcTest, LooksUpLocationsAndLinks) {
  Tables(Locations(), Links());
  unsigned char flag = 0;
  sde::ST_GEO_PTXY first{0, 0};
  EXPECT_EQ(Points(1, 10, &flag, &first), 2);
  EXPECT_EQ(flag, 3);
  EXPECT_EQ(first.x, 950000);
  EXPECT_EQ(first.y, 4710000);
  EXPECT_EQ(Points(1, 20), 0) << "a location with no points";
  EXPECT_EQ(Points(5, 7), 2);
  EXPECT_EQ(Points(1, 11), -1) << "absent code";
  EXPECT_EQ(Points(3, 10), -1) << "absent breadth";
  // Five lookups came before this: three in breadth 1, one of them after breadth 5 had been read,
  // one in breadth 5, and one in the absent breadth 3. Two reads mean that breadth 1 stayed in
  // memory and that the absent breadth cost none.
  EXPECT_EQ(Tmc()->GetRecordReads(), 2) << "breadth 1 read once for three lookups";

  EXPECT_EQ(Road(1, 200), 0x40001);
  EXPECT_EQ(Road(1, 100), 0x20001);
  EXPECT_EQ(Road(2, 100), 0x20002);
  EXPECT_EQ(Road(2, 200), -1);
  EXPECT_EQ(Road(9, 100), -1);
}

TEST_F(TmcTest, MagicRules) {
  // Link table: byte 11 is ignored.  Location table: "TMCDATAPT" must end
  // with a NUL.
  Tables(Locations(std::string("TMCDATAPTX", 10)), Links("TMCLINKTABLZ"));
  // The Z is the twelfth byte, at offset 11, and does not matter. In the location table the X
  // stands where the closing NUL is required, so that table is refused as a whole.
  EXPECT_EQ(Road(1, 100), 0x20001);
  EXPECT_EQ(Points(1, 10), -1);
}

TEST_F(TmcTest, DamagedTablesGiveNothing) {
  auto patch = [](std::string s, size_t at, uint32_t v) {
    mapdata_test::Bytes b{s};
    b.put32(at, v);
    return b.s;
  };
  const std::string t2 = Locations();
  // The head is 24 bytes and each of the two breadth entries 12, so the records start at 48. Three
  // records of 8 bytes follow, which puts list 0 at 72.
  const size_t records = 24 + 2 * 12;  // breadth 1's records
  const uint32_t list0 = static_cast<uint32_t>(records + 3 * 8);
  // Two values are picked to wrap in 32 bits: offset 0xFFFFFFF0 plus two records of 8 bytes comes
  // to 0, and so do 0x20000000 records of 8 bytes. In list 0 the flag takes one byte and the point
  // count the next two, which is where 0xFFFF goes.
  const struct {
    const char* legend;
    std::string file;
  } cases[] = {
      {"breadth count far past the file", patch(t2, 20, 0x10000000)},
      {"records past the end", patch(t2, 24 + 4, 0xFFFFFFF0u)},
      {"record count past the end", patch(t2, 24 + 8, 0x20000000)},
      {"point list past the end", patch(t2, records + 4, 0x7FFFFFFF)},
      {"point count past the end", t2.substr(0, list0 + 1) + "\xFF\xFF" + t2.substr(list0 + 3)},
      {"file cut inside the points", t2.substr(0, t2.size() - 20)},
      {"file cut inside the head", t2.substr(0, 12)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    // Clears the card so that no table of the case before can answer.
    std::filesystem::remove_all(device_.Host("SDMMC"));
    Tables(c.file, Links());
    EXPECT_EQ(Points(1, 10), -1);
  }
}

/* Link lookups in alternating breadths from four threads share the
 * loader's breadth cache; each must get its own breadth's road. */
TEST_F(TmcTest, LinkLookupsFromSeveralThreads) {
  Tables(Locations(), Links());
  CGIS_LoadForTmcLoc* tmc = Tmc();
  // Atomic because four threads count their mismatches in it; expectations are left to the main
  // thread after the joins.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([tmc, t, &wrong] {
      for (int i = 0; i < 3000; ++i) {
        // Neighbouring threads run out of step: at i = 0 thread 0 asks for breadth 2 and thread 1
        // for breadth 1. This keeps the shared cache switching between the two.
        const unsigned long key = (i + t) % 2 ? 1 : 2;
        sde::_tagOUID road;
        if (!tmc->GetTmcRut(road, key, 100) || road.nValue != (key == 1 ? 0x20001u : 0x20002u)) ++wrong;
        sde::ST_GEO_PTXY* pts = nullptr;
        int count = 0;
        unsigned char flag = 0;
        // Location lookups are mixed in so that both tables are in use at once.
        if (!tmc->GetTmcLocPt(5, 7, pts, count, flag) || count != 2) ++wrong;
        EngineHeapFree(pts);
      }
    });
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST_F(TmcTest, ReplacedDataSetDropsTheTables) {
  Tables(Locations(), Links());
  EXPECT_EQ(Road(1, 100), 0x20001);
  EXPECT_EQ(Points(1, 10), 2);
  // The first data set stays on the card under Map, so the old tables could still be read. Road
  // 0x77 and a single point can only come from the new folder.
  Tables(TmcTable(std::string("TMCDATAPT\0", 10), {{1, {{10, 0}}}}, {{1, {{1, 1}}}}),
         TmcTable("TMCLINKTABL", {{1, {{100, 0x77}}}}), "Other");
  EXPECT_EQ(Road(1, 100), 0x77);
  EXPECT_EQ(Points(1, 10), 1);
}

}  // namespace
