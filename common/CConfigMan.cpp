/*
 * CConfigMan.cpp — the XML settings store over RapidXml.
 */
#include "CConfigMan.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <rapidxml/rapidxml.hpp>
#include <rapidxml/rapidxml_print.hpp>

#include "platform/XmlNesting.h"
#include "SaveReports.h"
#include "TextConv.h"
#include "platform/Clock.h"
#include "platform/DamagedFiles.h"
#include "platform/Files.h"

namespace {

typedef rapidxml::xml_node<char> Node;

// Holds the store's critical section for one scope.
class Lock {
 public:
  explicit Lock(CRITICAL_SECTION* cs) : m_cs(cs) { EnterCriticalSection(m_cs); }
  ~Lock() { LeaveCriticalSection(m_cs); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  CRITICAL_SECTION* m_cs;
};

// Text the XML parser skips as white space between tags: a value made only
// of it is stored as a CDATA section, which the parser keeps.
bool IsXmlBlank(const char* text) {
  if (!*text) return false;
  for (; *text; ++text) {
    if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r') return false;
  }
  return true;
}

// The text of a key: its value, or its CDATA section.
std::string TextOf(const Node* key) {
  if (key->value_size() > 0) return std::string(key->value(), key->value_size());
  for (const Node* child = key->first_node(); child; child = child->next_sibling()) {
    if (child->type() == rapidxml::node_cdata) return std::string(child->value(), child->value_size());
  }
  return std::string();
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The leading decimal integer of text, saturated at [lo, hi]; 0 when none.
long long LeadingInteger(const char* text, long long lo, long long hi) {
  long long v = std::strtoll(text, nullptr, 10);
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

// The leading floating-point number of text (white space and a sign
// allowed), independent of the C locale; 0.0 when none.
double LeadingDouble(const char* text) {
  while (IsSpace(*text)) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  if (*text == '+' || *text == '-') return 0.0;  // "--1" holds no number
  double v = 0.0;
  const char* end = text + std::strlen(text);
  std::from_chars_result r = std::from_chars(text, end, v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Beyond double's range: as strtod, ±HUGE_VAL or 0.
    v = std::strtod(text, nullptr);
  } else if (r.ec != std::errc()) {
    return 0.0;
  }
  return negative ? -v : v;
}

// Fixed-point text of v with the given decimals, '.' whatever the locale.
std::string Fixed(double v, int decimals) {
  char buf[400];  // the largest double has 309 integral digits
  std::to_chars_result r = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::fixed, decimals);
  return std::string(buf, r.ptr);
}

// "year-month-day-hour:minute:second" of st, no leading zeros; timeSep
// stands between hour, minute and second.
std::string DateSuffix(const SYSTEMTIME& st, char timeSep) {
  char buf[64];
  std::snprintf(buf, sizeof(buf), "%d-%d-%d-%d%c%d%c%d", st.wYear, st.wMonth, st.wDay, st.wHour, timeSep,
                st.wMinute, timeSep, st.wSecond);
  return buf;
}

// Wide form of a code page 936 device path.
std::wstring WideOf(const char* path) {
  const int len = static_cast<int>(std::strlen(path));
  std::wstring w(static_cast<size_t>(len) + 1, L'\0');
  const int n = xA2W_s(path, len, &w[0], w.size());
  w.resize(static_cast<size_t>(n));
  return w;
}

// Reads the whole file with a terminating NUL.  A file above maxBytes is
// not read: tooLarge is set and out stays empty.
bool ReadWholeFile(const std::wstring& path, std::vector<char>& out, size_t maxBytes, bool& tooLarge) {
  tooLarge = false;
  HANDLE h = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  const DWORD low = GetFileSize(h, &high);
  bool ok = !(low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR);
  tooLarge = ok && (high != 0 || low > maxBytes);
  ok = ok && !tooLarge;
  if (ok) {
    out.assign(static_cast<size_t>(low) + 1, '\0');
    DWORD done = 0;
    while (ok && done < low) {
      DWORD got = 0;
      ok = ReadFile(h, out.data() + done, low - done, &got, nullptr) && got > 0;
      done += got;
    }
  }
  CloseHandle(h);
  return ok;
}

// Text as the XML printer writes it: the markup characters as entities,
// except keep (a quote that needs none where it stands; 0 for text).
void AppendEscaped(std::string& out, const char* text, size_t size, char keep) {
  for (size_t i = 0; i < size; ++i) {
    const char c = text[i];
    if (c == keep) {
      out += c;
      continue;
    }
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '\'':
        out += "&apos;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '&':
        out += "&amp;";
        break;
      default:
        out += c;
    }
  }
}

// Prints node at indent tabs.  The levels the settings have (the root and
// its sections) are laid out one node a line, as the XML printer does;
// anything below a section (a key and whatever a foreign file holds inside
// it) goes on the key's one line, so no nesting in a file can make the
// saved text grow by its indentation.
void PrintNode(std::string& out, const Node* node, int indent, int framedLevels) {
  out.append(static_cast<size_t>(indent), '\t');
  const Node* first = node->first_node();
  const bool inlineNode = node->type() != rapidxml::node_element || framedLevels <= 0 || !first ||
                          (!first->next_sibling() && first->type() == rapidxml::node_data);
  if (inlineNode) {
    rapidxml::print(std::back_inserter(out), *node, rapidxml::print_no_indenting);
    out += '\n';
    return;
  }
  out += '<';
  out.append(node->name(), node->name_size());
  for (const rapidxml::xml_attribute<char>* a = node->first_attribute(); a; a = a->next_attribute()) {
    out += ' ';
    out.append(a->name(), a->name_size());
    const bool hasDouble = std::memchr(a->value(), '"', a->value_size()) != nullptr;
    const char quote = hasDouble ? '\'' : '"';
    out += '=';
    out += quote;
    AppendEscaped(out, a->value(), a->value_size(), hasDouble ? '"' : '\'');
    out += quote;
  }
  out += ">\n";
  for (const Node* child = first; child; child = child->next_sibling())
    PrintNode(out, child, indent + 1, framedLevels - 1);
  out.append(static_cast<size_t>(indent), '\t');
  out += "</";
  out.append(node->name(), node->name_size());
  out += ">\n";
}

// Bytes of node printed at indent with framedLevels levels laid out (as
// PrintNode), or, with framedLevels < 0, inside its parent's one line.
size_t PrintedBytes(const Node* node, int indent, int framedLevels) {
  std::string out;
  if (framedLevels < 0) {
    rapidxml::print(std::back_inserter(out), *node, rapidxml::print_no_indenting);
  } else {
    PrintNode(out, node, indent, framedLevels);
  }
  return out.size();
}

}  // namespace

CConfigMan::CConfigMan() : m_bLoaded(false), m_pDoc(nullptr), m_pRoot(nullptr), m_bSaveRefused(false) {
  m_szPath[0] = '\0';
  InitializeCriticalSection(&m_cs);
}

CConfigMan::~CConfigMan() {
  FreeDocument();
  DeleteCriticalSection(&m_cs);
}

void CConfigMan::FreeDocument() {
  delete m_pDoc;
  m_pDoc = nullptr;
  m_pRoot = nullptr;
  m_text.clear();
  m_text.shrink_to_fit();
  m_used.clear();
}

std::wstring CConfigMan::WidePath() const { return WideOf(m_szPath); }

void CConfigMan::InitXml() {
  FreeDocument();
  m_pDoc = new rapidxml::xml_document<char>();
  Node* decl = m_pDoc->allocate_node(rapidxml::node_declaration);
  decl->append_attribute(m_pDoc->allocate_attribute("version", "1.0"));
  decl->append_attribute(m_pDoc->allocate_attribute("encoding", "utf-8"));
  decl->append_attribute(m_pDoc->allocate_attribute("standalone", "yes"));
  m_pDoc->append_node(decl);
  m_pRoot = m_pDoc->allocate_node(rapidxml::node_element, "config");
  m_pRoot->append_attribute(m_pDoc->allocate_attribute("version", "1.0"));
  m_pDoc->append_node(m_pRoot);
}

std::atomic<uint64_t> CConfigMan::s_changes{0};

namespace {

// The store stays unloaded, so its users get the defaults: the user is told
// which file could not be read (once; the damaged list keeps one report a
// file).
void TellUnreadable(const std::wstring& path) {
  platform::damaged::Add(savereports::DevicePath(path), platform::damaged::Action::NotReadDefaults);
}

}  // namespace

int CConfigMan::Load(const wchar_t* path, int create) {
  Lock lock(&m_cs);
  if (m_bLoaded) return 1;
  if (!path || !*path) return 0;
  NoteChange();

  // The path is kept as code page 936 text; refuse one that does not fit or
  // does not convert whole, rather than write to another file later.
  char narrow[sizeof(m_szPath)] = {};
  const int len = static_cast<int>(std::wcslen(path));
  if (xW2A_s(path, len, narrow, sizeof(narrow)) != len || WideOf(narrow) != path) return 0;
  std::memcpy(m_szPath, narrow, sizeof(m_szPath));
  const std::wstring wpath = WidePath();
  m_bSaveRefused = false;
  m_bLoaded = true;

  if (GetFileAttributes(wpath.c_str()) == INVALID_FILE_ATTRIBUTES) {
    const DWORD err = GetLastError();
    const bool missing = err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND;
    if (missing && create) {
      InitXml();
      if (Save()) return 1;
    }
    if (!missing) TellUnreadable(wpath);
    Release();
    return 0;
  }

  std::vector<char> text;
  bool tooLarge = false;
  if (!ReadWholeFile(wpath, text, kMaxFileBytes, tooLarge) && !tooLarge) {
    // Existing but unreadable (a folder, a file that refuses reading): fail
    // rather than overwrite what may be good.
    TellUnreadable(wpath);
    Release();
    return 0;
  }
  const bool empty = !tooLarge && text.size() <= 1;

  // A file too large or nested too deeply for settings is damaged like one
  // that does not parse (the parser would exhaust the stack on deep nesting).
  m_pDoc = new rapidxml::xml_document<char>();
  m_text.swap(text);
  bool parsed = !tooLarge && platform::XmlNestingWithin(m_text.data(), kMaxDepth);
  try {
    if (parsed) m_pDoc->parse<0>(m_text.data());
  } catch (const rapidxml::parse_error&) {
    parsed = false;
  }
  if (parsed) {
    m_pRoot = m_pDoc->first_node("config");
    if (m_pRoot) return 1;
  }

  // Damaged: keep the old file under its dated name before replacing it.
  // File systems that refuse ':' in names get '-' in its place.  When
  // neither name can be made, the damaged file stays and is not written
  // over.  An empty file holds nothing worth keeping.
  if (!empty) {
    std::string stem(m_szPath);
    const size_t dot = stem.rfind('.');
    if (dot != std::string::npos) stem.erase(dot);
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    bool kept = false;
    for (char sep : {':', '-'}) {
      const std::string dated = stem + DateSuffix(now, sep) + ".xml";
      if (MoveFile(wpath.c_str(), WideOf(dated.c_str()).c_str())) {
        kept = true;
        platform::damaged::Add(savereports::DevicePath(wpath), platform::damaged::Action::KeptDefaults,
                               savereports::DevicePath(WideOf(dated.c_str())));
        break;
      }
      const DWORD err = GetLastError();
      if (err != ERROR_BAD_PATHNAME && err != ERROR_INVALID_NAME) break;  // the name itself was fine
    }
    m_bSaveRefused = !kept;
    if (!kept) platform::damaged::Add(savereports::DevicePath(wpath), platform::damaged::Action::DefaultsOnly);
  }
  InitXml();
  if (!m_bSaveRefused) Save();
  return 1;
}

std::string CConfigMan::Print() const {
  std::string out;
  for (const Node* node = m_pDoc->first_node(); node; node = node->next_sibling()) PrintNode(out, node, 0, 2);
  out += '\n';  // the printer ends the document with a line of its own
  return out;
}

namespace {

// Whether text matches pattern, where "%d" stands for a decimal number (an
// optional '-' and one or more digits).
bool MatchesName(const char* pattern, const char* text, size_t size) {
  size_t i = 0;
  for (const char* p = pattern; *p; ++p) {
    if (p[0] == '%' && p[1] == 'd') {
      if (i < size && text[i] == '-') ++i;
      const size_t digits = i;
      while (i < size && text[i] >= '0' && text[i] <= '9') ++i;
      if (i == digits) return false;
      ++p;
      continue;
    }
    if (i >= size || text[i] != *p) return false;
    ++i;
  }
  return i == size;
}

}  // namespace

void CConfigMan::SetOwnKeys(std::vector<std::pair<std::string, std::string>> keys) {
  Lock lock(&m_cs);
  m_ownKeys = std::move(keys);
}

bool CConfigMan::IsOwnSection(const Node* section) const {
  for (const auto& k : m_ownKeys)
    if (MatchesName(k.first.c_str(), section->name(), section->name_size())) return true;
  return false;
}

bool CConfigMan::IsOwnKey(const Node* section, const Node* key) const {
  for (const auto& k : m_ownKeys)
    if (MatchesName(k.first.c_str(), section->name(), section->name_size()) &&
        MatchesName(k.second.c_str(), key->name(), key->name_size()))
      return true;
  return false;
}

bool CConfigMan::TrimToLimit(std::string& out, std::vector<Removed>& removed) {
  // What may go: a section no getter or setter of this run has touched, as
  // a whole; an untouched key of a touched section; what a touched key
  // holds besides its text (elements a foreign file nested there); any
  // top-level element besides "config".  The program's own keys never go,
  // read or not yet: of a section that holds them only the foreign keys
  // may go.
  struct Unit {
    Node* parent;
    Node* node;
    size_t bytes;
  };
  std::vector<Unit> units;
  for (Node* top = m_pDoc->first_node(); top; top = top->next_sibling()) {
    if (top != m_pRoot) {
      if (top->type() != rapidxml::node_declaration) units.push_back({m_pDoc, top, PrintedBytes(top, 0, 2)});
      continue;
    }
    for (Node* sec = top->first_node(); sec; sec = sec->next_sibling()) {
      const bool usedSection = m_used.count(sec) != 0;
      if (!usedSection && (sec->type() != rapidxml::node_element || !IsOwnSection(sec))) {
        units.push_back({top, sec, PrintedBytes(sec, 1, 1)});
        continue;
      }
      for (Node* key = sec->first_node(); key; key = key->next_sibling()) {
        const bool own = key->type() == rapidxml::node_element && IsOwnKey(sec, key);
        if (!m_used.count(key) && !own) {
          units.push_back({sec, key, PrintedBytes(key, 2, 0)});
          continue;
        }
        for (Node* inner = key->first_node(); inner; inner = inner->next_sibling())
          if (inner->type() == rapidxml::node_element) units.push_back({key, inner, PrintedBytes(inner, 0, -1)});
      }
    }
  }
  // The largest go first, so the fewest entries are lost; of equal ones the
  // earlier in the file.  Each one taken out is noted with its place, so a
  // save that cannot be made puts the document back as it was.
  std::stable_sort(units.begin(), units.end(), [](const Unit& a, const Unit& b) { return a.bytes > b.bytes; });
  size_t next = 0;
  for (;;) {
    size_t estimate = out.size();
    while (estimate > kMaxFileBytes && next < units.size()) {
      const Unit& u = units[next];
      removed.push_back({u.parent, u.node, u.node->next_sibling()});
      u.parent->remove_node(u.node);
      estimate -= std::min(estimate, u.bytes);
      ++next;
    }
    out = Print();
    if (out.size() <= kMaxFileBytes) return true;
    if (next == units.size()) return false;  // what is in use alone is too large
  }
}

void CConfigMan::PutBack(std::vector<Removed>& removed) {
  // In reverse order, so each node's next sibling is in place again.
  for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
    if (it->next)
      it->parent->insert_node(it->next, it->node);
    else
      it->parent->append_node(it->node);
  }
  removed.clear();
}

int CConfigMan::Save() {
  Lock lock(&m_cs);
  if (!m_bLoaded || !m_pDoc || m_bSaveRefused) return 0;
  std::string out = Print();
  std::vector<Removed> removed;
  if (out.size() > kMaxFileBytes && !TrimToLimit(out, removed)) {
    // Never a file the reader would refuse, and nothing lost from memory:
    // the document stays whole and the file as it was.
    PutBack(removed);
    savereports::Report(WidePath(), platform::damaged::Action::NotSaved);
    return 0;
  }
  if (!platform::ReplaceFileIfChanged(WidePath(), out.data(), out.size())) {
    // The file keeps what it held; memory keeps all, for the next save.
    PutBack(removed);
    savereports::Report(WidePath(), platform::damaged::Action::NotWritten);
    return 0;
  }
  if (!removed.empty())
    savereports::Report(WidePath(), platform::damaged::Action::Trimmed);
  else
    savereports::Saved(WidePath());
  return 1;
}

void CConfigMan::Release() {
  Lock lock(&m_cs);
  NoteChange();
  m_bLoaded = false;
  m_bSaveRefused = false;
  FreeDocument();
}

Node* CConfigMan::NewXmlElement(const char* name, const char* value) {
  char* n = m_pDoc->allocate_string(name);
  char* v = m_pDoc->allocate_string(value);
  return m_pDoc->allocate_node(rapidxml::node_element, n, v);
}

Node* CConfigMan::FindKey(const char* section, const char* key) {
  if (!m_pRoot || !section || !key) return nullptr;
  Node* sec = m_pRoot->first_node(section);
  Node* found = sec ? sec->first_node(key) : nullptr;
  if (found) {
    m_used.insert(sec);
    m_used.insert(found);
  }
  return found;
}

int CConfigMan::SetValue(const char* section, const char* key, const char* text) {
  if (!m_bLoaded || !m_pRoot || !section || !*section || !key || !*key || !text) return 0;
  Node* sec = m_pRoot->first_node(section);
  if (!sec) {
    sec = m_pDoc->allocate_node(rapidxml::node_element, m_pDoc->allocate_string(section));
    m_pRoot->append_node(sec);
  }
  Node* fresh;
  if (IsXmlBlank(text)) {
    fresh = NewXmlElement(key, "");
    fresh->append_node(m_pDoc->allocate_node(rapidxml::node_cdata, nullptr, m_pDoc->allocate_string(text)));
  } else {
    fresh = NewXmlElement(key, text);
  }
  if (Node* old = sec->first_node(key)) {
    sec->insert_node(old, fresh);
    sec->remove_node(old);
    m_used.erase(old);
  } else {
    sec->append_node(fresh);
  }
  m_used.insert(sec);
  m_used.insert(fresh);
  NoteChange();
  return 1;
}

int CConfigMan::GetString(const char* section, const char* key, std::string& value) {
  Lock lock(&m_cs);
  Node* k = FindKey(section, key);
  if (!k) return 0;
  value = TextOf(k);
  return 1;
}

int CConfigMan::GetString(const char* section, const char* key, char* buf, size_t bufSize) {
  if (!buf || bufSize == 0) return 0;
  std::string v;
  if (!GetString(section, key, v)) return 0;
  const size_t n = v.size() < bufSize ? v.size() : bufSize - 1;
  std::memcpy(buf, v.data(), n);
  buf[n] = '\0';
  return 1;
}

int CConfigMan::GetBool(const char* section, const char* key, int& value) {
  return GetInt(section, key, value);
}

int CConfigMan::GetInt(const char* section, const char* key, int& value) {
  std::string v;
  if (!GetString(section, key, v)) return 0;
  value = static_cast<int>(LeadingInteger(v.c_str(), INT_MIN, INT_MAX));
  return 1;
}

int CConfigMan::GetInt64(const char* section, const char* key, int64_t& value) {
  std::string v;
  if (!GetString(section, key, v)) return 0;
  value = LeadingInteger(v.c_str(), LLONG_MIN, LLONG_MAX);
  return 1;
}

int CConfigMan::GetFloat(const char* section, const char* key, float& value) {
  double d = 0.0;
  if (!GetDouble(section, key, d)) return 0;
  value = static_cast<float>(d);
  return 1;
}

int CConfigMan::GetDouble(const char* section, const char* key, double& value) {
  std::string v;
  if (!GetString(section, key, v)) return 0;
  value = LeadingDouble(v.c_str());
  return 1;
}

int CConfigMan::SetString(const char* section, const char* key, const char* value) {
  Lock lock(&m_cs);
  return SetValue(section, key, value);
}

int CConfigMan::SetBool(const char* section, const char* key, int value) {
  Lock lock(&m_cs);
  return SetValue(section, key, std::to_string(value).c_str());
}

int CConfigMan::SetInt(const char* section, const char* key, int value) {
  Lock lock(&m_cs);
  if (!SetValue(section, key, std::to_string(value).c_str())) return 0;
  return Save();
}

int CConfigMan::SetInt64(const char* section, const char* key, int64_t value) {
  Lock lock(&m_cs);
  if (!SetValue(section, key, std::to_string(static_cast<long long>(value)).c_str())) return 0;
  return Save();
}

int CConfigMan::SetFloat(const char* section, const char* key, float value) {
  Lock lock(&m_cs);
  return SetValue(section, key, Fixed(static_cast<double>(value), 6).c_str());
}

int CConfigMan::SetDouble(const char* section, const char* key, double value) {
  Lock lock(&m_cs);
  return SetValue(section, key, Fixed(value, 9).c_str());
}
