// Folder searches with the device's wildcards.  A search takes a snapshot of
// the matching entries when it starts, sorted by name without case, so the
// order is stable whatever the host file system returns.

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "../kernel/Handles.h"
#include "FileInternal.h"
#include "platform/Cp936.h"
#include "platform/DevicePath.h"
#include "platform/Files.h"
#include "platform/Kernel.h"

namespace platform {
namespace {

// Starting a search splits the name into folder and pattern, reads the host folder once and keeps
// the matches in a FindObject behind a handle; later calls step through that stored list. Search
// reads and filters, FindFirstFile sorts and delivers the first entry, and FillNext moves the
// position forward under the object's lock. The narrow-character calls run the wide ones and
// convert the result with ToNarrow. FindLinks uses the same Search to collect the symbolic links
// that searches pass over. FindClose ends the search by removing the handle.
class FindObject : public KernelObject {
 public:
  FindObject() : KernelObject(Kind::Find) {}
  // Guards next while threads share one handle. FindFirstFile fills and sorts entries without it,
  // because no handle exists yet at that point.
  std::mutex lock;
  std::vector<WIN32_FIND_DATAW> entries;
  size_t next = 0;
};

// '*' any run, '?' one character, no case.  Windows' rule that a trailing
// ".*" also matches a name without a dot ("*.*" matches "README").
bool Glob(const wchar_t* p, const wchar_t* n) {
  // star is the latest '*' in the pattern, resume the place in the name where its run ends for
  // now. On a mismatch that run grows by one character and the rest is tried again: "*b" on "abb"
  // first matches the middle b, finds a character left over, and then settles on the last b.
  // Earlier stars need no retry, since their shortest run leaves the most name for the rest.
  const wchar_t* star = nullptr;
  const wchar_t* resume = nullptr;
  while (*n) {
    if (*p == L'*') {
      star = p++;
      resume = n;
    } else if (*p == L'?' || (*p && files::FoldChar(*p) == files::FoldChar(*n))) {
      ++p;
      ++n;
    } else if (star) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (*p == L'*') ++p;
  // Reached once the name is used up, so "README.*" accepts "README" while "README.t*" does not.
  if (p[0] == L'.' && p[1] == L'*') {
    p += 2;
    while (*p == L'*') ++p;
  }
  return *p == 0;
}

bool Matches(const std::wstring& pattern, const std::wstring& name) {
  if (pattern == L"*" || pattern == L"*.*") return true;
  return Glob(pattern.c_str(), name.c_str());
}

// Less-than for sorting, on folded characters; a name that is the beginning of another comes
// first, so "ab" precedes "ABC".
bool Fold(const std::wstring& a, const std::wstring& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    wchar_t x = files::FoldChar(a[i]), y = files::FoldChar(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

// Copying and advancing happen under one lock, so two threads on the same handle receive different
// entries. At the end *data is left untouched.
bool FillNext(FindObject& f, WIN32_FIND_DATAW* data) {
  std::lock_guard<std::mutex> guard(f.lock);
  if (f.next >= f.entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return false;
  }
  *data = f.entries[f.next++];
  return true;
}

void ToNarrow(const WIN32_FIND_DATAW& w, WIN32_FIND_DATAA* a) {
  a->dwFileAttributes = w.dwFileAttributes;
  a->ftCreationTime = w.ftCreationTime;
  a->ftLastAccessTime = w.ftLastAccessTime;
  a->ftLastWriteTime = w.ftLastWriteTime;
  a->nFileSizeHigh = w.nFileSizeHigh;
  a->nFileSizeLow = w.nFileSizeLow;
  a->dwOID = w.dwOID;
  // A character can take two bytes in code page 936, so a name that fitted the wide field may be
  // too long here. The length is capped to leave room for the NUL.
  std::string name = WideToCp936(w.cFileName);
  size_t n = std::min(name.size(), static_cast<size_t>(MAX_PATH - 1));
  memcpy(a->cFileName, name.data(), n);
  a->cFileName[n] = 0;
}

// The entries of a search's folder that match its pattern: those a search
// reports, and the symbolic links it leaves out (links are not part of the
// device's file system).  ERROR_SUCCESS, or why the folder cannot be read.
DWORD Search(const std::wstring& path, std::vector<WIN32_FIND_DATAW>* entries, std::vector<std::wstring>* links) {
  // Either slash separates. "\Docs\*.txt" gives the folder "\Docs\" and the pattern "*.txt"; a
  // name without a separator is looked up in the root.
  size_t sep = path.find_last_of(L"\\/");
  std::wstring folder = sep == std::wstring::npos ? L"\\" : path.substr(0, sep + 1);
  std::wstring pattern = sep == std::wstring::npos ? path : path.substr(sep + 1);
  if (pattern.empty()) return ERROR_FILE_NOT_FOUND;
  std::string host;
  DWORD err = ResolveDevicePath(folder, false, host);
  struct stat st;
  if (err == ERROR_SUCCESS && (stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) err = ERROR_PATH_NOT_FOUND;
  // A missing folder becomes a path error, to tell it apart from a folder in which nothing
  // matched.
  if (err != ERROR_SUCCESS) return err == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : err;
  DIR* d = opendir(host.c_str());
  if (!d) return files::ErrnoToError(errno);
  while (struct dirent* e = readdir(d)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    std::wstring name = Utf8ToWide(e->d_name);
    // The length test also protects the copy into cFileName below, which needs room for the name
    // and its NUL. Longer names are left out, not cut.
    if (name.size() >= MAX_PATH || !Matches(pattern, name)) continue;
    struct stat est;
    // lstat describes the entry itself; stat would follow a link and hide that it is one. An entry
    // that can't be examined, for instance because it has just been deleted, is skipped.
    if (lstat((host + "/" + e->d_name).c_str(), &est) != 0) continue;
    if (S_ISLNK(est.st_mode)) {
      if (links) links->push_back(name);
      continue;
    }
    if (!entries) continue;
    WIN32_FIND_DATAW data;
    memset(&data, 0, sizeof data);
    data.dwFileAttributes = S_ISDIR(est.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
    if (!(est.st_mode & S_IWUSR)) data.dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
    // NORMAL stands alone: it is set when the entry is neither a folder nor read-only. A file with
    // mode 0444 gets READONLY, one with 0644 gets NORMAL.
    if (!data.dwFileAttributes) data.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    data.ftCreationTime = files::TimespecToFileTime(est.st_ctim);
    data.ftLastAccessTime = files::TimespecToFileTime(est.st_atim);
    data.ftLastWriteTime = files::TimespecToFileTime(est.st_mtim);
    uint64_t size = S_ISDIR(est.st_mode) ? 0 : static_cast<uint64_t>(est.st_size);
    // The size is split into two 32-bit halves: 4294967301 bytes give high 1 and low 5.
    data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(size);
    wmemcpy(data.cFileName, name.c_str(), name.size() + 1);
    entries->push_back(data);
  }
  closedir(d);
  return ERROR_SUCCESS;
}

}  // namespace

std::vector<std::wstring> FindLinks(const std::wstring& fileName) {
  std::vector<std::wstring> links;
  // The result is dropped, so a folder that can't be read gives an empty list, like one without
  // matching links.
  Search(fileName, nullptr, &links);
  std::sort(links.begin(), links.end(), Fold);
  return links;
}

}  // namespace platform

using namespace platform;

HANDLE FindFirstFile(LPCWSTR fileName, LPWIN32_FIND_DATAW findData) {
  if (!fileName || !findData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto find = std::make_shared<FindObject>();
  const DWORD err = Search(fileName, &find->entries, nullptr);
  if (err != ERROR_SUCCESS || find->entries.empty()) {
    // No match is an error too. A handle is therefore made only for a search with at least one
    // entry, and the FillNext below has something to deliver.
    SetLastError(err != ERROR_SUCCESS ? err : ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::sort(
      find->entries.begin(), find->entries.end(),
      [](const WIN32_FIND_DATAW& a, const WIN32_FIND_DATAW& b) { return Fold(a.cFileName, b.cFileName); });
  FillNext(*find, findData);
  SetLastError(ERROR_SUCCESS);
  return InsertHandle(find);
}

BOOL FindNextFile(HANDLE find, LPWIN32_FIND_DATAW findData) {
  auto f = LookupHandleAs<FindObject>(find, KernelObject::Kind::Find);
  if (!f) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!findData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return FillNext(*f, findData) ? TRUE : FALSE;
}

HANDLE FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA findData) {
  if (!fileName || !findData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  WIN32_FIND_DATAW wide;
  HANDLE h = FindFirstFile(Cp936ToWide(fileName).c_str(), &wide);
  // findData is written only when the search succeeded, since wide is not filled in otherwise.
  if (h != INVALID_HANDLE_VALUE) ToNarrow(wide, findData);
  return h;
}

BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA findData) {
  if (!findData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  WIN32_FIND_DATAW wide;
  if (!FindNextFile(find, &wide)) return FALSE;
  ToNarrow(wide, findData);
  return TRUE;
}

BOOL FindClose(HANDLE find) {
  // The kind is checked before the removal, so a handle of another kind is refused here and stays
  // open.
  if (!LookupHandleAs<FindObject>(find, KernelObject::Kind::Find) || !RemoveHandle(find)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
