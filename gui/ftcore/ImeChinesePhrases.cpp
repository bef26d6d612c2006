/*
 * ImeChinesePhrases.cpp — multi-character candidates of the Chinese
 * instance: built-in phrases (0x100c groups, 0x100d records) and user words
 * matched against the keys by a bounded depth-first segmentation, stroke
 * phrases, continuations of chosen text (association), and the decoding of
 * phrase items into candidates.
 *
 * A phrase is matched as a list of entries.  In pinyin modes every
 * character's syllable may start at a key inside the previous character's
 * match (the previous span is then trimmed), so "bjing", "beij" and "bj"
 * all reach 北京; the search keeps at most 20 pending starts and evaluates
 * at most four segmentations per phrase, whatever the key string.
 */
#include <algorithm>
#include <cstring>

#include "ftcore/ImeContext.h"

namespace {

const uint32_t kPendingLimit = 20;
const uint32_t kAbbreviatedSpread = 16;
const uint32_t kEvaluationLimit = 4;
const uint16_t kToneMarks[5] = {713, 714, 711, 715, 729};  // tone bits 1, 2, 4, 8, 16

inline const ImeTable& Tab(const ImeChineseContext* c, ImeTableSlot s) { return c->common.tables[s]; }

uint32_t Reading(const ImeChineseContext* c, uint32_t entry) { return FtdU16(Tab(c, kTab1006).data + 2 * entry); }
uint32_t SyllableOf(const ImeChineseContext* c, uint32_t entry) { return Reading(c, entry) & 0x3FF; }
uint32_t ToneOf(const ImeChineseContext* c, uint32_t entry) { return (Reading(c, entry) >> 10) & 0x1F; }
uint16_t CharacterOf(const ImeChineseContext* c, uint32_t entry) { return FtdU16(Tab(c, kTab1004).data + 2 * entry); }

uint16_t FirstLetter(const ImeChineseContext* c, uint32_t entry) {
  if (c->entryLetter && c->entryLetter[entry] != 0) return c->entryLetter[entry];
  return FtdU16(Tab(c, kTab1002).data + 20 * SyllableOf(c, entry));
}

uint32_t SyllableLength(const ImeChineseContext* c, uint32_t syllable) { return ImeSyllableAt(c, syllable).length; }

uint32_t InitialLength(const ImeChineseContext* c, uint32_t syllable) { return ImeSyllableAt(c, syllable).initial; }

/* Keys whose letter set holds the letter (bit k for key k). */
uint32_t KeysHolding(const ImeChineseContext* c, uint16_t letter) {
  if (letter < 128) return c->letterKeys[letter];
  uint32_t keys = 0;
  for (uint32_t k = 0; k < c->keyCount; ++k) {
    if (c->keyClass[k] != kKeyMapped && c->keyClass[k] != kKeyLetter) continue;
    for (uint32_t i = 0; i < c->keySetLength[k]; ++i)
      if (c->keySet[k][i] == letter) keys |= 1u << k;
  }
  return keys;
}

/* Bits from..to of a key mask (to inclusive, below 32). */
inline uint32_t KeyRange(uint32_t from, uint32_t to) {
  if (from > to) return 0;
  const uint32_t high = to >= 31 ? ~0u : (2u << to) - 1;
  return high & ~((1u << from) - 1);
}

uint32_t Popcount(uint32_t v) {
  uint32_t n = 0;
  for (; v; v &= v - 1) ++n;
  return n;
}

/* The grade table: accumulated grade a (11..15) combined with the next
 * character's grade g (11, 12, 14 or 15). */
uint32_t Combine(uint32_t a, uint32_t g) {
  static const uint8_t table[4][5] = {
      {11, 12, 13, 13, 13},  // g 11
      {12, 12, 12, 12, 12},  // g 12
      {13, 12, 13, 14, 15},  // g 14
      {13, 12, 13, 15, 15},  // g 15
  };
  const uint32_t row = g == 11 ? 0 : g == 12 ? 1 : g == 14 ? 2 : 3;
  return table[row][a - 11];
}

struct CharMatch {
  uint32_t start;
  ImeSyllableMatch m;
  uint32_t grade;  // 11, 12, 14 or 15
  uint32_t used() const { return m.letters + m.tone + m.separator; }
};

/* Whether the next character may start inside a match that reaches the
 * last key: a two-letter initial typed alone ("sh", "zh", "ch") is also the
 * initials of two syllables (s, h), so 社会 and 之后 stay reachable by it. */
inline bool SplitsAtEnd(const CharMatch& m, bool sentence) {
  return !sentence && m.grade == 11 && m.m.letters >= 2 && !m.m.separator && !m.m.tone;
}

struct PhraseMatch {
  uint32_t grade;      // phrase grade, 0 = rejected
  uint32_t keys;       // keys consumed
  uint32_t exactness;
  uint32_t matched;    // characters matched
  CharMatch ch[15];
};

struct Phrase {
  uint16_t entries[15];
  uint32_t length;
  uint32_t frequency;
};

/* Grades one segmentation of the first `matched` characters of `in` into
 * `ch` (which may be `in`), overlapping spans trimmed; 0 when the rules
 * reject it. */
uint32_t Evaluate(const ImeChineseContext* c, const Phrase& p, uint32_t matched, bool sentence, bool strokes,
                  const CharMatch* in, CharMatch* ch, uint32_t* keysOut, uint32_t* exactnessOut) {
  const uint32_t n = c->keyCount;
  // Field by field: the matches were just stored so, and a wider copy of
  // them waits for those stores.
  for (uint32_t i = 0; i < matched; ++i) {
    const CharMatch& x = in[i];
    CharMatch& y = ch[i];
    const uint32_t start = x.start, next = i + 1 < matched ? in[i + 1].start : ~0u;
    uint32_t letters = x.m.letters, substitutions = x.m.substitutions, grade = x.grade;
    bool separator = x.m.separator, tone = x.m.tone;
    if (!strokes && next < start + letters + tone + separator) {
      const uint32_t syllable = SyllableOf(c, p.entries[i]);
      substitutions >>= (letters - (next - start));
      letters = next - start;
      separator = tone = false;
      grade = letters == SyllableLength(c, syllable) ? 15 : letters > InitialLength(c, syllable) ? 12 : 11;
    }
    y.start = start;
    y.m.letters = letters;
    y.m.tone = tone;
    y.m.separator = separator;
    y.m.substitutions = substitutions;
    y.grade = grade;
  }
  uint32_t changes = 0, substitutions = 0;
  for (uint32_t i = 0; i < matched; ++i) {
    const uint32_t g = ch[i].grade;
    if (g == 12 && (i + 1 != matched || !(c->common.options & 0x4000))) return 0;
    substitutions += Popcount(ch[i].m.substitutions);
    if (i == 0 || g == ch[i - 1].grade) continue;
    ++changes;
    if (changes == 2) {
      const uint32_t before = ch[i - 1].grade;
      if (i + 1 != matched || !(before == 14 || before == 15) || !(g == 11 || g == 12)) return 0;
    } else if (changes > 2) {
      return 0;
    }
  }
  const CharMatch& last = ch[matched - 1];
  const uint32_t keys = last.start + last.used();
  uint32_t left = keys >= n ? 0 : n - keys;
  if (left == 1 && last.grade == 14) left = 0;
  uint32_t combined = ch[0].grade;
  for (uint32_t i = 1; i < matched; ++i) combined = Combine(combined, ch[i].grade);
  uint32_t grade = 0;
  if (matched == p.length && left == 0) grade = sentence ? combined - 10 : combined;
  else if (matched == p.length) grade = combined - 10;
  else if (left == 0 && matched >= 3 && (c->common.options & 0x2000) && !sentence) grade = combined - 5;
  *keysOut = std::min(keys, n);
  *exactnessOut = std::max<int32_t>(1, 8 - int32_t(substitutions));
  return grade;
}

/* Whether a phrase's second character (entry `second`) can start at a key
 * the first character's match (ending at key `end0`) leaves open. */
inline bool SecondCanStart(const ImeChineseContext* c, uint32_t second, uint32_t end0, bool sentence) {
  const uint32_t starts = sentence ? KeyRange(end0, end0) : KeyRange(1, std::min(end0, c->keyCount - 1));
  return (KeysHolding(c, FirstLetter(c, second)) & starts) != 0;
}

/* Pinyin matching of a phrase whose first character matched as `first`. */
uint32_t MatchSpelling(ImeChineseContext* c, const Phrase& p, const CharMatch& first, bool sentence,
                       PhraseMatch* out) {
  const uint32_t n = c->keyCount;
  const uint32_t end0 = first.used();
  // Pending starts: character index << 8 | key position.
  uint16_t pending[kPendingLimit];
  uint32_t top = 0;
  CharMatch path[15];
  path[0] = first;
  auto push = [&](uint32_t next, uint32_t from, uint32_t end) {
    if (next >= p.length) return;
    uint32_t starts = KeysHolding(c, FirstLetter(c, p.entries[next])) &
                      KeyRange(sentence ? end : from, std::min(end, n - 1));
    // Lower starts first, so the natural split (at the end) is tried first.
    for (; starts && top < kPendingLimit; starts &= starts - 1)
      pending[top++] = uint16_t(next << 8 | __builtin_ctz(starts));
  };
  push(1, 1, end0);
  out->grade = 0;
  if (top == 0) return 0;  // the second character cannot start
  uint32_t evaluations = 0;
  // Segmentations are graded into one of two buffers, the best kept in the other.
  CharMatch spare[15];
  CharMatch* trial = out->ch;
  while (top > 0 && evaluations < kEvaluationLimit) {
    const uint32_t state = pending[--top], index = state >> 8, start = state & 0xFF;
    const uint32_t entry = p.entries[index];
    // A failed start leaves path[index] to the next start of that character.
    CharMatch& m = path[index];
    m.start = start;
    m.grade = ImeMatchSyllableCached(c, start, SyllableOf(c, entry), ToneOf(c, entry), &m.m);
    if (m.grade == 0) continue;
    const uint32_t end = start + m.m.letters + m.m.tone + m.m.separator;
    const bool more = index + 1 < p.length;
    if (more && end < n) {
      push(index + 1, start + 1, end);
      continue;
    }
    uint32_t keys = 0, exactness = 0;
    const uint32_t grade = Evaluate(c, p, index + 1, sentence, false, path, trial, &keys, &exactness);
    ++evaluations;
    if (grade > out->grade) {
      out->grade = grade;
      out->keys = keys;
      out->exactness = exactness;
      out->matched = index + 1;
      trial = trial == out->ch ? spare : out->ch;
    }
    if (grade > 11 || sentence) break;
    // The keys ran out on an initial of two letters: the next character may
    // take its second letter.
    if (more && SplitsAtEnd(m, sentence)) push(index + 1, start + 1, end);
  }
  if (out->grade != 0 && trial == out->ch)  // the best lies in the spare buffer
    for (uint32_t i = 0; i < out->matched; ++i) out->ch[i] = spare[i];
  return out->grade;
}

/* Stroke matching: each character from where the previous one ended. */
uint32_t MatchStrokePhrase(const ImeChineseContext* c, const Phrase& p, PhraseMatch* out) {
  const uint32_t n = c->keyCount;
  uint32_t at = 0, matched = 0;
  CharMatch path[15];
  for (uint32_t i = 0; i < p.length && at < n; ++i) {
    ImeStrokeMatch m;
    const uint32_t grade = ImeMatchStrokesAt(c, p.entries[i], at, 20, &m);
    if (grade == 0) return 0;
    const bool stopped = m.atSeparator || m.atComponent;
    if (i == 0 && (m.keys >= n || !stopped)) return 0;
    if (i + 1 < p.length && m.keys < n && !stopped) return 0;
    path[i] = CharMatch{};
    path[i].start = at;
    path[i].grade = grade;
    path[i].m.letters = m.keys - at;
    path[i].m.separator = m.atSeparator;
    at = m.keys + (m.atSeparator ? 1 : 0);
    ++matched;
    if (i + 1 < p.length && !stopped) break;  // the keys ran out inside this character
  }
  if (matched == 0) return 0;
  uint32_t keys = 0, exactness = 0;
  out->grade = Evaluate(c, p, matched, false, true, path, path, &keys, &exactness);
  out->keys = keys;
  out->exactness = 8;
  out->matched = matched;
  std::memcpy(out->ch, path, sizeof(CharMatch) * matched);
  return out->grade;
}

bool StrokePhrasesApply(const ImeChineseContext* c) {
  for (uint32_t k = 1; k < c->keyCount; ++k)
    if (c->keyClass[k] == kKeySeparator || (k >= 2 && c->keyClass[k] == kKeyComponent)) return true;
  return false;
}

/* Matches a phrase against the keys of the current query. */
uint32_t MatchPhrase(ImeChineseContext* c, const Phrase& p, bool sentence, PhraseMatch* out) {
  *out = PhraseMatch{};
  if (c->queryMode == 2) return MatchStrokePhrase(c, p, out);
  CharMatch first{};
  first.grade = ImeMatchSyllableCached(c, 0, SyllableOf(c, p.entries[0]), ToneOf(c, p.entries[0]), &first.m);
  if (first.grade == 0 || (first.used() >= c->keyCount && !SplitsAtEnd(first, sentence))) return 0;
  return MatchSpelling(c, p, first, sentence, out);
}

/* Two keys that spell a two-letter initial (zh, ch, sh; also on the digit
 * keys) are read both as one syllable's initial and as two syllables'. */
bool KeysSpellAnInitial(const ImeChineseContext* c) {
  if (c->keyCount != 2) return false;
  bool first = false, h = false;
  for (uint32_t i = 0; i < c->keySetLength[0]; ++i)
    first = first || c->keySet[0][i] == 'z' || c->keySet[0][i] == 'c' || c->keySet[0][i] == 's';
  for (uint32_t i = 0; i < c->keySetLength[1]; ++i) h = h || c->keySet[1][i] == 'h';
  return first && h;
}

/* There a word typed as the initials of its syllables ("sh" as s, h for
 * 社会, "zh" for 之后 and 最后) competes with the characters of the one
 * syllable, whose scores follow their frequency rank and crowd near the top
 * of the scale: its frequency is placed on that crowded range, so the most
 * frequent such words share the first page with the most frequent
 * characters, in their own order. */
uint32_t AbbreviatedFrequency(uint32_t frequency) {
  const uint32_t top = 4095;
  return frequency >= top ? frequency : top - (top - frequency) / kAbbreviatedSpread;
}

uint32_t PhraseFrequency(uint32_t frequency, uint32_t boost, bool sentence, uint32_t entries) {
  if (sentence) {
    const uint32_t base = entries > 4000 ? uint32_t((uint64_t(entries) - 4000) * 4095 / entries) : 0;
    frequency = base + frequency * (4095 - base) / 4095;
  }
  if (boost >= 1 && boost <= 7) frequency += 1u << (8 + boost);
  return std::min<uint32_t>(frequency, 32767);
}

uint32_t PositionOf(const PhraseMatch& m, uint32_t frequency, uint32_t characters) {
  return m.grade << 28 | std::min<uint32_t>(m.keys, 31) << 23 | m.exactness << 18 | frequency << 3 |
         (std::min<uint32_t>(characters, 8) - 1);
}

/* Reads the built-in phrase of item group << 15 | offset; false when out of range. */
bool BuiltinPhrase(const ImeChineseContext* c, uint32_t item, Phrase* p) {
  const ImeTable& groups = Tab(c, kTab100c);
  const uint32_t g = item >> 15, offset = item & 0x7FFF;
  if (!groups.data || g + 1 >= groups.e.count) return false;
  const uint32_t start = FtdU32(groups.data + 6 * g + 2), end = FtdU32(groups.data + 6 * (g + 1) + 2);
  if (start + offset >= end) return false;
  const uint8_t* rec = Tab(c, kTab100d).data + 2 * (start + offset);
  const uint32_t head = FtdU16(rec);
  p->length = head & 0xF;
  p->frequency = head >> 4;
  if (p->length < 2 || start + offset + p->length > end) return false;
  p->entries[0] = FtdU16(groups.data + 6 * g);
  for (uint32_t i = 1; i < p->length; ++i) p->entries[i] = FtdU16(rec + 2 * i);
  return true;
}

void PhraseText(const ImeChineseContext* c, const Phrase& p, uint16_t* text) {
  const uint32_t n = std::min<uint32_t>(p.length, 10);
  for (uint32_t i = 0; i < n; ++i) text[i] = CharacterOf(c, p.entries[i]);
  text[n] = 0;
}

/* The phrase group of a first entry (groups are sorted by it); the group count when it has none. */
uint32_t GroupOf(const ImeChineseContext* c, uint32_t entry) {
  const ImeTable& groups = Tab(c, kTab100c);
  const uint32_t groupCount = groups.e.count - 1;
  uint32_t lo = 0, hi = groupCount;
  while (lo < hi) {
    const uint32_t mid = (lo + hi) / 2;
    if (FtdU16(groups.data + 6 * mid) < entry) lo = mid + 1;
    else hi = mid;
  }
  return lo < groupCount && FtdU16(groups.data + 6 * lo) == entry && lo < 0x4000 ? lo : groupCount;
}

/* ---- User words ------------------------------------------------------ */

/* The entry of a user word's character: the one whose syllable carries the
 * stored tag, else the character's first entry; -1 when it has none. */
int32_t UserEntry(const ImeChineseContext* c, uint16_t ch, uint32_t tag) {
  const ImeTable& index = Tab(c, kTab1005);
  if (ch < index.e.y || uint32_t(ch) - index.e.y >= index.e.count) return -1;
  const uint32_t first = FtdU16(index.data + 2 * (uint32_t(ch) - index.e.y));
  if (first == 0) return -1;
  if (tag != 0 && Tab(c, kTab1006).data && Tab(c, kTab1002).data)
    for (uint32_t e = first - 1; e < c->entries && CharacterOf(c, e) == ch; ++e)
      if (Tab(c, kTab1002).data[20 * SyllableOf(c, e) + 17] == tag) return int32_t(e);
  return int32_t(first - 1);
}

struct UserWord {
  uint32_t offset;  // u16 units into the table
  uint32_t length;
  uint32_t count;   // use count
  bool flagged;     // a phrase the dictionary does not hold
  uint16_t text[8];
  uint8_t tags[8];
};

/* Walks the user words, bounds-checked on every step (the caller may write
 * into its buffer between calls). */
template <typename Visit>
void ForEachUserWord(const ImeChineseContext* c, Visit visit) {
  if (!c->common.userReady || !c->userWords) return;
  const uint32_t count = ImeUserDirectoryCount(c);
  uint32_t filled = 0, capacity = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = c->userBase + kFtdHeaderSize + kFtdEntrySize * i;
    if (FtdU32(e) == 0x1010) {
      capacity = std::min(FtdU32(e + 12), ImeUserWordsRoom(c)) / 2;
      filled = std::min(FtdU32(e + 24), capacity);
      break;
    }
  }
  for (uint32_t p = 0; p < filled;) {
    const uint32_t head = FtdU16(c->userWords + 2 * p);
    UserWord w{};
    w.offset = p;
    w.length = (head & 7) + 1;
    w.count = (head >> 3) & 7;
    w.flagged = head & 0x80;
    uint32_t tags = 0;
    if (w.length > 1)
      for (uint32_t b = 8; b < 16; ++b) tags += (head >> b) & 1;
    const uint32_t units = w.length + 1 + (w.length > 1 ? (tags + 1) / 2 : 0);
    if (p + units > filled) return;
    for (uint32_t i = 0; i < w.length; ++i) w.text[i] = FtdU16(c->userWords + 2 * (p + 1 + i));
    if (w.length == 1) {
      w.tags[0] = uint8_t(head >> 8);
    } else {
      const uint8_t* tagBytes = c->userWords + 2 * (p + 1 + w.length);
      for (uint32_t i = 0, t = 0; i < w.length; ++i) w.tags[i] = ((head >> (8 + i)) & 1) ? tagBytes[t++] : 0;
    }
    visit(w);
    p += units;
  }
}

bool UserPhrase(const ImeChineseContext* c, const UserWord& w, Phrase* p) {
  p->length = w.length;
  p->frequency = 0;
  for (uint32_t i = 0; i < w.length; ++i) {
    const int32_t e = UserEntry(c, w.text[i], w.tags[i]);
    if (e < 0) return false;
    p->entries[i] = uint16_t(e);
  }
  return true;
}

}  // namespace

int32_t ImeBuiltinPhraseFrequency(const ImeChineseContext* c, const uint16_t* text, uint32_t length) {
  if (!c->hasPhrases || length < 2) return -1;
  const ImeTable& index = Tab(c, kTab1005);
  if (text[0] < index.e.y || uint32_t(text[0]) - index.e.y >= index.e.count) return -1;
  const uint32_t head = FtdU16(index.data + 2 * (uint32_t(text[0]) - index.e.y));
  const ImeTable& groups = Tab(c, kTab100c);
  const uint32_t groupCount = groups.e.count - 1;
  for (uint32_t e = head ? head - 1 : c->entries; e < c->entries && CharacterOf(c, e) == text[0]; ++e) {
    const uint32_t g = GroupOf(c, e);
    if (g >= groupCount) continue;
    const uint32_t start = FtdU32(groups.data + 6 * g + 2), end = FtdU32(groups.data + 6 * (g + 1) + 2);
    for (uint32_t q = start; q < end;) {
      const uint32_t h = FtdU16(Tab(c, kTab100d).data + 2 * q), l = h & 0xF;
      bool same = l == length;
      for (uint32_t i = 1; same && i < l; ++i) same = CharacterOf(c, FtdU16(Tab(c, kTab100d).data + 2 * (q + i))) == text[i];
      if (same) return int32_t(h >> 4);
      q += std::max<uint32_t>(l, 1);
    }
  }
  return -1;
}

namespace {

void OfferPhrase(ImeChineseContext* c, const Phrase& p, const PhraseMatch& m, uint32_t boost, bool sentence,
                 uint32_t minGrade, uint32_t kind, uint32_t item) {
  const uint32_t frequency =
      PhraseFrequency(m.grade == 11 && KeysSpellAnInitial(c) ? AbbreviatedFrequency(p.frequency) : p.frequency, boost,
                      sentence, c->entries);
  const uint32_t position = PositionOf(m, frequency, p.length);
  c->maxKeysOffered = std::max(c->maxKeysOffered, m.keys);
  if (m.grade < minGrade) return;
  uint16_t text[11];
  // A built-in phrase's text is read by the list only when it takes the
  // phrase (most offers fall below a full list).
  if (kind != kItemPhrase) PhraseText(c, p, text);
  ImeListInsert(c, kind == kItemPhrase ? nullptr : text, position, kind, item, sentence);
  ImeSuppressAfter(c, m.grade, true, sentence);
}

}  // namespace

void ImeSearchPhrases(ImeChineseContext* c, bool sentence, uint32_t minGrade) {
  if (!c->hasPhrases || c->keyCount < 2) return;
  const bool strokes = c->queryMode == 2;
  if (strokes && !StrokePhrasesApply(c)) return;
  const ImeTable& groups = Tab(c, kTab100c);
  const uint32_t groupCount = groups.e.count - 1;
  const uint32_t mode3Floor = c->queryMode == 3 ? 14 : 15;
  // The tag codes (ImePhraseTagCode) of the letters a third character may
  // start with (keys 2 on), and code 30, the mark of two-character phrases.
  uint32_t thirdCodes = 1u << 30;
  for (uint32_t i = 0; c->keyCount >= 3 && i < c->spellingLength && i < 128; ++i)
    if (KeysHolding(c, c->spelling[i]) & KeyRange(2, c->keyCount - 1)) thirdCodes |= 1u << ImePhraseTagCode(i);
  // By where the first character's match ends, made as groups ask: the
  // alphabet positions a second character may start with, folded as the
  // groups' letter masks are, and for each second code the third codes
  // that pass with it.
  struct Starts {
    uint32_t letters;
    uint32_t pass[32];
  };
  Starts startsBy[kMaxKeys + 1];
  uint32_t made = 0;  // bit e: startsBy[e] is made
  auto startsAt = [&](uint32_t end0) -> const Starts& {
    Starts& s = startsBy[end0];
    if (!((made >> end0) & 1)) {
      const uint32_t starts = sentence ? KeyRange(end0, end0) : KeyRange(1, std::min(end0, c->keyCount - 1));
      uint32_t second = 0;
      s.letters = 0;
      for (uint32_t i = 0; i < c->spellingLength && i < 128; ++i)
        if (KeysHolding(c, c->spelling[i]) & starts) {
          second |= 1u << ImePhraseTagCode(i);
          s.letters |= 1u << std::min<uint32_t>(i, 31);
        }
      for (uint32_t code = 0; code < 32; ++code) s.pass[code] = (second >> code) & 1 ? thirdCodes : 0;
      made |= 1u << end0;
    }
    return s;
  };
  // Two-character phrases: the match depends only on how the first
  // character matched (with its syllable's length and initial) and on the
  // second character's syllable, and many groups share such a first match,
  // so each outcome is kept for the rest of this search.  Shapes beyond
  // kShapes are matched plainly.
  const uint32_t kShapes = 16;
  uint32_t shapes[kShapes];
  uint32_t shapeCount = 0;
  uint64_t pairKnown[kShapes][1024 / 64];
  uint16_t pairResult[kShapes][1024];  // grade | keys << 4 | exactness << 9
  auto shapeOf = [&](const CharMatch& m0, uint32_t syllable) -> uint32_t {
    if (m0.m.substitutions > 0xFF || m0.m.letters > 15) return kShapes;
    const uint32_t key = 1u << 31 | m0.grade | m0.m.letters << 4 | uint32_t(m0.m.tone) << 8 |
                         uint32_t(m0.m.separator) << 9 | std::min<uint32_t>(SyllableLength(c, syllable), 15) << 10 |
                         std::min<uint32_t>(InitialLength(c, syllable), 15) << 14 | m0.m.substitutions << 18;
    for (uint32_t i = 0; i < shapeCount; ++i)
      if (shapes[i] == key) return i;
    if (shapeCount == kShapes) return kShapes;
    std::memset(pairKnown[shapeCount], 0, sizeof pairKnown[shapeCount]);
    shapes[shapeCount] = key;
    return shapeCount++;
  };
  auto searchGroup = [&](uint32_t g) {
    const uint32_t first = FtdU16(groups.data + 6 * g);
    CharMatch m0{};
    uint32_t shape = kShapes;
    if (!strokes) {
      m0.grade = ImeMatchSyllableCached(c, 0, SyllableOf(c, first), ToneOf(c, first), &m0.m);
      if (m0.grade == 0 || (m0.used() >= c->keyCount && !SplitsAtEnd(m0, sentence))) return;
      if (sentence && m0.grade < mode3Floor) return;
    }
    const uint32_t start = FtdU32(groups.data + 6 * g + 2), end = FtdU32(groups.data + 6 * (g + 1) + 2);
    const uint8_t* records = Tab(c, kTab100d).data;
    auto offer = [&](Phrase& p, uint32_t offset) {
      PhraseMatch pm;
      const uint32_t grade = strokes ? MatchStrokePhrase(c, p, &pm) : MatchSpelling(c, p, m0, sentence, &pm);
      if (grade != 0) OfferPhrase(c, p, pm, 0, sentence, minGrade, kItemPhrase, g << 15 | offset);
    };
    if (!strokes && c->phraseTags) {
      // A phrase whose second or third character cannot start is passed
      // over on its tag alone, undecoded.
      const Starts& starts = startsAt(m0.used());
      if (!(c->phraseLetters[g] & starts.letters)) return;  // no phrase of the group can go on
      shape = shapeOf(m0, SyllableOf(c, first));
      Phrase p;
      p.entries[0] = uint16_t(first);
      // Tags are tested a chunk at a time without branches (which phrase
      // passes is hard to foresee): every one is written, the passing ones
      // counted, then those are matched.
      const uint32_t kChunk = 64;
      uint32_t passingOffset[kChunk];
      uint8_t passingLength[kChunk];
      for (uint32_t i = c->phraseFirst[g], last = c->phraseFirst[g + 1], offset = 0; i < last;) {
        uint32_t count = 0;
        for (const uint32_t stop = std::min(last, i + kChunk); i < stop; ++i) {
          const uint32_t tag = c->phraseTags[i], length = tag >> 10;
          passingOffset[count] = offset;
          passingLength[count] = uint8_t(length);
          count += (starts.pass[tag & 31] >> ((tag >> 5) & 31)) & 1;
          offset += length;
        }
        for (uint32_t j = 0; j < count; ++j) {
          const uint32_t here = passingOffset[j], length = passingLength[j];
          if (here > 0x7FFF) return;  // beyond what an item number can name
          const uint8_t* rec = records + 2 * (start + here);
          p.length = length;
          p.frequency = FtdU16(rec) >> 4;
          for (uint32_t k = 1; k < length; ++k) p.entries[k] = FtdU16(rec + 2 * k);
          const uint32_t reading = length == 2 && shape < kShapes ? Reading(c, p.entries[1]) : 0x7C00;
          if (reading & 0x7C00) {  // a longer phrase, a tone bit or no shape: matched plainly
            offer(p, here);
            continue;
          }
          const uint32_t s2 = reading & 0x3FF;
          uint64_t& known = pairKnown[shape][s2 >> 6];
          uint16_t& result = pairResult[shape][s2];
          if (!((known >> (s2 & 63)) & 1)) {
            PhraseMatch pm;
            const uint32_t grade = MatchSpelling(c, p, m0, sentence, &pm);
            result = uint16_t(grade == 0 ? 0 : grade | std::min<uint32_t>(pm.keys, 31) << 4 | pm.exactness << 9);
            known |= uint64_t(1) << (s2 & 63);
          }
          if (result == 0) continue;
          PhraseMatch pm;
          pm.grade = result & 15;
          pm.keys = (result >> 4) & 31;
          pm.exactness = result >> 9;
          OfferPhrase(c, p, pm, 0, sentence, minGrade, kItemPhrase, g << 15 | here);
        }
      }
      return;
    }
    // A phrase whose second character cannot start is passed over on its
    // record alone, undecoded.
    const uint32_t end0 = m0.used();
    for (uint32_t q = start; q < end;) {
      const uint32_t offset = q - start;
      if (!strokes && q + 1 < end) {
        const uint32_t length = FtdU16(records + 2 * q) & 0xF;
        if (length >= 2 && q + length <= end &&
            !SecondCanStart(c, FtdU16(records + 2 * (q + 1)), end0, sentence)) {
          q += length;
          continue;
        }
      }
      Phrase p;
      if (offset > 0x7FFF || !BuiltinPhrase(c, g << 15 | offset, &p)) return;
      q += p.length;
      if (p.length > 10) continue;  // a candidate holds at most ten characters
      offer(p, offset);
    }
  };
  const ImeTable& byLetter = Tab(c, kTab1017);
  const ImeTable& buckets = Tab(c, kTab1018);
  if (strokes || !byLetter.data || !c->bucketsUsable) {
    for (uint32_t g = 0; g < groupCount && g < 0x4000; ++g) searchGroup(g);
    return;
  }
  for (uint32_t l = 0; l < c->keySetLength[0]; ++l) {
    bool repeated = false;
    for (uint32_t e = 0; e < l; ++e) repeated = repeated || c->keySet[0][e] == c->keySet[0][l];
    const int32_t k = int32_t(c->keySet[0][l]) - int32_t(c->spelling[0]);
    if (repeated || k < 0 || uint32_t(k) + 1 >= buckets.e.count) continue;
    const uint32_t from = FtdU16(buckets.data + 2 * k), to = FtdU16(buckets.data + 2 * (k + 1));
    for (uint32_t j = from; j < to; ++j) {
      const uint32_t g = FtdU16(byLetter.data + 2 * j);
      if (g < 0x4000) searchGroup(g);
    }
  }
}

void ImeSearchUserWords(ImeChineseContext* c, uint32_t minGrade) {
  const uint32_t options = c->common.options;
  const bool strokes = c->queryMode == 2;
  ForEachUserWord(c, [&](const UserWord& w) {
    if (w.length == 1) {
      if (!(options & 0x800)) return;
      const int32_t e = UserEntry(c, w.text[0], w.tags[0]);
      if (e < 0) return;
      const uint32_t position = strokes ? ImeScoreStrokes(c, uint32_t(e), w.count)
                                        : ImeScoreCharacter(c, uint32_t(e), w.count, false);
      const uint32_t floor = !strokes && (options & 0x100) ? 11 : 0;
      if (position == 0 || (position >> 28) < floor) return;
      const uint16_t text[2] = {w.text[0], 0};
      ImeListInsert(c, text, position, kItemUserCharacter, uint32_t(e), false);
      return;
    }
    if (!(options & 0x200) || !c->hasPhrases || c->keyCount < 2) return;
    if (!w.flagged && !(options & 0x800)) return;
    if (strokes && !StrokePhrasesApply(c)) return;
    Phrase p;
    if (!UserPhrase(c, w, &p)) return;
    PhraseMatch m;
    if (MatchPhrase(c, p, false, &m) == 0) return;
    if (w.flagged) {
      OfferPhrase(c, p, m, w.count, false, minGrade, kItemUserOnlyPhrase, w.offset);
      return;
    }
    const int32_t builtin = ImeBuiltinPhraseFrequency(c, w.text, w.length);
    if (builtin < 0) return;
    p.frequency = uint32_t(builtin);
    OfferPhrase(c, p, m, w.count, false, minGrade, kItemUserPhrase, w.offset);
  });
}

void ImeAssociate(ImeChineseContext* c, const ImeCandidate& chosen, bool user) {
  uint32_t length = 0;
  while (length < 10 && chosen.text[length] != 0) ++length;
  if (length == 0) return;
  const uint16_t first = chosen.text[0];
  // The spelling the user typed for the first character, without separator and tone marks.
  uint16_t typed[8];
  uint32_t typedLength = 0;
  if (chosen.keysUsed[0] > 0 && chosen.spelling[0] != 0)
    for (uint32_t i = 0; i < chosen.keysUsed[0] && i < 32 && typedLength < 8; ++i) {
      const uint16_t k = chosen.spelling[i];
      bool mark = k == 39;
      for (uint16_t t : kToneMarks) mark = mark || (c->queryMode == 3 && k == t);
      if (k == 0) break;
      if (!mark) typed[typedLength++] = k;
    }
  const ImeTable& index = Tab(c, kTab1005);
  if (first < index.e.y || uint32_t(first) - index.e.y >= index.e.count) return;
  const uint32_t head = FtdU16(index.data + 2 * (uint32_t(first) - index.e.y));
  if (head == 0) return;
  uint32_t entries[7];
  uint32_t entryCount = 0;
  for (uint32_t e = head - 1; e < c->entries && CharacterOf(c, e) == first && entryCount < 7; ++e) {
    if (typedLength > 0 && c->queryMode != 2 && Tab(c, kTab1002).data && Tab(c, kTab1006).data) {
      const uint8_t* rec = Tab(c, kTab1002).data + 20 * SyllableOf(c, e);
      bool prefix = typedLength <= SyllableLength(c, SyllableOf(c, e));
      for (uint32_t i = 0; prefix && i < typedLength; ++i) prefix = FtdU16(rec + 2 * i) == typed[i];
      if (!prefix) continue;
    }
    entries[entryCount++] = e;
  }
  if (user)
    ForEachUserWord(c, [&](const UserWord& w) {
    if (w.length <= length) return;
    for (uint32_t i = 0; i < length; ++i)
      if (w.text[i] != chosen.text[i]) return;
    const int32_t e = UserEntry(c, w.text[0], w.tags[0]);
    bool ofFirst = false;
    for (uint32_t k = 0; k < entryCount; ++k) ofFirst = ofFirst || entries[k] == uint32_t(e);
    if (!ofFirst) return;
    if (!w.flagged && ImeBuiltinPhraseFrequency(c, w.text, w.length) < 0) return;
    uint16_t text[11] = {};
    for (uint32_t i = 0; i < w.length; ++i) text[i] = w.text[i];
    ImeListInsert(c, text, 0xFFFFFFFFu, w.flagged ? kItemUserOnlyPhrase : kItemUserPhrase, w.offset, false);
  });
  if (c->hasPhrases) {
    const ImeTable& groups = Tab(c, kTab100c);
    const uint32_t groupCount = groups.e.count - 1;
    for (uint32_t k = 0; k < entryCount; ++k) {
      const uint32_t lo = GroupOf(c, entries[k]);
      if (lo >= groupCount) continue;
      const uint32_t start = FtdU32(groups.data + 6 * lo + 2), end = FtdU32(groups.data + 6 * (lo + 1) + 2);
      for (uint32_t q = start; q < end;) {
        Phrase p;
        if (q - start > 0x7FFF || !BuiltinPhrase(c, lo << 15 | (q - start), &p)) break;
        const uint32_t item = lo << 15 | (q - start);
        q += p.length;
        if (p.length <= length || p.length > 10) continue;
        bool continues = true;
        for (uint32_t i = 1; continues && i < length; ++i) continues = CharacterOf(c, p.entries[i]) == chosen.text[i];
        if (!continues) continue;
        uint16_t text[11];
        PhraseText(c, p, text);
        ImeListInsert(c, text, 0xFFFFFFFFu, kItemPhrase, item, false);
      }
    }
  }
}

uint32_t ImeScorePhrase(ImeChineseContext* c, const uint16_t* entries, uint32_t length, uint32_t frequency) {
  if (length < 2 || length > 10 || c->keyCount < 2) return 0;
  Phrase p;
  p.length = length;
  p.frequency = frequency;
  for (uint32_t i = 0; i < length; ++i) {
    if (entries[i] >= c->entries) return 0;
    p.entries[i] = entries[i];
  }
  PhraseMatch m;
  if (MatchPhrase(c, p, false, &m) == 0) return 0;
  if (m.grade == 11 && KeysSpellAnInitial(c)) frequency = AbbreviatedFrequency(frequency);
  return PositionOf(m, PhraseFrequency(frequency, 0, false, c->entries), length);
}

bool ImePhraseItemText(const ImeChineseContext* c, uint32_t code, uint16_t* text) {
  const uint32_t kind = code >> 29, item = code & 0x1FFFFFFF;
  if (kind == kItemPhrase) {
    Phrase p;
    if (!BuiltinPhrase(c, item, &p)) return false;
    PhraseText(c, p, text);
    return true;
  }
  if (kind != kItemUserPhrase && kind != kItemUserOnlyPhrase) return false;
  bool found = false;
  ForEachUserWord(c, [&](const UserWord& w) {
    if (found || w.offset != item) return;
    for (uint32_t i = 0; i < w.length; ++i) text[i] = w.text[i];
    text[w.length] = 0;
    found = true;
  });
  return found;
}

bool ImeDecodePhrase(ImeChineseContext* c, const ImeChineseItem& item, ImeCandidate* out) {
  const uint32_t kind = item.code >> 29, number = item.code & 0x1FFFFFFF;
  Phrase p{};
  bool found = false;
  if (kind == kItemPhrase) {
    found = BuiltinPhrase(c, number, &p);
  } else {
    ForEachUserWord(c, [&](const UserWord& w) {
      if (!found && w.offset == number) found = UserPhrase(c, w, &p);
    });
  }
  if (!found || p.length > 10) return false;
  PhraseText(c, p, out->text);
  for (uint32_t i = 0; i < p.length; ++i) out->entries[i] = p.entries[i];
  out->flags = kind == kItemPhrase ? IME_FLAG_DICTIONARY : kind == kItemUserPhrase ? IME_FLAG_USER : IME_FLAG_USER_ONLY;
  if (c->keyCount == 0) return true;
  PhraseMatch m;
  if (MatchPhrase(c, p, false, &m) == 0) return true;
  for (uint32_t i = 0; i < m.matched; ++i) {
    const CharMatch& ch = m.ch[i];
    out->keysUsed[i] = uint8_t(ch.used());
    if (c->queryMode == 2) {
      for (uint32_t k = 0; k < ch.used() && ch.start + k < 32; ++k) out->spelling[ch.start + k] = c->keys[ch.start + k];
      continue;
    }
    const uint8_t* rec = Tab(c, kTab1002).data + 20 * SyllableOf(c, p.entries[i]);
    uint32_t k = 0;
    for (; k < ch.m.letters && ch.start + k < 31; ++k) out->spelling[ch.start + k] = FtdU16(rec + 2 * k);
    if ((ch.m.separator || ch.m.tone) && ch.start + k < 31) out->spelling[ch.start + k] = c->keys[ch.start + k];
  }
  return true;
}
