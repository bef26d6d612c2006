/*
 * CMIniFile.cpp — see sde/CMIniFile.h.
 */
#include "sde/CMIniFile.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "sde/CMFile.h"

namespace sde {

namespace {

// Reads single values from an ini file that is loaded whole into engine heap memory. Open fills
// m_pData and m_nSize through LoadWhole, and the Read overloads get their text from Find, which
// scans the buffer line by line and returns a pointer into it. That pointer is not NUL-terminated
// and lasts until Close, so each Read copies the text out.
const int kMaxLine = 259;

template <typename Path>
int LoadWhole(const Path* path, char*& data, int& size) {
  CMFile file;
  if (!file.Open(path)) return 0;
  const unsigned long length = file.GetFileLength();
  // The size is kept in an int and one byte is added for the NUL, so the largest accepted length
  // is 0x7FFFFFFE.
  if (length >= 0x7FFFFFFFul) return 0;
  char* buffer = static_cast<char*>(EngineHeapAlloc(length + 1));
  if (!buffer) return 0;
  const unsigned long got = file.Read(buffer, length);
  buffer[got] = 0;
  data = buffer;
  size = static_cast<int>(got);
  return 1;
}

}  // namespace

int CMIniFile::Open(const wchar_t* path) {
  Close();
  return LoadWhole(path, m_pData, m_nSize);
}

int CMIniFile::Open(const char* path) {
  Close();
  return LoadWhole(path, m_pData, m_nSize);
}

void CMIniFile::Close() {
  EngineHeapFree(m_pData);
  m_pData = nullptr;
  m_nSize = 0;
  m_nPos = 0;
}

bool CMIniFile::Find(const char* section, const char* key, const char*& value, int& length) {
  if (!m_pData || !section || !key) return false;
  // Each search restarts at the top, so the order of the Read calls does not matter.
  m_nPos = 0;
  bool inSection = false;
  std::string line;
  while (m_nPos < m_nSize) {
    // The next CR-terminated line; a last line without CR is not read.
    const char* start = m_pData + m_nPos;
    const char* cr = static_cast<const char*>(std::memchr(start, '\r', m_nSize - m_nPos));
    if (!cr) break;
    const int full = static_cast<int>(cr - start);
    m_nPos += full + 1;
    if (m_nPos < m_nSize && m_pData[m_nPos] == '\n') ++m_nPos;
    // NULs inside a line end it, as they would in a C string.
    const int cut = full > kMaxLine ? kMaxLine : full;
    const void* nul = std::memchr(start, 0, cut);
    line.assign(start, nul ? static_cast<const char*>(nul) - start : cut);

    if (!inSection) {
      // The section text may stand anywhere in the line, with or without brackets, and the first
      // line holding it is taken.
      inSection = line.find(section) != std::string::npos;
      continue;
    }
    const size_t eq = line.find('=');
    // This test comes before the bracket test below, so a wanted value may itself contain '['.
    if (line.find(key) != std::string::npos && eq != std::string::npos) {
      size_t at = eq + 1;
      while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
      // For "len = 50  " eq is 4 and at moves from 5 to 6, giving "50  " with length 4; line
      // starts at start, so its offsets fit both.
      value = start + at;
      length = static_cast<int>(line.size() - at);
      return true;
    }
    if (line.find('[') != std::string::npos) return false;
  }
  return false;
}

int CMIniFile::Read(const char* section, const char* key, int& value) {
  char text[kMaxValue];
  if (!Read(section, key, text, kMaxValue)) return 0;
  int v;
  // Text that is no number leaves value unchanged, yet the call returns 1 because the key was
  // found.
  if (std::sscanf(text, "%d", &v) == 1) value = v;
  return 1;
}

int CMIniFile::Read(const char* section, const char* key, float& value) {
  char text[kMaxValue];
  if (!Read(section, key, text, kMaxValue)) return 0;
  float v;
  if (std::sscanf(text, "%f", &v) == 1) value = v;
  return 1;
}

int CMIniFile::Read(const char* section, const char* key, char* buffer, int capacity) {
  const char* found;
  int length;
  if (!buffer || capacity < 1 || !Find(section, key, found, length)) return 0;
  if (length > capacity - 1) length = capacity - 1;
  std::memcpy(buffer, found, length);
  buffer[length] = 0;
  return 1;
}

// Returns 0 on every path, so a caller passes a null value and checks whether it was set. That
// copy belongs to the caller, who releases it with EngineHeapFree; a non-null value must point to
// kMaxValue bytes.
int CMIniFile::Read(const char* section, const char* key, char*& value) {
  const char* found;
  int length;
  if (!Find(section, key, found, length)) return 0;
  if (!value) {
    char* copy = static_cast<char*>(EngineHeapAlloc(length + 1));
    if (!copy) return 0;
    std::memcpy(copy, found, length);
    copy[length] = 0;
    value = copy;
  } else {
    // A value is one line at most: it always fits kMaxValue bytes.
    std::memcpy(value, found, length);
    value[length] = 0;
  }
  return 0;
}

}  // namespace sde
