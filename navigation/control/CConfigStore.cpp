/*
 * CConfigStore.cpp — the settings store over CConfigMan.
 */
#include "control/CConfigStore.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "CIniFile.h"
#include "control/CSysPaths.h"
#include "platform/Format.h"

// Keeps the settings document open for the life of the process in one object made on first use,
// and passes typed reads and writes on to it. Reads go straight to the document, while writes and
// Save pass through EnsureLoaded first, so a file that failed to load is not written over. A null
// section in a typed call becomes the current coordinate section, which SetCordBase selects. The
// language list is separate and is read from its own ini file when first needed.
CConfigStore* CConfigStore::s_instance = nullptr;

CConfigStore* CConfigStore::Instance() {
  if (!s_instance) s_instance = new CConfigStore();
  return s_instance;
}

void CConfigStore::ReleaseInstance() {
  delete s_instance;
  s_instance = nullptr;
}

namespace {

// Every (section, key) of the settings table: what a save that must shrink
// the file never leaves out, whether this run has read it yet or not.
std::vector<std::pair<std::string, std::string>> TableKeys() {
  std::vector<std::pair<std::string, std::string>> keys;
// Coordinate rows enter the list with the format text itself as their section, since one row
// serves every base number.
#define CFG_CORD "Cordinate_Base%d"
// Only section and key are used. The preprocessor drops the other arguments, so the types and
// defaults named in the table need no declaration here.
#define CFG_ROW(section, key, storage, type, def, getter, setter) keys.emplace_back(section, key);
#define CFG CFG_ROW
#define CFG_GET CFG_ROW
#define CFG_HAND CFG_ROW
#define CFG_RET CFG_ROW
#include "SettingsTable.def"
#undef CFG_ROW
#undef CFG
#undef CFG_GET
#undef CFG_HAND
#undef CFG_RET
#undef CFG_COORD
#undef CFG_CORD
  return keys;
}

}  // namespace

// m_cordSection starts empty, so the SetCordBase call at the end never finds a match and installs
// a section even for base 0. A failed load leaves base at 0 and m_loaded at 0, and the next setter
// or Save tries again.
CConfigStore::CConfigStore() : m_loaded(0), m_cordSection{}, m_defaultLanguage(0), m_languageDll{} {
  m_path = std::wstring(CSysPaths::Instance()->Get(L"Config")) + L"\\Config.xml";
  m_doc.SetOwnKeys(TableKeys());
  m_loaded = m_doc.Load(m_path.c_str(), 1);
  // The coordinate settings start in the section of the stored base.
  int base = 0;
  m_doc.GetInt("Cordinate", "Base", base);
  SetCordBase(base);
}

CConfigStore::~CConfigStore() {
  // Double and Bool changes that no later save has written yet reach the file here. A document
  // that never loaded is left alone.
  if (m_loaded) m_doc.Save();
}

bool CConfigStore::EnsureLoaded() {
  if (!m_loaded) m_loaded = m_doc.Load(m_path.c_str(), 1);
  return m_loaded != 0;
}

void CConfigStore::SetCordBase(int base) {
  // The prefix has 14 characters and an int at most 11, so with the terminator 26 of the 33 bytes
  // are enough.
  char section[sizeof m_cordSection];
  std::snprintf(section, sizeof section, "Cordinate_Base%d", base);
  // An unchanged base must not count as a change, because GetCordinateBase calls this on every
  // read.
  if (std::strcmp(section, m_cordSection) == 0) return;
  std::memcpy(m_cordSection, section, sizeof m_cordSection);
  // The coordinate getters now read another section.
  CConfigMan::NoteChange();
}

std::string CConfigStore::CordSectionName(int base) {
  char name[33];
  std::snprintf(name, sizeof name, "Cordinate_Base%d", base);
  return name;
}

int CConfigStore::GetInt(const char* section, const char* key, int& value) {
  return m_doc.GetInt(Section(section), key, value);
}
int CConfigStore::GetInt64(const char* section, const char* key, int64_t& value) {
  return m_doc.GetInt64(Section(section), key, value);
}
int CConfigStore::GetDouble(const char* section, const char* key, double& value) {
  return m_doc.GetDouble(Section(section), key, value);
}
int CConfigStore::GetBool(const char* section, const char* key, int& value) {
  return m_doc.GetBool(Section(section), key, value);
}
int CConfigStore::GetString(const char* section, const char* key, std::string& value) {
  return m_doc.GetString(Section(section), key, value);
}

int CConfigStore::SetInt(const char* section, const char* key, int value) {
  return EnsureLoaded() ? m_doc.SetInt(Section(section), key, value) : 0;
}
int CConfigStore::SetInt64(const char* section, const char* key, int64_t value) {
  return EnsureLoaded() ? m_doc.SetInt64(Section(section), key, value) : 0;
}
int CConfigStore::SetDouble(const char* section, const char* key, double value) {
  return EnsureLoaded() ? m_doc.SetDouble(Section(section), key, value) : 0;
}
int CConfigStore::SetBool(const char* section, const char* key, int value) {
  return EnsureLoaded() ? m_doc.SetBool(Section(section), key, value) : 0;
}
int CConfigStore::Save() { return EnsureLoaded() ? m_doc.Save() : 0; }

void CConfigStore::EnsureLanguages() {
  // An empty list means not read yet, so a missing ini, or one without entries, is tried again on
  // the next call.
  if (!m_languages.empty()) return;
  const std::wstring path = std::wstring(CSysPaths::Instance()->Get(L"Language")) + L"\\language.ini";
  CIniFile ini;
  if (!ini.Load(path.c_str(), 3)) return;
  int id = 0;
  ini.GetInt(L"Language", L"LanguageID", id);
  m_defaultLanguage = id;
  for (int n = 0; n < 20; ++n) {
    wchar_t key[32];
    _snwprintf(key, 32, L"Language_%d", n);
    std::wstring value;
    // Gaps in the numbering are allowed. With only Language_0 and Language_2 present, the list has
    // two entries with ids 0 and 2, so position and id can differ.
    if (!ini.GetString(L"Language", key, value)) continue;
    LanguageEntry e = {};
    e.id = n;
    const size_t bar = value.find(L'|');
    std::wstring library = value, font = L"YH2312E.ttf";
    // The value is split at the first bar: "a.dll|b.ttf" gives library a.dll and font b.ttf.
    // Without a bar the whole value is the library and the font stays at the default.
    if (bar != std::wstring::npos && bar > 0) {
      library = value.substr(0, bar);
      font = value.substr(bar + 1);
    }
    // The entry was zeroed and at most 259 characters are copied, so the last element stays as
    // terminator.
    std::wcsncpy(e.library, library.c_str(), 259);
    std::wcsncpy(e.font, font.c_str(), 259);
    m_languages.push_back(e);
  }
}
