/*
 * SaveReports.cpp — see SaveReports.h.
 */
#include "SaveReports.h"

#include <cstdint>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "platform/Cp936.h"
#include "platform/Files.h"
#include "platform/Kernel.h"

namespace {

using platform::damaged::Action;

// A note holds a few lines; anything far larger is not ours to read.
constexpr DWORD kMaxNoteBytes = 64 * 1024;

std::mutex g_mutex;
// Files whose refusal this process noted or restored: only these make a
// whole save look at the note.
std::set<std::wstring> g_refused;

using Entry = std::pair<std::wstring, Action>;

// UTF-8 to characters; false on any malformed sequence (the platform's
// decoder stands in a replacement character there, so the text would not
// come back as it was written).
bool FromUtf8(const std::string& s, std::wstring& out) {
  out = platform::Utf8ToWide(s);
  return platform::WideToUtf8(out) == s;
}

std::vector<Entry> ReadNote() {
  std::vector<Entry> entries;
  HANDLE h = CreateFile(savereports::kNotePath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return entries;
  DWORD high = 0;
  const DWORD size = GetFileSize(h, &high);
  std::string text;
  bool ok = size != INVALID_FILE_SIZE && high == 0 && size <= kMaxNoteBytes;
  if (ok) {
    text.assign(size, '\0');
    DWORD done = 0;
    while (ok && done < size) {
      DWORD got = 0;
      ok = ReadFile(h, &text[done], size - done, &got, nullptr) && got > 0;
      done += got;
    }
  }
  CloseHandle(h);
  if (!ok) return entries;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();  // a note edited elsewhere
    start = end + 1;
    const size_t space = line.find(' ');
    if (space == std::string::npos || space == 0 || space + 1 >= line.size()) continue;
    const std::string number = line.substr(0, space);
    if (number.find_first_not_of("0123456789") != std::string::npos || number.size() > 3) continue;
    const Action action = static_cast<Action>(std::stoi(number));
    std::wstring path;
    if (!savereports::IsSaveAction(action) || !FromUtf8(line.substr(space + 1), path)) continue;
    if (path.find(L'\0') != std::wstring::npos) continue;
    entries.emplace_back(path, action);
  }
  return entries;
}

void WriteNote(const std::vector<Entry>& entries) {
  if (entries.empty()) {
    DeleteFile(savereports::kNotePath);
    return;
  }
  std::string text;
  for (const Entry& e : entries) {
    text += std::to_string(static_cast<int>(e.second));
    text += ' ';
    text += platform::WideToUtf8(e.first);
    text += '\n';
  }
  platform::ReplaceFileAtomically(savereports::kNotePath, text.data(), text.size());
}

}  // namespace

namespace savereports {

void Report(const std::wstring& path, Action action) {
  platform::damaged::Add(path, action);
  // A line break in a path would split its line of the note.
  if (!IsSaveAction(action) || path.empty() || path.find_first_of(L"\r\n") != std::wstring::npos) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (action == Action::NotSaved) g_refused.insert(path);
  std::vector<Entry> entries = ReadNote();
  bool found = false;
  for (Entry& e : entries) {
    if (e.first != path) continue;
    if (e.second == action) return;  // already noted as it is
    e.second = action;
    found = true;
  }
  if (!found) entries.emplace_back(path, action);
  WriteNote(entries);
}

void Saved(const std::wstring& path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_refused.erase(path)) return;
  std::vector<Entry> entries = ReadNote();
  const size_t before = entries.size();
  std::vector<Entry> kept;
  for (Entry& e : entries)
    if (e.first != path || e.second != Action::NotSaved) kept.push_back(std::move(e));
  if (kept.size() != before) WriteNote(kept);
}

size_t Restore() {
  std::lock_guard<std::mutex> lock(g_mutex);
  const std::vector<Entry> entries = ReadNote();
  for (const Entry& e : entries) {
    platform::damaged::Add(e.first, e.second);
    if (e.second == Action::NotSaved) g_refused.insert(e.first);
  }
  return entries.size();
}

void Acknowledge(const std::wstring& path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::vector<Entry> entries = ReadNote();
  const size_t before = entries.size();
  std::vector<Entry> kept;
  for (Entry& e : entries)
    if (e.first != path) kept.push_back(std::move(e));
  if (kept.size() != before) WriteNote(kept);
}

}  // namespace savereports
