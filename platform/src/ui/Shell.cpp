// Starting programs and the shell's windows: both recorded, never run.

#include <cwctype>
#include <mutex>

#include "UiState.h"
#include "platform/Kernel.h"
#include "platform/Shell.h"

namespace {

struct LaunchLogData {
  std::mutex lock;
  std::vector<std::wstring> entries;
};

// Created on first use and never deleted, so the log stays usable while other static objects are
// destroyed at exit.
LaunchLogData& Log() {
  static LaunchLogData* l = new LaunchLogData;
  return *l;
}

const wchar_t kUsbProgram[] = L"\\windows\\autorun.exe";

// Only the caller's path is folded, so kUsbProgram itself must stay in lower case with
// backslashes. "/Windows/AutoRun.exe" matches.
bool IsUsbProgram(const std::wstring& path) {
  std::wstring p = path, want = kUsbProgram;
  if (p.size() != want.size()) return false;
  for (size_t i = 0; i < p.size(); ++i) {
    wchar_t a = static_cast<wchar_t>(std::towlower(p[i] == L'/' ? L'\\' : p[i]));
    if (a != want[i]) return false;
  }
  return true;
}

// Splits a command line into the program (quoted or up to the first space)
// and the rest.
void SplitCommandLine(const std::wstring& line, std::wstring* program, std::wstring* rest) {
  size_t i = 0;
  while (i < line.size() && line[i] == L' ') ++i;
  size_t end;
  // Quotes let the program contain spaces: "\a b.exe" -x, with its quotes, splits into \a b.exe
  // and -x.
  if (i < line.size() && line[i] == L'"') {
    end = line.find(L'"', i + 1);
    *program = line.substr(i + 1, end == std::wstring::npos ? std::wstring::npos : end - i - 1);
    // Without a closing quote the program takes the whole remaining line and rest is empty.
    end = end == std::wstring::npos ? line.size() : end + 1;
  } else {
    end = line.find(L' ', i);
    if (end == std::wstring::npos) end = line.size();
    *program = line.substr(i, end - i);
  }
  while (end < line.size() && line[end] == L' ') ++end;
  *rest = line.substr(end);
}

// The entry uses kUsbProgram's spelling whatever case or slashes the caller used, so with
// parameters -x it reads \windows\autorun.exe -x.
BOOL Launch(const std::wstring& program, const std::wstring& params) {
  if (!IsUsbProgram(program)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  std::wstring entry = kUsbProgram;
  if (!params.empty()) entry += L" " + params;
  LaunchLogData& l = Log();
  std::lock_guard<std::mutex> g(l.lock);
  l.entries.push_back(entry);
  return TRUE;
}

}  // namespace

BOOL CreateProcess(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                   DWORD, LPVOID, LPCWSTR, LPSTARTUPINFO, LPPROCESS_INFORMATION pi) {
  std::wstring program, params;
  // With a separate application name the whole command line is logged as parameters; no leading
  // program name is removed from it.
  if (applicationName) {
    program = applicationName;
    params = commandLine ? commandLine : L"";
  } else if (commandLine) {
    SplitCommandLine(commandLine, &program, &params);
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!Launch(program, params)) return FALSE;
  // No process exists, so the caller gets null handles and zero ids.
  if (pi) *pi = PROCESS_INFORMATION{nullptr, nullptr, 0, 0};
  return TRUE;
}

BOOL ShellExecuteEx(LPSHELLEXECUTEINFO info) {
  if (!info || !info->lpFile || info->cbSize != sizeof(SHELLEXECUTEINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A missing verb counts as "open"; the comparison is case-sensitive.
  if (info->lpVerb && std::wstring(info->lpVerb) != L"open") {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  if (!Launch(info->lpFile, info->lpParameters ? info->lpParameters : L"")) {
    info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(2));  // "file not found"
    return FALSE;
  }
  // By the ShellExecute convention, values above 32 mean success.
  info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(33));
  info->hProcess = nullptr;
  return TRUE;
}

namespace platform {
namespace shell {

// Returns a copy made under the lock, so the caller can go through it while other launches are
// recorded.
std::vector<std::wstring> LaunchLog() {
  LaunchLogData& l = Log();
  std::lock_guard<std::mutex> g(l.lock);
  return l.entries;
}

void ClearLaunchLog() {
  LaunchLogData& l = Log();
  std::lock_guard<std::mutex> g(l.lock);
  l.entries.clear();
}

// Makes every stub window visible again and leaves the other windows alone, holding the table's
// lock throughout.
void ResetShellWindows() {
  auto& t = ui::WindowTable();
  std::lock_guard<std::mutex> g(t.lock);
  for (auto& kv : t.windows)
    if (kv.second->stub) kv.second->visible = true;
}

}  // namespace shell
}  // namespace platform
