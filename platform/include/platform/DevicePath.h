/*
 * DevicePath.h — where the device's file system lives on the host.
 *
 * The system names files with device paths: "\ResidentFlash\…", "\SDMMC\…",
 * "\Sys.ini", "\APP\…" (backslash or '/' separators).  All of them resolve
 * inside one host folder, the device root.  Every file function of the
 * platform layer (Files.h, Registry.h, _wfopen …) goes through
 * ResolveDevicePath, so nothing the system does can reach outside the root.
 *
 * Resolution rules:
 *   - a path component resolves case-insensitively, as on the device's file
 *     system: the exact spelling first, else the unique case-insensitive
 *     match in that folder; a component that does not exist keeps its given
 *     spelling (used when creating);
 *   - "..", drive letters ("C:"), NUL characters and symbolic links met on
 *     the way are refused, so no path escapes the root; an absolute host
 *     path is just another device path and resolves inside the root;
 *   - "." components and repeated separators are dropped, as are trailing
 *     dots and spaces of a name (the device's file system ignores them);
 *   - host names are UTF-8; narrow device paths are code page 936.
 *
 * The program's own folder: the device folder "\APP" (host <root>/APP).
 * GetModuleFileName(NULL) reports "\APP\<program>.exe" (Module.h), so files
 * the system keeps "beside the program" (logs, trip file, databases) live in
 * <root>/APP.  The host folder with the built libraries is a separate thing
 * (Module.h, GetProgramFolder).
 *
 * Encodings: device paths are std::wstring (Unicode); host paths UTF-8.
 * Threads: all functions may be called from any thread; the root is guarded
 * by an internal mutex.
 */
#ifndef PLATFORM_DEVICEPATH_H
#define PLATFORM_DEVICEPATH_H

#include <string>

#include "platform/Types.h"

namespace platform {

// The device's folder for the program and the files beside it.
constexpr const wchar_t* kProgramDeviceFolder = L"\\APP";

// Sets the host folder that holds the device's file system (created when it
// does not exist).  hostDir: a UTF-8 host path, relative ones are made
// absolute against the current directory.
PLATFORM_API void SetDeviceRoot(const std::string& hostDir);

// The device root as an absolute host path without a trailing '/'.
// Default when SetDeviceRoot was not called: env CORVANE_DEVICE_ROOT, else the
// --device-root option seen by ParseCommandLine, else "./device".
PLATFORM_API std::string GetDeviceRoot();

// Removes "--device-root DIR" (also "--device-root=DIR") from argv, adjusting
// argc, and remembers DIR as the default root (the environment wins).
PLATFORM_API void ParseCommandLine(int& argc, char** argv);

// Maps a device path to a host path inside the device root.
//   forCreate: the last component may be missing (it then keeps its given
//              spelling); without it a missing last component gives
//              ERROR_FILE_NOT_FOUND.  A missing folder on the way gives
//              ERROR_PATH_NOT_FOUND in both modes.
// Returns ERROR_SUCCESS, ERROR_BAD_PATHNAME (empty, "..", drive letters,
// NUL), ERROR_INVALID_NAME (characters not allowed in names),
// ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND (missing or non-folder
// intermediate), ERROR_ACCESS_DENIED (a symbolic link on the way) or
// ERROR_FILENAME_EXCED_RANGE (MAX_PATH characters or more).  Does not touch
// GetLastError.  "\" alone is the device root.
PLATFORM_API DWORD ResolveDevicePath(const std::wstring& devicePath, bool forCreate, std::string& hostPath);

// ResolveDevicePath that reports failure through SetLastError and false.
PLATFORM_API bool DeviceToHost(const std::wstring& devicePath, bool forCreate, std::string& hostPath);

// The device path of a host path inside the root ("\Foo\Bar.txt"); false when
// hostPath lies outside the device root.
PLATFORM_API bool HostToDevice(const std::string& hostPath, std::wstring& devicePath);

}  // namespace platform

#endif  // PLATFORM_DEVICEPATH_H
