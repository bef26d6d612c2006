/*
 * SearchScale_bench.cpp — the search index lookups, the loads of POI
 * records by offset and the incremental initials search on the compiled
 * li-scale set (Liechtenstein plus 100,000 synthetic POIs), each next to
 * its plain peer in the same run, on the same input:
 *
 *   BM_CharIndex / BM_CharScan: the POIs whose names hold every character
 *     of a 3-character key, without case and accents, by the character
 *     index (GetCharIndexList) and by a scan of every name in memory (folded
 *     once, as the index holds them); both must find as many records for
 *     every key; items: keys (target: the index at least 20 times faster).
 *   BM_LoadByOffset / BM_HandDecoder: every named record decoded by its
 *     offset into a POI result (CPoiObject::LoadPoiData) and by the
 *     hand-written decoder of the same byte layout over the same reads of
 *     data.p4, each record with its own block; both must give the same sum
 *     of the decoded fields; items: records (target: within 3).
 *   BM_InitialsTyping / BM_InitialsScan: JpIndexReQuery of two letters and
 *     JpIndexQueryAppendChar up to six, against a scan of every record's
 *     initials of the POI classes for the same keys (count and next
 *     letters; both sides must give the same); items: answers;
 *     the counter worst_ms is the slowest answer of the typing (target:
 *     every answer under 10 ms, at least 10 times faster than the scan).
 *   BM_FirstLetter / BM_FirstLetterScan: JpIndexReQuery of one letter, A to
 *     Z over the POIs (the count of the initials that are the letter or
 *     start with it, and the letters that can follow), against a scan of
 *     the same initials for the same (both must agree); items: answers;
 *     worst_ms the slowest letter.
 */
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../engine/mapdata/records/tests/PoiRecord.h"
#include "search/tests/PoiRecordWalk.h"
#include "MapSetRoot.h"
#include "PeerRatio.h"
#include "PoiBlocks.h"
#include "search/SearchText.h"
#include "sde/CSDEControler.h"
#include "search/manager/CQueryMng.h"

namespace {

constexpr int kKeys = 64;
constexpr int kTyped = 8;  // initials keys typed letter by letter

struct Set {
  std::unique_ptr<platform::testing::TempDeviceRoot> root;
  sde::CQueryMng* q = nullptr;
  std::unique_ptr<sde::CQueryBlockReader> reader;
  std::vector<std::wstring> names, keys;
  std::vector<std::wstring> folded;  // the names folded as the search compares them
  std::vector<std::string> initials, typed;
  std::vector<uint32_t> offsets;
  bool ok = false;
  std::string why = "the li-scale set is missing";
  std::string mismatch;  // how the index and the scan differ, if they do
};

/* The indexes of the names that hold every character of the key but the
 * spaces (which the index passes over too). */
/* The names (folded as the search folds them: without case and accents)
 * holding every character of the key, folded too, as the index answers. */
size_t ScanChars(const std::vector<std::wstring>& folded, const std::wstring& text, std::vector<uint32_t>& ids) {
  ids.clear();
  const std::wstring key = sde::FoldText(text.c_str());
  for (size_t i = 0; i < folded.size(); ++i) {
    const std::wstring& n = folded[i];
    bool all = true;
    for (wchar_t c : key) all = all && (c == L' ' || n.find(c) != std::wstring::npos);
    if (all) ids.push_back(static_cast<uint32_t>(i));
  }
  return ids.size();
}

Set& TheSet() {
  static Set set;
  static bool made = false;
  if (made) return set;
  made = true;
#ifdef CORVANE_LI_SCALE
  bool started = false;
  set.root = MapSetRoot(CORVANE_LI_SCALE, "corvane-bench-search-scale-", &started);
  if (!started) return set;
  set.q = new sde::CQueryMng();
  if (!set.q->InitQuery(nullptr)) return set;
  sde::CQueryDataMng* mng = set.q->GetDataMng();
  set.reader = std::make_unique<sde::CQueryBlockReader>(mng);
  ForEachRecord(mng, [&](sde::CPoiObject& poi) {
    if (const wchar_t* name = poi.GetName()) set.names.push_back(name), set.folded.push_back(sde::FoldText(name));
    // The initials index of a POI search holds the POI classes only (codes
    // 253 and up are the set's own kinds of record).
    if (const char* letters = poi.GetPinyin(); letters && poi.GetClassCode() < 253) set.initials.push_back(letters);
    return true;
  });
  // The record offsets: every list of the character index.
  std::set<uint32_t> offsets;
  sde::MPOSITION pos = mng->m_mapCharIndex.GetStartPosition();
  while (pos) {
    unsigned short c;
    sde::ST_CharIndexEntry e;
    mng->m_mapCharIndex.GetNextAssoc(pos, c, e);
    const wchar_t key[2] = {static_cast<wchar_t>(c), 0};
    std::unique_ptr<sde::CPoiIdList> list(set.reader->GetCharIndexList(key));
    if (list) offsets.insert(list->GetItems(), list->GetItems() + list->GetCount());
  }
  set.offsets.assign(offsets.begin(), offsets.end());
  std::mt19937 rng(45);
  std::vector<std::wstring> longNames;
  for (const std::wstring& n : set.names)
    if (n.size() >= 4) longNames.push_back(n);
  // Keys typed up to six letters, from initials of four or more (accented
  // letters go on their word's initial, so few names give six).
  std::vector<std::string> longInitials;
  for (const std::string& s : set.initials)
    if (s.size() >= 4) longInitials.push_back(s);
  if (longNames.empty() || longInitials.empty()) return set;
  for (int k = 0; k < kKeys; ++k) set.keys.push_back(longNames[rng() % longNames.size()].substr(1, 3));
  for (int k = 0; k < kTyped; ++k) set.typed.push_back(longInitials[rng() % longInitials.size()].substr(0, 6));
  set.ok = set.names.size() >= 100000 && !set.offsets.empty();
  if (!set.ok) set.why = "the li-scale set holds " + std::to_string(set.names.size()) + " names";
  // The pair answers the same question: as many records by the index as
  // names by the scan, for every key.
  std::vector<uint32_t> ids;
  int differ = 0;
  for (const std::wstring& key : set.keys) {
    std::unique_ptr<sde::CPoiIdList> list(set.reader->GetCharIndexList(key.c_str()));
    const size_t scanned = ScanChars(set.folded, key, ids), indexed = list ? list->GetCount() : 0;
    if (indexed != scanned && differ++ == 0)
      set.mismatch = "a key finds " + std::to_string(indexed) + " records by the index and " +
                     std::to_string(scanned) + " names by the scan";
  }
  if (differ) set.mismatch = std::to_string(differ) + " of " + std::to_string(set.keys.size()) + " keys differ; " + set.mismatch;
#endif
  return set;
}

void BM_CharIndex(benchmark::State& state) {
  Set& s = TheSet();
  if (!s.ok) return state.SkipWithError(s.why.c_str());
  if (!s.mismatch.empty()) return peerratio::Mismatch(state, s.mismatch);
  long long answer = -1;
  for (auto _ : state) {
    size_t found = 0;
    for (const std::wstring& key : s.keys) {
      std::unique_ptr<sde::CPoiIdList> list(s.reader->GetCharIndexList(key.c_str()));
      found += list ? list->GetCount() : 0;
    }
    benchmark::DoNotOptimize(found);
    answer = static_cast<long long>(found);
  }
  if (answer >= 0) peerratio::Agree(state, "records found for the keys", "the index", answer);
  state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_CharIndex)->Unit(benchmark::kMicrosecond);

void BM_CharScan(benchmark::State& state) {
  Set& s = TheSet();
  if (!s.ok) return state.SkipWithError(s.why.c_str());
  if (!s.mismatch.empty()) return peerratio::Mismatch(state, s.mismatch);
  long long answer = -1;
  for (auto _ : state) {
    size_t found = 0;
    std::vector<uint32_t> ids;
    for (const std::wstring& key : s.keys) found += ScanChars(s.folded, key, ids);
    benchmark::DoNotOptimize(found);
    answer = static_cast<long long>(found);
  }
  if (answer >= 0) peerratio::Agree(state, "records found for the keys", "the scan", answer);
  state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_CharScan)->Unit(benchmark::kMicrosecond);

long long Sum(int32_t x, int32_t y, uint32_t area, size_t children) {
  return static_cast<long long>(x) + y + area + static_cast<long long>(children);
}

void BM_LoadByOffset(benchmark::State& state) {
  Set& s = TheSet();
  if (!s.ok) return state.SkipWithError(s.why.c_str());
  long long answer = -1;
  for (auto _ : state) {
    long long sum = 0;
    size_t n = 0;
    for (uint32_t offset : s.offsets) {
      sde::CPoiObject poi;
      if (!poi.LoadPoiData(offset, s.q->GetDataMng())) break;
      sum += Sum(poi.GetIntPt().x, poi.GetIntPt().y, poi.GetAreaField(), static_cast<size_t>(poi.GetChildPoiNum()));
      ++n;
    }
    if (n != s.offsets.size()) return state.SkipWithError("a record did not load");
    benchmark::DoNotOptimize(sum);
    answer = static_cast<long long>(sum);
  }
  if (answer >= 0) peerratio::Agree(state, "the sum of the decoded fields", "the engine", answer);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * s.offsets.size()));
}
BENCHMARK(BM_LoadByOffset)->Unit(benchmark::kMillisecond);

void BM_HandDecoder(benchmark::State& state) {
  Set& s = TheSet();
  if (!s.ok) return state.SkipWithError(s.why.c_str());
  // The same reads as the load by offset, each record decoded with its own
  // block, as the engine decodes it.
  const std::vector<poi_record::Block> blocks = poi_blocks::Blocks(s.q->GetDataMng());
  const int fd = ::open(s.root->Host("SDMMC/Map/data.p4").c_str(), O_RDONLY);
  if (fd < 0) return state.SkipWithError("data.p4 did not open");
  std::vector<unsigned char> window(0xD000);
  long long answer = -1;
  for (auto _ : state) {
    long long sum = 0;
    size_t n = 0;
    poi_record::Poi p;
    for (uint32_t offset : s.offsets) {
      if (!poi_blocks::ReadAt(fd, offset, window, blocks, p)) break;
      sum += Sum(p.x, p.y, p.area, p.children.size());
      ++n;
    }
    if (n != s.offsets.size()) {
      ::close(fd);
      return state.SkipWithError("a record did not decode");
    }
    benchmark::DoNotOptimize(sum);
    answer = static_cast<long long>(sum);
  }
  ::close(fd);
  if (answer >= 0) peerratio::Agree(state, "the sum of the decoded fields", "the hand decoder", answer);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * s.offsets.size()));
}
BENCHMARK(BM_HandDecoder)->Unit(benchmark::kMillisecond);

// One answer of the initials index folded into a check value both sides
// of a pair compute: the count and the letters that can follow.
uint64_t FoldAnswer(uint64_t check, long long count, uint32_t nextMask) {
  return (check * 1000003u + static_cast<uint64_t>(count)) * 67108879u + nextMask;
}
uint32_t NextMask(const wchar_t* letters) {
  uint32_t mask = 0;
  for (; letters && *letters; ++letters)
    if (*letters >= L'A' && *letters <= L'Z') mask |= 1u << (*letters - L'A');
  return mask;
}
uint32_t NextMask(const bool (&next)[26]) {
  uint32_t mask = 0;
  for (int i = 0; i < 26; ++i) mask |= next[i] ? 1u << i : 0u;
  return mask;
}
long long CheckValue(uint64_t check) { return static_cast<long long>(check >> 1); }

// The scan's answer for `part`: the initials holding it (only at their
// start, with atStart), and in next the letters that follow any of its
// occurrences.
int ScanInitials(const std::vector<std::string>& all, const std::string& part, bool atStart, bool (&next)[26]) {
  int count = 0;
  for (const std::string& letters : all) {
    bool hit = false;
    for (size_t at = letters.find(part); at != std::string::npos; at = letters.find(part, at + 1)) {
      hit = hit || !atStart || at == 0;
      const size_t after = at + part.size();
      if (after < letters.size() && letters[after] >= 'A' && letters[after] <= 'Z') next[letters[after] - 'A'] = true;
    }
    count += hit;
  }
  return count;
}

void BM_InitialsTyping(benchmark::State& state) {
  Set& s = TheSet();
  if (!s.ok) return state.SkipWithError(s.why.c_str());
  double worst = 0;
  int64_t answers = 0;
  long long answer = -1;
  for (auto _ : state) {
    uint64_t check = 0;
    for (const std::string& key : s.typed) {
      s.q->ReleaseCondition();
      s.q->SetSearchObject(sde::EN_OBJ_POI);
      sde::IQueryResultObject* node = nullptr;
      const std::wstring two(key.begin(), key.begin() + 2);
      auto t0 = std::chrono::steady_clock::now();
      if (!s.q->JpIndexReQuery(two.c_str(), node)) return state.SkipWithError("JpIndexReQuery failed");
      auto t1 = std::chrono::steady_clock::now();
      worst = std::max(worst, std::chrono::duration<double, std::milli>(t1 - t0).count());
      check = FoldAnswer(check, node->GetObjId_Or_PoiICon(), NextMask(node->GetName()));
      for (size_t i = 2; i < key.size(); ++i) {
        t0 = std::chrono::steady_clock::now();
        if (!s.q->JpIndexQueryAppendChar(node, static_cast<wchar_t>(key[i])))
          return state.SkipWithError("JpIndexQueryAppendChar failed");
        t1 = std::chrono::steady_clock::now();
        worst = std::max(worst, std::chrono::duration<double, std::milli>(t1 - t0).count());
        check = FoldAnswer(check, node->GetObjId_Or_PoiICon(), NextMask(node->GetName()));
      }
      benchmark::DoNotOptimize(node->GetObjId_Or_PoiICon());
      s.q->JpIndexRelease(node);
      answers += static_cast<int64_t>(key.size()) - 1;
    }
    answer = CheckValue(check);
  }
  if (answer >= 0) peerratio::Agree(state, "initials counts and following letters", "the index", answer);
  state.counters["worst_ms"] = worst;
  state.SetItemsProcessed(answers);
}
BENCHMARK(BM_InitialsTyping)->Unit(benchmark::kMillisecond);

void BM_InitialsScan(benchmark::State& state) {
  Set& s = TheSet();
  if (!s.ok) return state.SkipWithError(s.why.c_str());
  int64_t answers = 0;
  long long answer = -1;
  for (auto _ : state) {
    uint64_t check = 0;
    for (const std::string& key : s.typed)
      for (size_t len = 2; len <= key.size(); ++len) {
        const std::string part = key.substr(0, len);
        bool next[26] = {};
        const int count = ScanInitials(s.initials, part, false, next);
        benchmark::DoNotOptimize(count);
        benchmark::DoNotOptimize(next);
        check = FoldAnswer(check, count, NextMask(next));
        ++answers;
      }
    answer = CheckValue(check);
  }
  if (answer >= 0) peerratio::Agree(state, "initials counts and following letters", "the scan", answer);
  state.SetItemsProcessed(answers);
}
BENCHMARK(BM_InitialsScan)->Unit(benchmark::kMillisecond);

void BM_FirstLetter(benchmark::State& state) {
  Set& s = TheSet();
  if (!s.ok) return state.SkipWithError(s.why.c_str());
  double worst = 0;
  int64_t answers = 0;
  long long answer = -1;
  for (auto _ : state) {
    uint64_t check = 0;
    for (wchar_t letter = L'A'; letter <= L'Z'; ++letter) {
      s.q->ReleaseCondition();
      s.q->SetSearchObject(sde::EN_OBJ_POI);
      sde::IQueryResultObject* node = nullptr;
      const wchar_t key[2] = {letter, L'\0'};
      const auto t0 = std::chrono::steady_clock::now();
      if (!s.q->JpIndexReQuery(key, node)) return state.SkipWithError("JpIndexReQuery of one letter failed");
      const auto t1 = std::chrono::steady_clock::now();
      worst = std::max(worst, std::chrono::duration<double, std::milli>(t1 - t0).count());
      check = FoldAnswer(check, node->GetObjId_Or_PoiICon(), NextMask(node->GetName()));
      s.q->JpIndexRelease(node);
      ++answers;
    }
    answer = CheckValue(check);
  }
  if (answer >= 0) peerratio::Agree(state, "one-letter counts and following letters", "the index", answer);
  state.counters["worst_ms"] = worst;
  state.SetItemsProcessed(answers);
}
BENCHMARK(BM_FirstLetter)->Unit(benchmark::kMillisecond);

void BM_FirstLetterScan(benchmark::State& state) {
  Set& s = TheSet();
  if (!s.ok) return state.SkipWithError(s.why.c_str());
  int64_t answers = 0;
  long long answer = -1;
  for (auto _ : state) {
    uint64_t check = 0;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      bool next[26] = {};
      const int count = ScanInitials(s.initials, std::string(1, letter), true, next);
      benchmark::DoNotOptimize(count);
      benchmark::DoNotOptimize(next);
      check = FoldAnswer(check, count, NextMask(next));
      ++answers;
    }
    answer = CheckValue(check);
  }
  if (answer >= 0) peerratio::Agree(state, "one-letter counts and following letters", "the scan", answer);
  state.SetItemsProcessed(answers);
}
BENCHMARK(BM_FirstLetterScan)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const int result = peerratio::Main(argc, argv,
                                     {{"BM_CharIndex", "BM_CharScan"},
                                      {"BM_LoadByOffset", "BM_HandDecoder"},
                                      {"BM_InitialsTyping", "BM_InitialsScan"},
                                      {"BM_FirstLetter", "BM_FirstLetterScan"}});
  Set& s = TheSet();
  s.reader.reset();
  delete s.q;
  if (sde::CSDEControler* control = sde::CSDEControler::GetSDEControl()) control->UninitSDE();
  s.root.reset();
  return result;
}
