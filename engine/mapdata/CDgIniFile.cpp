/*
 * CDgIniFile.cpp — see CDgIniFile.h.
 */
#include "mapdata/CDgIniFile.h"

#include <cstring>
#include <string>

#include "sde/CMFile.h"

namespace sde {

namespace {

// Loads an ini file whole into one engine-heap buffer and answers each lookup by scanning that
// buffer line by line from its start. Open must have succeeded before ReadValue can find anything;
// no index is kept, and the first matching line wins. Values are returned as separate copies, so
// they outlive Close.
const int kMaxLine = 259;
/* A dg.ini is a few kilobytes; anything far larger is not one. */
const unsigned long kMaxIniSize = 1u << 20;

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return s.substr(a, b - a);
}

}  // namespace

bool CDgIniFile::Open(const char* path) {
  // Old data goes first, so a failed Open leaves the object empty.
  Close();
  CMFile file;
  if (!path || !file.Open(path)) return false;
  const unsigned long length = file.GetFileLength();
  if (length > kMaxIniSize) return false;
  char* buffer = static_cast<char*>(EngineHeapAlloc(length + 1));
  if (!buffer) return false;
  const unsigned long got = length ? file.Read(buffer, length) : 0;
  if (got != length) {
    EngineHeapFree(buffer);
    return false;
  }
  buffer[got] = 0;
  m_pData = buffer;
  m_nSize = static_cast<int>(got);
  return true;
}

void CDgIniFile::Close() {
  EngineHeapFree(m_pData);
  m_pData = nullptr;
  m_nSize = 0;
}

char* CDgIniFile::ReadValue(const char* section, const char* key) const {
  if (!m_pData || !section || !key) return nullptr;
  const std::string header = std::string("[") + section + "]";
  int pos = 0;
  bool inSection = false;
  std::string line;
  while (pos < m_nSize) {
    const char* start = m_pData + pos;
    const char* cr = static_cast<const char*>(std::memchr(start, '\r', m_nSize - pos));
    if (!cr) break;  // a last line without CR is not read
    const int full = static_cast<int>(cr - start);
    pos += full + 1;
    if (pos < m_nSize && m_pData[pos] == '\n') ++pos;
    // A line of 300 characters is cut to 259, but pos has already moved past all 300 and the CR,
    // so the tail is not taken for a line of its own.
    const int cut = full > kMaxLine ? kMaxLine : full;
    const void* nul = std::memchr(start, 0, cut);
    line.assign(start, nul ? static_cast<const char*>(nul) - start : cut);

    const std::string text = Trim(line);
    if (!inSection) {
      inSection = text == header;
      continue;
    }
    // The search ends here even if the same section name appears again further down.
    if (!text.empty() && text[0] == '[') return nullptr;
    const size_t eq = line.find('=');
    // The whole trimmed name must match, so looking for "data.a1" passes over "data.a10=x". The
    // value comes from the untrimmed line and keeps its trailing blanks.
    if (eq == std::string::npos || Trim(line.substr(0, eq)) != key) continue;
    size_t at = eq + 1;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    const size_t length = line.size() - at;
    char* copy = static_cast<char*>(EngineHeapAlloc(length + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, line.data() + at, length);
    copy[length] = 0;
    return copy;
  }
  return nullptr;
}

}  // namespace sde
