/*
 * CJpIndexList.h — the state of a pinyin-initials search: a record offset
 * list in which every item remembers where in its POI's initials the typed
 * key matched, so the key can grow and shrink one letter at a time and the
 * letters that can follow it are known.
 *
 * Match word of an item: bits 0-5 the position of the last matched letter
 * pair (the index of the pair's first letter counted from 1), bits 6-10 the
 * letter after that pair (0 = A … 25 = Z; 31 when the pair ends the
 * initials), bits 11-15 the matched length minus 2.  An item is a full
 * match when its matched length is the key's length.  Start positions: the
 * position of the item's first pair, counted from 1.
 *
 * Of the list operations only KeepRanges and RemoveRanges apply; they move
 * the words and start positions with their items.
 */
#ifndef SEARCH_LISTS_CJPINDEXLIST_H
#define SEARCH_LISTS_CJPINDEXLIST_H

#include <cstdint>

#include "sde/CMString.h"
#include "search/lists/CPoiIdList.h"

namespace sde {

class CJpIndexList : public CPoiIdList {
 public:
  /* Takes ownership of items, words and starts (engine heap); the key is
   * upper-case A-Z. */
  CJpIndexList(uint32_t* items, uint16_t* words, uint32_t count, const wchar_t* key, uint8_t* starts);
  ~CJpIndexList() override;

  static uint32_t WordPos(uint16_t w) { return w & 0x3Fu; }
  static uint32_t WordNext(uint16_t w) { return (w >> 6) & 0x1Fu; }
  static uint32_t WordLen2(uint16_t w) { return (w >> 11) & 0x1Fu; }
  static uint16_t MakeWord(uint32_t pos, uint32_t next, uint32_t len2) {
    return static_cast<uint16_t>((pos & 0x3Fu) | ((next & 0x1Fu) << 6) | ((len2 & 0x1Fu) << 11));
  }

  /* Advances the state for a key of `len` letters by the letter pair of
   * `pairs` (the pair list whose key is the pair): items that continue with
   * that pair right after their match of the first len letters become full
   * matches of the new key, which is the first len letters followed by the
   * pair's second letter.  False, nothing changed, when len is above the
   * key's length, below 1, the new length does not fit a match word, the
   * pair list has no two-letter key, or the new key cannot be allocated. */
  bool Extend(int len, const CJpIndexList& pairs);
  bool KeepRanges(ST_RecRange* ranges, uint32_t n);
  bool RemoveRanges(ST_RecRange* ranges, uint32_t n);
  // The other list operations would leave the words behind their items.
  bool Intersect(const uint32_t*, uint32_t) = delete;
  CPoiIdList* SplitOff(const ST_RecRange&) = delete;
  bool Merge(uint32_t*, uint32_t) = delete;
  CPoiIdList* Duplicate() const = delete;

  const CMString& GetKey() const { return m_strKey; }
  const uint16_t* GetWords() const { return m_pWords; }
  const uint8_t* GetStarts() const { return m_pStarts; }
  /* Number of full matches (computed once after each change). */
  int32_t GetFullMatchCount();
  /* Letters that follow the key in the full matches, A-Z order (empty when
   * the text cannot be allocated). */
  CMString GetNextLetters();
  /* The full matches (one per record offset) with their start positions as
   * bytes; an empty list when there is none; null when it cannot be made. */
  CPoiIdList* MakeFullMatchList();

 protected:
  void MoveItem(uint32_t to, uint32_t from) override;

 private:
  bool IsFull(uint32_t i) const {
    return static_cast<int>(WordLen2(m_pWords[i])) == m_strKey.GetLength() - 2;
  }
  void ResetCaches();
  /* Stores the letters marked in `marked`; when the text cannot be
   * allocated they are left to be computed again on the next ask. */
  void SetNextLetters(const bool (&marked)[26]);

  CMString m_strKey;
  uint16_t* m_pWords;
  int32_t m_nFullCount;  // -1: not computed
  CMString m_strNext;
  bool m_bNextKnown;  // m_strNext holds the next letters of the current state
  uint8_t* m_pStarts;
};

}  // namespace sde

#endif  // SEARCH_LISTS_CJPINDEXLIST_H
