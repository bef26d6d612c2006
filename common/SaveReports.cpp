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
bool g_closing = false;       // between BeginClosingSaves and EndClosingSaves
bool g_unnoted = false;       // a report since BeginClosingSaves missed the note
bool g_markerUnseen = false;  // the last run's marker was handed on, not yet seen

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
  // Lines end with LF, CR LF or a lone CR (a note edited elsewhere): each
  // of them ends a line, and the empty lines between them read as nothing.
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const size_t space = line.find(' ');
    if (space == std::string::npos || space == 0 || space + 1 >= line.size()) continue;
    const std::string number = line.substr(0, space);
    if (number.find_first_not_of("0123456789") != std::string::npos || number.size() > 3) continue;
    const Action action = static_cast<Action>(std::stoi(number));
    const std::string rest = line.substr(space + 1);
    if (action == Action::MaybeNotSaved) {
      // The closing marker the user has seen, by its stamp (MarkerStamp).
      if (rest.size() <= 24 && rest.find_first_not_of("0123456789") == std::string::npos)
        entries.emplace_back(std::wstring(rest.begin(), rest.end()), action);
      continue;
    }
    std::wstring path;
    if (!savereports::IsSaveAction(action) || !FromUtf8(rest, path)) continue;
    if (path.find(L'\0') != std::wstring::npos) continue;
    // A note of an earlier run may name a file without the backslash.
    entries.emplace_back(savereports::DevicePath(path), action);
  }
  return entries;
}

// False when the note could not be written (or, empty, removed).
bool WriteNote(const std::vector<Entry>& entries) {
  if (entries.empty())
    return DeleteFile(savereports::kNotePath) ||
           GetFileAttributes(savereports::kNotePath) == INVALID_FILE_ATTRIBUTES;
  std::string text;
  for (const Entry& e : entries) {
    text += std::to_string(static_cast<int>(e.second));
    text += ' ';
    text += platform::WideToUtf8(e.first);
    text += '\n';
  }
  return platform::ReplaceFileAtomically(savereports::kNotePath, text.data(), text.size());
}

// Whether a regular file stands at the device path.
bool IsFile(const wchar_t* path) {
  const DWORD attributes = GetFileAttributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// What stands at the closing marker's path, told apart from what may
// stand there later: its last write time and whether it is a folder, as
// digits; empty when nothing stands there.
std::wstring MarkerStamp() {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesEx(savereports::kClosingMarker, GetFileExInfoStandard, &data)) return std::wstring();
  const uint64_t written =
      (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
  return std::to_wstring(written) + ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? L"1" : L"0");
}

bool IsMarkerSeen(const Entry& e) { return e.second == Action::MaybeNotSaved; }

// Takes away what stands at the marker's path (a folder only when empty);
// when it stays (a file that cannot be deleted, a folder that holds
// something), the note keeps that the user has seen it, so it is not told
// again at every start-up.
void RemoveSeenMarker() {
  const DWORD attributes = GetFileAttributes(savereports::kClosingMarker);
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY ? RemoveDirectory(savereports::kClosingMarker)
                                            : DeleteFile(savereports::kClosingMarker))
    return;
  const std::wstring stamp = MarkerStamp();
  if (stamp.empty()) return;
  std::vector<Entry> entries = ReadNote();
  std::vector<Entry> kept;
  for (Entry& e : entries)
    if (!IsMarkerSeen(e)) kept.push_back(std::move(e));
  kept.emplace_back(stamp, Action::MaybeNotSaved);
  WriteNote(kept);
}

}  // namespace

namespace savereports {

std::wstring DevicePath(const std::wstring& path) {
  return path.empty() || path[0] == L'\\' ? path : L"\\" + path;
}

bool Report(const std::wstring& given, Action action) {
  const std::wstring path = DevicePath(given);
  platform::damaged::Add(path, action);
  // A line break in a path would split its line of the note.
  if (!IsSaveAction(action) || path.empty() || path.find_first_of(L"\r\n") != std::wstring::npos) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (action == Action::NotSaved || action == Action::NotWritten) g_refused.insert(path);
  std::vector<Entry> entries = ReadNote();
  bool found = false;
  for (Entry& e : entries) {
    if (e.first != path) continue;
    if (e.second == action) return true;  // already noted as it is
    e.second = action;
    found = true;
  }
  if (!found) entries.emplace_back(path, action);
  const bool noted = WriteNote(entries);
  if (!noted) g_unnoted = true;
  return noted;
}

void Saved(const std::wstring& given) {
  const std::wstring path = DevicePath(given);
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_refused.erase(path)) return;
  platform::damaged::Settled(path);
  std::vector<Entry> entries = ReadNote();
  const size_t before = entries.size();
  std::vector<Entry> kept;
  for (Entry& e : entries)
    if (e.first != path || e.second == Action::Trimmed) kept.push_back(std::move(e));
  if (kept.size() != before) WriteNote(kept);
}

size_t Restore() {
  std::lock_guard<std::mutex> lock(g_mutex);
  const std::vector<Entry> entries = ReadNote();
  const std::wstring stamp = MarkerStamp();
  size_t told = 0;
  bool seen = false, stale = false;
  for (const Entry& e : entries) {
    if (IsMarkerSeen(e)) {
      (e.first == stamp ? seen : stale) = true;
      continue;
    }
    platform::damaged::Add(e.first, e.second);
    if (e.second == Action::NotSaved || e.second == Action::NotWritten) g_refused.insert(e.first);
    ++told;
  }
  if (stale) {
    // The marker seen then has gone (or was made anew): that it was seen
    // says nothing any more.
    std::vector<Entry> kept;
    for (const Entry& e : entries)
      if (!IsMarkerSeen(e) || e.first == stamp) kept.push_back(e);
    WriteNote(kept);
  }
  // A marker seen before and still there (it could not be deleted) is not
  // news.  A folder where the marker goes is told too: the marker could
  // not be made, so the last power-off's saves were not watched.
  if (stamp.empty() || seen) return told;
  g_markerUnseen = true;
  platform::damaged::Add(kClosingMarker, Action::MaybeNotSaved);
  return told + 1;
}

void Acknowledge(const std::vector<std::wstring>& paths) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::set<std::wstring> seen;
  for (const std::wstring& path : paths) seen.insert(DevicePath(path));
  if (seen.erase(kClosingMarker) && g_markerUnseen) {
    g_markerUnseen = false;
    // Saves closing right now keep their own marker.
    if (!g_closing) RemoveSeenMarker();
  }
  if (seen.empty()) return;
  std::vector<Entry> entries = ReadNote();
  const size_t before = entries.size();
  std::vector<Entry> kept;
  for (Entry& e : entries)
    if (!seen.count(e.first)) kept.push_back(std::move(e));
  if (kept.size() != before) WriteNote(kept);
}

void BeginClosingSaves() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_closing) return;
  g_closing = true;
  g_unnoted = false;
  if (IsFile(kClosingMarker)) return;
  // An empty folder in the marker's place holds nothing: the marker goes
  // there instead.
  RemoveDirectory(kClosingMarker);
  // Made before any closing save, so no failure to come can stop it.
  HANDLE h = CreateFile(kClosingMarker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

void EndClosingSaves() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_closing) return;
  g_closing = false;
  if (!g_unnoted && !g_markerUnseen) DeleteFile(kClosingMarker);
}

}  // namespace savereports
