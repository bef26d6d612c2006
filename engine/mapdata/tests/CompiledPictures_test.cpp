/*
 * CompiledPictures_test.cpp — the picture and icon loaders on what the
 * compiler (tools/mapmaker) and the configuration-folder generator
 * (tools/cfgimages) write: every icon of the Liechtenstein set decodes and
 * draws, every (entering, leaving) pair of its junction index is found and
 * composed, an index made for another road network finds nothing, and every
 * image of "\APP\cfg2" and the vehicle icon set is found where the engine
 * looks for it.  The composition itself is checked against Pillow on BMP
 * fixtures that Pillow and ImageMagick make (verify/bmp_fixtures.py).
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "PictureFixture.h"
#include "CompiledSetSupport.h"
#include "platform/testing/DeviceRootTest.h"
#include "sde/CGIS_LoadForMapIcon.h"
#include "sde/CGIS_LoadForPic.h"
#include "sde/CGIS_MapContainer.h"
#include "sde/CMapDataMng.h"
#include "sde/CSDEControler.h"
#include "sde/EngineUtil.h"

namespace {

namespace fs = std::filesystem;
using compiledset::ReadFile;
using compiledset::Shell;
using nlohmann::json;

const std::string kMapmaker = std::string(CORVANE_BIN_DIR) + "/mapmaker";
const std::string kCfgImages = std::string(CORVANE_SOURCE_DIR) + "/tools/cfgimages/cfgimages.py";
// The fixture description of the byte goldens: one junction of two
// crossing roads, so the test does not need the extract.
const std::string kBmpFixtures = std::string(CORVANE_SOURCE_DIR) + "/tools/mapmaker/verify/bmp_fixtures.py";
const std::string kFixture = std::string(CORVANE_SOURCE_DIR) + "/tools/mapmaker/verify/golden-fixture.json";

void WriteFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

struct Screen {
  std::vector<unsigned char> px;
  sde::tagUIDRAW draw;
  Screen() : px(240 * 3 * 320, 0x5A), draw{240, 320, 24, 240 * 3, nullptr} { draw.pixels = px.data(); }
  size_t Changed() const {
    size_t n = 0;
    for (unsigned char c : px) n += c != 0x5A;
    return n;
  }
};

class CompiledPicturesTest : public platform::testing::DeviceRootTest {
 public:
  CompiledPicturesTest() : platform::testing::DeviceRootTest("corvane-pictures-") {}

  void TearDown() override {
    if (sde::CSDEControler* c = sde::CSDEControler::GetSDEControl()) c->UninitSDE();
    platform::testing::DeviceRootTest::TearDown();
  }

  /* Compiles a set (the extract, or a fixture description) into the
   * device's "\SDMMC\Map" and returns the compiler's dump of it. */
  json Build(const std::string& input) {
    std::string stage = device_.base() + "/stage";
    std::string dump;
    if (input.empty()) {
      // The extract: compiled once for every test that reads it.
      stage = compiledset::Set("--profile li");
      dump = ReadFile(compiledset::Dump("--profile li"));
    } else {
      dump = Shell(kMapmaker + " dump --profile li --input " + input + " 2>/dev/null");
      Shell(kMapmaker + " build --profile li --input " + input + " " + stage + " 2>/dev/null");
    }
    fs::create_directories(device_.Host("SDMMC"));
    fs::remove_all(device_.Host("SDMMC/Map"));
    fs::copy(stage + "/map", device_.Host("SDMMC/Map"), fs::copy_options::recursive);
    json parsed = json::parse(dump, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded());
    return parsed.is_discarded() ? json::object() : parsed["files"];
  }

  /* Starts the engine as the program does: its configuration folder is
   * the program folder's "cfg2". */
  void Open() {
    control_ = sde::CSDEControler::GetSDEControl();
    sde::EnSysErrorCode error = sde::EN_ERR_MEMORY;
    ASSERT_EQ(control_->InitSDE("\\APP\\cfg2", error), 1);
    control_->SetMapPath("\\SDMMC\\Map", 1);
  }
  template <typename T>
  T* Loader(int kind) {
    auto* mng = static_cast<sde::CMapDataMng*>(control_->GetSysTool(sde::EN_TOOL_MAPDATA));
    return static_cast<T*>(mng->GetMapContainer()->GetLoader(kind));
  }
  sde::CGIS_LoadForPic* Pic() { return Loader<sde::CGIS_LoadForPic>(sde::EN_LOADER_PIC); }
  sde::CGIS_LoadForMapIcon* Icons() { return Loader<sde::CGIS_LoadForMapIcon>(sde::EN_LOADER_MAPICON); }

  /* Every info of the dump's junction index through GetImgInfo: the number
   * found as listed. */
  int FoundPairs(const json& j1) {
    int found = 0;
    for (const json& block : j1["blocks"])
      for (const json& road : block["roads"])
        for (const json& info : road["infos"]) {
          sde::_tagOUID in, out;
          in.nValue = road["road"].get<uint32_t>();
          out.nValue = info[0].get<uint32_t>() << 17 | 0x1234;  // only the number counts
          const sde::_tagstImgInfo* got = Pic()->GetImgInfo(in, out);
          if (!got) continue;
          EXPECT_EQ(got->nJunctionId, info[1].get<uint32_t>());
          EXPECT_EQ(got->nArrowId, info[2].get<uint32_t>());
          ++found;
        }
    return found;
  }

  sde::CSDEControler* control_ = nullptr;
};

TEST_F(CompiledPicturesTest, EveryIconOfBothPacksDecodesAndDraws) {
  const json files = Build("");
  Open();
  for (const auto& [file, iconClass, size] : {std::tuple<const char*, int, int>{"map/data.b0", 1, 16},
                                              {"map/data.i1", 2, 24}}) {
    const json& entries = files[file]["entries"];
    ASSERT_GT(entries.size(), 68u) << file << ": every POI class has an icon";
    for (size_t i = 0; i < entries.size(); ++i) {
      int w = 0, h = 0;
      const int id = iconClass << 16 | static_cast<int>(i);
      ASSERT_EQ(Icons()->GetIconSize(w, h, id), 1) << file << " entry " << i;
      EXPECT_EQ(w, size);
      EXPECT_EQ(h, size);
      Screen screen;
      EXPECT_EQ(Icons()->DrawMapIcon(&screen.draw, 120, 160, id), 1) << file << " entry " << i;
      EXPECT_GT(screen.Changed(), 0u) << file << " entry " << i << " draws nothing";
    }
    int w = 0, h = 0;
    EXPECT_EQ(Icons()->GetIconSize(w, h, iconClass << 16 | static_cast<int>(entries.size())), 0) << file;
  }
}

TEST_F(CompiledPicturesTest, EveryJunctionPairIsFoundAndComposed) {
  for (const std::string& input : {std::string(), kFixture}) {
    SCOPED_TRACE(input.empty() ? "extract" : "fixture");
    const json files = Build(input);
    const json& j1 = files["map/data.j1"];
    const json& j2 = files["map/data.j2"]["entries"];
    int pairs = 0;
    for (const json& block : j1["blocks"])
      for (const json& road : block["roads"]) pairs += static_cast<int>(road["infos"].size());
    ASSERT_GT(pairs, 0);

    // The road network this index was made for: its head, nothing else.
    const std::string head = ReadFile(device_.Host("SDMMC/Map/data.j1")).substr(0, 128);
    WriteFile(device_.Host("SDMMC/Map/data.a12"), head);
    Open();
    EXPECT_EQ(FoundPairs(j1), pairs);

    // A leaving road the entering road does not list.
    const json& first = j1["blocks"][0]["roads"][0];
    sde::_tagOUID in, out;
    in.nValue = first["road"].get<uint32_t>();
    out.nValue = 0x7FFFu << 17;
    EXPECT_EQ(Pic()->GetImgInfo(in, out), nullptr);

    // Each junction's first pair composes to its background's size.
    for (const json& block : j1["blocks"])
      for (const json& road : block["roads"]) {
        const json& info = road["infos"][0];
        sde::tagUIDRAW picture{};
        ASSERT_EQ(Pic()->ComposeImage(info[1].get<int>(), info[2].get<int>(), 0, picture), 1);
        EXPECT_EQ(picture.width, j2[info[1].get<size_t>()]["width"].get<int>());
        EXPECT_EQ(picture.height, j2[info[1].get<size_t>()]["height"].get<int>());
        EXPECT_EQ(picture.bpp, 24);
        EngineHeapFree(picture.pixels);
      }

    // A head differing in the 16-bit word at 18 only: nothing is ever found.
    std::string other = head;
    other[18] ^= 1;
    WriteFile(device_.Host("SDMMC/Map/data.a12"), other);
    Pic()->SetFinishImgInfo();
    EXPECT_EQ(FoundPairs(j1), 0);
    control_->UninitSDE();
  }
}

TEST_F(CompiledPicturesTest, ConfigurationFolderImagesAndTheVehicleSet) {
  Shell("/usr/bin/python3 " + kCfgImages + " " + device_.Host("APP/cfg2"));
  fs::create_directories(device_.Host("SDMMC/Map"));
  Open();
  struct {
    int iconClass, first, last, size;
  } cases[] = {
      {3, 0, 4, 16},   // waypoint flags
      {4, 0, 0, 17},   // cursor
      {5, 1, 24, 24},  // vehicle frames
      {6, 0, 0, 32},   // vehicle, 3-D
      {7, 0, 0, 17},   // screen centre
      {8, 1, 24, 24},  // real vehicle frames
      {9, 0, 0, 32},   // real vehicle, 3-D
  };
  for (const auto& c : cases)
    for (int i = c.first; i <= c.last; ++i) {
      int w = 0, h = 0;
      ASSERT_EQ(Icons()->GetIconSize(w, h, c.iconClass << 16 | i), 1) << c.iconClass << "/" << i;
      EXPECT_EQ(w, c.size);
      EXPECT_EQ(h, c.size);
      Screen screen;
      EXPECT_EQ(Icons()->DrawMapIcon(&screen.draw, 120, 160, c.iconClass << 16 | i), 1);
      EXPECT_GT(screen.Changed(), 0u) << c.iconClass << "/" << i;
    }
  int w = 0, h = 0;
  EXPECT_EQ(Icons()->GetIconSize(w, h, 5 << 16 | 0), 0);
  EXPECT_EQ(Icons()->GetIconSize(w, h, 5 << 16 | 25), 0);
  EXPECT_TRUE(fs::exists(device_.Host("APP/cfg2/dir/1.png")));

  ASSERT_EQ(Icons()->SetVehicleFolder("\\APP\\cfg2\\veh"), 1);
  sde::ST_VL_VehicleInfo* sets = nullptr;
  int count = 0;
  Icons()->GetVehicleInfo(sets, count);
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(sets[0].szName, "arrow.veh");
  EXPECT_EQ(sets[0].nFrames, 24);
  Screen screen;
  EXPECT_EQ(Icons()->DrawVehicleShow("arrow.veh", 23, &screen.draw, {100, 100}), 1);
  EXPECT_EQ(Icons()->DrawVehicleShow("arrow.veh", 24, &screen.draw, {100, 100}), 0);
}

TEST_F(CompiledPicturesTest, CompositionEqualsPillowOnPillowAndImageMagickFixtures) {
  const std::string dir = device_.base() + "/bmp";
  Shell("/usr/bin/python3 " + kBmpFixtures + " " + dir);
  const json cases = json::parse(ReadFile(dir + "/cases.json"), nullptr, false);
  ASSERT_TRUE(cases.is_array());
  // Every file once in one picture pack, in the order first named.
  std::vector<std::string> names;
  std::vector<mapdata_test::PackEntry> entries;
  auto entry = [&](const std::string& name) {
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return static_cast<int>(i);
    names.push_back(name);
    entries.push_back({static_cast<uint32_t>(entries.size()), ReadFile(dir + "/" + name)});
    return static_cast<int>(names.size() - 1);
  };
  std::vector<std::pair<int, int>> ids;
  for (const json& c : cases) ids.emplace_back(entry(c["background"]), entry(c["arrow"]));
  WriteFile(device_.Host("SDMMC/Map/data.j2"), mapdata_test::Pack(entries));
  WriteFile(device_.Host("SDMMC/Map/dg.ini"), "[map_data_path]\r\n[tmp_data_path]\r\n");
  Open();
  for (size_t n = 0; n < cases.size(); ++n) {
    const json& c = cases[n];
    SCOPED_TRACE(c.dump());
    sde::tagUIDRAW picture{};
    const int composed = Pic()->ComposeImage(ids[n].first, ids[n].second, 0, picture);
    ASSERT_EQ(composed, c["composed"].get<bool>() ? 1 : 0);
    if (!composed) continue;
    EXPECT_EQ(picture.width, c["width"].get<int>());
    EXPECT_EQ(picture.height, c["height"].get<int>());
    const std::string expected = ReadFile(dir + "/" + c["expected"].get<std::string>());
    ASSERT_EQ(static_cast<size_t>(picture.pitch) * picture.height, expected.size());
    // Padding bytes are the engine's own; compare the pixels.
    for (int y = 0; y < picture.height; ++y)
      for (int x = 0; x < picture.width * 3; ++x) {
        const size_t at = static_cast<size_t>(y) * picture.pitch + x;
        ASSERT_EQ(int(picture.pixels[at]), int(static_cast<unsigned char>(expected[at])))
            << "row " << y << " byte " << x;
      }
    EngineHeapFree(picture.pixels);
  }
}

/* What the two loaders give for the compiled fixture set: every icon's
 * size, every junction pair's info and composed size. */
std::vector<std::string> Readout(CompiledPicturesTest& t, const json& files) {
  std::vector<std::string> out;
  for (const auto& [file, iconClass] : {std::pair<const char*, int>{"map/data.b0", 1}, {"map/data.i1", 2}})
    for (size_t i = 0; i <= files[file]["entries"].size(); ++i) {
      int w = 0, h = 0;
      const int ok = t.Icons()->GetIconSize(w, h, iconClass << 16 | static_cast<int>(i));
      out.push_back(ok ? std::to_string(w) + "x" + std::to_string(h) : "none");
    }
  for (const json& block : files["map/data.j1"]["blocks"])
    for (const json& road : block["roads"])
      for (const json& info : road["infos"]) {
        sde::_tagOUID in, leaving;
        in.nValue = road["road"].get<uint32_t>();
        leaving.nValue = info[0].get<uint32_t>() << 17;
        const sde::_tagstImgInfo* got = t.Pic()->GetImgInfo(in, leaving);
        out.push_back(got ? std::to_string(got->nJunctionId) + "/" + std::to_string(got->nArrowId) : "none");
        sde::tagUIDRAW picture{};
        const int composed = t.Pic()->ComposeImage(info[1].get<int>(), info[2].get<int>(), 0, picture);
        out.push_back(composed ? std::to_string(picture.width) + "x" + std::to_string(picture.height) : "none");
        if (composed) EngineHeapFree(picture.pixels);
        const int expanded = t.Pic()->ComposeImage(0, 1, 1, picture);
        out.push_back(expanded ? std::to_string(picture.width) + "x" + std::to_string(picture.height) : "none");
        if (expanded) EngineHeapFree(picture.pixels);
      }
  return out;
}

TEST_F(CompiledPicturesTest, DamagedPacksAndIndexGiveTheIntactAnswerOrNothing) {
  const json files = Build(kFixture);
  const std::string map = device_.Host("SDMMC/Map");
  WriteFile(map + "/data.a12", ReadFile(map + "/data.j1").substr(0, 128));
  Open();
  const std::vector<std::string> intact = Readout(*this, files);
  ASSERT_EQ(std::count(intact.begin(), intact.end(), "none"), 2) << "only the index one past each pack";

  const std::string damaged = device_.base() + "/damaged";
  int copies = 0;
  for (const char* name : {"data.b0", "data.i1", "data.j2", "data.a2", "data.j1"}) {
    const std::string original = ReadFile(map + "/" + name);
    Shell(kMapmaker + " mutate " + map + "/" + name + " " + damaged + "/" + name);
    for (const auto& copy : fs::directory_iterator(damaged + "/" + name)) {
      const std::string kind = copy.path().filename().string().substr(std::strlen(name) + 1);
      SCOPED_TRACE(std::string(name) + " " + kind);
      WriteFile(map + "/" + name, ReadFile(copy.path().string()));
      control_->SetMapPath("\\SDMMC\\Map", 1);  // a rebuild: the loaders drop files and indexes
      const std::vector<std::string> got = Readout(*this, files);
      ++copies;
      ASSERT_EQ(got.size(), intact.size());
      const bool flip = kind.rfind("flip-", 0) == 0;
      for (size_t i = 0; i < got.size() && !flip; ++i) {
        EXPECT_TRUE(got[i] == intact[i] || got[i] == "none") << i << ": " << got[i] << " for " << intact[i];
      }
      if (kind == "count-overflow" || kind == "block-count-overflow" || kind == "huge-width" ||
          kind == "inflated-size-1gib") {
        EXPECT_NE(got, intact) << "damage the loaders must see";
      }
    }
    WriteFile(map + "/" + name, original);
  }
  EXPECT_GT(copies, 60);
}

}  // namespace
