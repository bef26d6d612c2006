/*
 * CJpIndexList.cpp — see CJpIndexList.h.
 */
#include "search/lists/CJpIndexList.h"

#include <cstring>

#include "sde/EngineHeap.h"

namespace sde {

// Keeps the matches of a key that grows and shrinks by a letter, as one packed word per list item,
// without searching the initials again. A state starts as a list whose items are all taken to
// match the whole key, so the full count starts as the item count. Extend joins it with a pair
// list by record and position, and the range operations compact items, words and starts together.
// The match count and next letters are cached: Extend renews them, a range operation resets them.
CJpIndexList::CJpIndexList(uint32_t* items, uint16_t* words, uint32_t count, const wchar_t* key,
                           uint8_t* starts)
    : CPoiIdList(items, count, nullptr),
      m_strKey(key),
      m_pWords(words),
      m_nFullCount(static_cast<int32_t>(count)),
      m_bNextKnown(false),
      m_pStarts(starts) {}

CJpIndexList::~CJpIndexList() {
  EngineHeapFree(m_pWords);
  EngineHeapFree(m_pStarts);
}

void CJpIndexList::ResetCaches() {
  m_nFullCount = -1;
  m_bNextKnown = false;
}

void CJpIndexList::SetNextLetters(const bool (&marked)[26]) {
  wchar_t text[27];
  int n = 0;
  for (int c = 0; c < 26; ++c)
    if (marked[c]) text[n++] = static_cast<wchar_t>(L'A' + c);
  text[n] = 0;
  CMString next(text);
  // A text shorter than the n letters written means its allocation failed. With no letter marked n
  // is 0, and the empty text counts as known.
  m_bNextKnown = next.GetLength() == n;
  if (m_bNextKnown) m_strNext = next;
}

// Compact calls this override for each item it keeps, which is how words and starts follow the
// items.
void CJpIndexList::MoveItem(uint32_t to, uint32_t from) {
  CPoiIdList::MoveItem(to, from);
  if (m_pWords) m_pWords[to] = m_pWords[from];
  if (m_pStarts) m_pStarts[to] = m_pStarts[from];
}

bool CJpIndexList::Extend(int len, const CJpIndexList& pairs) {
  // The new matched length minus 2 is len - 1 and must fit five bits, so a key can reach 33
  // letters.
  if (len < 1 || len > m_strKey.GetLength() || len - 1 > 31) return false;
  if (pairs.m_strKey.GetLength() < 2) return false;
  if ((m_nCount && !m_pWords) || (pairs.m_nCount && !pairs.m_pWords)) return false;
  // The new key first: the only allocation that can fail, made before the
  // words change.
  CMString key = m_strKey.Left(len);
  key += pairs.m_strKey.GetAt(1);
  if (key.GetLength() != len + 1) return false;
  const int a = len - 2;
  bool marked[26] = {};
  int32_t matches = 0;
  uint32_t i = 0, j = 0;
  while (i < m_nCount && j < pairs.m_nCount) {
    const uint16_t w = m_pWords[i];
    const int len2 = static_cast<int>(WordLen2(w));
    // An item that stopped matching at a shorter length stays in the list, so that a backspace can
    // pick it up again.
    if (len2 < a) {
      ++i;
      continue;
    }
    if (m_pItems[i] < pairs.m_pItems[j]) {
      ++i;
      continue;
    }
    if (m_pItems[i] > pairs.m_pItems[j]) {
      ++j;
      continue;
    }
    // WordPos less len2 is the item's first pair; adding a gives the last pair within the first
    // len letters, and 1 more the pair that must follow. Position 3, len2 0 and len 2 give 4; once
    // matched there, position 4, len2 1 and len 1 give 3 again, which is the backspace.
    const int g = static_cast<int>(WordPos(w)) - len2 + a + 1;
    const int p = static_cast<int>(WordPos(pairs.m_pWords[j]));
    if (g < p) {
      ++i;
    } else if (g > p) {
      ++j;
    } else {
      const uint16_t pw = pairs.m_pWords[j];
      m_pWords[i] = MakeWord(WordPos(pw), WordNext(pw), static_cast<uint32_t>(len - 1));
      if (WordNext(pw) < 26) marked[WordNext(pw)] = true;
      ++matches;
      ++i, ++j;
    }
  }
  m_nFullCount = matches;
  m_strKey = key;
  SetNextLetters(marked);
  return true;
}

bool CJpIndexList::KeepRanges(ST_RecRange* ranges, uint32_t n) {
  if (n && !ranges) return false;
  const uint32_t used = ToIndexRanges(ranges, n);
  m_nCount = Compact(ranges, used, true);
  ResetCaches();
  return true;
}

bool CJpIndexList::RemoveRanges(ST_RecRange* ranges, uint32_t n) {
  if (n && !ranges) return false;
  const uint32_t used = ToIndexRanges(ranges, n);
  m_nCount = Compact(ranges, used, false);
  ResetCaches();
  return true;
}

int32_t CJpIndexList::GetFullMatchCount() {
  if (m_nFullCount == -1) {
    int32_t n = 0;
    for (uint32_t i = 0; i < m_nCount; ++i)
      if (IsFull(i)) ++n;
    m_nFullCount = n;
  }
  return m_nFullCount;
}

CMString CJpIndexList::GetNextLetters() {
  if (!m_bNextKnown) {
    bool marked[26] = {};
    for (uint32_t i = 0; i < m_nCount; ++i)
      if (IsFull(i) && WordNext(m_pWords[i]) < 26) marked[WordNext(m_pWords[i])] = true;
    SetNextLetters(marked);
    if (!m_bNextKnown) return CMString();
  }
  return m_strNext;
}

CPoiIdList* CJpIndexList::MakeFullMatchList() {
  uint32_t full = 0;
  for (uint32_t i = 0; i < m_nCount; ++i)
    if (IsFull(i)) ++full;
  if (full == 0) return new CPoiIdList();
  auto* items = static_cast<uint32_t*>(EngineHeapAlloc(full * sizeof(uint32_t)));
  auto* bytes = static_cast<uint8_t*>(EngineHeapAlloc(full));
  if (!items || !bytes) {
    EngineHeapFree(items);
    EngineHeapFree(bytes);
    return nullptr;
  }
  uint32_t k = 0;
  for (uint32_t i = 0; i < m_nCount; ++i) {
    // Matches of one record are neighbours, so comparing with the last stored offset suffices, and
    // the start kept is that of the first match.
    if (!IsFull(i) || (k && items[k - 1] == m_pItems[i])) continue;
    items[k] = m_pItems[i];
    bytes[k] = m_pStarts ? m_pStarts[i] : 0;
    ++k;
  }
  CPoiIdList* list = new CPoiIdList(items, k, bytes);
  if (!list) {
    EngineHeapFree(items);
    EngineHeapFree(bytes);
  }
  return list;
}

}  // namespace sde
