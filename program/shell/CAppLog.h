/*
 * CAppLog.h — the start-up trace log: one line of 8-bit text (code page
 * 936) per call, appended to a file on internal flash that is opened and
 * closed for every line, so a device that resets keeps what was written.
 *
 * Line: "HH:MM:SS(<performance counter>),thr 0x<thread id> : <indent><msg>\r\n"
 * with the calling thread's indentation (blanks, at most 100).  A message
 * longer than 1024 characters, or a line longer than 1024 bytes, is not
 * written at all (but through WriteLongW, which splits it); a file that
 * cannot be opened loses the line silently.
 *
 * Threads: any thread may write; one lock serialises whole lines, and each
 * line is handed to the file in one write.
 */
#ifndef PROGRAM_SHELL_CAPPLOG_H
#define PROGRAM_SHELL_CAPPLOG_H

#include <atomic>
#include <string>

#include "platform/Kernel.h"

class CAppLog {
 public:
  /* Longest message (characters) and line (bytes) written. */
  static constexpr int kMaxLine = 1024;
  /* The file used when start-up chose none. */
  static constexpr const wchar_t* kDefaultPath = L"\\APP\\Corvanelog.txt";

  /* The log, made on the first call and finished at process end.  While it
   * is not open, resets the calling thread's indentation and opens the file
   * chosen with SetFileName. */
  static CAppLog* Instance();
  /* The file the next opening uses (start-up picks one of its rotating
   * names); null or empty gives kDefaultPath. */
  static void SetFileName(const wchar_t* path);

  /* Nothing when open.  Otherwise deletes a file of that name, creates it,
   * and writes the separator and the banner (start time, program, process,
   * build date and time). */
  void Open(const wchar_t* path);
  void WriteW(const wchar_t* format, ...);
  void WriteA(const char* format, ...);
  /* A message of any length, never dropped: one line when it fits, else as
   * many lines as it needs, each within the limit and cut between
   * characters, the later ones starting with two blanks. */
  void WriteLongW(const std::wstring& message);
  /* Writes "Log finished" when open and closes the log. */
  void Finish();
  bool IsOpen() const { return m_open; }
  const std::wstring& GetPath() const { return m_path; }

  /* Indentation of the calling thread's lines (0..100 blanks). */
  static void SetIndent(int blanks);
  static int GetIndent();

  ~CAppLog();
  CAppLog(const CAppLog&) = delete;
  CAppLog& operator=(const CAppLog&) = delete;

 private:
  CAppLog();
  /* Formats the whole line around message and appends it (lock held by
   * the caller or not, it takes it itself). */
  void WriteLine(const std::string& message);
  void AppendLocked(const char* text, size_t size);

  std::atomic<bool> m_open{false};
  CRITICAL_SECTION m_lock;
  std::wstring m_path;
};

#endif  // PROGRAM_SHELL_CAPPLOG_H
