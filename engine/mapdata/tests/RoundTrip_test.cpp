/*
 * RoundTrip_test.cpp — the map-data readers on data sets written by the
 * compiler (tools/mapmaker).  The Liechtenstein sets of both layouts are
 * built into a fresh device root and read back through the controller as
 * the program does it (InitSDE, SetMapPath, tool 5 and its loaders, no
 * registration call: the engine registers its tools when it loads); what
 * the readers give is compared with the compiler's dump and, for the
 * districts, with OGR's containment test on the polygons of the extract.
 * Then every reader meets every damaged copy `mapmaker mutate` makes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Cp936.h"
#include "CompiledSetSupport.h"
#include "platform/testing/DeviceRootTest.h"
#include "sde/CGIS_LoadForBreadthIndex.h"
#include "sde/CGIS_LoadForDistrict.h"
#include "sde/CGIS_LoadForPOIName.h"
#include "sde/CGIS_LoadForRutName.h"
#include "sde/CGIS_LoadForTmcLoc.h"
#include "sde/CGIS_MapContainer.h"
#include "sde/CBlockMemPool.h"
#include "sde/CMapDataMng.h"
#include "sde/CSDEControler.h"
#include "sde/EngineUtil.h"

namespace {

namespace fs = std::filesystem;
using compiledset::Extract;
using compiledset::ReadFile;
using compiledset::Shell;
using nlohmann::json;
using sde::EnSysErrorCode;
using sde::ST_GEO_PTXY;
using sde::ST_GEO_RECT;

const std::string kMapmaker = std::string(CORVANE_BIN_DIR) + "/mapmaker";

const std::string kExtract = Extract();
const std::string kVerify = std::string(CORVANE_SOURCE_DIR) + "/tools/mapmaker/verify";
const std::string kRules = std::string(CORVANE_SOURCE_DIR) + "/tools/mapmaker/rules";

ST_GEO_RECT RectOf(const json& r) { return {r[0].get<int>(), r[1].get<int>(), r[2].get<int>(), r[3].get<int>()}; }

bool Overlaps(const ST_GEO_RECT& a, const ST_GEO_RECT& b) {
  return a.left < b.right && b.left < a.right && a.bottom < b.top && b.bottom < a.top;
}

std::wstring FromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return platform::Cp936ToWide(bytes);
}

class RoundTripTest : public platform::testing::DeviceRootTest {
 public:
  RoundTripTest() : platform::testing::DeviceRootTest("corvane-roundtrip-") {}

  void TearDown() override {
    if (sde::CSDEControler* c = sde::CSDEControler::GetSDEControl()) c->UninitSDE();
    platform::testing::DeviceRootTest::TearDown();
  }

  /* Builds a profile into <base>/stage-<profile>, copies its map folder to
   * the device's "\SDMMC\Map" and returns the compiler's dump of it. */
  json Build(const std::string& profile) {
    const std::string args = "--profile " + profile + " --input " + kExtract;
    const std::string stage = compiledset::Set(args);
    const std::string dumpFile = compiledset::Dump(args);
    fs::create_directories(device_.Host("SDMMC"));
    fs::remove_all(device_.Host("SDMMC/Map"));
    fs::copy(stage + "/map", device_.Host("SDMMC/Map"), fs::copy_options::recursive);
    json dump = json::parse(ReadFile(dumpFile), nullptr, false);
    EXPECT_FALSE(dump.is_discarded()) << "dump of " << profile;
    return dump;
  }

  /* Starts the engine and opens the map folder in the given mode. */
  void Open(int national) {
    control_ = sde::CSDEControler::GetSDEControl();
    EnSysErrorCode error = sde::EN_ERR_MEMORY;
    ASSERT_EQ(control_->InitSDE("\\cfg", error), 1);
    control_->SetMapPath("\\SDMMC\\Map", national);
    ASSERT_NE(Mng(), nullptr) << "tool 5 is registered when the engine loads";
  }

  sde::CMapDataMng* Mng() { return static_cast<sde::CMapDataMng*>(control_->GetSysTool(sde::EN_TOOL_MAPDATA)); }
  template <typename T>
  T* Loader(int kind) {
    return static_cast<T*>(Mng()->GetMapContainer()->GetLoader(kind));
  }
  sde::CGIS_LoadForBreadthIndex* Index() {
    return Loader<sde::CGIS_LoadForBreadthIndex>(sde::EN_LOADER_BREADTHINDEX);
  }

  unsigned long DistrictAt(ST_GEO_PTXY p) {
    EnSysErrorCode error = sde::EN_ERR_NONE;
    const sde::ST_BreadthInfo* leaf = Index()->GetBreadthInfo(p, error);
    return Loader<sde::CGIS_LoadForDistrict>(sde::EN_LOADER_DISTRICT)->GetDistrictCode(leaf, p);
  }

  /* The POI name at an offset of a row, or "<false>". */
  std::wstring PoiName(int row, int offset) {
    wchar_t* name = nullptr;
    unsigned char length = 0;
    EnSysErrorCode error = sde::EN_ERR_NONE;
    auto* loader = Loader<sde::CGIS_LoadForPOIName>(sde::EN_LOADER_POINAME);
    if (!loader->LoadPOIName(row, offset, name, length, nullptr, error) || !name) return L"<false>";
    std::wstring s(name);
    EXPECT_EQ(length, s.size());
    sde::BlockMemFree(name);
    return s;
  }
  std::wstring RoadName(int offset) {
    wchar_t buffer[256];
    unsigned char length = 0;
    EnSysErrorCode error = sde::EN_ERR_NONE;
    auto* loader = Loader<sde::CGIS_LoadForRutName>(sde::EN_LOADER_RUTNAME);
    if (!loader->ReadName(offset, buffer, 256, length, error)) return L"<false>";
    return std::wstring(buffer, length);
  }
  std::wstring ShortName(int position) {
    wchar_t* name = nullptr;
    unsigned char length = 0;
    EnSysErrorCode error = sde::EN_ERR_NONE;
    auto* loader = Loader<sde::CGIS_LoadForRutName>(sde::EN_LOADER_RUTNAME);
    if (!loader->ReadShortName(position, name, length, nullptr, error)) return L"<false>";
    std::wstring s(name);
    EngineHeapFree(name);
    return s;
  }
  sde::CGIS_LoadForTmcLoc* Tmc() { return Loader<sde::CGIS_LoadForTmcLoc>(sde::EN_LOADER_TMCLOC); }
  /* "flag:x,y;x,y" of a TMC location, or "<absent>". */
  std::string Location(unsigned long key, unsigned long code) {
    ST_GEO_PTXY* points = nullptr;
    int count = -1;
    unsigned char flag = 0;
    if (!Tmc()->GetTmcLocPt(key, code, points, count, flag)) return "<absent>";
    std::ostringstream s;
    s << int(flag) << ":";
    for (int i = 0; i < count; ++i) s << (i ? ";" : "") << points[i].x << "," << points[i].y;
    EngineHeapFree(points);
    return s.str();
  }
  long long Link(unsigned long key, unsigned long code) {
    sde::_tagOUID road;
    return Tmc()->GetTmcRut(road, key, code) ? static_cast<long long>(road.nValue) : -1;
  }

  /* Sheet ids and rectangles by rectangle and by point equal the dump. */
  void CheckBreadths(const json& dsp) {
    const json& sheets = dsp["sheets"];
    const int n = static_cast<int>(sheets.size());
    ASSERT_EQ(Index()->GetBreadthCount(), n);
    std::vector<ST_GEO_RECT> rects;
    for (int k = 0; k < n; ++k) {
      ASSERT_EQ(sheets[k]["id"].get<int>(), k) << "ids dense, sheets in id order";
      rects.push_back(RectOf(sheets[k]["rect"]));
    }
    auto idsIn = [&](ST_GEO_RECT query) {
      std::vector<int> ids(n, -1);
      int count = -1;
      EnSysErrorCode error = sde::EN_ERR_MEMORY;
      EXPECT_TRUE(Index()->GetBreadthId(query, ids.data(), count, error));
      ids.resize(std::max(0, count));
      std::sort(ids.begin(), ids.end());
      return ids;
    };
    // Every pair of sheets (and each alone) spanned by a rectangle one unit
    // inside their edges: exactly the sheets that rectangle overlaps.
    for (int a = 0; a < n; ++a)
      for (int b = a; b < n; ++b) {
        const ST_GEO_RECT query = {std::min(rects[a].left, rects[b].left) + 1,
                                   std::max(rects[a].top, rects[b].top) - 1,
                                   std::max(rects[a].right, rects[b].right) - 1,
                                   std::min(rects[a].bottom, rects[b].bottom) + 1};
        std::vector<int> expected;
        for (int k = 0; k < n; ++k)
          if (Overlaps(query, rects[k])) expected.push_back(k);
        EXPECT_EQ(idsIn(query), expected) << "sheets " << a << " to " << b;
      }
    for (int k = 0; k < n; ++k) {
      const ST_GEO_RECT& r = rects[k];
      const ST_GEO_PTXY inside[] = {{(r.left + r.right) / 2, (r.top + r.bottom) / 2},
                                    {r.left + 1, r.bottom + 1},
                                    {r.right - 1, r.top - 1}};
      for (const ST_GEO_PTXY& p : inside) {
        EnSysErrorCode error = sde::EN_ERR_MEMORY;
        const sde::ST_BreadthInfo* leaf = Index()->GetBreadthInfo(p, error);
        ASSERT_NE(leaf, nullptr) << "sheet " << k;
        EXPECT_EQ(leaf->nId, k);
        EXPECT_EQ(std::vector<int>({leaf->rect.left, leaf->rect.top, leaf->rect.right, leaf->rect.bottom}),
                  sheets[k]["rect"].get<std::vector<int>>());
        EXPECT_EQ(Index()->GetBreadthId(p, error), k);
      }
    }
  }

  void CheckPoiNames(int row, const json& file) {
    EXPECT_FALSE(file["entries"].empty()) << "row " << row;
    for (const json& e : file["entries"])
      EXPECT_EQ(PoiName(row, e[0].get<int>()), platform::Utf8ToWide(e[1].get<std::string>()))
          << "row " << row << " offset " << e[0];
  }
  void CheckRoadNames(const json& longNames, const json& shortNames) {
    EXPECT_GT(longNames["entries"].size(), 100u);
    size_t longest = 0;
    for (const json& e : longNames["entries"]) {
      const std::wstring name = platform::Utf8ToWide(e[1].get<std::string>());
      EXPECT_EQ(RoadName(e[0].get<int>()), name) << "offset " << e[0];
      longest = std::max(longest, name.size());
    }
    // Names of more than twenty characters come back whole too.
    EXPECT_GT(longest, 20u);
    ASSERT_FALSE(shortNames["entries"].empty());
    for (const json& e : shortNames["entries"])
      EXPECT_EQ(ShortName(e[0].get<int>()), FromHex(e[1].get<std::string>())) << "position " << e[0];
  }

  void CheckTmc(const json& points, const json& links) {
    int seen = 0;
    for (const json& b : points["breadths"])
      for (const json& r : b["records"]) {
        std::ostringstream s;
        s << r["flag"].get<int>() << ":";
        bool first = true;
        for (const json& p : r["points"]) s << (std::exchange(first, false) ? "" : ";") << p[0] << "," << p[1];
        EXPECT_EQ(Location(b["key"], r["code"]), s.str()) << "location " << b["key"] << "/" << r["code"];
        ++seen;
      }
    for (const json& b : links["breadths"])
      for (const json& r : b["records"]) {
        EXPECT_EQ(Link(b["key"], r["code"]), r["road"].get<long long>()) << "link " << b["key"] << "/" << r["code"];
        ++seen;
      }
    EXPECT_GT(seen, 0);
    EXPECT_EQ(Location(0, 0), "<absent>");
    EXPECT_EQ(Link(0, 0), -1);
    EXPECT_EQ(Location(9999, 1), "<absent>");
  }

  /* The district at every POI and on a 200 m grid equals OGR's test against
   * the municipality polygons of the extract; each municipality's label
   * point gives its code. */
  void CheckDistricts(const json& grid) {
    const std::string out = device_.base() + "/districts.json";
    std::ostringstream cmd;
    // The Debian interpreter, which has python3-gdal.
    cmd << "/usr/bin/python3 " << kVerify << "/district_reference.py " << kExtract << " " << kRules << " "
        << grid["c0"] << " " << grid["r0"] << " " << grid["cols"] << " " << grid["rows"] << " " << out;
    Shell(cmd.str());
    const json ref = json::parse(ReadFile(out), nullptr, false);
    ASSERT_FALSE(ref.is_discarded());
    ASSERT_EQ(ref["labels"].size(), 11u);
    for (const json& l : ref["labels"])
      EXPECT_EQ(DistrictAt({l["x"], l["y"]}), l["code"].get<unsigned long>()) << l["name"];
    int wrong = 0, pois = 0;
    std::set<unsigned long> codes;
    for (const json& p : ref["points"]) {
      const unsigned long code = DistrictAt({p["x"], p["y"]});
      codes.insert(code);
      pois += p["what"] != "grid";
      if (code != p["code"].get<unsigned long>() && ++wrong <= 10)
        ADD_FAILURE() << p["what"] << " at " << p["x"] << "," << p["y"] << ": " << code << ", OGR " << p["code"];
    }
    EXPECT_EQ(wrong, 0) << "of " << ref["points"].size() << " points";
    EXPECT_GT(pois, 300);
    EXPECT_EQ(codes.size(), 12u) << "every municipality and outside";
  }

  sde::CSDEControler* control_ = nullptr;
};

TEST_F(RoundTripTest, NationalLayoutReadsBackAsCompiled) {
  const json dump = Build("li");
  Open(1);
  EXPECT_EQ(Mng()->IsNationMapLoad(), 1);
  EXPECT_EQ(control_->GetMapEncrypt(), 0) << "no data.a4: unshifted";
  const json& files = dump["files"];
  CheckBreadths(files["map/data.a11"]);
  CheckPoiNames(-1, files["map/data.p2"]);
  CheckRoadNames(files["map/data.r1"], files["map/data.r2"]);
  CheckTmc(files["map/synthetic-tmc-points.t2"], files["map/synthetic-tmc-links.t1"]);
  // The map-data refresh keeps the national set, dg.ini's keys included.
  Mng()->RefreshMapData();
  ASSERT_EQ(Mng()->IsNationMapLoad(), 1);
  CheckTmc(files["map/synthetic-tmc-points.t2"], files["map/synthetic-tmc-links.t1"]);
  EXPECT_EQ(Index()->GetBreadthCount(), static_cast<int>(files["map/data.a11"]["sheets"].size()));
  CheckDistricts(dump["grid"]);
}

TEST_F(RoundTripTest, BaseMapLayoutReadsBackAsCompiled) {
  const json dump = Build("li-basemap");
  Open(0);
  ASSERT_EQ(Mng()->IsBaseMapLoad(), 1);
  const json& files = dump["files"];
  const json& sets = files["map/basemap/data.f1"]["sets"];
  ASSERT_EQ(Mng()->GetBlockMapCount(), static_cast<int>(sets.size()));
  std::map<int, int> owner[3];  // per level: slot → first set listing it
  for (size_t k = 0; k < sets.size(); ++k) {
    const std::string folder = sets[k]["folder"];
    EXPECT_EQ(Mng()->GetBlockMapInfo()[k].szFolder, folder);
    EXPECT_EQ(Mng()->GetBlockMapInfo()[k].bFolderExists, 1);
    // The dump lists the levels in file order: level 2, 1, 0.
    for (int level = 0; level < 3; ++level)
      for (int id : sets[k]["levels"][2 - level].get<std::vector<int>>())
        owner[level].emplace(id, static_cast<int>(k));
    CheckPoiNames(static_cast<int>(k), files["map/" + folder + "/data.p2"]);
  }
  const json& slots = files["map/basemap/data.f1"]["levels"];
  for (int level = 0; level < 3; ++level)
    for (int id = 0; id < slots[2 - level].get<int>(); ++id) {
      const sde::ST_BLOCK_MAPINFO* block = Mng()->GetBlockByBreadthId(id, static_cast<unsigned short>(level));
      EXPECT_EQ(block ? block->id : -1, owner[level].count(id) ? owner[level][id] : -1)
          << "owner of slot " << id << " of level " << level;
    }
  EXPECT_FALSE(owner[0].empty());
  CheckBreadths(files["map/" + sets[0]["folder"].get<std::string>() + "/data.a11"]);
  CheckRoadNames(files["map/basemap/data.r1"], files["map/basemap/data.r2"]);
  CheckDistricts(dump["grid"]);
}

/* What every reader gives on a data set, for comparing an intact set with
 * a damaged copy of one of its files. */
struct Readout {
  int breadths = 0;
  std::vector<unsigned long> districts;
  std::vector<std::wstring> poiNames, roadNames, shortNames;
  std::vector<std::string> locations;
  std::vector<long long> links;
};

class DamagedCopiesTest : public RoundTripTest {
 public:
  /* Offsets of every 4th entry of a name file and of its last. */
  static std::vector<int> Sample(const json& file) {
    std::vector<int> offsets;
    const json& entries = file["entries"];
    for (size_t k = 0; k < entries.size(); ++k)
      if (k % 4 == 0 || k + 1 == entries.size()) offsets.push_back(entries[k][0]);
    return offsets;
  }

  /* Runs every reader over what the dump lists: sheets (districts at 3 × 3
   * points inside each), a sample of the POI names of every row and of the
   * road and short names, every TMC location and link. */
  Readout Read(const json& dump, const std::string& dsp, const std::vector<std::string>& poiFiles) {
    const json& files = dump["files"];
    Readout r;
    r.breadths = Index()->GetBreadthCount();
    const json& sheets = files[dsp]["sheets"];
    ST_GEO_RECT all = RectOf(sheets[0]["rect"]);
    for (const json& sheet : sheets) {
      const ST_GEO_RECT q = RectOf(sheet["rect"]);
      all = {std::min(all.left, q.left), std::max(all.top, q.top), std::max(all.right, q.right),
             std::min(all.bottom, q.bottom)};
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
          r.districts.push_back(DistrictAt({q.left + (q.right - q.left) * (2 * i + 1) / 6,
                                            q.bottom + (q.top - q.bottom) * (2 * j + 1) / 6}));
    }
    if (r.breadths > 0) {
      std::vector<int> ids(r.breadths);
      int count = -1;
      EnSysErrorCode error = sde::EN_ERR_NONE;
      Index()->GetBreadthId(all, ids.data(), count, error);
      EXPECT_LE(count, r.breadths) << "never more ids than the count";
      const bool read = Index()->GetBreadthId(all, ids.data(), 2, count, error);
      EXPECT_LE(count, read ? 2 : 0) << "the sized form writes at most its capacity";
    }
    for (size_t row = 0; row < poiFiles.size(); ++row)
      for (int offset : Sample(files[poiFiles[row]]))
        r.poiNames.push_back(PoiName(poiFiles.size() == 1 ? -1 : static_cast<int>(row), offset));
    const std::string names = files.contains("map/data.r1") ? "map/" : "map/basemap/";
    for (int offset : Sample(files[names + "data.r1"])) r.roadNames.push_back(RoadName(offset));
    for (int offset : Sample(files[names + "data.r2"])) r.shortNames.push_back(ShortName(offset));
    if (files.contains("map/synthetic-tmc-points.t2")) {
      for (const json& b : files["map/synthetic-tmc-points.t2"]["breadths"])
        for (const json& rec : b["records"]) r.locations.push_back(Location(b["key"], rec["code"]));
      for (const json& b : files["map/synthetic-tmc-links.t1"]["breadths"])
        for (const json& rec : b["records"]) r.links.push_back(Link(b["key"], rec["code"]));
    }
    return r;
  }

  /* Damage may hide data, never change it: each value of a copy that is
   * not a bit flip is the intact one or "nothing" (0, false, absent). */
  template <typename T>
  static void ExpectIntactOrNothing(const std::vector<T>& intact, const std::vector<T>& got, const T& nothing,
                                    const std::string& what) {
    ASSERT_EQ(got.size(), intact.size()) << what;
    for (size_t k = 0; k < got.size(); ++k)
      if (got[k] != intact[k] && got[k] != nothing) {
        ADD_FAILURE() << what << ": item " << k << " changed";
        return;
      }
  }

  /* Every damaged copy of every file of a profile, one at a time in place
   * of the intact file.  Returns the copies read. */
  int ReadDamagedCopies(const std::string& profile, int national) {
    const json dump = Build(profile);
    const json& files = dump["files"];
    const std::string stage = compiledset::Set("--profile " + profile + " --input " + kExtract) + "/map";
    // The files the readers use, as the dump names them ("map/...").
    std::string dsp = "map/data.a11";
    std::vector<std::string> poiFiles = {"map/data.p2"};
    if (!national) {
      const json& sets = files["map/basemap/data.f1"]["sets"];
      poiFiles.clear();
      for (const json& set : sets) poiFiles.push_back("map/" + set["folder"].get<std::string>() + "/data.p2");
      dsp = "map/" + sets[0]["folder"].get<std::string>() + "/data.a11";
    }
    Open(national);
    const Readout intact = Read(dump, dsp, poiFiles);
    EXPECT_GT(intact.breadths, 0);
    EXPECT_GT(std::count_if(intact.districts.begin(), intact.districts.end(), [](unsigned long c) { return c != 0; }),
              10);

    // Damaged copies of every file: one run of the compiler per folder (a
    // process start of it costs about a second), the folders side by side.
    std::vector<std::string> rels;
    std::map<std::string, std::string> byFolder;  // folder below the stage -> its files
    for (const auto& entry : fs::recursive_directory_iterator(stage)) {
      if (!entry.is_regular_file()) continue;
      // The generalised display files and data.p4 have no reader here: the
      // display-block loader meets their damaged copies (DisplayBlocksRoundTrip);
      // the road network's readers meet data.a12's (RoadNetworkRoundTrip).
      const std::string name = entry.path().filename().string();
      if (name == "data.a10" || name == "data.a8" || name == "data.p4" || name == "data.a12" ||
          (name == "data.a6" && entry.path().parent_path().filename() != "basemap"))
        continue;
      rels.push_back(fs::relative(entry.path(), stage).string());
      byFolder[fs::path(rels.back()).parent_path().string()] += " " + entry.path().string();
    }
    std::string mutate = "{ ";
    for (const auto& [folder, files] : byFolder) {
      const std::string dir = device_.base() + "/damaged/" + profile + "/" + folder;
      fs::create_directories(dir);
      mutate += kMapmaker + " mutate" + files + " " + dir + " >/dev/null & ";
    }
    Shell(mutate + "wait; }");

    static const std::set<std::string> kBrokenTree = {
        "trunc-0", "trunc-1", "trunc-24", "trunc-128", "trunc-232", "count-overflow", "size-overflow",
        "size-mismatch", "inner-above-count", "cycle", "child-offset-overflow", "child-count-overflow"};
    static const std::set<std::string> kRefusedList = {
        "set-count-overflow", "set-count-99", "no-levels", "id-not-position", "level-record-overflow",
        "folder-escape", "count-overflow", "list-offset-overflow"};
    int copies = 0;
    for (const std::string& rel : rels) {
      const std::string file = "map/" + rel;
      const std::string base = fs::path(rel).filename().string();
      const std::string original = ReadFile(stage + "/" + rel);
      std::vector<fs::path> damaged;
      const std::string folder = device_.base() + "/damaged/" + profile + "/" + fs::path(rel).parent_path().string();
      for (const auto& copy : fs::directory_iterator(folder))
        if (copy.is_regular_file() && copy.path().filename().string().rfind(base + ".", 0) == 0)
          damaged.push_back(copy.path());
      EXPECT_GT(damaged.size(), 8u) << rel;
      std::sort(damaged.begin(), damaged.end());
      for (const fs::path& copy : damaged) {
        const std::string kind = copy.filename().string().substr(base.size() + 1);
        SCOPED_TRACE(profile + " " + rel + " " + kind);
        device_.Put("SDMMC/Map/" + rel, ReadFile(copy.string()));
        control_->SetMapPath("\\SDMMC\\Map", national);
        const Readout got = Read(dump, dsp, poiFiles);
        ++copies;
        // Damage may hide data, never change it, unless a single bit flip
        // makes other valid data.
        if (kind.rfind("flip-", 0) != 0) {
          ExpectIntactOrNothing(intact.districts, got.districts, 0ul, "districts");
          ExpectIntactOrNothing(intact.poiNames, got.poiNames, std::wstring(L"<false>"), "POI names");
          ExpectIntactOrNothing(intact.roadNames, got.roadNames, std::wstring(L"<false>"), "road names");
          ExpectIntactOrNothing(intact.shortNames, got.shortNames, std::wstring(L"<false>"), "short names");
          ExpectIntactOrNothing(intact.locations, got.locations, std::string("<absent>"), "TMC locations");
          ExpectIntactOrNothing(intact.links, got.links, -1ll, "TMC links");
          EXPECT_TRUE(got.breadths == intact.breadths || got.breadths == -1) << got.breadths;
        }
        // Damage the readers must see, not only survive.
        if (file == dsp && kBrokenTree.count(kind)) {
          EXPECT_EQ(got.breadths, -1) << "a damaged tree is refused";
        }
        if (base == "data.f1" && kRefusedList.count(kind)) {
          EXPECT_EQ(Mng()->GetBlockMapCount(), 0) << "the list is refused";
        }
        if (kind == "length-past-end" || kind == "length-120") {
          // The last entry of the damaged file: the last of its slice.
          const std::vector<std::wstring>* names = &got.shortNames;
          size_t last = got.shortNames.size();
          if (base == "data.r1") names = &got.roadNames, last = got.roadNames.size();
          if (base == "data.p2") {
            names = &got.poiNames, last = 0;
            for (size_t row = 0; row < poiFiles.size() && (row == 0 || poiFiles[row - 1] != file); ++row)
              last += Sample(files[poiFiles[row]]).size();
          }
          EXPECT_EQ(last ? (*names)[last - 1] : L"<no entry>", L"<false>") << "the last entry runs past the end";
        }
        if (base == "dg.ini" && (kind == "lf-only" || kind == "key-substrings")) {
          EXPECT_EQ(got.breadths, intact.breadths) << "a file in the map folder beats dg.ini";
          EXPECT_EQ(got.locations, std::vector<std::string>(intact.locations.size(), "<absent>")) << "no data.t2 key";
        }
        if (fs::path(rel).extension() == ".t1" && kind == "count-overflow") {
          EXPECT_EQ(got.links, std::vector<long long>(intact.links.size(), -1));
        }
        if (fs::path(rel).extension() == ".t2" && kind == "count-overflow") {
          EXPECT_EQ(got.locations, std::vector<std::string>(intact.locations.size(), "<absent>"));
        }
      }
      device_.Put("SDMMC/Map/" + rel, original);
    }
    return copies;
  }
};

TEST_F(DamagedCopiesTest, EveryReaderGivesAnErrorOrNothing) {
  EXPECT_GT(ReadDamagedCopies("li", 1), 100);
  if (sde::CSDEControler* c = sde::CSDEControler::GetSDEControl()) c->UninitSDE();
  EXPECT_GT(ReadDamagedCopies("li-basemap", 0), 100);
}

}  // namespace
