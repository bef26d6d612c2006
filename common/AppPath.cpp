/*
 * AppPath.cpp — the program's path and version texts.
 */
#include "AppPath.h"

#include <atomic>
#include <cwchar>

#include "platform/Module.h"

#ifndef COMMONRY_PRODUCT_VERSION
#define COMMONRY_PRODUCT_VERSION L"1.0.0"
#endif

namespace {

// Both buffers are filled once, in the constructor, and then only read. They start as zeros, so
// the early return leaves two empty texts.
struct AppNames {
  wchar_t fullName[MAX_PATH] = {};
  wchar_t path[MAX_PATH] = {};

  AppNames() {
    const DWORD n = GetModuleFileName(nullptr, fullName, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
      fullName[0] = L'\0';  // failed or cut: no name rather than a wrong one
      return;
    }
    const wchar_t* slash = std::wcsrchr(fullName, L'\\');
    // The folder keeps no trailing backslash: "C:\App\tool.exe" gives "C:\App", length 6. A name
    // with no backslash, or only a leading one, leaves it empty.
    if (slash && slash != fullName) {
      const size_t len = static_cast<size_t>(slash - fullName);
      std::wmemcpy(path, fullName, len);
      path[len] = L'\0';
    }
  }
};

const AppNames& Names() {
  // Built on the first call, by one thread only, so the pointers handed out stay valid and their
  // text unchanged while the program runs.
  static const AppNames names;
  return names;
}

ExeVersionRecord MakeBuiltIn() {
  ExeVersionRecord r;
  r.translations.push_back({0x0804, 0x04B0});
  // The key has to match what QueryPath makes from the pair above, lower-case hex included, or
  // GetExeVersion does not find it.
  r.strings[L"\\StringFileInfo\\080404b0\\ProductVersion"] = COMMONRY_PRODUCT_VERSION;
  r.strings[L"\\StringFileInfo\\080404b0\\CompanyName"] = L"Corvane";
  r.strings[L"\\StringFileInfo\\080404b0\\LegalCopyright"] = L"Copyright (C) Corvane";
  r.strings[L"\\StringFileInfo\\080404b0\\ProductName"] = L"Corvane";
  return r;
}

// Holds a pointer, not a copy: a record given to SetExeVersionRecord has to outlive its use here.
std::atomic<const ExeVersionRecord*> g_versionRecord{BuiltInExeVersionRecord()};

// "\StringFileInfo\llllcccc\<name>" with four lower-case hex digits each.
std::wstring QueryPath(WORD language, WORD codePage, const wchar_t* name) {
  static const wchar_t kHex[] = L"0123456789abcdef";
  std::wstring q = L"\\StringFileInfo\\";
  const unsigned both = static_cast<unsigned>(language) << 16 | codePage;
  // Takes the digits from the top down: 0x0804 and 0x04B0 join to 0x080404B0, which shift 28 to
  // shift 0 turn into "080404b0".
  for (int shift = 28; shift >= 0; shift -= 4) q += kHex[both >> shift & 0xF];
  q += L'\\';
  q += name;
  return q;
}

}  // namespace

const wchar_t* GetApplicationFullName() { return Names().fullName; }

const wchar_t* GetApplicationPath() { return Names().path; }

int GetGlobalFileName(const wchar_t* fileName, wchar_t* dst, int size) {
  if (!fileName || !dst || size <= 0) return 0;
  const wchar_t* path = GetApplicationPath();
  const size_t pathLen = std::wcslen(path);
  const size_t nameLen = std::wcslen(fileName);
  // Counts the backslash and the NUL: "C:\App" with "a.ini" needs 6 + 1 + 5 + 1 = 13 units. When
  // it does not fit, dst is left untouched.
  if (pathLen + 1 + nameLen + 1 > static_cast<size_t>(size)) return 0;
  std::wmemcpy(dst, path, pathLen);
  dst[pathLen] = L'\\';
  std::wmemcpy(dst + pathLen + 1, fileName, nameLen);
  dst[pathLen + 1 + nameLen] = L'\0';
  return 1;
}

const ExeVersionRecord* BuiltInExeVersionRecord() {
  static const ExeVersionRecord builtIn = MakeBuiltIn();
  return &builtIn;
}

void SetExeVersionRecord(const ExeVersionRecord* record) { g_versionRecord.store(record); }

// Looks up the first translation only. A result of 1 does not mean each string was found: a
// missing one leaves its output as it was, except productVersion, which is cleared first.
int GetExeVersion(std::wstring& productVersion, std::wstring& companyName, std::wstring& legalCopyright,
                  std::wstring& productName) {
  productVersion.clear();
  if (GetApplicationFullName()[0] == L'\0') return 0;
  const ExeVersionRecord* r = g_versionRecord.load();
  if (!r || r->translations.empty()) return 0;
  const WORD language = r->translations.front().first;
  const WORD codePage = r->translations.front().second;
  const std::pair<const wchar_t*, std::wstring*> wanted[] = {{L"ProductVersion", &productVersion},
                                                             {L"CompanyName", &companyName},
                                                             {L"LegalCopyright", &legalCopyright},
                                                             {L"ProductName", &productName}};
  for (const auto& w : wanted) {
    auto it = r->strings.find(QueryPath(language, codePage, w.first));
    if (it != r->strings.end()) *w.second = it->second;
  }
  return 1;
}
