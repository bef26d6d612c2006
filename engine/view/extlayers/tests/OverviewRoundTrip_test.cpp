/*
 * The li-a4 variant of the compiled Liechtenstein set read back: the
 * overview layer's blocks and records and the rich points agree with the
 * compiler's dump, the set marks the offset datum, and positions in
 * Liechtenstein still leave the offset conversion unchanged.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "mapdata/tests/CompiledSetSupport.h"
#include "platform/testing/DeviceRootTest.h"
#include "sde/CBlockMemPool.h"
#include "sde/CDspLayer.h"
#include "sde/CSDEControler.h"
#include "sde/OffsetDatum.h"
#include "view/basemap/DspBlockData.h"
#include "view/extlayers/CDspExtLoader.h"
#include "view/extlayers/ExtLayerData.h"
#include "view/extlayers/ExtraLayers.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Compiles a map set, lays it out in the device folder and reads it back through the engine's
// loaders, checking the blocks, counts and sampled records against the compiler's JSON dump. A
// second pass overwrites the placed files with damaged copies and accepts a load or one of two
// error codes. BuildAndOpen has to run first, as it starts the engine and sets stage_. Both tests
// share entries_, which owns the style entries, and list_, which holds raw pointers to them, so
// the two are cleared together before DrawList fills them again.
class OverviewRoundTrip : public platform::testing::DeviceRootTest {
 public:
  OverviewRoundTrip() : platform::testing::DeviceRootTest("corvane-overview-") {}
  void TearDown() override {
    // The list and the block data live on the engine's heap and pool.
    entries_.clear();
    // The entries are already destroyed, so the list's pointers dangle until this call; nothing
    // may walk the list in between.
    list_.RemoveAll();
    if (sde::CSDEControler* c = sde::CSDEControler::GetSDEControl()) c->UninitSDE();
    platform::testing::DeviceRootTest::TearDown();
  }
  json BuildAndOpen() {
    const std::string args = "--profile li-a4 --input " + compiledset::Extract();
    // Set and Dump get the same arguments, so that the dump describes the set placed on the
    // device.
    stage_ = compiledset::Set(args);
    const std::string& stage = stage_;
    const std::string dumpFile = compiledset::Dump(args);
    fs::create_directories(device_.Host("SDMMC"));
    // The engine reads a copy, so damaged files can later replace it while stage_ keeps the
    // compiled originals.
    fs::copy(stage + "/map", device_.Host("SDMMC/Map"), fs::copy_options::recursive);
    sde::CSDEControler* control = sde::CSDEControler::GetSDEControl();
    sde::EnSysErrorCode error = sde::EN_ERR_MEMORY;
    EXPECT_EQ(control->InitSDE("\\cfg", error), 1);
    control->SetMapPath("\\SDMMC\\Map", 1);
    // With exceptions off, a malformed dump comes back as a discarded value. ASSERT macros need a
    // void function, so the failure is only recorded here and the caller's check for "files" stops
    // the test.
    json dump = json::parse(compiledset::ReadFile(dumpFile), nullptr, false);
    EXPECT_FALSE(dump.is_discarded());
    return dump;
  }
  // Appends to whatever is already there. An entry's index equals its layer id only if entries_
  // was empty and the ids run up from 0, which the overview test relies on.
  sde::CMPtrList& DrawList(std::initializer_list<int> ids) {
    for (int id : ids) {
      entries_.emplace_back(new sde::CDspStyleEntry(new sde::CDspLayerStyle(id)));
      list_.AddTail(entries_.back().get());
    }
    return list_;
  }
  std::vector<std::unique_ptr<sde::CDspStyleEntry>> entries_;
  sde::CMPtrList list_;
  std::string stage_;
};

TEST_F(OverviewRoundTrip, OverviewAndRichPointsReadBackAsCompiled) {
  const json dump = BuildAndOpen();
  ASSERT_TRUE(dump.contains("files"));
  EXPECT_EQ(sde::CSDEControler::GetSDEControl()->GetMapEncrypt(), 1) << "data.a4 marks the offset datum";
  double lon = 0, lat = 0;
  EXPECT_EQ(ToChinaOffsetCoords(9.5228, 47.1393, &lon, &lat), 0);
  // Exact equality is intended: the coordinates must come through untouched, so even a rounding
  // difference fails.
  EXPECT_EQ(lon, 9.5228);
  EXPECT_EQ(lat, 47.1393);

  // Records per (block, type) in the dump.
  const json& a4 = dump["files"]["map/data.a4"];
  std::map<std::pair<unsigned, int>, size_t> want;
  std::vector<int> wantBlocks;
  for (const json& leaf : a4["leaves"]) {
    wantBlocks.push_back(leaf["id"].get<int>());
    // Groups of one type within a leaf are summed: 5 and 7 records give 12.
    for (const json& g : leaf["groups"]) want[{leaf["id"].get<unsigned>(), g["type"].get<int>()}] += g["records"].size();
  }
  sde::CDspExtLoader loader;
  sde::CMPtrList& draw = DrawList({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  sde::CMPtrList blocks;
  sde::EnSysErrorCode error = sde::EN_ERR_NONE;
  // The rectangle has to cover all the dump's leaves, because the loaded block ids are compared
  // with the full list, order included.
  const sde::CDspLoadRequest all = {{900000, 4800000, 1000000, 4700000}, 1, 0};
  ASSERT_EQ(loader.Load(all, blocks, draw, error), 1) << error;
  std::vector<int> gotBlocks;
  // The list carries block ids stored as pointer values, not addresses, so they must not be
  // dereferenced. The loop ends on the position, so an id of 0 does not stop it.
  for (sde::MPOSITION pos = blocks.GetHeadPosition(); pos;)
    gotBlocks.push_back(static_cast<int>(reinterpret_cast<uintptr_t>(blocks.GetNext(pos))));
  EXPECT_EQ(gotBlocks, wantBlocks);
  bool vaduz = false;
  for (int type = 0; type <= 9; ++type)
    for (int block : gotBlocks) {
      const sde::CDspBlockData* data = entries_[type]->GetBlockData(static_cast<unsigned>(block));
      const auto it = want.find({static_cast<unsigned>(block), type});
      // Missing data and a missing group both count as 0, so a layer the dump lacks fails just as
      // a lost one does.
      EXPECT_EQ(data ? data->GetCount() : 0u, it == want.end() ? 0u : it->second) << "block " << block << " type " << type;
      for (uint32_t i = 0; data && data->GetPois() && i < data->GetCount(); ++i) {
        const sde::ST_DSP_POI& p = data->GetPois()[i];
        if (p.pName && std::wstring(p.pName) == L"Vaduz") {
          vaduz = true;
          EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(p.pExtra)), L"\u74e6\u90fd\u8332");
          EXPECT_EQ(p.nIconKey >> 16, 1u);
        }
      }
    }
  // Without this the name and icon checks would pass unnoticed if the town were not found.
  EXPECT_TRUE(vaduz);

  const json& rpi = dump["files"]["map/automap.rpi"];
  sde::CRichPoiLoader rich;
  // Emptied first, so that entries_[0] below is the new entry and not the overview's layer 0.
  entries_.clear();
  list_.RemoveAll();
  sde::CMPtrList& one = DrawList({0});
  ASSERT_EQ(rich.Load(all, blocks, one, error), 1) << error;
  EXPECT_EQ(rich.GetFormat(), 1);
  // The cast is unchecked and relies on the rich loader having filled block 0; a null stays null
  // for the next check.
  const auto* data = static_cast<const sde::CDspExtBlockData*>(entries_[0]->GetBlockData(0));
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->GetCount(), rpi["records"].size());
  // Samples one record in 37: of 100 records, 0, 37 and 74. The count asserted above keeps the
  // index valid on both sides.
  for (size_t i = 0; i < rpi["records"].size(); i += 37) {
    const sde::ST_RICH_POI& r = data->Records<sde::ST_RICH_POI>()[i];
    EXPECT_EQ(r.x, rpi["records"][i]["x"].get<int>());
    EXPECT_EQ(r.y, rpi["records"][i]["y"].get<int>());
    EXPECT_EQ(r.nId, rpi["records"][i]["id"].get<uint32_t>());
  }
}

TEST_F(OverviewRoundTrip, DamagedCopiesFromTheCompilerAnswerWithAnError) {
  BuildAndOpen();
  const std::string mapmaker = std::string(CORVANE_BIN_DIR) + "/mapmaker";
  struct File {
    const char* built;   // below the stage folder
    const char* placed;  // below the map folder
    int national;
  } files[] = {{"map/data.a4", "data.a4", 1}, {"map/automap.rpi", "automap.rpi", 1},
               {"synthetic/seamap.dat", "basemap/seamap.dat", 0}};
  const sde::CDspLoadRequest all = {{900000, 4800000, 1000000, 4700000}, 1, 0};
  for (const File& f : files) {
    SCOPED_TRACE(f.built);
    const std::string copies = device_.base() + "/mutated-" + fs::path(f.built).filename().string();
    // The echo runs only if mapmaker exits with success, and gives output to test for even when
    // the tool prints nothing.
    ASSERT_TRUE(compiledset::Shell(mapmaker + " mutate " + stage_ + "/" + f.built + " " + copies + " && echo ok") != "");
    int seen = 0;
    for (const auto& copy : fs::directory_iterator(copies)) {
      SCOPED_TRACE(copy.path().filename().string());
      fs::create_directories(fs::path(device_.Host("SDMMC/Map/" + std::string(f.placed))).parent_path());
      // Successive copies land on the same path, so without overwriting the second one would
      // throw.
      fs::copy_file(copy.path(), device_.Host("SDMMC/Map/" + std::string(f.placed)), fs::copy_options::overwrite_existing);
      sde::CSDEControler::GetSDEControl()->SetMapPath("\\SDMMC\\Map", f.national);
      // A fresh loader for each copy keeps state from the previous damaged file out of this
      // result.
      std::unique_ptr<sde::IDspLoader> loader;
      if (f.national && std::string(f.placed) == "data.a4")
        loader.reset(new sde::CDspExtLoader);
      else if (f.national)
        loader.reset(new sde::CRichPoiLoader);
      else
        loader.reset(new sde::CSeaMapLoader);
      entries_.clear();
      list_.RemoveAll();
      sde::CMPtrList blocks;
      sde::EnSysErrorCode error = sde::EN_ERR_NONE;
      const int ok = loader->Load(all, blocks, DrawList({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), error);
      // Damage need not stop a load, so a result of 1 is accepted too; a failure with a code other
      // than 3 or 4 is not.
      EXPECT_TRUE(ok == 1 || error == 3 || error == 4) << "result " << ok << " error " << error;
      ++seen;
    }
    // Guards against a folder with few or no copies, where the loop would prove little.
    EXPECT_GT(seen, 10);
  }
}

}  // namespace
