/*
 * CPoiIdList_bench.cpp — POI offset lists of 100,000 ids: Intersect against
 * std::set_intersection into a std::vector, KeepRanges against a
 * std::partition filter, and one Extend of a 100,000-item initials state
 * against a substring scan of the same initials.  Each iteration restores
 * its input outside the timing.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "PeerRatio.h"
#include "search/lists/CJpIndexList.h"
#include "search/lists/CPoiIdList.h"

namespace {

using sde::CJpIndexList;
using sde::CPoiIdList;
using sde::ST_RecRange;

// Also the items credited per iteration in each benchmark here, whatever the result size, so the
// rates of a pair share one basis.
constexpr size_t kItems = 100000;

// Each id adds a step of 1 to 4 to the one before, so the list is strictly ascending without
// duplicates, as std::set_intersection needs for the peer's result to be comparable. The last id
// is near 250,000 and at most 400,000. A fixed seed repeats the same list, so both sides of a pair
// get equal input.
std::vector<uint32_t> AscendingIds(uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> v(kItems);
  uint32_t x = 0;
  for (uint32_t& id : v) id = x += std::uniform_int_distribution<uint32_t>(1, 4)(rng);
  return v;
}

// Half-open ranges covering the first 1000 of every 3000 ids, so about a third of the ids are
// kept. A range that would end at or beyond maxValue is left out: for 250,000 the last one starts
// at 246,000.
std::vector<ST_RecRange> Ranges(uint32_t maxValue) {
  std::vector<ST_RecRange> r;
  for (uint32_t s = 0; s + 1000 < maxValue; s += 3000) r.push_back({s, s + 1000});
  return r;
}

// Copies bytes, so T must be trivially copyable. The source vector stays intact and can seed a new
// list in the next iteration.
template <typename T>
T* HeapCopy(const std::vector<T>& v) {
  T* p = static_cast<T*>(EngineHeapAlloc(v.size() * sizeof(T)));
  std::memcpy(p, v.data(), v.size() * sizeof(T));
  return p;
}

CPoiIdList* MakeList(const std::vector<uint32_t>& v) {
  return new CPoiIdList(HeapCopy(v), static_cast<uint32_t>(v.size()), nullptr);
}

void BM_Intersect_Ours(benchmark::State& state) {
  const std::vector<uint32_t> a = AscendingIds(1), b = AscendingIds(2);
  for (auto _ : state) {
    state.PauseTiming();
    CPoiIdList* list = MakeList(a);
    state.ResumeTiming();
    benchmark::DoNotOptimize(list->Intersect(b.data(), static_cast<uint32_t>(b.size())));
    state.PauseTiming();
    delete list;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_Intersect_Std(benchmark::State& state) {
  const std::vector<uint32_t> a = AscendingIds(1), b = AscendingIds(2);
  for (auto _ : state) {
    // Starts empty each time, so the vector's growth is part of the measured time; the inputs are
    // only read and need no restoring.
    std::vector<uint32_t> out;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_KeepRanges_Ours(benchmark::State& state) {
  const std::vector<uint32_t> a = AscendingIds(1);
  const std::vector<ST_RecRange> ranges = Ranges(a.back());
  for (auto _ : state) {
    state.PauseTiming();
    CPoiIdList* list = MakeList(a);
    // The ranges are copied afresh as well, so nothing the call does to them reaches the next
    // iteration.
    std::vector<ST_RecRange> r = ranges;
    state.ResumeTiming();
    benchmark::DoNotOptimize(list->KeepRanges(r.data(), static_cast<uint32_t>(r.size())));
    state.PauseTiming();
    delete list;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_KeepRanges_Std(benchmark::State& state) {
  const std::vector<uint32_t> a = AscendingIds(1);
  const std::vector<ST_RecRange> ranges = Ranges(a.back());
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<uint32_t> v = a;
    state.ResumeTiming();
    // Ranges every 3000 ids: the range of an id is found by division.
    auto end = std::stable_partition(v.begin(), v.end(), [&](uint32_t x) {
      // The divisor must equal the step in Ranges. For example, 6500 gives k = 2 and lies in
      // [6000, 7000), so it stays; 7500 also gives k = 2 but is dropped. The size test guards ids
      // beyond the last range.
      const size_t k = x / 3000;
      return k < ranges.size() && x >= ranges[k].nStart && x < ranges[k].nEnd;
    });
    v.erase(end, v.end());
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}

// 100,000 POIs' initials over four letters; the state is the pair list of
// "AB", extended by "BC".
struct Initials {
  std::vector<std::string> names;
  // Index 0 holds the AB entries and index 1 the BC entries; offsets, words and starts run
  // parallel, one entry per occurrence, so a name containing a pair twice repeats its offset.
  std::vector<uint32_t> offsets[2];
  std::vector<uint16_t> words[2];
  std::vector<uint8_t> starts[2];

  Initials() {
    std::mt19937 rng(7);
    const char pairs[2][2] = {{'A', 'B'}, {'B', 'C'}};
    // Counts AB entries, not names: an average name has 7 adjacent pairs, each AB with chance
    // 1/16, so well over 200,000 names are generated.
    while (offsets[0].size() < kItems) {
      std::string s(std::uniform_int_distribution<int>(4, 12)(rng), 'A');
      for (char& c : s) c = static_cast<char>('A' + std::uniform_int_distribution<int>(0, 3)(rng));
      const uint32_t off = static_cast<uint32_t>(names.size() * 10);
      for (int p = 0; p < 2; ++p)
        for (size_t k = 0; k + 1 < s.size(); ++k)
          if (s[k] == pairs[p][0] && s[k + 1] == pairs[p][1]) {
            offsets[p].push_back(off);
            // The letter after the pair as 0 to 3, or 31 at the end of the name. In "CABC", AB
            // gets position 2 and next 2, while BC gets position 3 and next 31.
            const uint32_t next = k + 2 < s.size() ? static_cast<uint32_t>(s[k + 2] - 'A') : 31u;
            words[p].push_back(CJpIndexList::MakeWord(static_cast<uint32_t>(k + 1), next, 0));
            starts[p].push_back(static_cast<uint8_t>(k + 1));
          }
      names.push_back(s);
    }
  }
  CJpIndexList* List(int p, const wchar_t* key) const {
    return new CJpIndexList(HeapCopy(offsets[p]), HeapCopy(words[p]), static_cast<uint32_t>(offsets[p].size()),
                            key, HeapCopy(starts[p]));
  }
};

// Built on the first call, which both Extend benchmarks make before their timed loops, and then
// reused.
const Initials& SharedInitials() {
  static const Initials data;
  return data;
}

void BM_Extend_Ours(benchmark::State& state) {
  const Initials& data = SharedInitials();
  // Built once and shared by all iterations; only the AB list is rebuilt, since it is the one
  // being extended.
  CJpIndexList* bc = data.List(1, L"BC");
  for (auto _ : state) {
    state.PauseTiming();
    CJpIndexList* ab = data.List(0, L"AB");
    state.ResumeTiming();
    benchmark::DoNotOptimize(ab->Extend(2, *bc));
    benchmark::DoNotOptimize(ab->GetFullMatchCount());
    state.PauseTiming();
    delete ab;
    state.ResumeTiming();
  }
  delete bc;
  state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_Extend_Scan(benchmark::State& state) {
  const Initials& data = SharedInitials();
  for (auto _ : state) {
    int32_t found = 0;
    for (const std::string& s : data.names)
      for (size_t at = s.find("ABC"); at != std::string::npos; at = s.find("ABC", at + 1)) ++found;
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}

BENCHMARK(BM_Intersect_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Intersect_Std)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeepRanges_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeepRanges_Std)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Extend_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Extend_Scan)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Two pairs are needed because Extend's peer ends in _Scan, while the other two have _Std peers.
  return peerratio::Main(argc, argv, {{"_Ours", "_Std"}, {"_Ours", "_Scan"}});
}
