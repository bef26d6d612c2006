/*
 * Module.h — libraries loaded by name, and the program's own path.
 *
 * LoadLibrary(L"Encrypt.dll") loads "libEncrypt.so" from the program folder,
 * the host folder where the system's libraries and programs are built (by
 * default the folder of the running executable, /proc/self/exe).  Nothing
 * else is searched: no LD_LIBRARY_PATH, no system folders.  A name may carry
 * a folder only when that folder is the program's device folder "\APP"
 * ("\APP\Encrypt.dll"), which stands for the program folder; any other
 * folder, "..", or a host path is refused with ERROR_MOD_NOT_FOUND.
 * Mapping: "Name.dll" (any case of ".dll") or "Name" → "libName.so"; when
 * that file is missing, "Name.so" is tried in the same folder.
 *
 * The program's device path, reported by GetModuleFileName(NULL), is
 * "\APP\<executable name>.exe" ("\APP\Corvane.exe" for the program), so files
 * the system keeps beside the program land in <device root>/APP.  A loaded
 * library reports "\APP\<name as loaded>".
 *
 * Threads: all functions may be called from any thread (one internal mutex).
 */
#ifndef PLATFORM_MODULE_H
#define PLATFORM_MODULE_H

#include <string>

#include "platform/Types.h"

/* Loads (or counts one more reference to) a library of the program folder.
 * Null with ERROR_MOD_NOT_FOUND when it cannot be found or loaded. */
PLATFORM_API HMODULE LoadLibrary(LPCWSTR fileName);
PLATFORM_API HMODULE LoadLibraryA(LPCSTR fileName);
/* LOAD_LIBRARY_AS_DATAFILE opens a resource pack by device path (Resource.h);
 * other flags are ignored. */
PLATFORM_API HMODULE LoadLibraryEx(LPCWSTR fileName, HANDLE reserved, DWORD flags);

/* Address of an exported C function or object; null with
 * ERROR_PROC_NOT_FOUND.  Ordinals (names below 0x10000) are not supported. */
PLATFORM_API FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
PLATFORM_API FARPROC GetProcAddress(HMODULE module, LPCWSTR procName);
PLATFORM_API FARPROC GetProcAddressA(HMODULE module, LPCSTR procName);

/* Drops one reference; the library is unloaded at the last one. */
PLATFORM_API BOOL FreeLibrary(HMODULE module);

/* Null: the program itself (a handle never unloaded).  A name: a library
 * already loaded by LoadLibrary, else null (ERROR_MOD_NOT_FOUND). */
PLATFORM_API HMODULE GetModuleHandle(LPCWSTR moduleName);

/* Writes the device path of the module (see above); returns its length in
 * characters, or size with the text cut and NUL-terminated and
 * ERROR_INSUFFICIENT_BUFFER when it does not fit, 0 on failure. */
PLATFORM_API DWORD GetModuleFileName(HMODULE module, LPWSTR fileName, DWORD size);

namespace platform {
/* Sets the host folder LoadLibrary loads from (tests; the program uses the
 * default).  An empty string restores the default. */
PLATFORM_API void SetProgramFolder(const std::string& hostDir);
/* The host folder LoadLibrary loads from, absolute, without trailing '/'. */
PLATFORM_API std::string GetProgramFolder();
}  // namespace platform

#endif  // PLATFORM_MODULE_H
