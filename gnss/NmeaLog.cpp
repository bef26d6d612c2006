/*
 * NmeaLog.cpp — the raw receiver log.
 */
#include "NmeaLog.h"

#include <mutex>
#include <string>

#include "AppPath.h"
#include "CDebug.h"
#include "platform/Files.h"
#include "platform/Kernel.h"

namespace {

// Keeps one process-wide log file behind a single mutex. Opening settles the name, turns it into a
// path and positions at the end of the file; writes then append and count bytes until a flush is
// due. Closing resets the handle, the switch and the count together, so a write finds either a
// usable log or none.
struct LogState {
  std::mutex lock;
  std::wstring name = L"Nmealog.txt";
  bool nameAbsolute = false;
  HANDLE file = nullptr;
  bool on = false;
  DWORD unflushed = 0;
};

LogState& Log() {
  static LogState* state = new LogState;  // outlives every caller at exit
  return *state;
}

// The caller must hold log.lock. OpenNmeaLog calls this instead of CloseNmeaLog, which would lock
// the same non-recursive mutex again.
void CloseLocked(LogState& log) {
  log.on = false;
  if (log.file) CloseHandle(log.file);
  log.file = nullptr;
  log.unflushed = 0;
}

}  // namespace

bool OpenNmeaLog(const wchar_t* name, bool absolute) {
  LogState& log = Log();
  std::lock_guard<std::mutex> lock(log.lock);
  if (name) {
    std::wstring newName(name);
    // A refused name leaves the current log alone, so the result reports whether that one is open.
    if (newName.empty() || newName.size() > kNmeaLogNameMax) return log.file != nullptr;
    if (log.file && newName == log.name && absolute == log.nameAbsolute) return true;
    CloseLocked(log);
    log.name = newName;
    log.nameAbsolute = absolute;
  } else {
    CloseLocked(log);
    log.nameAbsolute = absolute;
  }

  std::wstring path;
  if (log.nameAbsolute) {
    path = log.name;
  } else {
    wchar_t full[MAX_PATH];
    if (!GetGlobalFileName(log.name.c_str(), full, MAX_PATH)) return false;
    path = full;
  }
  HANDLE file = CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE || file == nullptr) return false;
  // OPEN_ALWAYS keeps an existing file's contents, so without this seek new data would overwrite
  // the old from the start.
  SetFilePointer(file, 0, nullptr, FILE_END);
  log.file = file;
  log.on = true;
  log.unflushed = 0;
  return true;
}

void WriteNmeaLog(const BYTE* bytes, DWORD count) {
  LogState& log = Log();
  std::lock_guard<std::mutex> lock(log.lock);
  if (!log.on || !log.file || count == 0) return;
  DWORD written = 0;
  if (!WriteFile(log.file, bytes, count, &written, nullptr) || written != count) {
    CDebug::LOG(L"写入不完整!");
  }
  log.unflushed += written;
  // The count must exceed 1024: three blocks of 512 flush at the third, with 1536 bytes pending.
  if (log.unflushed > kNmeaLogFlushBytes) {
    FlushFileBuffers(log.file);
    log.unflushed = 0;
  }
}

void CloseNmeaLog() {
  LogState& log = Log();
  std::lock_guard<std::mutex> lock(log.lock);
  CloseLocked(log);
}

void OpenNmeaLogByMarker() {
  if (GetFileAttributes(L"\\SDMMC\\test2.txt") == INVALID_FILE_ATTRIBUTES) return;
  OpenNmeaLog(L"\\SDMMC\\gps_data.log", true);
}

bool NmeaLogIsOpen() {
  LogState& log = Log();
  std::lock_guard<std::mutex> lock(log.lock);
  return log.file != nullptr;
}

DWORD NmeaLogUnflushedBytes() {
  LogState& log = Log();
  std::lock_guard<std::mutex> lock(log.lock);
  return log.unflushed;
}
