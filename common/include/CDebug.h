/*
 * CDebug.h — the process-wide debug log: one UTF-16LE text file beside the
 * executable (its name with the extension "log"), opened by Init and
 * appended to by LOG.
 *
 * Callers: the receiver library logs serial-port and thread events, the GUI
 * and track libraries call Stop and Log_Rugtime_error; the track library's
 * CTrackDebug derives from it.  Nothing in this system calls Init, so the
 * file stays closed and LOG writes nothing; the behaviour below is that of
 * an opened log.
 *
 * File: starts with the bytes FF FE 00 00; each LOG appends the text's
 * UTF-16LE units (characters above U+FFFF as surrogate pairs), no
 * terminator, no line end, and flushes the file to the medium, so a crash
 * loses no line.
 *
 * Threads: the handle is read and written atomically; LOG calls from several
 * threads are not ordered and may interleave their texts.
 */
#ifndef COMMON_CDEBUG_H
#define COMMON_CDEBUG_H

class CDebug {
 public:
  // Objects hold no state; all working members are static.
  CDebug() = default;
  CDebug(const CDebug&) = default;
  CDebug& operator=(const CDebug&) = default;
  virtual ~CDebug() = default;

  // Creates (replacing) the log file beside the executable and writes its
  // byte-order mark.  On failure "CreateFile Faild %d" with the platform's
  // error code goes to the debugger output and the log stays closed.
  // Calling it again closes the previous file first.
  static void Init();
  // Appends text (may be null: nothing) when the log is open.
  static void LOG(const wchar_t* text);
  // Closes the log when it is open.
  static void Stop();
  // Kept for callers that report a platform call's result; no effect.
  static void Log_Rugtime_error(int result);
};

#endif  // COMMON_CDEBUG_H
