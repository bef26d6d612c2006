// The module hub and the additional maps over recording fakes of the
// engine's terrain functions, the search manager's place names, the history
// list's owner and the map views: shutdown order, the stored extra-map
// choice at engine start, addresses, the city of the last position and the
// free-space threshold.
#include "CMainGroup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "CAdditionMap.h"
#include "CControlCenter.h"
#include "CUserPointData.h"
#include "control/tests/ControlTestSupport.h"
#include "platform/Files.h"

namespace {

using controltest::ControlTest;

const char kConfig[] = "ResidentFlash/UserData/Config/Config.xml";

// ---- Recording fakes ----------------------------------------------------

std::vector<std::string> g_calls;
// The position in this vector is the terrain index that the four functions below work with.
std::vector<std::string> g_terrainNames;
std::map<int, int> g_shown;

// The terrain functions with the engine's contracts over g_terrainNames.
int FakeCount() { return static_cast<int>(g_terrainNames.size()); }
// The size counts the closing NUL, so a name as long as the buffer is refused and nothing is
// written. at() throws on a bad index, so CAdditionMap has to reject such an index before it calls
// this.
int FakeName(int i, char* buffer, int size) {
  const std::string& name = g_terrainNames.at(i);
  if (name.size() >= static_cast<size_t>(size)) return 0;
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  return 1;
}
int FakeShow(int i, int show) {
  g_shown[i] = show;
  g_calls.push_back("show " + std::to_string(i) + "=" + std::to_string(show));
  return 1;
}
// Matches the whole name, case included, and leaves the index untouched when nothing is found.
int FakeFind(const char* name, int& index) {
  for (size_t i = 0; i < g_terrainNames.size(); ++i) {
    if (g_terrainNames[i] == name) {
      index = static_cast<int>(i);
      return 1;
    }
  }
  return 0;
}
const ST_ADDITION_MAP_FUNCS kTerrain = {FakeCount, FakeName, FakeShow, FakeFind};

// Place names: sub-city 7 lies in city 70 of province 700; names by id.
std::map<int, const char*> g_subNames, g_cityNames, g_provNames;
// The fakes are plain function pointers made from lambdas without captures, so what a test wants
// to set or inspect has to be global.
int g_subAtPoint = 7;
sde::ST_GEO_PTXY g_askedPoint;
// An id without an entry and an entry holding null both come back as null, so a test can express a
// missing name either way.
const char* Lookup(std::map<int, const char*>& m, int id) {
  auto it = m.find(id);
  return it == m.end() ? nullptr : it->second;
}
// The parents are computed, not looked up: sub-city 7 gives city 70, which gives province 700, and
// the last function turns city 70 into 7001. A missing name therefore does not break the chain to
// the names above it.
const ST_PLACE_NAME_FUNCS kPlaces = {
    [](const sde::ST_GEO_PTXY& p) {
      g_askedPoint = p;
      return g_subAtPoint;
    },
    [](int id) { return Lookup(g_subNames, id); },
    [](int id) { return Lookup(g_cityNames, id); },
    [](int id) { return Lookup(g_provNames, id); },
    [](int sub) { return sub * 10; },
    [](int city) { return city * 10; },
    [](int city) { return city * 100 + 1; },
};

// Stands behind a CUserHistoryManager pointer only as an address. No member may be called through
// that pointer; it can only be handed back to the functions below, and the last of them deletes it
// under its true type.
struct FakeHistory {};
std::wstring g_historyArgs;
const ST_HISTORY_FUNCS kHistory = {
    []() -> CUserHistoryManager* {
      g_calls.push_back("history create");
      return reinterpret_cast<CUserHistoryManager*>(new FakeHistory());
    },
    [](CUserHistoryManager*, const wchar_t* folder, const wchar_t* name, int max) {
      // The three arguments are joined with bars so that one comparison checks them all.
      g_historyArgs = std::wstring(folder) + L"|" + name + L"|" + std::to_wstring(max);
      return 1;
    },
    [](CUserHistoryManager* list) {
      g_calls.push_back("history destroy");
      delete reinterpret_cast<FakeHistory*>(list);
    },
};

// The rows are indexed by the slot value, so their order must follow EnMainGroupModule. The third
// row has no redraw function, which makes the hub prove that it skips a null entry.
ST_MAINGROUP_MODULE Recorder(EnMainGroupModule slot) {
  static const ST_MAINGROUP_MODULE kTable[] = {
      {[] { g_calls.push_back("navi redraw"); }, [] { g_calls.push_back("navi release"); }},
      {[] { g_calls.push_back("brow redraw"); }, [] { g_calls.push_back("brow release"); }},
      {nullptr, [] { g_calls.push_back("route release"); }},
  };
  return kTable[slot];
}

uint64_t g_freeBytes;
int g_queryOk;
std::wstring g_volume;
// On failure the output stays unwritten, so the caller has to decide by the result and not by the
// byte count.
int FakeVolume(const wchar_t* volume, uint64_t& freeBytes) {
  g_volume = volume;
  if (g_queryOk) freeBytes = g_freeBytes;
  return g_queryOk;
}

// Gives each test empty recordings and takes the hub and its registrations down again, since both
// the recordings and the registered functions outlive a single test.
class MainGroupTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    g_calls.clear();
    g_terrainNames.clear();
    g_shown.clear();
    g_subNames.clear();
    g_cityNames.clear();
    g_provNames.clear();
    g_subAtPoint = 7;
    g_historyArgs.clear();
  }
  void TearDown() override {
    // The hub goes first, while the module and history functions are still registered, because
    // releasing it calls them. Clearing the tables before this would leave a history list made by
    // the fake without its own destroy function.
    CMainGroup::ReleaseMainGroup();
    for (int s = 0; s < MAINGROUP_MODULE_COUNT; ++s) CMainGroup::RegisterModule(EnMainGroupModule(s), nullptr);
    // Null brings back the default history list, and two lines below the platform's volume query;
    // later tests in the same run use both without setting them.
    CMainGroup::SetHistoryFunctions(nullptr);
    CMainGroup::SetPlaceNameFunctions(nullptr);
    CMainGroup::SetVolumeQuery(nullptr);
    CAdditionMap::SetTerrainFunctions(nullptr);
    ControlTest::TearDown();
  }
};

// ---- Additional maps ----------------------------------------------------

TEST_F(MainGroupTest, AdditionMapNamesAndIndices) {
  // With no terrain functions set, there are no maps, a search fails and showing a map is refused.
  EXPECT_EQ(CAdditionMap::GetMapCount(), 0);
  int index = -7;
  EXPECT_EQ(CAdditionMap::GetMapIndex("alps", index), 0);
  EXPECT_EQ(CAdditionMap::SetMapShow(0, 1), 0);

  // One name is the beginning of another, so a search that compared only a prefix would show up.
  g_terrainNames = {"alps", "jura", "alps2"};
  CAdditionMap::SetTerrainFunctions(&kTerrain);
  EXPECT_EQ(CAdditionMap::GetMapCount(), 3);

  struct NameCase {
    int index;
    int size;
    int result;
    const char* text;
  };
  const NameCase names[] = {
      {0, 5, 1, "alps"},   // length 4 below size 5: fits with its NUL
      {0, 4, 0, nullptr},  // length equal to size: refused
      {2, 6, 1, "alps2"}, {-1, 16, 0, nullptr}, {3, 16, 0, nullptr}, {1, 0, 0, nullptr},
  };
  for (const NameCase& c : names) {
    char buf[16];
    // The filler makes a write by a refused call visible.
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(CAdditionMap::GetMapName(c.index, buf, c.size), c.result) << c.index << "/" << c.size;
    if (c.text) {
      EXPECT_STREQ(buf, c.text);
    }
    if (!c.result) {
      EXPECT_EQ(buf[0], 'x') << "a refused name leaves the buffer alone";
    }
  }
  // The fake would copy into the null pointer, so CAdditionMap itself has to refuse it.
  EXPECT_EQ(CAdditionMap::GetMapName(0, nullptr, 16), 0);

  struct IndexCase {
    const char* name;
    int found;
    int index;
  };
  // The index is set to -7 before each search and must still be -7 after a miss.
  const IndexCase indices[] = {{"alps", 1, 0}, {"alps2", 1, 2}, {"alp", 0, -7}, {"ALPS", 0, -7}, {"", 0, -7}};
  for (const IndexCase& c : indices) {
    index = -7;
    EXPECT_EQ(CAdditionMap::GetMapIndex(c.name, index), c.found) << c.name;
    EXPECT_EQ(index, c.index) << c.name;
  }

  EXPECT_EQ(CAdditionMap::SetMapShow(3, 1), 0);
  EXPECT_EQ(CAdditionMap::SetMapShow(-1, 1), 0);
  EXPECT_EQ(CAdditionMap::SetMapShow(1, 1), 1);
  // A single entry shows that the indices 3 and -1 were stopped before they reached the terrain
  // function.
  EXPECT_EQ(g_calls, std::vector<std::string>({"show 1=1"}));
}

TEST_F(MainGroupTest, StoredExtraMapChoiceAtEngineStart) {
  struct Case {
    const char* name;
    int maps;
    int storedCount;  // −1: not stored
    std::vector<int> selections;
    std::vector<std::string> calls;
  };
  // The stored choice counts only if the stored count equals the present one. With 3 maps and a
  // stored count of 2, the selections 1, 1 are ignored and all three maps are hidden. With equal
  // counts, a selection that was not stored counts as 0.
  const Case cases[] = {
      {"same count", 3, 3, {1, 0, 1}, {"show 0=1", "show 1=0", "show 2=1"}},
      {"count changed", 3, 2, {1, 1}, {"show 0=0", "show 1=0", "show 2=0"}},
      {"never stored", 2, -1, {}, {"show 0=0", "show 1=0"}},
      {"selection missing", 2, 2, {1}, {"show 0=1", "show 1=0"}},
      {"no maps", 0, 3, {1, 1, 1}, {}},
  };
  for (const Case& c : cases) {
    // The file is written anew before the control center is made, so no case meets the selections
    // of the one before it.
    device_.Put(kConfig, "<config></config>");
    CControlCenter* center = CControlCenter::Instance();
    if (c.storedCount >= 0) {
      ASSERT_EQ(center->SetExtraMapCount(c.storedCount), 1) << c.name;
    }
    for (size_t i = 0; i < c.selections.size(); ++i) center->SetExtramapSelect(static_cast<int>(i), c.selections[i]);
    // All maps get the same name, because the choice goes by index alone.
    g_terrainNames.assign(c.maps, "m");
    CAdditionMap::SetTerrainFunctions(&kTerrain);
    g_calls.clear();

    CMainGroup::ShowConfiguredExtraMaps();
    EXPECT_EQ(g_calls, c.calls) << c.name;
    // Released in each pass so that the next case gets a new instance rather than this one's
    // values.
    CControlCenter::ReleaseInstance();
  }
}

// ---- Place names ----------------------------------------------------------

TEST_F(MainGroupTest, AddressJoinsTheNamesThatExist) {
  const sde::ST_GEO_PTXY point = {1050000, 4710000};
  EXPECT_EQ(CMainGroup::GetMainGroup()->GetAddress(point), L"") << "no search manager";
  CMainGroup::SetPlaceNameFunctions(&kPlaces);

  struct Case {
    const char* sub;
    const char* city;
    const char* prov;
    std::wstring address;
  };
  // Null and empty names are left out together with their separator, so no stray comma remains at
  // either end or in the middle.
  const Case cases[] = {
      {"Vaduz", "Oberland", "Liechtenstein", L"Vaduz , Oberland , Liechtenstein"},
      {"Dongcheng", "Beijing", "Beijing", L"Dongcheng , Beijing"},  // province equal to the city
      {nullptr, "Oberland", "Liechtenstein", L"Oberland , Liechtenstein"},
      {"Vaduz", nullptr, "Liechtenstein", L"Vaduz , Liechtenstein"},
      {"Vaduz", "Oberland", nullptr, L"Vaduz , Oberland"},
      {nullptr, nullptr, "Liechtenstein", L"Liechtenstein"},
      {"", "", "", L""},
      {nullptr, nullptr, nullptr, L""},
      {"\xB1\xB1\xBE\xA9", nullptr, nullptr, L"\u5317\u4eac"},  // code page 936 text
  };
  // The ids 7, 70 and 700 are the ones the fakes compute for the point; a name under another id
  // would not be found.
  for (const Case& c : cases) {
    g_subNames = {{7, c.sub}};
    g_cityNames = {{70, c.city}};
    g_provNames = {{700, c.prov}};
    EXPECT_EQ(CMainGroup::GetMainGroup()->GetAddress(point), c.address);
  }
  EXPECT_EQ(g_askedPoint.x, point.x);
  EXPECT_EQ(g_askedPoint.y, point.y);
}

TEST_F(MainGroupTest, CityOfTheLastPosition) {
  CMainGroup* hub = CMainGroup::GetMainGroup();
  // Without place functions there is no city, which is -1 for the id and an empty string for the
  // name.
  EXPECT_EQ(hub->LocationCityID(), -1);
  EXPECT_EQ(hub->CityNameByID(7001), L"");

  CMainGroup::SetPlaceNameFunctions(&kPlaces);
  g_subAtPoint = 7;
  EXPECT_EQ(hub->LocationCityID(), 70 * 100 + 1);
  // Sub-city 0 does not go through the parent function, which would give city 0. City 1100 takes
  // its place, and the result is 1100 * 100 + 1 = 110001.
  g_subAtPoint = 0;  // outside every sub-city
  EXPECT_EQ(hub->LocationCityID(), 1100 * 100 + 1);

  g_cityNames = {{70, "Oberland"}};
  // 7001 has to lead back to city 70, the only one with a name here; 7101 does not, so it gives an
  // empty string.
  EXPECT_EQ(hub->CityNameByID(7001), L"Oberland");
  EXPECT_EQ(hub->CityNameByID(7101), L"");
}

// ---- Free space -------------------------------------------------------------

TEST_F(MainGroupTest, FreeSpaceThreshold) {
  CMainGroup::SetVolumeQuery(FakeVolume);
  struct Case {
    uint64_t bytes;
    int ok;
    int result;
  };
  // The limit is 500 * 1024 = 512000 bytes and is itself enough, while 511999 is not. 1ull << 40
  // has only zeros in its low 32 bits, so a count cut to 32 bits would read as 0 and fail.
  const Case cases[] = {
      {499 * 1024, 1, 0},     {500 * 1024 - 1, 1, 0}, {500 * 1024, 1, 1},
      {1ull << 40, 1, 1},     {0, 1, 0},              {1ull << 40, 0, 0},  // a failed query
  };
  for (const Case& c : cases) {
    g_freeBytes = c.bytes;
    g_queryOk = c.ok;
    EXPECT_EQ(CMainGroup::GetMainGroup()->CheckDiskFreeSpace(), c.result) << c.bytes << " ok " << c.ok;
  }
  EXPECT_EQ(g_volume, L"ResidentFlash\\");
}

TEST_F(MainGroupTest, PlatformVolumeQueryOnTheDeviceRoot) {
  // Creates the folder that the query names. No fake is set here, so the result depends on the
  // real volume having at least 512000 bytes free.
  device_.Put("ResidentFlash/keep", "");
  EXPECT_EQ(CMainGroup::GetMainGroup()->CheckDiskFreeSpace(), 1);
}

// ---- Shutdown and the module table -------------------------------------------

TEST_F(MainGroupTest, ReleaseOrderAndHistoryList) {
  CMainGroup::ReleaseMainGroup();
  EXPECT_TRUE(g_calls.empty()) << "an empty table releases nothing";

  for (int s = 0; s < MAINGROUP_MODULE_COUNT; ++s) {
    // This record lives for one pass only, while the functions in it are called after the loop.
    const ST_MAINGROUP_MODULE m = Recorder(EnMainGroupModule(s));
    CMainGroup::RegisterModule(EnMainGroupModule(s), &m);
  }
  CMainGroup::SetHistoryFunctions(&kHistory);
  CMainGroup::ReleaseMainGroup();
  EXPECT_EQ(g_calls, std::vector<std::string>({"navi release", "brow release", "route release"}))
      << "a history list never made is not destroyed";

  g_calls.clear();
  CMainGroup* hub = CMainGroup::GetMainGroup();
  // The list is made on the first request and kept: the second call returns the same pointer, and
  // "history create" appears once in the record.
  CUserHistoryManager* list = hub->GetHistoryMng();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(hub->GetHistoryMng(), list);
  EXPECT_EQ(hub->InitHistory(), 1);
  EXPECT_EQ(g_historyArgs, std::wstring(CControlCenter::Instance()->GetUserPOIPath()) + L"|history.dat|50");

  // Redrawing runs against the slot order, brow before navi, and passes over the route slot.
  // Releasing follows the slot order, with the history list destroyed after the last module.
  CMainGroup::RedrawMapViews();
  CMainGroup::ReleaseMainGroup();
  EXPECT_EQ(g_calls, std::vector<std::string>({"history create", "brow redraw", "navi redraw", "navi release",
                                               "brow release", "route release", "history destroy"}));
}

TEST_F(MainGroupTest, HistoryListNeedsEveryOwnerFunction) {
  // Each pass leaves out one of the three functions. The list must then not be created at all,
  // even if only Destroy is missing; the empty record at the end proves that Create was never
  // called.
  for (int missing = 0; missing < 3; ++missing) {
    ST_HISTORY_FUNCS funcs = kHistory;
    if (missing == 0) funcs.Create = nullptr;
    if (missing == 1) funcs.Init = nullptr;
    if (missing == 2) funcs.Destroy = nullptr;
    CMainGroup::SetHistoryFunctions(&funcs);
    CMainGroup* hub = CMainGroup::GetMainGroup();
    EXPECT_EQ(hub->GetHistoryMng(), nullptr) << missing;
    EXPECT_EQ(hub->InitHistory(), 0) << missing;
    CMainGroup::ReleaseMainGroup();
  }
  EXPECT_TRUE(g_calls.empty());
}

// By default the list is the user data's history file in the personal-point
// folder: a place added through the hub's list lands in "history.dat", and a
// new hub reads it back.
TEST_F(MainGroupTest, DefaultHistoryListIsTheHistoryFile) {
  // Only there to make the user data folder exist.
  device_.Put("ResidentFlash/UserData/keep", "");
  CMainGroup* hub = CMainGroup::GetMainGroup();
  CUserHistoryManager* list = hub->GetHistoryMng();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(hub->InitHistory(), 1);
  EXPECT_EQ(list->GetCount(), 0);
  StUserWayPoint place;
  place.latitude = 4714100;
  place.longitude = 952100;
  place.id = -1;
  place.name = L"Vaduz";
  ASSERT_EQ(list->Add(&place), 1);
  std::wstring file = std::wstring(CControlCenter::Instance()->GetUserPOIPath()) + L"\\history.dat";
  // Checked before the hub is released, so Add itself must have written the file.
  DWORD attributes = GetFileAttributes(file.c_str());
  EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES) << "written in the personal-point folder";
  // The old hub and its list are gone before the new one starts, so the place found below comes
  // from the file.
  CMainGroup::ReleaseMainGroup();

  hub = CMainGroup::GetMainGroup();
  ASSERT_EQ(hub->InitHistory(), 1);
  std::vector<StUserWayPoint*> held;
  hub->GetHistoryMng()->GetList(held);
  // Asserted rather than expected, because the lines below index the first element.
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0]->name, L"Vaduz");
  EXPECT_EQ(held[0]->latitude, 4714100);
}

}  // namespace
