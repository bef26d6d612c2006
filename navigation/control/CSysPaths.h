/*
 * CSysPaths.h — the folder store: reads "Sys.ini" beside the program once at
 * start-up and answers every folder the system uses, the receiver's serial
 * settings, the default language and position, and the map display flags.
 *
 * Callers: the CControlCenter facade (folder getters), the settings store
 * (configuration folder, language folder), the module group (flash name,
 * display flags).  Internal to the Navigation library.
 *
 * Paths are device paths ("\ResidentFlash\UserData" or, as the defaults are
 * written, "ResidentFlash\UserData", which resolves from the device root),
 * UTF-16 text without a trailing backslash.  Sys.ini is UTF-16LE with a
 * byte-order mark (CIniFile).
 *
 * Defaults are formed once from the default names before the file is read,
 * so a file that moves only "UserData" leaves "Track", "Config" … under the
 * default user-data folder.  A relative "UserData" value is joined to the
 * program folder (the other relative values are joined to their base too).
 *
 * Threads: loaded on the GUI thread during start-up, read-only afterwards;
 * no lock.
 */
#ifndef NAVIGATION_CONTROL_CSYSPATHS_H
#define NAVIGATION_CONTROL_CSYSPATHS_H

#include <map>
#include <string>

class CSysPaths {
 public:
  static constexpr int kPoiClassCount = 14;  // big classes 12..25

  /* The store, created and loaded on first use. */
  static CSysPaths* Instance();
  static void ReleaseInstance();

  /* Forms the defaults, then reads Sys.ini when it opens (again on every
   * call).  Always 1. */
  int Load();

  /* The table's text for key ("Root", "Map", "LangID" …); "" when absent.
   * Valid while the store lives. */
  const wchar_t* Get(const wchar_t* key) const;

  int GetParticularDegree() const { return m_particular; }
  /* Show flag of big class 12 + n (n 0..13); 1 outside that range. */
  int GetPoiShow(int n) const { return n >= 0 && n < kPoiClassCount ? m_poiShow[n] : 1; }
  int GetComPort() const { return m_comPort; }
  int GetComBaud() const { return m_comBaud; }
  int IsSimGPSUseFile() const { return m_simFile; }

 private:
  CSysPaths();
  void SetDefaults();

  std::map<std::wstring, std::wstring> m_table;
  int m_particular;
  int m_poiShow[kPoiClassCount];
  int m_comPort;
  int m_comBaud;
  int m_simFile;

  static CSysPaths* s_instance;
};

#endif  // NAVIGATION_CONTROL_CSYSPATHS_H
