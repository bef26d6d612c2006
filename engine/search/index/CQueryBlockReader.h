/*
 * CQueryBlockReader.h — the lookups in the search indexes of the loaded
 * search data: which POI records can match a name's characters, a whole
 * word, a telephone number or pinyin initials, and which record ranges of
 * the POI table belong to sub classes, map blocks and administrative areas.
 * A search asks these before it decodes a single record.
 *
 * Offsets are byte offsets of records in the POI table (data.p4): a POI's
 * id is the offset of its record, and ranges are [start, end) of offsets.
 *
 * Tables read: 21 (data.p3) character lists, 40 (data.r3) words, 24
 * (data.p6) class ranges, 22 (data.p4) the breadth directory and the road
 * records, 19 (data.p1) telephone numbers, 23 (data.p5) letter pairs (by
 * the data manager).  Every count and offset taken from a table is checked
 * against the bytes the table holds before it sizes a read.
 *
 * Results are new objects on the engine heap that the caller deletes; null
 * or false on a failed read, damaged data or memory running out.
 *
 * Threads: no state between calls but a per-thread scratch bitmap of the
 * character lookup (all zero between calls); the data manager's
 * dictionaries must not change during a lookup (the search manager
 * serialises that), and the record tables serialise their opens per slot.
 * Lists read in place from a mapped table are used only while the lookup
 * holds the table open.
 */
#ifndef SEARCH_INDEX_CQUERYBLOCKREADER_H
#define SEARCH_INDEX_CQUERYBLOCKREADER_H

#include <cstdint>
#include <string>
#include <vector>

#include "sde/EngineHeap.h"
#include "sde/GeoTypes.h"
#include "sde/vector.h"
#include "search/set.h"

namespace sde {

class CJpIndexList;
class CPoiIdList;
class CQueryDataMng;
class CRangeList;
class CRecordTable;

class CQueryBlockReader : public CMHeapObject {
 public:
  explicit CQueryBlockReader(CQueryDataMng* mng) : m_pDataMng(mng) {}
  CQueryBlockReader(const CQueryBlockReader&) = delete;
  CQueryBlockReader& operator=(const CQueryBlockReader&) = delete;

  void SetBlock(int32_t block) { m_nBlock = block; }
  int32_t GetBlock() const { return m_nBlock; }
  CQueryDataMng* GetDataMng() const { return m_pDataMng; }

  /* POIs whose names hold every character of the text (spaces ignored),
   * characters compared without case and accents; null when none. */
  CPoiIdList* GetCharIndexList(const wchar_t* text);
  /* POIs of one whole word (two characters or more). */
  CPoiIdList* GetWordList(const wchar_t* word);
  /* POIs with a word that folds to the folded word (two characters or
   * more; every spelling of it: case, accents), or with `prefix` a word
   * that starts with it (one character or more); null when none. */
  CPoiIdList* GetFoldedWordList(const std::wstring& folded, bool prefix = false);
  /* The record ranges of the sub classes; null for no codes. */
  CRangeList* GetClassRanges(const vector<unsigned char>& codes);
  /* Keeps the items inside the classes (removes them with exclude); no
   * codes leave the list as it is.  False when stopped or on failure. */
  bool RestrictByClasses(CPoiIdList& list, const vector<unsigned char>& codes, const volatile uint8_t* stop,
                         bool exclude);
  /* The record ranges of the blocks (breadth ids), ascending. */
  CRangeList* GetBlockRanges(const set<unsigned long>& blocks);
  /* Inserts the breadth ids of an area (code of at least 10000). */
  bool CollectAreaBlocks(uint32_t area, set<unsigned long>& out);
  CRangeList* GetAreaRanges(uint32_t area);
  /* Keeps the items inside the area; an area below 10000, or one whose
   * ranges cannot be had, leaves the list as it is. */
  bool RestrictByArea(CPoiIdList& list, uint32_t area, const volatile uint8_t* stop);
  /* The road records (sub class 253) inside the area. */
  CPoiIdList* GetRoadList(uint32_t area);
  /* Base point of the block of the set nearest to pt; (0, 0) when none. */
  ST_GEO_PTXY GetNearestBlockPoint(ST_GEO_PTXY pt, const set<unsigned long>& blocks);
  /* The record values listed under a telephone number ("0" + area code +
   * local number); null for a key that is not all digits, a number the
   * index does not cover or a failed read. */
  vector<uint32_t>* SearchPhone(const wchar_t* digits);

  /* The initials search state grown by one letter; false (state as it was)
   * when the letter has no pair list or the step fails. */
  bool AppendLetter(CJpIndexList& state, wchar_t letter);
  /* The state shrunk by its last letter (a key of three letters or more). */
  bool RemoveLetter(CJpIndexList& state);
  /* The whole-key initials search, restricted to the classes (or all but
   * them) and to an area above 9999; null when stopped or on failure. */
  CJpIndexList* SearchInitials(const wchar_t* key, uint32_t area, const vector<unsigned char>* classes,
                               const volatile uint8_t* stop, bool exclude);

  /* Splits a telephone key into its area code (three digits for the
   * built-in codes, else four) and local number; false when the key is not
   * all digits, has no digit after the area code or a number beyond 32 bits. */
  bool SplitPhoneKey(const wchar_t* digits, uint32_t& areaCode, uint32_t& number) const;

 private:
  /* The ascending offsets of `count` records of a 32-bit list sub-table at
   * offset, or null; the table must be open. */
  uint32_t* ReadList(CRecordTable& table, int length, unsigned short key, uint32_t count, uint32_t offset,
                     uint32_t& got);
  /* The character lists of one folded character: read in place where they
   * can be, copied otherwise; false when none or a list is damaged. */
  struct ST_CharLists {
    struct Part {
      const uint32_t* items = nullptr;
      uint32_t count = 0;
      std::vector<uint32_t> own;
    };
    std::vector<Part> parts;
    uint64_t total = 0;
  };
  bool CharListsOf(CRecordTable& table, int length, wchar_t folded, ST_CharLists& out);
  /* Whether `largest`, the largest POI record offset of a word list, lies
   * inside the POI records; one past them marks the word index damaged. */
  bool WordListInside(uint32_t largest);
  /* Appends the values of the phone entries of block record `index` whose
   * number equals `number`: mode 0 backwards from the last entry, 1 forwards
   * from the first, 2 both ways from the entry bisection finds. */
  bool CollectPhone(CRecordTable& table, int length, uint32_t areaOffset, uint32_t index, uint32_t relative,
                    uint32_t number, int mode, vector<uint32_t>& out);

  CQueryDataMng* m_pDataMng;
  int32_t m_nBlock = -1;
};

}  // namespace sde

#endif  // SEARCH_INDEX_CQUERYBLOCKREADER_H
