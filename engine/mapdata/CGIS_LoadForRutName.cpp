/*
 * CGIS_LoadForRutName.cpp — see sde/CGIS_LoadForRutName.h.
 */
#include "sde/CGIS_LoadForRutName.h"

#include <cstring>

#include "mapdata/MapDataUtil.h"
#include "sde/CMapDataMng.h"
#include "sde/EngineUtil.h"

namespace sde {

namespace {

// Reads names from two files: UTF-16 entries by byte offset from a file that stays open, and short
// names from a file that is loaded whole on first use. The three ReadName forms share ReadEntry
// for the raw units and DecodeNameUtf16 for the text, and differ in where the result is stored.
// They and ReadShortName hold m_lock throughout, because the open file, the short-name buffer and
// the generation are shared; ReadEntry and LoadShortNames rely on that lock.
constexpr int kSlotNames = 29;
constexpr int kSlotShortNames = 30;

// Without a memory manager the engine heap is used, so how the result must be freed depends on
// what the caller passed.
wchar_t* AllocUnits(size_t units, IMemoryMng* memory) {
  const size_t bytes = units * sizeof(wchar_t);
  return static_cast<wchar_t*>(memory ? memory->Alloc(bytes) : EngineHeapAlloc(bytes));
}

}  // namespace

// Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
// 0x1F600, which needs a 32-bit wchar_t. A surrogate without its partner is copied as it stands.
// The output needs room for units + 1 elements, and the returned length may be less than units.
int DecodeNameUtf16(const unsigned char* text, int units, wchar_t* out) {
  int n = 0;
  for (int i = 0; i < units; ++i) {
    const unsigned u = Le16(text + 2 * i);
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < units) {
      const unsigned low = Le16(text + 2 * i + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        out[n++] = static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    out[n++] = static_cast<wchar_t>(u);
  }
  out[n] = 0;
  return n;
}

// An entry is a length byte followed by that many UTF-16 units. The length is not known
// beforehand, so the largest entry is requested and a short read near the end of the file is
// normal. Only the bytes the entry itself needs must have arrived: 7 for a length of 3.
bool ReadNameEntry(CMFile& file, long offset, unsigned char (&entry)[kMaxNameEntry], int& units) {
  if (offset < 0) return false;
  const unsigned long got = file.ReadFile(static_cast<unsigned long>(offset), entry, kMaxNameEntry);
  if (got < 1) return false;
  units = entry[0];
  return got >= 1ul + 2ul * units;
}

CGIS_LoadForRutName::CGIS_LoadForRutName(CMapDataMng* owner)
    : m_pOwner(owner), m_pBuffer(nullptr), m_pShort(nullptr), m_nShort(0), m_nGeneration(0) {
  if (m_pOwner) m_nGeneration = m_pOwner->GetDataGeneration();
}

CGIS_LoadForRutName::~CGIS_LoadForRutName() {
  EngineHeapFree(m_pBuffer);
  EngineHeapFree(m_pShort);
}

void CGIS_LoadForRutName::CheckGeneration() {
  const unsigned generation = m_pOwner ? m_pOwner->GetDataGeneration() : 0;
  if (generation == m_nGeneration) return;
  // A replaced data set: nothing read from the old one is used again.
  m_file.Close();
  EngineHeapFree(m_pShort);
  m_pShort = nullptr;
  m_nShort = 0;
  m_nGeneration = generation;
}

// Closes only the name file, which ReadEntry opens again on demand; the short names stay in
// memory.
void CGIS_LoadForRutName::CloseFile() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_file.Close();
}

// The text buffer must hold 510 bytes, for 255 units. An empty name counts as a failure here,
// unlike in LoadPOIName.
bool CGIS_LoadForRutName::ReadEntry(int offset, unsigned char& units, unsigned char* text, EnSysErrorCode& error) {
  CheckGeneration();
  if (!m_file.GetIsOpen()) {
    const char* path = m_pOwner ? m_pOwner->GetMapPath(kSlotNames) : nullptr;
    if (!path || !m_file.Open(path)) {
      error = EN_ERR_FILE;
      return false;
    }
  }
  unsigned char entry[kMaxNameEntry];
  int n = 0;
  if (!ReadNameEntry(m_file, offset, entry, n) || n == 0) return false;
  units = static_cast<unsigned char>(n);
  std::memcpy(text, entry + 1, 2u * n);
  return true;
}

// A non-null name is taken as the caller's own buffer and filled in place, so it needs room for up
// to 256 wchar_t. With a null name the memory comes from the manager or the engine heap.
bool CGIS_LoadForRutName::ReadName(int offset, wchar_t*& name, unsigned char& length, IMemoryMng* memory,
                                   EnSysErrorCode& error) {
  std::lock_guard<std::mutex> hold(m_lock);
  unsigned char units = 0, text[2 * 255];
  if (!ReadEntry(offset, units, text, error)) return false;
  wchar_t* out = name ? name : AllocUnits(units + 1u, memory);
  if (!out) {
    error = EN_ERR_MEMORY;
    return false;
  }
  length = static_cast<unsigned char>(DecodeNameUtf16(text, units, out));
  name = out;
  return true;
}

bool CGIS_LoadForRutName::ReadName(int offset, wchar_t*& name, unsigned char& length, PFN_NAME_ALLOC alloc,
                                   EnSysErrorCode& error) {
  if (!alloc) return false;
  std::lock_guard<std::mutex> hold(m_lock);
  unsigned char units = 0, text[2 * 255];
  if (!ReadEntry(offset, units, text, error)) return false;
  // The callback is given a size in bytes, terminator included.
  wchar_t* out = name ? name : static_cast<wchar_t*>(alloc((units + 1u) * sizeof(wchar_t)));
  if (!out) {
    error = EN_ERR_MEMORY;
    return false;
  }
  length = static_cast<unsigned char>(DecodeNameUtf16(text, units, out));
  name = out;
  return true;
}

bool CGIS_LoadForRutName::ReadName(int offset, wchar_t* buffer, int capacity, unsigned char& length,
                                   EnSysErrorCode& error) {
  std::lock_guard<std::mutex> hold(m_lock);
  unsigned char units = 0, text[2 * 255];
  if (!buffer || !ReadEntry(offset, units, text, error)) return false;
  // Decoding goes to a local buffer first, as the final length is known only once pairs are
  // joined. A name that does not fit therefore leaves the caller's buffer untouched.
  wchar_t decoded[256];
  const int n = DecodeNameUtf16(text, units, decoded);
  if (n + 1 > capacity) return false;
  std::memcpy(buffer, decoded, (n + 1) * sizeof(wchar_t));
  length = static_cast<unsigned char>(n);
  return true;
}

bool CGIS_LoadForRutName::LoadShortNames(EnSysErrorCode& error) {
  const char* path = m_pOwner ? m_pOwner->GetMapPath(kSlotShortNames) : nullptr;
  if (!path) {
    error = EN_ERR_FILE;
    return false;
  }
  CMFile file;
  if (!file.Open(path)) return false;
  const unsigned long size = file.GetFileLength();
  if (size > kMaxShortFile) return false;
  // An empty file still gets one byte, so m_pShort is not null and the file is not loaded again;
  // the range test in ReadShortName then turns down any position.
  unsigned char* data = static_cast<unsigned char*>(EngineHeapAlloc(size ? size : 1));
  if (!data) {
    error = EN_ERR_MEMORY;
    return false;
  }
  if (size && file.ReadFile(0, data, size) != size) {
    EngineHeapFree(data);
    return false;
  }
  m_pShort = data;
  m_nShort = size;
  return true;
}

bool CGIS_LoadForRutName::ReadShortName(int position, wchar_t*& name, unsigned char& length, IMemoryMng* memory,
                                        EnSysErrorCode& error) {
  std::lock_guard<std::mutex> hold(m_lock);
  CheckGeneration();
  if (!m_pShort && !LoadShortNames(error)) return false;
  if (position < 0 || static_cast<unsigned long>(position) >= m_nShort) return false;
  const int bytes = m_pShort[position];
  // The text after the length byte must end within the file and fit the local buffer below.
  if (bytes >= kMaxShortName || !InFile(position + 1ull, bytes, m_nShort)) return false;
  wchar_t* out = AllocUnits(bytes + 1u, memory);
  if (!out) {
    error = EN_ERR_MEMORY;
    return false;
  }
  char text[kMaxShortName + 1];
  std::memcpy(text, m_pShort + position + 1, bytes);
  text[bytes] = 0;
  // Zeroing the whole buffer makes whatever CharToUnicode leaves unwritten read as terminators.
  for (int i = 0; i <= bytes; ++i) out[i] = 0;
  CharToUnicode(text, out, bytes + 1);
  out[bytes] = 0;
  name = out;
  length = static_cast<unsigned char>(bytes);
  return true;
}

}  // namespace sde
