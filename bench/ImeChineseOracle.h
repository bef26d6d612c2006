/*
 * ImeChineseOracle.h — the brute-force peer of the Chinese single-character
 * search, for the benchmarks: the same key analysis, then every entry
 * scored (no letter buckets, no bounded list), all hits kept and fully
 * sorted, the same suppression, then the page.  One thread; the scratch
 * vectors are the caller's so a measured loop allocates nothing.
 */
#ifndef BENCH_IMECHINESEORACLE_H
#define BENCH_IMECHINESEORACLE_H

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "ftcore/ImeContext.h"

namespace imeoracle {

struct Scratch {
  std::vector<std::pair<uint32_t, uint32_t>> hits;
  std::vector<uint32_t> seen = std::vector<uint32_t>(65536, 0);  // character → pass + 1
  uint32_t pass = 0;
};

/* Candidates on the page from `start` (at most 10) of the keys in mode 1
 * (digit keys through the dictionary's key map). */
inline uint32_t Page(ImeChineseContext* c, const uint16_t* keys, uint32_t n, uint32_t start, Scratch& s) {
  const uint8_t* chars = c->common.tables[kTab1004].data;
  ImeAnalyseKeys(c, 1, keys, n);
  s.hits.clear();
  bool suppressed[16] = {};
  for (uint32_t r = 0; r < c->entries; ++r) {
    uint32_t key = ImeScoreCharacter(c, r, 0, false);
    if (key == 0) continue;
    uint32_t g = key >> 28;
    if (g == 11 || g == 12 || g == 14 || g == 15) suppressed[5] = suppressed[4] = suppressed[2] = suppressed[1] = true;
    if ((g == 4 || g == 5) && (c->common.options & 0x200)) suppressed[2] = suppressed[1] = true;
    s.hits.push_back({key, r});
  }
  std::sort(s.hits.begin(), s.hits.end(),
            [](auto& a, auto& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });
  const uint32_t mark = ++s.pass;
  uint32_t page = 0, index = 0;
  for (auto& h : s.hits) {
    uint16_t ch = FtdU16(chars + 2 * h.second);
    if (suppressed[h.first >> 28] || s.seen[ch] == mark) continue;
    s.seen[ch] = mark;
    // One beyond the page, as the engine looks for its "more" flag.
    if (index++ >= start && ++page == 11) break;
  }
  return std::min<uint32_t>(page, 10);
}

}  // namespace imeoracle

#endif  // BENCH_IMECHINESEORACLE_H
