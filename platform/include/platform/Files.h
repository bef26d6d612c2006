/*
 * Files.h — files, folders and folder searches of the device API, and the C
 * run-time streams the system opens by device path.
 *
 * Every path argument is a device path (DevicePath.h) resolved inside the
 * device root; wide paths are Unicode, the A forms take code page 936.
 * Failures return FALSE / INVALID_HANDLE_VALUE / INVALID_* and set
 * GetLastError (Kernel.h) to the device's error code.
 *
 * Behaviour worth knowing:
 *   - Share modes are enforced between the open file handles of this process
 *     (a conflicting open fails with ERROR_SHARING_VIOLATION), as the
 *     device's file system does; other processes are not seen.
 *   - A write that cannot be completed (full disk, injected fault) fails with
 *     ERROR_DISK_FULL; it never reports success for bytes not written.
 *   - FILE_ATTRIBUTE_READONLY is the owner's write permission; HIDDEN,
 *     SYSTEM and ARCHIVE are not stored and read back as 0; files report
 *     FILE_ATTRIBUTE_NORMAL when no other attribute applies.
 *   - Creation time reads back as the last status-change time.
 *   - GetTempPath gives "\Temp\" (created on demand inside the root).
 *   - Wildcards of FindFirstFile: '*' and '?', case-insensitive; "*.*"
 *     matches every name, also those without a dot; "." and ".." are never
 *     reported; no match fails with ERROR_FILE_NOT_FOUND (a missing folder
 *     with ERROR_PATH_NOT_FOUND), the end of a search with ERROR_NO_MORE_FILES.
 *
 * Threads: all functions may be called from any thread.  A file handle may
 * be shared between threads; each call on it is serialised by the handle's
 * own mutex.  The share table has one process-wide mutex.
 */
#ifndef PLATFORM_FILES_H
#define PLATFORM_FILES_H

#include <cstdio>
#include <string>
#include <vector>

#include "platform/Types.h"

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u

#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_OVERLAPPED 0x40000000u
#define FILE_FLAG_NO_BUFFERING 0x20000000u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu

#ifndef ERROR_NEGATIVE_SEEK
#define ERROR_NEGATIVE_SEEK 131L
#endif
#ifndef ERROR_DIRECTORY
#define ERROR_DIRECTORY 267L
#endif

#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_COPY_ALLOWED 0x00000002u
#define MOVEFILE_WRITE_THROUGH 0x00000008u

/* One entry of a folder search.  cFileName holds the name alone. */
typedef struct _WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwOID;
  WCHAR cFileName[MAX_PATH];
} WIN32_FIND_DATAW, WIN32_FIND_DATA, *PWIN32_FIND_DATA, *LPWIN32_FIND_DATA, *LPWIN32_FIND_DATAW;

/* The same with the name in code page 936. */
typedef struct _WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwOID;
  CHAR cFileName[MAX_PATH];
} WIN32_FIND_DATAA, *LPWIN32_FIND_DATAA;

typedef enum _GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard = 0 } GET_FILEEX_INFO_LEVELS;

typedef struct _WIN32_FILE_ATTRIBUTE_DATA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
} WIN32_FILE_ATTRIBUTE_DATA, *LPWIN32_FILE_ATTRIBUTE_DATA;

/* ---- Handles: open, read, write, position, size, times ---------------- */

/* Opens a file, or a stream device ("COM1:", "BKL1:" …) registered by the
 * platform's drivers.  desiredAccess: GENERIC_READ | GENERIC_WRITE (0 opens
 * for attributes only); shareMode: FILE_SHARE_*; disposition: CREATE_NEW …
 * TRUNCATE_EXISTING; flags: FILE_ATTRIBUTE_* | FILE_FLAG_WRITE_THROUGH (every
 * write is then synced).  OPEN_ALWAYS and CREATE_ALWAYS on an existing file
 * set ERROR_ALREADY_EXISTS while succeeding.  A folder cannot be opened. */
PLATFORM_API HANDLE CreateFile(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode,
                               LPSECURITY_ATTRIBUTES security, DWORD creationDisposition,
                               DWORD flagsAndAttributes, HANDLE templateFile);
PLATFORM_API HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode,
                                LPSECURITY_ATTRIBUTES security, DWORD creationDisposition,
                                DWORD flagsAndAttributes, HANDLE templateFile);

/* Reads up to toRead bytes at the file pointer; *read = 0 at the end of the
 * file (still TRUE).  overlapped must be null. */
PLATFORM_API BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped);

/* Writes all toWrite bytes or fails: ERROR_DISK_FULL when the medium is full
 * (*written tells how many bytes did reach the file). */
PLATFORM_API BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written,
                            LPOVERLAPPED overlapped);

/* Moves the file pointer; distanceHigh (may be null) holds the upper 32 bits
 * in and out.  Returns the low 32 bits of the new position or
 * INVALID_SET_FILE_POINTER with GetLastError != 0 (negative position:
 * ERROR_NEGATIVE_SEEK). */
PLATFORM_API DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD moveMethod);

/* Cuts or extends the file at the file pointer. */
PLATFORM_API BOOL SetEndOfFile(HANDLE file);

/* File size, low 32 bits returned, high ones in *sizeHigh when given;
 * INVALID_FILE_SIZE with GetLastError != 0 on failure. */
PLATFORM_API DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);

/* fsync of the file. */
PLATFORM_API BOOL FlushFileBuffers(HANDLE file);

/* Times as FILETIME (100 ns since 1601-01-01 UTC); any pointer may be null.
 * SetFileTime cannot change the creation time (kept, not an error). */
PLATFORM_API BOOL GetFileTime(HANDLE file, LPFILETIME creation, LPFILETIME lastAccess, LPFILETIME lastWrite);
PLATFORM_API BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* lastAccess,
                              const FILETIME* lastWrite);

/* ---- Names: attributes, delete, move, copy, folders ------------------- */

PLATFORM_API DWORD GetFileAttributes(LPCWSTR fileName);
PLATFORM_API DWORD GetFileAttributesA(LPCSTR fileName);
PLATFORM_API BOOL GetFileAttributesEx(LPCWSTR fileName, GET_FILEEX_INFO_LEVELS level, LPVOID info);
/* Only FILE_ATTRIBUTE_READONLY has an effect; the others are accepted. */
PLATFORM_API BOOL SetFileAttributes(LPCWSTR fileName, DWORD attributes);

/* Deletes a file (not a folder); ERROR_SHARING_VIOLATION while a handle
 * without FILE_SHARE_DELETE holds it, ERROR_ACCESS_DENIED when read-only. */
PLATFORM_API BOOL DeleteFile(LPCWSTR fileName);
PLATFORM_API BOOL DeleteFileA(LPCSTR fileName);

/* Renames a file or folder; fails with ERROR_ALREADY_EXISTS when the target
 * exists. */
PLATFORM_API BOOL MoveFile(LPCWSTR existing, LPCWSTR newName);
/* MOVEFILE_REPLACE_EXISTING replaces a file target in one atomic rename
 * (readers see the old or the new file, never a mix). */
PLATFORM_API BOOL MoveFileEx(LPCWSTR existing, LPCWSTR newName, DWORD flags);

/* Copies data and times; failIfExists → ERROR_FILE_EXISTS.  The copy is made
 * under a temporary name and renamed into place. */
PLATFORM_API BOOL CopyFile(LPCWSTR existing, LPCWSTR newName, BOOL failIfExists);

PLATFORM_API BOOL CreateDirectory(LPCWSTR pathName, LPSECURITY_ATTRIBUTES security);
PLATFORM_API BOOL CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES security);
/* Removes an empty folder (ERROR_DIR_NOT_EMPTY otherwise). */
PLATFORM_API BOOL RemoveDirectory(LPCWSTR pathName);

/* ---- Folder search ---------------------------------------------------- */

/* fileName: folder path and a pattern in the last component ("\SDMMC\*.gpx").
 * The handle is closed with FindClose (CloseHandle also works). */
PLATFORM_API HANDLE FindFirstFile(LPCWSTR fileName, LPWIN32_FIND_DATAW findData);
PLATFORM_API BOOL FindNextFile(HANDLE find, LPWIN32_FIND_DATAW findData);
PLATFORM_API HANDLE FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA findData);
PLATFORM_API BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA findData);
PLATFORM_API BOOL FindClose(HANDLE find);

/* ---- Volume ----------------------------------------------------------- */

/* Free and total bytes of the medium holding directoryName (statvfs);
 * any out-pointer may be null. */
PLATFORM_API BOOL GetDiskFreeSpaceEx(LPCWSTR directoryName, PULARGE_INTEGER freeBytesAvailable,
                                     PULARGE_INTEGER totalBytes, PULARGE_INTEGER totalFreeBytes);

/* Writes "\Temp\" (creating the folder); returns its length, or the size
 * needed including the NUL when bufferLength is too small, 0 on failure. */
PLATFORM_API DWORD GetTempPath(DWORD bufferLength, LPWSTR buffer);

/* ---- C run-time streams by device path -------------------------------- */

/* fopen of a device path; mode as fopen's ("rb", "w+", "a" …; the 't',
 * 'ccs=' and 'N' additions are ignored).  Null with errno set on failure. */
PLATFORM_API FILE* _wfopen(const wchar_t* devicePath, const wchar_t* mode);
PLATFORM_API int _wremove(const wchar_t* devicePath);
PLATFORM_API int _wrename(const wchar_t* oldPath, const wchar_t* newPath);
PLATFORM_API int _wmkdir(const wchar_t* devicePath);

namespace platform {

/* The names a folder search ("\SDMMC\*.gpx") leaves out: the symbolic
 * links in its folder that match its pattern, which no open takes (a link
 * could lead out of the root).  A caller that tells the files it cannot
 * read tells these with them.  Sorted as a search's names; empty when the
 * folder cannot be read. */
PLATFORM_API std::vector<std::wstring> FindLinks(const std::wstring& fileName);

/* fopen of a code-page-936 device path. */
PLATFORM_API FILE* DeviceFopen(const char* cp936Path, const char* mode);

/* Replaces the file at devicePath with size bytes of data so that after a
 * crash either the old or the new contents are found: temporary file in the
 * same folder, write, fsync, rename over the target, fsync the folder.
 * False with GetLastError set on failure; the old file is then untouched
 * and the temporary file removed. */
[[nodiscard]] PLATFORM_API bool ReplaceFileAtomically(const std::wstring& devicePath, const void* data, size_t size);

/* As ReplaceFileAtomically, except that a writable file already holding
 * exactly these size bytes is left alone (no write, no sync): a save of
 * unchanged contents costs one read.  *replaced, when given, tells whether
 * the file was written. */
[[nodiscard]] PLATFORM_API bool ReplaceFileIfChanged(const std::wstring& devicePath, const void* data, size_t size,
                                       bool* replaced = nullptr);

/* Fault injection and durability journal for tests of writers. */
namespace faults {
/* The n-th write from now (1 = the next) through WriteFile,
 * ReplaceFileAtomically or a stream opened by _wfopen/DeviceFopen fails with
 * ERROR_DISK_FULL (streams: errno ENOSPC) without writing; n <= 0 disarms. */
PLATFORM_API void FailNthWrite(int n);
/* As FailNthWrite, and every write after the n-th fails too, as on a full
 * medium, until FailNthWrite or Reset. */
PLATFORM_API void FailWritesFrom(int n);
/* The n-th sync from now (1 = the next) fails as the disk would (EIO)
 * without syncing: a file's fsync/fdatasync (FlushFileBuffers, write-through
 * writes, ReplaceFileAtomically, copies) or a folder's fsync after a rename
 * or create.  n <= 0 disarms. */
PLATFORM_API void FailNthSync(int n);
/* Disarms both, forgets the counts, clears the journal and starts it. */
PLATFORM_API void Reset();
/* Number of writes counted since FailNthWrite or Reset. */
PLATFORM_API int WriteCount();
/* Number of syncs counted since FailNthSync or Reset. */
PLATFORM_API int SyncCount();

enum class EventKind { kWrite, kFileSync, kFolderSync, kRename };
/* One write through a file handle or ReplaceFileAtomically, sync or rename
 * done by the file layer.  Paths are device paths ("\Folder\.tmp-…"; a
 * folder sync names the folder, the root is "\"); host paths outside the
 * device root are kept as they are. */
struct Event {
  EventKind kind;
  std::wstring path;    // the written or synced file or folder; a rename's source
  std::wstring target;  // a rename's destination
  bool failed;          // an injected sync failure
};
/* The events since Reset, in the order they happened.  Nothing is journaled
 * before the first Reset or FailNth* of the process, and at most 65536
 * events are kept. */
PLATFORM_API std::vector<Event> Journal();
/* Syncs of the file or folder devicePath, and renames onto it, since Reset
 * (names compared without case, as the device does). */
PLATFORM_API int SyncCount(const std::wstring& devicePath);
PLATFORM_API int RenameCount(const std::wstring& devicePath);
}  // namespace faults

}  // namespace platform

#endif  // PLATFORM_FILES_H
