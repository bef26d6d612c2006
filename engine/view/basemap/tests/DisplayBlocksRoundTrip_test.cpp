/*
 * DisplayBlocksRoundTrip_test.cpp — the display files the compiler writes
 * for Liechtenstein (data.a11, data.a10, data.a8, data.a6 of the national
 * layout; the sets' files and the base map's data.a6 of the base-map
 * layout) read back through the display-block loader: every block, road,
 * point, road id, name offset and label equals the compiler's dump, every
 * name offset decodes through the road-name loader, and every record lies
 * in its block.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "mapdata/tests/CompiledSetSupport.h"
#include "platform/Cp936.h"
#include "platform/testing/DeviceRootTest.h"
#include "sde/CDspLayer.h"
#include "sde/CMapDataMng.h"
#include "sde/CSDEControler.h"
#include "view/basemap/CDspBlockLoader.h"
#include "view/basemap/DspBlockData.h"

namespace {

namespace fs = std::filesystem;
using compiledset::ReadFile;
using compiledset::Shell;
using nlohmann::json;

const std::string kMapmaker = std::string(CORVANE_BIN_DIR) + "/mapmaker";

std::wstring FromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return platform::Cp936ToWide(bytes);
}

/* Style entries of the road layers 4..10, owned here. */
struct RoadEntries {
  std::vector<std::unique_ptr<sde::CDspStyleEntry>> entries;
  sde::CMPtrList list;
  RoadEntries() {
    for (int id = 1; id <= 10; ++id) {
      entries.emplace_back(new sde::CDspStyleEntry(new sde::CDspLayerStyle(id)));
      list.AddTail(entries.back().get());
    }
  }
  sde::CDspStyleEntry& Layer(int id) { return *entries[id - 1]; }
};

class DisplayBlocksRoundTrip : public platform::testing::DeviceRootTest {
 public:
  DisplayBlocksRoundTrip() : platform::testing::DeviceRootTest("corvane-dsp-roundtrip-") {}

  void TearDown() override {
    if (sde::CSDEControler* c = sde::CSDEControler::GetSDEControl()) c->UninitSDE();
    platform::testing::DeviceRootTest::TearDown();
  }

  /* Builds a profile, copies its map folder to "\SDMMC\Map" and returns
   * the compiler's dump. */
  json Build(const std::string& profile) {
    const std::string stage = device_.base() + "/stage-" + profile;
    const std::string dumpFile = device_.base() + "/dump-" + profile + ".json";
    const std::string input = " --input " + compiledset::Extract();
    Shell("{ " + kMapmaker + " dump --profile " + profile + input + " 2>/dev/null >" + dumpFile + " & " +
          kMapmaker + " build --profile " + profile + input + " " + stage + " >/dev/null && wait $!; }");
    fs::create_directories(device_.Host("SDMMC"));
    fs::remove_all(device_.Host("SDMMC/Map"));
    fs::copy(stage + "/map", device_.Host("SDMMC/Map"), fs::copy_options::recursive);
    json dump = json::parse(ReadFile(dumpFile), nullptr, false);
    EXPECT_FALSE(dump.is_discarded()) << "dump of " << profile;
    return dump;
  }

  void Open(int national) {
    control_ = sde::CSDEControler::GetSDEControl();
    sde::EnSysErrorCode error = sde::EN_ERR_MEMORY;
    ASSERT_EQ(control_->InitSDE("\\cfg", error), 1);
    control_->SetMapPath("\\SDMMC\\Map", national);
  }

  /* Loads every block of a display file and compares it with the dumps of
   * the files that hold each sheet (the first in the list that has a
   * directory for it). */
  void Compare(int slot, const std::vector<const json*>& files) {
    sde::CDspBlockLoader loader(slot);
    RoadEntries entries;
    sde::CMPtrList blocks;
    sde::EnSysErrorCode error = sde::EN_ERR_NONE;
    const sde::CDspLoadRequest all = {{-100000000, 100000000, 100000000, -100000000}, 1, 0};
    ASSERT_EQ(loader.Load(all, blocks, entries.list, error), 1) << "slot " << slot << " error " << error;
    const json& sheets = (*files[0])["sheets"];
    // With several sets a sheet none of them has a directory for has no
    // file and is skipped; a single file gives every sheet.
    int held = 0;
    for (size_t s = 0; s < sheets.size(); ++s)
      for (const json* f : files)
        if (!(*f)["sheets"][s]["layers"].empty()) {
          ++held;
          break;
        }
    const int expected = files.size() > 1 ? held : static_cast<int>(sheets.size());
    EXPECT_EQ(blocks.GetCount(), expected);
    EXPECT_EQ(loader.GetSkippedBlockCount(), static_cast<int>(sheets.size()) - expected);
    size_t roads = 0;
    for (size_t s = 0; s < sheets.size(); ++s) {
      const int id = sheets[s]["id"].get<int>();
      const json* sheet = &sheets[s];
      for (const json* f : files)
        if (!(*f)["sheets"][s]["layers"].empty()) {
          sheet = &(*f)["sheets"][s];
          break;
        }
      const json& rect = (*sheet)["rect"];
      const sde::ST_GEO_PTXY centre = {(rect[0].get<int>() + rect[2].get<int>()) / 2,
                                       (rect[1].get<int>() + rect[3].get<int>()) / 2};
      EXPECT_EQ(loader.GetBlockIdAt(centre), id);
      std::map<int, const json*> byLayer;
      for (const json& layer : (*sheet)["roads"]) byLayer[layer["layer"].get<int>()] = &layer["records"];
      for (int layer = 4; layer <= 10; ++layer) {
        SCOPED_TRACE("slot " + std::to_string(slot) + " sheet " + std::to_string(id) + " layer " +
                     std::to_string(layer));
        sde::CDspBlockData* data = entries.Layer(layer).GetBlockData(static_cast<unsigned>(id));
        if (!byLayer.count(layer)) {
          EXPECT_EQ(data, nullptr);
          continue;
        }
        const json& want = *byLayer[layer];
        ASSERT_NE(data, nullptr);
        ASSERT_EQ(data->GetCount(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
          sde::ST_DSP_ROAD& road = data->GetRoads()[i];
          const json& w = want[i];
          EXPECT_EQ(static_cast<uint32_t>(road.nRoadId), w["id"].get<uint32_t>());
          EXPECT_EQ(road.GetDir(), w["dir"].get<int>());
          EXPECT_EQ(road.rect.left, w["rect"][0].get<int>());
          EXPECT_EQ(road.rect.top, w["rect"][1].get<int>());
          EXPECT_EQ(road.rect.right, w["rect"][2].get<int>());
          EXPECT_EQ(road.rect.bottom, w["rect"][3].get<int>());
          ASSERT_EQ(road.nPoints, w["points"].size());
          for (size_t k = 0; k < w["points"].size(); ++k) {
            EXPECT_EQ(road.pPoints[k].x, w["points"][k][0].get<int>());
            EXPECT_EQ(road.pPoints[k].y, w["points"][k][1].get<int>());
            // Every record lies in its block.
            EXPECT_TRUE(road.pPoints[k].x >= rect[0].get<int>() && road.pPoints[k].x <= rect[2].get<int>() &&
                        road.pPoints[k].y <= rect[1].get<int>() && road.pPoints[k].y >= rect[3].get<int>());
          }
          ASSERT_EQ(road.GetNameCount(), static_cast<int>(w["long"].size()));
          for (int k = 0; k < road.GetNameCount(); ++k) {
            EXPECT_EQ(road.pLongOffsets[k], w["long"][k].get<uint32_t>());
            EXPECT_EQ(road.pShortOffsets[k], w["short"][k].get<uint32_t>());
          }
          if (road.GetNameCount()) {
            // Every long name offset decodes.
            wchar_t** names = road.GetLongNames();
            ASSERT_NE(names, nullptr);
            for (int k = 0; k < road.GetNameCount(); ++k) EXPECT_NE(names[k], nullptr);
          }
          const std::wstring label = FromHex(w["label"].get<std::string>());
          EXPECT_EQ(road.pLabel ? std::wstring(road.pLabel) : std::wstring(), label);
          ++roads;
        }
      }
    }
    EXPECT_GT(roads, 0u) << "slot " << slot << ": no road at all";
  }

  sde::CSDEControler* control_ = nullptr;
};

TEST_F(DisplayBlocksRoundTrip, NationalDisplayFilesReadBackAsCompiled) {
  const json dump = Build("li");
  Open(1);
  const json& files = dump["files"];
  Compare(12, {&files["map/data.a11"]});
  Compare(11, {&files["map/data.a10"]});
  Compare(9, {&files["map/data.a8"]});
  Compare(7, {&files["map/data.a6"]});
}

TEST_F(DisplayBlocksRoundTrip, BaseMapSetsReadBackAsCompiled) {
  const json dump = Build("li-basemap");
  Open(0);
  const json& files = dump["files"];
  // A sheet shared by both sets comes from the first set in data.f1.
  Compare(12, {&files["map/oberland/data.a11"], &files["map/unterland/data.a11"]});
  Compare(11, {&files["map/oberland/data.a10"], &files["map/unterland/data.a10"]});
  Compare(7, {&files["map/basemap/data.a6"]});
}

}  // namespace

namespace {

// The compiler's damaged copies of every display file in place of the
// intact one: the loader answers with an error code or with the blocks it
// could read, never a crash (ASan) or a hang.
TEST_F(DisplayBlocksRoundTrip, DamagedCopiesGiveAnErrorOrBlocks) {
  Build("li");
  Open(1);
  const std::string mutated = device_.base() + "/mutated";
  struct File {
    const char* name;
    int slot;
  };
  for (const File& f : {File{"data.a11", 12}, File{"data.a10", 11}, File{"data.a8", 9}, File{"data.a6", 7}}) {
    const std::string intact = device_.Host(std::string("SDMMC/Map/") + f.name);
    const std::string saved = ReadFile(intact);
    Shell(kMapmaker + " mutate " + intact + " " + mutated + " >/dev/null");
    int copies = 0;
    for (const auto& entry : fs::directory_iterator(mutated)) {
      const std::string copy = entry.path().filename().string();
      if (copy.rfind(std::string(f.name) + ".", 0) != 0) continue;
      ++copies;
      fs::copy_file(entry.path(), intact, fs::copy_options::overwrite_existing);
      sde::CDspBlockLoader loader(f.slot);
      RoadEntries entries;
      sde::CMPtrList blocks;
      sde::EnSysErrorCode error = sde::EN_ERR_NONE;
      const sde::CDspLoadRequest all = {{-100000000, 100000000, 100000000, -100000000}, 1, 0};
      const int ok = loader.Load(all, blocks, entries.list, error);
      EXPECT_TRUE(ok == 1 || error != sde::EN_ERR_NONE) << copy << ": failed without a cause";
      if (ok) {
        EXPECT_LE(blocks.GetCount(), 12) << copy;
      }
    }
    EXPECT_GT(copies, 10) << f.name;
    Shell("cp " + mutated + "/../stage-li/map/" + f.name + " " + intact);
    EXPECT_EQ(ReadFile(intact), saved);
  }
}

}  // namespace
