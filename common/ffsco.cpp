/*
 * ffsco.cpp — folder search.  See ffsco.h.
 */
#include "ffsco.h"

#include "platform/Files.h"
#include "platform/Kernel.h"

namespace {

// Case-sensitive wildcard match ('*' any run, '?' one character) of whole
// texts, iterative with one backtrack point.
bool WildMatch(const std::wstring& pattern, const std::wstring& text) {
  size_t p = 0;
  size_t t = 0;
  size_t star = std::wstring::npos;
  size_t mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == L'?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == L'*') {
      // The star first stands for an empty run; star and mark remember where to resume if that
      // fails.
      star = p++;
      mark = t;
    } else if (star != std::wstring::npos) {
      // Lets the last star take one more character and retries behind it. With *AB against AAB,
      // the B fails on the second A, so the match restarts there and succeeds.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  return p == pattern.size();
}

// The text from the last '.' to the end; the whole text without one.
std::wstring Extension(const std::wstring& name) {
  const size_t dot = name.rfind(L'.');
  return dot == std::wstring::npos ? name : name.substr(dot);
}

}  // namespace

ffsco::ffsco() : m_limit(kDefaultLimit), m_dirs(0) {}

ffsco::~ffsco() = default;

void ffsco::limit(int n) {
  // Zero or less restores the default; a value above kMaxLimit leaves the current limit as it is.
  if (n <= 0) {
    m_limit = kDefaultLimit;
  } else if (n <= kMaxLimit) {
    m_limit = n;
  }
}

// The searched folder itself is an entry of m_dirList and so counts toward the limit.
bool ffsco::_limit_() const { return static_cast<int>(m_dirList.size() + m_fileList.size()) >= m_limit; }

void ffsco::_uppercase_(std::wstring& text) {
  for (wchar_t& c : text) {
    // Only a to z are changed; other letters still have to match in exact case.
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  }
}

int ffsco::dir(const std::wstring& path) const {
  const DWORD attributes = GetFileAttributes(path.c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would pass
  // as a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
}

int ffsco::match(std::wstring pattern, std::wstring name) {
  _uppercase_(pattern);
  _uppercase_(name);
  if (pattern.find(L'.') == std::wstring::npos) return WildMatch(pattern, name) ? 1 : 0;
  // With a dot in the pattern only the extensions are compared: A*.TXT accepts B.TXT here.
  return WildMatch(Extension(pattern), Extension(name)) ? 1 : 0;
}

int ffsco::find(std::wstring folder, std::wstring pattern) {
  m_fileList.clear();
  m_dirList.clear();
  m_co.clear();

  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  m_dirList.push_back(folder);
  // From here on an empty pattern stands for every file, so the name test below is skipped.
  if (pattern == L"*" || pattern == L"*.*") pattern.clear();

  WIN32_FIND_DATA data;
  const std::wstring query = folder + (pattern.empty() ? std::wstring(L"*") : pattern);
  HANDLE search = FindFirstFile(query.c_str(), &data);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (_limit_()) break;
      const std::wstring name = data.cFileName;
      // Passes over "." and "..", which would make the recursion endless, and with them every
      // other name that begins with a dot.
      if (name.empty() || name[0] == L'.') continue;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        const std::wstring sub = folder + name + L'\\';
        m_dirList.push_back(sub);
        if (m_dirs) {
          // The inner search has its own lists and starts from the default limit; this object's
          // limit is applied while its results are copied.
          ffsco inner;
          inner.dirs(m_dirs);
          inner.find(folder + name, pattern);
          // The inner folder list begins with sub, already listed here.
          const typeT innerDirs = inner.co_dir();
          for (size_t i = 1; i < innerDirs.size() && !_limit_(); ++i) m_dirList.push_back(innerDirs[i]);
          for (const std::wstring& file : inner.co_file()) {
            if (_limit_()) break;
            m_fileList.push_back(file);
          }
        }
      } else if (pattern.empty() || match(pattern, name)) {
        m_fileList.push_back(folder + name);
      }
    } while (FindNextFile(search, &data));
    FindClose(search);
  }

  // Folders come before files. The count includes the searched folder, so a search that finds
  // nothing returns 1.
  m_co = m_dirList;
  m_co.insert(m_co.end(), m_fileList.begin(), m_fileList.end());
  return static_cast<int>(m_co.size());
}
