/*
 * ImeChineseSearch.cpp — the Chinese instance's key analysis, the matching
 * of one entry (a character with one reading) against the keys in pinyin
 * and stroke modes, ranking keys, the bounded candidate list with its
 * suppression of weaker grades, the decoding of list items and the
 * spelling suggestions.
 *
 * Every table walked here was bounds-checked when the dictionary was
 * opened (syllable numbers, long-stroke records, bucket ranges, component
 * records); the remaining per-record limits (spelling length, stroke
 * symbol numbers) are clamped where they are read.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "ftcore/ImeContext.h"

namespace {

const uint32_t kStrokeLimit = 20;
const uint16_t kToneMarks[5] = {713, 714, 711, 715, 729};  // tone bits 1, 2, 4, 8, 16

inline const ImeTable& Tab(const ImeChineseContext* c, ImeTableSlot s) { return c->common.tables[s]; }

uint32_t ToneBit(uint16_t key) {
  for (uint32_t i = 0; i < 5; ++i)
    if (kToneMarks[i] == key) return 1u << i;
  return 0;
}

bool InSet(const ImeChineseContext* c, uint32_t key, uint16_t letter, uint32_t* index) {
  for (uint32_t i = 0; i < c->keySetLength[key]; ++i)
    if (c->keySet[key][i] == letter) {
      *index = i;
      return true;
    }
  return false;
}

bool CanStart(const ImeChineseContext* c, uint32_t key) {
  for (uint32_t i = 0; i < c->keySetLength[key]; ++i) {
    const uint16_t letter = c->keySet[key][i];
    if (letter < 128) {
      if ((c->syllableStartBits[letter >> 6] >> (letter & 63)) & 1) return true;
      continue;
    }
    for (uint32_t j = 0; j < c->syllableStartCount; ++j)
      if (c->syllableStarts[j] == letter) return true;
  }
  return false;
}

uint32_t Lowered(uint32_t grade) {
  switch (grade) {
    case 11: return 1;
    case 12: return 2;
    case 14: return 4;
    case 15: return 5;
    default: return grade;
  }
}

uint32_t Popcount(uint32_t v) {
  uint32_t n = 0;
  for (; v; v &= v - 1) ++n;
  return n;
}

uint32_t RankingKey(uint32_t grade, uint32_t keys, uint32_t exactness, uint32_t frequency, uint32_t characters) {
  return grade << 28 | std::min<uint32_t>(keys, 31) << 23 | exactness << 18 | frequency << 3 | (characters - 1);
}

/* Strokes of an entry, first first, at most 20; returns the count. */
uint32_t EntryStrokes(const ImeChineseContext* c, uint32_t entry, uint8_t* out) {
  uint32_t v = FtdU32(Tab(c, kTab1007).data + 4 * entry);
  uint32_t words[2] = {v, 0};
  uint32_t wordCount = 1;
  if (v & 0x80000000u) {
    const uint8_t* rec = Tab(c, kTab1008).data + 8 * (v & 0xFFFFF);
    words[0] = FtdU32(rec);
    words[1] = FtdU32(rec + 4);
    wordCount = 2;
  }
  uint32_t n = 0;
  for (uint32_t w = 0; w < wordCount; ++w)
    for (uint32_t i = 0; i < 10; ++i) {
      uint32_t code = (words[w] >> (3 * i)) & 7;
      if (code == 0) return n;
      out[n++] = uint8_t(code);
    }
  return n;
}

/* A two-word stroke sequence of a component record. */
uint32_t SequenceStrokes(const uint8_t* p, uint8_t* out) {
  uint32_t n = 0;
  for (uint32_t w = 0; w < 2; ++w) {
    uint32_t word = FtdU32(p + 4 * w);
    for (uint32_t i = 0; i < 10; ++i) {
      uint32_t code = (word >> (3 * i)) & 7;
      if (code == 0) return n;
      out[n++] = uint8_t(code);
    }
  }
  return n;
}

bool StrokeKeyMatches(const ImeChineseContext* c, uint32_t key, uint32_t code) {
  if (c->keyClass[key] == kKeyWildcard) return true;
  const ImeTable& alphabet = Tab(c, kTabStrokeAlphabet);
  if (code == 0 || code >= alphabet.e.count) return false;  // symbol numbers past the alphabet never match
  return FtdU16(alphabet.data + 2 * (code - 1)) == c->keys[key];
}

bool SameText(const uint16_t* a, const uint16_t* b) {
  for (uint32_t i = 0; i < 11; ++i) {
    if (a[i] != b[i]) return false;
    if (a[i] == 0) return true;
  }
  return true;
}

/* Counting sort of the entries into runs per syllable and primary flag
 * (see ImeChineseContext); leaves the index absent when it cannot be made. */
void BuildSyllableIndex(ImeChineseContext* c) {
  const ImeTable& readings = Tab(c, kTab1006);
  const uint32_t syllables = Tab(c, kTab1002).data ? Tab(c, kTab1002).e.count : 0;
  const uint32_t n = c->entries;
  if (!readings.data || syllables == 0 || n == 0 || n > 0x10000) return;
  const uint32_t runs = 2 * syllables + 1;  // the last run: entries with tone bits
  auto runOf = [&](uint32_t r) {
    uint32_t reading = FtdU16(readings.data + 2 * r), syllable = reading & 0x3FF;
    if (((reading >> 10) & 0x1F) != 0 || syllable >= syllables) return runs - 1;
    return 2 * syllable + ((reading & 0x8000) ? 1 : 0);
  };
  uint32_t* first = static_cast<uint32_t*>(std::calloc(runs + 1, sizeof(uint32_t)));
  uint16_t* order = static_cast<uint16_t*>(std::malloc(n * sizeof(uint16_t)));
  uint16_t* frequency = static_cast<uint16_t*>(std::malloc(n * sizeof(uint16_t)));
  ImeRunCursor* heap = static_cast<ImeRunCursor*>(std::malloc(4 * syllables * sizeof(ImeRunCursor)));
  if (!first || !order || !frequency || !heap) {
    std::free(first);
    std::free(order);
    std::free(frequency);
    std::free(heap);
    return;
  }
  // Syllables by the alphabet position of their first letter.
  uint16_t* byLetter = static_cast<uint16_t*>(std::calloc(129 + syllables, sizeof(uint16_t)));
  if (!byLetter) {
    std::free(first);
    std::free(order);
    std::free(frequency);
    std::free(heap);
    return;
  }
  auto letterOf = [&](uint32_t syllable) {
    const ImeSyllableFacts sy = ImeSyllableAt(c, syllable);
    for (uint32_t i = 0; sy.length && i < c->spellingLength; ++i)
      if (c->spelling[i] == sy.letter(0)) return i;
    return 128u;  // no letter of the alphabet: never matched
  };
  for (uint32_t i = 0; i < syllables; ++i) ++byLetter[letterOf(i) + 1];
  for (uint32_t i = 0; i < 128; ++i) byLetter[i + 1] = uint16_t(byLetter[i + 1] + byLetter[i]);
  {
    uint16_t cursor[128];
    std::memcpy(cursor, byLetter, sizeof cursor);
    for (uint32_t i = 0; i < syllables; ++i) {
      uint32_t l = letterOf(i);
      if (l < 128) byLetter[129 + cursor[l]++] = uint16_t(i);
    }
  }
  c->indexByLetter = byLetter;
  for (uint32_t r = 0; r < n; ++r) ++first[runOf(r) + 1];
  for (uint32_t i = 0; i < runs; ++i) first[i + 1] += first[i];
  // first[i] is now where run i starts; fill with a moving cursor, then restore.
  for (uint32_t r = 0; r < n; ++r) order[first[runOf(r)]++] = uint16_t(r);
  for (uint32_t i = runs; i > 0; --i) first[i] = first[i - 1];
  first[0] = 0;
  for (uint32_t j = 0; j < n; ++j)
    frequency[j] = uint16_t(ImeFrequencyScore(order[j], n, FtdU16(readings.data + 2 * order[j]) & 0x8000, 0));
  c->indexFirst = first;
  c->indexEntries = order;
  c->indexFrequency = frequency;
  c->indexHeap = heap;
  c->indexSyllables = syllables;
}

/* The phrase tags (see ImeChineseContext); left absent when memory is short.
 * The phrase tables were checked at opening: groups tile 0x100d, records
 * are 2 to 15 units long and name entries below N. */
void BuildPhraseTags(ImeChineseContext* c) {
  const ImeTable& groups = Tab(c, kTab100c);
  const ImeTable& syllables = Tab(c, kTab1002);
  const ImeTable& readings = Tab(c, kTab1006);
  if (!c->hasPhrases || !syllables.data || !readings.data) return;
  const uint8_t* records = Tab(c, kTab100d).data;
  const uint32_t groupCount = groups.e.count - 1;
  auto each = [&](auto visit) {
    for (uint32_t g = 0; g < groupCount; ++g)
      for (uint32_t q = FtdU32(groups.data + 6 * g + 2), end = FtdU32(groups.data + 6 * (g + 1) + 2); q < end;) {
        const uint32_t length = FtdU16(records + 2 * q) & 0xF;
        visit(g, q, length);
        q += length;
      }
  };
  uint32_t total = 0;
  each([&](uint32_t, uint32_t, uint32_t) { ++total; });
  uint32_t* first = static_cast<uint32_t*>(std::calloc(groupCount + 1, sizeof(uint32_t)));
  uint16_t* tags = static_cast<uint16_t*>(std::malloc((total ? total : 1) * sizeof(uint16_t)));
  uint32_t* letters = static_cast<uint32_t*>(std::calloc(groupCount + 1, sizeof(uint32_t)));
  if (!first || !tags || !letters) {
    std::free(first);
    std::free(tags);
    std::free(letters);
    return;
  }
  // The alphabet position of an entry's first letter, 0xFF when it has none there.
  auto letterAt = [&](uint32_t entry) {
    const uint16_t letter = FtdU16(syllables.data + 20 * (FtdU16(readings.data + 2 * entry) & 0x3FF));
    uint32_t at = 0xFF;
    for (uint32_t l = 0; letter != 0 && l < c->spellingLength && l < 128 && at == 0xFF; ++l)
      if (c->spelling[l] == letter) at = l;
    return at;
  };
  uint32_t i = 0;
  each([&](uint32_t g, uint32_t q, uint32_t length) {
    const uint32_t at = letterAt(FtdU16(records + 2 * (q + 1)));
    const uint32_t second = length > 10 ? 31 : ImePhraseTagCode(at);
    const uint32_t third = length >= 3 ? ImePhraseTagCode(letterAt(FtdU16(records + 2 * (q + 2)))) : 30;
    first[g + 1] = i + 1;
    tags[i++] = uint16_t(second | third << 5 | length << 10);
    if (at != 0xFF) letters[g] |= 1u << std::min<uint32_t>(at, 31);
  });
  // Groups without phrases start where the one before ends.
  for (uint32_t g = 1; g <= groupCount; ++g) first[g] = std::max(first[g], first[g - 1]);
  c->phraseFirst = first;
  c->phraseTags = tags;
  c->phraseLetters = letters;
}

void ReadSyllables(ImeChineseContext* c) {
  const uint32_t syllables = Tab(c, kTab1002).data ? Tab(c, kTab1002).e.count : 0;
  if (syllables == 0) return;
  ImeSyllableFacts* facts = static_cast<ImeSyllableFacts*>(std::malloc(syllables * sizeof(ImeSyllableFacts)));
  for (uint32_t i = 0; facts && i < syllables; ++i) facts[i] = ImeSyllableRead(c, i);
  c->syllableFacts = facts;
}

void AllocateMatchCache(ImeChineseContext* c) {
  const uint32_t syllables = Tab(c, kTab1002).data ? Tab(c, kTab1002).e.count : 0;
  if (syllables == 0) return;
  ImeMatchCache* cache = static_cast<ImeMatchCache*>(std::calloc(1, sizeof(ImeMatchCache)));
  uint32_t* packed = static_cast<uint32_t*>(std::malloc(kMatchRows * syllables * sizeof(uint32_t)));
  if (!cache || !packed) {
    std::free(cache);
    std::free(packed);
    return;
  }
  cache->syllables = syllables;
  cache->packed = packed;
  c->matchCache = cache;
}

}  // namespace

ImeSyllableFacts ImeSyllableRead(const ImeChineseContext* c, uint32_t number) {
  ImeSyllableFacts s{};
  const uint8_t* rec = Tab(c, kTab1002).data + 20 * number;
  const uint32_t limit = std::min<uint32_t>(rec[16], 8);
  s.length = 0;
  for (; s.length < limit && FtdU16(rec + 2 * s.length) != 0; ++s.length)
    s.text[s.length >> 2] |= uint64_t(FtdU16(rec + 2 * s.length)) << (16 * (s.length & 3));
  s.initial = rec[18] == 0 ? 1 : rec[18];
  return s;
}

void ImeChinesePrepare(ImeChineseContext* c) {
  ImeChineseRelease(c);
  ReadSyllables(c);
  c->syllableStartCount = 0;
  c->syllableStartBits[0] = c->syllableStartBits[1] = 0;
  const ImeTable& syllables = Tab(c, kTab1002);
  if (syllables.data)
    for (uint32_t i = 0; i < syllables.e.count && c->syllableStartCount < 128; ++i) {
      uint16_t first = ImeSyllableAt(c, i).letter(0);
      if (first == 0) continue;
      bool known = false;
      for (uint32_t j = 0; j < c->syllableStartCount; ++j) known = known || c->syllableStarts[j] == first;
      if (known) continue;
      c->syllableStarts[c->syllableStartCount++] = first;
      if (first < 128) c->syllableStartBits[first >> 6] |= uint64_t(1) << (first & 63);
    }
  bool consecutive = c->spellingLength > 0;
  for (uint32_t i = 1; i < c->spellingLength; ++i) consecutive = consecutive && c->spelling[i] == c->spelling[0] + i;
  c->bucketsUsable = Tab(c, kTab1015).data && consecutive;
  BuildSyllableIndex(c);
  c->offerLog = static_cast<ImeOffer*>(std::malloc(kOfferLogMax * sizeof(ImeOffer)));
  if (c->hasPhrases && Tab(c, kTab1006).data && syllables.data && c->entries > 0) {
    c->entryLetter = static_cast<uint8_t*>(std::malloc(c->entries));
    for (uint32_t r = 0; c->entryLetter && r < c->entries; ++r) {
      const uint16_t first = FtdU16(syllables.data + 20 * (FtdU16(Tab(c, kTab1006).data + 2 * r) & 0x3FF));
      c->entryLetter[r] = first < 128 ? uint8_t(first) : 0;
    }
  }
  BuildPhraseTags(c);
  AllocateMatchCache(c);
}

namespace {
// Frees a table of the context and forgets it.
template <class T>
void FreeTable(T*& table) {
  std::free(table);
  table = nullptr;
}
}  // namespace

void ImeChineseRelease(ImeChineseContext* c) {
  FreeTable(c->indexFirst);
  FreeTable(c->indexEntries);
  FreeTable(c->indexFrequency);
  FreeTable(c->indexHeap);
  FreeTable(c->indexByLetter);
  c->indexSyllables = 0;
  FreeTable(c->entryLetter);
  FreeTable(c->offerLog);
  FreeTable(c->phraseFirst);
  FreeTable(c->phraseTags);
  FreeTable(c->phraseLetters);
  if (c->matchCache) std::free(c->matchCache->packed);
  FreeTable(c->matchCache);
  FreeTable(c->syllableFacts);
}

bool ImeAnalyseKeys(ImeChineseContext* c, uint32_t mode, const uint16_t* keys, uint32_t n) {
  c->pagingValid = 0;  // the list no longer belongs to the analysed keys
  if (n == 0 || n > kMaxKeys) return false;
  // Every key is classed first, so a refused string leaves the analysis as it was.
  const bool strokes = mode == 2;
  uint8_t keyClass[kMaxKeys];
  uint16_t keySet[kMaxKeys][15];
  uint8_t keySetLength[kMaxKeys];
  for (uint32_t i = 0; i < n; ++i) {
    uint16_t k = keys[i];
    keySetLength[i] = 0;
    uint8_t cls = 0;
    const uint16_t* mapped = strokes ? nullptr : ImeKeyMapLetters(&c->keyMap, k);
    if (mapped) {
      cls = kKeyMapped;
      uint32_t m = 0;
      while (m < 15 && mapped[m] != 0) keySet[i][m] = mapped[m], ++m;
      keySetLength[i] = uint8_t(m);
    } else {
      bool letter = false;
      if (strokes) {
        const ImeTable& a = Tab(c, kTabStrokeAlphabet);
        for (uint32_t j = 0; j + 1 < a.e.count && !letter; ++j) letter = FtdU16(a.data + 2 * j) == k;
      } else {
        for (uint32_t j = 0; j < c->spellingLength && !letter; ++j) letter = c->spelling[j] == k;
      }
      if (letter) {
        cls = kKeyLetter;
        keySet[i][0] = k;
        keySetLength[i] = 1;
      } else if (k == 39 && i > 0 && keyClass[i - 1] != kKeySeparator) {
        cls = kKeySeparator;
      } else if (strokes && k == 63) {
        cls = kKeyWildcard;
      } else if (mode == 3 && ToneBit(k) && i > 0 && (keyClass[i - 1] == kKeyMapped || keyClass[i - 1] == kKeyLetter)) {
        cls = kKeyTone;
      } else if (strokes && c->hasComponents) {
        for (uint32_t j = 0; j < c->componentKeyCount && !cls; ++j)
          if (c->componentKeys[j] == k) cls = kKeyComponent;
      }
    }
    if (cls == 0) return false;
    keyClass[i] = cls;
  }
  // A new number, so no cached match of other keys is read for these.
  if (++c->analysisCounter == 0) {
    if (c->matchCache) std::memset(c->matchCache->rowAnalysis, 0, sizeof c->matchCache->rowAnalysis);
    c->analysisCounter = 1;
  }
  c->analysis = c->analysisCounter;
  c->keyCount = n;
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t cls = keyClass[i];
    c->keys[i] = keys[i];
    c->keyClass[i] = cls;
    c->keySetLength[i] = keySetLength[i];
    std::memcpy(c->keySet[i], keySet[i], keySetLength[i] * sizeof(uint16_t));
    c->classChange[i] = i > 0 && ((cls == kKeyMapped && keyClass[i - 1] == kKeyLetter) ||
                                  (cls == kKeyLetter && keyClass[i - 1] == kKeyMapped));
  }
  std::memset(c->syllableCached, 0, sizeof c->syllableCached);
  std::memset(c->initialOnly, 0, sizeof c->initialOnly);
  std::memset(c->letterKeys, 0, sizeof c->letterKeys);
  for (uint32_t i = 0; i < n; ++i) {
    bool letterKey = c->keyClass[i] == kKeyMapped || c->keyClass[i] == kKeyLetter;
    c->cannotStart[i] = strokes || !letterKey || !CanStart(c, i);
    if (letterKey)
      for (uint32_t j = 0; j < c->keySetLength[i]; ++j)
        if (c->keySet[i][j] < 128) c->letterKeys[c->keySet[i][j]] |= 1u << i;
  }
  return true;
}

namespace {

/* ImeMatchSyllable, inlined where its result is kept: the match is made in
 * locals and stored whole, so a caller that reads it back at once reads one
 * store (not four narrower ones, which the processor cannot forward). */
__attribute__((always_inline)) inline uint32_t MatchSyllable(const ImeChineseContext* c, uint32_t position,
                                                             uint32_t syllable, uint32_t toneBits,
                                                             ImeSyllableMatch* result) {
  ImeSyllableMatch match{};
  ImeSyllableMatch* const out = &match;
  auto done = [&](uint32_t grade) {
    *result = match;
    return grade;
  };
  const ImeSyllableFacts s = ImeSyllableAt(c, syllable);
  const uint32_t n = c->keyCount;
  const bool neighbours = c->keyMap.installed && (c->keyMap.first & 1);
  uint32_t i = 0, k = position;
  bool toneMismatch = false, stopped = false;
  while (i < s.length && k < n) {
    if (k > position && c->classChange[k]) break;
    uint8_t cls = c->keyClass[k];
    if (cls == kKeySeparator) {
      out->separator = true;
      ++k;
      stopped = true;
      break;
    }
    if (cls == kKeyTone) break;
    if (cls == kKeyWildcard || cls == kKeyComponent) return done(0);
    // Without neighbour substitution only membership counts, which the
    // analysis keeps per letter below 128.
    const uint16_t letter = s.letter(i);
    uint32_t index = 0;
    if (!neighbours && letter < 128 ? !((c->letterKeys[letter] >> k) & 1) : !InSet(c, k, letter, &index)) break;
    out->substitutions = out->substitutions << 1 | ((cls == kKeyMapped && neighbours && index > 0) ? 1 : 0);
    ++i;
    ++k;
  }
  if (i == s.length && !stopped && k < n) {
    if (c->keyClass[k] == kKeySeparator) {
      out->separator = true;
      ++k;
    } else if (c->keyClass[k] == kKeyTone) {
      if (toneBits == 0 || (toneBits & ToneBit(c->keys[k]))) {
        out->tone = true;
        ++k;
      } else {
        toneMismatch = true;
      }
    }
  }
  if (i == 0) return done(0);
  if (k < n && c->cannotStart[k] && !c->cannotStart[k - 1]) {
    --i;
    out->separator = out->tone = false;
    out->substitutions >>= 1;
    if (i == 0) return done(0);
  }
  out->letters = i;
  const bool whole = i == s.length;
  if (toneBits && whole && !out->tone) return done((toneMismatch || !(toneBits & 1)) ? 14 : 15);
  if (whole) return done(15);
  return done(i > s.initial ? 12 : 11);
}

}  // namespace

uint32_t ImeMatchSyllable(const ImeChineseContext* c, uint32_t position, uint32_t syllable, uint32_t toneBits,
                          ImeSyllableMatch* out) {
  return MatchSyllable(c, position, syllable, toneBits, out);
}

namespace {

/* Keeps a syllable's match at the first key (syllable below 512). */
inline void KeepFirstMatch(ImeChineseContext* c, uint32_t syllable, const ImeSyllableMatch& m, uint32_t grade) {
  c->syllableMatch[syllable] = m;
  c->syllableGrade[syllable] = uint8_t(grade);
  c->syllableCached[syllable >> 3] |= uint8_t(1u << (syllable & 7));
}

}  // namespace

uint32_t ImeMatchSyllableFill(ImeChineseContext* c, uint32_t position, uint32_t syllable, uint32_t toneBits,
                              ImeSyllableMatch* out) {
  if (toneBits == 0 && position == 0 && syllable < 512) {
    ImeSyllableMatch m;
    const uint32_t grade = MatchSyllable(c, 0, syllable, 0, &m);
    *out = m;
    KeepFirstMatch(c, syllable, m, grade);
    return grade;
  }
  ImeMatchCache* cache = c->matchCache;
  const uint32_t row = position - 1;
  if (toneBits != 0 || !cache || row >= kMatchRows || syllable >= cache->syllables)
    return ImeMatchSyllable(c, position, syllable, toneBits, out);
  if (cache->rowAnalysis[row] != c->analysis) {
    std::memset(cache->known[row], 0, sizeof cache->known[row]);
    cache->rowAnalysis[row] = c->analysis;
  }
  ImeSyllableMatch m;
  const uint32_t grade = MatchSyllable(c, position, syllable, 0, &m);
  *out = m;
  cache->packed[row * cache->syllables + syllable] = grade | m.letters << 4 | uint32_t(m.tone) << 8 |
                                                     uint32_t(m.separator) << 9 | m.substitutions << 16;
  cache->known[row][syllable >> 6] |= uint64_t(1) << (syllable & 63);
  return grade;
}

uint32_t ImeMatchStrokes(const ImeChineseContext* c, uint32_t entry, uint32_t limit, ImeStrokeMatch* out) {
  return ImeMatchStrokesAt(c, entry, 0, limit, out);
}

uint32_t ImeMatchStrokesAt(const ImeChineseContext* c, uint32_t entry, uint32_t from, uint32_t limit,
                           ImeStrokeMatch* out) {
  *out = ImeStrokeMatch{};
  uint8_t strokes[kStrokeLimit];
  uint32_t total = std::min(EntryStrokes(c, entry, strokes), std::min(limit, kStrokeLimit));
  const uint32_t n = c->keyCount;
  uint32_t s = 0, k = from, end = total;
  bool wholeComponent = false;
  if (from >= n) return 0;
  if (c->keyClass[from] == kKeyComponent) {
    if (!c->hasComponents) return 0;
    uint8_t info = Tab(c, kTab1009).data[entry];
    uint32_t record = info & 0x3F;
    if (record == 0) return 0;
    const uint8_t* comp = Tab(c, kTab1003).data + 60 * record;
    if (FtdU16(comp) != c->keys[from]) return 0;
    uint32_t compStrokes = FtdU16(comp + 2);
    if (!(info & 0x40)) {
      s = std::min(compStrokes, total);
    } else if (info & 0x80) {
      end = total > compStrokes ? total - compStrokes : 0;
    } else {
      s = total;
      wholeComponent = true;
    }
    k = from + 1;
  }
  while (k < n) {
    uint8_t cls = c->keyClass[k];
    if (cls == kKeySeparator) {
      out->atSeparator = true;
      break;
    }
    if (cls == kKeyComponent) {
      out->atComponent = true;
      break;
    }
    if (s >= end || !StrokeKeyMatches(c, k, strokes[s])) break;
    ++s;
    ++k;
  }
  out->keys = k;
  if (k < n && !out->atSeparator && !out->atComponent) return 0;
  if (k == from) return 0;
  if (s < end) return k > from + 1 ? 12 : 11;
  return wholeComponent ? 11 : 15;
}

uint32_t ImeFrequencyScore(uint32_t entry, uint32_t n, bool secondary, uint32_t boost) {
  if (n == 0) return 0;
  uint64_t r = secondary ? (uint64_t(entry) + n) / 2 : entry;
  uint64_t x = (uint64_t(n) - std::min<uint64_t>(r, n)) * 4095, y = n;
  while (y > 0xFFFFF) x >>= 1, y >>= 1;
  uint32_t score = uint32_t(x) / uint32_t(y);  // x < 2^32 once y fits 20 bits
  if (boost >= 1 && boost <= 7) score += 1u << (8 + boost);
  return std::min<uint32_t>(score, 32767);
}

namespace {

/* ImeMatchSyllable from position 0 without tone bits, kept per syllable for the query. */
uint32_t CachedSyllableMatch(ImeChineseContext* c, uint32_t syllable, ImeSyllableMatch* out) {
  return ImeMatchSyllableCached(c, 0, syllable, 0, out);
}

}  // namespace

namespace {

/* ImeScoreCharacter with the entry's reading and frequency score given (the
 * score computed when `frequency` lies above 32767). */
inline uint32_t ScoreReading(ImeChineseContext* c, uint32_t entry, uint32_t reading, uint32_t boost, bool sentence,
                             uint32_t frequency) {
  uint32_t syllable = reading & 0x3FF, tone = (reading >> 10) & 0x1F;
  if (!Tab(c, kTab1015).data) {
    uint32_t index = 0;
    ImeSyllableFacts s = ImeSyllableAt(c, syllable);
    if ((c->keyClass[0] != kKeyMapped && c->keyClass[0] != kKeyLetter) || s.length == 0 ||
        !InSet(c, 0, s.letter(0), &index))
      return 0;
  }
  ImeSyllableMatch m;
  uint32_t grade;
  if (tone == 0) {
    // Most entries carry no tone bits: their match depends on the syllable alone.
    grade = CachedSyllableMatch(c, syllable, &m);
  } else {
    grade = ImeMatchSyllable(c, 0, syllable, tone, &m);
  }
  if (grade == 0) return 0;
  uint32_t h = m.letters + m.tone + m.separator;
  if (h < c->keyCount || sentence) {
    if (sentence && (grade == 11 || grade == 12)) return 0;
    grade = Lowered(grade);
  }
  c->seen[syllable >> 6] |= uint64_t(1) << (syllable & 63);
  uint32_t exactness = std::max<int32_t>(1, 8 - int32_t(Popcount(m.substitutions)));
  if (frequency > 32767) frequency = ImeFrequencyScore(entry, c->entries, reading & 0x8000, boost);
  return RankingKey(grade, h, exactness, frequency, 1);
}

inline uint32_t ScoreCharacter(ImeChineseContext* c, uint32_t entry, uint32_t boost, bool sentence,
                               uint32_t frequency) {
  return ScoreReading(c, entry, FtdU16(Tab(c, kTab1006).data + 2 * entry), boost, sentence, frequency);
}

}  // namespace

uint32_t ImeScoreCharacter(ImeChineseContext* c, uint32_t entry, uint32_t boost, bool sentence) {
  return ScoreCharacter(c, entry, boost, sentence, ~0u);
}

uint32_t ImeScoreStrokes(ImeChineseContext* c, uint32_t entry, uint32_t boost) {
  ImeStrokeMatch m;
  uint32_t grade = ImeMatchStrokes(c, entry, kStrokeLimit, &m);
  if (grade == 0) return 0;
  uint32_t h = m.keys + (m.atSeparator ? 1 : 0);
  if (h < c->keyCount) grade = Lowered(grade);
  uint32_t reading = Tab(c, kTab1006).data ? FtdU16(Tab(c, kTab1006).data + 2 * entry) : 0;
  return RankingKey(grade, h, 8, ImeFrequencyScore(entry, c->entries, reading & 0x8000, boost), 1);
}

void ImeListReset(ImeChineseContext* c, uint32_t capacity) {
  c->listLength = 0;
  c->listCapacity = std::min(capacity, kChineseListMax);
  c->listMinValid = 0;
  c->maxKeysOffered = 0;
  std::memset(c->listHashBits, 0, sizeof c->listHashBits);
  c->pagingValid = 0;
  c->listLost = 0;
  c->listRefill = 0;
  c->mergeHeads = c->mergePending = c->mergeEnd = 0;
  std::memset(c->suppressed, 0, sizeof c->suppressed);
  std::memset(c->seen, 0, sizeof c->seen);
}

void ImeListRestart(ImeChineseContext* c, uint32_t capacity) {
  uint8_t suppressed[2][16];
  std::memcpy(suppressed, c->suppressed, sizeof suppressed);
  ImeListReset(c, capacity);
  std::memcpy(c->suppressed, suppressed, sizeof suppressed);
}

namespace {

/* Text of a list item for the duplicate checks; false when it has none. */
bool ItemText(ImeChineseContext* c, const ImeChineseItem& item, uint16_t* text) {
  uint32_t kind = item.code >> 29, number = item.code & 0x1FFFFFFF;
  if ((kind == kItemCharacter || kind == kItemUserCharacter) && number < c->entries) {
    text[0] = FtdU16(Tab(c, kTab1004).data + 2 * number);
    text[1] = 0;
    return true;
  }
  return ImePhraseItemText(c, item.code, text);
}

}  // namespace

namespace {

/* The key the list orders by: the ranking key, or with bit 0 of the key
 * map's first word the product of keys, exactness and frequency; in the
 * sentence search its fields in the sentence order. */
uint32_t ListKey(const ImeChineseContext* c, uint32_t position, bool sentence) {
  if (sentence) {
    // The sentence search orders by grade, characters, exactness, frequency, keys.
    return (position >> 28) << 28 | (position & 7) << 25 | ((position >> 18) & 31) << 20 |
           ((position >> 3) & 0x7FFF) << 5 | ((position >> 23) & 31);
  }
  if (!(c->keyMap.installed && (c->keyMap.first & 1))) return position;
  uint32_t grade = position >> 28, keys = (position >> 23) & 31, exactness = (position >> 18) & 31,
           frequency = (position >> 3) & 0x7FFF;
  return (position & 7) | (grade << 25 | (keys + 3) * exactness * frequency) << 3;
}

/* Hash of an item's text (up to its terminating zero, at most 11 units). */
uint32_t TextHash(const uint16_t* text) {
  uint32_t h = 2166136261u;
  for (uint32_t i = 0; i < 11 && text[i]; ++i) h = (h ^ text[i]) * 16777619u;
  return h;
}

// Lists longer than this are kept as a heap once full.
const uint32_t kHeapFrom = 24;

/* The list's order: the higher ranking key first, then the lower code
 * (a function object, so the heap and sort calls inline it). */
struct SortsBeforeOrder {
  bool operator()(const ImeChineseItem& a, const ImeChineseItem& b) const {
    return a.key != b.key ? a.key > b.key : a.code < b.code;
  }
};
constexpr SortsBeforeOrder SortsBefore{};

/* ImeListInsert, telling apart the refusals that hold for every item of a
 * lower or equal ranking key offered next: -1 for a suppressed grade, -2
 * for an item that would sort after every item of a full list.  A null
 * `text` is read from the item when the list needs it; -3 when it cannot
 * be read. */
int ListInsert(ImeChineseContext* c, const uint16_t* text, uint32_t position, uint32_t kind, uint32_t item,
               bool sentence) {
  const bool phrase = (position & 7) != 0;
  const uint32_t grade = position >> 28;
  c->maxKeysOffered = std::max(c->maxKeysOffered, (position >> 23) & 31);
  if (c->suppressed[phrase][grade]) return -1;
  const uint32_t key = ListKey(c, position, sentence);
  // A full list drops an item below its lowest key at once: no duplicate
  // could be overwritten by it and no item replaced.  A long full list is
  // kept as a heap with the item that sorts last in front; a short one is
  // scanned.
  const bool heap = c->listCapacity > kHeapFrom;
  if (c->listLength >= c->listCapacity) {
    if (!c->listMinValid) {
      if (heap) {
        std::make_heap(c->list, c->list + c->listLength, SortsBefore);
      } else {
        c->listMinKey = ~0u;
        for (uint32_t i = 0; i < c->listLength; ++i) c->listMinKey = std::min(c->listMinKey, c->list[i].key);
      }
      c->listMinValid = 1;
    }
    if (key < (heap ? c->list[0].key : c->listMinKey)) {
      c->listLost = 1;
      return -2;
    }
  }
  const uint32_t code = kind << 29 | item;
  uint16_t own[11];
  if (!text) {
    if (!ItemText(c, ImeChineseItem{code, position, key, 0}, own)) return -3;
    text = own;
  }
  const uint32_t hash = TextHash(text);
  uint64_t& hashWord = c->listHashBits[(hash >> 6) & 3];
  const uint64_t hashBit = uint64_t(1) << (hash & 63);
  const uint32_t scanned = (hashWord & hashBit) ? c->listLength : 0;  // no item of this hash: nothing to compare
  hashWord |= hashBit;  // set whether or not the item is written: a spare bit costs a scan, nothing more
  uint16_t other[11];
  for (uint32_t i = 0; i < scanned; ++i) {
    ImeChineseItem& it = c->list[i];
    if (it.textHash != hash) continue;  // texts differ
    uint32_t itKind = it.code >> 29;
    bool duplicate = false;
    if (kind == kItemCharacter && (itKind == kItemCharacter || itKind == kItemUserCharacter))
      duplicate = ItemText(c, it, other) && other[0] == text[0];
    else if (kind == kItemPhrase && (itKind == kItemUserPhrase || itKind == kItemUserOnlyPhrase))
      duplicate = ItemText(c, it, other) && SameText(other, text);
    else if (kind == kItemPhrase && itKind == kItemPhrase && (it.position & 7) == (position & 7))
      duplicate = ItemText(c, it, other) && SameText(other, text);  // one word under two readings
    if (!duplicate) continue;
    if (kind == kItemPhrase && itKind == kItemPhrase) {
      if (it.key >= key) return 0;
      it = ImeChineseItem{code, position, key, hash};
      c->listMinValid = 0;
      return 1;
    }
    if (kind == kItemPhrase || it.key >= key) return 0;
    it = ImeChineseItem{code, position, key, hash};
    c->listMinValid = 0;
    return 1;
  }
  if (c->listLength < c->listCapacity) {
    c->list[c->listLength++] = ImeChineseItem{code, position, key, hash};
    c->listMinValid = 0;
    return 1;
  }
  c->listLost = 1;  // this item or the one it replaces leaves the full list
  if (heap) {
    // The item that sorts last goes when it sorts after the new one.
    const ImeChineseItem& last = c->list[0];
    if (!(last.key < key || (last.key == key && last.code > code))) return -2;
    std::pop_heap(c->list, c->list + c->listLength, SortsBefore);
    c->list[c->listLength - 1] = ImeChineseItem{code, position, key, hash};
    std::push_heap(c->list, c->list + c->listLength, SortsBefore);
    return 1;
  }
  // The item that sorts last goes: among equal keys the highest code, so
  // the comparison is with the one chosen so far, not with the new item.
  uint32_t lowest = key, lowestCode = code, replace = c->listLength;
  for (uint32_t i = 0; i < c->listLength; ++i) {
    const ImeChineseItem& it = c->list[i];
    if (it.key < lowest || (it.key == lowest && it.code > lowestCode)) {
      lowest = it.key;
      lowestCode = it.code;
      replace = i;
    }
  }
  if (replace == c->listLength) return -2;  // the list's last at its lowest key
  c->list[replace] = ImeChineseItem{code, position, key, hash};
  c->listMinValid = 0;
  return 1;
}

}  // namespace

int ImeListInsert(ImeChineseContext* c, const uint16_t* text, uint32_t position, uint32_t kind, uint32_t item,
                  bool sentence) {
  c->pagingValid = 0;  // the list is being made anew
  if (c->offerLogging) {
    if (c->offerLog && c->offerCount < kOfferLogMax) c->offerLog[c->offerCount] = ImeOffer{kind << 29 | item, position};
    c->offerCount = c->offerLog ? std::min(c->offerCount + 1, kOfferLogMax + 1) : kOfferLogMax + 1;
  }
  return std::max(ListInsert(c, text, position, kind, item, sentence), 0);
}

void ImeSuppressGrade(ImeChineseContext* c, uint32_t grade, bool phrase) {
  if (grade > 15 || c->suppressed[phrase][grade]) return;
  c->suppressed[phrase][grade] = 1;
  c->listMinValid = 0;
  uint32_t kept = 0;
  for (uint32_t i = 0; i < c->listLength; ++i) {
    const ImeChineseItem& it = c->list[i];
    bool itPhrase = (it.position & 7) != 0;
    if (itPhrase == phrase && (it.position >> 28) == grade) continue;
    c->list[kept++] = it;
  }
  // Slots freed after an item left the full list: a list made again with
  // this grade refused from the start could keep that item.
  if (kept < c->listLength && c->listLost) c->listRefill = 1;
  c->listLength = kept;
}

void ImeSuppressAfter(ImeChineseContext* c, uint32_t g, bool phrase, bool sentence) {
  auto suppress = [&](std::initializer_list<uint32_t> grades) {
    for (uint32_t grade : grades) ImeSuppressGrade(c, grade, phrase);
  };
  if (!phrase) {
    if (g == 11 || g == 12 || g == 14 || g == 15) {
      suppress({5, 4, 2, 1});
      if (sentence && (g == 14 || g == 15)) suppress({12, 11});
    } else if ((g == 4 || g == 5) && (c->common.options & 0x200)) {
      suppress({2, 1});
    }
    return;
  }
  switch (g) {
    case 4: case 5: sentence ? suppress({1}) : suppress({3, 2, 1}); break;
    case 9: case 10: suppress({8, 7, 6}); break;
    case 11: suppress({1}); break;
    case 12: suppress({3, 2, 1}); break;
    case 13: suppress({12, 3, 2, 1}); break;
    case 14: case 15: suppress({13, 12, 11, 8, 7, 6, 3, 2, 1}); break;
    default: break;
  }
}

void ImeListSort(ImeChineseContext* c) {
  std::sort(c->list, c->list + c->listLength, SortsBefore);
  c->listMinValid = 0;  // no longer a heap
}

namespace {

/* Next entry of a run from j on that the category filter lets through and
 * the limit admits; `end` when none. */
uint32_t RunNext(const ImeChineseContext* c, const uint8_t* categories, uint32_t filter, uint32_t limit, uint32_t j,
                 uint32_t end) {
  for (; j < end; ++j) {
    uint32_t r = c->indexEntries[j];
    if (r >= limit) return end;
    if (!categories || (categories[r] & filter)) return j;
  }
  return end;
}

/* A cursor's place in the merge as one number: a higher list key first,
 * then the lower entry (no entry lies in two runs, so no two ranks tie). */
inline uint64_t MergeRank(const ImeRunCursor& a) { return uint64_t(a.key) << 32 | ~a.entry; }

/* Moves the cursor at i down to its place; the larger child is chosen
 * without a branch (which child wins is hard to foresee). */
void SiftDown(ImeRunCursor* heap, uint32_t n, uint32_t i) {
  const ImeRunCursor moving = heap[i];
  const uint64_t rank = MergeRank(moving);
  for (uint32_t l = 2 * i + 1; l < n; l = 2 * i + 1) {
    uint32_t best = l;
    uint64_t bestRank = MergeRank(heap[l]);
    if (l + 1 < n) {
      const uint64_t right = MergeRank(heap[l + 1]);
      best = right > bestRank ? l + 1 : l;
      bestRank = right > bestRank ? right : bestRank;
    }
    if (bestRank <= rank) break;
    heap[i] = heap[best];
    i = best;
  }
  heap[i] = moving;
}

/* Scores the first entry of both runs of a syllable (for its grade, keys,
 * seen mark and suppression) and adds a cursor for each that may offer to
 * the `heads` in the heap; returns the heads then.  `applied` marks the
 * grades whose suppressions the search has made. */
uint32_t ScoreRunHeads(ImeChineseContext* c, uint32_t s, bool sentence, uint32_t minGrade, const uint8_t* categories,
                       uint32_t filter, uint32_t limit, ImeRunCursor* heap, uint32_t heads, uint32_t& applied) {
  const uint32_t* first = c->indexFirst;
  uint32_t common = 0;  // the ranking key's bits both runs share, once one head is scored
  for (uint32_t run = 2 * s; run < 2 * s + 2; ++run) {
    const uint32_t end = first[run + 1];
    const uint32_t j = RunNext(c, categories, filter, limit, first[run], end);
    if (j == end) continue;
    const uint32_t r = c->indexEntries[j];
    uint32_t position;
    if (common == 0) {
      // The run's entries read syllable s without tone bits (its frequency is given).
      position = ScoreReading(c, r, s, 0, sentence, c->indexFrequency[j]);
      if (position == 0) return heads;  // the syllable matches nothing
      common = position & ~(0x7FFFu << 3);
      const uint32_t grade = position >> 28;
      c->maxKeysOffered = std::max(c->maxKeysOffered, (position >> 23) & 31);
      // A grade's suppressions, once made, change nothing when made again.
      if (!((applied >> grade) & 1)) ImeSuppressAfter(c, grade, false, sentence);
      applied |= 1u << grade;
      if (grade < minGrade || c->suppressed[0][grade]) return heads;  // the run offers nothing
    } else {
      position = common | uint32_t(c->indexFrequency[j]) << 3;
    }
    heap[heads++] = ImeRunCursor{ListKey(c, position, sentence), position, j, end, r};
  }
  return heads;
}

/* ScoreRunHeads for a syllable that matches its first `letters` letters
 * (one or two) with keys left over, without substitution, outside the
 * sentence search: its grade, 11 or 12 lowered to 1 or 2, suppresses
 * nothing. */
uint32_t QuickRunHeads(ImeChineseContext* c, uint32_t s, uint32_t grade, uint32_t letters, uint32_t minGrade,
                       const uint8_t* categories, uint32_t filter, uint32_t limit, ImeRunCursor* heap,
                       uint32_t heads) {
  const uint32_t common = RankingKey(grade, letters, 8, 0, 1);
  const uint32_t* first = c->indexFirst;
  bool scored = false;
  for (uint32_t run = 2 * s; run < 2 * s + 2; ++run) {
    const uint32_t end = first[run + 1];
    const uint32_t j = RunNext(c, categories, filter, limit, first[run], end);
    if (j == end) continue;
    if (!scored) {
      scored = true;
      c->seen[s >> 6] |= uint64_t(1) << (s & 63);
      c->maxKeysOffered = std::max(c->maxKeysOffered, letters);
      if (grade < minGrade || c->suppressed[0][grade]) return heads;  // the run offers nothing
    }
    const uint32_t position = common | uint32_t(c->indexFrequency[j]) << 3;
    heap[heads++] = ImeRunCursor{ListKey(c, position, false), position, j, end, c->indexEntries[j]};
  }
  return heads;
}

/* Where a merge stands: the cursors heap[0 .. heads) in merge order, and
 * heap[pending .. end) the runs of lower grades, by falling grade. */
struct MergeState {
  uint32_t heads, pending, end;
};

/* Where the query's merge stands, kept for a later page to read on. */
void KeepMerge(ImeChineseContext* c, const MergeState& state) {
  c->mergeHeads = state.heads;
  c->mergePending = state.pending;
  c->mergeEnd = state.end;
}

/* Orders the cursors by falling grade (the list key's top four bits in
 * every ordering), in place, and heaps the first grade's: a lower grade's
 * runs enter the merge only once every higher one's have ended. */
MergeState GroupByGrade(ImeRunCursor* heap, uint32_t count) {
  uint32_t next[16], end[16], tally[16] = {};
  for (uint32_t i = 0; i < count; ++i) ++tally[heap[i].key >> 28];
  for (uint32_t g = 16, at = 0; g-- > 0;) {
    next[g] = at;
    at += tally[g];
    end[g] = at;
  }
  for (uint32_t g = 16; g-- > 0;)
    while (next[g] < end[g]) {
      const uint32_t own = heap[next[g]].key >> 28;
      if (own == g) ++next[g];
      else std::swap(heap[next[g]], heap[next[own]++]);
    }
  uint32_t first = 0;
  while (first < count && heap[first].key >> 28 == heap[0].key >> 28) ++first;
  for (uint32_t i = first / 2; i-- > 0;) SiftDown(heap, first, i);
  return MergeState{first, first, count};
}

/* Takes the runs of the merge into the list, best first, until the list is
 * full and the best run left falls below it.  The cursor that met the full
 * list keeps its entry, so a longer list (a later page) goes on from it. */
void MergeRuns(ImeChineseContext* c, ImeRunCursor* heap, MergeState& state, bool sentence,
               const uint8_t* categories, uint32_t filter, uint32_t limit) {
  const uint8_t* characters = Tab(c, kTab1004).data;
  uint32_t heads = state.heads;
  for (;;) {
    if (heads == 0) {
      // The next grade's runs, at the front (no cursor is left there).
      if (state.pending == state.end) break;
      const uint32_t grade = heap[state.pending].key >> 28;
      uint32_t to = state.pending + 1;
      while (to < state.end && heap[to].key >> 28 == grade) ++to;
      heads = to - state.pending;
      std::memmove(heap, heap + state.pending, heads * sizeof(ImeRunCursor));
      state.pending = to;
      for (uint32_t i = heads / 2; i-- > 0;) SiftDown(heap, heads, i);
    }
    ImeRunCursor& top = heap[0];
    const uint16_t text[2] = {FtdU16(characters + 2 * top.entry), 0};
    const int32_t lost = c->listLost;
    const int offered = ListInsert(c, text, top.position, kItemCharacter, top.entry, sentence);
    if (offered == -2) {  // every run left is at or below this key
      c->listLost = lost;
      break;
    }
    bool ended = offered < 0;
    if (!ended) {
      top.next = RunNext(c, categories, filter, limit, top.next + 1, top.end);
      ended = top.next == top.end;
      if (!ended) {
        // Same syllable and flag: only the frequency part of the key changes.
        top.entry = c->indexEntries[top.next];
        top.position = (top.position & ~(0x7FFFu << 3)) | uint32_t(c->indexFrequency[top.next]) << 3;
        top.key = ListKey(c, top.position, sentence);
      }
    }
    if (ended) heap[0] = heap[--heads];
    SiftDown(heap, heads, 0);
  }
  state.heads = heads;
}

/* The single-character search over the syllable index.  Within a run (one
 * syllable, primary or secondary, no tone bits) every entry has the same
 * grade, keys and exactness, and its frequency falls with the entry number.
 * First each matching run's head is scored, which settles every grade's
 * suppression; then the runs are merged by falling list key, so the list
 * takes its items best first and the merge stops a run at its first refusal
 * for grade or key.  The list ends up as with every entry offered in entry
 * order: suppression and the full list's drops depend on the keys alone.
 * The query's cursors stay in the first half of the heap for a later page;
 * the sentence search merges in the second half. */
template <typename Visit>
void SearchIndexed(ImeChineseContext* c, bool sentence, uint32_t minGrade, const uint8_t* categories,
                   uint32_t filter, uint32_t limit, Visit& visit) {
  const uint32_t* first = c->indexFirst;
  ImeRunCursor* heap = c->indexHeap + (sentence ? 2 * c->indexSyllables : 0);
  const uint16_t* byLetter = c->indexByLetter;
  uint32_t heads = 0;
  uint32_t applied = 0;  // grades whose suppressions were made (bit per grade)
  // A syllable whose second letter the second key cannot give matches its
  // first letter alone, with keys left over, as every such syllable does:
  // the same match and ranking key but for the frequency, known without
  // matching it (letter membership alone decides without neighbour
  // substitution).
  const bool quick = c->syllableFacts && c->keyCount >= 2 && !(c->keyMap.installed && (c->keyMap.first & 1)) &&
                     (c->keyClass[1] == kKeyMapped || c->keyClass[1] == kKeyLetter);
  const uint32_t quickGrade = c->cannotStart[1] && !c->cannotStart[0] ? 0 : 11;  // the letter given back, or kept
  ImeSyllableMatch quickMatch{};
  quickMatch.letters = quickGrade != 0 ? 1 : 0;
  const bool quick2 = quick && c->keyCount >= 3 && !c->classChange[1] &&
                      (c->keyClass[2] == kKeyMapped || c->keyClass[2] == kKeyLetter);
  const uint32_t quick2Letters = c->cannotStart[2] && !c->cannotStart[1] ? 1 : 2;
  for (uint32_t k = 0; k < c->keySetLength[0]; ++k) {
    uint32_t letter = 0;
    while (letter < c->spellingLength && c->spelling[letter] != c->keySet[0][k]) ++letter;
    if (letter >= 128) continue;
    bool repeated = false;  // a letter twice in the key's set
    for (uint32_t e = 0; e < k; ++e) repeated = repeated || c->keySet[0][e] == c->keySet[0][k];
    if (repeated) continue;
    for (uint32_t b = byLetter[letter]; b < byLetter[letter + 1]; ++b) {
      const uint32_t s = byLetter[129 + b];
      if (quick && s < 512) {
        const ImeSyllableFacts& facts = c->syllableFacts[s];
        const uint16_t second = facts.letter(1);
        if (facts.length >= 2 && second < 128 && (c->classChange[1] || !((c->letterKeys[second] >> 1) & 1))) {
          KeepFirstMatch(c, s, quickMatch, quickGrade);
          if (quickGrade != 0) c->initialOnly[s >> 6] |= uint64_t(1) << (s & 63);
          if (quickGrade != 0 && !sentence)
            heads = QuickRunHeads(c, s, 1, 1, minGrade, categories, filter, limit, heap, heads);
          continue;
        }
        // Likewise two letters matched (the second, below 128, is taken here) and the third not (or
        // one, when the third key cannot start a syllable).
        const uint16_t third = facts.letter(2);
        if (quick2 && second < 128 && facts.length >= 3 && third < 128 &&
            (c->classChange[2] || !((c->letterKeys[third] >> 2) & 1))) {
          const uint32_t grade = quick2Letters > facts.initial ? 12 : 11;
          ImeSyllableMatch match{};
          match.letters = quick2Letters;
          KeepFirstMatch(c, s, match, grade);
          if (!sentence)
            heads = QuickRunHeads(c, s, Lowered(grade), quick2Letters, minGrade, categories, filter, limit, heap, heads);
          continue;
        }
      }
      heads = ScoreRunHeads(c, s, sentence, minGrade, categories, filter, limit, heap, heads, applied);
    }
  }
  // Entries with tone bits are scored one by one.
  for (uint32_t j = first[2 * c->indexSyllables]; j < c->entries; ++j) {
    const uint32_t r = c->indexEntries[j];
    if (r >= limit) break;
    visit(r);
  }
  // Runs of a grade suppressed meanwhile offer nothing.
  uint32_t kept = 0;
  for (uint32_t i = 0; i < heads; ++i)
    if (!c->suppressed[0][heap[i].position >> 28]) heap[kept++] = heap[i];
  MergeState state = GroupByGrade(heap, kept);
  MergeRuns(c, heap, state, sentence, categories, filter, limit);
  if (!sentence) KeepMerge(c, state);
}

/* The options' bearing on the single-character search. */
struct CharacterFilter {
  bool strokes;
  uint32_t minGrade, filter, limit;
  const uint8_t* categories;
};

CharacterFilter FilterOf(const ImeChineseContext* c, bool sentence) {
  CharacterFilter f;
  f.strokes = c->queryMode == 2;
  const uint32_t options = c->common.options;
  f.minGrade = !f.strokes && (options & 0x100) ? 11 : 0;
  f.filter = options & 0x1F;
  f.categories = c->hasCategories && f.filter != 0x1F ? Tab(c, kTab1001).data : nullptr;
  f.limit = sentence ? std::min<uint32_t>(c->entries, 4000) : c->entries;
  return f;
}

}  // namespace

void ImeSearchCharacters(ImeChineseContext* c, bool sentence) {
  const CharacterFilter f = FilterOf(c, sentence);
  const bool strokes = f.strokes;
  const uint32_t minGrade = f.minGrade, filter = f.filter, limit = f.limit;
  const uint8_t* categories = f.categories;
  auto visit = [&](uint32_t r) {
    if (categories && !(categories[r] & filter)) return;
    uint32_t position = strokes ? ImeScoreStrokes(c, r, 0) : ImeScoreCharacter(c, r, 0, sentence);
    if (position == 0) return;
    uint32_t grade = position >> 28;
    uint16_t text[2] = {FtdU16(Tab(c, kTab1004).data + 2 * r), 0};
    if (grade >= minGrade) ImeListInsert(c, text, position, kItemCharacter, r, sentence);
    else c->maxKeysOffered = std::max(c->maxKeysOffered, (position >> 23) & 31);
    if (!strokes) ImeSuppressAfter(c, grade, false, sentence);
  };
  if (!strokes && c->indexFirst && (c->keyClass[0] == kKeyMapped || c->keyClass[0] == kKeyLetter)) {
    SearchIndexed(c, sentence, minGrade, categories, filter, limit, visit);
    return;
  }
  if (!strokes && c->bucketsUsable) {
    const ImeTable& order = Tab(c, kTab1015);
    const ImeTable& buckets = Tab(c, kTab1016);
    for (uint32_t l = 0; l < c->keySetLength[0]; ++l) {
      int32_t k = int32_t(c->keySet[0][l]) - int32_t(c->spelling[0]);
      if (k < 0 || uint32_t(k) + 1 >= buckets.e.count) continue;
      uint32_t from = FtdU16(buckets.data + 2 * k), to = FtdU16(buckets.data + 2 * (k + 1));
      for (uint32_t j = from; j < to && j < order.e.count; ++j) {
        uint32_t r = FtdU16(order.data + 2 * j);
        if (r >= limit) break;
        visit(r);
      }
    }
    return;
  }
  for (uint32_t r = 0; r < limit; ++r) visit(r);
}

void ImeListReadOn(ImeChineseContext* c, uint32_t capacity) {
  capacity = std::min(capacity, kChineseListMax);
  if (capacity <= c->listCapacity) return;
  c->listCapacity = capacity;
  c->listMinValid = 0;
  MergeState state{c->mergeHeads, c->mergePending, c->mergeEnd};
  if (state.heads == 0 && state.pending == state.end) return;
  const CharacterFilter f = FilterOf(c, false);
  MergeRuns(c, c->indexHeap, state, false, f.categories, f.filter, f.limit);
  KeepMerge(c, state);
}

bool ImeListReplay(ImeChineseContext* c, uint32_t capacity) {
  const uint32_t count = c->offerCount, maxKeys = c->offerMaxKeys;
  if (!c->offerLog || count > kOfferLogMax) return false;
  // The grades the query suppressed are refused from the first offer on,
  // so no item leaves the list for one that a suppression removes later.
  ImeListRestart(c, capacity);
  c->maxKeysOffered = maxKeys;
  for (uint32_t i = 0; i < count; ++i) {
    const ImeOffer o = c->offerLog[i];
    // The text is read only when the list needs it (most offers fall below a full list).
    if (ListInsert(c, nullptr, o.position, o.code >> 29, o.code & 0x1FFFFFFF, false) == -3) return false;
  }
  ImeSearchCharacters(c, false);
  ImeListSort(c);
  return true;
}

bool ImeDecodeItem(ImeChineseContext* c, const ImeChineseItem& item, ImeCandidate* out) {
  std::memset(out, 0, sizeof *out);
  uint32_t kind = item.code >> 29, r = item.code & 0x1FFFFFFF;
  if (kind == kItemPhrase || kind == kItemUserPhrase || kind == kItemUserOnlyPhrase) return ImeDecodePhrase(c, item, out);
  if ((kind != kItemCharacter && kind != kItemUserCharacter) || r >= c->entries) return false;
  out->text[0] = FtdU16(Tab(c, kTab1004).data + 2 * r);
  out->entries[0] = uint16_t(r);
  out->flags = kind == kItemUserCharacter ? IME_FLAG_USER : IME_FLAG_DICTIONARY;
  if (c->keyCount == 0) return true;
  if (c->queryMode == 2) {
    uint32_t h = std::min<uint32_t>((item.position >> 23) & 31, c->keyCount);
    out->keysUsed[0] = uint8_t(h);
    for (uint32_t i = 0; i < h; ++i) out->spelling[i] = c->keys[i];
    return true;
  }
  uint32_t reading = FtdU16(Tab(c, kTab1006).data + 2 * r);
  ImeSyllableMatch m;
  const uint32_t tone = (reading >> 10) & 0x1F;
  if ((tone ? ImeMatchSyllable(c, 0, reading & 0x3FF, tone, &m) : CachedSyllableMatch(c, reading & 0x3FF, &m)) == 0)
    return false;
  uint32_t h = m.letters + m.tone + m.separator;
  out->keysUsed[0] = uint8_t(h);
  ImeSyllableFacts s = ImeSyllableAt(c, reading & 0x3FF);
  uint32_t i = 0;
  for (; i < m.letters; ++i) out->spelling[i] = s.letter(i);
  if (m.tone || m.separator) out->spelling[i] = c->keys[h - 1];
  return true;
}

namespace {

/* A padded suggestion text as two words, unit i at bits 16 * (i % 4) of word i / 4. */
void TextWords(const uint16_t* text, uint32_t length, uint64_t* halves) {
  halves[0] = halves[1] = 0;
  for (uint32_t i = 0; i < length; ++i) halves[i / 4] |= uint64_t(text[i]) << (16 * (i % 4));
}

uint32_t SuggestionSlot(const uint64_t* halves) {
  return uint32_t((halves[0] * 0x9E3779B97F4A7C15ull ^ halves[1] * 0xC2B2AE3D27D4EB4Full) >> 58);
}

/* The texts a query's suggestions hold, by hash: slot s holds the number
 * of a suggestion + 1 (0 when free); at most 32 in 64 slots, so a probe
 * ends soon.  Each suggestion's text is held as two words beside, so a
 * probe compares words, not the result's units. */
struct SuggestionIndex {
  uint8_t slots[64] = {};
  uint64_t held[32][2];
  // Holds the suggestions the result has already.
  explicit SuggestionIndex(const ImeChineseResult& result) {
    for (uint32_t i = 0; i < result.suggestionCount && i < 32; ++i) {
      TextWords(result.suggestions[i].text, 8, held[i]);
      uint32_t slot = SuggestionSlot(held[i]);
      while (slots[slot] != 0) slot = (slot + 1) & 63;
      slots[slot] = uint8_t(i + 1);
    }
  }
};

/* The first `length` units (at most 7) of a text held as two words. */
void PrefixWords(const uint64_t* text, uint32_t length, uint64_t* halves) {
  length = std::min<uint32_t>(length, 7);
  halves[0] = length >= 4 ? text[0] : text[0] & ((uint64_t(1) << (16 * length)) - 1);
  halves[1] = length <= 4 ? 0 : text[1] & ((uint64_t(1) << (16 * (length - 4))) - 1);
}

/* Adds a text given as two zero-padded words (at most 7 units) unless the
 * result holds it already. */
void AddSuggestionWords(ImeChineseResult* result, const uint64_t* halves, uint16_t flags, uint16_t keys,
                        SuggestionIndex* index) {
  if (result->suggestionCount >= 32) return;
  // Texts are kept zero-padded, so a repeat is a match of both words.
  uint32_t slot = SuggestionSlot(halves);
  for (; index->slots[slot] != 0; slot = (slot + 1) & 63) {
    const uint64_t* other = index->held[index->slots[slot] - 1];
    if (other[0] == halves[0] && other[1] == halves[1]) return;
  }
  index->slots[slot] = uint8_t(result->suggestionCount + 1);
  index->held[result->suggestionCount][0] = halves[0];
  index->held[result->suggestionCount][1] = halves[1];
  ImeSuggestion& s = result->suggestions[result->suggestionCount++];
  s.flags = flags;
  s.keys = keys;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::memcpy(s.text, halves, sizeof s.text);  // the words hold the units in memory order
#else
  for (uint32_t i = 0; i < 8; ++i) s.text[i] = uint16_t(halves[i / 4] >> (16 * (i % 4)));
#endif
}

void AddSuggestion(ImeChineseResult* result, const uint16_t* text, uint32_t length, uint16_t flags, uint16_t keys,
                   SuggestionIndex* index) {
  if (result->suggestionCount >= 32 || length == 0) return;
  uint64_t halves[2];
  TextWords(text, std::min<uint32_t>(length, 7), halves);
  AddSuggestionWords(result, halves, flags, keys, index);
}

uint32_t TextLength(const uint16_t* t) {
  uint32_t n = 0;
  while (n < 8 && t[n]) ++n;
  return n;
}

bool SequenceMatches(const ImeChineseContext* c, uint32_t from, uint32_t typed, const uint8_t* seq, uint32_t length) {
  if (length < typed) return false;
  for (uint32_t i = 0; i < typed; ++i)
    if (!StrokeKeyMatches(c, from + i, seq[i])) return false;
  return true;
}

void SuggestComponents(ImeChineseContext* c, ImeChineseResult* result) {
  const ImeTable& comps = Tab(c, kTab1003);
  uint32_t from = 0;
  for (uint32_t i = 0; i < c->keyCount; ++i)
    if (c->keyClass[i] == kKeySeparator || c->keyClass[i] == kKeyComponent) from = i + 1;
  const uint32_t typed = c->keyCount - from;
  bool listed[64] = {};
  SuggestionIndex taken(*result);
  for (uint32_t round = 0; round <= 8 && result->suggestionCount < 32; ++round)
    for (uint32_t r = 1; r < comps.e.count && result->suggestionCount < 32; ++r) {
      const uint8_t* rec = comps.data + 60 * r;
      uint16_t key = FtdU16(rec);
      if (listed[r]) continue;
      uint16_t flags = 0;
      bool take = typed == 0;
      uint8_t seq[kStrokeLimit];
      if (!take) {
        uint32_t own = std::min<uint32_t>(FtdU16(rec + 2), SequenceStrokes(rec + 4, seq));
        take = own >= typed && own - typed == round && SequenceMatches(c, from, typed, seq, own);
      }
      for (uint32_t a = 0; a < 6 && !take; ++a) {
        uint32_t length = SequenceStrokes(rec + 12 + 8 * a, seq);
        if (length >= typed && length - typed == round && SequenceMatches(c, from, typed, seq, length)) {
          take = true;
          flags = a >= 2 ? 1 : 0;
        }
      }
      if (!take) continue;
      listed[r] = true;
      AddSuggestion(result, &key, 1, flags, uint16_t(typed), &taken);
    }
}

}  // namespace

void ImeSuggest(ImeChineseContext* c, ImeChineseResult* result) {
  if (c->queryMode == 2) {
    if (c->hasComponents) SuggestComponents(c, result);
    return;
  }
  const uint32_t n = c->keyCount;
  const bool whole = c->common.options & 0x100;
  auto fits = [&](uint32_t at) {
    return at >= n || !c->cannotStart[at] || (c->keyClass[at] != kKeyMapped && c->keyClass[at] != kKeyLetter);
  };
  const ImeTable& syllables = Tab(c, kTab1002);
  SuggestionIndex taken(*result);
  // A syllable matched by its first letter alone with keys left over offers
  // that letter, marked partial, unless every key must be covered; the
  // letters offered so far (below 128) are not looked up again.
  const bool initialOffers = !whole && fits(1);
  uint64_t initialsHeld[2] = {0, 0};
  // The syllables seen, in number order, a word of marks at a time.
  for (uint32_t w = 0; w < 8; ++w) {
    for (uint64_t marks = c->seen[w]; marks && result->suggestionCount < 32; marks &= marks - 1) {
      const uint32_t number = 64 * w + uint32_t(__builtin_ctzll(marks));
      if (number >= syllables.e.count) break;
      if ((c->initialOnly[w] >> (number & 63)) & 1) {
        if (!initialOffers) continue;
        const uint64_t text[2] = {c->syllableFacts[number].text[0] & 0xFFFF, 0};
        const bool low = text[0] < 128;
        if (low && ((initialsHeld[text[0] >> 6] >> (text[0] & 63)) & 1)) continue;
        AddSuggestionWords(result, text, 2, 0, &taken);
        if (low) initialsHeld[text[0] >> 6] |= uint64_t(1) << (text[0] & 63);
        continue;
      }
      ImeSyllableMatch m;
      if (CachedSyllableMatch(c, number, &m) == 0) continue;
      const ImeSyllableFacts s = ImeSyllableAt(c, number);
      const uint32_t length = m.letters;
      const bool covers = length + m.tone + m.separator >= n;
      if (whole && !covers) continue;
      const bool partial = length < s.length;
      if (partial && !(length <= s.initial || covers)) continue;
      // The texts are prefixes of the syllable's letters (m.letters <= s.length).
      uint64_t text[2];
      if (length > 0 && fits(length)) {
        PrefixWords(s.text, length, text);
        AddSuggestionWords(result, text, partial ? 2 : 0, 0, &taken);
      }
      if (whole) continue;
      if (s.initial < length && fits(s.initial)) {
        PrefixWords(s.text, s.initial, text);
        AddSuggestionWords(result, text, 2, 0, &taken);
      }
      if (length >= 2 && s.initial >= 2 && fits(1)) {
        PrefixWords(s.text, 1, text);
        AddSuggestionWords(result, text, 2, 0, &taken);
      }
    }
  }
  // Longer texts first; among texts of two units or more the whole
  // syllables first; then by their units.  The order is total (no text
  // twice), so each suggestion's place follows from one key: 8 - length
  // (4 bits) and the partial mark, units 0 to 6, then its number.
  const uint32_t count = result->suggestionCount;
  unsigned __int128 keys[32];
  for (uint32_t i = 0; i < count; ++i) {
    const ImeSuggestion& s = result->suggestions[i];
    const uint32_t length = TextLength(s.text);
    unsigned __int128 key = (8 - length) << 1 | (length >= 2 && (s.flags & 2) ? 1 : 0);
    for (uint32_t u = 0; u < 7; ++u) key = key << 16 | s.text[u];
    keys[i] = key << 5 | i;
  }
  std::sort(keys, keys + count);
  ImeSuggestion sorted[32];
  for (uint32_t i = 0; i < count; ++i) sorted[i] = result->suggestions[uint32_t(keys[i]) & 31];
  std::memcpy(result->suggestions, sorted, count * sizeof(ImeSuggestion));
}
