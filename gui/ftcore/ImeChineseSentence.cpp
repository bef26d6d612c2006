/*
 * ImeChineseSentence.cpp — the whole-input sentence candidate of the
 * Chinese instance: the best segmentation of the keys into phrases and
 * characters, by dynamic programming over key positions, with pairs of
 * segments scored by the dictionary's sentence weights (0x100e/0x100f)
 * and the learnt weights of the user container (0x1011).
 *
 * The search runs the phrase and character searches once per key position
 * into a list of ten, in the context's own fields, so it saves the query's
 * analysed input and list first (into scratch memory taken when the
 * dictionary was opened) and puts them back at the end.
 */
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "ftcore/ImeContext.h"

namespace {

const uint32_t kPerPosition = 10;
const uint32_t kMaxSegments = 10;
const uint32_t kSentenceCharacters = 10;

inline const ImeTable& Tab(const ImeChineseContext* c, ImeTableSlot s) { return c->common.tables[s]; }

/* The part of the context a per-position search overwrites. */
const size_t kStateStart = offsetof(ImeChineseContext, keyCount);
const size_t kStateBytes = sizeof(ImeChineseContext) - kStateStart;

uint32_t TextLength(const uint16_t* t, uint32_t max) {
  uint32_t n = 0;
  while (n < max && t[n] != 0) ++n;
  return n;
}

/* Weight 0 to 15 of a phrase in the dictionary's sentence weights. */
uint32_t SentenceWeight(const ImeChineseContext* c, uint32_t hash) {
  const ImeTable& buckets = Tab(c, kTab100e);
  const ImeTable& records = Tab(c, kTab100f);
  const uint32_t bucket = hash >> 20, low = hash & 0xFFFFF;
  const uint32_t limit = records.e.size / 3 * 3;
  const uint32_t from = std::min(FtdU32(buckets.data + 4 * bucket), limit);
  const uint32_t to = bucket + 1 < 4096 ? std::min(FtdU32(buckets.data + 4 * (bucket + 1)), limit) : limit;
  uint32_t lo = from / 3, hi = to / 3;
  while (lo < hi) {
    const uint32_t mid = (lo + hi) / 2;
    const uint8_t* r = records.data + 3 * mid;
    const uint32_t v = uint32_t(r[0]) | uint32_t(r[1]) << 8 | uint32_t(r[2] & 0xF) << 16;
    if (v == low) return r[2] >> 4;
    if (v < low) lo = mid + 1;
    else hi = mid;
  }
  return 0;
}

/* Learnt weight of a phrase in the user container's 0x1011 table, 0 when absent. */
uint32_t LearntWeight(const ImeChineseContext* c, const uint16_t* text, uint32_t length) {
  if (!c->common.userReady || !c->userWeights) return 0;
  const uint32_t count = ImeUserDirectoryCount(c);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = c->userBase + kFtdHeaderSize + kFtdEntrySize * i;
    if (FtdU32(e) != 0x1011) continue;
    // The table's size as written, within the buffer whatever the caller wrote.
    const uint32_t room = c->userSize - uint32_t(c->userWeights - c->userBase);
    const uint32_t size = std::min(FtdU32(e + 12), room), items = FtdU32(e + 16), pool = FtdU32(e + 20) * 4;
    if (uint64_t(items) * 4 > pool || pool > size) return 0;
    for (uint32_t k = 0; k < items; ++k) {
      const uint32_t v = FtdU32(c->userWeights + 4 * k);
      const uint32_t at = v & 0xFFFFF, l = ((v >> 20) & 7) + ((v >> 23) & 7) + 2;
      if (l != length || pool + 2 * (uint64_t(at) + l) > size) continue;
      bool same = true;
      for (uint32_t j = 0; same && j < l; ++j) same = FtdU16(c->userWeights + pool + 2 * (at + j)) == text[j];
      if (same) return v >> 26;
    }
    return 0;
  }
  return 0;
}

/* Pair weight g: 0 when the pair is not to be scored as one unit. */
uint32_t PairWeight(const ImeChineseContext* c, const uint16_t* text, uint32_t length) {
  const uint32_t w = SentenceWeight(c, FtdPhraseHash(text, length));
  const uint32_t v = LearntWeight(c, text, length);
  if (w > 0) return std::min<uint32_t>(w + v, 15);
  if (v > 0) return std::min<uint32_t>(v + 7, 15);
  return 0;
}

struct Segment {
  ImeCandidate candidate;
  uint32_t keys;         // keys consumed
  uint32_t plainKeys;    // keys consumed without separators
  uint32_t characters;
  uint32_t exactness;
  uint32_t frequency;
  uint32_t grade;
  uint64_t unit() const { return uint64_t(exactness) * plainKeys; }
};

struct PositionList {
  uint32_t count;
  Segment items[kPerPosition];
};

struct Reach {
  bool valid;
  uint32_t characters;
  uint32_t depth;  // segments
  uint64_t score;
  uint32_t from;   // position the last unit started at
  uint32_t first, second;  // indexes: the unit's first segment at `from`, and the pair's second (or ~0)
  uint32_t middle;         // position of the pair's second segment
};

}  // namespace

struct ImeSentenceScratch {
  uint8_t saved[kStateBytes];
  uint16_t keys[kMaxKeys];
  PositionList lists[kMaxKeys];
  bool listed[kMaxKeys];
  Reach reach[kMaxKeys + 1];
};

bool ImeSentenceScratchAllocate(ImeChineseContext* c) {
  c->sentenceScratch = static_cast<ImeSentenceScratch*>(std::calloc(1, sizeof(ImeSentenceScratch)));
  return c->sentenceScratch != nullptr;
}

void ImeSentenceScratchFree(ImeChineseContext* c) {
  std::free(c->sentenceScratch);
  c->sentenceScratch = nullptr;
}

namespace {

/* The searches of one position into its list of ten. */
void SearchPosition(ImeChineseContext* c, ImeSentenceScratch* s, uint32_t mode, uint32_t j, uint32_t n) {
  PositionList& list = s->lists[j];
  list.count = 0;
  if (!ImeAnalyseKeys(c, mode, s->keys + j, n - j)) return;
  ImeListReset(c, kPerPosition);
  ImeSearchPhrases(c, true, 0);
  ImeSearchCharacters(c, true);
  if (c->listRefill) {  // a suppression freed slots after a drop: again with it from the start
    ImeListRestart(c, kPerPosition);
    ImeSearchPhrases(c, true, 0);
    ImeSearchCharacters(c, true);
  }
  ImeListSort(c);
  for (uint32_t i = 0; i < c->listLength && list.count < kPerPosition; ++i) {
    const ImeChineseItem& it = c->list[i];
    Segment& seg = list.items[list.count];
    if (!ImeDecodeItem(c, it, &seg.candidate)) continue;
    seg.keys = std::min<uint32_t>((it.position >> 23) & 31, n - j);
    if (seg.keys == 0) continue;
    seg.plainKeys = 0;
    for (uint32_t k = 0; k < seg.keys; ++k) seg.plainKeys += c->keyClass[k] != kKeySeparator;
    seg.characters = TextLength(seg.candidate.text, 10);
    seg.exactness = (it.position >> 18) & 31;
    seg.frequency = (it.position >> 3) & 0x7FFF;
    seg.grade = it.position >> 28;
    ++list.count;
  }
}

/* Keeps the better of two paths to position t. */
void Relax(Reach* reach, uint32_t t, uint32_t n, const Reach& path) {
  Reach& r = reach[t];
  bool better = !r.valid || path.characters < r.characters ||
                (path.characters == r.characters && path.score > r.score) ||
                (t == n && path.from + 1 == n && path.characters == r.characters + 1 && path.score > r.score);
  if (better) r = path;
}

}  // namespace

bool ImeSentence(ImeChineseContext* c, ImeCandidate* out) {
  ImeSentenceScratch* s = c->sentenceScratch;
  const uint32_t n = c->keyCount, mode = c->queryMode;
  if (!s || n == 0 || (mode != 1 && mode != 3)) return false;
  std::memcpy(s->saved, reinterpret_cast<uint8_t*>(c) + kStateStart, kStateBytes);
  std::memcpy(s->keys, c->keys, sizeof s->keys);
  uint8_t keyClass[kMaxKeys];
  std::memcpy(keyClass, c->keyClass, sizeof keyClass);
  std::memset(s->listed, 0, sizeof s->listed);
  std::memset(s->reach, 0, sizeof s->reach);
  // Positions reachable from 0 within ten segments, each with its list.
  s->reach[0].valid = true;
  uint8_t depth[kMaxKeys + 1];
  std::memset(depth, 0xFF, sizeof depth);
  depth[0] = 0;
  bool ended = false;
  for (uint32_t j = 0; j < n && !ended; ++j) {
    if (depth[j] == 0xFF || depth[j] >= kMaxSegments) continue;
    if (keyClass[j] == kKeySeparator || keyClass[j] == kKeyTone) continue;
    if (keyClass[j] != kKeyMapped && keyClass[j] != kKeyLetter) {
      ended = true;
      continue;
    }
    SearchPosition(c, s, mode, j, n);
    s->listed[j] = true;
    for (uint32_t i = 0; i < s->lists[j].count; ++i) {
      const uint32_t t = j + s->lists[j].items[i].keys;
      if (t <= n && (depth[t] == 0xFF || depth[t] > depth[j] + 1)) depth[t] = uint8_t(depth[j] + 1);
    }
  }
  // Dynamic programming over positions, in increasing order.
  const bool pairs = (c->common.options & 0x1000) != 0;
  Reach* reach = s->reach;
  for (uint32_t j = 0; j < n; ++j) {
    if (!reach[j].valid || !s->listed[j] || reach[j].depth >= kMaxSegments) continue;
    const Reach& at = reach[j];
    for (uint32_t i = 0; i < s->lists[j].count; ++i) {
      const Segment& x = s->lists[j].items[i];
      const uint32_t t = j + x.keys;
      Reach path{};
      path.valid = true;
      path.characters = at.characters + x.characters;
      path.depth = at.depth + 1;
      path.score = at.score + uint64_t(x.exactness) * x.frequency * x.plainKeys * x.characters * x.characters *
                                  x.grade * x.grade / 2;
      if (t == n) path.score /= path.characters;
      path.from = j;
      path.first = i;
      path.second = ~0u;
      Relax(reach, t, n, path);
      if (!pairs || t >= n || !s->listed[t] || path.depth >= kMaxSegments) continue;
      for (uint32_t k = 0; k < s->lists[t].count; ++k) {
        const Segment& y = s->lists[t].items[k];
        const uint32_t u = t + y.keys;
        if (x.characters + y.characters > kSentenceCharacters) continue;
        uint16_t joined[kSentenceCharacters];
        std::memcpy(joined, x.candidate.text, 2 * x.characters);
        std::memcpy(joined + x.characters, y.candidate.text, 2 * y.characters);
        const uint32_t g = PairWeight(c, joined, x.characters + y.characters);
        if (g == 0) continue;
        Reach pair{};
        pair.valid = true;
        pair.characters = at.characters + x.characters + y.characters;
        pair.depth = at.depth + 2;
        const uint64_t grades = (uint64_t(x.grade) * x.grade + uint64_t(y.grade) * y.grade) / 2;
        const uint64_t frequency = (uint64_t(x.frequency) + y.frequency) / 2;
        const uint64_t squares = uint64_t(x.characters) * x.characters + uint64_t(y.characters) * y.characters;
        pair.score = at.score + grades * frequency * (g + 1) * squares * (x.unit() + y.unit()) / 19;
        if (u == n) pair.score /= pair.characters;
        pair.from = j;
        pair.first = i;
        pair.second = k;
        pair.middle = t;
        Relax(reach, u, n, pair);
      }
    }
  }
  // The furthest position reached; its path, back to front.
  uint32_t end = n;
  while (end > 0 && !reach[end].valid) --end;
  struct Piece { uint32_t position, index; } pieces[kMaxSegments + 1];
  uint32_t count = 0;
  for (uint32_t p = end; p > 0 && count + 2 <= kMaxSegments + 1;) {
    const Reach& r = reach[p];
    if (r.second != ~0u) pieces[count++] = Piece{r.middle, r.second};
    pieces[count++] = Piece{r.from, r.first};
    p = r.from;
  }
  std::memcpy(reinterpret_cast<uint8_t*>(c) + kStateStart, s->saved, kStateBytes);
  if (count < 2) return false;
  std::memset(out, 0, sizeof *out);
  uint32_t length = 0;
  for (uint32_t i = count; i-- > 0;) {
    const Segment& seg = s->lists[pieces[i].position].items[pieces[i].index];
    const uint32_t base = pieces[i].position;
    for (uint32_t k = 0; k < seg.characters && length < kSentenceCharacters; ++k, ++length) {
      out->text[length] = seg.candidate.text[k];
      out->entries[length] = seg.candidate.entries[k];
      out->keysUsed[length] = seg.candidate.keysUsed[k];
    }
    for (uint32_t k = 0; k < seg.keys && base + k < 31; ++k) out->spelling[base + k] = seg.candidate.spelling[k];
  }
  out->flags = IME_FLAG_DICTIONARY;
  return true;
}
