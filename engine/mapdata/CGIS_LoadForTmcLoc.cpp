/*
 * CGIS_LoadForTmcLoc.cpp — see sde/CGIS_LoadForTmcLoc.h.
 */
#include "sde/CGIS_LoadForTmcLoc.h"

#include "mapdata/MapDataUtil.h"
#include "sde/CMapDataMng.h"

namespace sde {

namespace {

// Answers lookups in two tables of the same layout: one leads from a breadth key and a location
// code to a list of points, the other from a breadth key and a link code to a road id. OpenTable
// reads a table's breadth entries once, Records loads the records of one breadth when they are
// first needed, and Search finds the key on both levels. Both lookups hold m_lock and check the
// data generation first, since the tables and their cached records are kept between calls.
constexpr int kSlotLinks = 44;
constexpr int kSlotLocations = 45;
constexpr int kHead = 24;
constexpr int kEntry = 12;
constexpr int kRecord = 8;

/* Index of the entry with that key in an ascending array, or −1. */
template <typename KeyAt>
int Search(int count, uint32_t key, KeyAt keyAt) {
  // With a count of 0, hi starts at -1 and the loop never runs, so a table without breadths simply
  // finds nothing.
  int lo = 0, hi = count - 1;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    const uint32_t k = keyAt(mid);
    if (k == key) return mid;
    if (k < key)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return -1;
}

}  // namespace

CGIS_LoadForTmcLoc::CGIS_LoadForTmcLoc(CMapDataMng* owner)
    : m_pOwner(owner), m_nLastLink(-1), m_nGeneration(0), m_nRecordReads(0) {
  if (m_pOwner) m_nGeneration = m_pOwner->GetDataGeneration();
}

CGIS_LoadForTmcLoc::~CGIS_LoadForTmcLoc() {
  FreeTable(m_loc);
  FreeTable(m_link);
}

// Puts the table back into its unopened state, so that OpenTable can start over. The record arrays
// must be freed before the array that points to them.
void CGIS_LoadForTmcLoc::FreeTable(Table& table) {
  for (int i = 0; i < table.nBreadths && table.pRecords; ++i) EngineHeapFree(table.pRecords[i]);
  EngineHeapFree(table.pRecords);
  EngineHeapFree(table.pBreadths);
  table.file.Close();
  table.bOpen = false;
  table.nSize = 0;
  table.pBreadths = nullptr;
  table.pRecords = nullptr;
  table.nBreadths = 0;
}

void CGIS_LoadForTmcLoc::CheckGeneration() {
  const unsigned generation = m_pOwner ? m_pOwner->GetDataGeneration() : 0;
  if (generation == m_nGeneration) return;
  FreeTable(m_loc);
  FreeTable(m_link);
  // The remembered position refers to the link table that was just freed.
  m_nLastLink = -1;
  m_nGeneration = generation;
}

// True means that the file is open, not that it holds anything. A short head, a wrong magic, a
// count of 0 or entries reaching past the end of the file leave nBreadths at 0, and the file is
// not examined again until the generation changes.
bool CGIS_LoadForTmcLoc::OpenTable(Table& table, int slot, const char* magic, int magicLength) {
  if (table.bOpen) return true;
  const char* path = m_pOwner ? m_pOwner->GetMapPath(slot) : nullptr;
  if (!path || !table.file.Open(path)) return false;
  table.bOpen = true;
  table.nSize = table.file.GetFileLength();
  unsigned char head[kHead];
  if (table.file.ReadFile(0, head, kHead) != kHead || std::memcmp(head, magic, magicLength) != 0)
    return true;  // stays open with no breadths
  const uint32_t count = Le32(head + 20);
  // The product is formed in 64 bits because a damaged count could wrap it: 0x20000000 entries of
  // 12 bytes make 0x180000000. Passing this test also limits the allocations below to what the
  // file can hold.
  if (count == 0 || !InFile(kHead, static_cast<uint64_t>(count) * kEntry, table.nSize)) return true;
  unsigned char* raw = static_cast<unsigned char*>(EngineHeapAlloc(static_cast<size_t>(count) * kEntry));
  stTmcPtBreadth* entries = static_cast<stTmcPtBreadth*>(EngineHeapAlloc(sizeof(stTmcPtBreadth) * count));
  uint32_t** records = static_cast<uint32_t**>(EngineHeapAlloc(sizeof(uint32_t*) * count));
  if (!raw || !entries || !records ||
      table.file.ReadFile(kHead, raw, static_cast<unsigned long>(count) * kEntry) != count * kEntry) {
    EngineHeapFree(raw);
    EngineHeapFree(entries);
    EngineHeapFree(records);
    // Out of memory or a failed read: close so that the next lookup tries again.
    table.file.Close();
    table.bOpen = false;
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    entries[i] = stTmcPtBreadth{Le32(raw + kEntry * i), Le32(raw + kEntry * i + 4), Le32(raw + kEntry * i + 8)};
    // Null marks records that have not been loaded yet.
    records[i] = nullptr;
  }
  EngineHeapFree(raw);
  table.pBreadths = entries;
  table.pRecords = records;
  table.nBreadths = static_cast<int>(count);
  return true;
}

// Returns the records as pairs of words, the search key at 2 * i and its value at 2 * i + 1; 3
// records are 24 bytes or 6 words. The array belongs to the table and lives until FreeTable. A
// failure returns null and caches nothing, so the next call tries again.
const uint32_t* CGIS_LoadForTmcLoc::Records(Table& table, int index) {
  if (table.pRecords[index]) return table.pRecords[index];
  const stTmcPtBreadth& b = table.pBreadths[index];
  const uint64_t bytes = static_cast<uint64_t>(b.nCount) * kRecord;
  if (b.nCount == 0 || !InFile(b.nOffset, bytes, table.nSize)) return nullptr;
  unsigned char* raw = static_cast<unsigned char*>(EngineHeapAlloc(bytes));
  uint32_t* words = static_cast<uint32_t*>(EngineHeapAlloc(bytes));
  const bool ok = raw && words && table.file.ReadFile(b.nOffset, raw, bytes) == bytes;
  if (ok)
    for (uint32_t i = 0; i < 2 * b.nCount; ++i) words[i] = Le32(raw + 4 * i);
  EngineHeapFree(raw);
  if (!ok) {
    EngineHeapFree(words);
    return nullptr;
  }
  ++m_nRecordReads;
  table.pRecords[index] = words;
  return words;
}

// The outputs are written only on success. The caller takes over the points array, which comes
// from the engine heap. A location without points still returns 1, with a null array and a count
// of 0.
int CGIS_LoadForTmcLoc::GetTmcLocPt(unsigned long breadthKey, unsigned long locationCode, ST_GEO_PTXY*& points,
                                    int& count, unsigned char& flag) {
  std::lock_guard<std::mutex> hold(m_lock);
  CheckGeneration();
  // The ten bytes compared include the zero that must follow the nine letters.
  if (!OpenTable(m_loc, kSlotLocations, "TMCDATAPT\0", 10)) return 0;
  const uint32_t key = static_cast<uint32_t>(breadthKey);
  const int b = Search(m_loc.nBreadths, key, [&](int i) { return m_loc.pBreadths[i].nKey; });
  if (b < 0) return 0;
  const uint32_t* records = Records(m_loc, b);
  if (!records) return 0;
  const int r = Search(static_cast<int>(m_loc.pBreadths[b].nCount), static_cast<uint32_t>(locationCode),
                       [&](int i) { return records[2 * i]; });
  if (r < 0) return 0;
  // The second word of a record is a file offset. A flag byte and a 16-bit count stand there,
  // followed by 8 bytes per point, so 5 points take 3 + 40 = 43 bytes.
  const uint32_t at = records[2 * r + 1];
  unsigned char head[3];
  if (!InFile(at, 3, m_loc.nSize) || m_loc.file.ReadFile(at, head, 3) != 3) return 0;
  const uint32_t n = Le16(head + 1);
  if (!InFile(at + 3ull, 8ull * n, m_loc.nSize)) return 0;
  ST_GEO_PTXY* out = nullptr;
  if (n > 0) {
    unsigned char* raw = static_cast<unsigned char*>(EngineHeapAlloc(8u * n));
    out = static_cast<ST_GEO_PTXY*>(EngineHeapAlloc(sizeof(ST_GEO_PTXY) * n));
    const bool ok = raw && out && m_loc.file.ReadFile(at + 3ul, raw, 8u * n) == 8u * n;
    if (ok)
      for (uint32_t i = 0; i < n; ++i) out[i] = ST_GEO_PTXY{LeI32(raw + 8 * i), LeI32(raw + 8 * i + 4)};
    EngineHeapFree(raw);
    if (!ok) {
      EngineHeapFree(out);
      return 0;
    }
  }
  points = out;
  count = static_cast<int>(n);
  flag = head[0];
  return 1;
}

// Writes road only when the link is found.
int CGIS_LoadForTmcLoc::GetTmcRut(_tagOUID& road, unsigned long breadthKey, unsigned long linkCode) {
  std::lock_guard<std::mutex> hold(m_lock);
  CheckGeneration();
  if (!OpenTable(m_link, kSlotLinks, "TMCLINKTABL", 11)) return 0;
  const uint32_t key = static_cast<uint32_t>(breadthKey);
  int b = m_nLastLink;
  // Repeated lookups with the same breadth key skip the search. The range test has to come before
  // the position is used as an index.
  if (b < 0 || b >= m_link.nBreadths || m_link.pBreadths[b].nKey != key) {
    b = Search(m_link.nBreadths, key, [&](int i) { return m_link.pBreadths[i].nKey; });
    if (b < 0) return 0;
    m_nLastLink = b;
  }
  const uint32_t* records = Records(m_link, b);
  if (!records) return 0;
  const int r = Search(static_cast<int>(m_link.pBreadths[b].nCount), static_cast<uint32_t>(linkCode),
                       [&](int i) { return records[2 * i]; });
  if (r < 0) return 0;
  road.nValue = records[2 * r + 1];
  return 1;
}

}  // namespace sde
