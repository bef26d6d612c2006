/*
 * CConfigMan.h — the XML settings store: one settings file ("Config.xml")
 * held in memory as a document tree, typed reads and writes of values
 * addressed by section and key, and the whole file written back.
 *
 * Caller: the settings hub, which owns one instance, loads it at start-up
 * with the create flag set and reads and writes every setting through it;
 * which sections and keys exist is the hub's business.
 *
 * The file (RapidXml's printer, default flags, LF line ends):
 *
 *   <?xml version="1.0" encoding="utf-8" standalone="yes"?>   only when the
 *   <config version="1.0">                                     document was
 *   \t<Section>                                                built from
 *   \t\t<key>value</key>                                       defaults
 *   \t\t<empty/>
 *   \t</Section>
 *   </config>
 *
 * Values are narrow bytes stored as the caller passes them (the hub passes
 * UTF-8); names are matched exactly and case-sensitively, the first of
 * several equal names wins.  Numbers are written as "%d" (SetInt, SetBool),
 * "%lld" (SetInt64), "%f" of the value widened to double (SetFloat) and
 * "%.9lf" (SetDouble), always with a '.' whatever the locale.
 *
 * Saving: SetInt and SetInt64 save the whole file at once; the other setters
 * change the document only, which reaches the file with the next save.  A
 * save replaces the file atomically (temporary file, sync, rename), so a
 * crash leaves the old or the new file; a file that already holds the
 * bytes a save would write is left untouched.  Whatever a key holds below it (a
 * foreign file may nest elements there) is written on the key's one line,
 * so a save adds no indentation below the sections.
 *
 * Size: a save never writes what Load would refuse.  When the document
 * would print larger than kMaxFileBytes, what is least needed is left out
 * (of the file, and of memory once the file is written) until it fits:
 * sections no getter or setter of this load has touched, untouched keys,
 * elements nested inside keys, the largest first, but never one of the
 * program's own keys (SetOwnKeys), read this run or not; that is reported
 * (SaveReports.h, Trimmed).  When what may not go is too large alone, the
 * save fails, the document and the file stay as they were, and that is
 * reported (NotSaved).
 *
 * A file that does not parse, is larger than kMaxFileBytes or nests
 * elements deeper than kMaxDepth is moved aside under "<path up to its last
 * '.'>Y-M-D-h:m:s.xml" (or, where the file system refuses ':',
 * "…Y-M-D-h-m-s.xml"), reported as damaged, and replaced by the default
 * document; when no such name can be made, the damaged file is kept in
 * place and this store refuses to save until it is loaded again.
 *
 * Threads: every getter, setter, Save, Load and Release runs under one
 * re-entrant critical section, so settings may be read and written from any
 * thread.  Load and Release are meant for the owning thread, before other
 * threads use the store and after they have finished.
 *
 * Invariants:
 *   1. m_pRoot is null or the first top-level element "config" of m_pDoc.
 *   2. m_pDoc's nodes point into m_text or into m_pDoc's own pool; m_text is
 *      not changed while m_pDoc lives.
 *   3. m_bLoaded implies m_pDoc and m_pRoot are set and m_szPath holds the
 *      path the store was loaded from.
 */
#ifndef COMMON_CCONFIGMAN_H
#define COMMON_CCONFIGMAN_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/Kernel.h"

namespace rapidxml {
template <class Ch>
class xml_document;
template <class Ch>
class xml_node;
}  // namespace rapidxml

class CConfigMan {
 public:
  /* A settings file is a few kilobytes, nested three elements deep; a file
   * beyond either limit is treated as damaged (set aside, defaults used). */
  static constexpr size_t kMaxFileBytes = 1u << 20;
  static constexpr int kMaxDepth = 64;

  CConfigMan();
  ~CConfigMan();
  // One store owns one document; copies would share and free it twice.
  CConfigMan(const CConfigMan&) = delete;
  CConfigMan& operator=(const CConfigMan&) = delete;

  /* Loads the settings file at the device path (kept as code page 936
   * text of at most 255 bytes; a longer path or one that code page 936
   * cannot spell fails).  create non-zero: a missing file is created from
   * the default document.  Returns 1 when a document is set up, 0 when the
   * file cannot be created or read (the store then stays unloaded).  A store
   * already loaded returns 1 at once and keeps its document and path. */
  int Load(const wchar_t* path, int create);

  /* Writes the whole document to the loaded path atomically, within
   * kMaxFileBytes (see Size above).  1 on success; 0 when not loaded, saving
   * is refused (see above), what is in use does not fit or the write failed
   * (the old file is then untouched; a failed write is reported,
   * SaveReports.h, NotWritten). */
  int Save();

  /* Names the program's own settings as (section, key) patterns, "%d" in
   * either standing for a decimal number: a save that must shrink the file
   * never leaves one of them out, read this run or not.  Kept across
   * Release and Load. */
  void SetOwnKeys(std::vector<std::pair<std::string, std::string>> keys);

  /* Drops the document and clears the loaded flag; Load may follow. */
  void Release();

  /* Getters: 1 and the value when section and key exist, else 0 with the
   * out-parameter untouched.  A key without text reads as "".
   * GetInt/GetBool/GetInt64: the leading decimal integer of the text (white
   * space and a sign allowed; 0 when none; saturated at the type's range),
   * GetBool not reduced to 0/1.  GetDouble: the leading floating-point
   * number (0.0 when none); GetFloat: that narrowed to float. */
  int GetString(const char* section, const char* key, std::string& value);
  /* Copies at most bufSize − 1 bytes of the value and a NUL into buf
   * (bufSize > 0); a longer value is cut.  Returns 1 when found. */
  int GetString(const char* section, const char* key, char* buf, size_t bufSize);
  template <size_t N>
  int GetString(const char* section, const char* key, char (&buf)[N]) {
    return GetString(section, key, buf, N);
  }
  int GetBool(const char* section, const char* key, int& value);
  int GetInt(const char* section, const char* key, int& value);
  int GetInt64(const char* section, const char* key, int64_t& value);
  int GetFloat(const char* section, const char* key, float& value);
  int GetDouble(const char* section, const char* key, double& value);

  /* Setters: a missing section is appended to "config", a missing key to
   * its section, an existing key is replaced in place.  Return 1; SetInt
   * and SetInt64 return the result of their save (the value is held in
   * memory either way).  0 also when not loaded or a name is null/empty. */
  int SetString(const char* section, const char* key, const char* value);
  int SetBool(const char* section, const char* key, int value);
  int SetInt(const char* section, const char* key, int value);
  int SetInt64(const char* section, const char* key, int64_t value);
  int SetFloat(const char* section, const char* key, float value);
  int SetDouble(const char* section, const char* key, double value);

  /* A count of the changes to any store of the process (a set, a load, a
   * release, or NoteChange): a caller that keeps values derived from the
   * settings reads them again when the count has moved since. */
  static uint64_t ChangeCount() { return s_changes.load(std::memory_order_acquire); }
  /* Counts a change made outside the stores that alters what their getters
   * mean to a caller (e.g. which section is current). */
  static void NoteChange() { s_changes.fetch_add(1, std::memory_order_acq_rel); }

 private:
  typedef rapidxml::xml_node<char> Node;

  void InitXml();
  Node* NewXmlElement(const char* name, const char* value);
  Node* FindKey(const char* section, const char* key);
  int SetValue(const char* section, const char* key, const char* text);
  void FreeDocument();
  std::wstring WidePath() const;
  std::string Print() const;
  // A node a trimming save took out, with its place.
  struct Removed {
    Node* parent;
    Node* node;
    Node* next;  // its next sibling then, null when it was the last
  };
  /* Takes out what is least needed until out (the printed document,
   * printed again here) fits kMaxFileBytes, noting each node in removed;
   * false when it cannot be made to fit. */
  bool TrimToLimit(std::string& out, std::vector<Removed>& removed);
  /* Puts the nodes TrimToLimit took out back in their places. */
  void PutBack(std::vector<Removed>& removed);
  bool IsOwnSection(const Node* section) const;
  bool IsOwnKey(const Node* section, const Node* key) const;

  bool m_bLoaded;
  std::vector<char> m_text;              // the parsed file, NUL-terminated
  rapidxml::xml_document<char>* m_pDoc;  // owned
  Node* m_pRoot;                         // "config"
  char m_szPath[256];                    // code page 936
  bool m_bSaveRefused;                   // a damaged file could not be moved aside
  std::unordered_set<const Node*> m_used;  // sections and keys read or set since the load
  std::vector<std::pair<std::string, std::string>> m_ownKeys;  // see SetOwnKeys
  CRITICAL_SECTION m_cs;
  static std::atomic<uint64_t> s_changes;
};

#endif  // COMMON_CCONFIGMAN_H
