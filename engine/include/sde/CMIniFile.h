/*
 * CMIniFile.h — the engine's minimal reader of its own ini files, en.ini and
 * dg.ini: code page 936 text read whole into memory.
 *
 * Format as the engine reads it: a line is the text up to a CR (a LF right
 * after it is skipped; a last line without CR is not read; lines are at most
 * 259 characters, longer ones are cut there).  A section starts at the first
 * line that contains the section name anywhere (brackets are not checked);
 * in the lines after it, a line containing the key anywhere and an "=" gives
 * the value, the text after the first "=" without leading blanks (trailing
 * blanks stay); a line with a "[" ends the section.  Files with LF-only
 * line ends are therefore one unread line.
 *
 * Threads: one thread at a time per object.
 */
#ifndef SDE_CMINIFILE_H
#define SDE_CMINIFILE_H

#include "sde/EngineHeap.h"

namespace sde {

class CMIniFile : public CMHeapObject {
 public:
  /* Largest value, with its NUL, that Read can give: one line. */
  static const int kMaxValue = 260;

  CMIniFile() : m_pData(nullptr), m_nSize(0), m_nPos(0) {}
  virtual ~CMIniFile() { Close(); }
  CMIniFile(const CMIniFile&) = delete;
  CMIniFile& operator=(const CMIniFile&) = delete;

  /* Reads the whole file; non-zero on success, 0 when it cannot be opened
   * or the buffer cannot be had. */
  int Open(const wchar_t* path);
  int Open(const char* path);

  /* Scans the value with "%d" / "%f"; 1 when the key was found (the scan's
   * result aside), else 0 and the target unchanged. */
  int Read(const char* section, const char* key, int& value);
  int Read(const char* section, const char* key, float& value);
  /* When found: copies the value into the buffer `value` points to, which
   * must hold kMaxValue bytes, or, when `value` is null, into a new
   * engine-heap copy stored in it (the caller frees it with
   * EngineHeapFree).  Returns 0 in every case: callers test the target. */
  int Read(const char* section, const char* key, char*& value);
  /* The same into a buffer of `capacity` bytes (value cut to fit, always
   * NUL-terminated); 1 when found, else 0 and the buffer unchanged. */
  int Read(const char* section, const char* key, char* buffer, int capacity);

  /* Frees the contents. */
  void Close();

 private:
  /* The value of (section, key) as a pointer into the contents and its
   * length; false when there is none. */
  bool Find(const char* section, const char* key, const char*& value, int& length);

  char* m_pData;
  int m_nSize;
  int m_nPos;
};

}  // namespace sde

#endif  // SDE_CMINIFILE_H
