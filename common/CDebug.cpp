/*
 * CDebug.cpp — the process-wide debug log.  See CDebug.h.
 */
#include "CDebug.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "AppPath.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Kernel.h"

namespace {

// The open log, or INVALID_HANDLE_VALUE while there is none. Init publishes it, LOG loads it once
// per call, and Stop takes it back and closes it, so LOG does nothing before Init or after Stop.
std::atomic<HANDLE> g_file{INVALID_HANDLE_VALUE};

// The debugger output of this host: standard error, as UTF-8.
void DebuggerOutput(const std::wstring& text) {
  std::string utf8;
  for (wchar_t wc : text) {
    const uint32_t c = static_cast<uint32_t>(wc);
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
      utf8 += static_cast<char>(0xC0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // Three bytes carry 4 + 6 + 6 bits: U+20AC becomes E2 82 AC.
      utf8 += static_cast<char>(0xE0 | (c >> 12));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      utf8 += static_cast<char>(0xF0 | (c >> 18));
      utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  std::fprintf(stderr, "%s\n", utf8.c_str());
}

// The application's full name with the text after its last "." (in the
// file name) replaced by "log".
std::wstring LogPath() {
  const std::wstring path = GetApplicationFullName();
  if (path.empty()) return path;
  const size_t slash = path.find_last_of(L"\\/");
  const size_t dot = path.rfind(L'.');
  // A dot in a folder name is no extension: "C:\My.App\tool" becomes "C:\My.App\tool.log", while
  // "C:\App\tool.exe" becomes "C:\App\tool.log".
  if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return path + L".log";
  return path.substr(0, dot + 1) + L"log";
}

void WriteAndFlush(HANDLE file, const void* bytes, DWORD size) {
  DWORD written = 0;
  WriteFile(file, bytes, size, &written, nullptr);
  // Flushed after each write, so text already logged is not left in a buffer if the program ends
  // abruptly.
  FlushFileBuffers(file);
}

}  // namespace

void CDebug::Init() {
  // Closes the log of an earlier Init; CREATE_ALWAYS below then empties the file, so each
  // successful Init starts a new log.
  Stop();
  const std::wstring path = LogPath();
  HANDLE file = path.empty() ? INVALID_HANDLE_VALUE
                             : CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DebuggerOutput(platform::FormatW(L"CreateFile Faild %d", static_cast<int>(GetLastError())));
    return;
  }
  static const unsigned char kBom[4] = {0xFF, 0xFE, 0x00, 0x00};
  WriteAndFlush(file, kBom, sizeof kBom);
  // Stored only after the leading bytes are written, so no LOG call can put text ahead of them.
  g_file.store(file);
}

void CDebug::LOG(const wchar_t* text) {
  const HANDLE file = g_file.load();
  if (file == INVALID_HANDLE_VALUE || text == nullptr) return;
  std::vector<unsigned char> bytes;
  auto unit = [&bytes](uint32_t u) {
    bytes.push_back(static_cast<unsigned char>(u & 0xFF));
    bytes.push_back(static_cast<unsigned char>(u >> 8));
  };
  for (const wchar_t* p = text; *p != 0; ++p) {
    const uint32_t c = static_cast<uint32_t>(*p);
    if (c >= 0x10000 && c <= 0x10FFFF) {
      // A character above 0xFFFF becomes a surrogate pair: for U+1F600 the rest is 0xF600, whose
      // top bits give D83D and low ten bits DE00.
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else if (c <= 0xFFFF) {
      unit(c);
    } else {
      unit(0xFFFD);  // not a Unicode character
    }
  }
  // The whole text goes out in one write. No line break is added, so one has to be in the text.
  if (!bytes.empty()) WriteAndFlush(file, bytes.data(), static_cast<DWORD>(bytes.size()));
}

void CDebug::Stop() {
  // Swaps before closing, so a second Stop, even at the same time, gets INVALID_HANDLE_VALUE and
  // does not close the handle twice.
  const HANDLE file = g_file.exchange(INVALID_HANDLE_VALUE);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

void CDebug::Log_Rugtime_error(int /*result*/) {}
