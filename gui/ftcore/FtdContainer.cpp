/*
 * FtdContainer.cpp — FTD container checks, layouts and the phrase hash.
 */
#include "ftcore/FtdContainer.h"

#include <cstddef>

bool FtdCheckBuffer(const void* data, uint32_t size, uint32_t minSize) {
  if (data == nullptr || (reinterpret_cast<uintptr_t>(data) & 3) != 0) return false;
  // A minSize of 0 still leaves the floor of 97: header and one entry take 68 + 28 = 96 bytes, so
  // at least one byte of table remains.
  return size >= kFtdMinBuffer && size >= minSize;
}

bool FtdCheckHeader(const void* data, uint32_t size, uint32_t kind, uint32_t type, uint32_t minVersion) {
  if (data == nullptr || size < kFtdHeaderSize) return false;
  const uint8_t* h = static_cast<const uint8_t*>(data);
  if (std::memcmp(h, "FTD", 4) != 0) return false;  // three characters and the NUL
  // The stored size must match exactly, so a container in a larger block with spare bytes is
  // refused.
  if (FtdU32(h + 4) != size || FtdU32(h + 8) != kind || FtdU32(h + 12) != type) return false;
  uint32_t tables = FtdU32(h + 32);
  // In 32 bits, 153391690 tables would wrap to a directory end of 92 and pass.
  if (tables == 0 || uint64_t(kFtdHeaderSize) + uint64_t(tables) * kFtdEntrySize > size) return false;
  uint32_t major = FtdU32(h + 16), minor = FtdU32(h + 20), build = FtdU32(h + 24);
  // Each part must fit its packed field before FtdVersion ORs them together: 2.4 with build
  // 0x20000 would otherwise read as 2.6.0.
  if (major > 0xFF || minor > 0xFF || build > 0xFFFF) return false;
  uint32_t v = FtdVersion(major, minor, build);
  return v >= minVersion && v <= kFtdEngineVersion;
}

static bool FormatValid(uint32_t format, uint32_t kind) {
  if (format == 0) return true;
  if (kind == 135) return format == 1 || format == 2;
  if (kind == 137) return format >= 2 && format <= 4;
  return format == 6 || format == 7;
}

bool FtdCheckEntry(const uint8_t* entry, const void* data, uint32_t size, uint32_t kind) {
  const uint8_t* base = static_cast<const uint8_t*>(data);
  if (entry < base || uint64_t(entry - base) + kFtdEntrySize > size) return false;
  FtdEntry e = FtdReadEntry(entry);
  if (e.offset == 0 || e.size == 0 || (e.offset & 3) != 0 || (e.size & 3) != 0) return false;
  if (uint64_t(e.offset) + uint64_t(e.size) > size) return false;
  // Trusts the table count at offset 32, so FtdCheckHeader must have accepted the block first.
  uint64_t directoryEnd = uint64_t(kFtdHeaderSize) + uint64_t(FtdU32(base + 32)) * kFtdEntrySize;
  if (e.offset < directoryEnd) return false;
  return FormatValid(e.format, kind);
}

uint32_t FtdMinVersion(uint32_t kind, uint32_t type) {
  bool chinese = kind == 135 || kind == 137;
  // 0 means no lower bound.
  if (type == kFtdTypeDictionary) return chinese ? 0 : FtdVersion(2, 5, 0);
  return chinese ? FtdVersion(2, 4, 0) : 0;
}

bool FtdCheckAlphabet(const uint8_t* table, uint32_t size, uint32_t count) {
  // Refusing a count of 0 here also keeps count - 1 below from wrapping.
  if (count == 0 || count > 128 || !FtdFits(count, 2, size)) return false;
  for (uint32_t i = 0; i + 1 < count; ++i)
    if (FtdU16(table + 2 * i) == 0) return false;
  return FtdU16(table + 2 * (count - 1)) == 0;
}

void FtdWriteUserHeader(uint8_t* b, uint32_t size, uint32_t kind, uint32_t version, uint32_t tables) {
  std::memset(b, 0, kFtdHeaderSize);
  std::memcpy(b, "FTD", 4);
  FtdPut32(b + 4, size);
  FtdPut32(b + 8, kind);
  FtdPut32(b + 12, kFtdTypeUser);
  // Undoes the packing of FtdVersion: 0x02040000 is stored as 2, 4 and 0.
  FtdPut32(b + 16, version >> 24);
  FtdPut32(b + 20, (version >> 16) & 0xFF);
  FtdPut32(b + 24, version & 0xFFFF);
  FtdPut32(b + 28, 0);
  FtdPut32(b + 32, tables);
  static const char kTitle[] = "udb init by engine.";
  // Copies 20 bytes including the NUL; the other 12 of the title stay zero from the memset.
  std::memcpy(b + 36, kTitle, sizeof kTitle);
}

void FtdWriteEntry(uint8_t* p, const FtdEntry& e) {
  // The order here is the stored order, the same one FtdReadEntry expects.
  const uint32_t v[7] = {e.type, e.format, e.offset, e.size, e.count, e.x, e.y};
  for (int i = 0; i < 7; ++i) FtdPut32(p + 4 * i, v[i]);
}

namespace {
struct CrcTable {
  uint32_t t[256];
  CrcTable() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      // One step per bit, so t[i] is the remainder of byte i alone.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
  }
};
// Filled during static initialisation, so static initialisers in other files must not rely on
// FtdPhraseHash.
const CrcTable kCrc;
}  // namespace

uint32_t FtdPhraseHash(const uint16_t* text, uint32_t units) {
  // Starting from 0, leading zero units leave the hash at 0, as does empty text.
  uint32_t c = 0;
  for (uint32_t i = 0; i < units; ++i) {
    c = kCrc.t[(c ^ (text[i] & 0xFF)) & 0xFF] ^ (c >> 8);
    c = kCrc.t[(c ^ (text[i] >> 8)) & 0xFF] ^ (c >> 8);
  }
  return c;
}
