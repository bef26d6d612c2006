/*
 * MapVersion.cpp — see MapVersion.h.
 */
#include "MapVersion.h"

#include <cstdint>
#include <cwchar>

#include "CControlCenter.h"
#include "platform/Files.h"
#include "platform/Kernel.h"

// Picks the installed map data file by trying to open each candidate, then turns its header into
// dotted version text. The handle that wins the search is the one the header is read from, and its
// path also yields the companion's name. The flag below holds the outcome of the latest
// ReadMapVersion call, so it means nothing until that has run.
bool g_bMapDataA11 = false;
const wchar_t kFallbackMapFolder[] = L"\\ResidentFlash\\Corvane\\map";

namespace {

// Newest first: index 0 alone sets g_bMapDataA11, so reordering changes the flag.
const wchar_t* const kCandidates[] = {L"\\DATA.a11", L"\\DATA.a10", L"\\DATA.a6"};

uint32_t Le32(const unsigned char* p) {
  // Widening before the shift keeps a top byte of 0x80 or more out of the sign bit of int.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
unsigned Le16(const unsigned char* p) { return static_cast<unsigned>(p[0]) | static_cast<unsigned>(p[1]) << 8; }

HANDLE OpenForReading(const std::wstring& path) {
  return CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
}

// A missing file or a directory counts as not larger, as does one of exactly the given size.
bool LargerThan(const std::wstring& path, long long bytes) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesEx(path.c_str(), GetFileExInfoStandard, &data)) return false;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
  const long long size = static_cast<long long>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
  return size > bytes;
}

}  // namespace

int ReadMapVersion(std::wstring& text) {
  text.clear();
  CControlCenter* cc = CControlCenter::Instance();
  const wchar_t* mapPath = cc ? cc->GetMapPath() : nullptr;
  const std::wstring folders[] = {mapPath ? mapPath : L"", kFallbackMapFolder};
  std::wstring found;
  HANDLE file = INVALID_HANDLE_VALUE;
  size_t candidate = 0;
  for (; candidate < sizeof kCandidates / sizeof kCandidates[0] && file == INVALID_HANDLE_VALUE; ++candidate) {
    for (const std::wstring& folder : folders) {
      // An empty folder would turn the name into a path at the root.
      if (folder.empty()) continue;
      found = folder + kCandidates[candidate];
      file = OpenForReading(found);
      if (file != INVALID_HANDLE_VALUE) break;
    }
  }
  // The flag describes the data set found now (a later read after the
  // set was replaced must not keep an old answer).
  g_bMapDataA11 = false;
  if (file == INVALID_HANDLE_VALUE) return 0;
  // The loop steps once more after a hit: DATA.a10, index 1, leaves 2.
  --candidate;

  std::wstring large = found;
  large.back() = L'2';
  const int mark = LargerThan(large, kLargeMapDataBytes) ? 1 : 0;

  unsigned char header[128] = {};
  DWORD read = 0;
  ReadFile(file, header, sizeof header, &read, nullptr);
  CloseHandle(file);
  // Bytes 02 00 01 00 at offset 8 give 0x00010002, printed as 1.2.
  const uint32_t w8 = Le32(header + 8), w12 = Le32(header + 12);
  wchar_t buffer[96];
  std::swprintf(buffer, sizeof buffer / sizeof buffer[0], L"%d.%d.%d.%d.%d.%d.%d", static_cast<int>(w8 >> 16),
                static_cast<int>(w8 & 0xFFFF), static_cast<int>(w12 >> 16), static_cast<int>(w12 & 0xFFFF),
                static_cast<int>(Le16(header + 16)), static_cast<int>(Le16(header + 18)), mark);
  text = buffer;
  g_bMapDataA11 = candidate == 0;
  return 1;
}
