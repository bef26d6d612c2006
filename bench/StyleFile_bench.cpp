/*
 * StyleFile_bench.cpp — the style file and the draw-list choice of a frame.
 *
 * 1. Loading the compiled Liechtenstein mapcfg.dat (read, parse, apply the
 *    day element "NorDayColor" and the detail element "NorNorLevel" to the
 *    display maps) next to reading the same file and parsing it with
 *    RapidXml alone (target: within 3×).
 * 2. CDspLayer::Load's choice of the draw list for display map 0 (101 style
 *    entries) at each of the 24 scale levels in turn, next to a plain
 *    std::vector filter of the same styles (target: under 5 µs a frame).
 */
#include <benchmark/benchmark.h>
#include <rapidxml/rapidxml.hpp>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "PeerRatio.h"
#include "platform/testing/TempDeviceRoot.h"
#include "sde/CDspLayerMng.h"
#include "sde/CGIS_LoadForViewConfig.h"
#include "sde/CGIS_MapContainer.h"
#include "sde/CGIS_MapSetting.h"
#include "sde/CMapDataMng.h"
#include "sde/CSDEControler.h"

namespace {

std::string ReadAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Fixture {
  Fixture() : root("corvane-bench-style-") {
    root.Put("SDMMC/Map/mapcfg.dat", ReadAll(MAPMAKER_TEST_MAPCFG));
    hostPath = root.root() + "/SDMMC/Map/mapcfg.dat";
    sde::RegisterMapDataTools();
    control = sde::CSDEControler::GetSDEControl();
    mng = static_cast<sde::CMapDataMng*>(control->GetSysTool(sde::EN_TOOL_MAPDATA));
    cfg = static_cast<sde::CGIS_LoadForViewConfig*>(mng->GetMapContainer()->GetLoader(sde::EN_LOADER_VIEWCONFIG));
    sde::EnSysErrorCode error = sde::EN_ERR_NONE;
    ok = cfg->SetMapCfgByPath(kPath, "NorDayColor", "NorNorLevel", error) == 1;
    registry = static_cast<sde::CDspLayerMng*>(control->GetSysTool(sde::EN_TOOL_DSPLAYER));
  }
  ~Fixture() { control->UninitSDE(); }

  static constexpr const char* kPath = "\\SDMMC\\Map\\mapcfg.dat";
  platform::testing::TempDeviceRoot root;
  std::string hostPath;
  sde::CSDEControler* control = nullptr;
  sde::CMapDataMng* mng = nullptr;
  sde::CGIS_LoadForViewConfig* cfg = nullptr;
  sde::CDspLayerMng* registry = nullptr;
  bool ok = false;
};

Fixture& F() {
  static Fixture f;
  return f;
}

void BM_StyleLoad(benchmark::State& state) {
  Fixture& f = F();
  if (!f.ok) return state.SkipWithError("the compiled style file does not load");
  for (auto _ : state) {
    sde::EnSysErrorCode error = sde::EN_ERR_NONE;
    benchmark::DoNotOptimize(f.cfg->SetMapCfgByPath(Fixture::kPath, "NorDayColor", "NorNorLevel", error));
  }
  state.SetItemsProcessed(state.iterations());  // for the peer ratio
}
BENCHMARK(BM_StyleLoad);

void BM_RapidXmlParse(benchmark::State& state) {
  Fixture& f = F();
  for (auto _ : state) {
    std::FILE* file = std::fopen(f.hostPath.c_str(), "rb");
    if (!file) return state.SkipWithError("cannot open the style file");
    std::vector<char> text;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof(chunk), file)) > 0;) text.insert(text.end(), chunk, chunk + n);
    std::fclose(file);
    text.push_back(0);
    rapidxml::xml_document<char> doc;
    doc.parse<0>(text.data());
    benchmark::DoNotOptimize(doc.first_node());
  }
  state.SetItemsProcessed(state.iterations());  // for the peer ratio
}
BENCHMARK(BM_RapidXmlParse);

// The draw lists' sizes over the first levels a run chose (all 24, or
// fewer in a short run): both sides must choose as many styles.
void AgreeOnSizes(benchmark::State& state, const std::string& side, int levels, long long sizes) {
  if (levels > 0)
    peerratio::Agree(state, "styles chosen for levels 1-" + std::to_string(levels < 24 ? levels : 24), side, sizes);
}

void BM_DrawListSelect(benchmark::State& state) {
  Fixture& f = F();
  sde::CDspLayer* layer = f.registry ? f.registry->GetLayer(sde::EN_DSPMAP_A11) : nullptr;
  if (!layer) return state.SkipWithError("no display map 0");
  int level = 0;
  long long sizes = 0;
  for (auto _ : state) {
    sde::EnSysErrorCode error = sde::EN_ERR_NONE;
    // No loader in this run: the result is error 2 once the list is chosen.
    layer->Load(sde::CDspLoadRequest{{0, 1, 1, 0}, level % 24 + 1, 0}, error);
    benchmark::DoNotOptimize(layer->GetDrawList()->GetCount());
    if (level < 24) sizes += layer->GetDrawList()->GetCount();
    ++level;
  }
  AgreeOnSizes(state, "the engine", level, sizes);
  state.SetItemsProcessed(state.iterations());  // for the peer ratio
}
BENCHMARK(BM_DrawListSelect);

void BM_VectorFilter(benchmark::State& state) {
  Fixture& f = F();
  sde::CDspLayer* layer = f.registry ? f.registry->GetLayer(sde::EN_DSPMAP_A11) : nullptr;
  if (!layer) return state.SkipWithError("no display map 0");
  std::vector<const sde::CDspLayerStyle*> styles;
  for (sde::MPOSITION pos = layer->GetStyleEntries().GetHeadPosition(); pos;)
    styles.push_back(static_cast<sde::CDspStyleEntry*>(layer->GetStyleEntries().GetNext(pos))->GetStyle());
  std::vector<const sde::CDspLayerStyle*> chosen;
  chosen.reserve(styles.size());
  int level = 0;
  long long sizes = 0;
  for (auto _ : state) {
    chosen.clear();
    const unsigned char lv = static_cast<unsigned char>(level % 24 + 1);
    for (const sde::CDspLayerStyle* s : styles)
      if (s->InGLevel(lv) || s->InALevel(lv)) chosen.push_back(s);
    benchmark::DoNotOptimize(chosen.data());
    if (level < 24) sizes += static_cast<long long>(chosen.size());
    ++level;
  }
  AgreeOnSizes(state, "the filter", level, sizes);
  state.SetItemsProcessed(state.iterations());  // for the peer ratio
}
BENCHMARK(BM_VectorFilter);

}  // namespace

int main(int argc, char** argv) {
  return peerratio::Main(argc, argv, {{"BM_StyleLoad", "BM_RapidXmlParse"}, {"BM_DrawListSelect", "BM_VectorFilter"}});
}
