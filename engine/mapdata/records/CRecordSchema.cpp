/*
 * CRecordSchema.cpp — loading data.ad, record sizes and the two lookups.
 */
#include "sde/CRecordSchema.h"

#include <cstring>

#include "sde/CDataFileTable.h"

namespace sde {

namespace {

// Loads the binary schema into a tree of groups, tables, sub-tables and fields, and answers
// lookups by table id and field id. Load follows the offsets stored at each level through a Reader
// whose first failure sticks, so several reads can be made before one test of Ok. After the fields
// of a table's sub-tables are in, ComputeRecordSize works out their row sizes, on which the record
// tables base block lengths and row jumps. The schema owns the whole tree; the lookups return
// pointers into it.
const unsigned char kTableSlots[41] = {255, 1,  255, 255, 255, 3,  4,  5,  6,  7,  8,  9,  10, 11,
                                       12,  13, 20,  21,  22,  23, 24, 25, 26, 27, 28, 29, 30, 32,
                                       33,  34, 35,  16,  18,  19, 36, 37, 43, 44, 45, 46, 31};

// One length byte and up to 255 characters, the most that FieldSize can give for an RT_STRING.
const int kStringMax = 256;
// One length byte and up to 255 two-byte units: 1 + 2 * 255.
const int kWideStringMax = 511;

/* Zeroed engine-heap array of n elements, or null. */
template <typename T>
T* AllocArray(unsigned n) {
  // A count of zero still gets room for one element, so null means that the allocation failed and
  // not that the list is empty.
  void* p = EngineHeapAlloc(sizeof(T) * (n ? n : 1));
  if (p) std::memset(p, 0, sizeof(T) * (n ? n : 1));
  return static_cast<T*>(p);
}

/* Sequential little-endian reads of one slot; the first failure sticks. */
class Reader {
 public:
  Reader(CDataFileTable* table, int slot) : m_pTable(table), m_nSlot(slot) {}
  bool Ok() const { return m_bOk; }
  void Seek(unsigned pos) {
    if (m_bOk && !m_pTable->Seek(m_nSlot, pos)) m_bOk = false;
  }
  void Bytes(unsigned char* dst, unsigned n) {
    if (m_bOk && !m_pTable->Read(m_nSlot, dst, n)) m_bOk = false;
    // Zeroes keep U8, U16 and U32 from using unset bytes after a failure; callers test Ok before
    // they rely on a value.
    if (!m_bOk) std::memset(dst, 0, n);
  }
  unsigned U8() {
    unsigned char b[1];
    Bytes(b, 1);
    return b[0];
  }
  unsigned U16() {
    unsigned char b[2];
    Bytes(b, 2);
    return b[0] | (b[1] << 8);
  }
  unsigned U32() {
    unsigned char b[4];
    Bytes(b, 4);
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<unsigned>(b[3]) << 24);
  }

 private:
  CDataFileTable* m_pTable;
  int m_nSlot;
  bool m_bOk = true;
};

// Decodes one 14-byte descriptor: id in bytes 0-1, flags in 2-5, four single bytes, selector in
// 10-11 and its value in 12-13. After a failed read these are zero, so the caller must test Ok.
void ReadDescriptor(Reader& r, ST_RECORD_FIELD& f) {
  unsigned char d[14];
  r.Bytes(d, sizeof d);
  f.nId = static_cast<unsigned short>(d[0] | (d[1] << 8));
  f.nFlags = d[2] | (d[3] << 8) | (d[4] << 16) | (static_cast<unsigned>(d[5]) << 24);
  f.nType = d[6];
  f.nCount = d[7];
  f.nSubTable = d[8];
  f.nReserved = d[9];
  f.nSelector = static_cast<unsigned short>(d[10] | (d[11] << 8));
  f.nSelValue = static_cast<unsigned short>(d[12] | (d[13] << 8));
}

bool ReadSubTable(Reader& r, ST_RECORD_SUBTABLE& sub, unsigned position) {
  r.Seek(sub.nOffset);
  sub.nKey = static_cast<unsigned short>(r.U16());
  sub.nAttributes = r.U32();
  sub.nIndex = static_cast<unsigned char>(r.U8());
  sub.nFieldCount = static_cast<unsigned char>(r.U8());
  sub.nExtra = static_cast<unsigned short>(r.U16());
  // The stored index must equal the place in the array, because fields name their sub-table by
  // that index (CRecordSet::SubTableOf).
  if (!r.Ok() || sub.nIndex != position) return false;
  // RA_FIXED is worked out here, whatever the file says: it is set first and cleared by a field
  // that is variable, conditional or without a type size. CRecordSet::MoveTo relies on it.
  sub.nAttributes |= RA_FIXED;
  unsigned count = sub.nFieldCount;
  sub.nFieldCount = 0;  // counts what is read, so a partial load frees cleanly
  sub.pFields = AllocArray<ST_RECORD_FIELD>(count);
  if (!sub.pFields) return false;
  for (unsigned i = 0; i < count; ++i) {
    ST_RECORD_FIELD& f = sub.pFields[i];
    ReadDescriptor(r, f);
    if (!r.Ok()) return false;
    // Raised before the subfields are allocated, so FreeFields also reaches the group of a load
    // that fails below.
    sub.nFieldCount = static_cast<unsigned char>(i + 1);
    if (f.nFlags & RF_GROUP) {
      f.nSelector = 0;
      f.nSelValue = 0;
      // In a group nCount is the number of subfields; in a subfield it is the width in bits, as
      // ScanGroup uses it.
      f.pSubfields = AllocArray<ST_RECORD_FIELD>(f.nCount);
      if (!f.pSubfields) {
        f.nCount = 0;
        return false;
      }
      for (unsigned k = 0; k < f.nCount; ++k) {
        ReadDescriptor(r, f.pSubfields[k]);
        // Nested groups are not part of the format.
        if (!r.Ok() || (f.pSubfields[k].nFlags & RF_GROUP)) return false;
      }
    }
    bool fixed = !(f.nFlags & (RF_VARIABLE | RF_CONDITIONAL)) && f.nType != RT_INVALID &&
                 GetRecordTypeSize(f.nType) > 0;
    f.nFlags = fixed ? (f.nFlags | RF_FIXED) : (f.nFlags & ~RF_FIXED);
    if (!fixed) sub.nAttributes &= ~RA_FIXED;
  }
  return true;
}

void FreeFields(ST_RECORD_SUBTABLE& sub) {
  if (!sub.pFields) return;
  for (unsigned i = 0; i < sub.nFieldCount; ++i)
    if (sub.pFields[i].nFlags & RF_GROUP) EngineHeapFree(sub.pFields[i].pSubfields);
  EngineHeapFree(sub.pFields);
}

}  // namespace

// Code 100 covers the versions not named here and is also what GetFormatCode gives without a
// schema.
int GetRecordFormatCode(unsigned versionA, unsigned versionB) {
  if (versionB != 0) return 100;
  if (versionA == 0x20003) return 0;
  if (versionA == 0x30000) return 1;
  return 100;
}

unsigned char CRecordSchema::SlotOfTable(unsigned tableId) {
  // Ids past the table get 255, the mark for no data file; CRecordTable::Open refuses that slot.
  return tableId < sizeof kTableSlots ? kTableSlots[tableId] : 255;
}

// Also frees a tree that Load left half built: a count is set after its array exists, and null
// arrays are passed over.
CRecordSchema::~CRecordSchema() {
  if (!m_pGroups) return;
  for (unsigned g = 0; g < m_nGroupCount; ++g) {
    ST_RECORD_GROUP& group = m_pGroups[g];
    if (!group.pTables) continue;
    for (unsigned t = 0; t < group.nTableCount; ++t) {
      ST_RECORD_TABLE& table = group.pTables[t];
      if (!table.pSubTables) continue;
      for (unsigned s = 0; s < table.nSubTableCount; ++s) FreeFields(table.pSubTables[s]);
      EngineHeapFree(table.pSubTables);
    }
    EngineHeapFree(group.pTables);
  }
  EngineHeapFree(m_pGroups);
}

// Adds up the bytes of one row, with strings at their full length. Returns -1 when a field is
// variable and -2 when a type has no usable size; the first such field decides.
int CRecordSchema::ComputeRecordSize(const ST_RECORD_FIELD* fields, int count) {
  // The alternatives of one selector; fresh for every sub-table.
  unsigned lastSelector = 0;
  unsigned lastValue = 0xFFFF;
  int lastSize = 0;
  int total = 0;
  for (int i = 0; i < count; ++i) {
    const ST_RECORD_FIELD& f = fields[i];
    if (f.nFlags & RF_VARIABLE) return -1;
    if (f.nType == RT_INVALID) return -2;
    int size = GetRecordTypeSize(f.nType);
    if (f.nFlags & RF_ARRAY) {
      if (size <= 0) return -2;
      total += size * f.nCount;
      continue;
    }
    if (f.nType == RT_STRING) size = kStringMax;
    if (f.nType == RT_WSTRING) size = kWideStringMax;
    if (size <= 0) return -2;
    if (f.nFlags & RF_CONDITIONAL) {
      // Neighbouring alternatives of one selector share their room. With sizes 2 and 4 for two
      // values, the first adds 2 and the second adds the 2 bytes it needs beyond that, total 4. A
      // field with the value just seen is added in full.
      if (f.nSelector == lastSelector && f.nSelValue != lastValue) {
        if (size > lastSize) {
          total += size - lastSize;
          lastSize = size;
        }
        lastValue = f.nSelValue;
        continue;
      }
      if (f.nSelector != lastSelector) {
        lastSelector = f.nSelector;
        lastValue = f.nSelValue;
        lastSize = size;
      }
    }
    total += size;
  }
  return total;
}

BOOL CRecordSchema::Load(CDataFileTable* table, int slot) {
  // A schema loads once. A failure further down returns with the part already read still attached,
  // and the destructor frees it.
  if (m_pGroups || !table) return FALSE;
  CDataFileLock guard(table, slot);
  if (!guard.IsOpen()) return FALSE;
  Reader r(table, slot);
  r.Seek(0);
  unsigned char header[14];
  r.Bytes(header, sizeof header);
  if (!r.Ok()) return FALSE;
  // Version A lies in bytes 1-4, B in bytes 7-8 and the group count in byte 13, so the values are
  // put together byte by byte and not read through a struct.
  m_nVersionA = header[1] | (header[2] << 8) | (header[3] << 16) | (static_cast<unsigned>(header[4]) << 24);
  m_nVersionB = header[7] | (header[8] << 8);
  unsigned groups = header[13];
  m_pGroups = AllocArray<ST_RECORD_GROUP>(groups);
  if (!m_pGroups) return FALSE;
  m_nGroupCount = static_cast<unsigned char>(groups);
  for (unsigned g = 0; g < groups; ++g) {
    m_pGroups[g].nId = static_cast<unsigned char>(r.U8());
    m_pGroups[g].nOffset = r.U32();
  }
  if (!r.Ok()) return FALSE;
  for (unsigned g = 0; g < groups; ++g) {
    ST_RECORD_GROUP& group = m_pGroups[g];
    r.Seek(group.nOffset);
    // The block at the offset repeats the id from the directory; a mismatch ends the load.
    if (r.U8() != group.nId || !r.Ok()) return FALSE;
    unsigned tables = r.U8();
    if (!r.Ok()) return FALSE;
    group.pTables = AllocArray<ST_RECORD_TABLE>(tables);
    if (!group.pTables) return FALSE;
    group.nTableCount = static_cast<unsigned char>(tables);
    for (unsigned t = 0; t < tables; ++t) {
      group.pTables[t].nId = static_cast<unsigned char>(r.U8());
      group.pTables[t].nOffset = r.U32();
      group.pTables[t].nSlot = 255;
    }
    if (!r.Ok()) return FALSE;
    for (unsigned t = 0; t < tables; ++t) {
      ST_RECORD_TABLE& tab = group.pTables[t];
      r.Seek(tab.nOffset);
      if (r.U8() != tab.nId || !r.Ok()) return FALSE;
      tab.nSlot = SlotOfTable(tab.nId);
      unsigned subs = r.U8();
      if (!r.Ok()) return FALSE;
      tab.pSubTables = AllocArray<ST_RECORD_SUBTABLE>(subs);
      if (!tab.pSubTables) return FALSE;
      tab.nSubTableCount = static_cast<unsigned char>(subs);
      for (unsigned s = 0; s < subs; ++s) tab.pSubTables[s].nOffset = r.U32();
      if (!r.Ok()) return FALSE;
      for (unsigned s = 0; s < subs; ++s)
        if (!ReadSubTable(r, tab.pSubTables[s], s)) return FALSE;
      for (unsigned s = 0; s < subs; ++s) {
        ST_RECORD_SUBTABLE& sub = tab.pSubTables[s];
        sub.nRecordSize = ComputeRecordSize(sub.pFields, sub.nFieldCount);
        // A size of -1 (variable rows) is accepted, as such sub-tables can be opened by byte
        // length; -2 rejects the whole schema.
        if (sub.nRecordSize < -1) return FALSE;
      }
    }
  }
  return TRUE;
}

ST_RECORD_TABLE* CRecordSchema::FindTable(unsigned tableId) const {
  for (unsigned g = 0; g < m_nGroupCount; ++g) {
    const ST_RECORD_GROUP& group = m_pGroups[g];
    for (unsigned t = 0; t < group.nTableCount && group.pTables; ++t)
      if (group.pTables[t].nId == tableId) return &group.pTables[t];
  }
  return nullptr;
}

// Tests a field's own id before its subfields, in stored order, so the first match wins when an id
// occurs twice.
ST_RECORD_FIELD* CRecordSchema::FindField(const ST_RECORD_SUBTABLE* sub, unsigned short fieldId) {
  if (!sub || !sub->pFields) return nullptr;
  for (unsigned i = 0; i < sub->nFieldCount; ++i) {
    ST_RECORD_FIELD& f = sub->pFields[i];
    if (f.nId == fieldId) return &f;
    if ((f.nFlags & RF_GROUP) && f.pSubfields)
      for (unsigned k = 0; k < f.nCount; ++k)
        if (f.pSubfields[k].nId == fieldId) return &f.pSubfields[k];
  }
  return nullptr;
}

}  // namespace sde
