/*
 * PointQuery_bench.cpp — the POIs near a point on the li-scale set
 * (Liechtenstein and 100,000 synthetic POIs), beside a scan of every
 * decoded record.
 *
 * Input: the li-scale set the build compiles (testdata/li-scale), copied
 * into a temporary device root.  1,000 seeded points at POIs of the set.
 * - /QueryNearPoi: the search manager's nearby query, every layer, radius
 *   2,000 units (the breadths of the square, their sections read and
 *   decoded, the near records made objects, ordered by a heap), answer
 *   released by the next query.
 * - /Scan, the peer: every record of the set, held decoded in memory
 *   (position and layer), the ones within the radius kept and put in
 *   order with a partial sort.
 * Items: queries.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "PeerRatio.h"
#include "platform/testing/TempDeviceRoot.h"
#include "sde/CSDEControler.h"
#include "search/data/CQueryDataMng.h"
#include "search/manager/CQueryMng.h"
#include "search/queries/PoiRecord16.h"
#include "sde/CRecordDataMng.h"
#include "sde/CRecordTable.h"

namespace {

using namespace sde;

const uint32_t kRadius = 2000;

struct Scene {
  std::string why;
  std::unique_ptr<platform::testing::TempDeviceRoot> root;
  std::vector<ST_GEO_PTXY> records;
  std::vector<ST_GEO_PTXY> points;
  std::vector<uint8_t> layers;
  CQueryMng* query = nullptr;
};

/* Every record of data.p4, decoded by walking its sections. */
bool DecodeAll(const std::string& bytes, CQueryDataMng& mng, std::vector<ST_GEO_PTXY>& out) {
  const ST_PoiHeader* header = mng.GetPoiHeader();
  const ST_BreadthDirEntry* dir = mng.GetBreadthDir();
  if (!header || !dir) return false;
  auto u16 = [&](size_t at) { return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8; };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  for (uint32_t i = 0; i < header->nBreadthCount; ++i) {
    const uint32_t section = dir[i].nPoiOffset;
    if (!section) continue;
    const uint32_t entries = u16(section);
    for (uint32_t e = 0; e < entries; ++e) {
      const uint32_t list = u32(section + 2 + 6 * e + 2);
      const uint32_t count = u32(list), size = u32(list + 4);
      const unsigned char* data = reinterpret_cast<const unsigned char*>(bytes.data()) + list + 8;
      uint32_t cursor = 0;
      ST_PoiRecord16 r;
      for (uint32_t k = 0; k < count; ++k) {
        if (!DecodePoiRecord16(data, size, cursor, dir, header->nBreadthCount, r)) return false;
        out.push_back(r.pt);
      }
    }
  }
  return true;
}

Scene& TheScene() {
  static Scene s;
  static bool made = false;
  if (made) return s;
  made = true;
  s.root.reset(new platform::testing::TempDeviceRoot("corvane-bench-near-poi-"));
  std::string p4;
  for (const auto& e : std::filesystem::directory_iterator(CORVANE_LI_SCALE)) {
    std::ifstream in(e.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    s.root->Put("SDMMC/Map/" + e.path().filename().string(), bytes);
    if (e.path().filename() == "data.p4") p4 = bytes;
  }
  CSDEControler* control = CSDEControler::GetSDEControl();
  EnSysErrorCode error = EN_ERR_MEMORY;
  if (!control->InitSDE("\\cfg", error)) return s.why = "no engine", s;
  control->SetMapPath("\\SDMMC\\Map", 1);
  s.query = static_cast<CQueryMng*>(control->GetSysTool(EN_TOOL_QUERY));
  if (!s.query || !DecodeAll(p4, *s.query->GetDataMng(), s.records) || s.records.size() < 100000)
    return s.why = "the li-scale set is incomplete", s;
  for (int l = 0; l < 256; ++l) s.layers.push_back(uint8_t(l));
  std::mt19937 rnd(120);
  for (int i = 0; i < 1000; ++i) s.points.push_back(s.records[rnd() % s.records.size()]);
  return s;
}

void BM_NearPoi_QueryNearPoi(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.why.empty()) return state.SkipWithError(s.why.c_str());
  size_t i = 0, found = 0;
  for (auto _ : state) {
    IQueryResultObject** out = nullptr;
    uint32_t count = 0;
    benchmark::DoNotOptimize(s.query->QueryNearPoi(s.points[i++ % s.points.size()], s.layers.data(),
                                                   int32_t(s.layers.size()), kRadius, out, count));
    found += count;
  }
  s.query->ReleaseForQueryNearPoi();
  state.counters["pois/query"] = double(found) / double(state.iterations());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NearPoi_QueryNearPoi);

void BM_NearPoi_Scan(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.why.empty()) return state.SkipWithError(s.why.c_str());
  size_t i = 0, found = 0;
  std::vector<std::pair<int64_t, size_t>> near;
  const int64_t limit = int64_t{kRadius} * kRadius;
  for (auto _ : state) {
    const ST_GEO_PTXY p = s.points[i++ % s.points.size()];
    near.clear();
    for (size_t k = 0; k < s.records.size(); ++k) {
      const int64_t dx = int64_t{s.records[k].x} - p.x, dy = int64_t{s.records[k].y} - p.y;
      const int64_t d = dx * dx + dy * dy;
      if (d <= limit) near.push_back({d, k});
    }
    std::partial_sort(near.begin(), near.end(), near.end());
    found += near.size();
    benchmark::DoNotOptimize(near.data());
  }
  state.counters["pois/query"] = double(found) / double(state.iterations());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NearPoi_Scan);

}  // namespace

int main(int argc, char** argv) {
  const int rc = peerratio::Main(argc, argv, {{"_QueryNearPoi", "_Scan"}});
  // The engine's tools (the search manager and its last answer) go first.
  if (sde::CSDEControler* control = sde::CSDEControler::GetSDEControl()) control->UninitSDE();
  return rc;
}
