/*
 * CRecordSchema.h — the layout of the map data set's record files, read
 * from "data.ad" (slot 1): groups of record tables, each table with its
 * sub-tables (addressed by a 16-bit key) and their field descriptors, and
 * the largest row size of every sub-table.
 *
 * data.ad (little-endian, absolute offsets): a 14-byte header (version A
 * at 1, version B at 7, group count at 13), the group directory (id,
 * offset), group records (id, table count, {id, offset}), table records
 * (id, sub-table count, offsets) and sub-table records (key, attributes,
 * index, field count, extra value, 14-byte field descriptors in row order,
 * each group followed by its subfields).
 *
 * Record size: the sum of the fields' sizes (strings at their largest:
 * 256 and 511 bytes), −1 from the first variable field on; consecutive
 * conditional fields that are alternatives of one selector share their
 * space.  The alternatives are tracked per sub-table.
 *
 * Every array lives on the engine heap; entries stay valid while the
 * schema lives.  Threads: loaded once, then read from any thread.
 */
#ifndef SDE_CRECORDSCHEMA_H
#define SDE_CRECORDSCHEMA_H
#include "platform/Types.h"
#include "sde/EngineHeap.h"

namespace sde {

class CDataFileTable;

/* Field flags. */
enum : unsigned {
  RF_ARRAY = 0x1,
  RF_VARIABLE = 0x4,
  RF_GROUP = 0x8,
  RF_SELECTOR = 0x20,
  RF_CONDITIONAL = 0x40,
  RF_FIXED = 0x80000000u
};
/* Sub-table attributes. */
enum : unsigned {
  RA_SKIPPABLE = 0x10,  // one record in the table's sequential data
  RA_FIXED = 0x80000000u
};
/* Field types. */
enum : unsigned char {
  RT_UINT32 = 1, RT_UINT16 = 2, RT_UINT8 = 3, RT_INT64 = 4, RT_INT32 = 5, RT_INT16 = 6, RT_INT8 = 7,
  RT_FLOAT = 8, RT_DOUBLE = 9, RT_STRING = 10, RT_WSTRING = 11, RT_RAW4 = 12, RT_LAST = 17, RT_INVALID = 255
};

/* Size in bytes of a field type; 0 for the strings and for types without
 * a size (0, above 17).  Inline: every field a record set reads asks it. */
inline constexpr signed char kRecordTypeSizes[RT_LAST + 1] = {0, 4, 2, 1, 8, 4, 2, 1, 4, 8, 0, 0, 4, 16, 8, 12, 4, 4};
inline int GetRecordTypeSize(unsigned type) { return type <= RT_LAST ? kRecordTypeSizes[type] : 0; }
/* The data-format code of a pair of version values: 0 for (0x20003, 0),
 * 1 for (0x30000, 0), else 100. */
int GetRecordFormatCode(unsigned versionA, unsigned versionB);

struct ST_RECORD_FIELD {
  unsigned short nId;
  unsigned nFlags;
  unsigned char nType;
  unsigned char nCount;     // array elements, group subfields, subfield bits
  unsigned char nSubTable;  // sub-table index of a child set
  unsigned char nReserved;
  unsigned short nSelector;  // conditional: the selector's field id
  unsigned short nSelValue;  // bits 0..14 value, bit 15 sense
  ST_RECORD_FIELD* pSubfields;  // group: its nCount subfields
};

struct ST_RECORD_SUBTABLE {
  unsigned nOffset;
  unsigned short nKey;
  unsigned nAttributes;
  unsigned char nIndex;
  unsigned char nFieldCount;
  unsigned short nExtra;
  ST_RECORD_FIELD* pFields;
  int nRecordSize;  // −1: variable
};

struct ST_RECORD_TABLE {
  unsigned char nId;
  unsigned nOffset;
  unsigned char nSubTableCount;
  ST_RECORD_SUBTABLE* pSubTables;
  unsigned char nSlot;  // data-file slot, 255 for none
};

struct ST_RECORD_GROUP {
  unsigned char nId;
  unsigned nOffset;
  unsigned char nTableCount;
  ST_RECORD_TABLE* pTables;
};

class CRecordSchema : public CMHeapObject {
 public:
  /* Slot of a table id's data file; 255 for none. */
  static unsigned char SlotOfTable(unsigned tableId);

  CRecordSchema() {}
  ~CRecordSchema();
  CRecordSchema(const CRecordSchema&) = delete;
  CRecordSchema& operator=(const CRecordSchema&) = delete;

  /* Reads the schema from `slot` of the table's current block under a
   * slot guard.  FALSE on any fault (what was read stays until the
   * destructor) and when the schema already holds groups. */
  BOOL Load(CDataFileTable* table, int slot);
  void GetVersion(unsigned& a, unsigned& b) const {
    a = m_nVersionA;
    b = m_nVersionB;
  }
  /* The first table with the id in group and table order, or null. */
  ST_RECORD_TABLE* FindTable(unsigned tableId) const;
  /* A field of the sub-table by id, subfields of groups included, or null. */
  static ST_RECORD_FIELD* FindField(const ST_RECORD_SUBTABLE* sub, unsigned short fieldId);
  /* The largest row of a sub-table's fields (−1 variable), or −2 when a
   * field has an invalid type or an array or plain field has no size. */
  static int ComputeRecordSize(const ST_RECORD_FIELD* fields, int count);

  int GetGroupCount() const { return m_nGroupCount; }
  const ST_RECORD_GROUP* GetGroup(int i) const { return i >= 0 && i < m_nGroupCount ? &m_pGroups[i] : nullptr; }

 private:
  unsigned m_nVersionA = 0;
  unsigned m_nVersionB = 0;
  unsigned char m_nGroupCount = 0;
  ST_RECORD_GROUP* m_pGroups = nullptr;
};

}  // namespace sde

#endif  // SDE_CRECORDSCHEMA_H
