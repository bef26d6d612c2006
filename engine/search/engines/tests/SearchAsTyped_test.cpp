/*
 * SearchAsTyped_test.cpp — what a user types finds what is on the sign: a
 * small compiled set (tests/data/names-fixture.json: two-word names,
 * umlauts and ß, one-word names, a word only inside another) searched by
 * name in any case and without accents, by words and by one letter of
 * initials; a damaged search file named instead of an empty answer; and on
 * the Liechtenstein set the ten nearest POIs against a geodesic scan.
 */
#include <GeographicLib/Geodesic.hpp>

#include <cwctype>
#include <random>

#include "platform/DamagedFiles.h"

#include "search/engines/CFixedFileEngine.h"
#include "search/engines/tests/EnginesTestSupport.h"

namespace enginestest {
namespace {

const std::string kFixtureArgs =
    "--profile li --input " + std::string(CORVANE_SOURCE_DIR) + "/engine/search/engines/tests/data/names-fixture.json";

/* The names of the files reported damaged since the last call. */
std::vector<std::string> ToldFiles() {
  std::vector<std::string> out;
  for (const platform::damaged::Report& r : platform::damaged::Take()) {
    const std::string path = platform::WideToUtf8(r.path);
    out.push_back(path.substr(path.find_last_of("\\/") + 1));
  }
  return out;
}

std::string FixtureMap() { return platform::testing::CompiledMapSet(kFixtureArgs, "names-fixture") + "/map"; }

class SearchAsTypedTest : public CompiledSetTest {
 public:
  SearchAsTypedTest()
      : CompiledSetTest("astyped", FixtureMap(), platform::testing::CompiledMapDump(kFixtureArgs), 12) {}

  /* The names a search delivers, in order, all pages. */
  std::vector<std::wstring> Names(const std::function<void(CQueryMng&)>& setup) {
    TaskRun run = Start([&](CQueryMng& q) {
      q.SetQueryPoiAndRoad(true);  // the POIs alone: no road, crossing or house-number records
      q.SetQueryPoiAndARC(true);
      q.SetQueryPoiAndHouseNumber(true);
      q.SetAnearPt(sde::ST_GEO_PTXY{952000, 4712000});
      setup(q);
    });
    std::vector<std::wstring> out;
    for (IQueryResultObject* r : run.results) out.push_back(r->GetName() ? r->GetName() : L"");
    Stop(run);
    return out;
  }
};

TEST_F(SearchAsTypedTest, ANameIsFoundFirstInAnyCaseAndWithoutItsAccents) {
  const struct {
    const wchar_t* typed;
    const wchar_t* first;
  } cases[] = {
      {L"Gasthof Adler", L"Gasthof Adler"},  // two words: the name, not its words taken apart
      {L"gasthof adler", L"Gasthof Adler"},
      {L"GASTHOF ADLER", L"Gasthof Adler"},
      {L"Park-Hotel Sonnenhof", L"Park-Hotel Sonnenhof"},
      {L"schloss gutenberg", L"Schloss Gutenberg"},
      {L"Triesen Post", L"Triesen Post"},
      {L"Mühle", L"Mühle"},  // the whole name before a nearer "Mühle Mettler"
      {L"muhle", L"Mühle"},
      {L"MÜHLE", L"Mühle"},
      {L"backerei muller", L"Bäckerei Müller"},
      {L"grosser stein", L"Großer Stein"},  // ß typed as ss
      {L"Mittagspitze", L"Mittagspitze"},
  };
  for (const auto& c : cases) {
    const std::vector<std::wstring> got = Names([&](CQueryMng& q) { q.SetQueryMatchText(c.typed); });
    ASSERT_FALSE(got.empty()) << platform::WideToUtf8(c.typed);
    EXPECT_EQ(platform::WideToUtf8(got[0]), platform::WideToUtf8(c.first)) << platform::WideToUtf8(c.typed);
  }
  // A word of a name finds every name holding it, first the nearer.
  EXPECT_EQ(Names([](CQueryMng& q) { q.SetQueryMatchText(L"adler"); }),
            (std::vector<std::wstring>{L"Adlerhorst Gasthof", L"Gasthof Adler"}));
}

TEST_F(SearchAsTypedTest, TheWordSearchMatchesTheStartsOfWords) {
  // "ag" starts the word "AG" only; "Tagblatt Verlag" and "Mittagspitze" hold its letters elsewhere.
  EXPECT_EQ(Names([](CQueryMng& q) { q.SetQuerySeveralWords(L"ag"); }), (std::vector<std::wstring>{L"Volksbank AG"}));
  EXPECT_EQ(Names([](CQueryMng& q) { q.SetQuerySeveralWords(L"MUH ME"); }),
            (std::vector<std::wstring>{L"Mühle Mettler"}));
  EXPECT_TRUE(Names([](CQueryMng& q) { q.SetQuerySeveralWords(std::wstring(200, L'x').c_str()); }).empty());
}

TEST_F(SearchAsTypedTest, OneLetterOfInitialsListsTheOneWordNamesFirst) {
  // Initials M: "Mittagspitze" and "Mühle" (M alone: ü goes on the word),
  // nearest first, then "Mühle Mettler" (MM).
  const std::vector<std::wstring> m = Names([](CQueryMng& q) { q.SetQueryJianPin(L"m"); });
  EXPECT_EQ(m, (std::vector<std::wstring>{L"Mittagspitze", L"Mühle", L"Mühle Mettler"}));
  // A name that starts with an accented letter has its base letter as initial.
  const struct {
    const wchar_t* typed;
    std::vector<std::wstring> names;
  } accented[] = {{L"O", {L"Ölberg"}}, {L"Ö", {L"Ölberg"}}, {L"e", {L"Élan Sport"}}, {L"ES", {L"Élan Sport"}}};
  for (const auto& c : accented)
    EXPECT_EQ(Names([&](CQueryMng& q) { q.SetQueryJianPin(c.typed); }), c.names) << platform::WideToUtf8(c.typed);
  // Every name is reached by its first initial alone.
  for (const auto& [id, r] : records_) {
    if (r.cls >= 253 || r.initials.empty()) continue;
    const std::wstring letter(1, static_cast<wchar_t>(r.initials[0]));
    const std::vector<std::wstring> got = Names([&](CQueryMng& q) { q.SetQueryJianPin(letter.c_str()); });
    EXPECT_NE(std::find(got.begin(), got.end(), r.name), got.end()) << platform::WideToUtf8(r.name);
  }
}

TEST_F(SearchAsTypedTest, ADamagedSearchFileIsNamedNeverAnEmptyAnswer) {
  const std::string map = device_.Host("SDMMC/Map");
  // Every search table cut in half, or by its last byte, is named when the
  // set opens (measured against what its head points at) and listed among
  // the damaged files.  Tables that cannot load fail every task; index
  // lists cut off leave the rest searchable.  A table of divisions or
  // centres far larger than its head says is refused unread.  Centres that
  // read record by record but do not fit the divisions (one missing, all
  // overwritten, one off the set) and a divisions list that starts in the
  // table's head are named too.
  enum Damage { kHalf, kLastByte, kGrown, kLastRecord, kScrambled, kCentreOff, kProvincesAtZero };
  const struct {
    const char* file;
    Damage damage;
    bool failsTasks;
  } cases[] = {
      {"data.s1", kHalf, true},       {"data.s1", kLastByte, true},    {"data.s1", kGrown, true},
      {"data.s1", kProvincesAtZero, true},
      {"data.a1", kLastByte, true},   {"data.a1", kGrown, true},       {"data.a1", kLastRecord, false},
      {"data.a1", kScrambled, false}, {"data.a1", kCentreOff, false},  {"data.c1", kHalf, true},
      {"data.c1", kLastByte, true},   {"data.p1", kHalf, false},       {"data.p1", kLastByte, false},
      {"data.p3", kHalf, false},      {"data.p3", kLastByte, false},   {"data.p5", kHalf, false},
      {"data.p5", kLastByte, false},  {"data.p6", kHalf, false},       {"data.p6", kLastByte, false},
      {"data.r3", kHalf, false},      {"data.r3", kLastByte, false},
  };
  const char* const legends[] = {"cut in half",
                                 "without its last byte",
                                 "grown to 8 MB",
                                 "without its last record (the one municipality's centre)",
                                 "overwritten with random bytes of its size",
                                 "with the municipality's centre off the set",
                                 "with its province list at 0"};
  auto damaged = [](std::string bytes, Damage damage) {
    auto put32 = [&bytes](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
    };
    switch (damage) {
      case kHalf: return bytes.substr(0, bytes.size() / 2);
      case kLastByte: return bytes.substr(0, bytes.size() - 1);
      case kGrown: return bytes + std::string((8u << 20) - bytes.size(), '\0');
      case kLastRecord: return bytes.substr(0, bytes.size() - 12);
      case kScrambled: {
        std::mt19937 random(125);
        for (char& b : bytes) b = static_cast<char>(random());
        return bytes;
      }
      case kCentreOff: put32(bytes.size() - 8, 0); return bytes;  // the last record's longitude
      case kProvincesAtZero: put32(6, 0); return bytes;
    }
    return bytes;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + legends[c.damage]);
    const std::string path = map + "/" + c.file;
    const std::string whole = compiledset::ReadFile(path);
    platform::damaged::Clear();
    ReplaceMapFile(c.file, damaged(whole, c.damage));
    EXPECT_STREQ(q_->GetDamagedSearchFile(), c.file);
    EXPECT_EQ(ToldFiles(), std::vector<std::string>{c.file});
    TaskRun run = Start([](CQueryMng& q) { q.SetQueryMatchText(L"Gasthof"); });
    if (c.failsTasks) {
      EXPECT_EQ(run.task, nullptr);
      EXPECT_EQ(run.end, static_cast<uint32_t>(sde::EN_QUERY_FAILED)) << "a failure, not \"nothing found\"";
    } else {
      EXPECT_NE(run.end, 99u) << "the task ends";
    }
    Stop(run);
    platform::damaged::Clear();
    ReplaceMapFile(c.file, whole);
    EXPECT_STREQ(q_->GetDamagedSearchFile(), "");
    EXPECT_TRUE(ToldFiles().empty());
  }
  EXPECT_EQ(Names([](CQueryMng& q) { q.SetQueryMatchText(L"Gasthof Adler"); }).size(), 1u);
}

/* The Liechtenstein set of the search index tests (the demo set). */
class DemoSetTest : public CompiledSetTest {
 public:
  DemoSetTest()
      : CompiledSetTest("demoset", std::string(CORVANE_TEST_SEARCH_LI) + "/out/map",
                        std::string(CORVANE_TEST_SEARCH_LI) + "/dump.json", 600) {}

  /* The names of every result of a POI search (no road, crossing or
   * house-number records), in order. */
  std::vector<std::wstring> Names(const std::function<void(CQueryMng&)>& setup, sde::ST_GEO_PTXY near) {
    TaskRun run = Start([&](CQueryMng& q) {
      q.SetQueryPoiAndRoad(true);
      q.SetQueryPoiAndARC(true);
      q.SetQueryPoiAndHouseNumber(true);
      q.SetAnearPt(near);
      setup(q);
    });
    std::vector<std::wstring> out;
    for (IQueryResultObject* r : run.results) out.push_back(r->GetName() ? r->GetName() : L"");
    Stop(run);
    return out;
  }
};

TEST_F(DemoSetTest, EveryPoiIsFoundFirstByItsNameInAnyCaseAndWithPlainLetters) {
  const sde::ST_GEO_PTXY vaduz = {952100, 4714000};
  std::set<std::wstring> names;
  for (const auto& [id, r] : records_)
    if (r.cls < 253 && !r.name.empty()) names.insert(r.name);
  ASSERT_GT(names.size(), 300u);
  int failures = 0;
  for (const std::wstring& name : names) {
    std::wstring lower, upper;
    for (wchar_t c : name) {
      lower += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
      upper += static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    }
    for (const std::wstring& typed : {lower, upper, sde::FoldText(name.c_str())}) {
      const std::vector<std::wstring> got = Names([&](CQueryMng& q) { q.SetQueryMatchText(typed.c_str()); }, vaduz);
      // The same name (two records may differ by a trailing space only).
      const bool first = !got.empty() && sde::CFixedFileEngine::FoldPhrase(got[0].c_str()) ==
                                             sde::CFixedFileEngine::FoldPhrase(name.c_str());
      EXPECT_TRUE(first) << platform::WideToUtf8(typed) << " gives " << (got.empty() ? "nothing" : platform::WideToUtf8(got[0]));
      failures += !first;
      if (failures > 10) return;
    }
  }
}

TEST_F(DemoSetTest, EveryPoiIsReachedByItsInitialsAndByItsFirstInitialAlone) {
  std::map<char, std::set<std::wstring>> byLetter;
  std::set<std::string> keys;
  int accented = 0;
  for (const auto& [id, r] : records_) {
    if (r.name.empty()) continue;
    // A name that starts with a Latin letter, accented or not, has that
    // letter's base letter as its first initial ("Äule…" by A), road
    // records' names included; a POI's is found by it.
    wchar_t folded[2];
    const wchar_t first = r.name[0];
    const bool latin = ((first >= L'A' && first <= L'Z') || (first >= L'a' && first <= L'z') ||
                        (first >= 0xC0 && first <= 0x17F && first != 0xD7 && first != 0xF7)) &&
                       sde::FoldChar(first, folded) > 0;
    if (latin) {
      const char letter = static_cast<char>(std::towupper(static_cast<wint_t>(folded[0])));
      EXPECT_EQ(r.initials.substr(0, 1), std::string(1, letter)) << platform::WideToUtf8(r.name);
      if (r.cls < 253) byLetter[letter].insert(r.name);
      accented += first >= 0xC0;
    }
    if (r.cls >= 253 || r.initials.empty()) continue;
    byLetter[r.initials[0]].insert(r.name);
    keys.insert(r.initials.substr(0, 4));
  }
  EXPECT_GT(accented, 0) << "the set has names that start with an accented letter";
  const sde::ST_GEO_PTXY vaduz = {952100, 4714000};
  for (const auto& [letter, want] : byLetter) {
    const std::wstring key(1, static_cast<wchar_t>(letter));
    const std::vector<std::wstring> got = Names([&](CQueryMng& q) { q.SetQueryJianPin(key.c_str()); }, vaduz);
    const std::set<std::wstring> found(got.begin(), got.end());
    for (const std::wstring& name : want) EXPECT_TRUE(found.count(name)) << letter << " " << platform::WideToUtf8(name);
  }
  for (const std::string& key : keys) {
    if (key.size() < 2) continue;
    const std::vector<std::wstring> got =
        Names([&](CQueryMng& q) { q.SetQueryJianPin(std::wstring(key.begin(), key.end()).c_str()); }, vaduz);
    EXPECT_FALSE(got.empty()) << key;
  }
}

TEST_F(DemoSetTest, TheTenNearestPoisInGeodesicOrder) {
  const GeographicLib::Geodesic& wgs84 = GeographicLib::Geodesic::WGS84();
  auto metres = [&](sde::ST_GEO_PTXY a, int x, int y) {
    double s = 0;
    wgs84.Inverse(a.y * 1e-5, a.x * 1e-5, y * 1e-5, x * 1e-5, s);
    return s;
  };
  // Near points spread over the set: every 61st POI.
  int checked = 0;
  size_t i = 0;
  for (auto it = records_.begin(); it != records_.end(); ++it, ++i) {
    if (i % 61 != 0 || it->second.cls >= 253) continue;
    const sde::ST_GEO_PTXY near = {it->second.x + 1700, it->second.y - 900};
    std::vector<std::pair<double, std::string>> scan;
    for (const auto& [id, r] : records_)
      if (r.cls < 253) scan.emplace_back(metres(near, r.x, r.y), KeyOf(r));
    std::sort(scan.begin(), scan.end());
    TaskRun run = Start(
        [&](CQueryMng& q) {
          q.SetQueryAllText();
          q.SetQueryPoiAndRoad(true);
          q.SetQueryPoiAndARC(true);
          q.SetQueryPoiAndHouseNumber(true);
          q.SetAnearPt(near);
        },
        10);
    ASSERT_GE(run.results.size(), 10u);
    for (size_t k = 0; k < 10; ++k) {
      const double got = metres(near, run.results[k]->GetGeoPtXy().x, run.results[k]->GetGeoPtXy().y);
      // The k-th nearest by the geodesic (a tie of a few millimetres either way).
      EXPECT_NEAR(got, scan[k].first, 0.005) << "rank " << k << " " << KeyOf(run.results[k]) << " want " << scan[k].second;
    }
    Stop(run);
    ++checked;
  }
  EXPECT_GE(checked, 8);
}

// The intact word index with 104 bytes 0xFF put into it at places spread
// over the file: every search by one letter of initials, by name and by
// words ends without reading outside what it indexes (the sanitizers watch),
// and a list that points past the POI records names the file damaged and
// gives that search nothing.
TEST_F(DemoSetTest, AWordIndexWithBytesInsertedIsNamedDamagedAndNeverReadOutside) {
  const std::string whole = compiledset::ReadFile(device_.Host("SDMMC/Map/data.r3"));
  ASSERT_GT(whole.size(), 4096u);
  int named = 0;
  const int kPlaces = 12;
  for (int k = 1; k <= kPlaces; ++k) {
    const size_t at = whole.size() * k / (kPlaces + 1);
    SCOPED_TRACE(at);
    std::string bytes = whole;
    bytes.insert(at, 104, '\xFF');
    ReplaceMapFile("data.r3", bytes);
    for (wchar_t letter = L'A'; letter <= L'Z'; ++letter) {
      const wchar_t key[2] = {letter, 0};
      IQueryResultObject* node = nullptr;
      q_->JpIndexReQuery(key, node);
      q_->JpIndexRelease(node);
      Names([&](CQueryMng& q) { q.SetQueryJianPin(key); }, {952100, 4714000});
    }
    Names([](CQueryMng& q) { q.SetQueryMatchText(L"Vaduz"); }, {952100, 4714000});
    Names([](CQueryMng& q) { q.SetQuerySeveralWords(L"va"); }, {952100, 4714000});
    const std::string file = q_->GetDamagedSearchFile();
    EXPECT_TRUE(file.empty() || file == "data.r3") << file;
    named += file == "data.r3";
  }
  EXPECT_GT(named, 0) << "no place found damaged: the check would never run";
  ReplaceMapFile("data.r3", whole);
  EXPECT_STREQ(q_->GetDamagedSearchFile(), "");
}

}  // namespace
}  // namespace enginestest
