/*
 * MapDataNames_bench.cpp — POI names (data.p2) and road names (data.r1)
 * read through their loaders, next to a plain pread of the same bytes
 * (length byte and text) from the same file, in the same run.
 *
 * Input: 20,000 names of 4..40 UTF-16 units in a temporary device root,
 * read at their offsets in a fixed shuffled order.  Each iteration reads
 * every name through the loader, then every entry with pread; counters give
 * names per second for both and the ratio loader time / pread time
 * (target: within 2).
 */
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "platform/testing/TempDeviceRoot.h"
#include "sde/CBlockMemPool.h"
#include "sde/CGIS_LoadForPOIName.h"
#include "sde/CGIS_LoadForRutName.h"
#include "sde/CGIS_MapContainer.h"
#include "sde/CMapDataMng.h"
#include "sde/CSDEControler.h"

namespace {

using Clock = std::chrono::steady_clock;

struct NameFile {
  std::string bytes;
  std::vector<long> offsets;  // shuffled
};

NameFile MakeNames(unsigned seed) {
  std::mt19937 rng(seed);
  NameFile f;
  for (int i = 0; i < 20000; ++i) {
    f.offsets.push_back(static_cast<long>(f.bytes.size()));
    const int units = 4 + static_cast<int>(rng() % 37);
    f.bytes.push_back(static_cast<char>(units));
    for (int u = 0; u < units; ++u) {
      const unsigned c = u % 7 == 0 ? 0xE4 : 'a' + rng() % 26;
      f.bytes.push_back(static_cast<char>(c & 0xFF));
      f.bytes.push_back(static_cast<char>(c >> 8));
    }
  }
  std::shuffle(f.offsets.begin(), f.offsets.end(), rng);
  return f;
}

struct Fixture {
  Fixture() : root("corvane-bench-names-"), poi(MakeNames(1)), road(MakeNames(2)) {
    root.Put("SDMMC/Map/dg.ini", "[map_data_path]\r\n");
    root.Put("SDMMC/Map/data.p2", poi.bytes);
    root.Put("SDMMC/Map/data.r1", road.bytes);
    sde::RegisterMapDataTools();
    control = sde::CSDEControler::GetSDEControl();
    control->SetMapPath("\\SDMMC\\Map", 1);
    auto* mng = static_cast<sde::CMapDataMng*>(control->GetSysTool(sde::EN_TOOL_MAPDATA));
    poiLoader = static_cast<sde::CGIS_LoadForPOIName*>(mng->GetMapContainer()->GetLoader(sde::EN_LOADER_POINAME));
    roadLoader = static_cast<sde::CGIS_LoadForRutName*>(mng->GetMapContainer()->GetLoader(sde::EN_LOADER_RUTNAME));
  }
  ~Fixture() { control->UninitSDE(); }

  platform::testing::TempDeviceRoot root;
  NameFile poi, road;
  sde::CSDEControler* control = nullptr;
  sde::CGIS_LoadForPOIName* poiLoader = nullptr;
  sde::CGIS_LoadForRutName* roadLoader = nullptr;
};

/* Reads every entry of `names` with pread into one buffer; the units read. */
long PreadAll(int fd, const NameFile& names) {
  unsigned char buffer[512];
  long units = 0;
  for (long offset : names.offsets) {
    const int n = static_cast<unsigned char>(names.bytes[offset]);
    if (pread(fd, buffer, 1 + 2 * n, offset) == 1 + 2 * n) units += buffer[0];
  }
  return units;
}

template <typename ReadAll>
void RunPair(benchmark::State& state, const NameFile& names, const std::string& hostFile, ReadAll readAll) {
  const int fd = open(hostFile.c_str(), O_RDONLY);
  double loaderSec = 0, preadSec = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(readAll());
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(PreadAll(fd, names));
    const auto t2 = Clock::now();
    loaderSec += std::chrono::duration<double>(t1 - t0).count();
    preadSec += std::chrono::duration<double>(t2 - t1).count();
  }
  close(fd);
  const double count = static_cast<double>(names.offsets.size()) * static_cast<double>(state.iterations());
  state.counters["loader names/s"] = count / loaderSec;
  state.counters["pread names/s"] = count / preadSec;
  state.counters["ratio loader/pread"] = loaderSec / preadSec;
}

void BM_PoiNames(benchmark::State& state) {
  Fixture f;
  RunPair(state, f.poi, f.root.Host("SDMMC/Map/data.p2"), [&] {
    long units = 0;
    for (long offset : f.poi.offsets) {
      wchar_t* name = nullptr;
      unsigned char length = 0;
      sde::EnSysErrorCode error;
      if (f.poiLoader->LoadPOIName(-1, static_cast<int>(offset), name, length, nullptr, error)) units += length;
      sde::BlockMemFree(name);
    }
    return units;
  });
}
BENCHMARK(BM_PoiNames)->Unit(benchmark::kMillisecond);

void BM_RoadNames(benchmark::State& state) {
  Fixture f;
  RunPair(state, f.road, f.root.Host("SDMMC/Map/data.r1"), [&] {
    long units = 0;
    wchar_t buffer[256];
    for (long offset : f.road.offsets) {
      unsigned char length = 0;
      sde::EnSysErrorCode error;
      if (f.roadLoader->ReadName(static_cast<int>(offset), buffer, 256, length, error)) units += length;
    }
    return units;
  });
}
BENCHMARK(BM_RoadNames)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
