/*
 * DisplayBlocksRoundTrip_test.cpp — the display files the compiler writes
 * for Liechtenstein (data.a11, data.a10, data.a8, data.a6 of the national
 * layout; the sets' files and the base map's data.a6 of the base-map
 * layout) read back through the display-block loader: every block, area,
 * line, road and waterway, point, name, road id, name offset and label, and every POI of data.p4 (through
 * the POI locators of data.a11) equals the compiler's dump, every name
 * offset decodes through the road-name and POI-name loaders, and every
 * record lies in its block.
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

/* Style entries of every base-map layer 1..127 (areas, lines, roads and
 * trails, POI layers), owned here. */
struct RoadEntries {
  std::vector<std::unique_ptr<sde::CDspStyleEntry>> entries;
  sde::CMPtrList list;
  RoadEntries() {
    for (int id = 1; id <= sde::kDspLastExtraRoad; ++id) {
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
    const std::string args = "--profile " + profile + " --input " + compiledset::Extract();
    const std::string stage = compiledset::Set(args);
    const std::string dumpFile = compiledset::Dump(args);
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

  /* The POIs of a sheet against the dump of the data.p4 and data.p2 of
   * the data set that holds it; layers without a list have no data. */
  void ComparePois(RoadEntries& entries, int id, const json& p4, const json& p2, int dataSet, size_t& pois) {
    std::map<uint32_t, std::string> names;
    for (const json& e : p2["entries"]) names[e[0].get<uint32_t>()] = e[1].get<std::string>();
    std::map<int, const json*> lists;
    for (const json& section : p4["sections"])
      if (section["sheet"].get<int>() == id)
        for (const json& layer : section["layers"]) lists[layer["layer"].get<int>()] = &layer["pois"];
    for (int layer = 11; layer <= 68; ++layer) {
      SCOPED_TRACE("sheet " + std::to_string(id) + " POI layer " + std::to_string(layer));
      sde::CDspBlockData* data = entries.Layer(layer).GetBlockData(static_cast<unsigned>(id));
      if (!lists.count(layer)) {
        EXPECT_EQ(data, nullptr);
        continue;
      }
      ASSERT_NE(data, nullptr);
      const json& want = *lists[layer];
      ASSERT_EQ(data->GetCount(), want.size());
      for (size_t i = 0; i < want.size(); ++i) {
        sde::ST_DSP_POI& poi = data->GetPois()[i];
        const json& w = want[i];
        EXPECT_EQ(poi.x, w["x"].get<int>());
        EXPECT_EQ(poi.y, w["y"].get<int>());
        EXPECT_EQ(poi.nNameOffset, w["name"].get<uint32_t>());
        EXPECT_EQ(poi.GetDataLevel(), w["level"].get<int>());
        EXPECT_EQ(poi.GetDataSet(), dataSet);
        const uint32_t code = w["class"].get<uint32_t>();
        EXPECT_EQ(poi.GetIconKey(), (code / 10000 + 1) << 16 | code % 10000);
        const uint32_t segment = w["segment"].get<uint32_t>();
        EXPECT_EQ(poi.GetId(), segment == 0xFFFFFFFFu ? -1 : static_cast<int32_t>(segment));
        const wchar_t* name = poi.GetName();
        if (names.count(poi.nNameOffset)) {
          ASSERT_NE(name, nullptr);
          EXPECT_EQ(platform::WideToUtf8(name), names[poi.nNameOffset]);
        } else {
          EXPECT_EQ(name, nullptr);
        }
        ++pois;
      }
    }
  }

  /* Loads every block of a display file and compares it with the dumps of
   * the files that hold each sheet (the first in the list that has a
   * directory for it); `pois` (data.p4, data.p2 per file) for data.a11. */
  void Compare(int slot, const std::vector<const json*>& files,
               const std::vector<std::pair<const json*, const json*>>& pois = {}) {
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
    size_t roads = 0, poiCount = 0, shapeCount = 0;
    for (size_t s = 0; s < sheets.size(); ++s) {
      const int id = sheets[s]["id"].get<int>();
      const json* sheet = &sheets[s];
      size_t holder = 0;
      for (size_t f = 0; f < files.size(); ++f)
        if (!(*files[f])["sheets"][s]["layers"].empty()) {
          sheet = &(*files[f])["sheets"][s];
          holder = f;
          break;
        }
      if (!pois.empty() && !(*sheet)["layers"].empty())
        ComparePois(entries, id, *pois[holder].first, *pois[holder].second, files.size() > 1 ? static_cast<int>(holder) : 255,
                    poiCount);
      const json& rect = (*sheet)["rect"];
      const sde::ST_GEO_PTXY centre = {(rect[0].get<int>() + rect[2].get<int>()) / 2,
                                       (rect[1].get<int>() + rect[3].get<int>()) / 2};
      EXPECT_EQ(loader.GetBlockIdAt(centre), id);
      const auto inBlock = [&](const sde::ST_GEO_PTXY& p) {
        return p.x >= rect[0].get<int>() && p.x <= rect[2].get<int>() && p.y <= rect[1].get<int>() &&
               p.y >= rect[3].get<int>();
      };
      const auto sameRect = [](const sde::ST_GEO_RECT& r, const json& w) {
        return r.left == w[0].get<int>() && r.top == w[1].get<int>() && r.right == w[2].get<int>() &&
               r.bottom == w[3].get<int>();
      };
      // Areas and lines: rectangle, every point (inside the block), names.
      std::map<int, const json*> shapes;
      for (const char* kind : {"areas", "lines"})
        for (const json& layer : (*sheet)[kind]) shapes[layer["layer"].get<int>()] = &layer["records"];
      for (int layer = 1; layer <= sde::kDspLastExtraRoad; ++layer) {
        if (!sde::IsDspAreaLayer(layer) && !sde::IsDspLineLayer(layer)) continue;
        SCOPED_TRACE("slot " + std::to_string(slot) + " sheet " + std::to_string(id) + " layer " +
                     std::to_string(layer));
        sde::CDspBlockData* data = entries.Layer(layer).GetBlockData(static_cast<unsigned>(id));
        if (!shapes.count(layer)) {
          EXPECT_EQ(data, nullptr);
          continue;
        }
        const json& want = *shapes[layer];
        ASSERT_NE(data, nullptr);
        ASSERT_EQ(data->GetCount(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
          const json& w = want[i];
          const sde::ST_GEO_PTXY* points;
          int n;
          if (layer == 3) {
            sde::ST_DSP_LINE& line = data->GetLines()[i];
            EXPECT_TRUE(sameRect(line.rect, w["rect"]));
            points = line.GetPoints();
            n = line.GetPointCount();
          } else {
            sde::ST_DSP_AREA& area = data->GetAreas()[i];
            EXPECT_TRUE(sameRect(area.rect, w["rect"]));
            EXPECT_EQ(platform::WideToUtf8(area.pName1 ? area.pName1 : L""), w["name"].get<std::string>());
            EXPECT_EQ(area.pName2 ? std::wstring(area.pName2) : std::wstring(), FromHex(w["name2"].get<std::string>()));
            points = area.GetPoints();
            n = area.GetPointCount();
          }
          ASSERT_EQ(static_cast<size_t>(n), w["points"].size());
          for (int k = 0; k < n; ++k) {
            EXPECT_EQ(points[k].x, w["points"][k][0].get<int>());
            EXPECT_EQ(points[k].y, w["points"][k][1].get<int>());
            EXPECT_TRUE(inBlock(points[k]));
          }
          ++shapeCount;
        }
      }
      std::map<int, const json*> byLayer;
      for (const json& layer : (*sheet)["roads"]) byLayer[layer["layer"].get<int>()] = &layer["records"];
      for (int layer = 4; layer <= sde::kDspLastExtraRoad; ++layer) {
        if (!sde::IsDspRoadLayer(layer)) continue;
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
    EXPECT_GT(shapeCount, 0u) << "slot " << slot << ": no area or line at all";
    if (!pois.empty()) {
      EXPECT_GT(poiCount, 100u) << "slot " << slot << ": few POIs";
    }
  }

  sde::CSDEControler* control_ = nullptr;
};

TEST_F(DisplayBlocksRoundTrip, NationalDisplayFilesReadBackAsCompiled) {
  const json dump = Build("li");
  Open(1);
  const json& files = dump["files"];
  Compare(12, {&files["map/data.a11"]}, {{&files["map/data.p4"], &files["map/data.p2"]}});
  Compare(11, {&files["map/data.a10"]});
  Compare(9, {&files["map/data.a8"]});
  Compare(7, {&files["map/data.a6"]});
}

TEST_F(DisplayBlocksRoundTrip, BaseMapSetsReadBackAsCompiled) {
  const json dump = Build("li-basemap");
  Open(0);
  const json& files = dump["files"];
  // A sheet shared by both sets comes from the first set in data.f1.
  Compare(12, {&files["map/oberland/data.a11"], &files["map/unterland/data.a11"]},
          {{&files["map/oberland/data.p4"], &files["map/oberland/data.p2"]},
           {&files["map/unterland/data.p4"], &files["map/unterland/data.p2"]}});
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
  // data.p4's copies are read through the intact data.a11's POI locators.
  for (const File& f : {File{"data.a11", 12}, File{"data.a10", 11}, File{"data.a8", 9}, File{"data.a6", 7},
                        File{"data.p4", 12}}) {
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
    std::ofstream(intact, std::ios::binary | std::ios::trunc) << saved;
    EXPECT_EQ(ReadFile(intact), saved);
  }
}

}  // namespace
