/*
 * CAppLog.cpp — see CAppLog.h.
 */
#include "CAppLog.h"

#include <cstdarg>
#include <mutex>

#include "platform/Clock.h"
#include "platform/Cp936.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Module.h"

#ifndef CORVANE_BUILD_DATE
#define CORVANE_BUILD_DATE "Jan  1 1970"
#endif
#ifndef CORVANE_BUILD_TIME
#define CORVANE_BUILD_TIME "00:00:00"
#endif

namespace {

constexpr int kMaxIndent = 100;

thread_local int t_indent = 0;

std::mutex& FileNameLock() {
  static std::mutex lock;
  return lock;
}
std::wstring& ChosenFileName() {
  static std::wstring name;
  return name;
}

}  // namespace

CAppLog::CAppLog() { InitializeCriticalSection(&m_lock); }

CAppLog::~CAppLog() {
  if (m_open) Finish();
  DeleteCriticalSection(&m_lock);
}

CAppLog* CAppLog::Instance() {
  static CAppLog log;
  if (!log.m_open) {
    t_indent = 0;
    std::wstring path;
    {
      std::lock_guard<std::mutex> hold(FileNameLock());
      path = ChosenFileName();
    }
    log.Open(path.empty() ? kDefaultPath : path.c_str());
  }
  return &log;
}

void CAppLog::SetFileName(const wchar_t* path) {
  std::lock_guard<std::mutex> hold(FileNameLock());
  ChosenFileName() = path ? path : L"";
}

void CAppLog::SetIndent(int blanks) { t_indent = blanks < 0 ? 0 : blanks > kMaxIndent ? kMaxIndent : blanks; }

int CAppLog::GetIndent() { return t_indent; }

void CAppLog::Open(const wchar_t* path) {
  if (!path) return;
  EnterCriticalSection(&m_lock);
  if (m_open) {
    LeaveCriticalSection(&m_lock);
    return;
  }
  DeleteFile(path);
  m_path = path;
  HANDLE file = CreateFile(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  m_open = true;
  LeaveCriticalSection(&m_lock);

  SYSTEMTIME t{};
  GetLocalTime(&t);
  wchar_t program[MAX_PATH] = L"";
  GetModuleFileName(nullptr, program, MAX_PATH);
  WriteA("=============================================");
  WriteA("Log is started on %02u.%02u.%04u, at %02u:%02u:%02u:%03u, executable: %s (ProcID: 0x%08x), "
         "compile time : %s %s",
         t.wDay, t.wMonth, t.wYear, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds,
         platform::WideToCp936(program).c_str(), static_cast<unsigned>(GetCurrentProcessId()), CORVANE_BUILD_DATE,
         CORVANE_BUILD_TIME);
}

void CAppLog::WriteW(const wchar_t* format, ...) {
  if (!m_open || !format) return;
  wchar_t message[kMaxLine];
  va_list args;
  va_start(args, format);
  const int n = _vsnwprintf(message, kMaxLine, format, args);
  va_end(args);
  if (n < 0) return;  // does not fit: dropped whole
  WriteLine(platform::WideToCp936(std::wstring(message, n)));
}

void CAppLog::WriteA(const char* format, ...) {
  if (!m_open || !format) return;
  char message[kMaxLine];
  va_list args;
  va_start(args, format);
  const int n = _vsnprintf(message, kMaxLine, format, args);
  va_end(args);
  if (n < 0) return;
  WriteLine(std::string(message, n));
}

void CAppLog::WriteLongW(const std::wstring& message) {
  if (!m_open) return;
  const std::string text = platform::WideToCp936(message);
  // What a line holds besides the message: the stamp (at most 30 bytes),
  // the thread (17), the indentation, the line end and the terminator,
  // with room to spare; the later pieces' two blanks too.
  const size_t room = static_cast<size_t>(kMaxLine) - 64 - static_cast<size_t>(t_indent) - 2;
  size_t at = 0;
  do {
    size_t end = at;
    // Code page 936: a byte of 0x81 or above leads a character of two.
    while (end < text.size()) {
      const size_t step = static_cast<unsigned char>(text[end]) >= 0x81 && end + 1 < text.size() ? 2 : 1;
      if (end + step - at > room) break;
      end += step;
    }
    WriteLine((at > 0 ? "  " : "") + text.substr(at, end - at));
    at = end;
  } while (at < text.size());
}

void CAppLog::WriteLine(const std::string& message) {
  EnterCriticalSection(&m_lock);
  SYSTEMTIME t{};
  GetLocalTime(&t);
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  char stamp[64];
  _snprintf(stamp, sizeof stamp, "%02u:%02u:%02u(%I64d)", t.wHour, t.wMinute, t.wSecond,
            static_cast<long long>(counter.QuadPart));
  const std::string indent(static_cast<size_t>(t_indent), ' ');
  char line[kMaxLine];
  const int n = _snprintf(line, sizeof line, "%s,thr 0x%08X : %s%s\r\n", stamp,
                          static_cast<unsigned>(GetCurrentThreadId()), indent.c_str(), message.c_str());
  if (n > 0) AppendLocked(line, static_cast<size_t>(n));
  LeaveCriticalSection(&m_lock);
}

// A writer killed in the middle of a line can leave part of it (the kernel
// stops a write between pages for a fatal signal): the next line starts
// where the last whole line ended, so the file holds whole lines only.
static void DropTornTail(HANDLE file) {
  const DWORD size = GetFileSize(file, nullptr);
  if (size == INVALID_FILE_SIZE || size == 0) return;
  char tail[CAppLog::kMaxLine];
  const DWORD span = size < sizeof tail ? size : static_cast<DWORD>(sizeof tail);
  DWORD got = 0;
  if (SetFilePointer(file, static_cast<LONG>(size - span), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
      !ReadFile(file, tail, span, &got, nullptr) || got != span || tail[span - 1] == '\n')
    return;
  DWORD keep = span;
  while (keep > 0 && tail[keep - 1] != '\n') --keep;
  // No line end within the longest line: not a torn line of ours, leave it.
  if (keep == 0 && size > span) return;
  if (SetFilePointer(file, static_cast<LONG>(size - span + keep), nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER)
    SetEndOfFile(file);
}

void CAppLog::AppendLocked(const char* text, size_t size) {
  HANDLE file = CreateFile(m_path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DropTornTail(file);
  SetFilePointer(file, 0, nullptr, FILE_END);
  DWORD written = 0;
  WriteFile(file, text, static_cast<DWORD>(size), &written, nullptr);
  CloseHandle(file);
}

void CAppLog::Finish() {
  if (!m_open) return;
  WriteA("Log finished");
  EnterCriticalSection(&m_lock);
  m_open = false;
  LeaveCriticalSection(&m_lock);
}
