/*
 * Registry.h — the device registry: keys with named values under three roots.
 *
 * The system reads device facts ("Ident", "Drivers\BuiltIn\Compass" under
 * HKEY_LOCAL_MACHINE) and keeps a few values of its own here.  The whole
 * registry is held in memory and saved to "<root>/Registry/registry.dat"
 * after every change (replaced atomically, so a crash leaves the old or the
 * new file).  File format: UTF-8 text, one line per key and per value:
 *     CVREG 1
 *     K <root> <escaped key path>
 *     V <type> <escaped value name> <hex bytes of the data>
 * with the data bytes exactly as RegSetValueEx received them (REG_SZ and
 * REG_MULTI_SZ as UTF-16LE including their NULs).  A file that does not
 * parse is moved aside to "registry.dat.bad" and an empty registry is used.
 *
 * Key names compare case-insensitively; subkey paths use '\'.  String data
 * is UTF-16LE in the store and wchar_t (32-bit) for callers: RegSetValueEx
 * takes cbData in bytes of wchar_t text and RegQueryValueEx returns wchar_t
 * text, reporting sizes in bytes of wchar_t text (sizeof(wchar_t) per unit).
 *
 * Threads: every function takes one process-wide registry mutex.
 */
#ifndef PLATFORM_REGISTRY_H
#define PLATFORM_REGISTRY_H

#include "platform/Types.h"

#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)0x80000000u)
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)0x80000002u)
#define HKEY_USERS ((HKEY)(ULONG_PTR)0x80000003u)

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_DWORD_LITTLE_ENDIAN 4
#define REG_DWORD_BIG_ENDIAN 5
#define REG_MULTI_SZ 7
#define REG_QWORD 11

#define REG_OPTION_NON_VOLATILE 0x00000000u
#define REG_OPTION_VOLATILE 0x00000001u
#define REG_CREATED_NEW_KEY 0x00000001u
#define REG_OPENED_EXISTING_KEY 0x00000002u

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_READ 0x20019u
#define KEY_WRITE 0x20006u
#define KEY_ALL_ACCESS 0xF003Fu

typedef DWORD REGSAM;
typedef LONG LSTATUS;

/* All return ERROR_SUCCESS or an error code (they do not set GetLastError):
 * ERROR_FILE_NOT_FOUND for a missing key or value, ERROR_INVALID_HANDLE for a
 * bad key handle, ERROR_MORE_DATA when the buffer is too small (the needed
 * size is then written to *cbData), ERROR_NO_MORE_ITEMS at the end of an
 * enumeration, ERROR_WRITE_FAULT when the store cannot be saved. */
PLATFORM_API LONG RegOpenKeyEx(HKEY key, LPCWSTR subKey, DWORD options, REGSAM samDesired, PHKEY result);
PLATFORM_API LONG RegCreateKeyEx(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                                 REGSAM samDesired, LPSECURITY_ATTRIBUTES security, PHKEY result,
                                 LPDWORD disposition);
PLATFORM_API LONG RegCloseKey(HKEY key);
PLATFORM_API LONG RegFlushKey(HKEY key);

/* valueName null or "" is the key's default value.  type, data and cbData may
 * each be null; with data null the needed size is written to *cbData. */
PLATFORM_API LONG RegQueryValueEx(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                  LPDWORD cbData);
PLATFORM_API LONG RegSetValueEx(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                                DWORD cbData);
PLATFORM_API LONG RegDeleteValue(HKEY key, LPCWSTR valueName);
/* Deletes subKey and everything below it. */
PLATFORM_API LONG RegDeleteKey(HKEY key, LPCWSTR subKey);

/* Enumeration in name order.  *cchName in characters (in: buffer size with
 * the NUL; out: length without it). */
PLATFORM_API LONG RegEnumKeyEx(HKEY key, DWORD index, LPWSTR name, LPDWORD cchName, LPDWORD reserved,
                               LPWSTR keyClass, LPDWORD cchClass, PFILETIME lastWriteTime);
PLATFORM_API LONG RegEnumValue(HKEY key, DWORD index, LPWSTR valueName, LPDWORD cchValueName,
                               LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD cbData);

namespace platform {
namespace registry {
/* Drops all in-memory state and open key handles' caches, then reloads the
 * store from the current device root on next use.  Open HKEYs stay valid. */
PLATFORM_API void ReloadForTest();
}  // namespace registry
}  // namespace platform

#endif  // PLATFORM_REGISTRY_H
