/*
 * CRecordTable.cpp — reading record sets from a table's data file and
 * decoding their rows by field id.
 */
#include "sde/CRecordTable.h"

#include <cstdint>
#include <cstring>

#include "sde/CDataFileTable.h"
#include "sde/CDataStream.h"

namespace sde {

namespace {

// Opens the data file of one schema table, reads blocks of it into streams and decodes the rows.
// CRecordTable makes the stream and attaches it to a CRecordSet; the set walks the sub-table's
// fields in stored order, since a field's place depends on the sizes of those before it. Selector
// fields passed on the way are kept as keys and decide which conditional fields the row has.
// NextRecord moves to the following row, and child sets are cut from the parent's stream. A table
// must be open to read; a CRecordTableHold keeps a slot locked across several opens on one thread.
const unsigned kMaxRange = 0x7FFFFFFFu;

// Relies on RT_UINT32 to RT_INT8 being neighbours in the enumeration; callers name RT_INT64
// separately.
bool IsInteger(int t) { return t >= RT_UINT32 && t <= RT_INT8; }

// Builds the value from the highest byte down, then extends the sign by type: bytes FE FF give -2
// as RT_INT16 and 65534 as RT_UINT16.
int64_t LoadInt(const unsigned char* b, int type) {
  uint64_t u = 0;
  int n = GetRecordTypeSize(type);
  for (int i = n - 1; i >= 0; --i) u = (u << 8) | b[i];
  switch (type) {
    case RT_INT32: return static_cast<int32_t>(static_cast<uint32_t>(u));
    case RT_INT16: return static_cast<int16_t>(static_cast<uint16_t>(u));
    case RT_INT8: return static_cast<int8_t>(static_cast<uint8_t>(u));
    default: return static_cast<int64_t>(u);
  }
}

// Writes the low bytes, so a value too large for the type loses its high part: 300 stored as
// RT_UINT8 becomes 44.
void StoreInt(unsigned char* b, int type, int64_t v) {
  uint64_t u = static_cast<uint64_t>(v);
  int n = GetRecordTypeSize(type);
  for (int i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(u >> (8 * i));
}

/* Truncation toward zero that never leaves the 64-bit range. */
int64_t Truncate(double d) {
  // NaN fails both comparisons and gives 0. The bound lies just under 2^63, about 9.22e18, from
  // where the cast would be undefined.
  if (!(d > -9.2e18 && d < 9.2e18)) return 0;
  return static_cast<int64_t>(d);
}

/* The slots this thread holds open through a CRecordTableHold. */
struct ST_HELD_SLOT {
  const CDataFileTable* pFiles;
  int nSlot;
  int nBlock;
  int nTableId;
  CRecordTable* pTable;
};
const int kMostHeld = 8;
// Per thread, because a slot's mutex is held by the thread that opened the hold; the list itself
// therefore needs no lock.
thread_local ST_HELD_SLOT t_held[kMostHeld];
thread_local int t_nHeld = 0;

bool IsHeld(const CDataFileTable* files, int slot, int block) {
  for (int i = 0; i < t_nHeld; ++i)
    if (t_held[i].pFiles == files && t_held[i].nSlot == slot && t_held[i].nBlock == block) return true;
  return false;
}

}  // namespace

// ---- CRecordTable --------------------------------------------------------

BOOL CRecordTable::Open(int) {
  // m_bOpen is 1 when this table took the lock and 2 when it leans on a hold of the same thread. A
  // table already open keeps its cursor.
  if (m_bOpen) return TRUE;
  CDataFileTable* files = CDataFileTable::GetShared();
  if (!m_pTable || m_pTable->nSlot == 255 || !files) return FALSE;
  if (!files->SetCurrentBlock(m_nBlock)) return FALSE;
  if (IsHeld(files, m_pTable->nSlot, m_nBlock)) {
    // The hold took the slot's mutex and opened its file on this thread.
    m_bOpen = 2;
    m_nCursor = 0;
    m_nOffset = 0;
    return TRUE;
  }
  if (!files->Lock(m_pTable->nSlot, m_nBlock)) return FALSE;
  if (!files->OpenFile(m_pTable->nSlot)) {
    // Without this a failed open would leave the slot locked.
    files->Unlock(m_pTable->nSlot, m_nBlock);
    return FALSE;
  }
  m_bOpen = 1;
  m_nCursor = 0;
  m_nOffset = 0;
  return TRUE;
}

BOOL CRecordTable::Close() {
  if (!m_bOpen) return TRUE;
  // In state 2 the lock belongs to the hold and is left to it.
  if (m_bOpen == 1)
    if (CDataFileTable* files = CDataFileTable::GetShared()) files->Unlock(m_pTable->nSlot, m_nBlock);
  m_bOpen = 0;
  return TRUE;
}

BOOL CRecordTableHold::Open() {
  if (m_bRegistered) {
    // Tables opened since on this thread read the current block.
    CDataFileTable* files = CDataFileTable::GetShared();
    return files && files->SetCurrentBlock(m_table.m_nBlock);
  }
  // At most kMostHeld holds can be registered per thread. The count is tested before the open, so
  // a refusal leaves nothing locked.
  if (t_nHeld >= kMostHeld || !m_table.Open()) return FALSE;
  if (m_table.m_bOpen != 1) {
    // Already held on this thread by an outer hold: nothing to add.
    m_table.Close();
    return TRUE;
  }
  t_held[t_nHeld++] = ST_HELD_SLOT{CDataFileTable::GetShared(), m_table.m_pTable->nSlot, m_table.m_nBlock, m_nTableId,
                                   &m_table};
  m_bRegistered = true;
  return TRUE;
}

void CRecordTableHold::Release() {
  if (!m_bRegistered) return;
  for (int i = t_nHeld - 1; i >= 0; --i)
    if (t_held[i].pTable == &m_table) {
      // The last entry fills the gap: releasing B of A, B, C leaves A, C. The order of the list
      // carries no meaning.
      t_held[i] = t_held[--t_nHeld];
      break;
    }
  // By now the entry has left the list, and Close gives up the lock after that; the other way
  // round, the list would name a slot that is no longer locked.
  m_bRegistered = false;
  m_table.Close();
}

// Gives the hold's own open table, so its sequential cursor is shared by those who fetch it here.
// The requested block is made current first; if that fails the result is null.
CRecordTable* CRecordTableHold::Held(int tableId, int block) {
  CDataFileTable* files = CDataFileTable::GetShared();
  for (int i = 0; i < t_nHeld; ++i)
    if (t_held[i].pFiles == files && t_held[i].nTableId == tableId && t_held[i].nBlock == block)
      return files->SetCurrentBlock(block) ? t_held[i].pTable : nullptr;
  return nullptr;
}

BOOL CRecordTable::CacheFile(unsigned limit) {
  CDataFileTable* files = CDataFileTable::GetShared();
  return m_bOpen && files ? files->CacheFile(m_pTable->nSlot, limit) : FALSE;
}

BOOL CRecordTable::ReleaseCache() {
  CDataFileTable* files = CDataFileTable::GetShared();
  return m_bOpen && files ? files->ReleaseCache(m_pTable->nSlot) : FALSE;
}

int CRecordTable::GetLength() {
  CDataFileTable* files = CDataFileTable::GetShared();
  return m_bOpen && files ? files->GetLength(m_pTable->nSlot) : -1;
}

const unsigned char* CRecordTable::View(unsigned offset, unsigned length) {
  CDataFileTable* files = CDataFileTable::GetShared();
  return m_bOpen && files ? files->View(m_pTable->nSlot, offset, length) : nullptr;
}

// Hands out the file's bytes as an array without a copy. This needs a row size equal to the size
// of the type and a first field of that type, so that values lie end to end: 10 rows of 4 bytes
// are a view of 40 bytes.
const unsigned char* CRecordTable::ViewRecords(unsigned short key, int count, int offset, int type) {
  ST_RECORD_SUBTABLE* sub = FindSub(key);
  const int size = GetRecordTypeSize(type);
  if (!m_bOpen || !sub || size <= 0 || sub->nRecordSize != size || !sub->pFields || sub->nFieldCount == 0 ||
      sub->pFields[0].nType != type || count <= 0 || offset < 0)
    return nullptr;
  // Multiplied in 64 bits, so a large count is refused below and does not wrap.
  const uint64_t bytes = static_cast<uint64_t>(count) * static_cast<unsigned>(size);
  if (bytes > kMaxRange) return nullptr;
  return View(static_cast<unsigned>(offset), static_cast<unsigned>(bytes));
}

// Reads the block whole or not at all; with toEnd a failed read is tried again with what the file
// still has. If 200 bytes from offset 900 cannot be read and the file has 1000, the second try
// takes 100. Callers check that the table is open.
CDataStream* CRecordTable::ReadBlock(unsigned length, unsigned offset, bool toEnd) {
  CDataFileTable* files = CDataFileTable::GetShared();
  if (!files || length == 0 || length > kMaxRange || offset > kMaxRange) return nullptr;
  const int slot = m_pTable->nSlot;
  CMemDataStream* s = new CMemDataStream();
  if (!s) return nullptr;
  if (s->Create(length) && files->Seek(slot, offset) && files->Read(slot, s->GetBuffer(), length)) return s;
  delete s;
  if (!toEnd) return nullptr;
  int fileLength = files->GetLength(slot);
  if (fileLength < 0 || offset >= static_cast<unsigned>(fileLength)) return nullptr;
  unsigned rest = static_cast<unsigned>(fileLength) - offset;
  // A fresh stream, since Create refuses one that already has a buffer.
  s = new CMemDataStream();
  if (!s) return nullptr;
  if (s->Create(rest) && files->Seek(slot, offset) && files->Read(slot, s->GetBuffer(), rest)) return s;
  delete s;
  return nullptr;
}

ST_RECORD_SUBTABLE* CRecordTable::FindSub(unsigned short key) const {
  if (!m_pTable || !m_pTable->pSubTables) return nullptr;
  for (unsigned i = 0; i < m_pTable->nSubTableCount; ++i)
    if (m_pTable->pSubTables[i].nKey == key) return &m_pTable->pSubTables[i];
  return nullptr;
}

// Reads sub-tables in file order from the cursor on. Mode 0 takes one row, 1 takes n rows, 2 takes
// n bytes. Starting at 0 with a skippable 8-byte sub-table ahead of the wanted 12-byte one, mode 0
// reads at offset 8 and leaves the cursor at 2 and the offset at 20.
void CRecordTable::ReadSequential(CRecordSet& out, unsigned short key, int mode, int n) {
  out = CRecordSet();
  if (!m_bOpen || !m_pTable->pSubTables) return;
  // Works on copies: the members change after a successful read, so a failed request leaves the
  // place where it was.
  unsigned c = m_nCursor;
  uint64_t o = m_nOffset;
  while (c < m_pTable->nSubTableCount) {
    ST_RECORD_SUBTABLE& sub = m_pTable->pSubTables[c];
    if (sub.nKey == key) {
      uint64_t bytes = 0;
      if (mode == 0 && sub.nRecordSize > 0) bytes = static_cast<unsigned>(sub.nRecordSize);
      if (mode == 1 && sub.nRecordSize >= 1 && n > 0) bytes = static_cast<uint64_t>(n) * sub.nRecordSize;
      if (mode == 2 && n > 0) bytes = static_cast<unsigned>(n);
      if (bytes == 0 || bytes > kMaxRange || o > kMaxRange) return;
      CDataStream* s = ReadBlock(static_cast<unsigned>(bytes), static_cast<unsigned>(o), false);
      if (!s) return;
      out.Attach(m_pTable, &sub, s);
      m_nCursor = static_cast<unsigned char>(c + 1);
      m_nOffset = static_cast<unsigned>(o + bytes);
      return;
    }
    // Passing a sub-table needs its length without reading it, so it must be fixed as well as
    // skippable; otherwise the result stays empty.
    if (!(sub.nAttributes & RA_SKIPPABLE) || !(sub.nAttributes & RA_FIXED) || sub.nRecordSize <= 0) return;
    o += static_cast<unsigned>(sub.nRecordSize);
    ++c;
  }
}

void CRecordTable::ReadSet(CRecordSet& out, unsigned short key) { ReadSequential(out, key, 0, 1); }
void CRecordTable::ReadSetN(CRecordSet& out, unsigned short key, int n) { ReadSequential(out, key, 1, n); }
void CRecordTable::ReadSetByCount(CRecordSet& out, unsigned short key, int bytes) {
  ReadSequential(out, key, 2, bytes);
}

void CRecordTable::OpenSet(CRecordSet& out, unsigned short key, int count, int offset) {
  out = CRecordSet();
  ST_RECORD_SUBTABLE* sub = FindSub(key);
  if (!m_bOpen || !sub || sub->nRecordSize <= 0 || count <= 0 || offset < 0) return;
  uint64_t bytes = static_cast<uint64_t>(count) * sub->nRecordSize;
  if (bytes > kMaxRange) return;
  // Rows that are not fixed may be shorter than nRecordSize, so the computed length can run past
  // the end of the file; what is left there is then accepted.
  CDataStream* s = ReadBlock(static_cast<unsigned>(bytes), static_cast<unsigned>(offset), !(sub->nAttributes & RA_FIXED));
  if (s) out.Attach(m_pTable, sub, s);
}

void CRecordTable::OpenSetAt(CRecordSet& out, unsigned short key, int length, int offset, BOOL toEnd) {
  out = CRecordSet();
  ST_RECORD_SUBTABLE* sub = FindSub(key);
  // The length is in bytes, so a sub-table without a row size can be opened too.
  if (!m_bOpen || !sub || length <= 0 || offset < 0) return;
  CDataStream* s = ReadBlock(static_cast<unsigned>(length), static_cast<unsigned>(offset), toEnd != 0);
  if (s) out.Attach(m_pTable, sub, s);
}

void CRecordTable::OpenFileSet(CRecordSet& out, unsigned short key, int offset) {
  out = CRecordSet();
  ST_RECORD_SUBTABLE* sub = FindSub(key);
  if (!m_bOpen || !sub || offset < 0) return;
  // Nothing is read yet: fields come from the file as they are asked for, so the set depends on
  // the slot's file, unlike the copies made by ReadBlock.
  CDataStream* s = new CFileDataStream(m_pTable->nSlot, static_cast<unsigned>(offset));
  if (s) out.Attach(m_pTable, sub, s);
}

// Attaches bytes already in memory without a copy. The storage belongs to the caller and must be
// empty, or Borrow refuses it; both the storage and the viewed bytes must outlive the set.
BOOL CRecordTable::OpenSetInPlace(CRecordSet& out, CMemDataStream& storage, unsigned short key, int length,
                                  int offset, BOOL toEnd) {
  out = CRecordSet();
  ST_RECORD_SUBTABLE* sub = FindSub(key);
  CDataFileTable* files = CDataFileTable::GetShared();
  if (!m_bOpen || !sub || !files || length <= 0 || offset < 0) return FALSE;
  unsigned n = static_cast<unsigned>(length);
  const unsigned char* bytes = files->View(m_pTable->nSlot, static_cast<unsigned>(offset), n);
  if (!bytes && toEnd) {
    // The length of what is in memory (GetLength answers for the copy or
    // the mapping; View refuses a file read through its handle).
    const int fileLength = files->GetLength(m_pTable->nSlot);
    if (fileLength > offset) {
      n = static_cast<unsigned>(fileLength - offset);
      bytes = files->View(m_pTable->nSlot, static_cast<unsigned>(offset), n);
    }
  }
  if (!bytes || !storage.Borrow(bytes, n)) return FALSE;
  // The caller's share: the set's release never deletes the storage.
  storage.AddShare();
  out.Attach(m_pTable, sub, &storage);
  return TRUE;
}

// ---- CRecordSet ----------------------------------------------------------

CRecordSet::CRecordSet(const CRecordSet& other)
    : m_pTable(other.m_pTable),
      m_pSub(other.m_pSub),
      m_pStream(other.m_pStream),
      m_pParent(other.m_pParent),
      m_pMem(other.m_pMem),
      m_nCutPos(other.m_nCutPos) {
  // Copies share one stream; the row, cursor and keys of the other set are not taken over.
  if (m_pStream) m_pStream->AddShare();
}

CRecordSet& CRecordSet::operator=(const CRecordSet& other) {
  if (this == &other) return *this;
  // The new share is taken before the old one is released, so a stream common to both sets does
  // not drop to zero in between. Release also puts this set back to row 0, and the other set's
  // position is not copied.
  if (other.m_pStream) other.m_pStream->AddShare();
  Release();
  m_pTable = other.m_pTable;
  m_pSub = other.m_pSub;
  m_pStream = other.m_pStream;
  m_pParent = other.m_pParent;
  m_pMem = other.m_pMem;
  m_nCutPos = other.m_nCutPos;
  return *this;
}

CRecordSet::~CRecordSet() { Release(); }

void CRecordSet::Release() {
  ClearKeys();
  if (m_pStream) CDataStream::ReleaseShare(m_pStream);
  m_pStream = nullptr;
  m_pMem = nullptr;
  m_pTable = nullptr;
  m_pSub = nullptr;
  m_pParent = nullptr;
  m_nCutPos = 0;
  m_nRow = m_nRowOffset = 0;
  m_nCursor = 0;
  m_nFieldOffset = 0;
}

void CRecordSet::Attach(ST_RECORD_TABLE* table, ST_RECORD_SUBTABLE* sub, CDataStream* stream) {
  Release();
  m_pTable = table;
  m_pSub = sub;
  m_pStream = stream;
  // Where this is null, ReadAt and DataSize go through the stream's own calls.
  m_pMem = stream->AsMemory();
  stream->AddShare();
}

// Keys hold for one row. Clearing the masks is enough for the inline slots, since a slot is not
// looked at unless its bit is set.
void CRecordSet::ClearKeys() {
  m_nKeys = 0;
  m_nKeySlotMask = 0;
  m_nKeyedMask = 0;
  if (m_bSpilled) {
    m_keys.Clear();
    m_bSpilled = false;
  }
}

bool CRecordSet::FindKey(unsigned short id, unsigned short& value) const {
  // Probes from the id's home slot and stops at the first free one; keys that found no inline room
  // are in m_keys.
  for (unsigned h = id & (kKeySlots - 1); (m_nKeySlotMask >> h) & 1u; h = (h + 1) & (kKeySlots - 1))
    if (m_aKeyIds[h] == id) {
      value = m_aKeyValues[h];
      return true;
    }
  return m_bSpilled && m_keys.Lookup(id, value);
}

void CRecordSet::AddFieldKey(unsigned short id, unsigned short value) { AddKey(id, value); }

inline void CRecordSet::AddKey(unsigned short id, unsigned short value) {
  // An id already present keeps its first value; without memory the key is
  // missing and its conditional fields read as absent.
  unsigned h = id & (kKeySlots - 1);
  // Leaves h at the free slot where the new key goes.
  for (; (m_nKeySlotMask >> h) & 1u; h = (h + 1) & (kKeySlots - 1))
    if (m_aKeyIds[h] == id) return;
  if (m_nKeys < kInlineKeys) {
    m_nKeySlotMask |= 1u << h;
    m_aKeyIds[h] = id;
    m_aKeyValues[h] = value;
    ++m_nKeys;
    return;
  }
  m_bSpilled = true;
  m_keys.insert(id, value);
}

int CRecordSet::DataSize() const {
  if (m_pMem) return static_cast<int>(m_pMem->Size());
  return m_pStream ? m_pStream->GetSize() : -1;
}

BOOL CRecordSet::IsEOF() const {
  if (!m_pStream) return TRUE;
  int size = DataSize();
  return size < 0 || m_nRowOffset >= size ? TRUE : FALSE;
}

bool CRecordSet::ReadAt(unsigned delta, void* dst, unsigned n) {
  if (!m_pStream) return false;
  // Counted from the current field and summed in 64 bits, so it cannot wrap before the test.
  // Neither cursor nor field offset is moved.
  uint64_t pos = static_cast<uint64_t>(m_nRowOffset) + m_nFieldOffset + delta;
  if (pos > kMaxRange) return false;
  if (m_pMem) {
    // Memory data: the same bounds as Seek and Read, without the calls.
    const unsigned char* at = m_pMem->BytesAt(static_cast<unsigned>(pos), n);
    if (!at || !dst) return false;
    unsigned char* to = static_cast<unsigned char*>(dst);
    if (n <= 8) {
      for (unsigned i = 0; i < n; ++i) to[i] = at[i];
    } else {
      std::memcpy(to, at, n);
    }
    return true;
  }
  return m_pStream->Seek(static_cast<unsigned>(pos)) && m_pStream->Read(dst, n);
}

int CRecordSet::FieldSize(const ST_RECORD_FIELD& f) {
  if ((f.nFlags & RF_VARIABLE) || f.nType == RT_INVALID) return -1;
  int size = GetRecordTypeSize(f.nType);
  if (f.nFlags & RF_ARRAY) return size > 0 ? size * f.nCount : -1;
  if (f.nType == RT_STRING || f.nType == RT_WSTRING) {
    unsigned char n = 0;
    if (!ReadAt(0, &n, 1)) return -1;
    // The length byte counts characters: 5 makes 6 bytes as RT_STRING and 11 as RT_WSTRING.
    return 1 + (f.nType == RT_STRING ? n : 2 * n);
  }
  return size > 0 ? size : -1;
}

// The top bit of nSelValue gives the sense and the rest is compared: 0x8003 means present when the
// key is 3, 0x0003 means present when it is anything else. Without a key for the selector the
// field is absent in both cases.
bool CRecordSet::Present(const ST_RECORD_FIELD& f) const {
  if (!(f.nFlags & RF_CONDITIONAL)) return true;
  unsigned short value;
  if (!FindKey(f.nSelector, value)) return false;
  bool sense = (f.nSelValue & 0x8000) != 0;
  return (value == (f.nSelValue & 0x7FFF)) == sense;
}

bool CRecordSet::StepOver(const ST_RECORD_FIELD& f) {
  int size = FieldSize(f);
  // m_nFieldOffset is kept in 16 bits, so a row cannot be walked beyond 65535 bytes.
  if (size < 0 || m_nFieldOffset + size > 0xFFFF) return false;
  // A field is skipped only when all of it lies in the set's data.
  int total = DataSize();
  if (total >= 0 && static_cast<int64_t>(m_nRowOffset) + m_nFieldOffset + size > total) return false;
  // A selector that is skipped must still leave its key, or the conditional fields after it would
  // read as absent. Groups are left out because ScanGroup has keyed theirs.
  if ((f.nFlags & RF_SELECTOR) && !(f.nFlags & RF_GROUP)) {
    if (size != 1 && size != 2 && size != 4) return false;
    unsigned char b[4] = {};
    if (!ReadAt(0, b, static_cast<unsigned>(size))) return false;
    AddKey(f.nId, static_cast<unsigned short>(b[0] | (b[1] << 8)));
  }
  m_nFieldOffset = static_cast<unsigned short>(m_nFieldOffset + size);
  ++m_nCursor;
  return true;
}

// Reads a unit of 1, 2 or 4 bytes that packs the subfields, the first in the highest bits. False
// means that the group cannot be read; true with hit unset means that the id is not in it. The
// cursor stays on the group for Search to step over.
bool CRecordSet::ScanGroup(const ST_RECORD_FIELD& g, unsigned short id, bool& hit) {
  hit = false;
  const int size = GetRecordTypeSize(g.nType);
  if ((size != 1 && size != 2 && size != 4) || !g.pSubfields) return false;
  const unsigned c = m_nCursor;
  // The offset must match too, as the saved unit was read there.
  const bool known = c < kKeyedGroups && ((m_nKeyedMask >> c) & 1u) && m_aKeyedOffset[c] == m_nFieldOffset;
  uint32_t unit = 0;
  if (known) {
    // Scanned before in this row: its keys are in and its unit is kept;
    // an id none of its subfields has is told at once.
    if (!((m_aKeyedIds[c] >> (id & 63)) & 1u)) return true;
    unit = m_aKeyedUnit[c];
  } else {
    unsigned char b[4] = {};
    if (!ReadAt(0, b, static_cast<unsigned>(size))) return false;
    unit = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    // Every selector of the group is keyed at the first scan (a key keeps
    // its first value, so later scans would add the same ones).
    uint32_t v = unit << (32 - 8 * size);
    uint64_t ids = 0;
    for (unsigned k = 0; k < g.nCount; ++k) {
      const ST_RECORD_FIELD& sf = g.pSubfields[k];
      const unsigned w = sf.nCount;
      // Widths 0 and 32 are set apart because shifting a 32-bit value by 32 is undefined.
      const uint32_t value = w == 0 ? 0 : (w >= 32 ? v : v >> (32 - w));
      v = w >= 32 ? 0 : v << w;
      // Ids that are 64 apart, such as 5 and 69, share a bit. A clear bit rules an id out, while a
      // set bit is no more than a possible match that the last loop settles.
      ids |= uint64_t{1} << (sf.nId & 63);
      if (sf.nFlags & RF_SELECTOR) AddKey(sf.nId, static_cast<unsigned short>(value));
    }
    if (c < kKeyedGroups) {
      m_nKeyedMask |= 1u << c;
      m_aKeyedOffset[c] = m_nFieldOffset;
      m_aKeyedUnit[c] = unit;
      m_aKeyedIds[c] = ids;
    }
  }
  // Moves the unit to the top of 32 bits, from where the subfields are taken in turn. A one-byte
  // unit 0xA3 with widths 3 and 5: 0xA3000000 >> 29 gives 5, the shift left by 3 leaves
  // 0x18000000, and >> 27 gives 3.
  uint32_t v = unit << (32 - 8 * size);
  for (unsigned k = 0; k < g.nCount; ++k) {
    const ST_RECORD_FIELD& sf = g.pSubfields[k];
    const unsigned w = sf.nCount;
    if (sf.nId == id) {
      m_nBits = w == 0 ? 0 : (w >= 32 ? v : v >> (32 - w));
      hit = true;
      return true;
    }
    v = w >= 32 ? 0 : v << w;
  }
  return true;
}

// Walks on from the cursor. Returns 1 with the cursor on the field, 2 for a subfield whose value
// is in m_nBits, 3 when the sub-table has the field but this row does not, and 0 when the end was
// reached or a field could not be passed.
int CRecordSet::Search(unsigned short id, const ST_RECORD_FIELD*& found) {
  if (!m_pSub || !m_pSub->pFields) return 0;
  const ST_RECORD_FIELD* const fields = m_pSub->pFields;
  const unsigned count = m_pSub->nFieldCount;
  while (m_nCursor < count) {
    const ST_RECORD_FIELD& d = fields[m_nCursor];
    // Presence is asked once per field and step.
    const bool present = Present(d);
    if (d.nId == id) {
      found = &d;
      if (present) return 1;
      // An absent field takes no bytes, so the cursor moves and the offset does not.
      ++m_nCursor;
      return 3;
    }
    if (!present) {
      ++m_nCursor;
      continue;
    }
    if (d.nFlags & RF_GROUP) {
      bool hit = false;
      if (!ScanGroup(d, id, hit)) return 0;
      if (hit) {
        found = &d;
        // The cursor stays on the group, so its other subfields can be asked for next in whatever
        // order.
        return 2;
      }
    }
    if (!StepOver(d)) return 0;
  }
  return 0;
}

// Fields asked for in stored order are found in one pass; an earlier one costs a second search
// from the start of the row. The keys survive this rewind.
int CRecordSet::Locate(unsigned short id, const ST_RECORD_FIELD*& found) {
  int r = Search(id, found);
  if (r) return r;
  m_nCursor = 0;
  m_nFieldOffset = 0;
  return Search(id, found);
}

// Converts in place, so the buffer needs room for the larger of the two types.
bool CRecordSet::Convert(void* value, int from, int to) {
  unsigned char* b = static_cast<unsigned char*>(value);
  if (from == to) return true;
  if ((IsInteger(from) || from == RT_INT64) && (IsInteger(to) || to == RT_INT64)) {
    StoreInt(b, to, LoadInt(b, from));
    return true;
  }
  if ((IsInteger(from) || from == RT_INT64) && (to == RT_FLOAT || to == RT_DOUBLE)) {
    int64_t v = LoadInt(b, from);
    if (to == RT_FLOAT) {
      float f = static_cast<float>(v);
      std::memcpy(b, &f, 4);
    } else {
      double d = static_cast<double>(v);
      std::memcpy(b, &d, 8);
    }
    return true;
  }
  if (from == RT_FLOAT || from == RT_DOUBLE) {
    double d;
    if (from == RT_FLOAT) {
      float f;
      std::memcpy(&f, b, 4);
      d = f;
    } else {
      std::memcpy(&d, b, 8);
    }
    if (to == RT_FLOAT) {
      float f = static_cast<float>(d);
      std::memcpy(b, &f, 4);
      return true;
    }
    if (to == RT_DOUBLE) {
      std::memcpy(b, &d, 8);
      return true;
    }
    if (IsInteger(to) || to == RT_INT64) {
      int64_t v = Truncate(d);
      // Unsigned targets keep the low bits of the whole number: -1.0 becomes 65535 as RT_UINT16
      // and 300.7 becomes 44 as RT_UINT8.
      if (to == RT_UINT32 || to == RT_UINT16 || to == RT_UINT8) v = static_cast<uint32_t>(v);
      else if (to != RT_INT64) v = static_cast<int32_t>(v);
      StoreInt(b, to, v);
      return true;
    }
    return false;
  }
  // Four raw bytes and an unsigned 32-bit value are the same bytes.
  return (from == RT_UINT32 && to == RT_RAW4) || (from == RT_RAW4 && to == RT_UINT32);
}

// width is the room at out in bytes, type the wanted form of the value. For a subfield of a group
// the bits are written low byte first with zeros above them, and type is not looked at.
BOOL CRecordSet::GetIntField(unsigned short id, void* out, int width, int type) {
  if (!out || (width != 1 && width != 2 && width != 4 && width != 8)) return FALSE;
  const ST_RECORD_FIELD* f = nullptr;
  int r = Locate(id, f);
  if (r == 2) {
    if (width == 8) return FALSE;
    for (int i = 0; i < width; ++i) static_cast<unsigned char*>(out)[i] = static_cast<unsigned char>(m_nBits >> (8 * i));
    return TRUE;
  }
  if (r != 1) return FALSE;
  return ReadInt(*f, out, width, type) ? TRUE : FALSE;
}

// Expects the cursor on the field, as Locate leaves it after returning 1. Success moves past the
// field; failure stays on it, so it can be asked for again with another type.
bool CRecordSet::ReadInt(const ST_RECORD_FIELD& field, void* out, int width, int type) {
  const ST_RECORD_FIELD* const f = &field;
  if (f->nFlags & RF_ARRAY) return false;
  const int resultSize = GetRecordTypeSize(type);
  const unsigned from = f->nType;
  if (m_pMem && !(f->nFlags & RF_VARIABLE) && IsInteger(from) && from != RT_INT64 &&
      (IsInteger(type) || (from == RT_UINT32 && type == RT_RAW4))) {
    // An integer of up to 4 bytes in memory, read and widened in place:
    // the bounds, the key and the result of the general path below.
    const int size = GetRecordTypeSize(from);
    // The stored size must fit width as well as the result, so a 4-byte field is not narrowed into
    // 2 bytes of room.
    if (size > width || resultSize <= 0 || resultSize > width) return false;
    const uint64_t pos = static_cast<uint64_t>(m_nRowOffset) + m_nFieldOffset;
    const unsigned char* at = pos > kMaxRange ? nullptr : m_pMem->BytesAt(static_cast<unsigned>(pos), size);
    if (!at) return false;
    uint32_t u = at[0];
    if (size > 1) u |= at[1] << 8;
    if (size > 2) u |= (at[2] << 16) | (static_cast<uint32_t>(at[3]) << 24);
    if (f->nFlags & RF_SELECTOR) AddKey(f->nId, static_cast<unsigned short>(u));
    int64_t v = u;
    if (from == RT_INT32) v = static_cast<int32_t>(u);
    else if (from == RT_INT16) v = static_cast<int16_t>(static_cast<uint16_t>(u));
    else if (from == RT_INT8) v = static_cast<int8_t>(static_cast<uint8_t>(u));
    unsigned char* to = static_cast<unsigned char*>(out);
    // The high bytes come from the sign-extended value: an RT_INT8 of 0xFE read as RT_INT32 gives
    // FE FF FF FF.
    for (int i = 0; i < resultSize; ++i) to[i] = static_cast<unsigned char>(static_cast<uint64_t>(v) >> (8 * i));
    m_nFieldOffset = static_cast<unsigned short>(m_nFieldOffset + size);
    ++m_nCursor;
    return true;
  }
  int size = FieldSize(*f);
  if (size <= 0 || size > width || size > 8 || resultSize <= 0 || resultSize > width) return false;
  unsigned char b[8] = {};
  if (!ReadAt(0, b, static_cast<unsigned>(size))) return false;
  if (f->nFlags & RF_SELECTOR) {
    if (size != 1 && size != 2 && size != 4) return false;
    // Keyed before the conversion, so the selector counts for later fields even if the requested
    // type is refused.
    AddKey(f->nId, static_cast<unsigned short>(b[0] | (b[1] << 8)));
  }
  if (f->nType != type && !Convert(b, f->nType, type)) return false;
  std::memcpy(out, b, static_cast<size_t>(resultSize));
  m_nFieldOffset = static_cast<unsigned short>(m_nFieldOffset + size);
  ++m_nCursor;
  return true;
}

// Gives a zero-terminated copy that the caller must free with EngineHeapFree; length leaves out
// the terminator. An empty string still gets a buffer. On failure length and text are left as they
// were.
BOOL CRecordSet::GetStringField(unsigned short id, int& length, char*& text) {
  const ST_RECORD_FIELD* f = nullptr;
  if (Locate(id, f) != 1 || f->nType != RT_STRING) return FALSE;
  unsigned char n = 0;
  if (!ReadAt(0, &n, 1)) return FALSE;
  char* s = static_cast<char*>(EngineHeapAlloc(n + 1u));
  if (!s) return FALSE;
  if (n && !ReadAt(1, s, n)) {
    EngineHeapFree(s);
    return FALSE;
  }
  s[n] = '\0';
  length = n;
  text = s;
  m_nFieldOffset = static_cast<unsigned short>(m_nFieldOffset + n + 1);
  ++m_nCursor;
  return TRUE;
}

// Works like GetStringField, but length counts 16-bit units, so the field takes 1 + 2 * n bytes.
BOOL CRecordSet::GetWStringField(unsigned short id, int& length, unsigned short*& text) {
  const ST_RECORD_FIELD* f = nullptr;
  if (Locate(id, f) != 1 || f->nType != RT_WSTRING) return FALSE;
  unsigned char n = 0;
  if (!ReadAt(0, &n, 1)) return FALSE;
  // Room for the longest string, 255 units of 2 bytes.
  unsigned char raw[510];
  unsigned short* s = static_cast<unsigned short*>(EngineHeapAlloc((n + 1u) * sizeof(unsigned short)));
  if (!s) return FALSE;
  if (n && !ReadAt(1, raw, 2u * n)) {
    EngineHeapFree(s);
    return FALSE;
  }
  for (unsigned i = 0; i < n; ++i) s[i] = static_cast<unsigned short>(raw[2 * i] | (raw[2 * i + 1] << 8));
  s[n] = 0;
  length = n;
  text = s;
  m_nFieldOffset = static_cast<unsigned short>(m_nFieldOffset + 2 * n + 1);
  ++m_nCursor;
  return TRUE;
}

BOOL CRecordSet::NextRecord() {
  if (!m_pSub) return FALSE;
  const ST_RECORD_FIELD* f = nullptr;
  // Walks over the fields not read yet, because the length of the row is known once its last field
  // has been passed.
  Search(0, f);
  // A walk that stops at a field with id 0 or at a variable one is not taken as damage.
  if (m_pSub->pFields && m_nCursor < m_pSub->nFieldCount) {
    const ST_RECORD_FIELD& stop = m_pSub->pFields[m_nCursor];
    if (stop.nId != 0 && !(stop.nFlags & RF_VARIABLE)) {
      // The row's data ends inside a field: the rest of the set is damaged.
      // Moving to the end keeps a reader's row loop from spinning in place.
      int size = m_pStream ? m_pStream->GetSize() : 0;
      m_nRowOffset = size > m_nRowOffset ? size : m_nRowOffset;
      m_nCursor = 0;
      m_nFieldOffset = 0;
      ClearKeys();
      return FALSE;
    }
  }
  // The next row starts where the fields ended: a row at 20 whose fields take 12 bytes is followed
  // by one at 32. TRUE does not promise that a row is there; IsEOF tells.
  m_nRowOffset += m_nFieldOffset;
  ++m_nRow;
  m_nCursor = 0;
  m_nFieldOffset = 0;
  ClearKeys();
  return TRUE;
}

// Finds the row by multiplication, which needs rows of one fixed size: row 5 of 12-byte rows lies
// at 60. The row is not compared with the size of the data, so IsEOF must be asked afterwards.
BOOL CRecordSet::MoveTo(int row) {
  if (!m_pSub || !(m_pSub->nAttributes & RA_FIXED) || m_pSub->nRecordSize <= 0 || row < 0) return FALSE;
  int64_t offset = static_cast<int64_t>(row) * m_pSub->nRecordSize;
  if (offset > static_cast<int64_t>(kMaxRange)) return FALSE;
  m_nRowOffset = static_cast<int>(offset);
  m_nRow = row;
  m_nCursor = 0;
  m_nFieldOffset = 0;
  ClearKeys();
  return TRUE;
}

BOOL CRecordSet::Reset() {
  m_nRow = m_nRowOffset = 0;
  m_nCursor = 0;
  m_nFieldOffset = 0;
  ClearKeys();
  return TRUE;
}

// Adds the row and field offsets to the stream's base; a stream that reports a negative base gives
// -1.
int CRecordSet::GetFileOffset() const {
  if (!m_pStream) return -1;
  int base = m_pStream->GetFileOffset();
  return base < 0 ? -1 : base + m_nRowOffset + m_nFieldOffset;
}

BOOL CRecordSet::GetIntArrayField(unsigned short id, void* out, int elementType, int n) {
  const ST_RECORD_FIELD* f = nullptr;
  if (!out || n <= 0 || Locate(id, f) != 1) return FALSE;
  const int es = GetRecordTypeSize(elementType);
  const int ss = GetRecordTypeSize(f->nType);
  const int size = FieldSize(*f);
  if (es <= 0 || size < 0 || static_cast<int64_t>(size) > static_cast<int64_t>(n) * es) return FALSE;
  if (f->nType == elementType) {
    if (size && !ReadAt(0, out, static_cast<unsigned>(size))) return FALSE;
  } else {
    if (ss <= 0 || size % ss) return FALSE;
    // The stored elements are read whole first, so narrowing and widening
    // never overwrite an element before it is converted.
    unsigned char stored[255 * 16];
    if (size > static_cast<int>(sizeof stored) || (size && !ReadAt(0, stored, static_cast<unsigned>(size)))) return FALSE;
    for (int k = 0; k < size / ss; ++k) {
      unsigned char b[8] = {};
      std::memcpy(b, stored + k * ss, static_cast<size_t>(ss));
      if (!Convert(b, f->nType, elementType)) return FALSE;
      std::memcpy(static_cast<unsigned char*>(out) + k * es, b, static_cast<size_t>(es));
    }
  }
  m_nFieldOffset = static_cast<unsigned short>(m_nFieldOffset + size);
  ++m_nCursor;
  return TRUE;
}

// nSubTable was read from the schema file, so it is checked against the table before it is used as
// an index.
ST_RECORD_SUBTABLE* CRecordSet::SubTableOf(const ST_RECORD_FIELD& f) const {
  if (!m_pTable || !m_pTable->pSubTables || f.nSubTable >= m_pTable->nSubTableCount) return nullptr;
  return &m_pTable->pSubTables[f.nSubTable];
}

// Cuts the child at the current field without moving this set. The child keeps a plain pointer to
// this set and the cut position for EndSubSet, so this set must still exist at that call.
bool CRecordSet::CutChild(CRecordSet& out, ST_RECORD_SUBTABLE* sub, unsigned length) {
  if (!sub || !m_pStream) return false;
  uint64_t pos = static_cast<uint64_t>(m_nRowOffset) + m_nFieldOffset;
  if (pos > kMaxRange) return false;
  CDataStream* child = m_pStream->SubStream(static_cast<unsigned>(pos), length);
  if (!child) return false;
  out.Attach(m_pTable, sub, child);
  out.m_pParent = this;
  out.m_nCutPos = static_cast<unsigned>(pos);
  return true;
}

void CRecordSet::GetArraySet(CRecordSet& out, unsigned short id, int n) {
  out = CRecordSet();
  const ST_RECORD_FIELD* f = nullptr;
  if (n <= 0 || Locate(id, f) != 1) return;
  ST_RECORD_SUBTABLE* sub = SubTableOf(*f);
  // A sub-table without a row size gives no array.
  if (!sub || sub->nRecordSize <= 0) return;
  // Three rows of 8 bytes make a field of 24 bytes, and the offset moves on by that much.
  int64_t bytes = static_cast<int64_t>(n) * sub->nRecordSize;
  if (m_nFieldOffset + bytes > 0xFFFF || !CutChild(out, sub, static_cast<unsigned>(bytes))) return;
  m_nFieldOffset = static_cast<unsigned short>(m_nFieldOffset + bytes);
  ++m_nCursor;
}

// The caller supplies the length in bytes. The offset moves past the field here, so reading on in
// this set needs no EndSubSet on the child.
void CRecordSet::GetBlobSet(CRecordSet& out, unsigned short id, int bytes) {
  out = CRecordSet();
  const ST_RECORD_FIELD* f = nullptr;
  if (bytes <= 0 || Locate(id, f) != 1) return;
  if (m_nFieldOffset + static_cast<int64_t>(bytes) > 0xFFFF) return;
  if (!CutChild(out, SubTableOf(*f), static_cast<unsigned>(bytes))) return;
  m_nFieldOffset = static_cast<unsigned short>(m_nFieldOffset + bytes);
  ++m_nCursor;
}

// Serves children whose length is not known yet: the cursor passes the field but the offset stays
// at its start. Read the child and call its EndSubSet before reading on in this set, or the
// following fields are taken from the child's bytes.
void CRecordSet::GetSubSet(CRecordSet& out, unsigned short id) {
  out = CRecordSet();
  const ST_RECORD_FIELD* f = nullptr;
  if (Locate(id, f) != 1) return;
  if (!CutChild(out, SubTableOf(*f), CDataStream::kToEnd)) return;
  ++m_nCursor;
}

BOOL CRecordSet::EndSubSet() {
  if (!m_pStream) return FALSE;
  uint64_t consumed = static_cast<uint64_t>(m_nRowOffset) + m_nFieldOffset;
  // Also ends the child's data at what has been consumed. A memory stream that was not cut from
  // another refuses this, and the call fails.
  if (consumed > kMaxRange || !m_pStream->SetLength(static_cast<unsigned>(consumed))) return FALSE;
  if (m_pParent) {
    // Turns the stream position back into a row position: a child cut at 120 from a parent row at
    // 100, with 30 bytes consumed, ends at 50 in that row. The parent must still be on the row
    // from which the child was cut.
    int64_t end = static_cast<int64_t>(m_nCutPos) + static_cast<int64_t>(consumed) - m_pParent->m_nRowOffset;
    if (end < 0 || end > 0xFFFF) return FALSE;
    m_pParent->m_nFieldOffset = static_cast<unsigned short>(end);
  }
  return TRUE;
}

// The field of this set names the sub-table, while the bytes come from the source set, with offset
// counted from the start of its stream. Neither set moves its cursor.
void CRecordSet::GetChildSet(CRecordSet& out, unsigned short id, int offset, const CRecordSet& source) {
  // Built apart and assigned at the end, so out may be the source set itself, whose stream is
  // still needed for the cut.
  CRecordSet result;
  const ST_RECORD_FIELD* f = CRecordSchema::FindField(m_pSub, id);
  ST_RECORD_SUBTABLE* sub = f ? SubTableOf(*f) : nullptr;
  if (sub && source.m_pStream && offset >= 0) {
    CDataStream* child = source.m_pStream->SubStream(static_cast<unsigned>(offset), CDataStream::kToEnd);
    if (child) {
      result.Attach(m_pTable, sub, child);
      result.m_pParent = this;
      result.m_nCutPos = static_cast<unsigned>(offset);
    }
  }
  out = result;
}

// Picks the sub-table by key instead of by field, and counts offset from the start of this set's
// stream, not from the current row.
void CRecordSet::GetLinkedSet(CRecordSet& out, unsigned short key, int offset) {
  CRecordSet result;
  ST_RECORD_SUBTABLE* sub = nullptr;
  for (unsigned i = 0; m_pTable && m_pTable->pSubTables && i < m_pTable->nSubTableCount && !sub; ++i)
    if (m_pTable->pSubTables[i].nKey == key) sub = &m_pTable->pSubTables[i];
  if (sub && m_pStream && offset >= 0) {
    CDataStream* child = m_pStream->SubStream(static_cast<unsigned>(offset), CDataStream::kToEnd);
    if (child) {
      result.Attach(m_pTable, sub, child);
      result.m_pParent = this;
      result.m_nCutPos = static_cast<unsigned>(offset);
    }
  }
  out = result;
}

// Copies the whole data of the set whatever the current row is, or nothing if capacity is too
// small. The type is compared with the first field alone.
BOOL CRecordSet::ReadRawField(int type, void* buffer, unsigned capacity) {
  if (!m_pStream || !buffer || !m_pSub || !m_pSub->pFields || m_pSub->nFieldCount == 0) return FALSE;
  if (m_pSub->pFields[0].nType != type) return FALSE;
  unsigned char* data = m_pStream->GetBuffer();
  int size = DataSize();
  if (!data || size < 0 || static_cast<unsigned>(size) > capacity) return FALSE;
  std::memcpy(buffer, data, static_cast<size_t>(size));
  return TRUE;
}

void* CRecordSet::GetFieldData(int type, int& count) {
  if (m_pParent || !m_pStream || !m_pSub || !m_pSub->pFields || m_pSub->nFieldCount == 0) return nullptr;
  if (m_pSub->pFields[0].nType != type || m_pSub->nRecordSize <= 0) return nullptr;
  // Taken before GetData, whose Detach sets the size to zero. With 40 bytes and 4-byte rows, count
  // becomes 10.
  const int size = m_pStream->GetSize();
  void* data = GetData();
  if (data) count = size / m_pSub->nRecordSize;
  return data;
}

// Passes the buffer to the caller, who must free it with EngineHeapFree. The set is left without
// data, so IsEOF answers TRUE. Borrowed and cut streams give null.
void* CRecordSet::GetData() {
  // Only a buffer the stream owns can be handed over.
  if (m_pParent || !m_pStream || m_pStream->GetParent()) return nullptr;
  // Fetched first, as Detach clears the stream's pointer.
  unsigned char* data = m_pStream->GetBuffer();
  if (!data || !m_pStream->Detach()) return nullptr;
  return data;
}

}  // namespace sde
