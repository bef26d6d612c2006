/*
 * QueryDataMng_bench.cpp — opening the search data of a large national set
 * (every table read into the dictionaries) next to reading the same files
 * whole with pread, in the same run.
 *
 * Input (plainly synthetic, seeded): 14 big classes of 4 sub classes, 31
 * provinces of 10 cities of 10 sub-cities with their centres and sheet
 * lists, 6,000 sheets in the POI directory, 20,000 indexed characters,
 * 6,000 word groups, 300 phone areas, every letter pair of the initials
 * index and 60 classes with ranges; and the compiled li-scale set
 * (Liechtenstein with 100,000 synthetic POIs) when the build made it.
 * Counters: opens per second of both and the ratio open time / pread time
 * (target: within 5).
 */
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/testing/TempDeviceRoot.h"
#include "sde/CMapDataMng.h"
#include "sde/CSDEControler.h"
#include "search/data/CQueryDataMng.h"
#include "search/data/tests/SearchTablesFixture.h"

namespace {

using namespace search_data_test;
using Clock = std::chrono::steady_clock;

std::map<std::string, std::string> LargeSet() {
  std::mt19937 rng(7);
  auto sheet = [&rng] { return static_cast<uint32_t>(rng() % 6000); };
  // Two seeded ideographs and a suffix: names spread over the buckets as real ones do.
  auto name = [&rng](const wchar_t* suffix) {
    std::wstring n;
    n += static_cast<wchar_t>(0x4E00 + rng() % 20000);
    n += static_cast<wchar_t>(0x4E00 + rng() % 20000);
    return n + suffix;
  };
  std::map<std::string, std::string> files;
  std::vector<BigClass> classes;
  for (unsigned b = 0; b < 14; ++b) {
    BigClass c{{12 + b, L"大类" + std::to_wstring(b)}, {}};
    for (unsigned s = 0; s < 4; ++s) c.subs.push_back({11 + 4 * b + s, L"小类" + std::to_wstring(4 * b + s)});
    classes.push_back(c);
  }
  std::vector<Province> provinces;
  std::vector<Centre> centres;
  std::vector<std::pair<uint32_t, std::vector<uint32_t>>> areas;
  for (uint32_t p = 0; p < 31; ++p) {
    Province prov{{(11 + p) * 10000, name(L"省")}, {}};
    for (uint32_t c = 1; c <= 10; ++c) {
      City city{{prov.province.code + c * 100, name(L"市")}, {}};
      for (uint32_t s = 1; s <= 10; ++s) {
        const uint32_t code = city.city.code + s;
        city.subs.push_back({code, name(L"区")});
        centres.push_back({code, static_cast<int32_t>(sheet() * 2000), static_cast<int32_t>(sheet() * 800)});
        areas.push_back({code, {sheet(), sheet(), sheet()}});
      }
      centres.push_back({city.city.code, 1, 2});
      areas.push_back({city.city.code, {sheet()}});
      prov.cities.push_back(city);
    }
    centres.push_back({prov.province.code, 3, 4});
    provinces.push_back(prov);
  }
  files["data.s1"] = T27V1(classes, provinces);
  files["data.a1"] = T5(centres);
  files["data.c1"] = T16(areas);
  std::vector<Dir> dir;
  for (uint32_t k = 0; k < 6000; ++k) dir.push_back({k, 0x1000 + 100 * k, 950000, 4700000});
  files["data.p4"] = T22(58, 11, 32, 64, dir);
  std::vector<Pair> pairs;
  for (int k = 0; k < 676; ++k) pairs.push_back({k, {static_cast<uint32_t>(k)}, {0x07C1}});
  files["data.p5"] = T23(pairs);
  std::vector<Row> chars, phones, ranges;
  for (uint32_t c = 0; c < 20000; ++c) chars.push_back({{{2, 0x4E00 + c}, {4, 1}, {4, 0}}});
  for (uint32_t a = 0; a < 300; ++a) phones.push_back({{{4, 100 + a}, {4, 0}}});
  for (uint32_t c = 11; c < 71; ++c) ranges.push_back({{{2, c}, {2, 1}, {4, 8 * c}}});
  files["data.p3"] = Counted(20000, chars);
  files["data.p1"] = Counted(300, phones);
  files["data.p6"] = Counted(60, ranges);
  std::vector<Group> groups;
  for (uint32_t g = 0; g < 6000; ++g) groups.push_back({static_cast<uint16_t>(0x4E00 + g), 12, 0, 1});
  files["data.r3"] = T40(groups);
  files["Action2Class.txt"] = Gbk(L"饭店=小类1\r\nATM=小类2\r\n");
  files["data.ad"] = SearchSchema(false);
  files["dg.ini"] = "[map_data_path]\r\n";
  return files;
}

// Opens the search tables of the device's map folder once an iteration and
// preads the given host files whole beside it; open-good says whether an
// open read what it should.
template <typename OpenGood>
void OpenBesidePread(benchmark::State& state, const std::vector<std::pair<std::string, size_t>>& hostFiles,
                     size_t largest, OpenGood openGood) {
  sde::RegisterMapDataTools();
  sde::CSDEControler* control = sde::CSDEControler::GetSDEControl();
  control->SetMapPath("\\SDMMC\\Map", 1);
  std::vector<char> buffer(largest);
  double openSec = 0, preadSec = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    {
      sde::CQueryDataMng mng;
      if (!mng.QueryDataMngOpen(nullptr) || !openGood(mng)) state.SkipWithError("open failed");
    }
    const auto t1 = Clock::now();
    size_t bytes = 0;
    for (const auto& [path, size] : hostFiles) {
      const int fd = open(path.c_str(), O_RDONLY);
      bytes += static_cast<size_t>(pread(fd, buffer.data(), size, 0));
      close(fd);
    }
    benchmark::DoNotOptimize(bytes);
    const auto t2 = Clock::now();
    openSec += std::chrono::duration<double>(t1 - t0).count();
    preadSec += std::chrono::duration<double>(t2 - t1).count();
  }
  control->UninitSDE();
  const double n = static_cast<double>(state.iterations());
  state.counters["open/s"] = n / openSec;
  state.counters["pread/s"] = n / preadSec;
  state.counters["ratio open/pread"] = openSec / preadSec;
}

void BM_QueryDataMngOpen(benchmark::State& state) {
  platform::testing::TempDeviceRoot root("corvane-bench-search-");
  const auto files = LargeSet();
  for (const auto& f : files) root.Put("SDMMC/Map/" + f.first, f.second);
  std::vector<std::pair<std::string, size_t>> hostFiles;
  size_t largest = 0;
  for (const auto& f : files)
    if (f.first != "dg.ini" && f.first != "data.ad") {
      hostFiles.push_back({root.Host("SDMMC/Map/" + f.first), f.second.size()});
      largest = std::max(largest, f.second.size());
    }
  OpenBesidePread(state, hostFiles, largest,
                  [](const sde::CQueryDataMng& mng) { return mng.m_mapCharIndex.GetCount() == 20000; });
}
BENCHMARK(BM_QueryDataMngOpen)->Unit(benchmark::kMillisecond);

#ifdef CORVANE_LI_SCALE
/* The compiled li-scale set (mapmaker build --profile li-scale): the open
 * of its search tables next to pread of the same files whole. */
void BM_QueryDataMngOpenLiScale(benchmark::State& state) {
  platform::testing::TempDeviceRoot root("corvane-bench-li-scale-");
  std::vector<std::pair<std::string, size_t>> hostFiles;
  size_t largest = 0;
  for (const auto& e : std::filesystem::directory_iterator(CORVANE_LI_SCALE)) {
    std::ifstream in(e.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string name = e.path().filename().string();
    root.Put("SDMMC/Map/" + name, bytes);
    // The files the open reads: the search tables, data.p4 and the aliases.
    static const char* const kRead[] = {"data.s1", "data.a1", "data.c1", "data.p1", "data.p3", "data.p4",
                                        "data.p5", "data.p6", "data.r3", "Action2Class.txt"};
    for (const char* r : kRead)
      if (name == r) {
        hostFiles.push_back({root.Host("SDMMC/Map/" + name), bytes.size()});
        largest = std::max(largest, bytes.size());
      }
  }
  if (hostFiles.size() != 10) {
    state.SkipWithError("the li-scale set is incomplete");
    return;
  }
  OpenBesidePread(state, hostFiles, largest,
                  [](const sde::CQueryDataMng& mng) { return mng.m_mapCharIndex.GetCount() != 0; });
}
BENCHMARK(BM_QueryDataMngOpenLiScale)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
