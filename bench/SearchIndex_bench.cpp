/*
 * SearchIndex_bench.cpp — the search index lookups and POI record loads of
 * a large synthetic national set, each next to its plain peer in the same
 * run, on the same input:
 *
 *   BM_CharIndex / BM_NameScan: the POIs whose names hold every character
 *     of a 3-character key, by the character index (GetCharIndexList, the
 *     lists read through the record tables) and by a scan of every name in
 *     memory; both must find as many records over the keys; items: keys
 *     (target: the index at least 20 times faster).
 *   BM_LoadByOffset / BM_HandDecoder: 100,000 POI records decoded by record
 *     offset into POI results (CPoiObject::LoadPoiData) and by the
 *     hand-written decoder of the same byte layout over the same bytes of
 *     the file in memory (512 bytes at the record, the whole window when
 *     it runs past them; the engine reads its mapped file in place), each
 *     record with its own block; both must give the same
 *     sum of the decoded fields; items: records (target: within 3).  The
 *     load runs as the search engines load a run of records, with the POI
 *     table held open (CRecordTableHold).
 *
 * Input (plainly synthetic, seeded): 100,000 names of 4 to 10 characters
 * from 2,000 ideographs and their character index; 100,000 POI records of
 * random flag combinations in twelve blocks.
 */
#include <benchmark/benchmark.h>


#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../engine/mapdata/records/tests/PoiRecord.h"
#include "PeerRatio.h"
#include "PoiBlocks.h"
#include "platform/testing/TempDeviceRoot.h"
#include "sde/CMapDataMng.h"
#include "sde/CSDEControler.h"
#include "search/data/CQueryDataMng.h"
#include "search/index/CQueryBlockReader.h"
#include "search/index/tests/IndexTablesFixture.h"
#include "search/lists/CPoiIdList.h"
#include "search/results/CPoiObject.h"

namespace {

using namespace index_test;

constexpr int kNames = 100000;
constexpr int kRecords = 100000;
constexpr int kKeys = 64;

/* POI records of random flag combinations (the layout of data.p4). */
std::string MakeRecords(unsigned seed, std::vector<uint32_t>& offsets, uint32_t base) {
  std::mt19937 rng(seed);
  Bytes o;
  for (int i = 0; i < kRecords; ++i) {
    offsets.push_back(base + static_cast<uint32_t>(o.size()));
    unsigned flags = rng() & 0x0747;
    flags &= ~0x0002u | (rng() % 4 == 0 ? 0x0002u : 0u);
    if (rng() % 3 == 0) flags |= 0x8000 | (rng() % 8) << 12;
    if (!(flags & 0x0200)) flags &= ~0x0400u;
    o.u16(flags);
    o.u32((rng() % 1024) << 22 | rng() % 0x400000);
    o.u16(rng() % 12);
    if (flags & 0x0100) o.u32(rng());
    if (flags & 0x0008)
      o.u32(rng());
    else
      o.u16(rng() % 0x10000);
    o.u16(rng() % 30000);
    o.u32(rng() % 0x7FFFFFFF);
    o.u32(rng() % 0x7FFFFFFF);
    if (flags & 0x0004) {
      const unsigned n = 1 + rng() % 24;
      o.u8(n);
      for (unsigned k = 0; k < n; ++k) o.u16(0x4E00 + rng() % 0x500);
    }
    if (flags & 0x0001)
      o.u32(rng()).u32(rng());
    else
      o.u16(rng() % 0x10000).u16(rng() % 0x10000);
    if (flags & 0x0040) o.u32(rng());
    if (flags & 0x0002) {
      const unsigned m = 1 + rng() % 4;
      o.u16(m);
      for (unsigned k = 0; k < m; ++k) o.u32(rng());
    }
    if (flags & 0x0200) {
      if (flags & 0x0400)
        o.u32(rng()).u32(rng());
      else
        o.u16(rng() % 0x10000).u16(rng() % 0x10000);
    }
  }
  return o.s;
}

struct Fixture {
  Fixture() : root("corvane-bench-search-index-") {
    std::mt19937 rng(11);
    // Names and their character index: ids are the names' numbers.
    std::map<wchar_t, std::vector<uint32_t>> byChar;
    for (int i = 0; i < kNames; ++i) {
      std::wstring n;
      const int len = 4 + static_cast<int>(rng() % 7);
      for (int k = 0; k < len; ++k) n += static_cast<wchar_t>(0x4E00 + rng() % 2000);
      std::set<wchar_t> seen(n.begin(), n.end());
      for (wchar_t c : seen) byChar[c].push_back(static_cast<uint32_t>(i));
      names.push_back(n);
    }
    Bytes p3;
    p3.u32(static_cast<uint32_t>(byChar.size()));
    uint32_t at = static_cast<uint32_t>(4 + 10 * byChar.size());
    for (auto& [c, ids] : byChar) {
      p3.u16(static_cast<unsigned>(c)).u32(static_cast<uint32_t>(ids.size())).u32(at);
      at += static_cast<uint32_t>(4 * ids.size());
    }
    for (auto& [c, ids] : byChar)
      for (uint32_t id : ids) p3.u32(id);
    for (int k = 0; k < kKeys; ++k) keys.push_back(names[rng() % kNames].substr(1, 3));

    std::vector<Dir> dir;
    for (uint32_t b = 0; b < 12; ++b) dir.push_back({0x00020000u + b, 0, 950000 + 5000 * static_cast<int32_t>(b), 4700000});
    const std::string head = T22(58, 11, 32, 64, dir);
    const std::string poiBytes = MakeRecords(7, offsets, static_cast<uint32_t>(head.size()));

    root.Put("SDMMC/Map/dg.ini", "[map_data_path]\r\n");
    root.Put("SDMMC/Map/data.ad", IndexSchema());
    root.Put("SDMMC/Map/data.s1", T27V1(kClasses, kProvinces));
    root.Put("SDMMC/Map/data.a1", T5({{110100, 11600, 3990}}));
    root.Put("SDMMC/Map/data.c1", T16({{110101, {101}}}));
    root.Put("SDMMC/Map/data.p4", head + poiBytes);
    root.Put("SDMMC/Map/data.p5", T23({}));
    root.Put("SDMMC/Map/data.p3", p3.s);
    root.Put("SDMMC/Map/Action2Class.txt", "");
    sde::RegisterMapDataTools();
    control = sde::CSDEControler::GetSDEControl();
    control->SetMapPath("\\SDMMC\\Map", 1);
    mng = new sde::CQueryDataMng();
    opened = mng->QueryDataMngOpen(nullptr) && mng->GetDataVersion() == 1 && mng->GetBreadthDir() &&
             mng->m_mapCharIndex.GetCount() == static_cast<int>(byChar.size());
    reader = new sde::CQueryBlockReader(mng);
  }
  ~Fixture() {
    delete reader;
    delete mng;
    control->UninitSDE();
  }

  platform::testing::TempDeviceRoot root;
  std::vector<std::wstring> names, keys;
  std::vector<uint32_t> offsets;
  sde::CSDEControler* control = nullptr;
  sde::CQueryDataMng* mng = nullptr;
  sde::CQueryBlockReader* reader = nullptr;
  bool opened = false;
};

Fixture* g_fixture = nullptr;
Fixture& Shared() { return *g_fixture; }

void BM_CharIndex(benchmark::State& state) {
  Fixture& f = Shared();
  if (!f.opened) {
    state.SkipWithError("the data set did not open");
    return;
  }
  long long answer = -1;
  for (auto _ : state) {
    size_t found = 0;
    for (const std::wstring& key : f.keys) {
      sde::CPoiIdList* list = f.reader->GetCharIndexList(key.c_str());
      found += list ? list->GetCount() : 0;
      delete list;
    }
    benchmark::DoNotOptimize(found);
    answer = static_cast<long long>(found);
  }
  if (answer >= 0) peerratio::Agree(state, "records found for the keys", "the index", answer);
  state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_CharIndex)->Unit(benchmark::kMicrosecond);

void BM_NameScan(benchmark::State& state) {
  Fixture& f = Shared();
  long long answer = -1;
  for (auto _ : state) {
    size_t found = 0;
    for (const std::wstring& key : f.keys) {
      std::vector<uint32_t> ids;
      for (size_t i = 0; i < f.names.size(); ++i) {
        const std::wstring& n = f.names[i];
        bool all = true;
        for (wchar_t c : key) all = all && n.find(c) != std::wstring::npos;
        if (all) ids.push_back(static_cast<uint32_t>(i));
      }
      found += ids.size();
    }
    benchmark::DoNotOptimize(found);
    answer = static_cast<long long>(found);
  }
  if (answer >= 0) peerratio::Agree(state, "records found for the keys", "the scan", answer);
  state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_NameScan)->Unit(benchmark::kMicrosecond);

long long Sum(int32_t x, int32_t y, uint32_t area, uint32_t segment, size_t children) {
  return static_cast<long long>(x) + y + area + segment + static_cast<long long>(children);
}

void BM_LoadByOffset(benchmark::State& state) {
  Fixture& f = Shared();
  if (!f.opened) {
    state.SkipWithError("the data set did not open");
    return;
  }
  long long answer = -1;
  for (auto _ : state) {
    long long sum = 0;
    int n = 0;
    // As the search engines load a run of records: the table held open.
    sde::CRecordTableHold hold(f.mng->GetRecordService(), 22, -1);
    if (!hold.Open()) break;
    for (uint32_t offset : f.offsets) {
      sde::CPoiObject poi;
      if (!poi.LoadPoiData(offset, f.mng)) break;
      sum += Sum(poi.GetIntPt().x, poi.GetIntPt().y, poi.GetAreaField(), poi.GetSegmentID().nValue,
                 static_cast<size_t>(poi.GetChildPoiNum()));
      ++n;
    }
    if (n != kRecords) state.SkipWithError("a record did not load");
    benchmark::DoNotOptimize(sum);
    answer = static_cast<long long>(sum);
  }
  if (answer >= 0) peerratio::Agree(state, "the sum of the decoded fields", "the engine", answer);
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_LoadByOffset)->Unit(benchmark::kMillisecond);

void BM_HandDecoder(benchmark::State& state) {
  Fixture& f = Shared();
  // The same reads as the load by offset, each record decoded with its own
  // block, as the engine decodes it.
  const std::vector<poi_record::Block> blocks = poi_blocks::Blocks(f.mng);
  // The file in memory, as the engine reads its mapped data file in place.
  std::vector<unsigned char> file;
  {
    std::ifstream in(f.root.Host("SDMMC/Map/data.p4"), std::ios::binary);
    file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (file.empty()) {
    state.SkipWithError("data.p4 did not open");
    return;
  }
  long long answer = -1;
  for (auto _ : state) {
    long long sum = 0;
    int n = 0;
    poi_record::Poi p;
    for (uint32_t offset : f.offsets) {
      if (!poi_blocks::DecodeIn(file, offset, 0xD000, blocks, p)) break;
      sum += Sum(p.x, p.y, p.area, p.segment, p.children.size());
      ++n;
    }
    if (n != kRecords) state.SkipWithError("a record did not decode");
    benchmark::DoNotOptimize(sum);
    answer = static_cast<long long>(sum);
  }
  if (answer >= 0) peerratio::Agree(state, "the sum of the decoded fields", "the hand decoder", answer);
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_HandDecoder)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  Fixture fixture;
  g_fixture = &fixture;
  return peerratio::Main(argc, argv, {{"BM_CharIndex", "BM_NameScan"}, {"BM_LoadByOffset", "BM_HandDecoder"}});
}
