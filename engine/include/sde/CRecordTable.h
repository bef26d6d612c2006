/*
 * CRecordTable.h — record tables and record sets: a table reads byte
 * ranges of one schema table's data file (in one block) into record sets;
 * a set is a cursor over the rows of one sub-table in such a range and
 * decodes fields by their 16-bit ids after the schema's descriptors.
 *
 * Fields are found by a forward walk from the field cursor (restarting
 * once from the row start); conditional fields are present by the values
 * of selector fields read earlier in the row (the field-key map, emptied
 * on every change of row).  Groups are 1-, 2- or 4-byte units split into
 * bit fields from the most significant bit.
 *
 * Every read is bounded by the set's data: a field that would pass the end
 * of the data, or whose stream read fails, fails the access.
 *
 * Threads: an open table holds its slot's mutex until Close; a set is used
 * by one thread at a time.  A CRecordTableHold keeps a slot locked and open
 * for a run of reads on its thread: tables of the same slot and block that
 * the thread opens meanwhile borrow it (no lock, no file check each).
 */
#ifndef SDE_CRECORDTABLE_H
#define SDE_CRECORDTABLE_H
#include <cstdint>

#include "platform/Types.h"
#include "sde/CMHashMap.h"
#include "sde/CRecordSchema.h"

namespace sde {

class CDataStream;
class CMemDataStream;
class CRecordDataMng;
class CRecordSet;

class CRecordTable {
 public:
  CRecordTable(ST_RECORD_TABLE* table, int block) : m_pTable(table), m_nBlock(block) {}
  ~CRecordTable() { Close(); }
  CRecordTable(const CRecordTable&) = delete;
  CRecordTable& operator=(const CRecordTable&) = delete;

  BOOL Open(int unused = 1);
  BOOL Close();
  BOOL IsOpen() const { return m_bOpen; }
  BOOL CacheFile(unsigned limit);
  BOOL ReleaseCache();
  int GetLength();
  /* `length` bytes at `offset` of the table's data file in place (its
   * mapping or memory copy), or null when they are not all there or the
   * file is read through its handle.  Valid until Close. */
  const unsigned char* View(unsigned offset, unsigned length);
  /* The `count` records at `offset` of a sub-table whose records are one
   * field of `type` and nothing else, in place, as OpenSet and the set's
   * GetFieldData would give them; null when the sub-table has another
   * layout, the records are not all in the file or it is not in memory.
   * Valid until Close. */
  const unsigned char* ViewRecords(unsigned short key, int count, int offset, int type);

  /* Sequential reads from the table's cursor: one record, n records or a
   * number of bytes of the next sub-table with the key. */
  void ReadSet(CRecordSet& out, unsigned short key);
  void ReadSetN(CRecordSet& out, unsigned short key, int n);
  void ReadSetByCount(CRecordSet& out, unsigned short key, int bytes);
  /* Reads at an absolute offset (the cursor is not used). */
  void OpenSet(CRecordSet& out, unsigned short key, int count, int offset);
  void OpenSetAt(CRecordSet& out, unsigned short key, int length, int offset, BOOL toEnd);
  void OpenFileSet(CRecordSet& out, unsigned short key, int offset);
  /* As OpenSetAt, but over the bytes of the table's mapped file (or memory
   * copy) in place, through `storage`: no copy.  With toEnd a range past the
   * file's end is cut at it.  FALSE with `out` empty when the bytes are not
   * in memory (the file is read through its handle) or not there.  The set
   * and its children must be gone before `storage` and before Close. */
  BOOL OpenSetInPlace(CRecordSet& out, CMemDataStream& storage, unsigned short key, int length, int offset,
                      BOOL toEnd);

 private:
  CDataStream* ReadBlock(unsigned length, unsigned offset, bool toEnd);
  ST_RECORD_SUBTABLE* FindSub(unsigned short key) const;
  void ReadSequential(CRecordSet& out, unsigned short key, int mode, int n);

  friend class CRecordTableHold;
  ST_RECORD_TABLE* m_pTable;
  unsigned char m_bOpen = 0;  // 1 open, 2 borrowed from a hold on this thread
  unsigned char m_nCursor = 0;
  unsigned m_nOffset = 0;
  int m_nBlock;
};

/* Keeps one record table's slot locked and open on this thread, so that
 * many short reads (a record, a name) do not each fetch the table, take
 * the slot's mutex and measure its file.  While the hold is open, Held
 * gives its table to code on this thread, and tables of the same slot and
 * block opened on this thread borrow it.  Release lets the slot go (for
 * other threads, between runs of reads); Open takes it again.  No table
 * that borrowed the hold may be open when it is released. */
class CRecordTableHold {
 public:
  /* The table of `records` (which may be null: nothing to hold). */
  CRecordTableHold(CRecordDataMng* records, int tableId, int block);
  ~CRecordTableHold() { Release(); }
  CRecordTableHold(const CRecordTableHold&) = delete;
  CRecordTableHold& operator=(const CRecordTableHold&) = delete;
  /* Takes the slot (TRUE when it is held after the call). */
  BOOL Open();
  void Release();
  BOOL IsOpen() const { return m_bRegistered; }
  /* The open table of this thread's hold of that table and block (the
   * data-file table's current block set to it), or null. */
  static CRecordTable* Held(int tableId, int block);

 private:
  static CRecordTable TableOf(CRecordDataMng* records, int tableId, int block);
  CRecordTable m_table;
  int m_nTableId;
  bool m_bRegistered = false;
};

class CRecordSet {
 public:
  CRecordSet() {}
  CRecordSet(const CRecordSet& other);
  CRecordSet& operator=(const CRecordSet& other);
  ~CRecordSet();

  bool IsEmpty() const { return m_pStream == nullptr; }
  BOOL IsEOF() const;
  int GetRecordSize() const { return m_pSub ? m_pSub->nRecordSize : 0; }
  int GetRowIndex() const { return m_nRow; }
  int GetRowOffset() const { return m_nRowOffset; }
  BOOL NextRecord();
  BOOL MoveTo(int row);
  BOOL Reset();

  /* A numeric field into `width` bytes (1, 2 or 4; 8 for types 4 and 9)
   * converted to `type`. */
  BOOL GetIntField(unsigned short id, void* out, int width, int type);
  /* Strings on the engine heap, NUL-terminated; the caller frees them. */
  BOOL GetStringField(unsigned short id, int& length, char*& text);
  BOOL GetWStringField(unsigned short id, int& length, unsigned short*& text);
  /* An array field of up to n elements converted to `elementType`. */
  BOOL GetIntArrayField(unsigned short id, void* out, int elementType, int n);

  /* Child sets (their parent is this set; a parent must outlive the
   * children it ends with EndSubSet).  A child that cannot be cut is empty
   * and leaves this set where it was. */
  void GetArraySet(CRecordSet& out, unsigned short id, int n);
  void GetBlobSet(CRecordSet& out, unsigned short id, int bytes);
  void GetSubSet(CRecordSet& out, unsigned short id);
  /* On a child of GetSubSet: cuts its data to what it consumed and moves
   * the parent past it.  FALSE over file data. */
  BOOL EndSubSet();
  void GetChildSet(CRecordSet& out, unsigned short id, int offset, const CRecordSet& source);
  void GetLinkedSet(CRecordSet& out, unsigned short key, int offset);

  /* Memory data of a set whose first field has `type`. */
  BOOL ReadRawField(int type, void* buffer, unsigned capacity);
  /* Hands the set's buffer to the caller (engine heap), or null. */
  void* GetFieldData(int type, int& count);
  void* GetData();

  /* Absolute data-file offset of the next field, −1 for memory data. */
  int GetFileOffset() const;
  /* Remembers a selector value by hand (the first value of an id stays). */
  void AddFieldKey(unsigned short id, unsigned short value);

  /* Converts `value` stored as type `from` (in place, buffer of at least
   * 8 bytes) to type `to`; false for pairs without a conversion. */
  static bool Convert(void* value, int from, int to);

 private:
  friend class CRecordTable;
  void Attach(ST_RECORD_TABLE* table, ST_RECORD_SUBTABLE* sub, CDataStream* stream);
  /* Cuts a child of sub-table `sub` at this set's next field. */
  bool CutChild(CRecordSet& out, ST_RECORD_SUBTABLE* sub, unsigned length);
  ST_RECORD_SUBTABLE* SubTableOf(const ST_RECORD_FIELD& f) const;
  void Release();
  void ClearKeys();
  bool FindKey(unsigned short id, unsigned short& value) const;
  void AddKey(unsigned short id, unsigned short value);
  /* Reads n bytes at row offset + field offset + delta. */
  bool ReadAt(unsigned delta, void* dst, unsigned n);
  /* Bytes of the set's data, −1 when unknown. */
  int DataSize() const;
  int FieldSize(const ST_RECORD_FIELD& f);
  bool Present(const ST_RECORD_FIELD& f) const;
  /* Reads the present field at the cursor as GetIntField does. */
  bool ReadInt(const ST_RECORD_FIELD& f, void* out, int width, int type);
  /* Moves the cursor past a present field (adding a selector's key). */
  bool StepOver(const ST_RECORD_FIELD& f);
  /* 0 not found, 1 the field at the cursor, 2 a subfield of the group at
   * the cursor (value in m_nBits); 3 found but absent. */
  int Locate(unsigned short id, const ST_RECORD_FIELD*& found);
  int Search(unsigned short id, const ST_RECORD_FIELD*& found);
  bool ScanGroup(const ST_RECORD_FIELD& g, unsigned short id, bool& hit);

  ST_RECORD_TABLE* m_pTable = nullptr;
  ST_RECORD_SUBTABLE* m_pSub = nullptr;
  CDataStream* m_pStream = nullptr;
  CRecordSet* m_pParent = nullptr;
  int m_nRow = 0;
  int m_nRowOffset = 0;
  unsigned char m_nCursor = 0;
  unsigned short m_nFieldOffset = 0;
  // The stream's memory form, when it has one (reads copy from it directly).
  CMemDataStream* m_pMem = nullptr;
  // Field-key map of the current row: selector id -> value (the first value
  // of an id stays).  A row has few selectors: they are kept in a small
  // open-addressed table (slot by the id's low bits, the mask marks the
  // slots in use), and only a row with more spills into the hash map.
  static const unsigned kKeySlots = 32;
  static const unsigned kInlineKeys = 24;
  uint32_t m_nKeySlotMask = 0;
  unsigned short m_aKeyIds[kKeySlots];
  unsigned short m_aKeyValues[kKeySlots];
  unsigned char m_nKeys = 0;
  bool m_bSpilled = false;
  CMHashMap<unsigned short, unsigned short> m_keys;
  // Per group of the row's first 32 fields (by cursor): the field offset it
  // was scanned at, its unit and a mask of its subfields' ids.  The first
  // scan adds all its selector keys, so a group scanned again is not read
  // again, and is passed at once for an id it does not have.  The mask
  // marks the entries of the current row.
  static const unsigned kKeyedGroups = 32;
  uint32_t m_nKeyedMask = 0;
  unsigned short m_aKeyedOffset[kKeyedGroups];
  uint32_t m_aKeyedUnit[kKeyedGroups];
  uint64_t m_aKeyedIds[kKeyedGroups];  // bit (id & 63) of every subfield's id
  unsigned m_nBits = 0;
  unsigned m_nCutPos = 0;  // a child's first byte in its parent's data
};

}  // namespace sde

#endif  // SDE_CRECORDTABLE_H
