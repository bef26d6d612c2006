/*
 * CIniFile.cpp — UTF-16 ini files held in memory.
 */
#include "CIniFile.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "SaveReports.h"
#include "platform/DamagedFiles.h"
#include "platform/Files.h"
#include "platform/Kernel.h"

namespace {

constexpr wchar_t kCR = 0x000D;
constexpr wchar_t kLF = 0x000A;
constexpr wchar_t kBOM = 0xFEFF;

// Spaces and tabs off both ends.
std::wstring TrimBlanks(const std::wstring& s) {
  const size_t b = s.find_first_not_of(L" \t");
  if (b == std::wstring::npos) return std::wstring();
  const size_t e = s.find_last_not_of(L" \t");
  return s.substr(b, e - b + 1);
}

// Key and value of an entry line, split at its last '='; a line without
// '=' is its own key and value.
void SplitEntry(const std::wstring& line, std::wstring& key, std::wstring& value) {
  const size_t eq = line.rfind(L'=');
  if (eq == std::wstring::npos) {
    key = value = TrimBlanks(line);
  } else {
    key = TrimBlanks(line.substr(0, eq));
    value = TrimBlanks(line.substr(eq + 1));
  }
}

// The ASCII prefix of a wide text, for the number parsers.
std::string AsciiPrefix(const std::wstring& s) {
  std::string out;
  for (wchar_t c : s) {
    if (c <= 0 || c >= 0x80) break;
    out += static_cast<char>(c);
  }
  return out;
}

int LeadingInt(const std::wstring& s) {
  const long long v = std::strtoll(AsciiPrefix(s).c_str(), nullptr, 10);
  return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

// As "%f" scanning: white space, a sign, then a number; false when there is
// no number.
bool ScanFloat(const std::wstring& s, double& out) {
  const std::string a = AsciiPrefix(s);
  const char* p = a.c_str();
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (*p == '+' || *p == '-') return false;  // "--5" holds no number
  double v = 0.0;
  std::from_chars_result r = std::from_chars(p, a.c_str() + a.size(), v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    v = std::strtod(p, nullptr);
  } else if (r.ec != std::errc()) {
    return false;
  }
  out = negative ? -v : v;
  return true;
}

std::wstring Widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

std::wstring FixedSix(double v) {
  char buf[400];
  std::to_chars_result r = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::fixed, 6);
  return Widen(std::string(buf, r.ptr));
}

// Joins the surrogate pairs of UTF-16 units into characters.
std::wstring FromUtf16(const wchar_t* u, size_t n) {
  std::wstring out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t c = static_cast<uint32_t>(u[i]);
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n) {
      const uint32_t d = static_cast<uint32_t>(u[i + 1]);
      if (d >= 0xDC00 && d < 0xE000) {
        out += static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00));
        ++i;
        continue;
      }
    }
    out += static_cast<wchar_t>(c);
  }
  return out;
}

void PutUnit(std::string& out, uint32_t u) {
  out += static_cast<char>(u & 0xFF);
  out += static_cast<char>(u >> 8 & 0xFF);
}

void PutUtf16(std::string& out, const std::wstring& s) {
  for (wchar_t w : s) {
    uint32_t c = static_cast<uint32_t>(w);
    if (c > 0x10FFFF) c = 0xFFFD;
    if (c >= 0x10000) {
      PutUnit(out, 0xD800 + ((c - 0x10000) >> 10));
      PutUnit(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      PutUnit(out, c);
    }
  }
}

bool HasLineBreak(const wchar_t* s) { return std::wcschr(s, kCR) || std::wcschr(s, kLF); }

// Bytes a line takes in the file, its CR LF included.
size_t FileBytes(const std::wstring& line) {
  size_t n = 4;
  for (wchar_t w : line) {
    const uint32_t c = static_cast<uint32_t>(w);
    n += c >= 0x10000 && c <= 0x10FFFF ? 4 : 2;
  }
  return n;
}

// A header to either kind of lookup (a setter trims the line first).
bool IsHeader(const std::wstring& line) {
  const size_t b = line.find_first_not_of(L" \t");
  return b != std::wstring::npos && line[b] == L'[';
}

}  // namespace

CIniFile::CIniFile() : m_dirty(0) {}

CIniFile::~CIniFile() {
  if (m_dirty) {
    m_dirty = 0;
    WriteIniFile();  // nothing more can be done about a failure here
  }
}

int CIniFile::Load(const wchar_t* path, int mode) {
  if (!path) return 0;
  m_path = path;

  const size_t slash = m_path.rfind(L'\\');
  if (slash != std::wstring::npos && slash > 0) CreateDirectory(m_path.substr(0, slash).c_str(), nullptr);

  DWORD access = GENERIC_READ | GENERIC_WRITE;
  DWORD disposition = CREATE_ALWAYS;
  if (mode == 3) {
    access = GENERIC_READ;
    disposition = OPEN_EXISTING;
  } else if (mode == 4) {
    disposition = OPEN_EXISTING;
  }
  HANDLE h = CreateFile(path, access, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;

  DWORD high = 0;
  const DWORD size = GetFileSize(h, &high);
  if (size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
    CloseHandle(h);
    return 0;
  }
  if (high != 0 || size > kMaxFileBytes) {
    // Far beyond what any of the system's ini files holds: damaged.  Not
    // read (it would cost the boot its time and memory), kept aside under
    // its own name and reported; the caller goes on as without a file.
    CloseHandle(h);
    platform::damaged::SetAside(m_path, platform::damaged::Action::KeptDefaults);
    return 0;
  }
  if (size == 0) {
    CloseHandle(h);
    return 1;
  }

  // One zero byte more than the file, so an odd last byte pairs with it.
  std::vector<unsigned char> bytes(static_cast<size_t>(size) + 1, 0);
  DWORD done = 0;
  bool ok = true;
  while (ok && done < size) {
    DWORD got = 0;
    ok = ReadFile(h, bytes.data() + done, size - done, &got, nullptr) && got > 0;
    done += got;
  }
  CloseHandle(h);
  if (!ok) return 0;

  std::vector<wchar_t> units(bytes.size() / 2);
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<wchar_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);

  m_lines.clear();
  size_t pos = !units.empty() && units[0] == kBOM ? 1 : 0;
  std::wstring line;
  while (ReadOneString(units, pos, line)) {
    if (!line.empty()) m_lines.push_back(line);
  }
  m_used.assign(m_lines.size(), 0);
  return 1;
}

bool CIniFile::ReadOneString(const std::vector<wchar_t>& units, size_t& pos, std::wstring& line) const {
  const size_t n = units.size();
  while (pos + 1 < n && units[pos] == kCR && units[pos + 1] == kLF) pos += 2;
  if (pos >= n) return false;
  const size_t start = pos;
  while (pos < n && units[pos] != kCR) ++pos;
  size_t end = start;
  while (end < pos && units[end] != 0) ++end;
  line = FromUtf16(units.data() + start, end - start);
  if (pos < n) {
    ++pos;                                    // the CR
    if (pos < n && units[pos] == kLF) ++pos;  // a CR alone keeps the unit after it
  }
  return true;
}

bool CIniFile::GetFileString(const wchar_t* section, const wchar_t* key, std::wstring& value) const {
  if (!section || !key || m_lines.empty()) return false;
  const size_t n = m_lines.size();
  size_t i = 0;
  for (; i < n; ++i) {
    const std::wstring& l = m_lines[i];
    if (l[0] != L'[') continue;
    const std::wstring name = l.size() >= 2 ? l.substr(1, l.size() - 2) : std::wstring();
    if (name == section) break;
  }
  if (i == n) return false;
  std::wstring k, v;
  for (size_t j = i + 1; j < n && m_lines[j][0] != L'['; ++j) {
    SplitEntry(m_lines[j], k, v);
    if (k == key) {
      value = v;
      m_used[i] = m_used[j] = 1;
      return true;
    }
  }
  return false;
}

void CIniFile::WriteFileString(const std::wstring& section, const std::wstring& key,
                               const std::wstring& value) {
  const std::wstring entry = key + L"=" + value;
  const size_t n = m_lines.size();
  size_t i = 0;
  for (; i < n; ++i) {
    const std::wstring t = TrimBlanks(m_lines[i]);
    if (t.empty() || t[0] != L'[') continue;
    const size_t close = t.rfind(L']');
    const std::wstring name = close == std::wstring::npos ? t.substr(1) : t.substr(1, close - 1);
    if (name == section) break;
  }
  if (i == n) {
    m_lines.push_back(L"[" + section + L"]");
    m_lines.push_back(entry);
    m_used.resize(m_lines.size(), 1);
    return;
  }
  m_used[i] = 1;
  std::wstring k, v;
  size_t j = i + 1;
  for (; j < n && m_lines[j][0] != L'['; ++j) {
    SplitEntry(m_lines[j], k, v);
    if (k == key) {
      m_lines[j] = entry;
      m_used[j] = 1;
      return;
    }
  }
  m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(j), entry);
  m_used.insert(m_used.begin() + static_cast<std::ptrdiff_t>(j), 1);
}

bool CIniFile::TrimToLimit(std::vector<char>& drop) const {
  const size_t n = m_lines.size();
  drop.assign(n, 0);
  size_t total = 2;  // the byte-order mark
  std::vector<size_t> bytes(n);
  for (size_t i = 0; i < n; ++i) total += bytes[i] = FileBytes(m_lines[i]);
  if (total <= kMaxFileBytes) return true;

  // What may go: a line no lookup or setter of this run has touched, or a
  // whole section none of whose lines was touched (a header goes only with
  // its lines, which would otherwise fall into the section above).
  struct Unit {
    size_t first, count, bytes;
  };
  std::vector<Unit> units;
  size_t i = 0;
  while (i < n) {
    const bool header = IsHeader(m_lines[i]);
    size_t end = i + 1;
    while (header && end < n && !IsHeader(m_lines[end])) ++end;
    const bool untouched = header && std::none_of(m_used.begin() + static_cast<std::ptrdiff_t>(i),
                                                   m_used.begin() + static_cast<std::ptrdiff_t>(end),
                                                   [](char u) { return u != 0; });
    if (untouched) {
      size_t b = 0;
      for (size_t k = i; k < end; ++k) b += bytes[k];
      units.push_back({i, end - i, b});
      i = end;
      continue;
    }
    for (size_t k = header ? i + 1 : i; k < end; ++k)
      if (!m_used[k]) units.push_back({k, 1, bytes[k]});
    i = end;
  }
  size_t spare = 0;
  for (const Unit& u : units) spare += u.bytes;
  if (total - spare > kMaxFileBytes) return false;  // what is in use alone is too large

  // The largest go first, so the fewest entries are lost; of equal ones the
  // earlier in the file.
  std::stable_sort(units.begin(), units.end(), [](const Unit& a, const Unit& b) { return a.bytes > b.bytes; });
  for (const Unit& u : units) {
    if (total <= kMaxFileBytes) break;
    std::fill(drop.begin() + static_cast<std::ptrdiff_t>(u.first),
              drop.begin() + static_cast<std::ptrdiff_t>(u.first + u.count), 1);
    total -= u.bytes;
  }
  return true;
}

int CIniFile::WriteIniFile() {
  if (m_path.empty()) return 0;
  // What goes is decided first; the lines change only once the file holds
  // what they will hold, so a refused or failed save loses nothing.
  std::vector<char> drop;
  if (!TrimToLimit(drop)) {
    savereports::Report(m_path, platform::damaged::Action::NotSaved);
    return 0;
  }
  std::string out;
  out.reserve(2 + m_lines.size() * 64);
  PutUnit(out, kBOM);
  for (size_t k = 0; k < m_lines.size(); ++k) {
    if (drop[k]) continue;
    PutUtf16(out, m_lines[k]);
    PutUnit(out, kCR);
    PutUnit(out, kLF);
  }
  if (!platform::ReplaceFileIfChanged(m_path, out.data(), out.size())) {
    savereports::Report(m_path, platform::damaged::Action::NotWritten);
    return 0;
  }
  if (std::find(drop.begin(), drop.end(), 1) == drop.end()) {
    savereports::Saved(m_path);
    return 1;
  }
  size_t kept = 0;
  for (size_t k = 0; k < m_lines.size(); ++k) {
    if (drop[k]) continue;
    if (kept != k) {
      m_lines[kept] = std::move(m_lines[k]);
      m_used[kept] = m_used[k];
    }
    ++kept;
  }
  m_lines.resize(kept);
  m_used.resize(kept);
  savereports::Report(m_path, platform::damaged::Action::Trimmed);
  return 1;
}

int CIniFile::GetString(const wchar_t* section, const wchar_t* key, std::wstring& value) const {
  return GetFileString(section, key, value) ? 1 : 0;
}

int CIniFile::GetString(const wchar_t* section, const wchar_t* key, wchar_t* buf, size_t bufUnits) const {
  std::wstring v;
  if (!buf || bufUnits == 0 || !GetFileString(section, key, v)) return 0;
  const size_t len = v.size() < bufUnits ? v.size() : bufUnits - 1;
  std::wmemcpy(buf, v.data(), len);
  buf[len] = L'\0';
  return 1;
}

int CIniFile::GetInt(const wchar_t* section, const wchar_t* key, int& value) const {
  std::wstring v;
  if (!GetFileString(section, key, v)) return 0;
  value = LeadingInt(v);
  return 1;
}

int CIniFile::GetBool(const wchar_t* section, const wchar_t* key, int& value) const {
  std::wstring v;
  const int n = GetFileString(section, key, v) ? LeadingInt(v) : value;
  value = n > 0 ? 1 : 0;
  return 1;
}

int CIniFile::GetFloat(const wchar_t* section, const wchar_t* key, float& value) const {
  std::wstring v;
  const bool found = GetFileString(section, key, v);
  if (!found) v = FixedSix(static_cast<double>(value));
  double d = 0.0;
  if (ScanFloat(v, d)) value = static_cast<float>(d);
  return found ? 1 : 0;
}

int CIniFile::SetString(const wchar_t* section, const wchar_t* key, const wchar_t* value) {
  if (!section || !*section || !key || !*key || !value) return 0;
  if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return 0;
  if (std::wcschr(value, L'=') || TrimBlanks(key)[0] == L'[') return 0;
  m_dirty = 1;
  WriteFileString(section, key, value);
  return 1;
}

int CIniFile::SetInt(const wchar_t* section, const wchar_t* key, int value) {
  return SetString(section, key, std::to_wstring(value).c_str());
}

int CIniFile::SetBool(const wchar_t* section, const wchar_t* key, int value) {
  return SetString(section, key, std::to_wstring(value).c_str());
}

int CIniFile::SetFloat(const wchar_t* section, const wchar_t* key, float value) {
  return SetString(section, key, FixedSix(static_cast<double>(value)).c_str());
}

int CIniFile::Flush() {
  const int ok = WriteIniFile();
  if (ok) m_dirty = 0;
  return ok;
}

void CIniFile::Release() {
  m_lines.clear();
  m_used.clear();
}
