/*
 * NetworkFile.cpp — see routing/NetworkFile.h.
 */
#include "routing/NetworkFile.h"

#include "foundation/io/EnginePath.h"
#include "mapdata/MapDataUtil.h"
#include "platform/Files.h"
#include "platform/Kernel.h"

namespace sde {

// Reads byte ranges of a file through one owned handle, and checks and numbers the levels of a
// network block. INVALID_HANDLE_VALUE marks the closed state, in which reads and the length give
// 0. The free functions work on level headers already in memory: they decode them, test them
// against the file size and turn their counts into first numbers, from which a number's level is
// found again.
CNetworkFile::CNetworkFile() : m_hFile(INVALID_HANDLE_VALUE) {}

CNetworkFile::~CNetworkFile() { Close(); }

int CNetworkFile::Open(const char* path) {
  Close();
  wchar_t wide[kMaxEnginePath];
  if (!path || !MbPathToWide(path, wide)) return 0;
  m_hFile = CreateFile(wide, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return GetIsOpen();
}

unsigned long CNetworkFile::ReadFile(unsigned long offset, void* buffer, unsigned long length) {
  if (!buffer || length == 0 || !GetIsOpen()) return 0;
  LONG high = static_cast<LONG>(offset >> 32);
  // 0xFFFFFFFF is also a valid low half of a position, so only the last error tells a failed seek
  // from a good one.
  if (SetFilePointer(m_hFile, static_cast<LONG>(offset & 0xFFFFFFFFu), &high, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
      GetLastError() != 0)
    return 0;
  DWORD done = 0;
  // A read that reaches the end of the file succeeds with fewer bytes, so callers must compare the
  // result with the length they asked for.
  if (!::ReadFile(m_hFile, buffer, static_cast<DWORD>(length), &done, nullptr)) return 0;
  return done;
}

unsigned long CNetworkFile::GetFileLength() {
  if (!GetIsOpen()) return 0;
  DWORD high = 0;
  const DWORD low = GetFileSize(m_hFile, &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != 0) return 0;
  return (static_cast<unsigned long>(high) << 32) | low;
}

int CNetworkFile::GetIsOpen() const { return m_hFile != INVALID_HANDLE_VALUE; }

void CNetworkFile::Close() {
  if (GetIsOpen()) CloseHandle(m_hFile);
  m_hFile = INVALID_HANDLE_VALUE;
}

namespace netfile {

LevelHeader ReadLevelHeader(const unsigned char* p) {
  return LevelHeader{Le16(p), Le16(p + 2), Le32(p + 4), Le32(p + 8), Le32(p + 12), Le32(p + 16)};
}

bool LevelHeaderFits(const LevelHeader& h, uint64_t fileSize) {
  if (h.nRoads == 0 && h.nNodes == 0) return true;
  // The products are formed in 64 bits, so large counts cannot wrap to a small size and pass the
  // test.
  const uint64_t fixedNet = uint64_t{kRoadRecordBytes} * h.nRoads + uint64_t{kNodeRecordBytes} * h.nNodes;
  const uint64_t fixedGeo = uint64_t{kGeometryRecordBytes} * h.nRoads;
  return h.nNetSize >= fixedNet && InFile(h.nNetOffset, h.nNetSize, fileSize) && h.nGeoSize >= fixedGeo &&
         InFile(h.nGeoOffset, h.nGeoSize, fileSize);
}

bool FirstNumbers(const LevelHeader (&h)[kLevels], uint16_t (&firstRoad)[kLevels], uint16_t (&firstNode)[kLevels]) {
  uint32_t roads = 0, nodes = 0;
  // Numbering starts at the highest level: with 10 roads on level 4 and 5 on level 3, firstRoad is
  // 0 for level 4, 10 for level 3 and 15 for level 2.
  for (int level = kLevels - 1; level >= 0; --level) {
    firstRoad[level] = static_cast<uint16_t>(roads);
    firstNode[level] = static_cast<uint16_t>(nodes);
    roads += h[level].nRoads;
    nodes += h[level].nNodes;
    if (roads > kMaxNumbers || nodes > kMaxNumbers) return false;
  }
  return true;
}

int LevelOfNumber(const uint16_t (&first)[kLevels], uint32_t number) {
  if (number < first[3]) return 4;
  if (number < first[2]) return 3;
  if (number < first[1]) return 2;
  if (number < first[0]) return 1;
  return 0;
}

}  // namespace netfile
}  // namespace sde
