/*
 * CQueryBlockReader.cpp — the search index lookups; see CQueryBlockReader.h.
 */
#include "search/index/CQueryBlockReader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <iterator>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sde/CRecordDataMng.h"
#include "sde/CRecordTable.h"
#include "sde/CMString.h"
#include "sde/EngineUtil.h"
#include "sde/AdminDivision.h"
#include "search/data/CQueryDataMng.h"
#include "search/lists/CJpIndexList.h"
#include "search/lists/CPoiIdList.h"
#include "search/results/CPoiObject.h"
#include "search/SearchText.h"

namespace sde {

namespace {

// Start of the one-item placeholder range that GetClassRanges hands out when the first class has
// no records. GetRoadList compares against it, so that it skips the placeholder instead of reading
// records there.
const uint32_t kEmptyStart = 0x7FFFFFFAu;
const unsigned char kRoadClass = 253;

// A null flag means the caller cannot cancel. The flag is volatile, so each call reads it afresh
// and sees a change made during a lookup.
bool Stopped(const volatile uint8_t* stop) { return stop && *stop; }

// Built byte by byte, so the position needs no alignment and the result does not depend on the
// machine's byte order. Each byte is widened before its shift, because p[3] << 24 in a signed int
// could overflow.
uint32_t Le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

/* Whether `bytes` bytes at offset lie inside a table of `length` bytes. */
bool Inside(uint64_t offset, uint64_t bytes, int length) {
  // The remaining room is compared instead of the sum offset + bytes, which could wrap. With
  // length 100 and offset 96, 4 bytes fit and 5 do not. A negative length, as after a failed open,
  // refuses everything.
  return length >= 0 && offset <= static_cast<uint64_t>(length) && bytes <= static_cast<uint64_t>(length) - offset;
}

/* `bytes` bytes of sub-table key at offset, on the engine heap, or null. */
unsigned char* ReadRange(CRecordTable& table, int length, unsigned short key, uint64_t offset, uint64_t bytes) {
  // Zero bytes count as a failure too, so a caller with an empty table part gets null and never an
  // empty buffer. Passing Inside also means both values fit an int, which the casts below rely on.
  if (bytes == 0 || !Inside(offset, bytes, length)) return nullptr;
  CRecordSet set;
  table.OpenSetAt(set, key, static_cast<int>(bytes), static_cast<int>(offset), FALSE);
  // The caller takes over the buffer and has to release it with EngineHeapFree; it outlives the
  // record set.
  return set.IsEmpty() ? nullptr : static_cast<unsigned char*>(set.GetData());
}

/* The range list of `count` ranges, owned by the new list. */
CRangeList* NewRangeList(ST_RecRange* ranges, uint32_t count) {
  CRangeList* list = new CRangeList(ranges, count);
  if (!list) EngineHeapFree(ranges);
  return list;
}

// A list holding the one range from start up to, but not including, end.
CRangeList* SingleRange(uint32_t start, uint32_t end) {
  ST_RecRange* r = static_cast<ST_RecRange*>(EngineHeapAlloc(sizeof(ST_RecRange)));
  if (!r) return nullptr;
  r->nStart = start;
  r->nEnd = end;
  return NewRangeList(r, 1);
}

/* Keeps or removes the items of the list inside the ranges (the ranges are
 * used up).  Works for the initials state, whose words move with items. */
template <class TList>
bool ApplyRanges(TList& list, CRangeList& ranges, bool keep) {
  return keep ? list.KeepRanges(ranges.GetRanges(), ranges.GetCount())
              : list.RemoveRanges(ranges.GetRanges(), ranges.GetCount());
}

/* The sub-class entry of a code, without adding one for a missing code. */
bool SubClassOf(const CQueryDataMng& mng, unsigned char code, ST_SubClassEntry const*& out) {
  unsigned bucket;
  auto* hit = mng.m_mapSubClass.GetAssocAt(code, bucket);
  out = hit ? &hit->value : nullptr;
  return hit != nullptr;
}

/* The breadth list of an area dictionary entry into `out`. */
void AddBreadths(const CPoiIdList* list, set<unsigned long>& out) {
  // An area entry may come without a list; it then adds nothing. The set drops ids that several
  // areas share.
  if (!list) return;
  for (uint32_t i = 0; i < list->GetCount(); ++i) out.insert(list->GetItems()[i]);
}

}  // namespace

// Reads `count` ascending 32-bit items; `offset` is in bytes, `count` in items. The caller owns
// the array and frees it with EngineHeapFree. Equal neighbours pass the order check, so a caller
// that needs strictly ascending items has to remove repeats itself.
uint32_t* CQueryBlockReader::ReadList(CRecordTable& table, int length, unsigned short key, uint32_t count,
                                      uint32_t offset, uint32_t& got) {
  got = 0;
  // The limit keeps the byte size within an int: 0x1FFFFFFF items take 0x7FFFFFFC bytes.
  if (count == 0 || count > 0x1FFFFFFFu || !Inside(offset, 4ull * count, length)) return nullptr;
  CRecordSet set;
  table.OpenSet(set, key, static_cast<int>(count), static_cast<int>(offset));
  if (set.IsEmpty()) return nullptr;
  int n = 0;
  uint32_t* items = static_cast<uint32_t*>(set.GetFieldData(RT_UINT32, n));
  if (!items) return nullptr;
  // A short read is refused as a whole; a truncated list would look like a valid one with fewer
  // matches.
  if (n != static_cast<int>(count)) {
    EngineHeapFree(items);
    return nullptr;
  }
  // An index list out of order would break every later merge.
  for (uint32_t i = 1; i < count; ++i)
    if (items[i - 1] > items[i]) {
      EngineHeapFree(items);
      return nullptr;
    }
  got = count;
  return items;
}

// ---- characters --------------------------------------------------------------

namespace {

/* The common items of a[i..na) and b[j..nb), written from out[k] on in one
 * walk without branches on the values; gives the new count. */
inline uint32_t WalkCommon(const uint32_t* a, uint32_t na, const uint32_t* b, uint32_t nb, uint32_t* out, uint32_t i,
                           uint32_t j, uint32_t k) {
  // Each step writes the current item, but k moves on only for a match, so a miss is overwritten
  // by the next step. With a = {3, 5} and b = {5, 9}, 3 goes to out[0] first, then 5 replaces it
  // and k becomes 1. The smaller side advances, and both do on a match.
  while (i < na && j < nb) {
    const uint32_t x = a[i], y = b[j];
    out[k] = x;
    k += x == y;
    i += x <= y;
    j += y <= x;
  }
  return k;
}

/* The items of two ascending lists that occur in both, written to `out`
 * (room for the shorter list; `out` may be `a` itself, the writes never
 * overtake the reads); gives their number. */
uint32_t IntersectSorted(const uint32_t* a, uint32_t na, const uint32_t* b, uint32_t nb, uint32_t* out) {
  uint32_t k = 0;
  // From a ratio of 16 on, searching beats walking: 100 items against 1600 take this path, 100
  // against 1500 take the walk below. Testing for zero first also guards the divisions.
  if (na && nb && (nb / na >= 16 || na / nb >= 16)) {
    // Far shorter on one side: each of its items is searched in the other
    // by doubling steps and a bisection from where the last one ended.
    const bool aShort = na <= nb;
    const uint32_t* s = aShort ? a : b;
    const uint32_t* l = aShort ? b : a;
    const uint32_t ns = aShort ? na : nb, nl = aShort ? nb : na;
    uint32_t j = 0;
    for (uint32_t i = 0; i < ns && j < nl; ++i) {
      const uint32_t x = s[i];
      uint32_t step = 1, hi = j;
      // Everything before j is known to be below x, and the doubled step finds an upper bound. For
      // x = 9 in {2, 4, 6, 8, 10, 12}, hi goes 0, 1, 3, 7 and j ends at 4; hi is then cut to 6 and
      // the bisection looks at items 4 and 5 only.
      while (hi < nl && l[hi] < x) {
        j = hi + 1;
        hi += step;
        step <<= 1;
      }
      if (hi > nl) hi = nl;
      while (j < hi) {
        const uint32_t mid = j + (hi - j) / 2;
        if (l[mid] < x)
          j = mid + 1;
        else
          hi = mid;
      }
      // j stays on the match, since the next x is searched from here. That needs a short list
      // without repeats: a second equal x would match the same item again and be written twice.
      if (j < nl && l[j] == x) out[k++] = x;
    }
    return k;
  }
  // Comparable lengths: one walk over both without branches on the values.
  // While both indexes are inside, k is below both of them, so the slot
  // written on every step is in room and behind the reads of `a`.
  return WalkCommon(a, na, b, nb, out, 0, 0, k);
}

/* -1 when the items are out of order, 0 when they ascend with repeats, 1
 * when they ascend strictly. */
int OrderOf(const uint32_t* a, uint32_t n) {
  uint32_t i = 1;
  bool strict = true;
#if defined(__SSE2__)
  // Four neighbours at a time, compared unsigned through the flipped sign.
  const __m128i bias = _mm_set1_epi32(static_cast<int>(0x80000000u));
  // Both masks gather over the whole loop and are tested once after it. A lane of `down` is set
  // for good by one falling pair, a lane of `rising` is cleared for good by one pair that does not
  // rise.
  __m128i down = _mm_setzero_si128(), rising = _mm_set1_epi32(-1);
  // Each round compares a[i-1..i+2] with a[i..i+3], so the condition keeps the last read at index
  // n - 1 or below.
  for (; i + 4 <= n; i += 4) {
    const __m128i x = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i - 1)), bias);
    const __m128i y = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)), bias);
    down = _mm_or_si128(down, _mm_cmpgt_epi32(x, y));
    rising = _mm_and_si128(rising, _mm_cmpgt_epi32(y, x));
  }
  if (_mm_movemask_epi8(down)) return -1;
  // The mask has one bit per byte, so 0xFFFF means that all four lanes rose in every round. For
  // {1, 2, 2, 3, 4} the pair 2, 2 clears a lane and the result is 0. With fewer than five items
  // the loop never runs and strict stays true.
  strict = _mm_movemask_epi8(rising) == 0xFFFF;
#endif
  // Takes the up to three pairs left by the vector loop, or the entire list when SSE2 is not
  // there. Lists of zero or one item count as strictly ascending.
  for (; i < n; ++i) {
    if (a[i - 1] > a[i]) return -1;
    strict = strict && a[i - 1] != a[i];
  }
  return strict ? 1 : 0;
}

/* A 32-bit list sub-table's `count` records at offset in place, or null
 * when they are not in memory (or not aligned for reading as integers). */
const uint32_t* ListView(CRecordTable& table, int length, unsigned short key, uint32_t count, uint32_t offset) {
  // The same bounds as in ReadList. Null is no verdict on the data: CharListsOf then turns to
  // ReadList, which tests the range again and decides whether the lookup fails.
  if (count == 0 || count > 0x1FFFFFFFu || !Inside(offset, 4ull * count, length)) return nullptr;
  const unsigned char* p = table.ViewRecords(key, static_cast<int>(count), static_cast<int>(offset), RT_UINT32);
  if (!p || reinterpret_cast<uintptr_t>(p) % alignof(uint32_t) != 0) return nullptr;
  return reinterpret_cast<const uint32_t*>(p);
}

/* A list owning the crossed items (freed when no list can be made). */
CPoiIdList* OwnedList(uint32_t* items, uint32_t count) {
  CPoiIdList* list = new CPoiIdList(items, count, nullptr);
  if (!list) EngineHeapFree(items);
  return list;
}

}  // namespace

namespace {

/* The union of ascending lists, strictly ascending. */
void UniteInto(std::vector<uint32_t>& acc, const uint32_t* items, uint32_t count) {
  std::vector<uint32_t> merged;
  merged.reserve(acc.size() + count);
  // set_union keeps repeats that stand within one input, hence the unique after it: {2, 5} with
  // {5, 5, 7} gives {2, 5, 5, 7} and then {2, 5, 7}. The output needs its own vector, as it must
  // not overlap the inputs.
  std::set_union(acc.begin(), acc.end(), items, items + count, std::back_inserter(merged));
  merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
  acc.swap(merged);
}

}  // namespace

// Collects one part for each non-empty list of a folded character. A part either points into the
// table's memory or, when `own` is filled, at its own cleaned copy. False means no list exists or
// one could not be used, and `out` may then be half filled.
bool CQueryBlockReader::CharListsOf(CRecordTable& table, int length, wchar_t folded, ST_CharLists& out) {
  const std::vector<ST_CharIndexEntry>* lists = m_pDataMng->GetFoldedCharLists(folded);
  if (!lists || lists->empty()) return false;
  out.total = 0;
  for (const ST_CharIndexEntry& e : *lists) {
    if (e.nCount == 0) continue;
    ST_CharLists::Part part;
    part.items = ListView(table, length, 1073, e.nCount, e.nOffset);
    part.count = e.nCount;
    // A list out of order fails the lookup as a failed read does; one with
    // repeats, or one not in memory, is read and made strictly ascending.
    const int order = part.items ? OrderOf(part.items, part.count) : 0;
    // Order 0 stands for two cases: a list with repeats, and one that ListView could not show in
    // place. Both go through the copy below.
    if (order < 0) return false;
    if (order == 0) {
      uint32_t got = 0;
      uint32_t* read = ReadList(table, length, 1073, e.nCount, e.nOffset, got);
      if (!read) return false;
      part.own.assign(read, read + got);
      EngineHeapFree(read);
      part.own.erase(std::unique(part.own.begin(), part.own.end()), part.own.end());
      part.items = part.own.data();
      part.count = static_cast<uint32_t>(part.own.size());
    }
    // Items that occur in several parts are counted once for each, so this is an upper bound of
    // the union. That is enough for GetCharIndexList, which uses it just to choose the order of
    // its steps.
    out.total += part.count;
    out.parts.push_back(std::move(part));
    // The vector may have moved the parts: own arrays point anew.
    for (ST_CharLists::Part& p : out.parts)
      if (!p.own.empty()) p.items = p.own.data();
  }
  return !out.parts.empty();
}

// Gives the items whose lists hold every distinct character of the text, in no regard to order or
// repetition: "abba" and "ab" find the same items. Spaces are ignored. Null stands both for no
// match and for a failed read; the caller owns a non-null list.
CPoiIdList* CQueryBlockReader::GetCharIndexList(const wchar_t* text) {
  if (!m_pDataMng || !text) return nullptr;
  // Compared without case and accents: each character of the key stands
  // for the lists of every character of the names that folds to it.
  const std::wstring key = FoldText(text);
  std::vector<wchar_t> chars;
  for (wchar_t c : key)
    if (c != L' ' && std::find(chars.begin(), chars.end(), c) == chars.end()) chars.push_back(c);
  if (chars.empty()) return nullptr;
  CRecordDataMng* svc = m_pDataMng->GetRecordService();
  if (!svc) return nullptr;
  // The parts gathered below may point straight into this table's memory, so it has to stay in
  // scope until the last intersection is done.
  CRecordTable table = svc->GetTable(21, m_nBlock);
  if (!table.Open()) return nullptr;
  const int length = table.GetLength();
  std::vector<ST_CharLists> all(chars.size());
  // The result is an intersection, so one character without a usable list ends the whole lookup.
  for (size_t i = 0; i < chars.size(); ++i)
    if (!CharListsOf(table, length, chars[i], all[i])) return nullptr;
  // The rarest character first, so every later step works on few items.
  std::stable_sort(all.begin(), all.end(),
                   [](const ST_CharLists& a, const ST_CharLists& b) { return a.total < b.total; });
  std::vector<uint32_t> cur;
  for (const ST_CharLists::Part& p : all[0].parts) UniteInto(cur, p.items, p.count);
  std::vector<uint32_t> part, next;
  // For example, cur = {4, 9, 20} with the parts {4, 7} and {9, 30} gives {4} and {9}, united to
  // {4, 9}. Once cur is empty no further character can bring an item back, so the loop stops.
  for (size_t k = 1; k < all.size() && !cur.empty(); ++k) {
    // cur ∩ (A ∪ B ∪ …) = (cur ∩ A) ∪ (cur ∩ B) ∪ …: no union of the long lists is made.
    next.clear();
    for (const ST_CharLists::Part& p : all[k].parts) {
      part.resize(std::min<size_t>(cur.size(), p.count) + 3);
      // The matches go to `part` and not back into cur, because the next part of the same
      // character must still be compared with the full cur.
      const uint32_t n = IntersectSorted(cur.data(), static_cast<uint32_t>(cur.size()), p.items, p.count, part.data());
      if (next.empty())
        next.assign(part.begin(), part.begin() + n);
      else
        UniteInto(next, part.data(), n);
    }
    cur.swap(next);
  }
  if (cur.empty()) return nullptr;
  // The list takes ownership of an engine-heap array, so the items are copied out of the vector,
  // which frees its own storage.
  uint32_t* items = static_cast<uint32_t*>(EngineHeapAlloc(cur.size() * sizeof(uint32_t)));
  if (!items) return nullptr;
  std::memcpy(items, cur.data(), cur.size() * sizeof(uint32_t));
  return OwnedList(items, static_cast<uint32_t>(cur.size()));
}

// ---- words ---------------------------------------------------------------------

bool CQueryBlockReader::WordListInside(uint32_t largest) {
  CRecordDataMng* svc = m_pDataMng->GetRecordService();
  if (!svc) return false;
  CRecordTable records = svc->GetTable(22, m_nBlock);
  if (!records.Open()) return false;
  if (records.GetLength() > 0 && largest < static_cast<uint32_t>(records.GetLength())) return true;
  // Reached when table 22 opened but the item lies past its end, or its length is not positive. A
  // table that cannot be opened returns earlier and marks nothing.
  m_pDataMng->MarkDamaged(CQueryDataMng::FILE_R3);
  return false;
}

// Exact lookup, case and accents included: the first character selects a group of fixed-size
// records, which are compared one after another. Null stands for an unknown word as well as for a
// failed read; GetFoldedWordList is the tolerant counterpart.
CPoiIdList* CQueryBlockReader::GetWordList(const wchar_t* word) {
  if (!m_pDataMng || !word) return nullptr;
  const size_t len = std::wcslen(word);
  // The group is found by a 16-bit character, and a wchar_t can be wider on some platforms;
  // without the test the cast would cut the value and pick another group.
  if (len < 2 || word[0] > 0xFFFF) return nullptr;
  const ST_WordGroup* group = m_pDataMng->FindWordGroup(static_cast<uint16_t>(word[0]));
  if (!group || group->nCount == 0) return nullptr;
  const uint32_t s = group->nRecordLength;
  // A record ends with two 32-bit values, the count and the offset of its list, so it needs at
  // least these 8 bytes. With s = 20 there are 12 bytes of text, which is 6 units, and words of up
  // to 7 characters fit.
  if (s < 8) return nullptr;
  CRecordDataMng* svc = m_pDataMng->GetRecordService();
  if (!svc) return nullptr;
  CRecordTable table = svc->GetTable(40, m_nBlock);
  if (!table.Open()) return nullptr;
  const int length = table.GetLength();
  unsigned char* records = ReadRange(table, length, 1183, group->nOffset, static_cast<uint64_t>(group->nCount) * s);
  if (!records) return nullptr;
  // The stored text: the word without its first character, zero-padded.
  const size_t units = (s - 8) / 2;
  CPoiIdList* result = nullptr;
  for (uint32_t r = 0; r < group->nCount; ++r) {
    const unsigned char* rec = records + static_cast<size_t>(r) * s;
    bool equal = len - 1 <= units;
    // All units are compared, not just those of the word: past its end a zero is expected, so
    // "car" does not match a stored "cart".
    for (size_t k = 0; equal && k < units; ++k) {
      const uint32_t u = rec[2 * k] | rec[2 * k + 1] << 8;
      const uint32_t want = k + 1 < len ? static_cast<uint32_t>(word[k + 1]) : 0;
      equal = u == want;
    }
    if (!equal) continue;
    const uint32_t count = Le32(rec + s - 8), offset = Le32(rec + s - 4);
    uint32_t got = 0;
    uint32_t* items = count ? ReadList(table, length, 1184, count, offset, got) : nullptr;
    // ReadList has checked that the items ascend, so the last one is the largest.
    if (items && !WordListInside(items[got - 1])) {
      EngineHeapFree(items);
      items = nullptr;
    }
    if (items) {
      result = new CPoiIdList(items, got, nullptr);
      if (!result) EngineHeapFree(items);
    }
    // The first equal record decides, even when its list could not be read; later records are not
    // tried.
    break;
  }
  EngineHeapFree(records);
  return result;
}

// Finds the words that fold to the key or, with `prefix`, begin with it, and unites their lists.
// The key has to be folded already. Different first characters can fold to the same one, so the
// groups are walked instead of looked up. One letter is enough for a prefix, an exact word needs
// two.
CPoiIdList* CQueryBlockReader::GetFoldedWordList(const std::wstring& folded, bool prefix) {
  if (!m_pDataMng || folded.size() < (prefix ? 1u : 2u)) return nullptr;
  CRecordDataMng* svc = m_pDataMng->GetRecordService();
  if (!svc) return nullptr;
  CRecordTable table = svc->GetTable(40, m_nBlock);
  if (!table.Open()) return nullptr;
  const int length = table.GetLength();
  std::vector<uint32_t> ids;
  MPOSITION pos = m_pDataMng->m_mapWordIndex.GetStartPosition();
  while (pos) {
    unsigned short ch = 0;
    ST_WordGroup group = {0, 0, 0, 0};
    m_pDataMng->m_mapWordIndex.GetNextAssoc(pos, ch, group);
    wchar_t first[2];
    const int n = FoldChar(static_cast<wchar_t>(group.nChar), first);
    // A cheap filter before the group is read: a first character that folds to nothing or to
    // another letter than the key's cannot start a match.
    if (n == 0 || first[0] != folded[0] || group.nCount == 0 || group.nRecordLength < 8) continue;
    const uint32_t s = group.nRecordLength;
    unsigned char* records = ReadRange(table, length, 1183, group.nOffset, static_cast<uint64_t>(group.nCount) * s);
    // Unlike GetWordList, a group or list that cannot be read is passed over, and the others still
    // contribute.
    if (!records) continue;
    const size_t units = (s - 8) / 2;
    for (uint32_t r = 0; r < group.nCount; ++r) {
      const unsigned char* rec = records + static_cast<size_t>(r) * s;
      // The stored word folded character by character against the key,
      // without a copy: most words differ within a few characters.
      size_t at = 0;
      bool same = true;
      // k = 0 is the group's character, which the records do not store; unit k of the word is
      // therefore at k - 1 in the record. A zero unit is padding and ends the word.
      for (size_t k = 0; same && k <= units; ++k) {
        const wchar_t u = k == 0 ? static_cast<wchar_t>(group.nChar)
                                 : static_cast<wchar_t>(rec[2 * (k - 1)] | rec[2 * (k - 1) + 1] << 8);
        if (!u) break;
        wchar_t two[2];
        const int n = FoldChar(u, two);
        for (int m = 0; same && m < n; ++m) {
          // The key is used up while the word goes on. For the key "ab" and the word "abc" this
          // happens at "c": a match with `prefix`, a miss without. Setting k to units ends the
          // outer loop as well.
          if (at == folded.size()) {
            same = prefix;  // a longer word: a match only as a prefix
            k = units;
            break;
          }
          same = two[m] == folded[at++];
        }
      }
      // A word that ended before the key, such as "a" for "ab", has at = 1 and is no match.
      if (!same || at < folded.size()) continue;
      uint32_t got = 0;
      const uint32_t count = Le32(rec + s - 8), offset = Le32(rec + s - 4);
      uint32_t* items = count ? ReadList(table, length, 1184, count, offset, got) : nullptr;
      if (!items) continue;
      // Gathered, then sorted once: a prefix of one letter joins thousands
      // of words, and merging each into the whole would cost their square.
      ids.insert(ids.end(), items, items + got);
      EngineHeapFree(items);
    }
    EngineHeapFree(records);
  }
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  // After the sort the last id is the largest, so one test covers the united list.
  if (ids.empty() || !WordListInside(ids.back())) return nullptr;
  uint32_t* items = static_cast<uint32_t*>(EngineHeapAlloc(ids.size() * sizeof(uint32_t)));
  if (!items) return nullptr;
  std::memcpy(items, ids.data(), ids.size() * sizeof(uint32_t));
  return OwnedList(items, static_cast<uint32_t>(ids.size()));
}

// ---- classes ---------------------------------------------------------------------

CRangeList* CQueryBlockReader::GetClassRanges(const vector<unsigned char>& codes) {
  if (!m_pDataMng || codes.empty()) return nullptr;
  const ST_SubClassEntry* first = nullptr;
  if (!SubClassOf(*m_pDataMng, codes[0], first) || first->nRecCount == 0)
    return SingleRange(kEmptyStart, kEmptyStart + 1);
  // One read over the ranges of every listed class.
  uint64_t lo = UINT64_MAX, hi = 0;
  for (unsigned char code : codes) {
    const ST_SubClassEntry* e = nullptr;
    if (!SubClassOf(*m_pDataMng, code, e) || e->nRecCount == 0) continue;
    lo = std::min<uint64_t>(lo, e->nRecOffset);
    hi = std::max<uint64_t>(hi, e->nRecOffset + 8ull * e->nRecCount);
  }
  CRecordDataMng* svc = m_pDataMng->GetRecordService();
  if (!svc) return nullptr;
  CRecordTable table = svc->GetTable(24, m_nBlock);
  if (!table.Open()) return nullptr;
  unsigned char* bytes = ReadRange(table, table.GetLength(), 1103, lo, hi - lo);
  if (!bytes) return nullptr;
  CRangeList* result = nullptr;
  bool ok = true;
  for (size_t i = 0; ok && i < codes.size(); ++i) {
    const ST_SubClassEntry* e = nullptr;
    if (!SubClassOf(*m_pDataMng, codes[i], e) || e->nRecCount == 0) continue;
    const unsigned char* at = bytes + (e->nRecOffset - lo);
    ST_RecRange* ranges = static_cast<ST_RecRange*>(EngineHeapAlloc(sizeof(ST_RecRange) * e->nRecCount));
    ok = ranges != nullptr;
    for (uint32_t k = 0; ok && k < e->nRecCount; ++k) {
      ranges[k].nStart = Le32(at + 8 * k);
      ranges[k].nEnd = Le32(at + 8 * k + 4);
      // Ranges must ascend without overlap; touching or empty ones are allowed. One bad pair fails
      // the whole call.
      ok = ranges[k].nStart <= ranges[k].nEnd && (k == 0 || ranges[k - 1].nEnd <= ranges[k].nStart);
    }
    if (!ok) {
      EngineHeapFree(ranges);
    } else if (!result) {
      // The first class's array now belongs to the list. Later arrays are merged into it and stay
      // with this method, which frees them.
      result = NewRangeList(ranges, e->nRecCount);
      ok = result != nullptr;
    } else {
      ok = result->Merge(ranges, e->nRecCount);
      EngineHeapFree(ranges);
    }
  }
  EngineHeapFree(bytes);
  if (!ok) {
    delete result;
    return nullptr;
  }
  return result;
}

// Keeps the items of the given classes, or removes them with `exclude`. No codes means no
// restriction. Missing ranges or a stop give false before the list is touched; RestrictByArea in
// contrast goes on without ranges.
bool CQueryBlockReader::RestrictByClasses(CPoiIdList& list, const vector<unsigned char>& codes,
                                          const volatile uint8_t* stop, bool exclude) {
  if (codes.empty()) return true;
  CRangeList* ranges = GetClassRanges(codes);
  if (!ranges) return false;
  if (Stopped(stop)) {
    delete ranges;
    return false;
  }
  const bool ok = ApplyRanges(list, *ranges, !exclude);
  delete ranges;
  return ok;
}

// ---- blocks and areas --------------------------------------------------------------

CRangeList* CQueryBlockReader::GetBlockRanges(const set<unsigned long>& blocks) {
  if (!m_pDataMng) return nullptr;
  if (blocks.empty()) return new CRangeList();
  const ST_BreadthDirEntry* dir = m_pDataMng->GetBreadthDir();
  const ST_PoiHeader* header = m_pDataMng->GetPoiHeader();
  if (!dir || !header) return nullptr;
  CRecordDataMng* svc = m_pDataMng->GetRecordService();
  if (!svc) return nullptr;
  int fileLength = -1;
  {
    CRecordTable table = svc->GetTable(22, m_nBlock);
    if (table.Open()) fileLength = table.GetLength();
  }
  if (fileLength < 0) return nullptr;
  vector<ST_RecRange> found;
  for (unsigned long id : blocks) {
    unsigned short pos = 0;
    if (!m_pDataMng->m_mapBreadthIndex.Lookup(id, pos) || pos >= header->nBreadthCount) continue;
    const uint32_t start = dir[pos].nPoiOffset;
    // Offset 0 marks a block without records; the search for an end below passes over such entries
    // too.
    if (start == 0) continue;
    // A block ends where the next one with records starts, or at the end of the file. With the
    // offsets 100, 0, 250 and a length of 400, the first block is 100 to 250 and the third 250 to
    // 400.
    uint32_t end = static_cast<uint32_t>(fileLength);
    for (uint32_t k = pos + 1u; k < header->nBreadthCount; ++k)
      if (dir[k].nPoiOffset != 0) {
        end = dir[k].nPoiOffset;
        break;
      }
    if (end < start) return nullptr;  // a directory out of order
    if (!found.push_back(ST_RecRange{start, end})) return nullptr;
  }
  // The restrictions take ascending ranges: block ids need not follow the
  // order of the directory.
  std::sort(found.begin(), found.end(),
            [](const ST_RecRange& a, const ST_RecRange& b) { return a.nStart < b.nStart; });
  ST_RecRange* ranges = nullptr;
  if (!found.empty()) {
    ranges = static_cast<ST_RecRange*>(EngineHeapAlloc(sizeof(ST_RecRange) * found.size()));
    if (!ranges) return nullptr;
    std::copy(found.begin(), found.end(), ranges);
  }
  return NewRangeList(ranges, static_cast<uint32_t>(found.size()));
}

// Adds the breadth ids of an area to `out`. False means no manager or a code below 10000, which
// stands for no area. An unknown area gives true and adds nothing, so GetAreaRanges yields an
// empty list for it and a restriction removes everything.
bool CQueryBlockReader::CollectAreaBlocks(uint32_t area, set<unsigned long>& out) {
  if (!m_pDataMng || area < 10000) return false;
  const CQueryDataMng& m = *m_pDataMng;
  unsigned bucket;
  if (m.GetDataVersion() == 0) {
    auto* province = m.m_mapProvince.GetAssocAt(static_cast<unsigned char>(area / 10000), bucket);
    if (!province) return true;
    const uint16_t cityId = GetCityIdFromSubCityId(area);
    for (unsigned long c : province->value.setCity) {
      // A city id ending in 00 comes from a code that names a whole province, so none of its
      // cities is skipped.
      if (cityId % 100 != 0 && c != cityId) continue;
      auto* city = m.m_mapCity.GetAssocAt(static_cast<unsigned short>(c), bucket);
      if (!city) continue;
      for (unsigned long sub : city->value.setSubCity) {
        // The last two digits select the sub-city: 440305 takes itself alone, while 440300 takes
        // all sub-cities of its city.
        if (area % 100 != 0 && sub != area) continue;
        auto* s = m.m_mapSubCity.GetAssocAt(sub, bucket);
        if (s) AddBreadths(s->value.pBreadths, out);
      }
    }
    return true;
  }
  // Second layout: a province selects all, a city itself and its sub-cities,
  // a sub-city itself.
  const bool isProvince = m.IsProvince(area);
  const bool isCity = !isProvince && m.IsCity(area);
  uint32_t cityCode = 0, province = area;
  if (isCity) {
    province = m.GetUpCityIDBySubCityId(area);
    cityCode = area;
  } else if (!isProvince) {
    if (!m.IsSubCity(area)) return true;
    cityCode = m.GetUpCityIDBySubCityId(area);
    // The parent of a sub-city can be a province itself. Its code then serves as the city code as
    // well, and the loop below looks for a city filed under that same code.
    province = m.IsProvince(cityCode) ? cityCode : m.GetUpCityIDBySubCityId(cityCode);
  }
  auto* p = m.m_mapProvinceN.GetAssocAt(province, bucket);
  if (!p) return true;
  for (unsigned long c : p->value.setCity) {
    if (!isProvince && c != cityCode) continue;
    auto* city = m.m_mapCityN.GetAssocAt(c, bucket);
    if (!city) continue;
    // A city without sub-cities carries its breadths itself. They count for the province or the
    // city, but not when a sub-city was asked for.
    if (city->value.setSubCity.empty()) {
      if (isProvince || isCity) AddBreadths(city->value.pBreadths, out);
      continue;
    }
    for (unsigned long sub : city->value.setSubCity) {
      if (!isProvince && !isCity && sub != area) continue;
      auto* s = m.m_mapSubCityN.GetAssocAt(sub, bucket);
      if (s) AddBreadths(s->value.pBreadths, out);
    }
  }
  return true;
}

// Null means no area or a failure; an empty list means an area without blocks. The callers treat
// the two differently, so they must stay apart.
CRangeList* CQueryBlockReader::GetAreaRanges(uint32_t area) {
  set<unsigned long> blocks;
  if (!CollectAreaBlocks(area, blocks)) return nullptr;
  return GetBlockRanges(blocks);
}

bool CQueryBlockReader::RestrictByArea(CPoiIdList& list, uint32_t area, const volatile uint8_t* stop) {
  if (area < 10000) return true;
  CRangeList* ranges = GetAreaRanges(area);
  // Tested after the ranges are built, since that step does the reading. A stop gives false and
  // leaves the list as it was.
  if (Stopped(stop)) {
    delete ranges;
    return false;
  }
  // Without ranges the list stays unrestricted and the call still succeeds. An empty range list,
  // in contrast, goes on and removes every item.
  if (!ranges) return true;
  const bool ok = ApplyRanges(list, *ranges, true);
  delete ranges;
  return ok;
}

// Lists the offsets of the road records inside an area: it walks the class ranges first, then
// keeps what lies in the area's ranges. A code below 10000 has no ranges here and gives null,
// unlike in RestrictByArea.
CPoiIdList* CQueryBlockReader::GetRoadList(uint32_t area) {
  if (!m_pDataMng) return nullptr;
  vector<unsigned char> roads;
  if (!roads.push_back(kRoadClass)) return nullptr;
  CRangeList* classes = GetClassRanges(roads);
  if (!classes) return nullptr;
  CRangeList* areas = GetAreaRanges(area);
  CRecordDataMng* svc = m_pDataMng->GetRecordService();
  if (!areas || !svc) {
    delete classes;
    delete areas;
    return nullptr;
  }
  // The offsets of the road records: each class range walked record by
  // record through table 22.
  vector<uint32_t> offsets;
  bool ok = true;
  {
    CRecordTable table = svc->GetTable(22, m_nBlock);
    ok = table.Open() != 0;
    const int length = ok ? table.GetLength() : -1;
    for (uint32_t i = 0; ok && i < classes->GetCount(); ++i) {
      const ST_RecRange r = classes->GetRanges()[i];
      if (r.nStart >= r.nEnd || r.nStart == kEmptyStart) continue;
      // A range past the end of the table fails the whole lookup. The start is below the end at
      // this point, so the difference cannot wrap.
      ok = Inside(r.nStart, r.nEnd - r.nStart, length);
      CRecordSet set;
      if (ok) table.OpenSetAt(set, 1016, static_cast<int>(r.nEnd - r.nStart), static_cast<int>(r.nStart), FALSE);
      ok = ok && !set.IsEmpty();
      while (ok && !set.IsEOF()) {
        // Row offsets count from the start of the opened range, while list items are offsets into
        // the whole table.
        const uint32_t at = r.nStart + static_cast<uint32_t>(set.GetRowOffset());
        CPoiObject poi;
        poi.SetBlockId(m_nBlock);
        ok = poi.LoadPoiData(set, m_pDataMng) && offsets.push_back(at);
        if (ok && !set.NextRecord()) break;
      }
    }
  }
  delete classes;
  CPoiIdList* list = nullptr;
  if (ok) {
    // The list has to ascend before the area ranges are applied to it. No road records at all
    // still give a list, with a null array and count 0, and not a failure.
    std::sort(offsets.begin(), offsets.end());
    uint32_t* items = offsets.empty() ? nullptr
                                      : static_cast<uint32_t*>(EngineHeapAlloc(sizeof(uint32_t) * offsets.size()));
    if (items || offsets.empty()) {
      std::copy(offsets.begin(), offsets.end(), items);
      list = new CPoiIdList(items, static_cast<uint32_t>(offsets.size()), nullptr);
      if (!list) EngineHeapFree(items);
    }
  }
  if (list && !ApplyRanges(*list, *areas, true)) {
    delete list;
    list = nullptr;
  }
  delete areas;
  return list;
}

// Returns the base point of the nearest block, not a place within it. With no usable block the
// answer is {0, 0}. At equal distance the block met first wins.
ST_GEO_PTXY CQueryBlockReader::GetNearestBlockPoint(ST_GEO_PTXY pt, const set<unsigned long>& blocks) {
  ST_GEO_PTXY best = {0, 0};
  const ST_BreadthDirEntry* dir = m_pDataMng ? m_pDataMng->GetBreadthDir() : nullptr;
  const ST_PoiHeader* header = m_pDataMng ? m_pDataMng->GetPoiHeader() : nullptr;
  if (!dir || !header) return best;
  double bestDist = 0;
  bool any = false;
  for (unsigned long id : blocks) {
    unsigned short pos = 0;
    if (!m_pDataMng->m_mapBreadthIndex.Lookup(id, pos) || pos >= header->nBreadthCount) continue;
    const double d = CalcDist(pt.x, pt.y, dir[pos].nBaseX, dir[pos].nBaseY);
    if (!any || d < bestDist) {
      any = true;
      bestDist = d;
      best = ST_GEO_PTXY{dir[pos].nBaseX, dir[pos].nBaseY};
    }
  }
  return best;
}

// ---- telephone numbers ---------------------------------------------------------------

bool CQueryBlockReader::SplitPhoneKey(const wchar_t* digits, uint32_t& areaCode, uint32_t& number) const {
  if (!m_pDataMng || !digits || !*digits) return false;
  for (const wchar_t* p = digits; *p; ++p)
    if (*p < L'0' || *p > L'9') return false;
  const size_t len = std::wcslen(digits);
  size_t codeLen = 4;
  if (len >= 3) {
    const wchar_t three[4] = {digits[0], digits[1], digits[2], L'\0'};
    CMString name;
    if (m_pDataMng->m_mapAreaCode.Lookup(CMString(three), name)) codeLen = 3;
  }
  if (len <= codeLen) return false;
  uint64_t code = 0, local = 0;
  for (size_t i = 0; i < codeLen; ++i) code = code * 10 + static_cast<uint64_t>(digits[i] - L'0');
  for (size_t i = codeLen; i < len; ++i) {
    local = local * 10 + static_cast<uint64_t>(digits[i] - L'0');
    // Tested after each digit, so local can never grow far enough to overflow its 64 bits, however
    // long the input is.
    if (local > 0xFFFFFFFFull) return false;
  }
  areaCode = static_cast<uint32_t>(code);
  number = static_cast<uint32_t>(local);
  return true;
}

// Appends the values stored for `number` in one block: a count, then pairs of number and value.
// Mode 0 collects a run at the block's end, mode 1 a run at its start, mode 2 searches the middle,
// which needs the numbers to ascend. False means a failed read or append; finding nothing is a
// success.
bool CQueryBlockReader::CollectPhone(CRecordTable& table, int length, uint32_t areaOffset, uint32_t index,
                                     uint32_t relative, uint32_t number, int mode, vector<uint32_t>& out) {
  // `relative` counts from a base that moves by 12 bytes with each block. With area offset 100,
  // index 2 and relative 40, the block starts at 164. The sum is made in 64 bits so that it cannot
  // wrap.
  const uint64_t at = static_cast<uint64_t>(relative) + areaOffset + 12ull * index;
  if (!Inside(at, 4, length)) return false;
  unsigned char* head = ReadRange(table, length, 1085, at, 4);
  if (!head) return false;
  const uint32_t m = Le32(head);
  EngineHeapFree(head);
  if (m == 0) return true;
  if (!Inside(at + 4, 8ull * m, length)) return false;
  unsigned char* entries = ReadRange(table, length, 1085, at, 4 + 8ull * m);
  if (!entries) return false;
  const unsigned char* e = entries + 4;
  auto num = [&](uint32_t i) { return Le32(e + 8 * i); };
  auto val = [&](uint32_t i) { return Le32(e + 8 * i + 4); };
  bool ok = true;
  // The index is signed and 64 bits wide, so the loop can step to -1 and stop when the run reaches
  // the first entry.
  auto backwards = [&](int64_t from) {
    for (int64_t i = from; ok && i >= 0 && num(static_cast<uint32_t>(i)) == number; --i)
      ok = out.push_back(val(static_cast<uint32_t>(i)));
  };
  auto forwards = [&](uint32_t from) {
    for (uint32_t i = from; ok && i < m && num(i) == number; ++i) ok = out.push_back(val(i));
  };
  if (mode == 0) {
    backwards(static_cast<int64_t>(m) - 1);
  } else if (mode == 1) {
    forwards(0);
  } else {
    int64_t lo = 0, hi = static_cast<int64_t>(m) - 1;
    while (lo <= hi) {
      const int64_t mid = (lo + hi) / 2;
      const uint32_t v = num(static_cast<uint32_t>(mid));
      if (v == number) {
        // The bisection may land anywhere in a run of equal numbers, so both sides are collected.
        // For {5, 7, 7, 7, 9} and 7 it hits entry 2: backwards takes 2 and 1, forwards takes 3.
        // Starting at mid + 1 avoids taking the hit twice.
        backwards(mid);
        forwards(static_cast<uint32_t>(mid + 1));
        break;
      }
      if (v < number)
        lo = mid + 1;
      else
        hi = mid - 1;
    }
  }
  EngineHeapFree(entries);
  return ok;
}

// Looks up a full number in two stages: the area's directory of 12-byte entries (low, high,
// relative offset) selects a block, then CollectPhone reads it. Null means a malformed key, no
// fitting block or a failure; an empty vector means that the block lacks the number. The caller
// deletes the vector.
vector<uint32_t>* CQueryBlockReader::SearchPhone(const wchar_t* digits) {
  uint32_t code = 0, number = 0;
  if (!SplitPhoneKey(digits, code, number)) return nullptr;
  unsigned long areaOffset = 0;
  // The size is tested before the cast, so a larger code cannot be cut down to another area's key.
  if (code > 0xFFFF || !m_pDataMng->m_mapPhoneArea.Lookup(static_cast<unsigned short>(code), areaOffset))
    return nullptr;
  CRecordDataMng* svc = m_pDataMng->GetRecordService();
  if (!svc) return nullptr;
  CRecordTable table = svc->GetTable(19, m_nBlock);
  if (!table.Open()) return nullptr;
  const int length = table.GetLength();
  unsigned char* head = ReadRange(table, length, 1083, areaOffset, 4);
  if (!head) return nullptr;
  const uint32_t n = Le32(head);
  EngineHeapFree(head);
  if (n == 0 || !Inside(areaOffset + 4ull, 12ull * n, length)) return nullptr;
  unsigned char* blocks = ReadRange(table, length, 1083, areaOffset, 4 + 12ull * n);
  if (!blocks) return nullptr;
  const unsigned char* b = blocks + 4;
  // n stands for no hit, which also ends the search loop at the first fitting entry.
  uint32_t hit = n;
  for (uint32_t i = 0; i < n && hit == n; ++i)
    if (Le32(b + 12 * i) <= number && number <= Le32(b + 12 * i + 4)) hit = i;
  vector<uint32_t>* out = nullptr;
  if (hit < n) {
    out = new vector<uint32_t>();
    bool ok = out != nullptr;
    const uint32_t high = Le32(b + 12 * hit + 4), rel = Le32(b + 12 * hit + 8);
    // A number equal to the block's upper bound sits at its end, and its run may continue at the
    // start of the next block. The tail of this block and the head of the next are therefore both
    // collected.
    if (ok && number == high) {
      ok = CollectPhone(table, length, static_cast<uint32_t>(areaOffset), hit, rel, number, 0, *out);
      if (ok && hit + 1 < n)
        ok = CollectPhone(table, length, static_cast<uint32_t>(areaOffset), hit + 1, Le32(b + 12 * (hit + 1) + 8),
                          number, 1, *out);
    } else if (ok) {
      ok = CollectPhone(table, length, static_cast<uint32_t>(areaOffset), hit, rel, number, 2, *out);
    }
    // A failure in either block discards what was gathered, so a caller never takes a partial
    // result for the full one.
    if (!ok) {
      delete out;
      out = nullptr;
    }
  }
  EngineHeapFree(blocks);
  return out;
}

// ---- initials ---------------------------------------------------------------------------

bool CQueryBlockReader::AppendLetter(CJpIndexList& state, wchar_t letter) {
  const CMString& key = state.GetKey();
  const int len = key.GetLength();
  if (!m_pDataMng || len < 1) return false;
  const wchar_t upper = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(letter)));
  CJpIndexList* pairs = m_pDataMng->CreateInitialsNode(static_cast<const wchar_t*>(key)[len - 1], upper);
  if (!pairs) return false;
  const bool ok = state.Extend(len, *pairs);
  delete pairs;
  return ok;
}

// Steps back by one letter by applying the pair that ends at the last letter kept. For "ABCD" that
// is B, C at position 2, the call SearchInitials makes for "ABC". Keys under three letters are
// refused, since k[len - 3] would not exist.
bool CQueryBlockReader::RemoveLetter(CJpIndexList& state) {
  const CMString& key = state.GetKey();
  const int len = key.GetLength();
  if (!m_pDataMng || len < 3) return false;
  const wchar_t* k = key;
  CJpIndexList* pairs = m_pDataMng->CreateInitialsNode(k[len - 3], k[len - 2]);
  if (!pairs) return false;
  const bool ok = state.Extend(len - 2, *pairs);
  delete pairs;
  return ok;
}

// Starts from the node of the first two letters, narrows it by class and area, then applies each
// following pair. Narrowing first leaves fewer items for the later steps. Null means a key under
// two letters, a stop or a failure; the caller deletes the state.
CJpIndexList* CQueryBlockReader::SearchInitials(const wchar_t* key, uint32_t area, const vector<unsigned char>* classes,
                                                const volatile uint8_t* stop, bool exclude) {
  if (!m_pDataMng || !key) return nullptr;
  const size_t len = std::wcslen(key);
  if (len < 2) return nullptr;
  auto up = [](wchar_t c) { return static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c))); };
  CJpIndexList* state = m_pDataMng->CreateInitialsNode(up(key[0]), up(key[1]));
  if (!state) return nullptr;
  auto fail = [&]() -> CJpIndexList* {
    delete state;
    return nullptr;
  };
  if (Stopped(stop)) return fail();
  if (classes && !classes->empty()) {
    CRangeList* ranges = GetClassRanges(*classes);
    // Missing class ranges end the search, while missing area ranges further down simply leave the
    // state unrestricted.
    if (!ranges) return fail();
    const bool ok = ApplyRanges(*state, *ranges, !exclude);
    delete ranges;
    if (!ok) return fail();
  }
  if (Stopped(stop)) return fail();
  if (area > 9999) {
    CRangeList* ranges = GetAreaRanges(area);
    const bool ok = !ranges || ApplyRanges(*state, *ranges, true);
    delete ranges;
    if (!ok) return fail();
  }
  // Neighbouring pairs overlap by one letter: "abcd" starts with A, B and goes on with B, C at
  // position 2 and C, D at position 3. The stop flag is tested before each pair, as each one
  // creates a new node.
  for (size_t i = 2; i < len; ++i) {
    if (Stopped(stop)) return fail();
    CJpIndexList* pairs = m_pDataMng->CreateInitialsNode(up(key[i - 1]), up(key[i]));
    const bool ok = pairs && state->Extend(static_cast<int>(i), *pairs);
    delete pairs;
    if (!ok) return fail();
  }
  return state;
}

}  // namespace sde
