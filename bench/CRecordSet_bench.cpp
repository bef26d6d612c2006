/*
 * CRecordSet_bench.cpp — 100,000 POI records of table 22 (sub-table 1016)
 * decoded by field id through a record set over memory, next to a
 * hand-written decoder of the same bytes, in the same run.
 *
 * Input: records of random flag combinations (positions relative and
 * absolute, road index or segment, address, phone, record value, child
 * lists, display positions, data levels) in one data.p4 of a temporary
 * device root, read once into a memory set.  Each iteration walks every
 * record: BM_RecordSet decodes by field id in the search's order and steps
 * with NextRecord, BM_HandDecoder reads the byte layout directly.  Figures:
 * records per second; the ratio is printed beside them (target: within 5).
 * Both sides sum the decoded fields of every record; a sum that differs
 * from the hand decoder's over the same bytes, computed once before the
 * runs, fails the run and the program.
 */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

#include "../engine/mapdata/records/tests/PoiRecord.h"
#include "PeerRatio.h"
#include "platform/testing/TempDeviceRoot.h"
#include "sde/CMapDataMng.h"
#include "sde/CRecordDataMng.h"
#include "sde/CSDEControler.h"

namespace {

constexpr int kRecords = 100000;

struct Out {
  std::string s;
  void u8(unsigned v) { s.push_back(static_cast<char>(v & 0xFF)); }
  void u16(unsigned v) { u8(v), u8(v >> 8); }
  void u32(uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); }
};

std::string MakeRecords(unsigned seed) {
  std::mt19937 rng(seed);
  Out o;
  for (int i = 0; i < kRecords; ++i) {
    unsigned flags = rng() & 0x0747;  // display, value, phone, segment, address, children, absolute
    flags &= ~0x0002u | (rng() % 4 == 0 ? 0x0002u : 0u);  // child lists on a quarter
    if (rng() % 3 == 0) flags |= 0x8000 | (rng() % 8) << 12;
    if (!(flags & 0x0200)) flags &= ~0x0400u;
    o.u16(flags);
    o.u32((rng() % 1024) << 22 | rng() % 0x400000);
    o.u16(rng() % 12);
    if (flags & 0x0100) o.u32(rng());
    if (flags & 0x0008) o.u32(rng());
    else o.u16(rng() % 0x10000);
    o.u16(rng() % 30000);
    o.u32(rng() % 0x7FFFFFFF);
    o.u32(rng() % 0x7FFFFFFF);
    if (flags & 0x0004) {
      const unsigned n = rng() % 24;
      o.u8(n);
      for (unsigned k = 0; k < n; ++k) o.u16(0x4E00 + rng() % 0x500);
    }
    if (flags & 0x0001) o.u32(rng()), o.u32(rng());
    else o.u16(rng() % 0x10000), o.u16(rng() % 0x10000);
    if (flags & 0x0040) o.u32(rng());
    if (flags & 0x0002) {
      const unsigned m = 1 + rng() % 4;
      o.u16(m);
      for (unsigned k = 0; k < m; ++k) o.u32(rng());
    }
    if (flags & 0x0200) {
      if (flags & 0x0400) o.u32(rng()), o.u32(rng());
      else o.u16(rng() % 0x10000), o.u16(rng() % 0x10000);
    }
  }
  return o.s;
}

struct Fixture {
  Fixture() : root("corvane-bench-records-"), bytes(MakeRecords(7)) {
    root.Put("SDMMC/Map/dg.ini", "[map_data_path]\r\n");
    root.Put("SDMMC/Map/data.ad", poi_record::PoiDataAd());
    root.Put("SDMMC/Map/data.p4", bytes);
    sde::RegisterMapDataTools();
    control = sde::CSDEControler::GetSDEControl();
    control->SetMapPath("\\SDMMC\\Map", 1);
    auto* tool = static_cast<sde::CRecordDataMng*>(control->GetSysTool(sde::EN_TOOL_RECORDDATA));
    if (!tool) return;
    sde::CRecordTable table = tool->GetTable(22, -1);
    if (!table.Open()) return;
    table.OpenSetAt(set, 1016, static_cast<int>(bytes.size()), 0, FALSE);
    table.Close();
  }
  ~Fixture() { control->UninitSDE(); }

  platform::testing::TempDeviceRoot root;
  std::string bytes;
  sde::CSDEControler* control = nullptr;
  sde::CRecordSet set;  // the whole file in memory
};

// Made in main and gone before the process's static objects are.
Fixture* g_fixture = nullptr;
Fixture& Shared() { return *g_fixture; }
long long g_expected = 0;  // the hand decoder's sum, taken before the runs
bool g_mismatch = false;

// Sums fields of every record so that no decoding is optimised away and
// the two sides can be compared.
long long Sum(const poi_record::Poi& p) {
  return static_cast<long long>(p.area) + p.segment + p.x + p.y + p.name + p.phone + p.address.size() +
         p.children.size() + p.block + p.classCode + p.initials + p.level + p.value;
}

/* The hand decoder's walk over the bytes: the sum, and the records read. */
long long HandSum(const std::string& bytes, int& n) {
  const poi_record::Block block;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  long long sum = 0;
  size_t at = 0;
  n = 0;
  poi_record::Poi p;
  while (at < bytes.size() && poi_record::DecodeBytes(data + at, bytes.size() - at, block, p)) {
    at += p.length;
    sum += Sum(p);
    ++n;
  }
  return sum;
}

void CheckSum(benchmark::State& state, const char* side, long long sum) {
  if (sum == g_expected) return;
  std::fprintf(stderr, "%s: decoded sum %lld differs from the hand decoder's %lld\n", side, sum, g_expected);
  g_mismatch = true;
  state.SkipWithError("decoded values differ from the hand decoder's");
}

void BM_RecordSet(benchmark::State& state) {
  Fixture& f = Shared();
  if (f.set.IsEmpty()) {
    state.SkipWithError("the record set did not open");
    return;
  }
  const poi_record::Block block;
  for (auto _ : state) {
    long long sum = 0;
    int n = 0;
    f.set.Reset();
    poi_record::Poi p;
    while (!f.set.IsEOF() && poi_record::DecodeByFieldId(f.set, block, p) && f.set.NextRecord()) {
      sum += Sum(p);
      ++n;
    }
    if (n != kRecords) {
      state.SkipWithError("the walk stopped early");
      break;
    }
    CheckSum(state, "BM_RecordSet", sum);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_RecordSet)->Unit(benchmark::kMillisecond);

void BM_HandDecoder(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    int n = 0;
    const long long sum = HandSum(f.bytes, n);
    if (n != kRecords) {
      state.SkipWithError("the walk stopped early");
      break;
    }
    CheckSum(state, "BM_HandDecoder", sum);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_HandDecoder)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  Fixture fixture;
  g_fixture = &fixture;
  int n = 0;
  g_expected = HandSum(fixture.bytes, n);
  const int result = peerratio::Main(argc, argv, {{"BM_RecordSet", "BM_HandDecoder"}});
  if (g_mismatch) {
    std::fprintf(stderr, "FAILED: the record set decoded other values than the hand decoder\n");
    return 1;
  }
  return result;
}
