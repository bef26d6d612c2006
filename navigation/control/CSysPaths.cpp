/*
 * CSysPaths.cpp — the folder store over "Sys.ini".
 */
#include "control/CSysPaths.h"

#include "AppPath.h"
#include "CIniFile.h"
#include "platform/Format.h"

namespace {

// Builds a table from key to folder or setting text, first from defaults and then from the entries
// of Sys.ini. Instance loads it once; Get then answers from the table without touching the file.
// The key names serve both as ini keys and as table keys, so a renamed key must change in the
// defaults, in the read list and at the callers.
const wchar_t kPath[] = L"Path";
const wchar_t kUserData[] = L"UserData";
const wchar_t kSdCard[] = L"SDCardName";

// Adds the separator itself, so a base must not end in a backslash.
std::wstring Join(const std::wstring& base, const std::wstring& name) { return base + L"\\" + name; }

}  // namespace

CSysPaths* CSysPaths::s_instance = nullptr;

CSysPaths* CSysPaths::Instance() {
  if (!s_instance) {
    s_instance = new CSysPaths();
    s_instance->Load();
  }
  return s_instance;
}

// Texts handed out by Get point into the table and become invalid here. The next Instance call
// reads the file again.
void CSysPaths::ReleaseInstance() {
  delete s_instance;
  s_instance = nullptr;
}

CSysPaths::CSysPaths() : m_particular(1), m_comPort(6), m_comBaud(9600), m_simFile(0) {
  for (int& f : m_poiShow) f = 1;
}

// Uses find and not the index operator, which would insert an empty entry for each unknown key. A
// null key is looked up as empty text.
const wchar_t* CSysPaths::Get(const wchar_t* key) const {
  auto it = m_table.find(key ? key : L"");
  return it == m_table.end() ? L"" : it->second.c_str();
}

void CSysPaths::SetDefaults() {
  m_table.clear();
  const std::wstring root = GetApplicationPath();
  m_table[L"Root"] = root;
  m_table[kSdCard] = L"SDMMC";
  m_table[L"NandFlashName"] = L"ResidentFlash";
  for (const wchar_t* key : {L"Language", L"Map", L"AdditionMap"}) m_table[key] = Join(root, key);
  // Built on the flash name just stored: "ResidentFlash\UserData", and from it
  // "ResidentFlash\UserData\Track" below.
  const std::wstring userData = Join(m_table[L"NandFlashName"], kUserData);
  m_table[kUserData] = userData;
  for (const wchar_t* key : {L"Config", L"Track", L"State", L"UserPOI", L"SrceenShot", L"Measure"})
    m_table[key] = Join(userData, key);
  m_table[L"ExtTrack"] = Join(m_table[kSdCard], L"ExtTrack");
  for (int& f : m_poiShow) f = 1;
  m_particular = 1;
  m_comPort = 6;
  m_comBaud = 9600;
  m_simFile = 0;
}

int CSysPaths::Load() {
  SetDefaults();
  const std::wstring root = m_table[L"Root"];
  CIniFile ini;
  // A missing Sys.ini is no error; the defaults stay in force.
  if (!ini.Load(Join(root, L"Sys.ini").c_str(), 3)) return 1;

  // Each key with the base a relative value is joined to (null: taken as
  // given).  The order matters: later keys join to the entries read before.
  struct PathKey {
    const wchar_t* key;
    const wchar_t* base;
  };
  static const PathKey kKeys[] = {
      {L"NandFlashName", nullptr}, {kSdCard, nullptr},       {L"Language", L"Root"},
      {L"Map", L"Root"},           {L"AdditionMap", L"Root"}, {kUserData, L"Root"},
      {L"Config", kUserData},      {L"Track", kUserData},     {L"ExtTrack", kSdCard},
      {L"Measure", kUserData},     {L"State", kUserData},     {L"UserPOI", kUserData},
      {L"SrceenShot", kUserData},
  };
  // An absent key keeps its default. With root "\Prog", UserData "Data" becomes "\Prog\Data", and
  // a following Track "T" becomes "\Prog\Data\T"; a value starting with a backslash is stored
  // unchanged.
  for (const PathKey& k : kKeys) {
    std::wstring value;
    if (!ini.GetString(kPath, k.key, value)) continue;
    if (!k.base || (!value.empty() && value[0] == L'\\'))
      m_table[k.key] = value;
    else
      m_table[k.key] = Join(m_table[k.base], value);
  }

  // Stored under the key alone without its section, so callers ask for "Long" and not for
  // "DefaultLongLat".
  static const struct {
    const wchar_t* section;
    const wchar_t* key;
  } kPlain[] = {{L"DefaultLanguage", L"LangID"}, {L"DefaultLongLat", L"Long"}, {L"DefaultLongLat", L"Lat"}};
  for (const auto& p : kPlain) {
    std::wstring value;
    if (ini.GetString(p.section, p.key, value)) m_table[p.key] = value;
  }

  for (int n = 0; n < kPoiClassCount; ++n) {
    wchar_t key[32];
    _snwprintf(key, 32, L"MapPoi_%d", n);
    ini.GetBool(L"MapSet", key, m_poiShow[n]);
  }
  // Starts from 0, so the default of 1 is overwritten whenever Sys.ini opens.
  int particular = 0;
  ini.GetInt(L"MapSet", L"Mapset_Particular", particular);
  m_particular = particular;

  ini.GetInt(L"Com", L"Port", m_comPort);
  ini.GetInt(L"Com", L"Baud", m_comBaud);
  ini.GetBool(L"Debug", L"SimulGPSFile", m_simFile);
  return 1;
}
