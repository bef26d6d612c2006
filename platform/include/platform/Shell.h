/*
 * Shell.h — the parts of the device's shell the program touches: starting a
 * program and the shell's own windows.
 *
 * The program hides the shell's task bar ("HHTaskBar") and input-panel button
 * ("MS_SIPBUTTON") at start and hands over to the platform's USB program
 * "\windows\autorun.exe" at the end.  None of these exist on this host: the
 * two windows are recorded stubs (FindWindow finds them, ShowWindow records
 * their state, messages to them are taken and dropped), and starting the USB
 * program records its command line in a launch log and succeeds without
 * running anything.  Any other program cannot be started
 * (ERROR_FILE_NOT_FOUND).  Tests read the log and the stubs' state here.
 *
 * Threads: any thread; the log has its own lock.
 */
#ifndef PLATFORM_SHELL_H
#define PLATFORM_SHELL_H

#include "platform/Types.h"

typedef struct _PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
} PROCESS_INFORMATION, *PPROCESS_INFORMATION, *LPPROCESS_INFORMATION;

typedef struct _STARTUPINFO {
  DWORD cb;
} STARTUPINFO, *LPSTARTUPINFO;

typedef struct _SHELLEXECUTEINFO {
  DWORD cbSize;
  ULONG fMask;
  HWND hwnd;
  LPCWSTR lpVerb;
  LPCWSTR lpFile;
  LPCWSTR lpParameters;
  LPCWSTR lpDirectory;
  int nShow;
  HINSTANCE hInstApp;
  LPVOID lpIDList;
  LPCWSTR lpClass;
  HKEY hkeyClass;
  DWORD dwHotKey;
  HANDLE hIcon;
  HANDLE hProcess;
} SHELLEXECUTEINFO, *LPSHELLEXECUTEINFO;

#define SEE_MASK_NOCLOSEPROCESS 0x00000040
#define SEE_MASK_FLAG_NO_UI 0x00000400

/* The recorded programs end at once: the returned process and thread
   handles are null and the ids 0. */
PLATFORM_API BOOL CreateProcess(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                                LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                                LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFO startupInfo,
                                LPPROCESS_INFORMATION processInformation);
PLATFORM_API BOOL ShellExecuteEx(LPSHELLEXECUTEINFO info);

#ifdef __cplusplus
#include <string>
#include <vector>

namespace platform {
namespace shell {

/* Every start of a recorded program, oldest first: the program path, a
   space and the parameters when there are any (e.g.
   L"\\windows\\autorun.exe waitusb"). */
PLATFORM_API std::vector<std::wstring> LaunchLog();
PLATFORM_API void ClearLaunchLog();
/* Shows the stub windows again (their state at power-on). */
PLATFORM_API void ResetShellWindows();

}  // namespace shell
}  // namespace platform
#endif

#endif /* PLATFORM_SHELL_H */
