// The class search screen: the recent searches (newest first, a chosen
// record moved to the top, deleting one or all after the question, the
// empty list, a damaged or reloaded history.dat), the class lists against
// a scan of the compiler's dump of the Liechtenstein set (petrol
// stations, exits of layers 17-19, towns), the name view, and screens
// destroyed while pages arrive.
#include "search/CClassSearchWnd.h"

#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <thread>

#include "CNameInputBtn.h"
#include "CQueryProxy.h"
#include "CResultListCtrl.h"
#include "SearchScreenTest.h"
#include "platform/Cp936.h"
#include "search/CPoiSearchWnd.h"
#include "search/CSearchDetailWnd.h"

namespace {

using nlohmann::json;

// The registered creator receives only the parent and the window type, so the category travels
// through this variable. Open sets it just before OpenWnd, and the creator reads it when it builds
// the screen.
int g_category = 0;

class ClassSearchTest : public searchtest::SearchScreenTest {
 protected:
  void SetUp() override {
    SearchScreenTest::SetUp();
    RegisterSearchDetailWnd();
    RegisterWndCreator(CClassSearchWnd::kType, [](CUWnd* p, int type) -> CBaseWnd* {
      return new CClassSearchWnd(p, type, g_category);
    });
  }
  // Opens the class screen over a screen of type 20, as a menu would. OpenWnd creates it and
  // SwitchToWnd makes it active. Returns null when a step fails, so callers assert before they use
  // it.
  CClassSearchWnd* Open(int category) {
    g_category = category;
    CBaseWnd* menu = Show<CBaseWnd>(20);
    if (!menu) return nullptr;
    menu->OpenWnd(CClassSearchWnd::kType, false);
    return dynamic_cast<CClassSearchWnd*>(menu->SwitchToWnd(CClassSearchWnd::kType, false));
  }
  // A key as the main frame delivers it: a screen closed by its own
  // handler goes once the dispatch ends.
  void Key(CUWnd* w, WPARAM key) {
    CWndMng::DispatchScope scope(*mng_);
    w->MessageProc(WM_KEYDOWN, key, 0);
    w->MessageProc(WM_KEYUP, key, 0);
  }
  // The first text of each row from top to bottom, so a comparison with a vector checks order as
  // well as content.
  static std::vector<std::wstring> Names(CClassSearchWnd* w) {
    std::vector<std::wstring> out;
    for (int i = 0; i < w->GetList()->GetCount(); ++i) out.push_back(w->GetList()->GetRow(i)->text[0]);
    return out;
  }
  // The latitude is the same for each record; name and longitude tell them apart in the file.
  static void AddRecord(const std::wstring& name, int x) {
    StUserWayPoint r;
    r.name = name;
    r.longitude = x;
    r.latitude = 4714000;
    History()->Add(&r);
  }
  // Pumps the GUI thread's messages until the list holds `rows` rows and
  // a little beyond (10 s of real time at most).
  void PumpUntil(CClassSearchWnd* w, int rows) {
    // The deadline only ends the wait and reports nothing itself. When rows are missing, the
    // caller's next check of the list fails.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (w->GetList()->GetCount() < rows && std::chrono::steady_clock::now() < end) {
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // About 50 ms more, so rows beyond the expected number get the chance to arrive and make the
    // caller's count or name check fail.
    for (int i = 0; i < 50; ++i) {
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
};

TEST_F(ClassSearchTest, RecentSearchesNewestFirstAndAChosenOneMovesToTheTop) {
  AddRecord(L"甲", 952000);
  AddRecord(L"乙", 952100);
  AddRecord(L"丙", 952200);
  CClassSearchWnd* w = Open(CClassSearchWnd::kCategoryHistory);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Names(w), (std::vector<std::wstring>{L"丙", L"乙", L"甲"}));
  for (const MenuItem& item : w->MenuItems()) EXPECT_EQ(item.disabled, 0) << item.commandId;

  // The selection starts on the newest row, so two steps down go from 丙 over 乙 to 甲, the oldest
  // and the one that has furthest to move.
  Key(w, VK_DOWN);
  Key(w, VK_DOWN);
  Key(w, VK_RETURN);
  ASSERT_EQ(ActiveType(), CSearchDetailWnd::kType);
  auto* detail = dynamic_cast<CSearchDetailWnd*>(frame_->GetActiveWnd());
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->GetList()->GetRow(0)->text[0], L"甲");
  // Choosing a record must reorder three places alike: the stored history, the rows of the screen
  // underneath and the record pointers that screen holds.
  const auto stored = Stored();
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[0].name, L"甲") << "now the newest";
  EXPECT_EQ(Names(w), (std::vector<std::wstring>{L"甲", L"丙", L"乙"}));
  ASSERT_EQ(w->GetRecords().size(), 3u);
  EXPECT_EQ(detail->GetRecord(), w->GetRecords()[0])
      << "the detail holds the moved copy, not the freed record";
  EXPECT_EQ(detail->GetRecord()->longitude, 952000);
  // Python prints the records in file order, which is oldest first, the reverse of the list. The
  // moved 甲 therefore stands last. The fields are latitude, longitude, id, road segment, phone,
  // name and address; 4294967295 is a segment with all bits set.
  EXPECT_EQ(PythonRecords(),
            "4714000|952100|0|4294967295||乙|\n4714000|952200|0|4294967295||丙|\n"
            "4714000|952000|0|4294967295||甲|");
}

TEST_F(ClassSearchTest, DeletingOneOrAllAfterTheQuestion) {
  AddRecord(L"甲", 952000);
  AddRecord(L"乙", 952100);
  AddRecord(L"丙", 952200);
  CClassSearchWnd* w = Open(CClassSearchWnd::kCategoryHistory);
  ASSERT_NE(w, nullptr);
  // One step down selects 乙, the middle record, so a deletion that took the first or the last one
  // would show.
  Key(w, VK_DOWN);

  // One answer is queued for one question. The next deletion queues none and goes through, so the
  // fixture's own answer confirms.
  answers_ = {MB_BUTTON_CANCEL};
  w->OnMenuCommand(CClassSearchWnd::kCmdDeleteOne);
  ASSERT_EQ(questions_.size(), 1u);
  EXPECT_EQ(questions_[0].title, L"最近查找");
  EXPECT_EQ(questions_[0].text, L"删除查找记录“乙”?") << "names the selected record";
  EXPECT_EQ(questions_[0].buttons, MB_BUTTON_OK | MB_BUTTON_CANCEL);
  EXPECT_EQ(Names(w).size(), 3u) << "cancel changes nothing";
  EXPECT_EQ(Stored().size(), 3u);

  w->OnMenuCommand(CClassSearchWnd::kCmdDeleteOne);
  EXPECT_EQ(Names(w), (std::vector<std::wstring>{L"丙", L"甲"}));
  EXPECT_EQ(w->GetRecords().size(), 2u);
  // The file loses exactly the middle record; the two others keep their oldest-first order.
  EXPECT_EQ(PythonRecords(), "4714000|952000|0|4294967295||甲|\n4714000|952200|0|4294967295||丙|");

  answers_ = {MB_BUTTON_CANCEL};
  w->OnMenuCommand(CClassSearchWnd::kCmdDeleteAll);
  // Three questions so far: the cancelled single deletion, the confirmed one and this cancelled
  // deletion of all. Index 2 is therefore the one that must name the two records left.
  ASSERT_EQ(questions_.size(), 3u);
  EXPECT_EQ(questions_[2].text, L"删除全部 2 条查找记录?");
  EXPECT_EQ(Names(w).size(), 2u);
  w->OnMenuCommand(CClassSearchWnd::kCmdDeleteAll);
  EXPECT_TRUE(Names(w).empty());
  EXPECT_TRUE(Stored().empty());
  EXPECT_EQ(w->GetList()->GetDone(), 1) << "the empty list shows 没有记录";
  EXPECT_FALSE(std::filesystem::exists(device_.Host(kHistory))) << "an empty list deletes the file";
  for (const MenuItem& item : w->MenuItems()) EXPECT_EQ(item.disabled, 1) << item.commandId;
  Key(w, VK_RETURN);
  EXPECT_EQ(ActiveType(), CClassSearchWnd::kType) << "choosing in the empty list does nothing";
  // With no row selected there is no record to name or delete; the command must leave the empty
  // list as it is.
  w->OnMenuCommand(CClassSearchWnd::kCmdDeleteOne);
  EXPECT_TRUE(Names(w).empty());
}

TEST_F(ClassSearchTest, HistoryFileReloadedAndDamaged) {
  AddRecord(L"甲", 952000);
  AddRecord(L"乙", 952100);
  const std::string before = FileBytes();
  // The header takes 256 bytes and each record 176, so two records make 608. The cut-off cases
  // below rely on these sizes.
  ASSERT_EQ(before.size(), 256u + 2 * 176);
  // A new start: the list reads the file again and writes nothing.
  History()->Init(L"\\ResidentFlash\\UserData\\UserPOI", L"history.dat", 50);
  CClassSearchWnd* w = Open(CClassSearchWnd::kCategoryHistory);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Names(w), (std::vector<std::wstring>{L"乙", L"甲"}));
  // Reading the history must not rewrite it; the comparison covers the whole file, header
  // included.
  EXPECT_EQ(FileBytes(), before);
  mng_->GoToPage(1, false);

  struct Case {
    const char* legend;
    std::string bytes;
  } const cases[] = {
      {"a header that promises two records over one", before.substr(0, 256 + 176)},
      {"shorter than a header", before.substr(0, 100)},
      {"garbage", std::string(600, '\xA5')},
  };
  // The first case keeps 432 bytes, a header and one whole record. The garbage has 600, enough for
  // a header and a record by size alone, so its content has to be what rules it out.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    device_.Put(kHistory, c.bytes);
    // The history lives in memory between screens; only another Init makes it read the bytes just
    // put on the device.
    History()->Init(L"\\ResidentFlash\\UserData\\UserPOI", L"history.dat", 50);
    w = Open(CClassSearchWnd::kCategoryHistory);
    ASSERT_NE(w, nullptr);
    // Damage empties the list as a whole: even the one complete record behind the header that
    // promises two is not shown.
    EXPECT_TRUE(Names(w).empty());
    EXPECT_EQ(FileBytes(), c.bytes) << "left on disk until the next write";
    // The next result shown starts a sound file.
    searchtest::FakeResult r;
    r.name = L"新";
    auto* detail = dynamic_cast<CSearchDetailWnd*>(w->OpenWnd(CSearchDetailWnd::kType, false));
    ASSERT_NE(detail, nullptr);
    // The result has to be set before the switch, because showing the screen is what writes the
    // record.
    detail->SetResult(4, &r);
    w->SwitchToWnd(CSearchDetailWnd::kType, false);
    EXPECT_EQ(PythonRecords(), "4714100|952100|321|4294967295||新|");
    mng_->GoToPage(1, false);
  }
}

// ---- The class lists against the dump

struct Poi {
  // Empty when the dump has no name at the POI's offset; expectSame treats such a POI separately.
  // The coordinates below are in 1e-5 degree, x the longitude and y the latitude.
  std::wstring name;
  int cls, x, y;
  std::string initials;
};

// Builds the expected lists from the dump alone, so the screen's own search code is checked
// against an independent scan. SetUp fills the three members and the tests filter them.
class ClassListTest : public ClassSearchTest {
 protected:
  void SetUp() override {
    ClassSearchTest::SetUp();
    std::ifstream in(std::string(CORVANE_TEST_SEARCH_LI) + "/dump.json");
    // Parsing without exceptions gives a discarded value for a file that is absent or broken. The
    // assertion then fails in SetUp, and the test body does not run.
    const json dump = json::parse(in, nullptr, false);
    ASSERT_FALSE(dump.is_discarded());
    const json& files = dump["files"];
    // POIs refer to names and initials by offset, so both maps must be complete before the layers
    // are read.
    std::map<uint32_t, std::wstring> names;
    std::map<uint32_t, std::string> initials;
    for (auto& e : files["map/data.p2"]["entries"])
      names[e[0].get<uint32_t>()] = platform::Utf8ToWide(e[1].get<std::string>());
    for (auto& e : files["map/data.p2"]["initials"]) initials[e[0].get<uint32_t>()] = e[1].get<std::string>();
    for (auto& s : files["map/data.p4"]["sections"])
      for (auto& l : s["layers"])
        for (auto& p : l["pois"]) {
          const uint32_t off = p["name"].get<uint32_t>(), letters = p["initials"].get<uint32_t>();
          // An offset that the maps do not hold gives an empty string; asking count first keeps
          // operator[] from adding an entry for it.
          pois_.push_back({names.count(off) ? names[off] : L"", p["class"].get<int>(), p["x"].get<int>(),
                           p["y"].get<int>(), initials.count(letters) ? initials[letters] : ""});
        }
    // Maps the code of a big class to the codes of its sub classes. A POI carries only the sub
    // class, so a category test looks up the POI's class in this set.
    for (auto& big : files["map/data.s1"]["classes"])
      for (auto& sub : big["subs"]) big_[big["code"].get<int>()].insert(sub[0].get<int>());
    for (auto& prov : files["map/data.s1"]["provinces"]) {
      std::wstring province = platform::Utf8ToWide(prov["name"].get<std::string>());
      // A province name of more than four letters is cut to its first two, so five letters become
      // two while four stay whole.
      if (province.size() > 4) province.resize(2);
      for (auto& city : prov["cities"]) {
        // Parts are joined with a hyphen and a space, the same mark the towns test searches for to
        // find the place name. A city is itself an entry, besides each of its subs.
        const std::wstring cityName =
            province + L"- " + platform::Utf8ToWide(city["name"].get<std::string>());
        towns_.insert(cityName);
        for (auto& sub : city["subs"])
          towns_.insert(cityName + L"- " + platform::Utf8ToWide(sub[1].get<std::string>()));
      }
    }
  }
  // Squared metres on the ground: the WGS 84 ellipsoid taken flat around
  // the two points' mean latitude (meridian and prime-vertical radii), as
  // the screen orders its rows.
  static double Dist2(int x, int y, sde::ST_GEO_PTXY p) {
    // The factor turns 1e-5 degree into radians. For example, 100 units of latitude are 0.001
    // degree, about 111 m here. The distance stays squared, since only the order and equality of
    // distances matter.
    const double rad = 3.14159265358979323846 / 180.0 * 1e-5, a = 6378137.0, f = 1 / 298.257223563;
    const double e2 = f * (2 - f), phi = (y + p.y) / 2.0 * rad, s = std::sin(phi);
    const double w = 1 - e2 * s * s, meridian = a * (1 - e2) / (w * std::sqrt(w)), vertical = a / std::sqrt(w);
    const double dx = (x - p.x) * rad * vertical * std::cos(phi), dy = (y - p.y) * rad * meridian;
    return dx * dx + dy * dy;
  }
  // The first page the screen must list: names nearest first, the last
  // distance's ties all allowed.
  std::vector<Poi> Nearest(const std::function<bool(const Poi&)>& keep, sde::ST_GEO_PTXY near) const {
    std::vector<Poi> out;
    for (const Poi& p : pois_)
      if (keep(p)) out.push_back(p);
    // The sort is stable, so POIs at equal distance stay in dump order. The screen may order them
    // otherwise, which is why callers compare them as groups.
    std::stable_sort(out.begin(), out.end(), [&](const Poi& a, const Poi& b) {
      return Dist2(a.x, a.y, near) < Dist2(b.x, b.y, near);
    });
    // All kept POIs are returned, not just a page; a caller that needs the limit of 50 rows
    // applies it itself.
    return out;
  }

  std::vector<Poi> pois_;
  std::map<int, std::set<int>> big_;
  // Full names of the form province, city and sub, sorted and without duplicates.
  std::set<std::wstring> towns_;
};

TEST_F(ClassListTest, ClassesListTheNearestPageOfTheirRecordsAtOnce) {
  // The screen measures from the global reference point, so the same point must go to Nearest, and
  // it must be set before the screen opens.
  const sde::ST_GEO_PTXY ref{952100, 4714100};
  g_searchRefPt = ref;
  struct Case {
    const char* legend;
    int category;
    std::function<bool(const Poi&)> keep;
  } const cases[] = {
      {"加油站: big class 16", 7, [this](const Poi& p) { return big_[16].count(p.cls) != 0; }},
      {"出口: layers 17, 18 and 19", 8, [](const Poi& p) { return p.cls >= 17 && p.cls <= 19; }},
      {"餐饮: big class 14", 4, [this](const Poi& p) { return big_[14].count(p.cls) != 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const std::vector<Poi> want = Nearest(c.keep, ref);
    // The first page holds at most 50 rows: 120 matching POIs give 50, while 12 give 12.
    const size_t n = std::min<size_t>(want.size(), 50);
    CClassSearchWnd* w = Open(c.category);
    ASSERT_NE(w, nullptr);
    PumpUntil(w, static_cast<int>(n));
    ASSERT_EQ(static_cast<size_t>(w->GetList()->GetCount()), n);
    // Same names in the same order; among equal distances any order.  An
    // unnamed POI shows its class name: a row with a text that no named
    // POI of its distance has stands for it.
    std::multiset<std::wstring> got, expected;
    // Compares one group of equally distant rows. Say the dump has A and one unnamed POI and the
    // screen shows A and 加油站: A occurs equally often on both sides and stays, 加油站 has no named
    // partner and is removed for the unnamed one, and the rest must match. The first parameter is
    // a copy because the loop erases from it.
    auto expectSame = [](std::multiset<std::wstring> shown, const std::multiset<std::wstring>& names,
                         const std::string& where) {
      std::multiset<std::wstring> named = names;
      size_t unnamed = named.erase(L"");
      // Stops once each unnamed POI has its row. Further rows without a partner stay in the set
      // and fail the comparison.
      for (auto it = shown.begin(); it != shown.end() && unnamed > 0;) {
        if (!it->empty() && named.count(*it) < shown.count(*it)) {
          // Only one copy goes at a time, and erase already gives the next position, so the step
          // forward belongs to the other branch alone.
          it = shown.erase(it);
          --unnamed;
        } else {
          ++it;
        }
      }
      EXPECT_EQ(shown, named) << where;
      EXPECT_EQ(unnamed, 0u) << where << ": an unnamed POI without its class name";
    };
    // No squared distance is negative, so the first row always opens a new group; the comparison
    // made then is of two empty sets.
    double last = -1;
    for (size_t i = 0; i < n; ++i) {
      const double d = Dist2(want[i].x, want[i].y, ref);
      // Exact comparison is intended: POIs at the same point run through the same arithmetic and
      // get identical values. A change of distance closes the group before it.
      if (d != last) {
        expectSame(got, expected, "up to row " + std::to_string(i));
        got.clear();
        expected.clear();
        last = d;
      }
      got.insert(w->GetList()->GetRow(static_cast<int>(i))->text[0]);
      expected.insert(want[i].name);
    }
    // When row 51 is as far away as row 50, the page ends inside a tie. If rows 49 to 52 were
    // equally far, the screen could show any two of those four, so the last group is not compared.
    const bool tieAtCut = n == 50 && want.size() > 50 && Dist2(want[50].x, want[50].y, ref) == last;
    if (!tieAtCut) expectSame(got, expected, "the last rows");
    mng_->GoToPage(1, false);
  }
  // The reference point is global and would otherwise carry over into later tests.
  g_searchRefPt = sde::ST_GEO_PTXY{0, 0};
}

TEST_F(ClassListTest, TownsListEveryTownAndTheirNameViewHasNoInitialsButton) {
  CClassSearchWnd* w = Open(CClassSearchWnd::kCategoryTowns);
  ASSERT_NE(w, nullptr);
  PumpUntil(w, static_cast<int>(towns_.size()));
  const auto names = Names(w);
  // A town row names the place first (what it lies in is its second line).
  auto place = [](const std::wstring& full) {
    // The last joint counts: from "A- B- C" this takes "C", skipping the two characters of the
    // mark.
    const size_t joint = full.rfind(L"- ");
    return joint == std::wstring::npos ? full : full.substr(joint + 2);
  };
  // Places in different cities can share a name, so sets are compared; neither row order nor
  // repeats matter here.
  std::set<std::wstring> places;
  for (const std::wstring& town : towns_) places.insert(place(town));
  EXPECT_EQ(std::set<std::wstring>(names.begin(), names.end()), places);

  w->OnMenuCommand(CClassSearchWnd::kCmdByName);
  EXPECT_TRUE(w->IsInputShown());
  // Towns are searched by name only, so the name field takes the focus that the initials button
  // gets in the last part of this test.
  EXPECT_EQ(w->GetInitialsButton()->GetStateVisable(), 0);
  EXPECT_EQ(w->GetNameField()->GetStateVisable(), 1);
  EXPECT_EQ(w->GetList()->GetStateVisable(), 0);
  EXPECT_EQ(w->GetActiveControl(), w->GetNameField());
  // "查找" with no name starts nothing.
  w->SetActiveControl(w->GetSearchButton(), 0);
  Key(w, VK_RETURN);
  EXPECT_TRUE(w->IsInputShown());
  EXPECT_EQ(Names(w), names);
  // F3 goes back to the list, not out of the screen.
  w->MessageProc(WM_KEYUP, VK_F3, 0);
  EXPECT_FALSE(w->IsInputShown());
  EXPECT_EQ(w->GetList()->GetStateVisable(), 1);
  EXPECT_EQ(ActiveType(), CClassSearchWnd::kType);

  // A name: the one town of it.
  const std::wstring one = towns_.rbegin()->substr(towns_.rbegin()->rfind(L' ') + 1);
  w->OnMenuCommand(CClassSearchWnd::kCmdByName);
  w->GetNameField()->SetText(one.c_str());
  w->SetActiveControl(w->GetSearchButton(), 0);
  Key(w, VK_RETURN);
  EXPECT_FALSE(w->IsInputShown());
  PumpUntil(w, 1);
  EXPECT_EQ(Names(w), std::vector<std::wstring>{place(*towns_.rbegin())});

  mng_->GoToPage(1, false);
  w = Open(5 + 13);  // "其他"
  ASSERT_NE(w, nullptr);
  w->OnMenuCommand(CClassSearchWnd::kCmdByName);
  EXPECT_EQ(w->GetInitialsButton()->GetStateVisable(), 1);
  // Outside the towns the view offers initials and starts on their button; the quick-spell test
  // relies on this focus.
  EXPECT_EQ(w->GetActiveControl(), w->GetInitialsButton());
}

// Screens left while pages arrive: no late progress message reaches a
// destroyed screen (the sanitizers watch), and the next screen's list is
// its own.
TEST_F(ClassListTest, ScreensDestroyedWhilePagesArrive) {
  // The fixed seed repeats the same waits and choices on each run, though the thread timing still
  // varies.
  std::mt19937 rng(105);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    CClassSearchWnd* w = Open(round % 2 ? 4 : 8);
    ASSERT_NE(w, nullptr);
    const int waitMs = static_cast<int>(rng() % 6);
    std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    // Waits of 0 to 5 ms and a pump in only some rounds leave the screen at different stages:
    // before a page came, with messages still queued, or with rows already shown.
    if (rng() % 2) Pump();
    mng_->GoToPage(1, false);
    // Delivers whatever is still queued for the screen just closed, while no new screen is open to
    // take it.
    Pump();
  }
  CClassSearchWnd* w = Open(8);
  ASSERT_NE(w, nullptr);
  const auto want = Nearest([](const Poi& p) { return p.cls >= 17 && p.cls <= 19; }, sde::ST_GEO_PTXY{0, 0});
  PumpUntil(w, static_cast<int>(std::min<size_t>(want.size(), 50)));
  // Rows left over from the twelve earlier screens would raise this count.
  EXPECT_EQ(static_cast<size_t>(w->GetList()->GetCount()), std::min<size_t>(want.size(), 50));
}

// Initials handed over by the quick-spell screen: the class's records
// whose initials hold them, and the quick-spell screen closed.
TEST_F(ClassListTest, InitialsFromTheQuickSpellScreenNarrowTheClass) {
  const sde::ST_GEO_PTXY ref{952100, 4714100};
  g_searchRefPt = ref;
  auto petrol = [this](const Poi& p) { return big_[16].count(p.cls) != 0; };
  std::string key;
  // The last petrol station with at least two initials supplies the key, so at least one record is
  // sure to match.
  for (const Poi& p : pois_)
    if (petrol(p) && p.initials.size() >= 2) key = p.initials.substr(0, 2);
  ASSERT_FALSE(key.empty());
  // The key may stand anywhere in the initials: "AB" matches "CABD" as well as "ABC".
  const std::vector<Poi> want =
      Nearest([&](const Poi& p) { return petrol(p) && p.initials.find(key) != std::string::npos; }, ref);
  CClassSearchWnd* w = Open(7);
  ASSERT_NE(w, nullptr);
  PumpUntil(w, 1);
  w->OnMenuCommand(CClassSearchWnd::kCmdByName);
  ASSERT_EQ(w->GetActiveControl(), w->GetInitialsButton());
  Key(w, VK_RETURN);
  ASSERT_EQ(ActiveType(), 25) << "the quick-spell screen";
  CUWnd* spell = frame_->GetActiveWnd();
  const std::wstring letters(key.begin(), key.end());
  // Plays the quick-spell screen's part by building its notice by hand. The last field is a bare
  // pointer into the letters, so that string must live until OnNotify returns.
  TNotifyMessage chosen{NM_INITIALS_CHOSEN, spell->GetWidgetID(), reinterpret_cast<uintptr_t>(spell),
                        reinterpret_cast<uintptr_t>(letters.c_str())};
  {
    // The handler closes the quick-spell screen. The scope puts off its destruction until the call
    // is over, so the active screen is checked only after the block.
    CWndMng::DispatchScope scope(*mng_);
    w->OnNotify(&chosen);
  }
  EXPECT_EQ(ActiveType(), CClassSearchWnd::kType);
  EXPECT_FALSE(w->IsInputShown());
  PumpUntil(w, static_cast<int>(want.size()));
  // Multisets ignore the order of equally distant rows but still count stations that share a name.
  std::multiset<std::wstring> got, expected;
  for (const std::wstring& n : Names(w)) got.insert(n);
  for (const Poi& p : want) expected.insert(p.name);
  EXPECT_EQ(got, expected) << key;
  g_searchRefPt = sde::ST_GEO_PTXY{0, 0};
}

}  // namespace
