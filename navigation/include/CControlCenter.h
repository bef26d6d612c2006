/*
 * CControlCenter.h — the settings facade of the application: every user
 * setting of "Config.xml" with its default, the folders of "Sys.ini", the
 * language list, and the pass-throughs to the device drivers that some
 * settings have.
 *
 * Callers: every screen, the shell, the navigation logic and the map views,
 * mostly on the GUI thread; the barometer and compass services read their
 * settings from their own threads.
 *
 * Accessor conventions (generated from SettingsTable.def):
 *   - a getter takes the value by reference; a setting with a default
 *     yields it for a missing key and returns 1; a setting without one
 *     returns 1 with the value when present, else 0 with the caller's value
 *     untouched (callers preset it);
 *   - a setter returns the store's result: int and 64-bit settings are
 *     written through (the file is saved at once, 0 when that save fails),
 *     double and switch settings change the document in memory and reach
 *     the file with SaveConfig or the final save at release.
 * Text is UTF-16 (wchar_t); folders are device paths without a trailing
 * backslash, valid while the facade lives.
 *
 * Locks: none of its own; the settings document serialises each get and
 * set.  The language list, the coordinate section and the returned text
 * buffers belong to the GUI thread.
 */
#ifndef NAVIGATION_CCONTROLCENTER_H
#define NAVIGATION_CCONTROLCENTER_H

#include <cstdint>

#include "ConfigEnums.h"
#include "sde/IGIS_Tool.h"

class CControlCenter {
 public:
  /* The facade, created on first use; ReleaseInstance frees it and both
   * stores (the folder store first; the settings store saves on release). */
  static CControlCenter* Instance();
  static void ReleaseInstance();

  // ---- Settings generated from the table
#define CFG(section, key, storage, type, def, getter, setter) \
  int getter(type& value);                                    \
  int setter(const type& value);
#define CFG_GET(section, key, storage, type, def, getter, setter) int getter(type& value);
#define CFG_RET(section, key, storage, type, def, getter, setter) \
  type getter();                                                  \
  int setter(type value);
  /* A coordinate key is also read from one named reference (0..3) by
   * <getter>Of: its value, or its default when missing; nothing is
   * selected or written, so "Base" and the current coordinate section
   * stay as they are. */
#define CFG_COORD(key, storage, type, def, getter, setter) \
  int getter(type& value);                                 \
  int setter(const type& value);                           \
  int getter##Of(int base, type& value);
#include "SettingsTable.def"

  // ---- Settings with rules of their own
  /* Stores the type, then tells the battery gauge; the gauge's result. */
  int SetSystemBatteryType(const enSystemBatteryType& value);
  /* Stores the level and saves the file once more. */
  int SetBacklightLevel(int level);
  /* Switches the keyboard's key click, then stores the value. */
  int SetSoundKey(const enOnOFF& value);
  /* Language id: the stored id when it is below the number of listed
   * languages (compared unsigned), else the list's default id.  Returns 1. */
  int GetSystemLanguage(int& value);
  int SetSystemLanguage(const int& value);
  /* Number of entries of "language.ini". */
  int GetLanguageNumber();
  /* Resource library file of the current language (the first entry's when
   * no entry has its id); a buffer of the store, valid until the next call.
   * With an empty list the buffer keeps its previous text. */
  const wchar_t* GetLanguageDll();
  /* Time-zone index 0..25; a missing key is derived from the platform's
   * zone (UTC+8 → 8, UTC−5 → 18) and not stored.  Returns 1. */
  int GetTimeZone(enTimeZone& value);
  /* Installs the zone of that index, keeps UTC as it was (the local clock
   * moves by the zone difference) and stores the index.  0 for an index
   * outside 0..25 or when the platform refuses the zone. */
  int SetTimeZone(const enTimeZone& value);
  /* Base 0..3; both also make "Cordinate_Base<n>" the section of the
   * coordinate settings. */
  int GetCordinateBase(enCordinateBase& value);
  int SetCordinateBase(const enCordinateBase& value);
  /* False northing, metres, element "FalseNorth"; when that is missing, a
   * "North" that is not a whole number 0..2 is an old file's false
   * northing and is read as such. */
  int GetCordinateProjectionNorth(double& value);
  int GetCordinateProjectionNorthOf(int base, double& value);
  int SetCordinateProjectionNorth(const double& value);
  /* Extra map set i shown ("ExtraMapSelect<i>", a switch). */
  int GetExtraMapSelect(int index, int& value);
  int SetExtramapSelect(int index, const int& value);
  /* Position of page `type` in the page cycle (−1: not in it). */
  int GetPageOrder(int type, int& value);
  int SetPageOrder(int type, int position);
  /* Last position in degrees: x latitude, y longitude; 1 only when both
   * keys succeed. */
  int GetLastPos(double& x, double& y);
  int SetLastPos(double x, double y);
  /* Record mode (default 2) with the distance (5) and time (1 s) intervals. */
  EnumRecTrack GetRecordMode(int& distance, int& time);
  /* Stores the mode and, for mode 0 the distance, for mode 1 the time
   * interval; the result of the last store made. */
  int SetRecordMode(const EnumRecTrack& mode, const int& interval);
  /* Route preference of the road route choice: 1 when it is 1, else 0. */
  int GetRouteFigureMode();
  /* Hands the preference to the route calculation; nothing is stored. */
  void SetRouteFigureMode(int preference);

  // ---- Start-up steps (the engine and track library through ControlPorts.h)
  /* Loads Sys.ini, creates the user folders and the settings store; 0 when
   * one of them fails (start-up then ends), else 1.  Missing files give
   * the defaults. */
  int InitConfig();
  /* After the engine is up: the map display options, the next start-up
   * text, the user database (a failed open is left to its users).  1. */
  int InitSystem();
  /* Map detail level, hidden point-of-interest classes of Sys.ini and the
   * terrain levels into the engine, then redraws the map views.  Stops
   * without the engine's map setting or when the level is refused. */
  void SetMapParticular(enMapParticularDegree degree);
  /* Hands the track settings to the track library and starts recording
   * when it is on.  1. */
  int GetTrackConfig();
  /* Applies the style file's colour element and detail level element of
   * these names to the map display; the engine's answer (0 when the engine,
   * its style file or an element is missing). */
  int SetMapViewCfg(const char* styleName, const char* levelName, sde::EnSysErrorCode& error);
  /* Writes the whole document; 0 when it is written, −1 when not (the file
   * could not be loaded or written). */
  int SaveConfig();

  // ---- Members that keep nothing
  int SetCompass(int) { return 0; }
  int IsCompass() { return 0; }
  int SetSimulationState(int) { return 0; }
  int GetSimulationState() { return 0; }
  int GetDefaultAlarmWptRadius() { return 50; }

  // ---- Folders and device defaults of "Sys.ini"
  const wchar_t* GetProPath();
  const wchar_t* GetLanguagePath();
  const wchar_t* GetMapPath();
  const wchar_t* GetOutMapPath();
  const wchar_t* GetUserDataPath();
  const wchar_t* GetTrackPath();
  const wchar_t* GetMeasurePath();
  const wchar_t* GetSaveStatePath();
  const wchar_t* GetUserPOIPath();
  const wchar_t* GetScreenShotPath();
  const wchar_t* GetSDCardRootName();
  /* The receiver's serial port and baud rate; returns 1. */
  int GetGPSConfig(int& port, int& baud);
  /* "LangID" as an integer (digits up to the first other character). */
  int GetDefautLangID();
  /* Default position in degrees (1/100000-degree text divided in single
   * precision); 116.504722, 39.9811111 when missing.  Returns 1. */
  int GetDefaultPos(double& longitude, double& latitude);
  int IsSimGPSUseFile();

 protected:
  /* Creates the user-data, configuration, personal-point, measurement and
   * screenshot folders (parents not created, failures ignored); 1. */
  int CreateUserDataPath();

 private:
  CControlCenter() = default;
  ~CControlCenter() = default;
  static CControlCenter* s_instance;
};

#endif  // NAVIGATION_CCONTROLCENTER_H
