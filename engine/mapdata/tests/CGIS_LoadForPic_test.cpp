/*
 * CGIS_LoadForPic_test.cpp — junction-image lookups in a hand-made
 * data.j1, pictures of data.j2 and data.a2, the composed picture and its
 * drawing hook, and damaged junction indexes.
 */
#include "sde/CGIS_LoadForPic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "PictureFixture.h"
#include "sde/CGIS_MapContainer.h"

namespace {

using mapdata_test::Bmp;
using mapdata_test::Bytes;
using mapdata_test::MapDataTest;
using mapdata_test::Pack;
using sde::CGIS_LoadForPic;

/* A 128-byte head with the fields the index and the road network share. */
std::string Head(uint16_t at18 = 0x0203) {
  Bytes b;
  // The eight leading zeros, two 32-bit and two 16-bit fields take 20 bytes, so 108 more zeros
  // fill the 128. That puts at18 at byte offset 18, the one field a test can vary to make two
  // heads disagree.
  b.zeros(8).u32(0x11223344).u32(0x55667788).u16(0x0102).u16(at18).zeros(128 - 20);
  return b.s;
}

// One entering road with the images for each road it can lead into. Index() packs the number of
// infos into four bits, so a road can hold 15 of them at most.
struct Junction {
  uint32_t road;  // entering road number
  std::vector<std::array<uint32_t, 3>> infos;  // leaving road, background, arrow
};
// A block number with its entering roads. Index() stores the number in the low 17 bits of a road
// id, so it must not exceed 0x1FFFF.
struct JBlock {
  uint32_t block;
  std::vector<Junction> roads;
};

/* The index part of data.j1: blocks, then each block's roads, then infos
 * (placed at an odd offset to show unaligned reads). */
std::string Index(const std::vector<JBlock>& blocks) {
  // All offsets written here count from the start of the index, not of the file, so the 128 bytes
  // of Head() are not part of them. For Blocks() the block table ends at 4 + 2 * 12 = 28, the road
  // entries stand at 28 and 44, and the infos begin at 53.
  Bytes b;
  b.u32(static_cast<uint32_t>(blocks.size()));
  uint32_t at = 4 + 12 * static_cast<uint32_t>(blocks.size());
  for (const JBlock& k : blocks) {
    b.u32(k.block).u32(static_cast<uint32_t>(k.roads.size())).u32(at);
    at += 8 * static_cast<uint32_t>(k.roads.size());
  }
  // The extra byte matches the 0xAA written before the infos. Both must stay together, or every
  // info offset is off by one.
  at += 1;
  Bytes infos;
  for (const JBlock& k : blocks)
    for (const Junction& r : k.roads) {
      // The low four bits hold the info count and the upper 28 the offset. infos.size() has to be
      // taken before the next line appends this road's infos: for Blocks() road 3 gets offset 53,
      // road 9 gets 53 + 24 = 77.
      b.u32(r.road << 17 | k.block).u32(static_cast<uint32_t>(r.infos.size()) | (at + infos.size()) << 4);
      // An info is 12 bytes: the leaving road number in 16 bits, two filler bytes that would spoil
      // a number read as 32 bits, then background and arrow. The leaving road's block is not
      // stored.
      for (const auto& i : r.infos) infos.u16(i[0]).u16(0xBEEF).u32(i[1]).u32(i[2]);
    }
  b.u8(0xAA).raw(infos.s);
  return b.s;
}

// Block 7 has one road with two infos and one with a single info, so both the road search and the
// info search must pass over an entry. The second block uses the largest numbers that 17 and 15
// bits can hold.
std::vector<JBlock> Blocks() {
  return {{7, {{3, {{4, 0, 1}, {5, 2, 1}}}, {9, {{3, 2, 3}}}}}, {0x1FFFF, {{0x7FFF, {{1, 0, 3}}}}}};
}

// Builds a road id: the number in the upper 15 bits, the block in the lower 17. Road(3, 7) is 3 *
// 131072 + 7 = 393223.
uint32_t Road(uint32_t number, uint32_t block) { return number << 17 | block; }

// Fixture for the picture loader. The drawing hook is set through the class and not through a
// loader object, so it outlives a test unless it is cleared; both SetUp and TearDown do that.
class PicTest : public MapDataTest {
 protected:
  void SetUp() override {
    MapDataTest::SetUp();
    CGIS_LoadForPic::SetPictureDrawHook(nullptr);
  }
  void TearDown() override {
    CGIS_LoadForPic::SetPictureDrawHook(nullptr);
    MapDataTest::TearDown();
  }
  CGIS_LoadForPic* Pic() { return Loader<CGIS_LoadForPic>(sde::EN_LOADER_PIC); }
  /* Writes the files (an empty one is left out) and opens the set in
   * national mode. */
  void Files(const std::string& j1, const std::string& a12, const std::string& j2 = "",
             const std::string& a2 = "") {
    // Some tests call Files() several times. Without the wipe, a file left out of the later set
    // would still be on the card from the earlier one.
    std::filesystem::remove_all(device_.Host("SDMMC"));
    std::string ini = "[map_data_path]\r\n[tmp_data_path]\r\n";
    const std::pair<const char*, const std::string*> files[] = {
        {"data.j1", &j1}, {"data.a12", &a12}, {"data.j2", &j2}, {"data.a2", &a2}};
    for (const auto& f : files) {
      // An empty string leaves the file out of both the card and dg.ini, which is how a test gets
      // a data set with no road network.
      if (f.second->empty()) continue;
      // The lines are appended after the last section header, so they fall under [tmp_data_path].
      ini += std::string(f.first) + "=\\SDMMC\\Map\\" + f.first + "\r\n";
      Put(f.first, *f.second);
    }
    Put("dg.ini", ini);
    // The set is opened last because dg.ini and the files it names must be in place by then.
    Open(1);
  }
  /* "background/arrow" of the pair's info, or "none". */
  std::string Find(uint32_t in, uint32_t out) {
    sde::_tagOUID a, b;
    a.nValue = in;
    b.nValue = out;
    const sde::_tagstImgInfo* info = Pic()->GetImgInfo(a, b);
    return info ? std::to_string(info->nJunctionId) + "/" + std::to_string(info->nArrowId) : "none";
  }
};

TEST_F(PicTest, FindsJunctionImagesOfEveryPair) {
  Files(Head() + Index(Blocks()), Head());
  // The pair is matched by entering block, entering road and leaving road number. The leaving id's
  // block 1 appears nowhere in the index and does not hinder the match.
  EXPECT_EQ(Find(Road(3, 7), Road(4, 1)), "0/1");
  EXPECT_EQ(Find(Road(3, 7), Road(5, 1)), "2/1");
  EXPECT_EQ(Find(Road(9, 7), Road(3, 7)), "2/3");
  EXPECT_EQ(Find(Road(0x7FFF, 0x1FFFF), Road(1, 0)), "0/3") << "largest block and road numbers";
  EXPECT_EQ(Find(Road(3, 7), Road(6, 7)), "none") << "leaving road not listed";
  EXPECT_EQ(Find(Road(4, 7), Road(4, 7)), "none") << "entering road not listed";
  EXPECT_EQ(Find(Road(3, 8), Road(4, 8)), "none") << "block not listed";
  EXPECT_EQ(Find(Road(3, 7), Road(4, 1)), "0/1") << "after a miss the cached block is sought afresh";
}

TEST_F(PicTest, IndexOfAnotherRoadNetworkIsNeverUsed) {
  // The index head carries 0x0204 at offset 18 and the road network 0x0203. The index itself is
  // intact, so only the comparison of the heads can turn the lookup down.
  Files(Head(0x0204) + Index(Blocks()), Head());
  EXPECT_EQ(Find(Road(3, 7), Road(4, 1)), "none");
  Files(Head() + Index(Blocks()), "");  // no road network listed
  EXPECT_EQ(Find(Road(3, 7), Road(4, 1)), "none");
}

TEST_F(PicTest, SetFinishImgInfoReadsTheIndexAgain) {
  Files(Head() + Index(Blocks()), Head());
  EXPECT_EQ(Find(Road(3, 7), Road(4, 1)), "0/1");
  // Only the file on the card changes here. The old answer 0/1 must hold until SetFinishImgInfo()
  // drops what was loaded, after which the same pair gives 8/9.
  Put("data.j1", Head() + Index({{7, {{3, {{4, 8, 9}}}}}}));
  EXPECT_EQ(Find(Road(3, 7), Road(4, 1)), "0/1") << "the index stays in memory";
  Pic()->SetFinishImgInfo();
  EXPECT_EQ(Find(Road(3, 7), Road(4, 1)), "8/9");
}

TEST_F(PicTest, DamagedIndexGivesNothing) {
  const std::string index = Index(Blocks());
  // Patches one 32-bit field in a copy of the index. The first block's entry starts at 4, with its
  // road count at 8 and its road offset at 12; road 3's packed word is at roadsAt + 4 = 32.
  const auto with32 = [&](size_t at, uint32_t v) {
    Bytes b{index};
    b.put32(at, v);
    return b.s;
  };
  const uint32_t roadsAt = 4 + 2 * 12;
  // The values are chosen to trip size arithmetic as well as bounds: 0x20000000 blocks of 12 bytes
  // need 0x180000000 bytes, more than 32 bits hold. Cutting 30 bytes from the 101 leaves 71, so
  // road 3's first info (53 to 64) is whole and its second is not, and the lookup must still give
  // nothing.
  const struct {
    const char* name;
    std::string index;
  } cases[] = {
      {"block count past the end", with32(0, 0x20000000)},
      {"road entries past the end", with32(4 + 8, 0xFFFFFFF0u)},
      {"road count past the end", with32(4 + 4, 0x10000000)},
      {"infos past the end", with32(roadsAt + 4, 0xFFFFFFF2u)},
      {"cut inside the infos", index.substr(0, index.size() - 30)},
      {"cut inside the blocks", index.substr(0, 6)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Files(Head() + c.index, Head());
    EXPECT_EQ(Find(Road(3, 7), Road(4, 1)), "none");
  }
}

/* data.j2: 0 an 8-bit 5 × 3 background, 1 a 32-bit 2 × 2 arrow, 2 a
 * 16-bit background, 3 a 24-bit arrow larger than every background. */
std::string J2() {
  // The tests address these pictures by position, 0 to 3, and not by the numbers 100 to 103 packed
  // with them.
  return Pack({{100, Bmp(5, 3, 8, [](int x, int) { return x % 2; }, {0xFFFFFF, 0x204060})},
               {101, Bmp(2, 2, 32, [](int x, int) { return x ? 0xFF0000FFu : 0x80000000u; })},
               {102, Bmp(3, 3, 16, [](int, int) { return 0x7FFFu; })},
               {103, Bmp(9, 9, 24, [](int x, int y) { return x == y ? 0xFF00FFu : 0x00FF00u; })}});
}

TEST_F(PicTest, LoadsPicturesAndTheirSizes) {
  const std::string a2 = Pack({{7, Bmp(6, 4, 24, [](int, int) { return 0u; })}});
  Files(Head() + Index(Blocks()), Head(), J2(), a2);
  int w = 0, h = 0;
  EXPECT_EQ(Pic()->GetCrossImgSizeById(0, 0, w, h), 1);
  // Width and height folded into one number, 5 * 10 + 3, so a swap of the two would show as 35.
  EXPECT_EQ(w * 10 + h, 53);
  EXPECT_EQ(Pic()->GetCrossImgSizeById(0, 1, w, h), 1) << "data.a2 by entry index in national mode";
  EXPECT_EQ(w * 10 + h, 64);
  EXPECT_EQ(Pic()->GetCrossImgSizeById(4, 0, w, h), 0) << "index equal to the count";
  EXPECT_EQ(Pic()->GetCrossImgSizeById(-1, 0, w, h), 0);
  unsigned char* buffer = Pic()->GetExpandImgByID(3, 0);
  ASSERT_NE(buffer, nullptr);
  // The picture starts two bytes into the buffer. A bitmap file keeps its width at offset 18,
  // which the shift moves to 20, a multiple of four.
  EXPECT_EQ(buffer[2], 'B');
  EXPECT_EQ(buffer[20] | buffer[21] << 8, 9) << "width 4-byte aligned at 20";
  // The buffer belongs to the caller, who gives it back through this function; a null pointer is
  // accepted as well.
  CGIS_LoadForPic::ReleaseExpandImg(buffer);
  CGIS_LoadForPic::ReleaseExpandImg(nullptr);
  Pic()->ReleaseFileRecord();
  EXPECT_EQ(Pic()->GetCrossImgSizeById(2, 0, w, h), 1) << "packs open again after their release";
}

// Reads one row of a 24-bit picture as 0xRRGGBB values. Pixels are stored blue first, and rows are
// found by pitch, since padding can make a row longer than three bytes per pixel.
std::vector<uint32_t> Row(const sde::tagUIDRAW& p, int y) {
  std::vector<uint32_t> out;
  for (int x = 0; x < p.width; ++x) {
    const unsigned char* q = p.pixels + y * p.pitch + 3 * x;
    out.push_back(static_cast<uint32_t>(q[2]) << 16 | q[1] << 8 | q[0]);
  }
  return out;
}

TEST_F(PicTest, ComposesBackgroundAndArrow) {
  Files(Head() + Index(Blocks()), Head(), J2());
  sde::tagUIDRAW p{};
  ASSERT_EQ(Pic()->ComposeImage(0, 1, 0, p), 1);
  EXPECT_EQ(p.width * 100 + p.height * 10 + p.bpp / 8, 533);
  // Five pixels take 15 bytes, rounded up to a multiple of four.
  EXPECT_EQ(p.pitch, 16);
  const uint32_t half = (127 * 255) / 255;  // black at alpha 128 over white
  // The 2 × 2 arrow covers the first two columns: half-transparent black leaves 127 of white's
  // 255, and opaque blue replaces the background. Row 2 lies below the arrow and must show the
  // plain background.
  EXPECT_EQ(Row(p, 0), (std::vector<uint32_t>{half << 16 | half << 8 | half, 0x0000FF, 0xFFFFFF, 0x204060, 0xFFFFFF}));
  EXPECT_EQ(Row(p, 2), (std::vector<uint32_t>{0xFFFFFF, 0x204060, 0xFFFFFF, 0x204060, 0xFFFFFF}));
  EngineHeapFree(p.pixels);

  ASSERT_EQ(Pic()->ComposeImage(2, 3, 0, p), 1) << "a larger arrow is cut to the background";
  // The arrow's diagonal is 0xFF00FF, which counts as transparent, so the background shows at
  // column 1. That background is 0x7FFF, whose five-bit channels widen as 31 * 8 = 0xF8 and not
  // 0xFF.
  EXPECT_EQ(Row(p, 1), (std::vector<uint32_t>{0x00FF00, 0xF8F8F8, 0x00FF00}));
  EngineHeapFree(p.pixels);

  EXPECT_EQ(Pic()->ComposeImage(0, 9, 0, p), 0) << "missing arrow";
  EXPECT_EQ(Pic()->ComposeImage(9, 1, 0, p), 0) << "missing background";
  EXPECT_EQ(Pic()->ComposeImage(0, -1, 0, p), 0);
}

namespace drawn {
// The hook records its calls here for the test to read. The counters persist between uses, so a
// test sets calls to 0 first.
int calls = 0, mode = 0, width = 0;
int Hook(sde::tagUIDRAW*, const sde::tagRECT_I&, const sde::tagUIDRAW& picture, int m) {
  ++calls;
  mode = m;
  width = picture.width;
  return 1;
}
}  // namespace drawn

TEST_F(PicTest, DrawingGoesThroughTheResamplerOrAHook) {
  Files(Head() + Index(Blocks()), Head(), J2());
  unsigned char screen[4 * 4 * 3] = {};
  sde::tagUIDRAW target{4, 4, 24, 12, screen};
  const sde::tagRECT_I rect{0, 0, 4, 4};
  EXPECT_EQ(Pic()->DrawExpandImgById(&target, rect, 0, 1, 0), 1) << "drawn by the resampler";
  // Asks only that some byte of the black screen changed, because the exact pixels depend on how 5
  // × 3 is scaled to 4 × 4.
  EXPECT_NE(std::count(screen, screen + sizeof screen, 0), static_cast<long>(sizeof screen));
  CGIS_LoadForPic::SetPictureDrawHook(drawn::Hook);
  drawn::calls = 0;
  EXPECT_EQ(Pic()->DrawExpandImgById(&target, rect, 0, 1, 0), 1);
  // DrawExpandImgById takes no mode and hands the hook −1, while DrawCrossImg below passes on its
  // last argument.
  EXPECT_EQ(drawn::mode, -1);
  EXPECT_EQ(Pic()->DrawCrossImg(&target, rect, 2, 1, 0, 2), 1);
  EXPECT_EQ(drawn::mode, 2);
  EXPECT_EQ(drawn::width, 3);
  EXPECT_EQ(Pic()->DrawCrossImg(&target, rect, 2, 7, 0, 2), 0);
  // The call with the missing arrow 7 fails before it reaches the hook, so the count stays at two.
  EXPECT_EQ(drawn::calls, 2);
}

}  // namespace
