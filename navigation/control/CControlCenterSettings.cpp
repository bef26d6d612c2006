/*
 * CControlCenterSettings.cpp — the settings accessors of CControlCenter:
 * the ones generated from SettingsTable.def, then the few with rules of
 * their own.
 */
#include <cmath>
#include <cstdio>
#include <cwchar>

#include "CControlCenter.h"
#include "CDeviceControl.h"
#include "control/CConfigStore.h"
#include "TimeZoneTable.h"
#include "platform/Clock.h"
#include "sde/VL_MapDataApi.h"

namespace {

// Turns the rows of the settings table into the facade's typed accessors and adds by hand those
// that also involve a driver, the system clock or a second key. A generated accessor goes through
// the Get or Set template, whose storage type picks the CConfigStore call and the raw type, and
// the value is cast between raw and public type. Coordinate accessors pass a null section, so what
// they read and write depends on the base last given to SetCordBase.
CConfigStore* Store() { return CConfigStore::Instance(); }

// Storage kinds of the table: how a value is read and written.
struct Int {
  using Raw = int;
  static int Get(const char* s, const char* k, Raw& v) { return Store()->GetInt(s, k, v); }
  static int Set(const char* s, const char* k, Raw v) { return Store()->SetInt(s, k, v); }
};
struct Int64 {
  using Raw = int64_t;
  static int Get(const char* s, const char* k, Raw& v) { return Store()->GetInt64(s, k, v); }
  static int Set(const char* s, const char* k, Raw v) { return Store()->SetInt64(s, k, v); }
};
// Set changes the document only. The value reaches the file with the next save, for instance the
// one an Int setter makes.
struct Double {
  using Raw = double;
  static int Get(const char* s, const char* k, Raw& v) { return Store()->GetDouble(s, k, v); }
  static int Set(const char* s, const char* k, Raw v) { return Store()->SetDouble(s, k, v); }
};
struct Bool {
  using Raw = int;
  static int Get(const char* s, const char* k, Raw& v) { return Store()->GetBool(s, k, v); }
  static int Set(const char* s, const char* k, Raw v) { return Store()->SetBool(s, k, v); }
};

// A tag that selects the overload: with NoDefault() as the last argument the first Get below is
// the more specialised match, and any other default goes to the second.
struct NoDefault {};

// Without a default: the found flag, the caller's value kept when missing.
template <class S, class T>
int Get(const char* section, const char* key, T& value, NoDefault) {
  typename S::Raw raw;
  // raw is uninitialised until the store finds the key, so it may be read only after this test.
  if (!S::Get(section, key, raw)) return 0;
  value = static_cast<T>(raw);
  return 1;
}

// With a default: a missing key yields it; always 1.
template <class S, class T, class D>
int Get(const char* section, const char* key, T& value, D def) {
  typename S::Raw raw;
  value = S::Get(section, key, raw) ? static_cast<T>(raw) : static_cast<T>(def);
  return 1;
}

// Enums and other public types are cast to the raw type here, so one store call serves every type
// of that storage kind.
template <class S, class T>
int Set(const char* section, const char* key, const T& value) {
  return S::Set(section, key, static_cast<typename S::Raw>(value));
}

}  // namespace

// Null makes the store use its current coordinate section at the time of each call, so the
// generated code follows a change of base.
#define CFG_CORD nullptr
#define CFG_NONE NoDefault()
#define CFG(section, key, storage, type, def, getter, setter)                                              \
  int CControlCenter::getter(type& value) { return Get<storage>(section, key, value, def); }              \
  int CControlCenter::setter(const type& value) { return Set<storage>(section, key, value); }
#define CFG_GET(section, key, storage, type, def, getter, setter) \
  int CControlCenter::getter(type& value) { return Get<storage>(section, key, value, def); }
// Rows of this kind need a real default: value starts unset and is returned whether or not the key
// was found.
#define CFG_RET(section, key, storage, type, def, getter, setter) \
  type CControlCenter::getter() {                                 \
    type value;                                                   \
    Get<storage>(section, key, value, def);                       \
    return value;                                                 \
  }                                                               \
  int CControlCenter::setter(type value) { return Set<storage>(section, key, value); }
// Adds a second getter, with Of after its name, that reads the section of a given base without
// switching the current one. CordSectionName returns a temporary string, which lives until the Get
// call has finished.
#define CFG_COORD(key, storage, type, def, getter, setter)                                  \
  CFG(CFG_CORD, key, storage, type, def, getter, setter)                                    \
  int CControlCenter::getter##Of(int base, type& value) {                                   \
    return Get<storage>(CConfigStore::CordSectionName(base).c_str(), key, value, def);       \
  }
#include "SettingsTable.def"
#undef CFG_CORD
#undef CFG_NONE

// ---- Settings with rules of their own

int CControlCenter::SetSystemBatteryType(const enSystemBatteryType& value) {
  // The setting is stored first, but the return value is the driver's answer alone.
  Store()->SetInt("System", "BatteryType", value);
  return CDeviceControl::Instance()->SetBatteryType(value);
}

int CControlCenter::SetBacklightLevel(int level) {
  // A failed store, such as an unloaded file, ends here with 0.
  if (!Store()->SetInt("Display", "BackLightLevel", level)) return 0;
  return Store()->Save();
}

int CControlCenter::SetSoundKey(const enOnOFF& value) {
  // The driver is told whatever the store does. The return value speaks only for the stored
  // setting.
  CDeviceControl::Instance()->SetSoundKey(value);
  return Store()->SetInt("Sound", "Key", value);
}

int CControlCenter::GetSystemLanguage(int& value) {
  CConfigStore* store = Store();
  // Must come first: until the list is filled, Languages() is empty and DefaultLanguage() is 0.
  store->EnsureLanguages();
  int stored = 0;
  const bool found = store->GetInt("System", "Language", stored) != 0;
  // The cast turns a negative number into a very large one (-1 becomes 4294967295), so one
  // comparison rejects both ends. With an empty list nothing passes and the default is taken.
  if (found && static_cast<unsigned>(stored) < store->Languages().size())
    value = stored;
  else
    value = store->DefaultLanguage();
  return 1;
}

int CControlCenter::SetSystemLanguage(const int& value) { return Store()->SetInt("System", "Language", value); }

int CControlCenter::GetLanguageNumber() {
  Store()->EnsureLanguages();
  return static_cast<int>(Store()->Languages().size());
}

// The text is returned in one buffer owned by the store. The next call overwrites it, so a caller
// that keeps the name must copy it.
const wchar_t* CControlCenter::GetLanguageDll() {
  CConfigStore* store = Store();
  int current = 0;
  GetSystemLanguage(current);
  const auto& list = store->Languages();
  wchar_t* buffer = store->LanguageDllBuffer();
  if (list.empty()) return buffer;
  // The first entry stands in when no entry has the current id.
  const LanguageEntry* chosen = &list.front();
  for (const LanguageEntry& e : list) {
    if (e.id == current) {
      chosen = &e;
      break;
    }
  }
  std::wcsncpy(buffer, chosen->library, 259);
  buffer[259] = L'\0';
  return buffer;
}

int CControlCenter::GetTimeZone(enTimeZone& value) {
  int stored = 0;
  if (Store()->GetInt("Time", "Zone", stored)) {
    value = static_cast<enTimeZone>(stored);
    return 1;
  }
  TIME_ZONE_INFORMATION tz = {};
  GetTimeZoneInformation(&tz);
  const LONG b = tz.Bias;
  // Bias is UTC minus local time in minutes. UTC+8 has -480 and gives 8, UTC-5 has 300 and gives 5
  // + 13 = 18, and 0 gives 0. The integer division drops part hours, so -330 gives 5.
  value = static_cast<enTimeZone>(b < 1 ? -(b / 60) : b / 60 + 13);
  return 1;
}

int CControlCenter::SetTimeZone(const enTimeZone& value) {
  TIME_ZONE_INFORMATION zone;
  // An unknown zone stops here, before the system clock or the stored setting is touched.
  if (!GetTimeZoneRecord(value, zone)) return 0;
  SYSTEMTIME utc;
  // The time must be read before the zone changes, because it is written back afterwards.
  GetSystemTime(&utc);
  if (!SetTimeZoneInformation(&zone)) return 0;
  // Keep UTC where it was, so only the local clock moves.
  SetSystemTime(&utc);
  // Stored last, so a zone the system refused is never recorded.
  return Store()->SetInt("Time", "Zone", value);
}

// Reading has a side effect: the stored base, or 0 when there is none, also becomes the current
// coordinate section. Accessors with a null section then work on that base.
int CControlCenter::GetCordinateBase(enCordinateBase& value) {
  int base = 0;
  Store()->GetInt("Cordinate", "Base", base);
  value = static_cast<enCordinateBase>(base);
  Store()->SetCordBase(base);
  return 1;
}

int CControlCenter::SetCordinateBase(const enCordinateBase& value) {
  // The section is switched before the write, so null-section accessors already address the new
  // base even if the write returns 0.
  Store()->SetCordBase(value);
  return Store()->SetInt("Cordinate", "Base", value);
}

namespace {
int FalseNorthing(const char* section, double& value) {
  // The element of its own wins. The shared one is looked at only when this is missing.
  if (Store()->GetDouble(section, "FalseNorth", value)) return 1;
  // Files written before the false northing had its own element kept it in
  // "North", shared with the north reference (a whole number 0..2).
  double old = 0.0;
  // An old value counts as a false northing only if it cannot be a north reference: 500000 or 1.5
  // is taken, while 0, 1 and 2 are not and lead to the 0.0 below.
  if (Store()->GetDouble(section, "North", old) && !(old == std::floor(old) && old >= 0.0 && old <= 2.0)) {
    value = old;
    return 1;
  }
  value = 0.0;
  return 1;
}
}  // namespace

int CControlCenter::GetCordinateProjectionNorth(double& value) { return FalseNorthing(nullptr, value); }

int CControlCenter::GetCordinateProjectionNorthOf(int base, double& value) {
  return FalseNorthing(CConfigStore::CordSectionName(base).c_str(), value);
}

// Writes only "FalseNorth" and leaves "North" to the reference setting. From then on FalseNorthing
// finds this element first.
int CControlCenter::SetCordinateProjectionNorth(const double& value) {
  return Store()->SetDouble(nullptr, "FalseNorth", value);
}

namespace {
std::string IndexedKey(const char* format, int index) {
  // The longest format used has 14 characters before the number, so even an 11-character int fits.
  // Index 3 gives "ExtraMapSelect3".
  char key[48];
  std::snprintf(key, sizeof key, format, index);
  return key;
}
}  // namespace

// A missing key returns 0 and leaves value as the caller set it, so callers should start it with
// their own default.
int CControlCenter::GetExtraMapSelect(int index, int& value) {
  return Store()->GetBool("MapSet", IndexedKey("ExtraMapSelect%d", index).c_str(), value);
}

int CControlCenter::SetExtramapSelect(int index, const int& value) {
  return Store()->SetBool("MapSet", IndexedKey("ExtraMapSelect%d", index).c_str(), value);
}

int CControlCenter::GetPageOrder(int type, int& value) {
  return Store()->GetInt("PageOrder", IndexedKey("Page%d", type).c_str(), value);
}

int CControlCenter::SetPageOrder(int type, int position) {
  return Store()->SetInt("PageOrder", IndexedKey("Page%d", type).c_str(), position);
}

int CControlCenter::GetLastPos(double& x, double& y) {
  // Both reads run even if the first finds nothing, so x may be changed although the result is 0.
  const int a = Store()->GetDouble("GPSSection", "LastPosX", x);
  const int b = Store()->GetDouble("GPSSection", "LastPosY", y);
  return a && b ? 1 : 0;
}

// Both numbers change the document only. They reach the file with the next save, so frequent
// position updates do not write it each time.
int CControlCenter::SetLastPos(double x, double y) {
  const int a = Store()->SetDouble("GPSSection", "LastPosX", x);
  const int b = Store()->SetDouble("GPSSection", "LastPosY", y);
  return a && b ? 1 : 0;
}

EnumRecTrack CControlCenter::GetRecordMode(int& distance, int& time) {
  // Each value is preset before its read, since a missing key leaves it untouched. An empty file
  // therefore gives mode 2, distance 5 and time 1.
  int mode = 2;
  Store()->GetInt("TrackSet", "TrackSet_RecMode", mode);
  distance = 5;
  Store()->GetInt("TrackSet", "TrackSet_RecDisBrk", distance);
  time = 1;
  Store()->GetInt("TrackSet", "TrackSet_RecTmeBrk", time);
  return static_cast<EnumRecTrack>(mode);
}

int CControlCenter::SetRecordMode(const EnumRecTrack& mode, const int& interval) {
  const int stored = Store()->SetInt("TrackSet", "TrackSet_RecMode", mode);
  if (!stored) return stored;
  // The mode decides what interval means: a distance for 0, a time for 1. For other modes it is
  // not stored and both old intervals stay.
  if (mode == 0) return Store()->SetInt("TrackSet", "TrackSet_RecDisBrk", interval);
  if (mode == 1) return Store()->SetInt("TrackSet", "TrackSet_RecTmeBrk", interval);
  return stored;
}

int CControlCenter::GetRouteFigureMode() {
  int choice = 0;
  Store()->GetInt("System", "RoadNaviChose", choice);
  // Any stored number other than 1 counts as 0.
  return choice == 1 ? 1 : 0;
}

int CControlCenter::SetMapViewCfg(const char* styleName, const char* levelName, sde::EnSysErrorCode& error) {
  return sde::VL_Dsp_SetMapViewCfg(styleName, levelName, error);
}

// The result convention differs from the setters: 0 is success and -1 is failure.
int CControlCenter::SaveConfig() { return Store()->Save() ? 0 : -1; }
