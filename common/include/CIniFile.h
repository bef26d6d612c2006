/*
 * CIniFile.h — a small UTF-16 ini file held in memory as its lines: typed
 * lookups, changes applied to the lines, the whole file written back on
 * Flush or destruction.
 *
 * Callers: the settings hub ("\Sys.ini", "language.ini"), the trip
 * statistics ("State.ini"), the About screen.
 *
 * The file: UTF-16LE, beginning with FF FE; every line ends with CR LF, the
 * last one too.
 *
 *   [Section]          header: a line beginning with '['
 *   key=value          entry, split at its last '='; blanks and tabs
 *   Key = Value        around key and value are ignored on reading
 *   anything else      kept as it is, ignored by lookups
 *
 * In memory a line is a wide string of Unicode characters (surrogate pairs
 * of the file joined, lone surrogates kept as they are); empty lines are
 * dropped on loading and so disappear when the file is written back.
 * Section and key names compare exactly and case-sensitively.  Lines of any
 * length are kept whole, so writing back never loses text.
 *
 * Lookups and setters differ in what they accept as a header: a getter
 * wants '[' as the very first unit and compares the text between it and the
 * line's last unit; a setter trims the line first and takes the text up to
 * its last ']'.  So " [Sec]" is found by setters only.
 *
 * Line splitting on loading: CR LF ends a line; a CR alone ends it too (the
 * unit after it is kept); a LF alone stays inside the line; a NUL unit ends
 * the line's text.
 *
 * Writing replaces the file atomically (temporary file, sync, rename): a
 * crash or a failed write leaves the old file whole, and the object stays
 * dirty until a write has succeeded.  A file already holding the bytes
 * to be written is left as it is.
 *
 * Size: nothing is written that Load would refuse.  When the lines would
 * make a file above kMaxFileBytes (its byte-order mark counted), the lines
 * least needed are left out (of the file, and of memory once the file is
 * written) until it fits: lines no lookup or setter of this object has
 * touched, a section whose lines are all untouched as a whole, the
 * largest first; that is reported (SaveReports.h, Trimmed).  When the
 * touched lines alone are too large, nothing is written or dropped (0),
 * and that is reported (NotSaved).
 *
 * Threads: none of its own; one object belongs to one thread at a time.
 */
#ifndef COMMON_CINIFILE_H
#define COMMON_CINIFILE_H

#include <cstddef>
#include <string>
#include <vector>

class CIniFile {
 public:
  CIniFile();
  virtual ~CIniFile();  // writes pending changes (see Flush)
  CIniFile(const CIniFile&) = default;
  CIniFile& operator=(const CIniFile&) = default;

  /* Opens the device path and reads its lines.  mode 3: existing file, read
   * only; mode 4: existing file, read and write; mode 1, 2 or any other:
   * creates the file or empties an existing one.  The folder of the path
   * is created first (one level).  Returns 1 on success, 0 for a null path
   * or a file that cannot be opened or read.  An empty file reads as no
   * lines and keeps the lines already held.  The first unit is skipped only
   * when it is the byte-order mark U+FEFF.  A file of more than
   * kMaxFileBytes is damaged: it is moved aside (platform::damaged::SetAside)
   * and reported, and Load returns 0 as for a missing file. */
  int Load(const wchar_t* path, int mode);
  static constexpr unsigned long kMaxFileBytes = 1ul << 20;

  /* Lookups: 1 when the key is found in the section.
   * GetString: the value into value / buf; buf gets at most bufUnits − 1
   * characters and a NUL (bufUnits > 0; a longer value is cut), untouched
   * when not found. */
  int GetString(const wchar_t* section, const wchar_t* key, std::wstring& value) const;
  int GetString(const wchar_t* section, const wchar_t* key, wchar_t* buf, size_t bufUnits) const;
  template <size_t N>
  int GetString(const wchar_t* section, const wchar_t* key, wchar_t (&buf)[N]) const {
    return GetString(section, key, buf, N);
  }
  /* The leading decimal integer of the value (0 when none); a missing key
   * leaves value as it is.  1 when found. */
  int GetInt(const wchar_t* section, const wchar_t* key, int& value) const;
  /* As GetInt, then value = (integer > 0); always returns 1. */
  int GetBool(const wchar_t* section, const wchar_t* key, int& value) const;
  /* The value scanned as a floating-point number; a value that does not
   * begin with a number leaves value as it is, and a missing key rounds it
   * to six decimals (the caller's value passes through "%f").  1 when
   * found. */
  int GetFloat(const wchar_t* section, const wchar_t* key, float& value) const;

  /* Setters: replace the key's line in place, or add it as the last line of
   * its section, or append the section and the line.  Nothing reaches the
   * file before Flush or destruction.  Return 1; 0 without any change when
   * a name is null or empty, any text holds CR, LF or NUL (it would split
   * the line), or the value holds '=' (it could not be read back). */
  int SetString(const wchar_t* section, const wchar_t* key, const wchar_t* value);
  int SetInt(const wchar_t* section, const wchar_t* key, int value);      // "%d"
  int SetBool(const wchar_t* section, const wchar_t* key, int value);     // "%d", not reduced to 0/1
  int SetFloat(const wchar_t* section, const wchar_t* key, float value);  // "%f"

  /* Writes FF FE and every line with CR LF to the loaded path, within
   * kMaxFileBytes (see Size above).  1 on success; 0 when the write failed
   * (reported, SaveReports.h, NotWritten) or the lines in use would not
   * fit, the object then staying dirty. */
  int Flush();

  /* Drops all lines without writing; the path and the dirty flag stay, so
   * when changes were pending the destructor then writes a file without
   * lines (FF FE only). */
  void Release();

  /* The lines in memory, for callers that enumerate a file. */
  const std::vector<std::wstring>& Lines() const { return m_lines; }
  bool IsDirty() const { return m_dirty != 0; }

 private:
  bool GetFileString(const wchar_t* section, const wchar_t* key, std::wstring& value) const;
  void WriteFileString(const std::wstring& section, const std::wstring& key, const std::wstring& value);
  bool ReadOneString(const std::vector<wchar_t>& units, size_t& pos, std::wstring& line) const;
  int WriteIniFile();
  /* Marks in drop the lines least needed, to be left out until the file
   * fits kMaxFileBytes (its byte-order mark counted); false when the lines
   * in use alone would not fit.  Changes nothing. */
  bool TrimToLimit(std::vector<char>& drop) const;

  std::vector<std::wstring> m_lines;
  mutable std::vector<char> m_used;  // per line: read or set through this object
  int m_dirty;
  std::wstring m_path;  // device path given to Load
};

#endif  // COMMON_CINIFILE_H
