/*
 * CPoiObject.cpp — decoding POI records and the lazy name, initials and
 * phone loads; see CPoiObject.h.
 */
#include "search/results/CPoiObject.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "sde/CDataStream.h"
#include "sde/CRecordDataMng.h"
#include "sde/CRecordTable.h"
#include "search/data/CQueryDataMng.h"
#include "search/queries/PoiRecord16.h"

namespace sde {

// Decodes one POI record into fields, from a record set, a byte block, a table offset or an
// already decoded record, and loads name, initials and phone text only when asked. Decoding binds
// the object to its data manager and that manager's open count, because the record keeps offsets
// that the later loads resolve; once the manager has reopened, texts not yet loaded can no longer
// be read. Data version 0 has its own fields and its own type and icon numbering. The match
// methods load the name first, then mark characters by position, by the key's characters or by
// counting initials.
std::atomic<CQueryDataMng*> CPoiObject::ms_pQueryDataMng{nullptr};

namespace {

bool U32(CRecordSet& s, unsigned short id, int width, int type, uint32_t& out) {
  uint32_t v = 0;
  if (!s.GetIntField(id, &v, width, type)) return false;
  out = width == 2 ? (v & 0xFFFFu) : v;
  return true;
}
bool U16(CRecordSet& s, unsigned short id, uint32_t& out) { return U32(s, id, 2, RT_UINT16, out); }
bool U32(CRecordSet& s, unsigned short id, uint32_t& out) { return U32(s, id, 4, RT_UINT32, out); }
bool I32(CRecordSet& s, unsigned short id, int32_t& out) {
  int32_t v = 0;
  if (!s.GetIntField(id, &v, 4, RT_INT32)) return false;
  out = v;
  return true;
}

/* A wide copy of n UTF-16 units (engine heap), or null. */
wchar_t* WideCopy(const unsigned short* units, int n) {
  wchar_t* out = static_cast<wchar_t*>(EngineHeapAlloc((static_cast<size_t>(n) + 1) * sizeof(wchar_t)));
  if (!out) return nullptr;
  for (int i = 0; i < n; ++i) out[i] = units[i];
  out[n] = L'\0';
  return out;
}

/* Little-endian reads from a block, each checked before it is made. */
struct BlockReader {
  const unsigned char* data;
  uint32_t length;
  // Refers to the caller's cursor, so a successful read moves it on and a failed one leaves it
  // where it was.
  uint32_t& cursor;
  // Compares n with what is left instead of adding it to cursor, where the sum could wrap; a
  // cursor past the end is refused first because length - cursor would wrap as well.
  bool Has(uint32_t n) const { return cursor <= length && n <= length - cursor; }
  bool Read(uint32_t& out, uint32_t n) {
    if (!Has(n)) return false;
    out = 0;
    for (uint32_t i = 0; i < n; ++i) out |= static_cast<uint32_t>(data[cursor + i]) << (8 * i);
    cursor += n;
    return true;
  }
};

/* A letter that gives an initial as the compiler takes them: A-Z, a-z and
 * the accented letters of Latin-1 and Latin Extended-A (Ö gives O). */
bool IsLatinLetter(wchar_t c) {
  if ((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z')) return true;
  // 0xD7 and 0xF7 are the multiplication and division signs, which lie among the Latin-1 letters.
  return c >= 0xC0 && c <= 0x17F && c != 0xD7 && c != 0xF7;
}

/* The one name whose initials do not follow the marking rule: the
 * positions of its first nine initials. */
struct ST_InitialsException {
  const wchar_t* name;
  uint8_t positions[9];
};
// The marking rule would take an initial at the e after the apostrophe, position 2, and none at
// the second Zha, position 9; the listed positions do the reverse.
const ST_InitialsException kInitialsExceptions[] = {
    {L"C'est ZhaZha\u5DE7\u514B\u529B\u5C0F\u9152\u9986", {0, 6, 9, 12, 13, 14, 15, 16, 17}}};

}  // namespace

CPoiObject::~CPoiObject() { FreeBuffers(); }

// Clears the pointers so that a second call frees nothing twice, but leaves lengths and counts; a
// caller that keeps the object sets those itself.
void CPoiObject::FreeBuffers() {
  EngineHeapFree(m_pName);
  EngineHeapFree(m_pPinyin);
  EngineHeapFree(m_pAddress);
  EngineHeapFree(m_pChildren);
  EngineHeapFree(m_pPhone);
  m_pName = nullptr;
  m_pPinyin = nullptr;
  m_pAddress = nullptr;
  m_pChildren = nullptr;
  m_pPhone = nullptr;
}

void CPoiObject::TakeFrom(CPoiObject& other) {
  if (&other == this) return;
  FreeBuffers();
  CNameMatchVec dropped;
  // The first swap empties m_match, so the second hands other an empty vector; the old marks are
  // freed with dropped.
  m_match.Swap(dropped);
  m_match.Swap(other.m_match);
  m_nFlags = other.m_nFlags;
  m_nNameLen = other.m_nNameLen;
  m_nDirPos = other.m_nDirPos;
  m_nArea = other.m_nArea;
  m_nValue = other.m_nValue;
  m_segment = other.m_segment;
  m_nIcon = other.m_nIcon;
  m_nClass = other.m_nClass;
  m_nJpStart = other.m_nJpStart;
  m_nChildCount = other.m_nChildCount;
  m_pChildren = other.m_pChildren;
  m_nNameOffset = other.m_nNameOffset;
  m_pName = other.m_pName;
  m_nPinyinLen = other.m_nPinyinLen;
  m_nAddressLen = other.m_nAddressLen;
  m_nInitialsOffset = other.m_nInitialsOffset;
  m_pPinyin = other.m_pPinyin;
  m_pAddress = other.m_pAddress;
  m_nPhone = other.m_nPhone;
  m_pPhone = other.m_pPhone;
  m_pt = other.m_pt;
  m_nBlockId = other.m_nBlockId;
  m_pMng = other.m_pMng;
  m_nOpenCount = other.m_nOpenCount;
  m_nDataVersion = other.m_nDataVersion;
  // Both objects point at the same buffers here; without these nulls each destructor would free
  // them.
  other.m_pChildren = nullptr;
  other.m_pName = nullptr;
  other.m_pPinyin = nullptr;
  other.m_pAddress = nullptr;
  other.m_pPhone = nullptr;
  other.ResetFields();
}

// Restores the no-record values but touches no buffer pointer, so buffers must have been freed or
// handed over before.
void CPoiObject::ResetFields() {
  m_nFlags = 0;
  m_nNameLen = 0;
  m_nDirPos = 0xFFFF;
  m_nArea = 0;
  m_nValue = 0;
  m_segment.SetInvalid();
  m_nIcon = 0x7FFF;
  m_nClass = CLASS_NONE;
  m_nJpStart = 0;
  m_nChildCount = 0;
  m_nNameOffset = 0xFFFFFFFFu;
  m_nPinyinLen = 0;
  m_nAddressLen = 0;
  m_nInitialsOffset = 0xFFFFFFFFu;
  m_nPhone = 0;
  m_pt = ST_GEO_PTXY{0, 0};
  m_nBlockId = -1;
  m_pMng = nullptr;
  m_nOpenCount = 0;
  m_nDataVersion = -1;
}

CQueryDataMng* CPoiObject::Mng() const {
  // An unbound object uses the shared manager; a bound one gets its own or null and does not fall
  // back to the shared one.
  if (!m_pMng) return ms_pQueryDataMng.load();
  // The record's offsets mean nothing in data opened since.
  return m_pMng->GetOpenCount() == m_nOpenCount ? m_pMng : nullptr;
}

void CPoiObject::Bind(CQueryDataMng* mng) {
  m_pMng = mng;
  m_nOpenCount = mng->GetOpenCount();
  m_nDataVersion = mng->GetDataVersion();
}

int CPoiObject::DataVersion() const {
  // The version noted at Bind still tells how the fields are to be read after the manager has
  // opened other data.
  if (m_pMng) return m_nDataVersion;
  CQueryDataMng* mng = ms_pQueryDataMng.load();
  return mng ? mng->GetDataVersion() : -1;
}

bool CPoiObject::IsOldFormat() const { return DataVersion() == 0; }

const ST_BreadthDirEntry* CPoiObject::BlockRecord(CQueryDataMng* mng) const {
  const ST_BreadthDirEntry* dir = mng ? mng->GetBreadthDir() : nullptr;
  const ST_PoiHeader* header = mng ? mng->GetPoiHeader() : nullptr;
  if (!dir || !header || m_nDirPos >= header->nBreadthCount) return nullptr;
  return &dir[m_nDirPos];
}

// ---- record-set form -------------------------------------------------------

bool CPoiObject::ReadSegment(CRecordSet& set, CQueryDataMng* mng) {
  uint32_t v = 0;
  if (U16(set, 10043, v)) {
    // 0xFFFF means no segment: m_segment keeps its value and the read still succeeds.
    if (v != 0xFFFF) {
      const ST_BreadthDirEntry* block = BlockRecord(mng);
      if (!block) return false;
      // The block's breadth id fills the low 17 bits and the record's number the bits above: id 5
      // with v 3 gives 3 * 131072 + 5 = 393221.
      m_segment.nValue = (block->nBreadthId & 0x1FFFFu) + (v << 17);
    }
    return true;
  }
  uint32_t whole = 0;
  if (!set.GetIntField(10044, &whole, 4, RT_RAW4)) return false;
  m_segment.nValue = whole;
  return true;
}

bool CPoiObject::ReadPosition(CRecordSet& set, CQueryDataMng* mng) {
  uint32_t dx = 0, dy = 0;
  // A record with field 10049 gives its position as unsigned steps from the block's base: base
  // 953000 and dx 250 give 953250. Without it the full coordinates are read.
  if (U16(set, 10049, dx)) {
    const ST_BreadthDirEntry* block = BlockRecord(mng);
    if (!block || !U16(set, 10050, dy)) return false;
    m_pt.x = block->nBaseX + static_cast<int32_t>(dx);
    m_pt.y = block->nBaseY + static_cast<int32_t>(dy);
    return true;
  }
  return I32(set, 10051, m_pt.x) && I32(set, 10052, m_pt.y);
}

bool CPoiObject::ReadChildren(CRecordSet& set, uint32_t count) {
  m_nChildCount = 0;
  if (count == 0) return true;
  CRecordSet children;
  set.GetArraySet(children, 10055, static_cast<int>(count));
  if (children.IsEmpty()) return false;
  uint32_t* offsets = static_cast<uint32_t*>(EngineHeapAlloc(sizeof(uint32_t) * count));
  if (!offsets) return false;
  if (!children.ReadRawField(RT_UINT32, offsets, 4 * count)) {
    EngineHeapFree(offsets);
    return false;
  }
  // The former array is freed only now that the new one has been read in full.
  EngineHeapFree(m_pChildren);
  m_pChildren = offsets;
  m_nChildCount = static_cast<uint16_t>(count);
  return true;
}

bool CPoiObject::LoadPoiData(CRecordSet& set, CQueryDataMng* mng) {
  if (!mng || set.IsEmpty()) return false;
  Bind(mng);
  return mng->GetDataVersion() == 0 ? LoadOld(set, mng) : LoadIndexed(set, mng);
}

bool CPoiObject::LoadIndexed(CRecordSet& set, CQueryDataMng* mng) {
  uint32_t local = 0, v = 0;
  if (!U32(set, 10059, 4, RT_UINT32, local) || !U32(set, 10039, v)) return false;
  // Field 10039 goes into the top 10 bits and 10040 into the low 22: 10 and 1203 give 10 * 4194304
  // + 1203 = 41944243. GetFullPhone takes the top part out again.
  m_nArea = (v & 0x3FFu) << 22;
  if (!U32(set, 10040, v)) return false;
  m_nArea |= v & 0x3FFFFFu;
  if (!U16(set, 10041, v)) return false;
  m_nDirPos = static_cast<uint16_t>(v);
  if (U32(set, 10069, v)) m_nValue = v;
  if (!mng->GetBreadthDir()) return false;
  if (!ReadSegment(set, mng)) return false;
  if (!U16(set, 10045, v)) return false;
  m_nClass = static_cast<uint16_t>(v);
  // Read as signed, a stored -1 arrives as 0xFFFFFFFF, which LoadName takes as no name.
  if (!U32(set, 10046, 4, RT_INT32, m_nNameOffset)) return false;
  if (!U32(set, 10047, 4, RT_INT32, m_nInitialsOffset)) return false;
  if (!ReadAddress(set) || !ReadPosition(set, mng)) return false;
  if (U32(set, 10053, v)) m_nPhone = v;
  if (U16(set, 10054, v) && !ReadChildren(set, v)) return false;
  CRecordSet display;
  set.GetSubSet(display, 10063);
  // A display position, where the record has one, replaces the position read above and comes in
  // the same two forms.
  if (!display.IsEmpty()) {
    // The sub set is given the record's own 10059 value as a key before its fields are read.
    display.AddFieldKey(10059, static_cast<unsigned short>(local));
    uint32_t dx = 0, dy = 0;
    if (U16(display, 10064, dx)) {
      const ST_BreadthDirEntry* block = BlockRecord(mng);
      if (!block || !U16(display, 10065, dy)) return false;
      m_pt.x = block->nBaseX + static_cast<int32_t>(dx);
      m_pt.y = block->nBaseY + static_cast<int32_t>(dy);
    } else {
      m_pt.x = m_pt.y = 0;
      if (!I32(display, 10066, m_pt.x) || !I32(display, 10067, m_pt.y)) return false;
    }
    if (!display.EndSubSet()) return false;
  }
  return true;
}

/* The address field when the record has one; false only when out of memory. */
bool CPoiObject::ReadAddress(CRecordSet& set) {
  int n = 0;
  unsigned short* text = nullptr;
  if (!set.GetWStringField(10048, n, text)) return true;
  wchar_t* address = WideCopy(text, n);
  EngineHeapFree(text);
  if (!address) return false;
  EngineHeapFree(m_pAddress);
  m_pAddress = address;
  m_nAddressLen = static_cast<uint8_t>(n);
  return true;
}

bool CPoiObject::LoadOld(CRecordSet& set, CQueryDataMng* mng) {
  uint32_t v = 0;
  if (!U32(set, 10030, v)) return false;
  // GetObjectType later tests this bit to tell an address from a POI.
  m_nFlags = v ? 0x80 : 0;
  if (!U32(set, 10039, v)) return false;
  m_nArea = (v & 0x3FFu) << 22;
  if (!U32(set, 10040, v)) return false;
  m_nArea |= v & 0x3FFFFFu;
  if (!U16(set, 10041, v)) return false;
  m_nDirPos = static_cast<uint16_t>(v);
  if (!U32(set, 10042, m_nValue)) return false;
  if (!mng->GetBreadthDir() || !ReadSegment(set, mng)) return false;
  if (!U16(set, 10045, v)) return false;
  // The same field that LoadIndexed takes as the class is the icon here; GetObjId_Or_PoiICon picks
  // between them by data version.
  m_nIcon = static_cast<uint16_t>(v);
  if (!U32(set, 10046, 4, RT_INT32, m_nNameOffset)) return false;
  if (!U32(set, 10047, 4, RT_INT32, m_nInitialsOffset)) return false;
  if (!ReadAddress(set) || !ReadPosition(set, mng)) return false;
  if (U32(set, 10053, v)) m_nPhone = v;
  if (!U16(set, 10054, v)) return true;
  return ReadChildren(set, v);
}

// ---- byte-block form ---------------------------------------------------------

bool CPoiObject::LoadPoiData(const unsigned char* data, uint32_t length, uint32_t& cursor, CQueryDataMng* mng) {
  if (!data || !mng) return false;
  Bind(mng);
  BlockReader r{data, length, cursor};
  uint32_t v = 0;
  if (!r.Read(v, 1)) return false;
  // The flags tell which parts follow: 0x08 a four-byte segment, 0x04 an address, 0x01 full
  // coordinates, 0x40 a phone number, 0x02 children. The parts lie back to back, so a wrong branch
  // would shift all later reads.
  m_nFlags = static_cast<uint8_t>(v);
  if (!r.Read(m_nArea, 4) || !r.Read(v, 2)) return false;
  m_nDirPos = static_cast<uint16_t>(v);
  if (!r.Read(m_nValue, 4)) return false;
  if (!mng->GetBreadthDir()) return false;
  if (m_nFlags & 0x08) {
    if (!r.Read(m_segment.nValue, 4)) return false;
  } else {
    if (!r.Read(v, 2)) return false;
    if (v != 0xFFFF) {
      const ST_BreadthDirEntry* block = BlockRecord(mng);
      if (!block) return false;
      m_segment.nValue = (block->nBreadthId & 0x1FFFFu) + (v << 17);
    }
  }
  if (!r.Read(v, 2)) return false;
  m_nIcon = static_cast<uint16_t>(v);
  if (!r.Read(m_nNameOffset, 4) || !r.Read(m_nInitialsOffset, 4)) return false;
  if (m_nFlags & 0x04) {
    unsigned short* text = nullptr;
    unsigned char n = 0;
    if (!mng->ReadPoiText(text, n, data, length, cursor)) return false;
    wchar_t* address = WideCopy(text, n);
    EngineHeapFree(text);
    if (!address) return false;
    EngineHeapFree(m_pAddress);
    m_pAddress = address;
    m_nAddressLen = n;
  }
  if (m_nFlags & 0x01) {
    uint32_t x = 0, y = 0;
    if (!r.Read(x, 4) || !r.Read(y, 4)) return false;
    m_pt.x = static_cast<int32_t>(x);
    m_pt.y = static_cast<int32_t>(y);
  } else {
    uint32_t dx = 0, dy = 0;
    if (!r.Read(dx, 2) || !r.Read(dy, 2)) return false;
    const ST_BreadthDirEntry* block = BlockRecord(mng);
    if (!block) return false;
    m_pt.x = block->nBaseX + static_cast<int32_t>(dx);
    m_pt.y = block->nBaseY + static_cast<int32_t>(dy);
  }
  if ((m_nFlags & 0x40) && !r.Read(m_nPhone, 4)) return false;
  if (!(m_nFlags & 0x02)) return true;
  uint32_t count = 0;
  // The whole array is checked before memory is taken, so the reads in the loop below cannot fail;
  // a count of 0 ends with a null array.
  if (!r.Read(count, 2) || !r.Has(4 * count)) return false;
  uint32_t* offsets = count ? static_cast<uint32_t*>(EngineHeapAlloc(sizeof(uint32_t) * count)) : nullptr;
  if (count && !offsets) return false;
  for (uint32_t i = 0; i < count; ++i) r.Read(offsets[i], 4);
  EngineHeapFree(m_pChildren);
  m_pChildren = offsets;
  m_nChildCount = static_cast<uint16_t>(count);
  return true;
}

// ---- by record offset ----------------------------------------------------------

bool CPoiObject::LoadPoiData(uint32_t offset, CQueryDataMng* mng) {
  CRecordDataMng* svc = mng ? mng->GetRecordService() : nullptr;
  if (!svc || offset > 0x7FFFFFFFu) return false;
  // A run of loads holds the table open (CRecordTableHold); a single load
  // opens it for itself.
  if (CRecordTable* held = CRecordTableHold::Held(22, m_nBlockId)) return LoadAt(*held, offset, mng);
  CRecordTable table = svc->GetTable(22, m_nBlockId);
  return table.Open() && LoadAt(table, offset, mng);
}

// Follows record to name offset to text without building an object. It needs tables 22 and 20 of
// the block held and readable in place, and returns false otherwise; name changes only on success.
bool CPoiObject::PeekName(uint32_t offset, int32_t block, CQueryDataMng* mng, std::wstring& name) {
  CRecordDataMng* svc = mng ? mng->GetRecordService() : nullptr;
  if (!svc || offset > 0x7FFFFFFFu || mng->GetDataVersion() == 0) return false;
  CRecordTable* records = CRecordTableHold::Held(22, block);
  CRecordTable* names = CRecordTableHold::Held(20, block);
  if (!records || !names) return false;
  uint32_t at = 0;
  {
    CMemDataStream bytes;
    CRecordSet set;
    if (!records->OpenSetInPlace(set, bytes, 1016, kRecordWindow, static_cast<int>(offset), TRUE) ||
        !U32(set, 10046, 4, RT_INT32, at))
      return false;
  }
  if (at == 0xFFFFFFFFu) {
    name.clear();
    return true;
  }
  if (at > 0x7FFFFFFFu) return false;
  CMemDataStream bytes;
  CRecordSet set;
  int n = 0;
  unsigned short* text = nullptr;
  if (!names->OpenSetInPlace(set, bytes, 1002, 512, static_cast<int>(at), TRUE) ||
      !set.GetWStringField(10002, n, text))
    return false;
  name.assign(text, text + n);
  EngineHeapFree(text);
  return true;
}

// Decoding a record sets neither the block id nor the initials start, so they are carried over the
// reset; nothing would bring them back.
void CPoiObject::ClearKeepingBlock() {
  const int32_t block = m_nBlockId;
  const uint8_t start = m_nJpStart;
  FreeBuffers();
  CNameMatchVec dropped;
  m_match.Swap(dropped);
  ResetFields();
  m_nBlockId = block;
  m_nJpStart = start;
}

bool CPoiObject::LoadAt(CRecordTable& table, uint32_t offset, CQueryDataMng* mng) {
  {
    // A file in memory is read in place over the whole window: no copy, so
    // no short first try.
    CMemDataStream bytes;
    CRecordSet set;
    if (table.OpenSetInPlace(set, bytes, 1016, kRecordWindow, static_cast<int>(offset), TRUE)) {
      // Optional fields missing from the new record are not written by LoadPoiData, so the old
      // values have to go first.
      ClearKeepingBlock();
      return LoadPoiData(set, mng);
    }
  }
  // Most records fit a short window: a load from it counts when the whole
  // row lay inside (NextRecord fails on a row cut by the window's end);
  // otherwise the record is read again over the whole window.
  CRecordSet set;
  table.OpenSetAt(set, 1016, kShortWindow, static_cast<int>(offset), TRUE);
  if (!set.IsEmpty()) {
    // Decoded aside, so a row cut by the window leaves this object untouched. The block id is set
    // first because TakeFrom copies it.
    CPoiObject probe;
    probe.SetBlockId(m_nBlockId);
    if (probe.LoadPoiData(set, mng) && set.NextRecord()) {
      // TakeFrom would overwrite the start with the probe's 0.
      const uint8_t start = m_nJpStart;
      TakeFrom(probe);
      m_nJpStart = start;
      return true;
    }
  }
  table.OpenSetAt(set, 1016, kRecordWindow, static_cast<int>(offset), TRUE);
  if (set.IsEmpty()) return false;
  return LoadPoiData(set, mng);
}

// ---- decoded form ----------------------------------------------------------------

bool CPoiObject::LoadPoiData(const ST_PoiRecord16& record, CQueryDataMng* mng) {
  if (!mng) return false;
  // Both buffers are allocated before the object is touched, so running out of memory leaves the
  // former record in place.
  wchar_t* address = nullptr;
  if (record.nAddressLen && record.pAddress) {
    address = static_cast<wchar_t*>(EngineHeapAlloc((record.nAddressLen + 1u) * sizeof(wchar_t)));
    if (!address) return false;
    // The text is UTF-16 with the low byte first: bytes 0x34 0x12 give 0x1234.
    for (uint32_t i = 0; i < record.nAddressLen; ++i)
      address[i] = static_cast<wchar_t>(record.pAddress[2 * i] | record.pAddress[2 * i + 1] << 8);
    address[record.nAddressLen] = L'\0';
  }
  uint32_t* children = nullptr;
  if (record.nChildCount) {
    children = static_cast<uint32_t*>(EngineHeapAlloc(sizeof(uint32_t) * record.nChildCount));
    if (!children) {
      EngineHeapFree(address);
      return false;
    }
    for (uint16_t i = 0; i < record.nChildCount; ++i) children[i] = record.GetChild(i);
  }
  ClearKeepingBlock();
  // Must follow the clearing, which drops the manager and its open count.
  Bind(mng);
  m_nArea = record.nArea;
  m_nDirPos = record.nDirPos;
  m_nValue = record.nValue;
  if (record.nSegment != ST_PoiRecord16::kNoSegment) m_segment.nValue = record.nSegment;
  m_nClass = record.nClass;
  m_nNameOffset = record.nNameOffset;
  m_nInitialsOffset = record.nInitialsOffset;
  m_pAddress = address;
  m_nAddressLen = address ? record.nAddressLen : 0;
  m_pt = record.pt;
  m_nPhone = record.nPhone;
  m_pChildren = children;
  m_nChildCount = record.nChildCount;
  return true;
}

// ---- lazy loads ------------------------------------------------------------------

bool CPoiObject::LoadName() {
  // A record without a name also returns true with m_pName still null, so the matching methods
  // test m_pName as well.
  if (m_pName || m_nNameOffset == 0xFFFFFFFFu) return true;
  CQueryDataMng* mng = Mng();
  CRecordDataMng* svc = mng ? mng->GetRecordService() : nullptr;
  if (!svc || m_nNameOffset > 0x7FFFFFFFu) return false;
  CRecordTable* held = CRecordTableHold::Held(20, m_nBlockId);
  // When a table is held, own is a mere placeholder and the reference below picks the held one.
  CRecordTable own = held ? CRecordTable(nullptr, m_nBlockId) : svc->GetTable(20, m_nBlockId);
  CRecordTable& table = held ? *held : own;
  if (!table.Open()) return false;
  CMemDataStream bytes;
  CRecordSet set;
  // One record: a length byte and at most 255 UTF-16 units.
  if (!table.OpenSetInPlace(set, bytes, 1002, 512, static_cast<int>(m_nNameOffset), TRUE))
    table.OpenSetAt(set, 1002, 512, static_cast<int>(m_nNameOffset), TRUE);
  int n = 0;
  unsigned short* text = nullptr;
  if (set.IsEmpty() || !set.GetWStringField(10002, n, text)) return false;
  wchar_t* name = WideCopy(text, n);
  EngineHeapFree(text);
  if (!name) return false;
  m_pName = name;
  m_nNameLen = static_cast<uint8_t>(n);
  return true;
}

bool CPoiObject::LoadPinyin() {
  if (m_pPinyin) return true;
  if (m_nInitialsOffset == 0xFFFFFFFFu) return false;
  CQueryDataMng* mng = Mng();
  CRecordDataMng* svc = mng ? mng->GetRecordService() : nullptr;
  if (!svc || m_nInitialsOffset > 0x7FFFFFFFu) return false;
  // Initials are read with block -1, whereas names use the record's own block.
  CRecordTable table = svc->GetTable(20, -1);
  if (!table.Open()) return false;
  CMemDataStream bytes;
  CRecordSet set;
  if (!table.OpenSetInPlace(set, bytes, 1001, 512, static_cast<int>(m_nInitialsOffset), TRUE))
    table.OpenSetAt(set, 1001, 512, static_cast<int>(m_nInitialsOffset), TRUE);
  int n = 0;
  char* text = nullptr;
  if (set.IsEmpty() || !set.GetStringField(10001, n, text)) return false;
  // Takes over the buffer that GetStringField allocated; FreeBuffers releases it.
  m_pPinyin = text;
  m_nPinyinLen = static_cast<uint8_t>(n > 255 ? 255 : n);
  return true;
}

const wchar_t* CPoiObject::GetName() {
  return LoadName() ? m_pName : nullptr;
}

const char* CPoiObject::GetPinyin() { return LoadPinyin() ? m_pPinyin : nullptr; }

const char* CPoiObject::GetFullPhone() {
  if (m_nPhone == 0) return nullptr;
  if (!m_pPhone) {
    char* text = static_cast<char*>(EngineHeapAlloc(32));
    if (!text) return nullptr;
    // A zero, the top 10 bits of the area and the number: 10 and 12345678 give 01012345678. At
    // most 1 + 4 + 10 digits and the NUL are written, 16 of the 32 bytes.
    std::snprintf(text, 32, "0%u%u", static_cast<unsigned>(m_nArea >> 22), static_cast<unsigned>(m_nPhone));
    m_pPhone = text;
  }
  return m_pPhone;
}

// ---- kinds and icons ---------------------------------------------------------------

EN_SearchObject CPoiObject::GetObjectType() {
  if (IsOldFormat()) return (m_nFlags & 0x80) ? EN_OBJ_ADDRESS : EN_OBJ_POI;
  switch (m_nClass) {
    case CLASS_CROSS:
      return EN_OBJ_CROSS;
    case CLASS_ADDRESS:
      return EN_OBJ_ADDRESS;
    case CLASS_ROAD:
      return EN_OBJ_ROAD;
    default:
      return EN_OBJ_POI;
  }
}

int32_t CPoiObject::GetObjId_Or_PoiICon() {
  if (IsOldFormat()) {
    const uint32_t high = (m_nIcon & 0x8000u) ? 0u : 1u;
    // Bits 0-14 as a signed 15-bit number, kept in the low 16 bits.
    const int32_t low15 = (m_nIcon & 0x4000u) ? static_cast<int32_t>(m_nIcon & 0x7FFFu) - 0x8000
                                              : static_cast<int32_t>(m_nIcon & 0x7FFFu);
    // Bit 15 clear adds 0x10000, and bit 14 is copied into bit 15 of the low half: 0x0005 gives
    // 0x10005, 0x4001 gives 0x1C001 and 0xC001 gives 0xC001.
    return static_cast<int32_t>((high << 16) | (static_cast<uint32_t>(low15) & 0xFFFFu));
  }
  if (m_nClass == CLASS_CROSS || m_nClass == CLASS_ADDRESS || m_nClass == CLASS_ROAD) return m_nClass;
  if (m_nClass == CLASS_NONE) return -1;
  // An ordinary class 350 gives 65536 + 350 = 65886; 10020 falls to the range below and gives
  // 131072 + 20 = 131092.
  if (m_nClass < 10000) return 0x10000 + m_nClass;
  return 0x20000 + (m_nClass - 10000);
}

// ---- name matching -------------------------------------------------------------------

bool CPoiObject::SetNameMatchVec(int32_t start, int32_t count, int32_t) {
  if (!LoadName() || !m_pName || !InitNameMatchKey()) return false;
  return m_match.Mark(m_nNameLen, start, count);
}

bool CPoiObject::SetNameMatchVecByWords(const wchar_t* key) {
  if (!key || !LoadName() || !m_pName || !InitNameMatchKey()) return false;
  // wcschr also finds the closing NUL of key, so a NUL inside the name is excluded. No match at
  // all still returns true.
  for (uint8_t i = 0; i < m_nNameLen; ++i)
    if (std::wcschr(key, m_pName[i]) && m_pName[i] != L'\0') m_match.Mark(m_nNameLen, i, 1);
  return true;
}

bool CPoiObject::MarkInitialsRange(uint32_t s, uint32_t e) {
  if (!InitNameMatchKey()) return false;
  // Counts the initials from 0 and marks those from s up to but not including e. In Cafe Uno饭店(B)
  // they stand at positions 0, 5, 8 and 9, so s 1 and e 3 mark 5 and 8.
  uint32_t initial = 0;
  bool inRun = false;
  bool inParens = false;
  for (uint8_t i = 0; i < m_nNameLen; ++i) {
    const wchar_t c = m_pName[i];
    bool takes = false;
    // Text in parentheses neither counts nor gets marked, and the first closing one ends it, so
    // nesting is not followed.
    if (inParens) {
      if (c == L')') inParens = false;
      inRun = false;
      continue;
    }
    if (c == L'(') {
      inParens = true;
      inRun = false;
      continue;
    }
    // Tested before the c > 255 branch, because letters from 0x100 to 0x17F belong to a run and
    // must not each take an initial.
    if (IsLatinLetter(c)) {
      takes = !inRun;
      inRun = true;
    } else if (c > 255) {
      takes = true;
      inRun = false;
    } else {
      // Digits, spaces and punctuation take no initial but end the run, so A1B has two.
      inRun = false;
    }
    if (!takes) continue;
    if (initial >= e) break;
    if (initial >= s) m_match.Mark(m_nNameLen, i, 1);
    ++initial;
  }
  return true;
}

bool CPoiObject::SetNameMatchVecByJianPin(const char* key) {
  if (!key) return false;
  if (DataVersion() == 1) return SetNameMatchVerByJPIdx(key);
  if (!LoadName() || !m_pName || !LoadPinyin() || !m_pPinyin) return false;
  // Changes the cached initials to upper case; key is compared as given, so a lower-case letter in
  // it finds nothing.
  for (char* p = m_pPinyin; *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  const char* hit = std::strstr(m_pPinyin, key);
  if (!hit) return false;
  // One character stands for one initial, so a hit at offset 2 with a key of three marks initials
  // 2 to 4.
  const uint32_t s = static_cast<uint32_t>(hit - m_pPinyin);
  return MarkInitialsRange(s, s + static_cast<uint32_t>(std::strlen(key)));
}

bool CPoiObject::SetNameMatchVerByJPIdx(const char* key) {
  if (!key || !LoadName() || !m_pName || !InitNameMatchKey()) return false;
  if (SetNameMatchVerByJPIdxEx(key)) return true;
  return MarkInitialsRange(m_nJpStart, m_nJpStart + static_cast<uint32_t>(std::strlen(key)));
}

bool CPoiObject::SetNameMatchVerByJPIdxEx(const char* key) {
  if (!key || !LoadName() || !m_pName) return false;
  const size_t n = std::strlen(key);
  for (const ST_InitialsException& ex : kInitialsExceptions) {
    if (std::wcscmp(m_pName, ex.name) != 0 || n < 1 || n > 9) continue;
    if (!InitNameMatchKey()) return false;
    // Only the key's length matters here: a key of two marks positions 0 and 6. The nine listed
    // positions are why n is limited to 9.
    for (size_t i = 0; i < n; ++i) m_match.Mark(m_nNameLen, ex.positions[i], 1);
    return true;
  }
  return false;
}

}  // namespace sde
