// The POI record writer against the hand-written records of the record
// tests (one per flag combination, engine/mapdata/records/tests/data/
// poi-records.tsv), the initials rule, and the record's range checks; child
// lists named by key, the phone and house-number rules of the front ends,
// and the street records (roads, crossings, house numbers) of a plan.
#include <gtest/gtest.h>

#include <fstream>
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "FrontEnds.h"
#include "Plan.h"
#include "PoiFile.h"
#include "Synthetic.h"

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
      {L"Bäckerei Gassner", "BG"},  // ä continues its run
      {L"Öko-Hof Ärzte", "OHA"},      // an accented letter gives its base letter
      {L"Élan (Ölbild) Łódź Ĳssel", "ELI"},
      {L"ßtraße Æon Øst Þing", "SAOT"},
      {L"× ÷ Hotel", "H"},  // × and ÷ are no letters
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

// Chinese characters by the input method's first readings and the word
// overrides of the rules: hand-picked cases, then every name of the Chinese
// fixture, whose initials make-zh-fixture wrote from the pinyin tables on
// its own.
TEST(PoiInitials, ChineseCharactersGiveTheirReadingsInitials) {
  Rules rules = Rules::Load(MAPMAKER_RULES_DIR);
  rules.LoadHanziReadings(std::string(MAPMAKER_SOURCE_DIR) + "/gui/ftcore/data/chinese-entries.txt");
  EXPECT_GT(rules.hanziInitials.size(), 6700u);  // GB2312's 6763 characters
  const std::pair<const wchar_t*, const char*> cases[] = {
      {L"瓦杜兹", "WDZ"},
      {L"中国银行", "ZGYH"},          // 行 alone reads xing; the word 银行 is listed
      {L"银行街", "YHJ"},
      {L"长城(北京)饭店", "CCFD"},      // a parenthesised part gives nothing
      {L"Mini超市(南山店)", "MCS"},      // a letter run, then characters
      {L"7天酒店B座", "TJDBZ"},
      {L"\u3400\U00020000店", "D"},   // characters without a reading give nothing
      {L"Bäckerei Gassner", "BG"},
      {L"Öko银行", "OYH"},
  };
  for (auto& [name, want] : cases) EXPECT_EQ(rules.Initials(name), want) << WideToUtf8(name);
  std::ifstream names(std::string(MAPMAKER_RULES_DIR) + "/zh/names.tsv");
  ASSERT_TRUE(names);
  int checked = 0;
  for (std::string line; std::getline(names, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::stringstream row(line);
    std::string name, initials;
    std::getline(row, name, '\t');
    std::getline(row, initials, '\t');
    EXPECT_EQ(rules.Initials(Utf8ToWide(name)), initials) << name;
    ++checked;
  }
  EXPECT_GT(checked, 250);
}

TEST(PoiFile, ChildKeysBecomeTheOffsetsOfTheirRecords) {
  auto sheet = [](uint32_t id) { return PoiSheet{id, Point{950000 + int32_t(id) * 10000, 4700000}, {}}; };
  auto record = [](int64_t key, Point pos) {
    PoiRecord r;
    r.key = key;
    r.pos = pos;
    return r;
  };
  std::vector<PoiSheet> sheets = {sheet(0), sheet(1)};
  // A parent in the first layer of sheet 0 lists a record laid after it in
  // its sheet and one of the next sheet, in the order given.
  PoiRecord parent = record(7, {950010, 4700010});
  parent.childKeys = {9, 8};
  sheets[0].layers[0xFFFD].push_back(parent);
  sheets[0].layers[0xFFFF].push_back(record(8, {950020, 4700020}));
  sheets[1].layers[0xFFFE].push_back(record(9, {960030, 4700030}));
  const PoiFile file = WritePoiFile(sheets, 11, 3);
  std::map<uint32_t, nlohmann::json> byPos;
  for (auto& s : file.dump["sections"])
    for (auto& l : s["layers"])
      for (auto& p : l["pois"]) byPos[p["x"].get<uint32_t>()] = p;
  ASSERT_EQ(byPos.size(), 3u);
  const auto children = byPos.at(950010)["children"].get<std::vector<uint32_t>>();
  EXPECT_EQ(children, (std::vector<uint32_t>{byPos.at(960030)["id"].get<uint32_t>(), byPos.at(950020)["id"].get<uint32_t>()}));
  // The offsets in the bytes: after the parent's fixed part (flags, area,
  // grid index, road index, class, name, initials, position), its count.
  const uint32_t at = byPos.at(950010)["id"].get<uint32_t>() + 2 + 4 + 2 + 2 + 2 + 4 + 4 + 4;
  ASSERT_LT(at + 10, file.bytes.size());
  EXPECT_EQ(file.bytes[at] | file.bytes[at + 1] << 8, 2);
  uint32_t first = 0;
  std::memcpy(&first, file.bytes.data() + at + 2, 4);
  EXPECT_EQ(first, children[0]);

  sheets[0].layers[0xFFFD][0].childKeys = {9, 10};
  EXPECT_THROW(WritePoiFile(sheets, 11, 3), BuildError) << "a key of no record";
}

TEST(FrontEnds, PhonesOfLiechtensteinAndHouseNumberKeys) {
  const std::pair<const char*, int64_t> phones[] = {
      {"+423 235 60 60", 2356060},
      {"00423 2356060", 2356060},
      {"+423-235-6060; +423 399 11 11", 2356060},
      {"+423 (0) 235 6060", -1},  // eight digits after the country code
      {"+41 81 123 45 67", -1},
      {"235 60 60", -1},
      {"+423 235 60 6", -1},
      {"+423 035 60 60", -1},
      {"tel +423 235 60 60", -1},
      {"", -1},
  };
  for (auto& [text, want] : phones) {
    uint32_t area = 0, local = 0;
    const bool ok = ParsePhone(text, area, local);
    EXPECT_EQ(ok ? int64_t(local) : -1, want) << text;
    if (ok) {
      EXPECT_EQ(area, 423u) << text;
    }
  }
  const std::pair<const wchar_t*, int64_t> houses[] = {
      {L"12", 1200}, {L"12b", 1202}, {L"12 B", 1202}, {L"7-9", 700}, {L"a", -1}, {L"", -1}, {L"0", 0},
  };
  for (auto& [number, want] : houses) EXPECT_EQ(HouseNumberKey(number), want) << WideToUtf8(number);
}

TEST(FrontEnds, SummitHeightsFromTheirEleTag) {
  const std::pair<const char*, int> heights[] = {
      {"1858", 1858}, {"1858.6", 1859}, {"1858 m", 1858}, {"1858m", 1858}, {"0", 0},  {"9000", 9000},
      {"9001", -1},   {"-3", -1},       {"1858 ft", -1},  {"ca. 1858", -1}, {"", -1}, {"nan", -1},
  };
  for (auto& [text, want] : heights) EXPECT_EQ(ParseElevation(text), want) << text;
}

// The fixture's own phones: "0" + area + "-" + number.
TEST(FrontEnds, TrunkPrefixedPhones) {
  // area, number; -1 refused
  const std::tuple<const char*, int64_t, int64_t> trunk[] = {
      {"010-00001001", 10, 1001},
      {"0755-00001002", 755, 1002},
      {"0755-12345678", 755, 12345678},
      {"010-123456789", -1, -1},  // nine digits
      {"0755-00000000", -1, -1},  // number 0 reads as "no phone"
      {"01-1234", -1, -1},        // one-digit area
      {"01234-1234", -1, -1},     // four-digit area above 10 bits
      {"10-1234", -1, -1},        // no trunk prefix
      {"010-12a4", -1, -1},
      {"010 00001001", -1, -1},
      {"010-", -1, -1},
  };
  for (auto& [text, wantArea, wantLocal] : trunk) {
    uint32_t area = 0;
    int64_t local = 0;
    const bool ok = ParseTrunkPhone(text, area, local);
    EXPECT_EQ(ok ? int64_t(area) : -1, wantArea) << text;
    EXPECT_EQ(ok ? local : -1, wantLocal) << text;
  }
}

// Two districts side by side in one sheet: Landstrasse runs through both,
// Kirchweg meets it in the west one, a footway (outside the road network)
// meets it too; two house numbers, one of a street that has no road.
TEST(MakePlan, StreetRecordsUnderTheirRoads) {
  Model m;
  m.hasExtent = true;
  m.extent = Rect{951000, 4712000, 953000, 4711000};
  auto square = [](int32_t x0, int32_t x1) {
    return std::vector<Point>{{x0, 4711000}, {x1, 4711000}, {x1, 4712000}, {x0, 4712000}, {x0, 4711000}};
  };
  m.divisions = {Division{900101, L"West", "", 0, {square(951000, 952000)}, {}},
                 Division{900102, L"East", "", 0, {square(952000, 953000)}, {}}};
  auto road = [](int64_t id, const wchar_t* name, int cls, std::vector<int64_t> nodes, std::vector<Point> pts) {
    Road r;
    r.wayId = id;
    r.highway = "residential";
    r.roadClass = cls;
    r.name = name;
    r.nodeIds = nodes;
    r.points = pts;
    return r;
  };
  m.roads = {road(1, L"Landstrasse", 3, {1, 2, 3}, {{951100, 4711500}, {951500, 4711500}, {952900, 4711500}}),
             road(2, L"Kirchweg", 3, {2, 4}, {{951500, 4711500}, {951500, 4711900}}),
             road(3, L"Pfad", -1, {3, 5}, {{952900, 4711500}, {952900, 4711100}})};
  m.addresses = {Address{10, L"12b", L"Kirchweg", {951510, 4711800}}, Address{11, L"3", L"Nirgendweg", {951600, 4711600}}};
  Poi poi;
  poi.nodeId = 20;
  poi.name = L"Post";
  poi.pos = {951700, 4711700};
  poi.layer = 30;
  poi.telArea = 423;
  poi.phone = 2356060;
  Poi peak;  // its height in the record value; its name the plain one
  peak.nodeId = 21;
  peak.name = L"Mittagspitze";
  peak.pos = {951800, 4711800};
  peak.layer = 64;
  peak.elevation = 1858;
  m.pois = {poi, peak};
  Rules rules;
  BuildLog log;
  Cp936Encoder enc({}, &log);
  const DataSetPlan plan = MakePlan(m, rules, enc, log, "li", Versions{}, "\\SDMMC\\Map");
  std::map<uint32_t, std::wstring> names;
  for (auto& [offset, text] : plan.poiNames.entries) names[offset] = text;
  struct Rec {
    unsigned cls;
    std::wstring name;
    uint32_t area;
    int64_t value;
    std::vector<uint32_t> children;
    uint32_t phone;
  };
  std::map<uint32_t, Rec> recs;
  for (auto& s : plan.poiFile.dump["sections"])
    for (auto& l : s["layers"])
      for (auto& p : l["pois"])
        recs[p["id"].get<uint32_t>()] = Rec{p["class"].get<unsigned>(), names.at(p["name"].get<uint32_t>()),
                                            p["area"].get<uint32_t>(), p["value"].get<int64_t>(),
                                            p["children"].get<std::vector<uint32_t>>(), p["phone"].get<uint32_t>()};
  // Each record described as class, name, area and its children's names.
  std::multiset<std::wstring> got;
  for (auto& [id, r] : recs) {
    std::wstring line = std::to_wstring(r.cls) + L" " + r.name + L" " + std::to_wstring(r.area & 0x3FFFFF);
    for (uint32_t c : r.children) line += L" > " + recs.at(c).name;
    if (r.value >= 0) line += L" value " + std::to_wstring(r.value);
    if (r.phone) line += L" phone " + std::to_wstring(r.area >> 22) + L" " + std::to_wstring(r.phone);
    got.insert(line);
  }
  const std::multiset<std::wstring> want = {
      L"30 Post 900101 phone 423 2356060",
      L"64 Mittagspitze 900101 value 1858",
      L"40000 Landstrasse 900101 > Kirchweg",
      L"40000 Landstrasse 900102",
      L"40000 Pfad 900102",  // a named way outside the network: a road record, never a crossing
      L"40000 Kirchweg 900101 > Landstrasse > 12b",
      L"20000 Kirchweg 900101",
      L"20000 Landstrasse 900101",
      L"30000 12b 900101 value 1202",
  };
  EXPECT_EQ(got, want);
  const auto& lines = log.Lines();
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [](const std::string& l) { return l.rfind("1 house numbers whose street has no road", 0) == 0; }),
            lines.end());
}

TEST(AddSyntheticPois, SeededPointsInsideTheRingsOfEveryClass) {
  Model m;
  m.divisions = {Division{900101, L"A", "", 0,
                          {{{951000, 4711000}, {952000, 4711000}, {951000, 4712000}, {951000, 4711000}}}, {}}};
  Rules rules;
  const size_t layers = static_cast<size_t>(rules.poiLastLayer - rules.poiFirstLayer + 1);
  Model again = m;
  ASSERT_EQ(AddSyntheticPois(m, rules, 3 * layers, 9), 3 * layers);
  AddSyntheticPois(again, rules, 3 * layers, 9);
  std::map<int, int> perClass;
  for (size_t i = 0; i < m.pois.size(); ++i) {
    const Poi& p = m.pois[i];
    EXPECT_EQ(p.name, again.pois[i].name) << "seeded";
    EXPECT_EQ(p.pos, again.pois[i].pos);
    EXPECT_LT(p.nodeId, 0);
    // Inside the triangle x + y ≤ 1000 from its corner.
    EXPECT_GE(p.pos.x, 951000);
    EXPECT_GE(p.pos.y, 4711000);
    EXPECT_LE(p.pos.x - 951000 + p.pos.y - 4711000, 1000) << p.pos.x << " " << p.pos.y;
    EXPECT_GE(p.name.size(), 4u);
    ++perClass[p.layer];
  }
  EXPECT_EQ(perClass.size(), layers);
  EXPECT_TRUE(std::is_sorted(m.pois.begin(), m.pois.end(), [](const Poi& a, const Poi& b) { return a.nodeId < b.nodeId; }));
  Model none;
  EXPECT_EQ(AddSyntheticPois(none, rules, 10, 9), 0u) << "no ring to put them in";
}

}  // namespace
}  // namespace mapmaker
