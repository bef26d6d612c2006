// The control centre's start-up steps over recording fakes of the engine's
// map setting, the search manager's layer lookup and the track library:
// the style level, the hidden point-of-interest classes of Sys.ini, the
// terrain levels, the redraw, the track settings in their order, the route
// preference and the start-up texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CAdditionMap.h"
#include "CControlCenter.h"
#include "CGisDataDB.h"
#include "CMainGroup.h"
#include "ControlPorts.h"
#include "control/tests/ControlTestSupport.h"
#include "platform/Cp936.h"
#include "sde/CGIS_MapManager.h"
#include "sde/CMapDataMng.h"
#include "sde/CMapData_TerrainMng.h"
#include "sde/CSDEControler.h"
#include "sde/CTmcDataMng.h"

namespace {

using controltest::ControlTest;

const char kConfig[] = "ResidentFlash/UserData/Config/Config.xml";

// The fakes below share this one log, so a single vector comparison checks both which calls were
// made and their order across the ports.
std::vector<std::string> g_calls;
// Result of the fake level call: 1 accepts the level, 0 refuses it and makes SetMapParticular stop
// there.
int g_cfgResult;
bool g_hasSetting;
int g_settingObject;  // stands for the engine's map setting

// The pointer is compared and passed along but not dereferenced by the fakes, so the address of an
// int is enough. Null plays the engine that has no map setting yet.
sde::CGIS_MapSetting* FakeSetting() {
  return g_hasSetting ? reinterpret_cast<sde::CGIS_MapSetting*>(&g_settingObject) : nullptr;
}
// Builds the log entry "what display/layer a-b": Levels("G", s, 0, 40, 0, 0) gives "G 0/40 0-0".
// It also checks that the code under test hands back the pointer it got from FakeSetting. Taking
// the unsigned char levels as int makes their values print as numbers.
std::string Levels(const char* what, sde::CGIS_MapSetting* s, int dsp, int layer, int a, int b) {
  EXPECT_EQ(s, FakeSetting());
  return std::string(what) + " " + std::to_string(dsp) + "/" + std::to_string(layer) + " " + std::to_string(a) +
         "-" + std::to_string(b);
}
// The members are filled by position. The third and fourth have the same signature, so swapping
// them would still compile; only the letters G and A in the log tell them apart.
const ST_MAP_DISPLAY_PORT kDisplay = {
    FakeSetting,
    [](const char* style, const char* level, sde::EnSysErrorCode&) {
      g_calls.push_back(std::string("cfg ") + style + " " + level);
      return g_cfgResult;
    },
    [](sde::CGIS_MapSetting* s, int dsp, int layer, unsigned char a, unsigned char b) {
      g_calls.push_back(Levels("G", s, dsp, layer, a, b));
    },
    [](sde::CGIS_MapSetting* s, int dsp, int layer, unsigned char a, unsigned char b) {
      g_calls.push_back(Levels("A", s, dsp, layer, a, b));
    },
};

// Big class 15 has layers 40 and 41, every other class one layer 100 + class.
int g_outstanding;
// The caller receives an array made with new[] and has to return it through the second function.
// The counter goes up on one side and down on the other, so a value other than 0 after a run means
// a leaked or doubly freed array.
const ST_POI_LAYER_PORT kPoiLayers = {
    [](int bigClass, int** ids, int* count) {
      g_calls.push_back("ids " + std::to_string(bigClass));
      *count = bigClass == 15 ? 2 : 1;
      *ids = new int[*count];
      // Class 15 has two layers so that a caller handling just the first id would be noticed. For
      // the others the id shows the class: class 12 gives layer 112.
      if (bigClass == 15) {
        (*ids)[0] = 40;
        (*ids)[1] = 41;
      } else {
        (*ids)[0] = 100 + bigClass;
      }
      ++g_outstanding;
      return *count;
    },
    [](int* ids) {
      --g_outstanding;
      delete[] ids;
    },
};

// The two views log different texts, so the order in which they are redrawn can be checked.
const ST_MAINGROUP_MODULE kBrowView = {[] { g_calls.push_back("brow redraw"); }, nullptr};
const ST_MAINGROUP_MODULE kNaviView = {[] { g_calls.push_back("navi redraw"); }, nullptr};

// Paths are wide strings while the log holds narrow ones; expected values go through the same
// conversion.
std::string W(const std::wstring& s) { return platform::WideToUtf8(s); }
// Filled by position as well. Several members take a single int or a single path, so the word in
// front of each entry is what reveals a mixed-up order.
const ST_TRACK_CONFIG_PORT kTracks = {
    [](int v) { g_calls.push_back("simulation " + std::to_string(v)); },
    [](int v) { g_calls.push_back("overwrite " + std::to_string(v)); },
    [](int m, int d, int t) {
      g_calls.push_back("record mode " + std::to_string(m) + " " + std::to_string(d) + " " + std::to_string(t));
    },
    [](unsigned int c) { g_calls.push_back("color " + std::to_string(c)); },
    [](const std::wstring& p) { g_calls.push_back("user data " + W(p)); },
    [](const std::wstring& p) { g_calls.push_back("track " + W(p)); },
    [](const std::wstring& p) { g_calls.push_back("card track " + W(p)); },
    [](int v) { g_calls.push_back("record state " + std::to_string(v)); },
    [] { g_calls.push_back("start"); },
};

// Start-up texts are kept apart from g_calls, so their place between the engine calls is not
// checked, just their own order and number.
std::vector<std::wstring> g_texts;
// Puts the step number in front of the text, as in "2 Set Map", so that a right text under a wrong
// step fails too.
void RecordText(int step, const wchar_t* text) { g_texts.push_back(std::to_wstring(step) + L" " + text); }

// Installs the recording ports before a test and removes them after it, because they are
// registered process-wide and would otherwise reach the next test. The layer port, the route port
// and the history functions are left to the tests that need them.
class ControlSystemTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    g_calls.clear();
    g_texts.clear();
    g_cfgResult = 1;
    g_hasSetting = true;
    g_outstanding = 0;
    controlports::SetMapDisplayPort(&kDisplay);
    controlports::SetTrackConfigPort(&kTracks);
    CMainGroup::RegisterModule(MAINGROUP_BROW_MAPVIEW, &kBrowView);
    CMainGroup::RegisterModule(MAINGROUP_NAVI_MAPVIEW, &kNaviView);
    CMainGroup::SetStartTextDrawer(RecordText);
  }
  // The hub and the database are released while the fakes are still registered, then the ports are
  // cleared, and the base fixture goes last, the reverse of SetUp. Ports that only single tests
  // install are cleared here as well, so those tests need no clean-up when an assertion ends them
  // early.
  void TearDown() override {
    CMainGroup::ReleaseMainGroup();
    CGisDataDB::ReleaseInstance();
    controlports::SetMapDisplayPort(nullptr);
    controlports::SetPoiLayerPort(nullptr);
    controlports::SetTrackConfigPort(nullptr);
    controlports::SetRouteConditionPort(nullptr);
    CMainGroup::RegisterModule(MAINGROUP_BROW_MAPVIEW, nullptr);
    CMainGroup::RegisterModule(MAINGROUP_NAVI_MAPVIEW, nullptr);
    CMainGroup::SetStartTextDrawer(nullptr);
    CMainGroup::SetHistoryFunctions(nullptr);
    ControlTest::TearDown();
  }
};

// The tail shared by the successful map steps. For display 7, layer 1 gets the full unsigned char
// range 0-255, while layers 0 and 2 get 1-0, a pair whose first number is above its second and
// which as a range holds no level.
const std::vector<std::string> kTerrainAndRedraw = {"G 7/1 0-255", "G 7/0 1-0", "G 7/2 1-0", "brow redraw",
                                                   "navi redraw"};

// Takes the first list by value and appends to that copy, so the shared tail stays unchanged for
// the other cases.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// MapPoi_N in Sys.ini stands for big class 12 + N: MapPoi_0 is class 12, MapPoi_3 class 15 and
// MapPoi_13 class 25. A value of 0 hides the class, which shows as an "ids" lookup followed by G
// and A set to 0-0 for each layer returned.
TEST_F(ControlSystemTest, MapParticularAppliesLevelsHiddenClassesAndTerrain) {
  struct Case {
    const char* name;
    const wchar_t* sysIni;  // null: no Sys.ini
    const char* config;     // MapSet elements of Config.xml
    // False leaves the layer port null. The hidden classes are then skipped, but the terrain
    // levels and the redraw still follow.
    bool searchManager;
    std::vector<std::string> calls;
  };
  // A missing MapDetail selects NorMaxLevel, whereas the out-of-range 7 selects NorNorLevel, the
  // same as a stored 1. The two kinds of bad input must not be merged into one default.
  const Case cases[] = {
      {"all classes shown", nullptr, "", true, Join({"cfg NorDayColor NorMaxLevel"}, kTerrainAndRedraw)},
      {"class 15 hidden",
       L"[MapSet]\nMapPoi_3=0\n",
       "<MapDetail>2</MapDetail>",
       true,
       Join({"cfg NorDayColor NorMinLevel", "ids 15", "G 0/40 0-0", "A 0/40 0-0", "G 0/41 0-0", "A 0/41 0-0"},
            kTerrainAndRedraw)},
      {"first and last classes hidden",
       L"[MapSet]\nMapPoi_0=0\nMapPoi_13=0\n",
       "<MapDetail>1</MapDetail>",
       true,
       Join({"cfg NorDayColor NorNorLevel", "ids 12", "G 0/112 0-0", "A 0/112 0-0", "ids 25", "G 0/125 0-0",
             "A 0/125 0-0"},
            kTerrainAndRedraw)},
      {"no search manager", L"[MapSet]\nMapPoi_3=0\n", "", false,
       Join({"cfg NorDayColor NorMaxLevel"}, kTerrainAndRedraw)},
      {"detail out of range", nullptr, "<MapDetail>7</MapDetail>", true,
       Join({"cfg NorDayColor NorNorLevel"}, kTerrainAndRedraw)},
  };
  for (const Case& c : cases) {
    if (c.sysIni) PutIni("APP/Sys.ini", c.sysIni);
    // The file is written before the case first asks for the control centre, so the new settings
    // store reads this case's values.
    device_.Put(kConfig, std::string("<config><MapSet>") + c.config + "</MapSet></config>");
    controlports::SetPoiLayerPort(c.searchManager ? &kPoiLayers : nullptr);
    g_calls.clear();
    g_texts.clear();

    // The argument is 1 in all cases although three different levels are expected, so the level
    // comes from the stored MapDetail and not from the argument.
    CControlCenter::Instance()->SetMapParticular(static_cast<enMapParticularDegree>(1));
    EXPECT_EQ(g_calls, c.calls) << c.name;
    EXPECT_EQ(g_texts.size(), 1u) << c.name << ": the start-up text of the map step";
    EXPECT_EQ(g_outstanding, 0) << c.name << ": every id array is freed";

    CMainGroup::ReleaseMainGroup();  // also the settings and the start-up steps
    // Without this the next case would still find the hidden classes of this one; "detail out of
    // range" expects no Sys.ini but follows a case that writes one.
    std::filesystem::remove(device_.Host("APP/Sys.ini"));
  }
}

TEST_F(ControlSystemTest, MapParticularStopsWithoutEngineOrLevel) {
  // A class is hidden on purpose: if the step went on after failing, "ids 15" would appear in the
  // log.
  PutIni("APP/Sys.ini", L"[MapSet]\nMapPoi_3=0\n");
  controlports::SetPoiLayerPort(&kPoiLayers);

  // With no map setting the step gives up before its first engine call, so not even the "cfg"
  // entry is recorded.
  g_hasSetting = false;
  CControlCenter::Instance()->SetMapParticular(static_cast<enMapParticularDegree>(1));
  EXPECT_TRUE(g_calls.empty());

  g_hasSetting = true;
  // The level is asked for once and refused; hidden classes, terrain, redraw and start-up text
  // must all stay away.
  g_cfgResult = 0;
  CControlCenter::Instance()->SetMapParticular(static_cast<enMapParticularDegree>(1));
  EXPECT_EQ(g_calls, std::vector<std::string>({"cfg NorDayColor NorMaxLevel"}));
  EXPECT_TRUE(g_texts.empty()) << "no start-up text when the level is refused";
}

// The order is simulation, overwrite, record mode, colour, the three paths, record state, and
// "start" last, so that recording begins with the settings already in place.
TEST_F(ControlSystemTest, TrackSettingsInOrder) {
  struct Case {
    const char* name;
    const char* config;
    // "record mode 2 5 1" is the mode, the distance interval and the time interval. Both intervals
    // are handed on whatever the mode is, as "record mode 0 25 9" shows for the stored values.
    std::vector<std::string> head;  // overwrite, record mode and colour
    const char* recordState;
    bool started;
  };
  const Case cases[] = {
      {"defaults", "", {"overwrite 2", "record mode 2 5 1", "color 0"}, "record state 1", true},
      {"stored values",
       "<TrackSet><TrackSet_OverWrite>1</TrackSet_OverWrite><TrackSet_RecMode>0</TrackSet_RecMode>"
       "<TrackSet_RecDisBrk>25</TrackSet_RecDisBrk><TrackSet_RecTmeBrk>9</TrackSet_RecTmeBrk>"
       "<TrackSet_Color>7</TrackSet_Color></TrackSet>",
       {"overwrite 1", "record mode 0 25 9", "color 7"},
       "record state 1",
       true},
      {"recording off", "<TrackSet><TrackSet_RecordOn>0</TrackSet_RecordOn></TrackSet>",
       {"overwrite 2", "record mode 2 5 1", "color 0"}, "record state 0", false},
  };
  for (const Case& c : cases) {
    device_.Put(kConfig, std::string("<config>") + c.config + "</config>");
    g_calls.clear();
    CControlCenter* center = CControlCenter::Instance();
    // The result is 1 with recording switched off too; it does not tell whether the track was
    // started.
    EXPECT_EQ(center->GetTrackConfig(), 1);

    std::vector<std::string> expected = {"simulation 0"};
    expected.insert(expected.end(), c.head.begin(), c.head.end());
    // These two folders are asked from the control centre, so the test does not depend on where
    // they lie. The card folder is a fixed text.
    expected.push_back("user data " + W(center->GetUserDataPath()));
    expected.push_back("track " + W(center->GetTrackPath()));
    expected.push_back("card track SDMMC\\ExtTrack");
    expected.push_back(c.recordState);
    if (c.started) expected.push_back("start");
    EXPECT_EQ(g_calls, expected) << c.name;
    // The store keeps what it has loaded, so it is dropped here to make the next case read its own
    // file.
    CControlCenter::ReleaseInstance();
  }
}

int g_preference;
// Only a stored 1 gives mode 1; -1, 2 and a missing element fall back to 0.
TEST_F(ControlSystemTest, RoutePreference) {
  const struct {
    const char* stored;
    int mode;
  } cases[] = {{"0", 0}, {"-1", 0}, {"1", 1}, {"2", 0}, {nullptr, 0}};
  for (const auto& c : cases) {
    device_.Put(kConfig, c.stored ? std::string("<config><System><RoadNaviChose>") + c.stored +
                                        "</RoadNaviChose></System></config>"
                                  : std::string("<config></config>"));
    EXPECT_EQ(CControlCenter::Instance()->GetRouteFigureMode(), c.mode) << (c.stored ? c.stored : "missing");
    CControlCenter::ReleaseInstance();
  }

  CControlCenter::Instance()->SetRouteFigureMode(1);  // no route calculation yet: nothing to hand on
  controlports::SetRouteConditionPort([](int p) { g_preference = p; });
  // Neither mode is -1, so the 1 expected below can only have come through the port.
  g_preference = -1;
  CControlCenter::Instance()->SetRouteFigureMode(1);
  EXPECT_EQ(g_preference, 1);
}

// InitConfig has to create the folders for the configuration and the user's points itself.
// InitSystem then opens the database in them, which is why the first result is an ASSERT.
TEST_F(ControlSystemTest, StartUpWithoutFilesOpensTheUserDatabase) {
  device_.Put("ResidentFlash/keep", "");  // the internal flash of the device
  CControlCenter* center = CControlCenter::Instance();
  ASSERT_EQ(center->InitConfig(), 1) << "no Sys.ini and no Config.xml still start";
  EXPECT_TRUE(device_.Exists("ResidentFlash/UserData/Config"));
  EXPECT_TRUE(device_.Exists("ResidentFlash/UserData/UserPOI"));

  EXPECT_EQ(center->InitSystem(), 1);
  EXPECT_NE(CGisDataDB::GetDB(), nullptr) << "the database opened at start-up stays open";
  EXPECT_EQ(g_texts.size(), 2u) << "the map step and the system step";
}

// The seventh call must add nothing: seven calls are made, and the lists compared have six
// entries.
TEST_F(ControlSystemTest, SixStartUpTextsThenNothing) {
  const std::vector<std::wstring> chinese = {
      L"0 \u6b63\u5728\u52a0\u8f7d\u914d\u7f6e\u6587\u4ef6",
      L"1 \u6b63\u5728\u521d\u59cb\u5316\u5730\u56fe\u5f15\u64ce",
      L"2 \u6b63\u5728\u914d\u7f6e\u5730\u56fe",
      L"3 \u6b63\u5728\u52a0\u8f7d\u8d44\u6e90\u6587\u4ef6",
      L"4 \u6b63\u5728\u521d\u59cb\u5316\u7a97\u53e3",
      L"5 \u6b63\u5728\u52a0\u8f7d\u822a\u70b9\u822a\u7ebf\u6570\u636e"};
  const std::vector<std::wstring> english = {L"0 Loading Config",   L"1 Init Map Engine", L"2 Set Map",
                                             L"3 Loading Resource", L"4 Init Window",     L"5 Loading Waypt&Route"};
  const struct {
    const char* language;  // "System"/"Language"; null: not stored
    const std::vector<std::wstring>* texts;
  } cases[] = {{nullptr, &chinese}, {"1", &english}, {"0", &chinese}};
  for (const auto& c : cases) {
    device_.Put(kConfig, c.language ? std::string("<config><System><Language>") + c.language +
                                          "</Language></System></config>"
                                    : std::string("<config></config>"));
    // Two languages are listed, so a stored 1 lies inside the list. LanguageID=0 remains the same
    // in all cases, which shows that the stored value decides when there is one.
    PutIni("APP/Language/language.ini", L"[Language]\nLanguageID=0\nLanguage_0=zh.dll\nLanguage_1=en.dll\n");
    g_texts.clear();
    for (int i = 0; i < 7; ++i) CMainGroup::ShowAPStartInfo();
    EXPECT_EQ(g_texts, *c.texts) << (c.language ? c.language : "none");
    // Releasing the hub also resets the step counter; otherwise the next case would start after
    // the last text and record nothing.
    CMainGroup::ReleaseMainGroup();
  }
}

// Start-up through the hub: the trip statistics, the engine (started for
// real, on the fixed map folder when the configured one is missing), the
// history list, the system step and the track settings, with their texts.
struct FakeHistoryList {};
TEST_F(ControlSystemTest, HubStartUpRunsTheStepsInOrder) {
  device_.Put("ResidentFlash/keep", "");
  // The table must outlive the test body, because TearDown releases the hub before it clears the
  // history functions. A plain local would be gone by then.
  static const ST_HISTORY_FUNCS kHistory = {
      []() -> CUserHistoryManager* { return reinterpret_cast<CUserHistoryManager*>(new FakeHistoryList()); },
      [](CUserHistoryManager*, const wchar_t*, const wchar_t* name, int max) {
        // The path argument is left out of the log; the name and the limit of 50 entries are what
        // the test fixes.
        g_calls.push_back("history " + W(name) + " " + std::to_string(max));
        return 1;
      },
      [](CUserHistoryManager* list) { delete reinterpret_cast<FakeHistoryList*>(list); },
  };
  CMainGroup::SetHistoryFunctions(&kHistory);
  ASSERT_EQ(CControlCenter::Instance()->InitConfig(), 1);
  CMainGroup::ShowAPStartInfo();  // the program's own first step

  EXPECT_EQ(CMainGroup::GetMainGroup()->Init(), 1);
  // The history list is loaded before the map step, and the track settings come last. No "ids"
  // entries are expected, as this test installs no layer port and hides no class.
  const std::vector<std::string> expected = {
      "history history.dat 50", "cfg NorDayColor NorMaxLevel", "G 7/1 0-255", "G 7/0 1-0", "G 7/2 1-0",
      "brow redraw", "navi redraw", "simulation 0", "overwrite 2", "record mode 2 5 1", "color 0",
      "user data " + W(CControlCenter::Instance()->GetUserDataPath()),
      "track " + W(CControlCenter::Instance()->GetTrackPath()), "card track SDMMC\\ExtTrack",
      "record state 1", "start"};
  EXPECT_EQ(g_calls, expected);
  // One text comes from the explicit call above and three from Init. An ASSERT is needed because
  // the next lines index into the list.
  ASSERT_EQ(g_texts.size(), 4u);
  // Comparing the leading step number is enough here, since the wording has its own test.
  EXPECT_EQ(g_texts[1].substr(0, 1), L"1");
  EXPECT_EQ(g_texts[3].substr(0, 1), L"3");
  sde::CSDEControler* engine = sde::CSDEControler::GetSDEControl();
  ASSERT_NE(engine, nullptr);
  EXPECT_NE(std::string(engine->GetMapPath()).find("Corvane"), std::string::npos) << engine->GetMapPath();
  // The traffic tool and its user map are made by start-up on this thread,
  // so the route worker never makes a map beside the GUI thread's.
  EXPECT_NE(engine->PeekSysTool(sde::EN_TOOL_TMC), nullptr);
  auto* mapData = static_cast<sde::CMapDataMng*>(engine->PeekSysTool(sde::EN_TOOL_MAPDATA));
  ASSERT_NE(mapData, nullptr);
  EXPECT_NE(mapData->GetMapManager()->GetMap(sde::CTmcDataMng::kUserMapId), nullptr);
  CGisDataDB::ReleaseInstance();
  // The fixture's TearDown does not stop the engine, so the test does it, after the database has
  // been released.
  engine->UninitSDE();
}

// The additional maps are the engine's terrain files once the hub has
// started the engine: the stored choice reaches the engine's list, and the
// names and indices come from it.
TEST_F(ControlSystemTest, AdditionMapsAreTheEnginesTerrainFiles) {
  device_.Put("ResidentFlash/keep", "");
  ASSERT_EQ(CControlCenter::Instance()->InitConfig(), 1);
  // Dropping the first character and turning the backslashes round makes a path relative to the
  // device root, the form device_.Put takes.
  std::wstring folder = CControlCenter::Instance()->GetOutMapPath();
  std::string rel = W(folder.substr(1));
  for (char& c : rel)
    if (c == '\\') c = '/';
  // 4 + 44 = 48 bytes. The zeros are added by count because a plain C string would end at the
  // first of them.
  const std::string header = "COND" + std::string(44, '\0');
  device_.Put(rel + "/alps.mimg", header);
  device_.Put(rel + "/jura.mimg", header);
  // A file with another extension in the same folder must not be counted or found by name.
  device_.Put(rel + "/notes.txt", "x");
  // The choice is stored before Init, yet the count stays 0 until the engine runs, because it is
  // taken from the engine's list and not from the setting.
  ASSERT_EQ(CControlCenter::Instance()->SetExtraMapCount(2), 1);
  EXPECT_EQ(CAdditionMap::GetMapCount(), 0) << "no engine yet";

  ASSERT_EQ(CMainGroup::GetMainGroup()->Init(), 1);
  ASSERT_EQ(CAdditionMap::GetMapCount(), 2);
  // The indices are looked up by name, so the test does not rely on the order in which the engine
  // lists the files.
  int alps = -1, jura = -1;
  ASSERT_EQ(CAdditionMap::GetMapIndex("alps.mimg", alps), 1);
  ASSERT_EQ(CAdditionMap::GetMapIndex("jura.mimg", jura), 1);
  EXPECT_NE(alps, jura);
  // A name that is not found must leave the caller's variable as it was, hence the odd starting
  // value.
  int none = -7;
  EXPECT_EQ(CAdditionMap::GetMapIndex("notes.txt", none), 0);
  EXPECT_EQ(none, -7);
  char name[16];
  ASSERT_EQ(CAdditionMap::GetMapName(jura, name, sizeof name), 1);
  EXPECT_STREQ(name, "jura.mimg");
  // A buffer that is too small is refused instead of receiving a shortened name.
  EXPECT_EQ(CAdditionMap::GetMapName(jura, name, 9), 0) << "nine characters need ten bytes";

  // Both stored selections were 0 (never set): the engine hides both.
  sde::CSDEControler* engine = sde::CSDEControler::GetSDEControl();
  auto* mapData = static_cast<sde::CMapDataMng*>(engine->GetSysTool(sde::EN_TOOL_MAPDATA));
  ASSERT_NE(mapData, nullptr);
  sde::tagMapDataTerrain record;
  for (int i : {alps, jura}) {
    ASSERT_EQ(mapData->GetTerrainMng()->GetTerrainAt(i, record), 1);
    EXPECT_EQ(record.visible, 0) << record.name;
  }
  EXPECT_EQ(CAdditionMap::SetMapShow(alps, 1), 1);
  ASSERT_EQ(mapData->GetTerrainMng()->GetTerrainAt(alps, record), 1);
  EXPECT_EQ(record.visible, 1);
  // Two maps have the indices 0 and 1, so 2 is the first index past the end.
  EXPECT_EQ(CAdditionMap::SetMapShow(2, 1), 0);

  CGisDataDB::ReleaseInstance();
  engine->UninitSDE();
  EXPECT_EQ(CAdditionMap::GetMapCount(), 0) << "the engine is down";
}

}  // namespace
