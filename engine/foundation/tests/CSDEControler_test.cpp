/*
 * CSDEControler_test.cpp — engine start from en.ini fixtures, tools by
 * number (built-in, registered and missing), the map-folder steps through
 * a fake map-data binding, and shutdown followed by a fresh start.
 */
#include "sde/CSDEControler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/DeviceRootTest.h"
#include "sde/CAutoViewStaticMutex.h"
#include "sde/CDrawDispatcher.h"
#include "sde/CIniCfg.h"
#include "sde/CMapDataMng.h"

namespace {

using sde::CSDEControler;
using sde::EnSysErrorCode;
using sde::EnSysTools;

std::vector<std::string> g_events;

class FakeTool : public sde::IGIS_Tool {
 public:
  explicit FakeTool(const char* name) : m_name(name) {}
  ~FakeTool() override { g_events.push_back(std::string("delete ") + m_name); }
  const char* m_name;
};

int g_tmcMade = 0, g_failing = 0;
sde::IGIS_Tool* MakeTmc(CSDEControler*) {
  ++g_tmcMade;
  return new FakeTool("tmc");
}
sde::IGIS_Tool* MakeNothing(CSDEControler*) {
  ++g_failing;
  return nullptr;
}
sde::IGIS_Tool* MakeMapData(CSDEControler*) { return new FakeTool("mapdata"); }
sde::IGIS_Tool* MakePathTable(CSDEControler*) { return new FakeTool("pathtable"); }

std::string g_marker;
const sde::ST_MAPDATA_BINDING kBinding = {
    [](sde::IGIS_Tool*, int dsp) { g_events.push_back("dsp " + std::to_string(dsp)); },
    [](sde::IGIS_Tool*, const char* path) { g_events.push_back(std::string("dg ") + path); },
    [](sde::IGIS_Tool*, int national) { g_events.push_back("search " + std::to_string(national)); },
    [](sde::IGIS_Tool*, int slot) { return slot == 5 ? g_marker.c_str() : ""; },
    [](sde::IGIS_Tool*, const char* folder) { g_events.push_back(std::string("terrain ") + folder); },
};
const sde::ST_ENGINE_MODULE kModule = {
    [] { g_events.push_back("init"); },
    [] { g_events.push_back("release first"); },
    [] { g_events.push_back("release late"); },
};

class CSDEControlerTest : public platform::testing::DeviceRootTest {
 protected:
  void SetUp() override {
    platform::testing::DeviceRootTest::SetUp();
    g_events.clear();
    g_tmcMade = g_failing = 0;
  }
  void TearDown() override {
    CSDEControler* c = CSDEControler::GetSDEControl();
    if (c) c->UninitSDE();
    for (int t = 0; t < sde::EN_TOOL_COUNT; ++t) CSDEControler::RegisterToolFactory(EnSysTools(t), nullptr);
    CSDEControler::SetMapDataBinding(nullptr);
    CSDEControler::UnregisterEngineModule(&kModule);
    platform::testing::DeviceRootTest::TearDown();
  }
  void PutFixture(const std::string& name) {
    std::ifstream f(std::string(CORVANE_SOURCE_DIR) + "/engine/foundation/tests/data/" + name,
                    std::ios::binary);
    ASSERT_TRUE(f) << name;
    device_.Put("cfg/en.ini",
                std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()));
  }
  CSDEControler* Start() {
    CSDEControler* c = CSDEControler::GetSDEControl();
    EnSysErrorCode err = sde::EN_ERR_MEMORY;
    EXPECT_EQ(c->InitSDE("\\cfg", err), 1);
    EXPECT_EQ(err, sde::EN_ERR_NONE);
    return c;
  }
};

TEST_F(CSDEControlerTest, StartsFromTheEngineIni) {
  struct {
    const char* fixture;
    int pool, font;
  } cases[] = {{"en_full.ini", 8388608, 14},
               {"en_hex.ini", 0, 16},
               {"en_nomemory.ini", 47185920, 12},
               {nullptr, 47185920, 12}};
  for (const auto& c : cases) {
    const std::string legend = c.fixture ? c.fixture : "no en.ini";
    if (c.fixture) PutFixture(c.fixture);
    CSDEControler* ctl = Start();
    EXPECT_STREQ(ctl->GetCfgPath(), "\\cfg");
    auto* cfg = static_cast<sde::CIniCfg*>(ctl->GetSysTool(sde::EN_TOOL_INICFG));
    ASSERT_NE(cfg, nullptr) << legend;
    EXPECT_EQ(cfg->GetSysMem(), c.pool) << legend;
    EXPECT_EQ(cfg->GetScaleFontSize(), c.font) << legend;
    EXPECT_EQ(EngineHeapGetMode(), ENGINE_HEAP_SPACE) << legend;
    EXPECT_NE(sde::CAutoViewStaticMutex::GetSharedMutex(), nullptr);
    EnSysErrorCode err;
    EXPECT_EQ(ctl->InitSDE("\\elsewhere", err), 1) << "a started engine is left as it is";
    EXPECT_EQ(ctl->UninitSDE(), 1);
    EXPECT_EQ(EngineHeapGetMode(), ENGINE_HEAP_SYSTEM);
    EXPECT_EQ(sde::CAutoViewStaticMutex::GetSharedMutex(), nullptr);
    if (c.fixture) DeleteFileA("\\cfg\\en.ini");
  }
  EnSysErrorCode err = sde::EN_ERR_MEMORY;
  EXPECT_EQ(CSDEControler::GetSDEControl()->InitSDE(nullptr, err), 0);
  EXPECT_EQ(err, sde::EN_ERR_NONE);
  EXPECT_EQ(CSDEControler::GetSDEControl()->InitSDE(std::string(300, 'c').c_str(), err), 0) << "too long";
}

TEST_F(CSDEControlerTest, HandsOutToolsByNumber) {
  PutFixture("en_full.ini");
  CSDEControler* ctl = Start();
  EXPECT_EQ(ctl->GetSysTool(EnSysTools(11)), nullptr);
  EXPECT_EQ(ctl->GetSysTool(EnSysTools(-1)), nullptr);
  EXPECT_EQ(ctl->GetSysTool(sde::EN_TOOL_QUERY), nullptr) << "no factory: as a tool that failed to start";

  auto* dispatcher = dynamic_cast<sde::CDrawDispatcher*>(ctl->GetSysTool(sde::EN_TOOL_DISPATCHER));
  ASSERT_NE(dispatcher, nullptr);
  EXPECT_TRUE(dispatcher->IsRunning());
  EXPECT_EQ(ctl->GetSysTool(sde::EN_TOOL_DISPATCHER), dispatcher);

  EXPECT_EQ(CSDEControler::RegisterToolFactory(sde::EN_TOOL_INICFG, &MakeTmc), 0) << "built in";
  ASSERT_EQ(CSDEControler::RegisterToolFactory(sde::EN_TOOL_TMC, &MakeTmc), 1);
  sde::IGIS_Tool* tmc = ctl->GetSysTool(sde::EN_TOOL_TMC);
  ASSERT_NE(tmc, nullptr);
  EXPECT_EQ(ctl->GetSysTool(sde::EN_TOOL_TMC), tmc);
  EXPECT_EQ(g_tmcMade, 1) << "made on the first request only";

  CSDEControler::RegisterToolFactory(sde::EN_TOOL_RECORDDATA, &MakeNothing);
  EXPECT_EQ(ctl->GetSysTool(sde::EN_TOOL_RECORDDATA), nullptr);
  EXPECT_EQ(ctl->GetSysTool(sde::EN_TOOL_RECORDDATA), nullptr);
  EXPECT_EQ(g_failing, 2) << "a failed tool is tried again on the next request";
}

// A tool first asked for on two threads at once: the slow factory (which
// asks for another tool itself) runs once and both threads get its tool.
std::atomic<int> g_slowMade{0};
sde::IGIS_Tool* MakeSlowGuide(CSDEControler* ctl) {
  ++g_slowMade;
  ctl->GetSysTool(sde::EN_TOOL_TMC);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  return new FakeTool("guide");
}

TEST_F(CSDEControlerTest, AToolAskedForOnTwoThreadsAtOnceIsMadeOnce) {
  PutFixture("en_full.ini");
  CSDEControler* ctl = Start();
  CSDEControler::RegisterToolFactory(sde::EN_TOOL_TMC, &MakeTmc);
  CSDEControler::RegisterToolFactory(sde::EN_TOOL_GUIDE, &MakeSlowGuide);
  g_slowMade = 0;
  sde::IGIS_Tool* got[2] = {};
  std::thread other([&] { got[1] = ctl->GetSysTool(sde::EN_TOOL_GUIDE); });
  got[0] = ctl->GetSysTool(sde::EN_TOOL_GUIDE);
  other.join();
  ASSERT_NE(got[0], nullptr);
  EXPECT_EQ(got[0], got[1]);
  EXPECT_EQ(ctl->PeekSysTool(sde::EN_TOOL_GUIDE), got[0]);
  EXPECT_EQ(g_slowMade.load(), 1);
  EXPECT_EQ(g_tmcMade, 1);
}

TEST_F(CSDEControlerTest, StopsAndStartsAgain) {
  PutFixture("en_full.ini");
  CSDEControler::RegisterToolFactory(sde::EN_TOOL_TMC, &MakeTmc);
  CSDEControler::RegisterEngineModule(&kModule);
  for (int round = 0; round < 3; ++round) {
    g_events.clear();
    CSDEControler* ctl = Start();
    ASSERT_NE(ctl->GetSysTool(sde::EN_TOOL_TMC), nullptr);
    ASSERT_NE(ctl->GetSysTool(sde::EN_TOOL_DISPATCHER), nullptr);
    ctl->SetMapEncrypt(1);
    EXPECT_EQ(ctl->UninitSDE(), 1);
    EXPECT_EQ(g_events, (std::vector<std::string>{"init", "release first", "delete tmc", "release late"}));
    // A fresh controller: every slot empty, the flag and paths cleared.
    CSDEControler* fresh = CSDEControler::GetSDEControl();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->GetMapEncrypt(), 0);
    EXPECT_STREQ(fresh->GetCfgPath(), "");
    const int made = g_tmcMade;
    EXPECT_NE(fresh->GetSysTool(sde::EN_TOOL_TMC), nullptr);
    EXPECT_EQ(g_tmcMade, made + 1);
  }
}

TEST_F(CSDEControlerTest, MapFolderStepsAndTheOffsetMarker) {
  // The engine registers its own map-data tools when it loads; this case
  // drives the controller's steps through fakes, so it starts without them.
  sde::UnregisterMapDataTools();
  PutFixture("en_full.ini");
  CSDEControler* ctl = Start();
  ctl->SetMapPath("\\maps", 1);
  EXPECT_STREQ(ctl->GetMapPath(), "") << "without the map data tool nothing changes";

  CSDEControler::RegisterToolFactory(sde::EN_TOOL_MAPDATA, &MakeMapData);
  CSDEControler::RegisterToolFactory(sde::EN_TOOL_PATHTABLE, &MakePathTable);
  CSDEControler::SetMapDataBinding(&kBinding);
  device_.Put("maps/basemap/enc.dat", "x");
  g_marker = "\\maps\\basemap\\enc.dat";
  g_events.clear();
  ctl->SetMapPath("\\maps", 1);
  EXPECT_STREQ(ctl->GetMapPath(), "\\maps");
  EXPECT_EQ(g_events, (std::vector<std::string>{"dg \\maps/dg.ini", "search 1"}));
  EXPECT_EQ(ctl->GetMapEncrypt(), 1) << "the marker file exists";

  g_marker = "\\maps\\basemap\\absent.dat";
  ctl->SetMapPath("\\maps", 0);
  EXPECT_EQ(ctl->GetMapEncrypt(), 0);

  ctl->SetMapEncrypt(1);
  ctl->SetMapPath(nullptr, 1);
  EXPECT_EQ(ctl->GetMapEncrypt(), 1) << "a null folder changes nothing";
  ctl->SetMapPath(("\\" + std::string(255, 'm')).c_str(), 1);
  EXPECT_STREQ(ctl->GetMapPath(), "\\maps") << "a folder whose dg.ini path is too long is refused";
  EXPECT_EQ(ctl->GetMapEncrypt(), 1);

  g_events.clear();
  ctl->SetTerrainPath("\\dem");
  EXPECT_EQ(g_events, (std::vector<std::string>{"dsp 7", "terrain \\dem"}));
  sde::CMapView* view = ctl->CreateMapView();
  EXPECT_NE(view, nullptr) << "the map view registers its factory when the engine loads";
  ctl->DeleteMapView(view);
  g_marker.clear();
}

}  // namespace
