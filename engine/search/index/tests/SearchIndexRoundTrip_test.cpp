/*
 * SearchIndexRoundTrip_test.cpp — the index lookups and the POI record
 * decoding on the Liechtenstein set the compiler writes, against a scan of
 * the compiler's dump: every named record is found by its characters, its
 * words and its initials; class, block and area ranges hold exactly their
 * records; every record of data.p4 decodes (by offset and in a walk over
 * its lists) to the dumped values, with its name and initials loaded on
 * first use.  Damaged copies of the files go through every lookup and load
 * without crashing, and lookups on one thread with name loads on another
 * give what one thread gives.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <stdlib.h>
#include <string>
#include <thread>
#include <vector>

#include "mapdata/tests/CompiledSetSupport.h"
#include "platform/testing/DeviceRootTest.h"
#include "sde/AdminDivision.h"
#include "sde/CRecordDataMng.h"
#include "sde/CRecordTable.h"
#include "sde/CSDEControler.h"
#include "search/data/CQueryDataMng.h"
#include "search/index/CQueryBlockReader.h"
#include "search/lists/CJpIndexList.h"
#include "search/lists/CPoiIdList.h"
#include "search/results/CPoiObject.h"

namespace {

namespace fs = std::filesystem;
using compiledset::ReadFile;
using compiledset::Shell;
using nlohmann::json;
using sde::CPoiIdList;
using sde::CPoiObject;
using sde::CQueryBlockReader;
using sde::CQueryDataMng;

const std::string kMapmaker = std::string(CORVANE_BIN_DIR) + "/mapmaker";

// Decodes one code point per output character. The lead byte fixes the length n, and 0x3F >> (n -
// 1) strips its length bits. For the bytes C3 BC, n is 2 and the mask is 0x1F, so 3 << 6 | 0x3C
// gives 0xFC, the letter ü. A sequence cut off by the end of the string stops early and yields
// whatever bits were gathered.
std::wstring FromUtf8(const std::string& s) {
  std::wstring out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    uint32_t v = n == 1 ? c : c & (0x3F >> (n - 1));
    for (int k = 1; k < n && i + k < s.size(); ++k) v = v << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(static_cast<wchar_t>(v));
    i += n;
  }
  return out;
}

// Copies the list into a set, so order and repeats are lost and comparisons built on it test
// membership only. A null list gives an empty set; a test that must tell null from empty has to
// check the pointer itself. The list stays with the caller, who still deletes it.
std::set<uint32_t> Items(const CPoiIdList* list) {
  if (!list) return {};
  return std::set<uint32_t>(list->GetItems(), list->GetItems() + list->GetCount());
}

/* The sub class whose ranges hold a record of this class code: road,
 * house-number and crossing records lie under 253, 254 and 255. */
unsigned SubClassOf(unsigned classCode) {
  // Class codes other than these three pass through unchanged, so the result can be compared
  // directly with the one-byte codes that data.p6 lists.
  return classCode == 40000 ? 253 : classCode == 30000 ? 254 : classCode == 20000 ? 255 : classCode;
}

/* Whether a record offset lies in one of the ranges. */
bool InRanges(const sde::CRangeList* ranges, uint32_t id) {
  // Ranges are half-open: one from 100 to 120 holds 100 and 119 but not 120, so ranges that touch
  // never share a record. A null list holds nothing and gives false.
  for (uint32_t i = 0; ranges && i < ranges->GetCount(); ++i)
    if (ranges->GetRanges()[i].nStart <= id && id < ranges->GetRanges()[i].nEnd) return true;
  return false;
}

/* One POI as the dump gives it. */
struct DumpPoi {
  // The whole dump entry is kept, because the tests read its fields by key. The name and initials
  // are resolved from their offsets in SetUp and stay empty when the record has none.
  json rec;
  uint32_t listOffset = 0;
  std::wstring name;
  std::string initials;
};

/* The words of a name as the compiler indexes them. */
std::vector<std::wstring> Words(const std::wstring& name) {
  std::vector<std::wstring> out;
  std::wstring run;
  // Runs one step past the end and treats that step as a space, so a word that reaches the end of
  // the name is closed by the same branch as any other.
  for (size_t i = 0; i <= name.size(); ++i) {
    const wchar_t c = i < name.size() ? name[i] : L' ';
    // Digits, ASCII letters and the accented Latin letters from 0xC0 to 0x24F make up words. 0xD7
    // and 0xF7 lie inside that range but are the multiplication and division signs, so they
    // separate words.
    const bool word = (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') ||
                      (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7);
    if (word) {
      run += c;
    } else {
      // Runs of a single character are dropped. "St. Anna 7" gives "St" and "Anna", and the 7 is
      // left out, so no test expects a one-character word to be found.
      if (run.size() >= 2) out.push_back(run);
      run.clear();
    }
  }
  return out;
}

// Each test works on its own copy of the map below a device root, which lets a test overwrite map
// files without touching the set the build made. The dump is the reference for every expectation,
// and the manager and reader under test are rebuilt for each test.
class SearchIndexRoundTripTest : public platform::testing::DeviceRootTest {
 public:
  SearchIndexRoundTripTest() : platform::testing::DeviceRootTest("corvane-search-index-") {}
  /* The set and its dump, made once by the build. */
  static void SetUpTestSuite() { stage_ = CORVANE_TEST_SEARCH_LI; }
  // The order matters: the base class prepares the device root, the map is copied into it, the
  // control is initialised and given the map path, and only then is the query manager opened and
  // the reader built on it.
  void SetUp() override {
    platform::testing::DeviceRootTest::SetUp();
    fs::create_directories(device_.Host("SDMMC"));
    fs::copy(stage_ + "/out/map", device_.Host("SDMMC/Map"), fs::copy_options::recursive);
    // With exceptions turned off, a malformed dump comes back as a discarded value, which the next
    // assertion reports as a plain test failure.
    dump_ = json::parse(ReadFile(stage_ + "/dump.json"), nullptr, false);
    ASSERT_FALSE(dump_.is_discarded());
    files_ = dump_["files"];
    control_ = sde::CSDEControler::GetSDEControl();
    sde::EnSysErrorCode error = sde::EN_ERR_MEMORY;
    ASSERT_EQ(control_->InitSDE("\\cfg", error), 1);
    control_->SetMapPath("\\SDMMC\\Map", 1);
    mng_ = new CQueryDataMng();
    ASSERT_TRUE(mng_->QueryDataMngOpen(nullptr));
    reader_ = new CQueryBlockReader(mng_);
    // Both tables are keyed by offset in data.p2, the same offsets the records carry. They must be
    // filled before the sections are read, since the lookups below use at(), which throws on an
    // offset the dump doesn't list.
    std::map<uint32_t, std::wstring> names;
    std::map<uint32_t, std::string> initials;
    for (auto& e : files_["map/data.p2"]["entries"]) names[e[0].get<uint32_t>()] = FromUtf8(e[1].get<std::string>());
    for (auto& e : files_["map/data.p2"]["initials"]) initials[e[0].get<uint32_t>()] = e[1].get<std::string>();
    for (auto& s : files_["map/data.p4"]["sections"])
      for (auto& l : s["layers"])
        for (auto& p : l["pois"]) {
          DumpPoi poi;
          poi.rec = p;
          poi.listOffset = l["offset"].get<uint32_t>();
          // An offset of 0xFFFFFFFF means the record has no name or no initials. It must be tested
          // before the lookup, as the tables hold no entry for it.
          const uint32_t name = p["name"].get<uint32_t>(), letters = p["initials"].get<uint32_t>();
          if (name != 0xFFFFFFFFu) poi.name = names.at(name);
          if (letters != 0xFFFFFFFFu) poi.initials = initials.at(letters);
          // The key is the record's offset in data.p4, the same number the lookups return. The map
          // keeps the records in ascending offset order, and AllRecords and the sampling in the
          // damage test rely on nothing else for a stable order.
          pois_[p["id"].get<uint32_t>()] = poi;
        }
    // Most tests loop over this map, so a nearly empty dump would let them pass without checking
    // anything. The lower bound rules that out.
    ASSERT_GT(pois_.size(), 600u);
  }
  void TearDown() override {
    // The reader was built on the manager's pointer, so it goes first, and the control is shut
    // down after both. GoogleTest calls TearDown even after a fatal failure in SetUp; the null
    // defaults of the two members make these deletes harmless then.
    delete reader_;
    delete mng_;
    if (sde::CSDEControler* c = sde::CSDEControler::GetSDEControl()) c->UninitSDE();
    platform::testing::DeviceRootTest::TearDown();
  }
  /* A list of every record offset of the set. */
  CPoiIdList* AllRecords() const {
    // Four bytes for each uint32_t offset. The array is handed to the new list and not freed here;
    // the caller deletes the list. The restricting lookups change a list in place, so each of them
    // needs a fresh one from here.
    auto* items = static_cast<uint32_t*>(EngineHeapAlloc(4 * pois_.size()));
    size_t i = 0;
    for (auto& [id, poi] : pois_) items[i++] = id;
    return new CPoiIdList(items, static_cast<uint32_t>(pois_.size()), nullptr);
  }
  /* Compares a decoded record with its dump entry. */
  static void ExpectRecord(CPoiObject& poi, const json& rec) {
    // The offset is streamed into every expectation, so a failure names the record to look up in
    // the dump.
    const uint32_t id = rec["id"].get<uint32_t>();
    EXPECT_EQ(poi.GetAreaField(), rec["area"].get<uint32_t>()) << id;
    EXPECT_EQ(poi.GetSegmentID().nValue, rec["segment"].get<uint32_t>()) << id;
    EXPECT_EQ(poi.GetClassCode(), rec["class"].get<unsigned>()) << id;
    EXPECT_EQ(poi.GetNameOff(), rec["name"].get<uint32_t>()) << id;
    EXPECT_EQ(poi.GetInitialsOff(), rec["initials"].get<uint32_t>()) << id;
    EXPECT_EQ(poi.GetDirPos(), rec["block"].get<unsigned>()) << id;
    EXPECT_EQ(poi.GetIntPt().x, rec["x"].get<int>()) << id;
    EXPECT_EQ(poi.GetIntPt().y, rec["y"].get<int>()) << id;
    EXPECT_EQ(poi.GetPhoneNumber(), rec["phone"].get<uint32_t>()) << id;
    // Read as a signed 64-bit number because the dump can hold a negative value; in that case
    // there is nothing to compare.
    if (rec["value"].get<int64_t>() >= 0) {
      EXPECT_EQ(poi.GetRecordValue(), rec["value"].get<uint32_t>()) << id;
    }
    const auto children = rec["children"].get<std::vector<uint32_t>>();
    // The count must match before the loop indexes the decoded offsets. A failed assertion leaves
    // only this helper: the address check is skipped, but the calling test goes on to its next
    // record.
    ASSERT_EQ(poi.GetChildPoiNum(), static_cast<int>(children.size())) << id;
    for (size_t k = 0; k < children.size(); ++k) EXPECT_EQ(poi.GetChildPoiOffsets()[k], children[k]) << id;
    const std::wstring address = FromUtf8(rec["address"].get<std::string>());
    // A null address counts as an empty one, since the dump writes an empty string where a record
    // has none.
    EXPECT_EQ(std::wstring(poi.GetAddress() ? poi.GetAddress() : L""), address) << id;
  }

  static std::string stage_;
  json dump_, files_;
  sde::CSDEControler* control_ = nullptr;
  CQueryDataMng* mng_ = nullptr;
  CQueryBlockReader* reader_ = nullptr;
  std::map<uint32_t, DumpPoi> pois_;
};

std::string SearchIndexRoundTripTest::stage_;

TEST_F(SearchIndexRoundTripTest, EveryNamedRecordIsFoundByItsCharactersWordsAndInitials) {
  int named = 0, keyed = 0;
  for (auto& [id, poi] : pois_) {
    if (poi.name.empty()) continue;
    ++named;
    CPoiIdList* chars = reader_->GetCharIndexList(poi.name.c_str());
    EXPECT_TRUE(Items(chars).count(id)) << id;
    delete chars;
    for (const std::wstring& w : Words(poi.name)) {
      CPoiIdList* list = reader_->GetWordList(w.c_str());
      EXPECT_TRUE(Items(list).count(id)) << id << " word of " << w.size();
      delete list;
    }
    // Keys of up to 12 initials: the record is a full match that starts at
    // the first letter of its initials (positions count from 1).
    const std::string& letters = poi.initials;
    // Records with fewer than two initials are left out here, after their character and word
    // lookups have been checked. The counter below therefore covers only records that were really
    // searched by initials.
    if (letters.size() < 2) continue;
    ++keyed;
    const std::wstring key(letters.begin(), letters.begin() + std::min<size_t>(letters.size(), 12));
    sde::CJpIndexList* state = reader_->SearchInitials(key.c_str(), 0, nullptr, nullptr, false);
    ASSERT_NE(state, nullptr) << id;
    CPoiIdList* full = state->MakeFullMatchList();
    ASSERT_NE(full, nullptr);
    bool atStart = false;
    // Items and bytes run in parallel: entry i of one belongs to entry i of the other. The record
    // may match at some other position, so the scan accepts any entry that pairs its offset with
    // position 1.
    for (uint32_t i = 0; i < full->GetCount(); ++i)
      if (full->GetItems()[i] == id && full->GetBytes()[i] == 1) atStart = true;
    EXPECT_TRUE(atStart) << id;
    delete full;
    delete state;
  }
  EXPECT_GT(named, 300);
  EXPECT_GT(keyed, 100);
}

TEST_F(SearchIndexRoundTripTest, ClassAndBlockRangesHoldExactlyTheirRecords) {
  for (auto& c : files_["map/data.p6"]["classes"]) {
    const unsigned char code = c[0].get<unsigned char>();
    sde::vector<unsigned char> codes;
    codes.push_back(code);
    sde::CRangeList* ranges = reader_->GetClassRanges(codes);
    ASSERT_NE(ranges, nullptr) << int(code);
    // Compares for equality instead of testing for presence, so a record missing from its class
    // and a record lying in a foreign class both fail.
    for (auto& [id, poi] : pois_)
      EXPECT_EQ(InRanges(ranges, id), SubClassOf(poi.rec["class"].get<unsigned>()) == code) << int(code) << " " << id;
    delete ranges;
    // The same class kept and excluded on the list of every record.
    CPoiIdList* kept = AllRecords();
    CPoiIdList* rest = AllRecords();
    // The last argument picks the direction: false keeps the records of the class, true removes
    // them. Each call edits its list in place, hence two separate full lists.
    ASSERT_TRUE(reader_->RestrictByClasses(*kept, codes, nullptr, false));
    ASSERT_TRUE(reader_->RestrictByClasses(*rest, codes, nullptr, true));
    // Keeping and excluding must split the set between them. If one record were dropped by both
    // calls, the sum would fall one short of the total.
    EXPECT_EQ(kept->GetCount() + rest->GetCount(), pois_.size());
    for (uint32_t id : Items(kept)) EXPECT_EQ(SubClassOf(pois_.at(id).rec["class"].get<unsigned>()), code);
    delete kept;
    delete rest;
  }
  const json& grid = files_["map/data.p4"]["grid"];
  for (size_t g = 0; g < grid.size(); ++g) {
    sde::set<unsigned long> blocks;
    // A record's block is an index into the grid, while the lookup wants the sheet id stored
    // there. A record with block 3 is therefore expected only when the id asked for is grid[3][0],
    // which is the turn where g is 3.
    blocks.insert(grid[g][0].get<uint32_t>());
    sde::CRangeList* ranges = reader_->GetBlockRanges(blocks);
    ASSERT_NE(ranges, nullptr);
    for (auto& [id, poi] : pois_) EXPECT_EQ(InRanges(ranges, id), poi.rec["block"].get<size_t>() == g) << id;
    delete ranges;
  }
}

/* An area keeps the records of its sheets: every record of the area among
 * them, and nothing of a sheet outside it. */
TEST_F(SearchIndexRoundTripTest, AreasKeepTheRecordsOfTheirSheets) {
  std::map<uint32_t, std::set<uint32_t>> listed;  // data.c1: area → sheet ids
  for (auto& a : files_["map/data.c1"]["areas"])
    for (auto s : a[1]) listed[a[0].get<uint32_t>()].insert(s.get<uint32_t>());
  const json& grid = files_["map/data.p4"]["grid"];
  // The sheets of every area: a district its own, a city those of its
  // districts (its own when it has none), a province those of its cities.
  std::map<uint32_t, std::set<uint32_t>> sheets;
  for (auto& p : files_["map/data.s1"]["provinces"]) {
    const uint32_t province = p["code"].get<uint32_t>();
    for (auto& c : p["cities"]) {
      const uint32_t city = c["code"].get<uint32_t>();
      // A city without districts takes its own sheets. Otherwise its set grows from the districts
      // below, and it must be complete before it is added to the province, which is why that
      // insert follows the district loop.
      if (c["subs"].empty()) sheets[city] = listed[city];
      for (auto& s : c["subs"]) {
        const uint32_t district = s[0].get<uint32_t>();
        sheets[district] = listed[district];
        sheets[city].insert(listed[district].begin(), listed[district].end());
      }
      sheets[province].insert(sheets[city].begin(), sheets[city].end());
    }
  }
  ASSERT_GT(sheets.size(), 10u);
  for (auto& [area, mine] : sheets) {
    SCOPED_TRACE(area);
    ASSERT_FALSE(mine.empty());
    CPoiIdList* list = AllRecords();
    ASSERT_TRUE(reader_->RestrictByArea(*list, area, nullptr));
    const std::set<uint32_t> kept = Items(list);
    delete list;
    for (auto& [id, poi] : pois_) {
      const uint32_t sheet = grid[poi.rec["block"].get<size_t>()][0].get<uint32_t>();
      // Checks both directions: a record is kept if, and only if, its sheet belongs to the area.
      EXPECT_EQ(kept.count(id) == 1, mine.count(sheet) == 1) << id;
      // The low 22 bits of the area field hold the area code; the bits above belong to the phone
      // prefix and must be masked off. This check runs one way only, since a sheet of the area can
      // also hold records that belong to another area.
      if (sde::CityInAreaRange(poi.rec["area"].get<uint32_t>() & 0x3FFFFF, area)) {
        EXPECT_TRUE(kept.count(id)) << id;
      }
    }
    // Roads of the area: the road records (class 40000) the dump holds there.
    std::set<uint32_t> roads;
    // The expected roads come from the records kept by sheet, not from their area codes, so a road
    // of a neighbouring area on a shared sheet counts too. An area without roads must still give a
    // list, though an empty one.
    for (auto& [id, poi] : pois_)
      if (poi.rec["class"].get<unsigned>() == 40000 && kept.count(id)) roads.insert(id);
    CPoiIdList* roadList = reader_->GetRoadList(area);
    ASSERT_NE(roadList, nullptr);
    EXPECT_EQ(Items(roadList), roads);
    delete roadList;
  }
  CPoiIdList* list = AllRecords();
  ASSERT_TRUE(reader_->RestrictByArea(*list, 9999, nullptr));
  EXPECT_EQ(list->GetCount(), pois_.size()) << "an area below 10000 restricts nothing";
  delete list;
}

TEST_F(SearchIndexRoundTripTest, EveryRecordDecodesAsDumpedByOffsetAndInAWalk) {
  for (auto& [id, poi] : pois_) {
    CPoiObject byOffset;
    ASSERT_TRUE(byOffset.LoadPoiData(id, mng_)) << id;
    ExpectRecord(byOffset, poi.rec);
    EXPECT_EQ(std::wstring(byOffset.GetName() ? byOffset.GetName() : L""), poi.name) << id;
    EXPECT_EQ(std::string(byOffset.GetPinyin() ? byOffset.GetPinyin() : ""), poi.initials) << id;
    const unsigned kind = poi.rec["class"].get<unsigned>();
    EXPECT_EQ(byOffset.GetObjectType(), kind == 40000   ? sde::EN_OBJ_ROAD
                                        : kind == 30000 ? sde::EN_OBJ_ADDRESS
                                        : kind == 20000 ? sde::EN_OBJ_CROSS
                                                        : sde::EN_OBJ_POI);
  }
  // Each list of data.p4 walked row by row through one record set.
  auto* svc = static_cast<sde::CRecordDataMng*>(control_->GetSysTool(sde::EN_TOOL_RECORDDATA));
  sde::CRecordTable table = svc->GetTable(22, -1);
  ASSERT_TRUE(table.Open());
  const std::string bytes = ReadFile(device_.Host("SDMMC/Map/data.p4"));
  size_t walked = 0;
  for (auto& s : files_["map/data.p4"]["sections"])
    for (auto& l : s["layers"]) {
      const uint32_t list = l["offset"].get<uint32_t>();
      uint32_t size = 0;
      // The second 32-bit word of a list gives the size of its rows, and the rows start 8 bytes
      // after the list's offset. For a list at 4096 the size is read at 4100 and the first row is
      // expected at 4104.
      std::memcpy(&size, bytes.data() + list + 4, 4);
      sde::CRecordSet set;
      table.OpenSetAt(set, 1016, static_cast<int>(size), static_cast<int>(list + 8), FALSE);
      ASSERT_FALSE(set.IsEmpty());
      for (auto& p : l["pois"]) {
        // Row offsets count from the first row, so the list's offset and the 8 bytes are added
        // back to get the record's offset in the file. This ties the walk to the dump's order
        // before any field is compared.
        ASSERT_EQ(list + 8 + static_cast<uint32_t>(set.GetRowOffset()), p["id"].get<uint32_t>());
        CPoiObject poi;
        ASSERT_TRUE(poi.LoadPoiData(set, mng_));
        ExpectRecord(poi, p);
        ++walked;
        set.NextRecord();
      }
      // The set must end right after the last dumped record; a further row would mean the list
      // holds something the dump doesn't know.
      EXPECT_TRUE(set.IsEOF());
    }
  EXPECT_EQ(walked, pois_.size());
}

/* Every phone is found by the number the device prints for it, and every
 * road record lists crossings named by the roads it meets and house
 * numbers, each in the road's file, none listed twice. */
TEST_F(SearchIndexRoundTripTest, PhonesAndStreetRecords) {
  // Gathered in a pass of its own, because a crossing may bear the name of a road that comes later
  // in the map.
  std::set<std::wstring> roadNames;
  for (auto& [id, poi] : pois_)
    if (poi.rec["class"].get<unsigned>() == 40000) roadNames.insert(poi.name);
  int phones = 0, crossings = 0, houses = 0;
  std::set<uint32_t> listed;
  for (auto& [id, poi] : pois_) {
    const uint32_t number = poi.rec["phone"].get<uint32_t>();
    // Zero stands for a record without a phone number.
    if (number) {
      ++phones;
      CPoiObject o;
      ASSERT_TRUE(o.LoadPoiData(id, mng_));
      ASSERT_NE(o.GetFullPhone(), nullptr);
      const std::string text = o.GetFullPhone();
      // The prefix sits in the bits of the area field above the low 22. With 423 there and the
      // number 2373456, the expected text is "0", "423" and "2373456" joined: 04232373456.
      EXPECT_EQ(text, "0" + std::to_string(poi.rec["area"].get<uint32_t>() >> 22) + std::to_string(number));
      const std::wstring key(text.begin(), text.end());
      sde::vector<uint32_t>* found = reader_->SearchPhone(key.c_str());
      ASSERT_NE(found, nullptr) << text;
      // Only asks that the record be among the results, as several records may share one number.
      EXPECT_NE(std::find(found->begin(), found->end(), id), found->end()) << text;
      delete found;
    }
    if (poi.rec["class"].get<unsigned>() != 40000) continue;
    EXPECT_FALSE(poi.name.empty()) << id;
    for (auto& c : poi.rec["children"]) {
      const uint32_t child = c.get<uint32_t>();
      // The set spans all roads, so a child listed under two roads fails just like one listed
      // twice under the same road.
      EXPECT_TRUE(listed.insert(child).second) << child << " listed twice";
      ASSERT_TRUE(pois_.count(child)) << id << " lists " << child;
      const DumpPoi& kid = pois_.at(child);
      const unsigned kind = kid.rec["class"].get<unsigned>();
      if (kind == 20000) {
        ++crossings;
        EXPECT_TRUE(roadNames.count(kid.name)) << child;
        EXPECT_NE(kid.name, poi.name) << child;
      } else {
        ++houses;
        EXPECT_EQ(kind, 30000u) << child;
        EXPECT_GT(kid.rec["value"].get<int64_t>(), 0) << child;
      }
    }
  }
  EXPECT_GE(phones, 3);
  EXPECT_GT(crossings, 500);
  EXPECT_GT(houses, 100);
  // Every crossing and house record hangs under a road.
  for (auto& [id, poi] : pois_) {
    // The reverse of the check above, possible only now that every road's children have been
    // collected.
    const unsigned kind = poi.rec["class"].get<unsigned>();
    if (kind == 20000 || kind == 30000) EXPECT_TRUE(listed.count(id)) << id;
  }
}

/* A seeded table of queries whose answers the brute-force oracle
 * (tools/mapmaker/verify/search_index.py) works out by scanning the dump:
 * every lookup gives exactly the oracle's list. */
TEST_F(SearchIndexRoundTripTest, LookupsEqualTheBruteForceOracle) {
  const std::string script = std::string(CORVANE_SOURCE_DIR) + "/tools/mapmaker/verify/search_index.py";
  const std::string out = device_.base() + "/queries.json";
  // The fixed seed makes the oracle draw the same queries from the same dump on each run, so a
  // failing query number can be reproduced.
  Shell("python3 " + script + " " + stage_ + "/dump.json --seed 45 --count 350 >" + out);
  const json table = json::parse(ReadFile(out), nullptr, false);
  ASSERT_FALSE(table.is_discarded());
  const json& queries = table["queries"];
  ASSERT_EQ(queries.size(), 350u);
  auto sorted = [](const CPoiIdList* list) {
    const std::set<uint32_t> s = Items(list);
    return std::vector<uint32_t>(s.begin(), s.end());
  };
  auto want = [](const json& q) {
    // A null answer becomes a list holding only 0xDEAD, and the lookups below map a null pointer
    // to the same list. Null then equals null but differs from an empty list, so a lookup that
    // returns the wrong one of the two fails.
    return q["want"].is_null() ? std::vector<uint32_t>{0xDEAD} : q["want"].get<std::vector<uint32_t>>();
  };
  std::map<std::string, int> nonEmpty;
  for (size_t n = 0; n < queries.size(); ++n) {
    const json& q = queries[n];
    const std::string kind = q["kind"].get<std::string>();
    SCOPED_TRACE(std::to_string(n) + " " + q.dump());
    std::vector<uint32_t> got;
    if (kind == "chars" || kind == "word" || kind == "initials" || kind == "phone") {
      const std::wstring key = FromUtf8(q["key"].get<std::string>());
      if (kind == "chars" || kind == "word") {
        CPoiIdList* list = kind == "chars" ? reader_->GetCharIndexList(key.c_str()) : reader_->GetWordList(key.c_str());
        got = list ? sorted(list) : std::vector<uint32_t>{0xDEAD};
        delete list;
      } else if (kind == "initials") {
        sde::CJpIndexList* state = reader_->SearchInitials(key.c_str(), 0, nullptr, nullptr, false);
        ASSERT_NE(state, nullptr);
        CPoiIdList* full = state->MakeFullMatchList();
        got = sorted(full);
        delete full;
        delete state;
      } else {
        sde::vector<uint32_t>* found = reader_->SearchPhone(key.c_str());
        got = found ? std::vector<uint32_t>(found->begin(), found->end()) : std::vector<uint32_t>{0xDEAD};
        // The phone result is sorted but not passed through a set, so a record returned twice
        // shows up as a difference.
        if (found) std::sort(got.begin(), got.end());
        delete found;
      }
    } else if (kind == "classes" || kind == "area") {
      CPoiIdList* list = AllRecords();
      if (kind == "classes") {
        sde::vector<unsigned char> codes;
        for (auto c : q["codes"]) codes.push_back(c.get<unsigned char>());
        ASSERT_TRUE(reader_->RestrictByClasses(*list, codes, nullptr, q["exclude"].get<bool>()));
      } else {
        ASSERT_TRUE(reader_->RestrictByArea(*list, q["area"].get<uint32_t>(), nullptr));
      }
      got = sorted(list);
      delete list;
    } else {
      sde::set<unsigned long> blocks;
      for (auto b : q["blocks"]) blocks.insert(b.get<uint32_t>());
      const sde::ST_GEO_PTXY p =
          reader_->GetNearestBlockPoint(sde::ST_GEO_PTXY{q["x"].get<int32_t>(), q["y"].get<int32_t>()}, blocks);
      // The point is compared as x followed by y, so this pair must not be sorted.
      got = {static_cast<uint32_t>(p.x), static_cast<uint32_t>(p.y)};
    }
    EXPECT_EQ(got, want(q));
    // Counts only queries with a real answer. Without the minimum per kind checked at the end, a
    // table full of null or empty answers could pass and prove little. Phone queries are counted
    // but not held to a minimum.
    if (!q["want"].is_null() && !q["want"].empty()) ++nonEmpty[kind];
  }
  for (const char* kind : {"chars", "word", "initials", "classes", "area", "nearest"})
    EXPECT_GT(nonEmpty[kind], 10) << kind << ": too few queries with an answer";
}

/* Every damaged copy `mapmaker mutate` makes of the POI table, the names
 * and the index files goes through every lookup and every load form: null or
 * false where the data fails, never a read past a buffer (ASan) or a hang. */
TEST_F(SearchIndexRoundTripTest, DamagedCopiesThroughEveryLookupAndLoad) {
  std::vector<std::wstring> names;
  std::vector<uint32_t> ids;
  size_t k = 0;
  for (auto& [id, poi] : pois_) {
    // Takes the records at positions 0, 17, 34 and so on. The increment happens here, so the next
    // line sees a count from 1 and picks up to six names at positions that are multiples of five.
    if (k++ % 17 == 0) ids.push_back(id);
    if (!poi.name.empty() && names.size() < 6 && k % 5 == 0) names.push_back(poi.name);
  }
  std::vector<uint32_t> sheets;
  for (auto& g : files_["map/data.p4"]["grid"]) sheets.push_back(g[0].get<uint32_t>());
  const std::string copies = device_.base() + "/mutated";
  int runs = 0;
  for (const char* name : {"data.p4", "data.p2", "data.p3", "data.r3", "data.p5", "data.p6", "data.p1", "data.c1"}) {
    const std::string original = device_.Host(std::string("SDMMC/Map/") + name);
    // The intact bytes are kept in memory, because the damaged copies are written over this very
    // file. They are put back after the inner loop, so only one file is damaged at a time.
    const std::string intact = ReadFile(original);
    // Clears the copies of the previous file, which would otherwise be listed again and written
    // over the wrong original.
    fs::remove_all(copies);
    Shell(kMapmaker + " mutate " + original + " " + copies + " >/dev/null 2>&1");
    std::vector<std::string> made;
    for (auto& e : fs::directory_iterator(copies)) made.push_back(e.path().filename().string());
    // Directory order is unspecified; sorting makes the copies run in the same order each time.
    std::sort(made.begin(), made.end());
    ASSERT_GE(made.size(), 3u) << name;
    for (const std::string& copy : made) {
      SCOPED_TRACE(copy);
      fs::copy_file(copies + "/" + copy, original, fs::copy_options::overwrite_existing);
      control_->SetMapPath("\\SDMMC\\Map", 1);  // the record files are opened again
      // Both objects are replaced for every copy so that nothing they loaded from the previous one
      // is carried over. The reader goes first, as it was built on the old manager.
      delete reader_;
      delete mng_;
      mng_ = new CQueryDataMng();
      reader_ = new CQueryBlockReader(mng_);
      ++runs;
      // Refusing to open is an accepted outcome for a damaged file. The run has already been
      // counted, so the minimum at the end covers copies that are refused as well.
      if (!mng_->QueryDataMngOpen(nullptr)) continue;
      for (const std::wstring& n : names) {
        delete reader_->GetCharIndexList(n.c_str());
        for (const std::wstring& w : Words(n)) delete reader_->GetWordList(w.c_str());
        std::wstring key;
        for (wchar_t c : n)
          if (c >= L'A' && c <= L'Z' && key.size() < 5) key += c;
        delete reader_->SearchInitials(key.c_str(), 900100, nullptr, nullptr, false);
      }
      for (auto& c : files_["map/data.p6"]["classes"]) {
        sde::vector<unsigned char> codes;
        codes.push_back(c[0].get<unsigned char>());
        // Adds the next code as well, which may be a class the file doesn't hold. The cast wraps,
        // so 255 is paired with 0.
        codes.push_back(static_cast<unsigned char>(c[0].get<unsigned>() + 1));
        delete reader_->GetClassRanges(codes);
      }
      for (uint32_t area : {900000u, 900100u, 900103u, 900205u}) {
        CPoiIdList* list = AllRecords();
        reader_->RestrictByArea(*list, area, nullptr);
        delete list;
        delete reader_->GetRoadList(area);
      }
      sde::set<unsigned long> blocks;
      for (uint32_t s : sheets) blocks.insert(s);
      delete reader_->GetBlockRanges(blocks);
      reader_->GetNearestBlockPoint(sde::ST_GEO_PTXY{952000, 4712000}, blocks);
      delete reader_->SearchPhone(L"04232373456");
      const std::string bytes = ReadFile(original);
      // The offsets come from the intact dump. In a copy that is shorter or whose lists have
      // changed, they may point past the end or into the middle of other data, which is what the
      // loads have to cope with.
      for (uint32_t id : ids) {
        CPoiObject byOffset;
        if (byOffset.LoadPoiData(id, mng_)) {
          byOffset.GetName();
          byOffset.GetPinyin();
          byOffset.SetNameMatchVecByJianPin("AB");
          byOffset.GetFullPhone();
        }
        CPoiObject fromBytes;
        uint32_t cursor = id;
        fromBytes.LoadPoiData(reinterpret_cast<const unsigned char*>(bytes.data()),
                              static_cast<uint32_t>(bytes.size()), cursor, mng_);
      }
    }
    // The temporary stream closes at the end of the statement, so the intact file is complete on
    // disk before the next file is damaged.
    std::ofstream(original, std::ios::binary) << intact;
  }
  EXPECT_GT(runs, 40);
}

/* Lookups and record loads on one thread while another loads the names of
 * records built from the same tables: both equal a run on one thread. */
TEST_F(SearchIndexRoundTripTest, LookupsBesideNameLoadsOnAnotherThread) {
  std::vector<std::wstring> keys;
  for (auto& [id, poi] : pois_)
    if (!poi.name.empty() && keys.size() < 120) keys.push_back(poi.name.substr(0, 3));
  auto lookups = [&]() {
    std::vector<std::set<uint32_t>> out;
    for (const std::wstring& k : keys) {
      CPoiIdList* list = reader_->GetCharIndexList(k.c_str());
      out.push_back(Items(list));
      delete list;
    }
    for (auto& [id, poi] : pois_) {
      CPoiObject o;
      // Adds the area as a set of one, so lookups and loads share one result list and compare in
      // order. A failed load gives 0.
      out.push_back({o.LoadPoiData(id, mng_) ? o.GetAreaField() : 0u});
    }
    return out;
  };
  auto names = [&]() {
    std::vector<std::wstring> out;
    for (auto& [id, poi] : pois_) {
      CPoiObject o;
      const bool loaded = o.LoadPoiData(id, mng_);
      // A record that fails to load or has no name still adds an entry, which keeps the positions
      // of two runs aligned.
      out.push_back(loaded && o.GetName() ? o.GetName() : L"-");
    }
    return out;
  };
  // The reference runs finish before the second thread starts. Each pass builds its own record
  // objects, so the later run has to load every name again.
  const auto lookupsAlone = lookups();
  const auto namesAlone = names();
  std::vector<std::wstring> namesBeside;
  // Only the other thread writes namesBeside, and it is read only after join, so the vector itself
  // needs no lock. The tables behind the manager are what the two threads share.
  std::thread other([&]() { namesBeside = names(); });
  const auto lookupsBeside = lookups();
  other.join();
  EXPECT_EQ(lookupsBeside, lookupsAlone);
  EXPECT_EQ(namesBeside, namesAlone);
}

}  // namespace
