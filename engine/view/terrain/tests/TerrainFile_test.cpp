/*
 * TerrainFile_test.cpp — reading terrain files: the hand-written golden
 * file, opening errors, the relief row order, and damaged copies (bad
 * tables, indexes, blocks, sizes; every truncation and byte flip).
 */
#include "view/terrain/CTerrainFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/DamagedFiles.h"
#include "platform/testing/DeviceRootTest.h"
#include "view/terrain/TerrainFormat.h"
#include "view/terrain/tests/TerrainFixture.h"

namespace {

using namespace terrain_test;
using sde::CContourTile;
using sde::CReliefTile;
using sde::CTerrainFile;
using sde::ST_CONTOUR_LINE;
using sde::ST_GEO_RECT;

// Checks the reading of terrain files by writing bytes to a test device, opening them with
// CTerrainFile and asking for levels and tiles. Most inputs are the small golden file with a few
// bytes changed at the offsets named in TerrainFixture.h. A test opens the bytes, sets the current
// levels, makes a tile and then loads its data, in that order, since tiles belong to the current
// level. The tests delete the tiles they are given. Damage is expected to cost either the whole
// file or just the tiles that depend on the broken bytes.
class TerrainFileTest : public platform::testing::DeviceRootTest {
 protected:
  /* Writes the bytes as "\dem\t.mimg" and opens them. */
  int OpenBytes(const std::string& bytes, sde::EnSysErrorCode& error) {
    device_.Put("dem/t.mimg", bytes);
    return file_.Open("\\dem\\t.mimg", error);
  }
  int OpenBytes(const std::string& bytes) {
    sde::EnSysErrorCode error;
    return OpenBytes(bytes, error);
  }
  // One object serves a whole test, so opening again must replace whatever the previous bytes left
  // in it.
  CTerrainFile file_;
};

bool SameRect(const ST_GEO_RECT& a, const ST_GEO_RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(TerrainFileTest, GoldenFileReadsBack) {
  sde::EnSysErrorCode error;
  ASSERT_EQ(OpenBytes(Golden(), error), 1);
  EXPECT_EQ(error, sde::EN_ERR_NONE);
  EXPECT_TRUE(SameRect(file_.GetExtent(), ST_GEO_RECT{1000, 3000, 3000, 1000}));
  ASSERT_EQ(file_.GetContourLevelCount(), 1);
  ASSERT_EQ(file_.GetReliefLevelCount(), 1);
  EXPECT_EQ(file_.GetContourLevel(0)->interval, 10);
  EXPECT_EQ(file_.GetReliefLevel(0)->imageWidth, 2);
  // Opening chooses no level; that takes SetCurrentLevels or SelectLevels.
  EXPECT_EQ(file_.HasLevel(), 0);

  file_.SetCurrentLevels(0, 0);
  // The single tile of 2000 × 2000 units starts at the extent's left bottom corner (1000, 1000)
  // and so fills the extent.
  EXPECT_TRUE(SameRect(file_.ContourTileRect(0, 0), ST_GEO_RECT{1000, 3000, 3000, 1000}));
  CContourTile* contour = file_.NewContourTile(0, 0);
  ASSERT_NE(contour, nullptr);
  // Two line headers of 8 bytes and 2 + 3 points of 8 bytes make 16 + 40 = 56.
  EXPECT_EQ(contour->GetEntry().dataSize, 56u);
  ASSERT_EQ(file_.ReadContourData(*contour), 1);
  ASSERT_EQ(contour->GetLineCount(), 2);
  struct Want {
    int elevation;
    std::vector<sde::ST_GEO_PTXY> points;
  };
  const Want want[] = {{100, {{1000, 1000}, {3000, 3000}}}, {-20, {{1000, 3000}, {2000, 2000}, {3000, 1000}}}};
  for (int i = 0; i < 2; ++i) {
    ST_CONTOUR_LINE line;
    ASSERT_TRUE(contour->GetLine(i, line));
    EXPECT_EQ(line.elevation, want[i].elevation);
    ASSERT_EQ(line.pointCount, static_cast<int>(want[i].points.size()));
    for (int k = 0; k < line.pointCount; ++k) {
      EXPECT_EQ(CContourTile::Point(line, k).x, want[i].points[k].x) << i << " " << k;
      EXPECT_EQ(CContourTile::Point(line, k).y, want[i].points[k].y) << i << " " << k;
    }
  }
  delete contour;

  CReliefTile* relief = file_.NewReliefTile(0, 0);
  ASSERT_NE(relief, nullptr);
  // The offset comes from the index when the tile is made; the pixels are read by Load.
  EXPECT_EQ(relief->GetDataOffset(), kReliefPixelsAt);
  ASSERT_EQ(relief->Load(file_), 1);
  const sde::tagUIDRAW& image = relief->GetImage();
  ASSERT_EQ(image.bpp, 24);
  // The file stores 010203 040506 as its first row, the bottom one, and memory must hold it
  // second. Comparing 12 bytes in one run also requires rows of exactly 6 bytes, without padding.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.pixels), 12),
            FromHex("070809 0a0b0c 010203 040506"))
      << "top row first in memory";
  delete relief;
  EXPECT_EQ(file_.NewContourTile(1, 0), nullptr) << "outside the grid";
  EXPECT_EQ(file_.NewReliefTile(0, 1), nullptr);
}

// The origin of a tile is truncated and its size rounded separately, so neighbours can overlap by
// a unit: column 0 ends at 1701 while column 1 starts at 1700. Rows count upward from the bottom,
// which puts row 1 at 1000 + 333 = 1333.
TEST_F(TerrainFileTest, TileRectanglesTruncateOriginAndRoundSize) {
  std::string bytes = Golden();
  Put16(bytes, kContourLevelAt + 4, 3);  // 3 × 2 tiles of 700.5 × 333.4
  Put16(bytes, kContourLevelAt + 6, 2);
  PutF64(bytes, kContourLevelAt + 16, 700.5);
  PutF64(bytes, kContourLevelAt + 24, 333.4);
  // Six index entries from offset 128 end at 224, past the golden file's 216 bytes, and an index
  // that does not fit would make the level unusable. The entries overlap other data, which does no
  // harm because just the rectangles are computed.
  bytes.append(6 * 16, '\0');  // room for the larger index
  ASSERT_EQ(OpenBytes(bytes), 1);
  file_.SetCurrentLevels(0, -1);
  const struct {
    int column, row;
    ST_GEO_RECT rect;
  } cases[] = {
      {0, 0, {1000, 1333, 1701, 1000}},
      {1, 0, {1700, 1333, 2401, 1000}},   // trunc(700.5) = 700, width round(700.5) = 701
      {2, 1, {2401, 1666, 3102, 1333}},   // trunc(1401.0), trunc(333.4)
  };
  for (const auto& c : cases) {
    const ST_GEO_RECT r = file_.ContourTileRect(c.column, c.row);
    EXPECT_TRUE(SameRect(r, c.rect)) << c.column << "," << c.row << ": " << r.left << " " << r.top << " "
                                     << r.right << " " << r.bottom;
  }
}

TEST_F(TerrainFileTest, OpenErrors) {
  sde::EnSysErrorCode error;
  EXPECT_EQ(file_.Open(nullptr, error), 0);
  EXPECT_EQ(error, sde::EN_ERR_NONAME);
  EXPECT_EQ(file_.Open("\\dem\\missing.mimg", error), 0);
  EXPECT_EQ(error, sde::EN_ERR_FILE);
  std::string bytes = Golden();
  bytes[0] = 'X';
  EXPECT_EQ(OpenBytes(bytes, error), 0);
  EXPECT_EQ(error, sde::EN_ERR_FILETAG);
  // One byte short of the 48-byte header, although the tag itself is intact.
  EXPECT_EQ(OpenBytes(Golden().substr(0, 47), error), 0);
  EXPECT_EQ(error, sde::EN_ERR_NONE) << "a short header fails without a code";
  EXPECT_EQ(file_.IsOpen(), 0);
}

// A damaged file is reported once for the user, a missing one not at all.
TEST_F(TerrainFileTest, DamagedFilesAreReported) {
  // The reports are reached through free functions and not through the fixture, so they are
  // cleared before and after; otherwise reports from other tests could change the count of 1
  // expected below.
  platform::damaged::Clear();
  sde::EnSysErrorCode error;
  EXPECT_EQ(file_.Open("\\dem\\missing.mimg", error), 0);
  EXPECT_TRUE(platform::damaged::Take().empty());
  std::string bytes = Golden();
  bytes[0] = 'X';
  EXPECT_EQ(OpenBytes(bytes, error), 0);
  // The same damaged path is opened a second time to show that it does not add a second report.
  EXPECT_EQ(OpenBytes(bytes, error), 0);
  const auto reports = platform::damaged::Take();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].path, L"\\dem\\t.mimg");
  EXPECT_EQ(reports[0].action, platform::damaged::Action::NotUsed);
  platform::damaged::Clear();
}

// Setting a table offset to 0 leaves the level count in the header at 1. The missing table has to
// win: the count reads 0, and choosing level 0 of that kind gives index −1.
TEST_F(TerrainFileTest, AbsentTablesOpenWithoutThoseLevels) {
  const struct {
    const char* name;
    size_t tableAt;
    int contour, relief;
  } cases[] = {{"no contour table", kContourTableAt, 0, 1}, {"no relief table", kReliefTableAt, 1, 0}};
  for (const auto& c : cases) {
    std::string bytes = Golden();
    Put32(bytes, c.tableAt, 0);
    ASSERT_EQ(OpenBytes(bytes), 1) << c.name;
    EXPECT_EQ(file_.GetContourLevelCount(), c.contour) << c.name;
    EXPECT_EQ(file_.GetReliefLevelCount(), c.relief) << c.name;
    file_.SetCurrentLevels(0, 0);
    EXPECT_EQ(file_.GetContourLevelIndex(), c.contour ? 0 : -1) << c.name;
    EXPECT_EQ(file_.GetReliefLevelIndex(), c.relief ? 0 : -1) << c.name;
  }
}

// Both even and odd heights are tried, because an odd one has a middle row that must stay in place
// while the rows around it change places.
TEST_F(TerrainFileTest, ReliefRowsTurnTopDown) {
  // Tiles of one pixel column, rows stored bottom first as 0, 1, 2, …
  for (int height : {1, 2, 3, 4}) {
    // Cutting at the pixel block keeps the index entry valid, so the rows appended below become
    // the new image. Height 3 stores 0, 1, 2 and must read back as 2, 1, 0.
    std::string bytes = Golden().substr(0, kReliefPixelsAt);
    Put16(bytes, kReliefLevelAt + 8, 1);
    Put16(bytes, kReliefLevelAt + 10, static_cast<uint16_t>(height));
    for (int r = 0; r < height; ++r) bytes.append(3, static_cast<char>(r));
    ASSERT_EQ(OpenBytes(bytes), 1);
    file_.SetCurrentLevels(-1, 0);
    CReliefTile* tile = file_.NewReliefTile(0, 0);
    ASSERT_NE(tile, nullptr);
    ASSERT_EQ(tile->Load(file_), 1) << height;
    for (int r = 0; r < height; ++r)
      EXPECT_EQ(tile->GetImage().pixels[3 * r], height - 1 - r) << "height " << height << " row " << r;
    delete tile;
  }
}

/* What is left of a damaged file: whether it opens, and whether its contour
 * and relief tiles can still be had. */
struct Damage {
  const char* name;
  // Edits a fresh copy of the golden file, so the damages do not add up.
  void (*apply)(std::string&);
  // 0 when the damage makes the whole file unusable; both tile columns are then 0 and are not
  // tested.
  int opens;
  int contourUsable;  // contour tile made and loaded
  int reliefUsable;   // relief tile made and loaded
};

// NaN compares false with every number, so a check written as "size <= 0" lets it pass; it needs a
// case of its own.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Damage to a level table refuses the file, while damage further down costs one kind of tile.
// Several cases miss by little: without its last byte the file has 215 bytes, but the pixels end
// at 204 + 12 = 216; 4 points from offset 32 end at 64 in a block of 56; a first point at 4 lies
// inside the 16 bytes of line headers; pixels moved to 210 would end at 222. The 32-bit writes to
// the level records set two neighbouring 16-bit fields to 65535 at once.
const Damage kDamage[] = {
    {"intact", [](std::string&) {}, 1, 1, 1},
    {"pixels cut short", [](std::string& s) { s.resize(kGoldenSize - 1); }, 1, 1, 0},
    {"contour table past the end", [](std::string& s) { Put32(s, kContourTableAt, 0xFFFFFFF0u); }, 0, 0, 0},
    {"huge contour level count", [](std::string& s) { Put16(s, kContourCountAt, 0xFFFF); }, 0, 0, 0},
    {"zero tile width", [](std::string& s) { PutF64(s, kContourLevelAt + 16, 0.0); }, 1, 0, 1},
    {"NaN tile height", [](std::string& s) { PutF64(s, kReliefLevelAt + 24, kNaN); }, 1, 1, 0},
    {"negative tile width", [](std::string& s) { PutF64(s, kReliefLevelAt + 16, -2000.0); }, 1, 1, 0},
    {"infinite tile width", [](std::string& s) { PutF64(s, kContourLevelAt + 16, INFINITY); }, 1, 0, 1},
    {"huge tile counts", [](std::string& s) { Put32(s, kContourLevelAt + 4, 0xFFFFFFFFu); }, 1, 0, 1},
    {"huge image size", [](std::string& s) { Put32(s, kReliefLevelAt + 8, 0xFFFFFFFFu); }, 1, 1, 0},
    {"contour index past the end", [](std::string& s) { Put32(s, kContourLevelAt + 36, 0x7FFFFFF0u); }, 1, 0, 1},
    {"contour block past the end", [](std::string& s) { Put32(s, kContourIndexAt + 8, 0x10000); }, 1, 0, 1},
    {"more lines than the block holds", [](std::string& s) { Put16(s, kContourIndexAt + 12, 0xFFFF); }, 1, 0, 1},
    {"points past the block", [](std::string& s) { Put16(s, kContourDataAt + 10, 4); }, 1, 0, 1},
    {"points inside the line headers", [](std::string& s) { Put32(s, kContourDataAt + 4, 4); }, 1, 0, 1},
    {"pixel block past the end", [](std::string& s) { Put32(s, kReliefIndexAt, 210); }, 1, 1, 0},
};

TEST_F(TerrainFileTest, DamagedFilesLeaveOutWhatIsBroken) {
  for (const Damage& d : kDamage) {
    std::string bytes = Golden();
    d.apply(bytes);
    ASSERT_EQ(OpenBytes(bytes), d.opens) << d.name;
    if (!d.opens) continue;
    file_.SetCurrentLevels(0, 0);
    CContourTile* contour = file_.NewContourTile(0, 0);
    // The tile may be null when the level itself is unusable, so that is tested before the read.
    const int contourUsable = contour && file_.ReadContourData(*contour);
    EXPECT_EQ(contourUsable, d.contourUsable) << d.name;
    if (contour && !contourUsable) {
      // A failed read must leave the tile in a state where a second attempt fails too, instead of
      // handing out partly checked data.
      EXPECT_EQ(file_.ReadContourData(*contour), 0) << d.name << ": retried";
    }
    CReliefTile* relief = file_.NewReliefTile(0, 0);
    const int reliefUsable = relief && relief->Load(file_);
    EXPECT_EQ(reliefUsable, d.reliefUsable) << d.name;
    if (relief && !reliefUsable) {
      // Offset 0 is the format's mark for "no tile", so a failed tile looks like one without data
      // and is not read again in later frames.
      EXPECT_EQ(relief->GetDataOffset(), 0u) << d.name << ": a tile that failed is disabled";
      EXPECT_EQ(relief->GetImage().pixels, nullptr) << d.name;
    }
    // Either pointer may be null here, which delete accepts.
    delete contour;
    delete relief;
  }
}

/* Reads everything the file offers, as the drawing would. */
void ReadAll(CTerrainFile& file) {
  // The loop runs to the larger of the two level counts, so c can lie past the end of the other
  // kind; the null tests below cover that.
  for (int c = 0; c < file.GetContourLevelCount() || c < file.GetReliefLevelCount(); ++c) {
    file.SetCurrentLevels(c, c);
    const sde::ST_CONTOUR_LEVEL* level = file.GetContourLevel(file.GetContourLevelIndex());
    // A damaged record can claim 65535 × 65535 tiles, so the walk stops after 4 columns and 4
    // rows.
    if (level)
      for (int row = 0; row < level->rows && row < 4; ++row)
        for (int col = 0; col < level->columns && col < 4; ++col) {
          CContourTile* tile = file.NewContourTile(col, row);
          if (tile && file.ReadContourData(*tile)) {
            ST_CONTOUR_LINE line;
            // GetLine returns false past the last line, which ends the loop. Reading each point
            // touches the memory the line claims to own, so a count that was accepted wrongly
            // shows up here.
            for (int i = 0; tile->GetLine(i, line); ++i)
              for (int k = 0; k < line.pointCount; ++k) (void)CContourTile::Point(line, k);
          }
          delete tile;
        }
    CReliefTile* relief = file.NewReliefTile(0, 0);
    if (relief) relief->Load(file);
    delete relief;
  }
}

// This runs 216 truncations and 216 × 3 = 648 changed copies. Apart from the cuts inside the
// header, no particular result is expected, just that opening and reading come to an end without a
// crash.
TEST_F(TerrainFileTest, EveryTruncationAndByteFlipIsSurvived) {
  const std::string golden = Golden();
  for (size_t n = 0; n < golden.size(); ++n) {
    const int opened = OpenBytes(golden.substr(0, n));
    if (n < sde::kTerrainHeaderSize) {
      EXPECT_EQ(opened, 0) << "a file cut inside its header opens: " << n << " bytes";
    }
    if (opened) ReadAll(file_);
  }
  for (size_t at = 0; at < golden.size(); ++at)
    for (unsigned char flip : {0x01, 0x80, 0xFF}) {
      std::string bytes = golden;
      bytes[at] = static_cast<char>(bytes[at] ^ flip);
      if (OpenBytes(bytes)) ReadAll(file_);
    }
  // The damaged files left nothing behind: the intact one opens and reads.
  ASSERT_EQ(OpenBytes(golden), 1);
  EXPECT_GT(file_.GetContourLevelCount() + file_.GetReliefLevelCount(), 0);
}

}  // namespace
