/*
 * DeviceType.cpp — see DeviceType.h.
 */
#include "DeviceType.h"

#include <cstring>
#include <cwchar>

#include "AppPath.h"
#include "DeviceIdent.h"
#include "DeviceProfile.h"
#include "Fixwell.h"
#include "platform/Cp936.h"
#include "platform/DeviceDrivers.h"
#include "platform/Files.h"
#include "platform/Kernel.h"
#include "platform/Module.h"

// Neutral model names of the device family: the serial-number prefixes of
// rows 1-3 and the file prefixes of device types 1-17 (empty: no prefix).
const wchar_t* const kSerialPrefixes[3] = {L"CVA1", L"CVB2", L"CVC3"};
// Indexed by type - 1: type 2 gives "Trail_" and type 17 "Mesa_"; types 1, 4, 9 and 14 have none.
const wchar_t* const kDeviceFilePrefixes[17] = {
    L"",       L"Trail_", L"Ridge_", L"",      L"Summit_", L"Fjord_", L"Cairn_", L"Tundra_", L"",
    L"Delta_", L"Heath_", L"Moor_",  L"Dune_", L"",        L"Glen_",  L"Karst_", L"Mesa_"};

namespace {

// Builds the value byte by byte, so p needs no alignment: 01 02 00 00 gives 513.
uint32_t Le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

int DeviceTypeFromReply(bool ok, const unsigned char* reply, DWORD returned) {
  // The exact size matters: the type field at offset 56 ends at byte 60, so a shorter reply would
  // not fill it.
  if (!ok || !reply || returned != kDeviceInfoSize) return 0;
  // Stored before the type is tested, so a reply with type 0 or 21 still updates the receiver kind
  // although the result is 0.
  g_gnssModuleKind = static_cast<int>(Le32(reply + 32));
  const int type = static_cast<int>(Le32(reply + 56));
  if (type < 1 || type > 20) return 0;
  ConfigGNSSModule(g_gnssModuleKind == 2 ? 1 : 0);
  return type;
}

int QueryDeviceType() {
  HANDLE h = CreateFile(L"BKL1:", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  unsigned char reply[kDeviceInfoSize] = {};
  DWORD returned = 0;
  const BOOL ok = DeviceIoControl(h, IOCTL_BKL_DEVICE_INFO, nullptr, 0, reply, sizeof reply, &returned, nullptr);
  CloseHandle(h);
  return DeviceTypeFromReply(ok != FALSE, reply, returned);
}

void ApplyDeviceType(int type) {
  g_deviceType = type;
  // Flags are only set here, not cleared; a type without a case, such as 1 or 17, changes
  // g_deviceType alone.
  switch (type) {
    case 6: case 12: case 13: g_modelClassA = true; break;
    case 8: g_modelClassA = g_modelClassD = true; break;
    case 7: case 9: case 11: g_modelClassB = true; break;
    case 16: case 18: g_modelClassC = true; break;
    default: break;
  }
}

void ApplySerialNumberFile() {
  bool ok = false;
  const std::wstring text = ReadSerialNumber(260, &ok);
  if (!ok) return;
  // substr cuts at the end of the text, so a short or empty file gives a short head and lands in
  // the last branch.
  const std::wstring head = text.substr(0, 4);
  if (head.size() == 4 && head == kSerialPrefixes[0]) {
    g_modelClassC = true;
    g_deviceType = 16;
  } else if (head.size() == 4 && head == kSerialPrefixes[1]) {
    g_modelClassA = true;
    g_deviceType = 12;
  } else if (head.size() == 4 && head == kSerialPrefixes[2]) {
    g_modelClassB = true;
    g_deviceType = 11;
  } else {
    g_deviceType = 17;
  }
}

void DetectDeviceType() {
  // 0 stands alike for a driver that cannot be opened, a failed request and a type outside 1-20.
  const int type = QueryDeviceType();
  if (type >= 1)
    ApplyDeviceType(type);
  else
    ApplySerialNumberFile();
}

void GetDeviceFilePath(const wchar_t* file, wchar_t* out, size_t capacity) {
  if (!file || !out) return;
  wchar_t module[MAX_PATH] = {};
  GetModuleFileName(nullptr, module, MAX_PATH);
  std::wstring folder = module;
  const size_t slash = folder.find_last_of(L'\\');
  // "\APP\prog.exe" gives "\APP"; a path without a backslash gives an empty folder.
  folder = slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash);
  const size_t fileLen = std::wcslen(file);
  if (capacity < folder.size() + fileLen) return;
  const int type = QueryDeviceType();
  // Types 18 to 20 lie past the table and get no prefix, like type 0.
  const wchar_t* prefix = type >= 1 && type <= 17 ? kDeviceFilePrefixes[type - 1] : L"";
  const std::wstring path = folder + L"\\" + prefix + file;
  // The + 1 is the terminating null: a path of 30 characters needs a capacity of 31. A path that
  // does not fit is treated like a missing file and falls through to the common data path.
  if (path.size() + 1 <= capacity && GetFileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
    std::wcscpy(out, path.c_str());
    return;
  }
  GetGlobalFileName(file, out, static_cast<int>(capacity));
}
