// Shape-data layers: loading every node of the Liechtenstein buildings
// ".mbk" (3723 polygons, their names as labels) through the loader, against
// reading the same shapes and names with shapelib from the ".shp" and
// ".dbf" in the same run.  The shapefile comes from `mapmaker extra` (the
// compiler beside this program); the ".mbk" from the engine's converter.
// Items are features; the peer table prints ours / shapelib per feature.
// Run: build/bin/CMShpDataMng_bench (Release build for figures).

#include <benchmark/benchmark.h>
#include <shapefil.h>

#include <cstdlib>
#include <string>

#include "PeerRatio.h"
#include "platform/testing/TempDeviceRoot.h"
#include "sde/CMDataLayerMng.h"
#include "sde/CMShpDataMng.h"

namespace {

const sde::ST_GEO_RECT kWorld{-18000000, 9000000, 18000000, -9000000};

struct Data {
  platform::testing::TempDeviceRoot root{"shpbench-"};
  bool ok = false;
  Data() {
    const std::string mapmaker = std::string(CORVANE_BIN_DIR) + "/mapmaker";
    ok = std::system(("'" + mapmaker + "' extra '" + root.root() + "' >/dev/null 2>&1").c_str()) == 0;
    char shp[] = "\\extra\\shapes\\buildings.shp", mbk[] = "\\extra\\shapes\\buildings.mbk";
    ok = ok && sde::ConvertShpFile(shp, mbk) == 0;
  }
};

Data& Shared() {
  static Data d;
  return d;
}

void BM_LoadMbk(benchmark::State& state) {
  Data& d = Shared();
  sde::CMDataLayerMng layers;
  sde::CMShpDataMng mng(nullptr, &layers);
  sde::CMDataLayer* layer = d.ok ? mng.SetFilePath("\\extra\\shapes\\buildings.shp") : nullptr;
  if (!layer) {
    state.SkipWithError("no buildings shape-data file");
    return;
  }
  layer->SetFieldAnnotation(0);
  int64_t features = 0;
  long long answer = -1;
  for (auto _ : state) {
    layer->ClearObject();
    layer->GetDataLoader()->Load(kWorld, 1);
    int* ids = nullptr;
    int count = 0;
    layer->GetDataLoader()->GetLoadBlock(ids, count);
    long long loaded = 0;
    for (int i = 0; i < count; ++i) loaded += layer->GetObjects(ids[i])->GetCount();
    features += loaded;
    answer = loaded;
  }
  if (answer >= 0) peerratio::Agree(state, "features of the file", "the engine", answer);
  state.SetItemsProcessed(features);
}
BENCHMARK(BM_LoadMbk)->Unit(benchmark::kMillisecond);

void BM_ReadShp(benchmark::State& state) {
  Data& d = Shared();
  const std::string stem = d.root.Host("extra/shapes/buildings");
  int64_t features = 0;
  long long answer = -1;
  for (auto _ : state) {
    SHPHandle shp = SHPOpen(stem.c_str(), "rb");
    DBFHandle dbf = DBFOpen(stem.c_str(), "rb");
    if (!shp || !dbf) {
      state.SkipWithError("no buildings shapefile");
      return;
    }
    int n = 0;
    SHPGetInfo(shp, &n, nullptr, nullptr, nullptr);
    for (int i = 0; i < n; ++i) {
      SHPObject* o = SHPReadObject(shp, i);
      benchmark::DoNotOptimize(DBFReadStringAttribute(dbf, i, 0));
      benchmark::DoNotOptimize(o->padfX);
      SHPDestroyObject(o);
      ++features;
    }
    DBFClose(dbf);
    SHPClose(shp);
    answer = n;
  }
  if (answer >= 0) peerratio::Agree(state, "features of the file", "shapelib", answer);
  state.SetItemsProcessed(features);
}
BENCHMARK(BM_ReadShp)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return peerratio::Main(argc, argv, {{"BM_LoadMbk", "BM_ReadShp"}}); }
