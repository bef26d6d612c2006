/*
 * CControlCenter.cpp — the facade's life cycle and its folder getters over
 * the folder store.  The settings accessors are in CControlCenterSettings.cpp.
 */
#include "CControlCenter.h"

#include <cstdlib>

#include "control/CConfigStore.h"
#include "control/CSysPaths.h"
#include "platform/Files.h"

// Gives the process one facade object and answers questions about folders, the GPS port and
// start-up defaults from CSysPaths. The folder getters only pass a key on, while the default
// language and position are parsed from text kept under such keys. Releasing the facade also
// releases the two stores it works on.
CControlCenter* CControlCenter::s_instance = nullptr;

CControlCenter* CControlCenter::Instance() {
  if (!s_instance) s_instance = new CControlCenter();
  return s_instance;
}

// The config store goes last, and its destructor saves a loaded document. A later Instance call on
// any of the three starts again with a new object.
void CControlCenter::ReleaseInstance() {
  delete s_instance;
  s_instance = nullptr;
  CSysPaths::ReleaseInstance();
  CConfigStore::ReleaseInstance();
}

namespace {
const wchar_t* Folder(const wchar_t* key) { return CSysPaths::Instance()->Get(key); }
}  // namespace

const wchar_t* CControlCenter::GetProPath() { return Folder(L"Root"); }
const wchar_t* CControlCenter::GetLanguagePath() { return Folder(L"Language"); }
const wchar_t* CControlCenter::GetMapPath() { return Folder(L"Map"); }
const wchar_t* CControlCenter::GetOutMapPath() { return Folder(L"AdditionMap"); }
const wchar_t* CControlCenter::GetUserDataPath() { return Folder(L"UserData"); }
const wchar_t* CControlCenter::GetTrackPath() { return Folder(L"Track"); }
const wchar_t* CControlCenter::GetMeasurePath() { return Folder(L"Measure"); }
const wchar_t* CControlCenter::GetSaveStatePath() { return Folder(L"State"); }
const wchar_t* CControlCenter::GetUserPOIPath() { return Folder(L"UserPOI"); }
const wchar_t* CControlCenter::GetScreenShotPath() { return Folder(L"SrceenShot"); }
const wchar_t* CControlCenter::GetSDCardRootName() { return Folder(L"SDCardName"); }

int CControlCenter::GetGPSConfig(int& port, int& baud) {
  port = CSysPaths::Instance()->GetComPort();
  baud = CSysPaths::Instance()->GetComBaud();
  return 1;
}

int CControlCenter::GetDefautLangID() {
  int id = 0;
  // Reads leading digits only: "12x" gives 12, and empty text or a leading non-digit gives 0.
  for (const wchar_t* p = Folder(L"LangID"); *p >= L'0' && *p <= L'9'; ++p) {
    // The largest id that passes is 214748363, which grows to at most 2147483639, still within an
    // int.
    if (id > 214748363) break;  // keeps a runaway digit string from overflowing
    id = id * 10 + (*p - L'0');
  }
  return id;
}

int CControlCenter::GetDefaultPos(double& longitude, double& latitude) {
  // The text is 1/100000 degree; the division is made in single precision.
  auto degrees = [](const wchar_t* text, double fallback) {
    if (!*text) return fallback;
    // Text "11650472" is below 2^24 and so exact in a float. The quotient is about 116.50472, in
    // steps of roughly 0.000008 degree.
    const float units = static_cast<float>(std::wcstod(text, nullptr));
    return static_cast<double>(units / 100000.0f);
  };
  longitude = degrees(Folder(L"Long"), 116.504722);
  latitude = degrees(Folder(L"Lat"), 39.9811111);
  return 1;
}

int CControlCenter::IsSimGPSUseFile() { return CSysPaths::Instance()->IsSimGPSUseFile(); }

int CControlCenter::CreateUserDataPath() {
  // CreateDirectory fails for a folder that already exists. That result is ignored, so this can
  // run at every start.
  for (const wchar_t* key : {L"UserData", L"Config", L"UserPOI", L"Measure", L"SrceenShot"})
    CreateDirectory(Folder(key), nullptr);
  return 1;
}
