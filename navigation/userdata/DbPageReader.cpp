/*
 * DbPageReader.cpp — see DbPageReader.h.
 *
 * Layout of a table B-tree page (offsets from the page's start, 100 on
 * page 1, which opens with the file header):
 *
 *   0     type: 0x0D table leaf, 0x05 table interior (0x02, 0x0A index)
 *   1..2  first freeblock        3..4  number of cells
 *   5..6  start of cell content  7     fragmented bytes
 *   8..11 interior only: the right-most child's page number
 *   then one 2-byte offset per cell
 *
 * Leaf cell:     varint payload size, varint rowid, the payload's local
 *                part, then (when the payload spills) the first overflow
 *                page's number.
 * Interior cell: 4-byte left child page number, varint key.
 * Overflow page: 4-byte next page number (0 at the end), then data.
 */
#include "userdata/DbPageReader.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>

#include "platform/Cp936.h"
#include "platform/Files.h"
#include "platform/Kernel.h"

namespace {

constexpr uint8_t kTableLeaf = 0x0D;
constexpr uint8_t kTableInterior = 0x05;
constexpr uint8_t kIndexLeaf = 0x0A;
constexpr uint8_t kIndexInterior = 0x02;
constexpr uint32_t kLockBytePage = 0x40000000u;  // file offset of the locking bytes
const char kMagic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};

uint32_t Get16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// A varint of SQLite's file format (1 to 9 bytes, big-endian groups of 7
// bits, the ninth byte whole) at p, reading no byte at or past end.  The
// number of bytes taken, 0 when it runs past end.
int GetVarint(const uint8_t* p, const uint8_t* end, uint64_t& value) {
  value = 0;
  for (int i = 0; i < 9; ++i) {
    if (p + i >= end) return 0;
    if (i == 8) {
      value = value << 8 | p[i];
      return 9;
    }
    value = value << 7 | (p[i] & 0x7F);
    if (!(p[i] & 0x80)) return i + 1;
  }
  return 0;
}

// Bytes of a value of a record's serial type.
int64_t SerialSize(uint64_t type) {
  // 10 and 11 are reserved: SQLite reads them as NULL, and so are they here.
  static const int kSizes[12] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0, 0, 0};
  if (type < 12) return kSizes[type];
  return static_cast<int64_t>((type - 12) / 2);
}

bool PowerOfTwoPageSize(uint32_t size) { return size >= 512 && size <= 65536 && (size & (size - 1)) == 0; }

// The part of a table leaf's payload of `payload` bytes kept on the page
// (the rest spills to overflow pages), for usable page size u.
uint64_t LocalSize(uint64_t payload, uint32_t u) {
  const uint64_t maxLocal = u - 35;
  if (payload <= maxLocal) return payload;
  const uint64_t minLocal = (static_cast<uint64_t>(u) - 12) * 32 / 255 - 23;
  const uint64_t k = minLocal + (payload - minLocal) % (u - 4);
  return k <= maxLocal ? k : minLocal;
}

// What the header of a record of `payload` bytes says of its fields, read
// from the `available` bytes at p (its start): how many it declares (up to
// one more than `most`), how many of them lie within the payload, and
// whether the record is whole (every field read, their bytes filling the
// payload exactly).  False when the header's size does not read or the
// header is not within the bytes at hand.
struct Fields {
  uint64_t headerSize = 0, count = 0, fitting = 0;
  bool whole = false;
};
bool ScanHeader(const uint8_t* p, uint64_t available, uint64_t payload, uint64_t most, Fields& f) {
  f = Fields();
  int n = GetVarint(p, p + available, f.headerSize);
  if (n == 0 || f.headerSize < static_cast<uint64_t>(n) || f.headerSize > available || f.headerSize > payload)
    return false;
  const uint8_t* typesEnd = p + f.headerSize;
  const uint64_t room = payload - f.headerSize;
  uint64_t bodySize = 0;
  const uint8_t* type = p + n;
  while (type < typesEnd && f.count <= most) {
    uint64_t serial = 0;
    n = GetVarint(type, typesEnd, serial);
    if (n == 0) break;
    type += n;
    ++f.count;
    // Past the payload the sum stops growing, so it cannot wrap.
    bodySize = std::min(bodySize + std::min(static_cast<uint64_t>(SerialSize(serial)), room + 1), room + 1);
    if (bodySize <= room && f.fitting + 1 == f.count) f.fitting = f.count;
  }
  f.whole = type == typesEnd && f.count <= most && bodySize == room;
  return true;
}

// UTF-16 text (little- or big-endian) as UTF-8; a lone surrogate becomes
// U+FFFD, an odd last byte is dropped.
std::string Utf16ToUtf8(const uint8_t* p, size_t bytes, bool bigEndian) {
  std::u16string units(bytes / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(bigEndian ? (p[2 * i] << 8 | p[2 * i + 1]) : (p[2 * i + 1] << 8 | p[2 * i]));
  return platform::WideToUtf8(platform::Utf16ToWide(units));
}

size_t& BudgetSetting() {
  static size_t budget = DbPageReader::kPageBudget;
  return budget;
}

std::function<void(uint32_t)>& ReadHook() {
  static std::function<void(uint32_t)> hook;
  return hook;
}

}  // namespace

void DbPageReader::SetPageBudget(size_t bytes) { BudgetSetting() = bytes ? bytes : kPageBudget; }
size_t DbPageReader::PageBudget() { return BudgetSetting(); }
void DbPageReader::SetReadHook(std::function<void(uint32_t)> hook) { ReadHook() = std::move(hook); }

DbPageReader::~DbPageReader() { Close(); }

void DbPageReader::Close() {
  if (m_file != INVALID_HANDLE_VALUE) CloseHandle(m_file);
  m_file = INVALID_HANDLE_VALUE;
  m_pageSize = m_usable = m_pageCount = m_firstTrunk = 0;
  m_overflowOwner.clear();
}

bool DbPageReader::Open(const std::wstring& devicePath) {
  Close();
  m_file = CreateFile(devicePath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, 0, nullptr);
  if (m_file == INVALID_HANDLE_VALUE) return false;
  if (ReadHook()) ReadHook()(0);
  DWORD high = 0;
  const DWORD low = GetFileSize(m_file, &high);
  const uint64_t fileSize = static_cast<uint64_t>(high) << 32 | low;
  uint8_t header[100] = {};
  DWORD got = 0;
  const bool headerRead = SetFilePointer(m_file, 0, nullptr, FILE_BEGIN) == 0 &&
                          ReadFile(m_file, header, sizeof header, &got, nullptr) && got == sizeof header;
  uint32_t size = headerRead ? Get16(header + 16) : 0;
  if (size == 1) size = 65536;
  const bool headerSound = headerRead && std::memcmp(header, kMagic, sizeof kMagic) == 0 &&
                           PowerOfTwoPageSize(size) && header[20] <= size - 480;
  if (headerSound) {
    m_pageSize = size;
    m_usable = size - header[20];
    const uint32_t encoding = Get32(header + 56);
    m_encoding = encoding >= 1 && encoding <= 3 ? static_cast<int>(encoding) : 1;
    m_autoVacuum = Get32(header + 52) != 0;
    m_firstTrunk = Get32(header + 32);
  } else {
    m_pageSize = m_usable = GuessPageSize(fileSize);
    m_encoding = 1;
    m_autoVacuum = false;
    m_firstTrunk = 0;
  }
  if (m_pageSize == 0) {
    Close();
    return false;
  }
  const uint64_t pages = fileSize / m_pageSize;
  // The header's own count holds where the file says it is current, and
  // only as far as the file goes.
  const uint32_t declared = headerSound && Get32(header + 24) == Get32(header + 92) ? Get32(header + 28) : 0;
  m_pageCount = declared > 0 && declared <= pages
                    ? declared
                    : static_cast<uint32_t>(pages > 0xFFFFFFFEu ? 0xFFFFFFFEu : pages);
  if (m_pageCount == 0) {
    Close();
    return false;
  }
  return true;
}

uint32_t DbPageReader::GuessPageSize(uint64_t fileSize) {
  uint32_t best = 0;
  uint64_t bestCount = 0;
  std::vector<uint8_t> page;
  for (uint32_t size = 512; size <= 65536; size *= 2) {
    const uint64_t pages = fileSize / size;
    uint64_t count = 0;
    // A sample of the pages is enough to tell the sizes apart.
    const uint64_t step = pages > 4096 ? pages / 4096 : 1;
    page.resize(size);
    for (uint64_t n = 1; n < pages; n += step) {
      const uint64_t offset = n * size;
      LONG high = static_cast<LONG>(offset >> 32);
      DWORD got = 0;
      SetLastError(0);
      if (SetFilePointer(m_file, static_cast<LONG>(offset & 0xFFFFFFFFu), &high, FILE_BEGIN) ==
              INVALID_SET_FILE_POINTER &&
          GetLastError() != 0)
        continue;
      if (!ReadFile(m_file, page.data(), size, &got, nullptr) || got != size) continue;
      // A table page at this size: its cells all lie between its pointer
      // array and the page's end.
      const bool leaf = page[0] == kTableLeaf;
      if (!leaf && page[0] != kTableInterior) continue;
      const uint32_t cells = Get16(&page[3]);
      const uint32_t pointers = leaf ? 8 : 12;
      if (cells == 0 || pointers + 2 * cells > size) continue;
      bool inside = true;
      for (uint32_t c = 0; c < cells && inside; ++c) {
        const uint32_t at = Get16(&page[pointers + 2 * c]);
        inside = at >= pointers + 2 * cells && at < size;
      }
      count += inside;
    }
    if (count > bestCount) {
      bestCount = count;
      best = size;
    }
  }
  return best;
}

bool DbPageReader::ReadRaw(uint32_t pgno, std::vector<uint8_t>& out) {
  if (m_file == INVALID_HANDLE_VALUE || pgno < 1 || pgno > m_pageCount) return false;
  out.resize(m_pageSize);
  const uint64_t offset = static_cast<uint64_t>(pgno - 1) * m_pageSize;
  LONG high = static_cast<LONG>(offset >> 32);
  SetLastError(0);
  if (SetFilePointer(m_file, static_cast<LONG>(offset & 0xFFFFFFFFu), &high, FILE_BEGIN) ==
          INVALID_SET_FILE_POINTER &&
      GetLastError() != 0)
    return false;
  DWORD got = 0;
  return ReadFile(m_file, out.data(), m_pageSize, &got, nullptr) && got == m_pageSize;
}

bool DbPageReader::IsBookkeeping(uint32_t pgno) const {
  if (m_pageSize && pgno == kLockBytePage / m_pageSize + 1) return true;
  if (!m_autoVacuum || pgno < 2) return false;
  // Pointer-map pages: page 2, then one after every usable/5 pages.
  const uint32_t span = m_usable / 5 + 1;
  return (pgno - 2) % span == 0;
}

bool DbPageReader::ReadCellPayload(uint64_t owner, const std::vector<uint8_t>& page, uint32_t at,
                                   uint64_t payload, std::string& out, std::vector<uint32_t>& chain) {
  chain.clear();
  if (payload > kMaxPayload) return false;
  const uint64_t local = LocalSize(payload, m_usable);
  if (at + local > m_usable) return false;
  if (local == payload) {
    out.assign(reinterpret_cast<const char*>(page.data() + at), local);
    return true;
  }
  if (at + local + 4 > m_usable) return false;
  uint32_t next = Get32(page.data() + at + local);
  // The pages the rest needs; a chain that ends early, leaves the file,
  // comes back to a page it passed or passes another cell's page is
  // damaged.  Nothing is allocated for more than the file holds.
  const uint64_t perPage = m_usable - 4;
  const uint64_t needed = (payload - local + perPage - 1) / perPage;
  if (needed > m_pageCount) return false;
  std::set<uint32_t> passed;
  out.clear();
  out.reserve(static_cast<size_t>(payload));
  out.assign(reinterpret_cast<const char*>(page.data() + at), local);
  std::vector<uint8_t> overflow;
  while (out.size() < payload) {
    if (next < 2 || next > m_pageCount || !passed.insert(next).second) return false;
    const auto claimed = m_overflowOwner.find(next);
    if (claimed != m_overflowOwner.end() && claimed->second != owner) return false;
    if (!ReadRaw(next, overflow)) return false;
    chain.push_back(next);
    const uint64_t take = std::min<uint64_t>(perPage, payload - out.size());
    out.append(reinterpret_cast<const char*>(overflow.data() + 4), take);
    next = Get32(overflow.data());
  }
  return true;
}

DbPageReader::Decoded DbPageReader::DecodeRecord(const std::string& payload, Row& row, size_t& held) const {
  const auto* p = reinterpret_cast<const uint8_t*>(payload.data());
  // The serial types first, before any value is held.
  Fields f;
  if (!ScanHeader(p, payload.size(), payload.size(), kMaxColumns, f)) return Decoded::kBad;
  row.values.clear();
  row.fields = static_cast<size_t>(f.count);
  row.whole = f.whole;
  const uint64_t count = std::min<uint64_t>(f.fitting, kMaxColumns);
  const uint8_t* end = p + payload.size();
  const uint8_t* typesEnd = p + f.headerSize;
  uint64_t headerSize = 0;
  std::vector<Value>& values = row.values;
  values.reserve(static_cast<size_t>(count));
  const uint8_t* body = typesEnd;
  const uint8_t* type = p + GetVarint(p, end, headerSize);
  while (values.size() < count) {
    uint64_t serial = 0;
    type += GetVarint(type, typesEnd, serial);
    const int64_t size = SerialSize(serial);
    // A text or blob's bytes as held: UTF-16 text grows by half at most as
    // UTF-8.
    const size_t bytes =
        serial < 12 ? 0 : static_cast<size_t>(size) + (serial % 2 && m_encoding != 1 ? size / 2 : 0);
    if (sizeof(Value) + bytes > m_budget - std::min(held, m_budget)) return Decoded::kOverBudget;
    held += sizeof(Value) + bytes;
    Value v;
    if (serial == 0 || serial == 10 || serial == 11) {
      v.kind = Value::kNull;
    } else if (serial <= 6) {
      // Big-endian two's complement of 1, 2, 3, 4, 6 or 8 bytes.
      uint64_t bits = body[0] & 0x80 ? ~uint64_t{0} : 0;
      for (int64_t i = 0; i < size; ++i) bits = bits << 8 | body[i];
      v.kind = Value::kInt;
      v.i = static_cast<int64_t>(bits);
    } else if (serial == 7) {
      uint64_t bits = 0;
      for (int i = 0; i < 8; ++i) bits = bits << 8 | body[i];
      v.kind = Value::kReal;
      std::memcpy(&v.r, &bits, 8);
    } else if (serial == 8 || serial == 9) {
      v.kind = Value::kInt;
      v.i = serial == 9;
    } else if (serial % 2 == 0) {
      v.kind = Value::kBlob;
      v.bytes.assign(reinterpret_cast<const char*>(body), static_cast<size_t>(size));
    } else {
      v.kind = Value::kText;
      v.bytes = m_encoding == 1 ? std::string(reinterpret_cast<const char*>(body), static_cast<size_t>(size))
                                : Utf16ToUtf8(body, static_cast<size_t>(size), m_encoding == 3);
    }
    body += size;
    values.push_back(std::move(v));
  }
  return Decoded::kRead;
}

DbPageReader::Page DbPageReader::Read(uint32_t pgno, bool withRows) {
  try {
    return ReadPage(pgno, withRows);
  } catch (const std::exception&) {
    // Outside a leaf's rows (which fail as the leaf's damage): the page
    // reads as nothing, as one the file could not give.
    return Page();
  }
}

DbPageReader::Page DbPageReader::ReadPage(uint32_t pgno, bool withRows) {
  Page result;
  std::vector<uint8_t> page;
  if (!ReadRaw(pgno, page)) return result;
  const uint32_t head = pgno == 1 ? 100 : 0;
  const uint8_t type = page[head];
  if (type == kIndexLeaf || type == kIndexInterior) {
    result.kind = Kind::kOther;
    return result;
  }
  if (type != kTableLeaf && type != kTableInterior) return result;
  const bool leaf = type == kTableLeaf;
  const uint32_t headerBytes = leaf ? 8 : 12;
  const uint32_t cells = Get16(&page[head + 3]);
  const uint32_t pointers = head + headerBytes;
  const uint32_t contentStart = pointers + 2 * cells;
  if (contentStart > m_usable) return result;
  if (!leaf) {
    const uint8_t* end = page.data() + m_usable;
    const uint32_t right = Get32(&page[head + 8]);
    for (uint32_t c = 0; c < cells; ++c) {
      const uint32_t at = Get16(&page[pointers + 2 * c]);
      uint64_t key = 0;
      if (at < contentStart || at + 4 >= m_usable || GetVarint(&page[at + 4], end, key) == 0) return result;
      result.children.push_back(Get32(&page[at]));
      result.keys.push_back(static_cast<int64_t>(key));
    }
    result.children.push_back(right);
    result.kind = Kind::kTableInterior;
    return result;
  }
  result.kind = Kind::kTableLeaf;
  if (!withRows) return result;
  try {
    ReadLeaf(pgno, page, head, cells, result);
  } catch (const std::exception&) {
    // An allocation that failed, or a test's hook: the page is damage.
    result.damaged = true;
  }
  if (result.damaged) {
    result.rows = std::vector<Row>();
    result.badCells = static_cast<int>(cells);
  }
  return result;
}

void DbPageReader::ReadLeaf(uint32_t pgno, const std::vector<uint8_t>& page, uint32_t head, uint32_t cells,
                            Page& result) {
  if (ReadHook()) ReadHook()(pgno);
  const uint32_t pointers = head + 8;
  const uint32_t contentStart = pointers + 2 * cells;
  const uint8_t* end = page.data() + m_usable;
  // Each byte of the page goes into one row at most (see Bounds in total):
  // a pointer repeating an earlier one is not followed again, and of cells
  // whose bytes overlap one is read: a cell whose record header reads whole
  // from its bytes on the page before one whose does not (a cell whose
  // payload size was damaged runs into its neighbour), then the one that
  // starts first (a damaged pointer into a cell leads past its start).
  struct Cell {
    uint32_t at, end;  // its bytes on the page: head, local part, first overflow page's number
    uint64_t size, rowid;
    uint32_t head;  // bytes of its two varints
    size_t pointer;
    bool plausible;
  };
  std::vector<Cell> found;
  std::vector<bool> tried(m_usable);
  for (uint32_t c = 0; c < cells; ++c) {
    const uint32_t at = Get16(&page[pointers + 2 * c]);
    if (at < contentStart || at >= m_usable || tried[at]) continue;
    tried[at] = true;
    uint64_t size = 0, rowid = 0;
    const int n1 = GetVarint(&page[at], end, size);
    const int n2 = n1 == 0 || at + n1 >= m_usable ? 0 : GetVarint(&page[at + n1], end, rowid);
    if (n2 == 0 || size > kMaxPayload) continue;
    const uint64_t local = LocalSize(size, m_usable);
    const uint64_t cellEnd = static_cast<uint64_t>(at) + n1 + n2 + local + (local < size ? 4 : 0);
    if (cellEnd > m_usable) continue;
    Fields fields;
    const bool plausible = ScanHeader(&page[at + n1 + n2], local, size, kMaxColumns, fields) && fields.whole;
    found.push_back({at, static_cast<uint32_t>(cellEnd), size, rowid, static_cast<uint32_t>(n1 + n2), c, plausible});
  }
  std::sort(found.begin(), found.end(), [](const Cell& a, const Cell& b) {
    return a.plausible != b.plausible ? a.plausible : a.at < b.at;
  });
  std::vector<std::pair<size_t, Row>> rows;  // by pointer
  std::map<uint32_t, uint32_t> taken;        // the bytes [start, end) of the cells read
  std::string payload;
  std::vector<uint32_t> chain;
  size_t held = 0;  // the rows' bytes against the budget
  for (const Cell& cell : found) {
    const auto next = taken.lower_bound(cell.at);
    if ((next != taken.end() && next->first < cell.end) ||
        (next != taken.begin() && std::prev(next)->second > cell.at))
      continue;
    // The payload must fit what the rows before it left, and so must the
    // values it decodes to (the two are held together for a moment).
    if (sizeof(Row) + cell.size > m_budget - std::min(held, m_budget)) {
      result.damaged = true;
      return;
    }
    Row row;
    if (!ReadCellPayload(CellKey(pgno, cell.at), page, cell.at + cell.head, cell.size, payload, chain))
      continue;
    size_t withRow = held + sizeof(Row);
    const Decoded decoded = DecodeRecord(payload, row, withRow);
    payload = std::string();
    if (decoded == Decoded::kOverBudget) {
      result.damaged = true;
      return;
    }
    if (decoded == Decoded::kBad) continue;
    held = withRow;
    taken.emplace(cell.at, cell.end);
    for (uint32_t overflow : chain) m_overflowOwner.emplace(overflow, CellKey(pgno, cell.at));
    row.rowid = static_cast<int64_t>(cell.rowid);
    rows.emplace_back(cell.pointer, std::move(row));
  }
  std::sort(rows.begin(), rows.end(),
            [](const std::pair<size_t, Row>& a, const std::pair<size_t, Row>& b) { return a.first < b.first; });
  result.badCells = static_cast<int>(cells - rows.size());
  result.rows.reserve(rows.size());
  for (auto& r : rows) result.rows.push_back(std::move(r.second));
}

std::set<uint32_t> DbPageReader::FreelistPages() {
  std::set<uint32_t> pages;
  std::vector<uint8_t> trunk;
  uint32_t next = m_firstTrunk;
  // Each trunk is taken once, so a list that loops ends.
  while (next >= 2 && next <= m_pageCount && pages.insert(next).second && ReadRaw(next, trunk)) {
    const uint32_t leaves = Get32(&trunk[4]);
    if (leaves > (m_usable - 8) / 4) break;
    for (uint32_t i = 0; i < leaves; ++i) {
      const uint32_t leaf = Get32(&trunk[8 + 4 * i]);
      if (leaf >= 2 && leaf <= m_pageCount) pages.insert(leaf);
    }
    next = Get32(&trunk[0]);
  }
  return pages;
}
