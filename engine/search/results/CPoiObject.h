/*
 * CPoiObject.h — the search result for one point of interest, and for the
 * crossings, addresses and roads the indexed search data stores as POI
 * records.  Filled from one POI record of table 22 (data.p4): through a
 * record set positioned on the row, from a raw byte block, or by the
 * record's offset; a POI's id is the absolute offset of its record.
 *
 * Name, pinyin initials and phone text are read only when first asked for
 * (a search decodes the fixed fields alone).  The lazy loads read through
 * the record tables of the data manager that loaded the record, whose opens
 * serialise per slot, so a holder may load names while a search task reads
 * the same tables.  A lazy load answers null once the manager has opened
 * or cleared its data since the record was read (the map changed under the
 * result); what was loaded before stays.
 *
 * Data version of the loading manager: 0 the old format (icon codes, flag
 * bit 7 marks an address), any other the indexed format (class codes;
 * 20000 crossing, 30000 address, 40000 road); 1 also selects matching the
 * initials by the search's start position.
 *
 * Ownership: every owned buffer has one owner; the object cannot be copied,
 * TakeFrom moves the buffers of another (the best candidate of a scan).
 * Threads: a result is used by one thread at a time.
 */
#ifndef SEARCH_RESULTS_CPOIOBJECT_H
#define SEARCH_RESULTS_CPOIOBJECT_H

#include <string>
#include <atomic>
#include <cstdint>

#include "sde/IQueryResultObject.h"
#include "search/results/CNameMatchVec.h"
#include "search/results/CRoadObjects.h"

namespace sde {

class CQueryDataMng;
class CRecordSet;
class CRecordTable;
struct ST_BreadthDirEntry;
struct ST_PoiRecord16;

class CPoiObject : public IQueryResultObject, public IChildPoiSource {
 public:
  /* The open search data manager: set when a manager opens its data and
   * cleared when it goes; record loads never write it. */
  static std::atomic<CQueryDataMng*> ms_pQueryDataMng;

  /* Window read by the by-offset load, cut at the end of the file. */
  static const int kRecordWindow = 0xD000;
  /* The first, short read of the by-offset load. */
  static const int kShortWindow = 512;
  /* Class codes of the indexed format. */
  enum : uint16_t { CLASS_CROSS = 20000, CLASS_ADDRESS = 30000, CLASS_ROAD = 40000, CLASS_NONE = 0xFFFF };

  CPoiObject() = default;
  ~CPoiObject() override;

  /* Moves every field and buffer of `other` here (what this held is freed);
   * `other` is left as after default construction. */
  void TakeFrom(CPoiObject& other);

  /* The row the set is on (sub-table 1016 of table 22); reads the row to its
   * end, child sets included, so that NextRecord steps to the next row.
   * False on a failed required read or a missing breadth directory. */
  bool LoadPoiData(CRecordSet& set, CQueryDataMng* mng);
  /* A raw record at data + cursor of a block of `length` bytes; the cursor
   * ends after the record.  False when a read would pass the block. */
  bool LoadPoiData(const unsigned char* data, uint32_t length, uint32_t& cursor, CQueryDataMng* mng);
  /* The record at `offset` of the POI table of this object's block. */
  bool LoadPoiData(uint32_t offset, CQueryDataMng* mng);
  /* The name of the record at `offset` of `block` into `name`, read
   * without decoding the rest of the record (a search rejects most
   * candidates by their name); false when it cannot be read that way. */
  static bool PeekName(uint32_t offset, int32_t block, CQueryDataMng* mng, std::wstring& name);
  /* A record of a layer's POI list decoded by DecodePoiRecord16 (the
   * nearby and point queries); its address and child list are copied.
   * False when memory runs out. */
  bool LoadPoiData(const ST_PoiRecord16& record, CQueryDataMng* mng);

  // ---- the result interface ----
  const wchar_t* GetName() override;
  EN_SearchObject GetObjectType() override;
  ST_GEO_PTXY GetGeoPtXy() override { return m_pt; }
  int32_t GetObjId_Or_PoiICon() override;
  const bool* GetNameMatchVec(uint8_t& len) override {
    len = m_nNameLen;
    return m_match.Get();
  }
  uint32_t GetSubCityID() override { return m_nArea & 0x3FFFFFu; }
  _tagOUID GetSegmentID() override { return m_segment; }
  int32_t GetChildPoiNum() override { return m_nChildCount; }
  const wchar_t* GetAddress() override { return m_pAddress; }
  /* "0", the telephone area code and the number; null without a number. */
  const char* GetFullPhone() override;
  bool SetNameMatchVec(int32_t start, int32_t count, int32_t unused) override;
  /* Marks every name character that occurs in the key. */
  bool SetNameMatchVecByWords(const wchar_t* key) override;
  /* Marks the characters whose initials the (upper-case) key matched. */
  bool SetNameMatchVecByJianPin(const char* key) override;
  uint32_t* GetChildPoiOffsets() override { return m_pChildren; }

  /* Marks the initials [start position, start position + key length). */
  bool SetNameMatchVerByJPIdx(const char* key);
  /* The one name whose initials the rule of SetNameMatchVerByJPIdx does not
   * place: true when it applies (and marks). */
  bool SetNameMatchVerByJPIdxEx(const char* key);
  void SetKeyJPStartPos(uint8_t pos) { m_nJpStart = pos; }
  void SetBlockId(int32_t block) { m_nBlockId = block; }
  int32_t GetBlockId() const { return m_nBlockId; }
  ST_GEO_PTXY GetIntPt() const { return m_pt; }
  uint32_t GetNameOff() const { return m_nNameOffset; }
  uint32_t GetInitialsOff() const { return m_nInitialsOffset; }
  uint32_t GetRecordValue() const { return m_nValue; }
  uint16_t GetDirPos() const { return m_nDirPos; }
  uint16_t GetClassCode() const { return m_nClass; }
  uint16_t GetIconCode() const { return m_nIcon; }
  uint8_t GetFlags() const { return m_nFlags; }
  uint32_t GetAreaField() const { return m_nArea; }
  uint32_t GetPhoneNumber() const { return m_nPhone; }
  /* The initials, loaded on first use; null when there are none. */
  const char* GetPinyin();

 private:
  bool LoadName();
  bool LoadPinyin();
  bool InitNameMatchKey() { return m_match.Ensure(m_nNameLen); }
  /* Marks the characters that take an initial in [s, e). */
  bool MarkInitialsRange(uint32_t s, uint32_t e);
  /* The loading manager, or null once it has opened or cleared its data
   * since the load. */
  CQueryDataMng* Mng() const;
  void Bind(CQueryDataMng* mng);
  /* The format the record was read in (kept when the data change); -1
   * when no manager is known. */
  int DataVersion() const;
  bool IsOldFormat() const;
  void FreeBuffers();
  /* The fields as after default construction (buffers already gone). */
  void ResetFields();
  /* Frees and resets everything but the block and the name-match start. */
  void ClearKeepingBlock();
  bool LoadIndexed(CRecordSet& set, CQueryDataMng* mng);
  bool LoadOld(CRecordSet& set, CQueryDataMng* mng);
  /* The record at `offset` of the open POI table. */
  bool LoadAt(CRecordTable& table, uint32_t offset, CQueryDataMng* mng);
  /* Segment fields 10043 / 10044 against the block record. */
  bool ReadSegment(CRecordSet& set, CQueryDataMng* mng);
  /* Position fields 10049 / 10050 or 10051 / 10052. */
  bool ReadPosition(CRecordSet& set, CQueryDataMng* mng);
  bool ReadAddress(CRecordSet& set);
  bool ReadChildren(CRecordSet& set, uint32_t count);
  const ST_BreadthDirEntry* BlockRecord(CQueryDataMng* mng) const;

  uint8_t m_nFlags = 0;
  uint8_t m_nNameLen = 0;
  uint16_t m_nDirPos = 0xFFFF;
  uint32_t m_nArea = 0;
  uint32_t m_nValue = 0;
  _tagOUID m_segment;
  uint16_t m_nIcon = 0x7FFF;
  uint16_t m_nClass = CLASS_NONE;
  uint8_t m_nJpStart = 0;
  uint16_t m_nChildCount = 0;
  uint32_t* m_pChildren = nullptr;
  uint32_t m_nNameOffset = 0xFFFFFFFFu;
  wchar_t* m_pName = nullptr;
  CNameMatchVec m_match;
  uint8_t m_nPinyinLen = 0;
  uint8_t m_nAddressLen = 0;
  uint32_t m_nInitialsOffset = 0xFFFFFFFFu;
  char* m_pPinyin = nullptr;
  wchar_t* m_pAddress = nullptr;
  uint32_t m_nPhone = 0;
  char* m_pPhone = nullptr;
  ST_GEO_PTXY m_pt = {0, 0};
  int32_t m_nBlockId = -1;
  // The manager that filled the object (its tables answer the lazy loads)
  // with its open count and data version then.
  CQueryDataMng* m_pMng = nullptr;
  uint32_t m_nOpenCount = 0;
  int m_nDataVersion = -1;
};

}  // namespace sde

#endif  // SEARCH_RESULTS_CPOIOBJECT_H
