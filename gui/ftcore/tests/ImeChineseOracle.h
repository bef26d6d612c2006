/*
 * ImeChineseOracle.h — the brute-force peer of the Chinese search, for the
 * tests and the benchmarks: the same key analysis, then every entry and (with
 * `phrases`) every phrase record of the dictionary scored (no letter
 * buckets, no bounded list), all hits kept and fully sorted, the same
 * suppression and duplicate rules, then the page decoded into candidates
 * and the spelling suggestions (the same routines as the engine's).  One thread; the scratch
 * vectors are the caller's so a measured loop allocates nothing.
 */
#ifndef GUI_FTCORE_TESTS_IMECHINESEORACLE_H
#define GUI_FTCORE_TESTS_IMECHINESEORACLE_H

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <cstdint>
#include <utility>
#include <vector>

#include "ftcore/ImeContext.h"

namespace imeoracle {

struct Scratch {
  std::vector<std::pair<uint32_t, uint32_t>> hits;  // (ranking key, code)
  std::vector<std::pair<uint32_t, uint32_t>> page;  // the page's hits
  std::vector<std::u16string> texts;                 // phrase texts on the page so far
  ImeChineseResult result;                           // the page's candidates and the spelling suggestions
  bool more = false;                                 // candidates follow the page
  std::vector<uint32_t> seen = std::vector<uint32_t>(65536, 0);  // character → pass + 1
  uint32_t pass = 0;
};

/* Grades a single character or phrase of grade g suppresses. */
inline void Suppress(uint32_t g, bool phrase, bool phrases, bool* single, bool* multi) {
  auto set = [](bool* flags, std::initializer_list<uint32_t> grades) {
    for (uint32_t x : grades) flags[x] = true;
  };
  if (!phrase) {
    if (g == 11 || g == 12 || g == 14 || g == 15) set(single, {5, 4, 2, 1});
    if ((g == 4 || g == 5) && phrases) set(single, {2, 1});
    return;
  }
  switch (g) {
    case 4: case 5: set(multi, {3, 2, 1}); break;
    case 9: case 10: set(multi, {8, 7, 6}); break;
    case 11: set(multi, {1}); break;
    case 12: set(multi, {3, 2, 1}); break;
    case 13: set(multi, {12, 3, 2, 1}); break;
    case 14: case 15: set(multi, {13, 12, 11, 8, 7, 6, 3, 2, 1}); break;
    default: break;
  }
}

/* Candidates on the page from `start` (at most 10) of the keys in mode 1
 * (digit keys through the dictionary's key map). */
inline uint32_t Page(ImeChineseContext* c, const uint16_t* keys, uint32_t n, uint32_t start, Scratch& s,
                     bool phrases = false) {
  const uint8_t* chars = c->common.tables[kTab1004].data;
  ImeAnalyseKeys(c, 1, keys, n);
  std::memset(c->seen, 0, sizeof c->seen);
  s.hits.clear();
  bool single[16] = {}, multi[16] = {};
  const bool phraseOption = (c->common.options & 0x200) != 0;
  for (uint32_t r = 0; r < c->entries; ++r) {
    uint32_t key = ImeScoreCharacter(c, r, 0, false);
    if (key == 0) continue;
    Suppress(key >> 28, false, phraseOption, single, multi);
    s.hits.push_back({key, 1u << 29 | r});
  }
  const ImeTable& groups = c->common.tables[kTab100c];
  if (phrases && groups.data && n >= 2)
    for (uint32_t g = 0; g + 1 < groups.e.count; ++g) {
      const uint32_t begin = FtdU32(groups.data + 6 * g + 2), end = FtdU32(groups.data + 6 * (g + 1) + 2);
      uint16_t entries[15];
      entries[0] = FtdU16(groups.data + 6 * g);
      for (uint32_t q = begin; q < end;) {
        const uint8_t* rec = c->common.tables[kTab100d].data + 2 * q;
        const uint32_t head = FtdU16(rec), length = head & 0xF;
        for (uint32_t i = 1; i < length; ++i) entries[i] = FtdU16(rec + 2 * i);
        const uint32_t key = ImeScorePhrase(c, entries, length, head >> 4);
        if (key != 0) {
          Suppress(key >> 28, true, phraseOption, single, multi);
          s.hits.push_back({key, 2u << 29 | g << 15 | (q - begin)});
        }
        q += length;
      }
    }
  std::sort(s.hits.begin(), s.hits.end(),
            [](auto& a, auto& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });
  const uint32_t mark = ++s.pass;
  s.texts.clear();
  s.page.clear();
  uint32_t page = 0, index = 0;
  for (auto& h : s.hits) {
    const bool phrase = (h.second >> 29) == 2;
    // Through a pointer: GCC 12 with -fsanitize=undefined misreads a
    // subscripted conditional of two arrays.
    const bool* suppressed = phrase ? multi : single;
    if (suppressed[h.first >> 28]) continue;
    if (phrase) {
      uint16_t text[11];
      ImePhraseItemText(c, h.second, text);
      std::u16string t(reinterpret_cast<const char16_t*>(text));
      if (std::find(s.texts.begin(), s.texts.end(), t) != s.texts.end()) continue;
      s.texts.push_back(t);
    } else {
      uint16_t ch = FtdU16(chars + 2 * (h.second & 0xFFFF));
      if (s.seen[ch] == mark) continue;
      s.seen[ch] = mark;
    }
    // One beyond the page, as the engine looks for its "more" flag.
    if (index++ >= start && ++page == 11) break;
    if (index > start) s.page.push_back(h);
  }
  s.more = page > 10;
  // The page's candidates, decoded as the engine decodes its own.
  s.result.count = 0;
  for (const auto& h : s.page)
    if (ImeDecodeItem(c, ImeChineseItem{h.second, h.first, h.first}, &s.result.candidates[s.result.count]))
      ++s.result.count;
  // The spelling suggestions every query makes, from the syllables scored.
  s.result.suggestionCount = 0;
  ImeSuggest(c, &s.result);
  return std::min<uint32_t>(page, 10);
}

}  // namespace imeoracle

#endif  // GUI_FTCORE_TESTS_IMECHINESEORACLE_H
