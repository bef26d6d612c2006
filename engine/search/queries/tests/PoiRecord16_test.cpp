/*
 * PoiRecord16_test.cpp — the 16-bit-flag POI record decoder against the
 * hand-written records of the record-table goldens (one per flag
 * combination), a record with an absolute position and a relative display
 * position, records one after another, and damaged records: short, a
 * directory position outside the directory, counts longer than the record.
 */
#include "search/queries/PoiRecord16.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "search/data/CQueryDataMng.h"

namespace sde {
namespace {

// Checks DecodePoiRecord16 by flattening both the decoded record and the expected columns of a
// text table into one line of text and comparing the two. LoadGoldens turns table rows into raw
// bytes and named values, Directory supplies the breadths the decoder looks positions up in, and
// the two Describe overloads must print the same labels in the same order. The cursor is read and
// written by the decoder: it advances by one record on success, and the failure tests rely on it
// staying put.
struct Golden {
  std::string legend;
  std::string bytes;
  std::map<std::string, std::string> values;
};

// Blanks are dropped before the digits are paired, so the grouping in a literal is free: "0102 05"
// gives the three bytes 01, 02, 05. An odd last digit is ignored.
std::string Hex(const std::string& hex) {
  std::string digits, out;
  for (char c : hex)
    if (c != ' ') digits += c;
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return out;
}

std::vector<Golden> LoadGoldens() {
  std::ifstream in(CORVANE_SOURCE_DIR "/engine/mapdata/records/tests/data/poi-records.tsv");
  std::vector<Golden> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream cols(line);
    Golden g;
    std::string hex, values, item;
    std::getline(cols, g.legend, '\t');
    std::getline(cols, hex, '\t');
    // The third column takes the rest of the line, so further tabs would end up inside the values.
    std::getline(cols, values);
    g.bytes = Hex(hex);
    std::istringstream kv(values);
    // Each item splits at its first '=', so a value may itself contain one; a ';' always ends the
    // item.
    while (std::getline(kv, item, ';'))
      g.values[item.substr(0, item.find('='))] = item.substr(item.find('=') + 1);
    out.push_back(g);
  }
  return out;
}

/* The goldens' directory: breadth 5 at position 5, base (950000, 4700000). */
std::vector<ST_BreadthDirEntry> Directory() {
  // Positions 0 to 4 are zero fillers that only put the real entry at index 5.
  std::vector<ST_BreadthDirEntry> dir(6, ST_BreadthDirEntry{0, 0, 0, 0});
  dir[5] = ST_BreadthDirEntry{0x00020005, 16, 950000, 4700000};
  return dir;
}

std::string Describe(const ST_PoiRecord16& r) {
  std::ostringstream s;
  std::string address;
  // nAddressLen counts two-byte units, and only the first byte of each is kept, which is enough
  // for addresses of plain ASCII letters.
  for (int i = 0; i < r.nAddressLen; ++i) address += static_cast<char>(r.pAddress[2 * i]);
  std::string children;
  for (uint16_t i = 0; i < r.nChildCount; ++i) children += (i ? "," : "") + std::to_string(r.GetChild(i));
  s << "area " << r.nArea << " block " << r.nDirPos << " value " << r.nValue << " segment " << r.nSegment
    << " class " << r.nClass << " name " << r.nNameOffset << " initials " << r.nInitialsOffset << " address "
    << address << " at " << r.pt.x << "," << r.pt.y << " phone " << r.nPhone << " children " << children;
  return s.str();
}

// Every column is read with at(), so a row lacking one throws instead of comparing as empty. A
// value of -1 in the table is printed as 0, which is what the decoded record must hold there.
std::string Describe(const std::map<std::string, std::string>& v) {
  std::ostringstream s;
  s << "area " << v.at("area") << " block " << v.at("block") << " value "
    << (v.at("value") == "-1" ? "0" : v.at("value")) << " segment " << v.at("segment") << " class "
    << v.at("class") << " name " << v.at("name") << " initials " << v.at("initials") << " address "
    << v.at("address") << " at " << v.at("x") << "," << v.at("y") << " phone " << v.at("phone")
    << " children " << v.at("children");
  return s.str();
}

// The pointer borrows the string's buffer, so the string must outlive the decoding.
const unsigned char* Bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

TEST(PoiRecord16, DecodesEveryGoldenAndTheirSequence) {
  const std::vector<Golden> goldens = LoadGoldens();
  // A table that cannot be opened yields no rows and stops here; adding a row means raising this
  // count.
  ASSERT_EQ(goldens.size(), 8u);
  const std::vector<ST_BreadthDirEntry> dir = Directory();
  std::string all;
  for (const Golden& g : goldens) {
    SCOPED_TRACE(g.legend);
    ST_PoiRecord16 r;
    uint32_t cursor = 0;
    ASSERT_TRUE(DecodePoiRecord16(Bytes(g.bytes), uint32_t(g.bytes.size()), cursor, dir.data(), 6, r));
    EXPECT_EQ(cursor, std::stoul(g.values.at("length")));
    EXPECT_EQ(Describe(r), Describe(g.values));
    all += g.bytes;
  }
  // The second pass carries one cursor through the joined bytes, so a record that read too little
  // or too much would spoil the next one.
  uint32_t cursor = 0;
  for (const Golden& g : goldens) {
    ST_PoiRecord16 r;
    const uint32_t at = cursor;
    ASSERT_TRUE(DecodePoiRecord16(Bytes(all), uint32_t(all.size()), cursor, dir.data(), 6, r)) << g.legend;
    EXPECT_EQ(cursor - at, g.bytes.size()) << g.legend;
    EXPECT_EQ(Describe(r), Describe(g.values)) << g.legend;
  }
  EXPECT_EQ(cursor, all.size());
}

TEST(PoiRecord16, AbsolutePositionGivesWayToTheRelativeDisplayPosition) {
  // Flags 0x0201: position (951234, 4712345), display position 500, 1000
  // from the breadth's base.
  const std::string rec = Hex("0102 05bc8d02 0500 0300 3508 00000000 08000000 c2830e00 99e74700 f401 e803");
  const std::vector<ST_BreadthDirEntry> dir = Directory();
  ST_PoiRecord16 r;
  uint32_t cursor = 0;
  ASSERT_TRUE(DecodePoiRecord16(Bytes(rec), uint32_t(rec.size()), cursor, dir.data(), 6, r));
  EXPECT_EQ(r.nFlags, 0x0201);
  EXPECT_EQ(r.pt.x, 950500);
  EXPECT_EQ(r.pt.y, 4701000);
  EXPECT_EQ(cursor, rec.size());
}

TEST(PoiRecord16, DamagedRecordsFailWithoutMovingTheCursor) {
  const std::vector<Golden> goldens = LoadGoldens();
  const std::vector<ST_BreadthDirEntry> dir = Directory();
  for (const Golden& g : goldens) {
    SCOPED_TRACE(g.legend);
    ST_PoiRecord16 r;
    uint32_t cursor = 0;
    // Only the last byte is withheld, the tightest case for the decoder's length checks.
    EXPECT_FALSE(DecodePoiRecord16(Bytes(g.bytes), uint32_t(g.bytes.size() - 1), cursor, dir.data(), 6, r));
    EXPECT_EQ(cursor, 0u);
    // Position 5 outside a directory of five: only a record that needs
    // nothing of its breadth decodes.
    const bool needsBreadth =
        g.legend != "absolute position and 32-bit segment" && g.legend != "every optional part";
    EXPECT_EQ(DecodePoiRecord16(Bytes(g.bytes), uint32_t(g.bytes.size()), cursor, dir.data(), 5, r),
              !needsBreadth);
    // The reset also discards whatever the decode above left in the cursor. One past the end
    // matters because the sizes are unsigned: size minus cursor would wrap to a huge remainder.
    cursor = uint32_t(g.bytes.size()) + 1;  // a cursor past the data
    EXPECT_FALSE(DecodePoiRecord16(Bytes(g.bytes), uint32_t(g.bytes.size()), cursor, dir.data(), 6, r));
  }
  // Counts longer than the record: an address of 255 units, 65535 children.
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The count ff asks for 510 bytes of address where 8 follow, and ffff asks for 65535 children
  // where 4 bytes follow.
  const Case cases[] = {
      {"address count", Hex("0400 05bc8d02 0500 0300 3508 00000000 08000000 ff 41007500 b004 480d")},
      {"child count", Hex("0200 05bc8d02 0500 0300 3508 00000000 08000000 b004 480d ffff 64000000")},
  };
  for (const Case& c : cases) {
    ST_PoiRecord16 r;
    uint32_t cursor = 0;
    EXPECT_FALSE(DecodePoiRecord16(Bytes(c.bytes), uint32_t(c.bytes.size()), cursor, dir.data(), 6, r))
        << c.what;
  }
}

}  // namespace
}  // namespace sde
