/*
 * CConfigStore.h — the settings store behind CControlCenter: the document
 * of "Config.xml" (CConfigMan), the current coordinate section and the
 * language list of "language.ini".
 *
 * Callers: the facade's accessors only (internal to the Navigation
 * library).  Sections and keys are ASCII; a null section names the current
 * coordinate section "Cordinate_Base<n>".
 *
 * Invariants:
 *   1. A file that cannot be loaded is never deleted or overwritten: until
 *      a load succeeds the getters yield their defaults and every setter and
 *      save returns 0.  Setters and Save retry the load first, so a file that
 *      becomes readable (or a missing folder that gets made) is picked up.
 *   2. A missing file is created by the load, as an empty document.
 *   3. The store saves once more when it is released.
 *
 * Threads: the document serialises each get and set; the coordinate
 * section and the language list belong to the GUI thread.
 */
#ifndef NAVIGATION_CONTROL_CCONFIGSTORE_H
#define NAVIGATION_CONTROL_CCONFIGSTORE_H

#include <cstdint>
#include <string>
#include <vector>

#include "CConfigMan.h"

struct LanguageEntry {
  int id;                 // N of the key "Language_<N>", 0..19
  wchar_t library[260];   // resource library file name
  wchar_t font[260];      // font file name
};

class CConfigStore {
 public:
  static CConfigStore* Instance();
  static void ReleaseInstance();

  /* Getters: 1 with the value when section and key exist, else 0 with the
   * value untouched. */
  int GetInt(const char* section, const char* key, int& value);
  int GetInt64(const char* section, const char* key, int64_t& value);
  int GetDouble(const char* section, const char* key, double& value);
  int GetBool(const char* section, const char* key, int& value);
  int GetString(const char* section, const char* key, std::string& value);
  /* Setters: Int and Int64 save the file at once and return that save's
   * result; Double and Bool change the document only.  0 while no file is
   * loaded (invariant 1). */
  int SetInt(const char* section, const char* key, int value);
  int SetInt64(const char* section, const char* key, int64_t value);
  int SetDouble(const char* section, const char* key, double value);
  int SetBool(const char* section, const char* key, int value);
  /* Writes the document; 1 on success. */
  int Save();

  /* Makes "Cordinate_Base<base>" the current coordinate section. */
  void SetCordBase(int base);
  /* "Cordinate_Base<base>", the section of reference base. */
  static std::string CordSectionName(int base);
  const char* CordSection() const { return m_cordSection; }

  /* Fills the language list from "language.ini" when it is empty. */
  void EnsureLanguages();
  const std::vector<LanguageEntry>& Languages() const { return m_languages; }
  int DefaultLanguage() const { return m_defaultLanguage; }
  /* The buffer GetLanguageDll returns. */
  wchar_t* LanguageDllBuffer() { return m_languageDll; }

  const std::wstring& Path() const { return m_path; }

 private:
  CConfigStore();
  ~CConfigStore();
  bool EnsureLoaded();
  const char* Section(const char* section) const { return section ? section : m_cordSection; }

  CConfigMan m_doc;
  int m_loaded;
  char m_cordSection[33];
  int m_defaultLanguage;
  std::vector<LanguageEntry> m_languages;
  wchar_t m_languageDll[260];
  std::wstring m_path;

  static CConfigStore* s_instance;
};

#endif  // NAVIGATION_CONTROL_CCONFIGSTORE_H
