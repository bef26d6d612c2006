/*
 * DeviceIdent.cpp — see DeviceIdent.h.
 */
#include "DeviceIdent.h"

#include <vector>

#include "platform/Cp936.h"
#include "platform/Files.h"
#include "platform/Kernel.h"
#include "platform/Registry.h"

// Reads two independent identification texts, one from a file and one from the registry. Both
// readers close their handle before judging the result, so no failure leaves it open, and both
// answer a failure with an empty text. Only the serial number's ok flag tells an empty file from
// an unreadable one.
std::wstring ReadSerialNumber(size_t maxBytes, bool* ok) {
  if (ok) *ok = false;
  HANDLE h = CreateFile(L"\\APP\\SN.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  std::vector<char> bytes(maxBytes);
  DWORD read = 0;
  const BOOL done = maxBytes == 0 || ReadFile(h, bytes.data(), static_cast<DWORD>(maxBytes), &read, nullptr);
  CloseHandle(h);
  if (!done) return {};
  if (ok) *ok = true;
  std::string text(bytes.data(), read);
  text = text.substr(0, text.find('\0'));
  return platform::Cp936ToWide(text);
}

std::wstring ReadSystemVersion() {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"Ident", 0, 0, &key) != ERROR_SUCCESS) return {};
  wchar_t text[261] = {};
  // Holding back one wchar_t keeps a terminator even when the stored string has none.
  DWORD type = 0, size = sizeof text - sizeof text[0];
  const LONG r = RegQueryValueEx(key, L"Desc", nullptr, &type, reinterpret_cast<LPBYTE>(text), &size);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS || type != REG_SZ) return {};
  text[260] = 0;
  return text;
}
