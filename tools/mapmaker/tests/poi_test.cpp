// The POI record writer against the hand-written records of the record
// tests (one per flag combination, engine/mapdata/records/tests/data/
// poi-records.tsv), the initials rule, and the record's range checks.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "PoiFile.h"

namespace mapmaker {
namespace {

const Point kBase{950000, 4700000};

// Legend → bytes of the committed records.
std::map<std::string, std::string> CommittedRecords() {
  std::ifstream in(std::string(MAPMAKER_RULES_DIR) +
                   "/../../../engine/mapdata/records/tests/data/poi-records.tsv");
  std::map<std::string, std::string> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t a = line.find('\t'), b = line.find('\t', a + 1);
    std::string hex;
    for (char c : line.substr(a + 1, b - a - 1))
      if (c != ' ') hex += c;
    out[line.substr(0, a)] = hex;
  }
  return out;
}

std::string Hex(const Bytes& bytes) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (uint8_t c : bytes) {
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

PoiRecord Common() {
  PoiRecord r;
  r.telArea = 42843141u >> 22;
  r.areaCode = 42843141u & 0x3FFFFF;
  r.gridIndex = 5;
  r.road = 3;
  r.classCode = 2101;
  r.nameOffset = 0;
  r.initialsOffset = 8;
  r.pos = {951200, 4703400};
  return r;
}

TEST(PoiRecord, WritesTheCommittedRecordOfEveryFlagCombination) {
  const Point far{951234, 4712345}, shown{950500, 4701000};
  struct Case {
    const char* legend;
    std::function<void(PoiRecord&)> set;
  };
  const Case cases[] = {
      {"relative position and road index", [](PoiRecord&) {}},
      {"absolute position and 32-bit segment",
       [&](PoiRecord& r) {
         r.telArea = 315473003u >> 22;
         r.areaCode = 315473003u & 0x3FFFFF;
         r.wideSegment = true;
         r.road = 5 | 3 << 17;
         r.nameOffset = 16;
         r.initialsOffset = 12;
         r.absolute = true;
         r.pos = far;
       }},
      {"address, phone and record value",
       [](PoiRecord& r) {
         r.value = 77;
         r.road = 0xFFFF;
         r.address = L"Au 7";
         r.phone = 2373456;
       }},
      {"child list",
       [](PoiRecord& r) {
         r.hasChildren = true;
         r.children = {100, 2000, 30000};
       }},
      {"display position relative",
       [&](PoiRecord& r) {
         r.hasDisplay = true;
         r.display = shown;
       }},
      {"display position absolute",
       [&](PoiRecord& r) {
         r.absolute = true;
         r.pos = far;
         r.hasDisplay = r.displayAbsolute = true;
         r.display = shown;
       }},
      {"data level", [](PoiRecord& r) { r.level = 3; }},
      {"every optional part",
       [&](PoiRecord& r) {
         r.level = 5;
         r.value = 77;
         r.wideSegment = true;
         r.road = 5 | 3 << 17;
         r.address = L"Au 7";
         r.absolute = true;
         r.pos = far;
         r.phone = 2373456;
         r.hasChildren = true;
         r.children = {100};
         r.hasDisplay = r.displayAbsolute = true;
         r.display = shown;
       }},
  };
  const auto committed = CommittedRecords();
  ASSERT_EQ(committed.size(), std::size(cases));
  for (const Case& c : cases) {
    PoiRecord r = Common();
    c.set(r);
    ASSERT_TRUE(committed.count(c.legend)) << c.legend;
    EXPECT_EQ(Hex(WritePoiRecord(r, kBase)), committed.at(c.legend)) << c.legend;
  }
}

TEST(PoiRecord, RefusesWhatTheLayoutCannotHold) {
  const struct {
    const char* what;
    std::function<void(PoiRecord&)> set;
  } cases[] = {
      {"west of the base", [](PoiRecord& r) { r.pos.x = kBase.x - 1; }},
      {"65536 north of the base", [](PoiRecord& r) { r.pos.y = kBase.y + 65536; }},
      {"display position south of the base",
       [](PoiRecord& r) {
         r.hasDisplay = true;
         r.display = {kBase.x, kBase.y - 1};
       }},
      {"data level 8", [](PoiRecord& r) { r.level = 8; }},
      {"area code of 23 bits", [](PoiRecord& r) { r.areaCode = 0x400000; }},
      {"address of 256 units", [](PoiRecord& r) { r.address.assign(256, L'a'); }},
  };
  for (auto& c : cases) {
    PoiRecord r = Common();
    c.set(r);
    EXPECT_THROW(WritePoiRecord(r, kBase), BuildError) << c.what;
  }
  PoiRecord edge = Common();
  edge.pos = {kBase.x + 65535, kBase.y};
  EXPECT_EQ(WritePoiRecord(edge, kBase).size(), 24u);
}

TEST(PoiInitials, LettersStartingARunOutsideParentheses) {
  const std::pair<const wchar_t*, const char*> cases[] = {
      {L"Bäckerei Gassner", "BCG"},  // ä is no letter: it ends a run
      {L"Hotel Garni (Vaduz) Post", "HGP"},
      {L"Rhein-Park", "RP"},
      {L"St. Florin", "SF"},
      {L"123 abc", "A"},
      {L"((a) b) c", "C"},
      {L"Zollamt)", "Z"},
      {L"瓦杜兹", ""},
      {L"", ""},
  };
  for (auto& [name, want] : cases) EXPECT_EQ(PoiInitials(name), want);
}

}  // namespace
}  // namespace mapmaker
