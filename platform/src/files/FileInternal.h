/*
 * FileInternal.h — helpers shared by the sources of the files area
 * (internal): error mapping, time conversion, case folding, the write-fault
 * and sync counters and the share table of open file handles.
 *
 * Share table invariants (guarded by its one mutex):
 *   1. Every open FileObject has exactly one entry, keyed by device and
 *      inode, from the moment its share check passed until its destructor.
 *   2. An entry's access and share bits never change while it is listed.
 *   3. A check and the insertion it allows happen under one lock, so two
 *      conflicting opens can never both succeed.
 */
#ifndef PLATFORM_SRC_FILES_FILEINTERNAL_H
#define PLATFORM_SRC_FILES_FILEINTERNAL_H

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "platform/Types.h"

namespace platform {
namespace files {

// errno → the device's error code.
DWORD ErrnoToError(int e);
// The device's error code → errno, for the C run-time functions.
int ErrorToErrno(DWORD error);

FILETIME TimespecToFileTime(const struct timespec& ts);
struct timespec FileTimeToTimespec(const FILETIME& ft);

// Case folding of the device's file system (ASCII, Latin-1, Greek, Cyrillic).
wchar_t FoldChar(wchar_t c);
bool EqualsNoCase(const std::wstring& a, const std::wstring& b);

// Counts one write of the file layer; true when fault injection says this
// one must fail.
bool NextWriteFails();
// True while a write fault is armed (FailNthWrite with n > 0).
bool WriteFaultsArmed();

// Journals a write to the file at hostPath (file handles and atomic
// replacement), for tests of what reaches the disk before a sync.
void JournalWrite(const std::string& hostPath);
// fsync (dataOnly: fdatasync) of the open file fd at hostPath, counted and
// journaled for the fault layer; an injected failure skips the call.
// Returns 0 or the errno of the failure (EIO when injected).
int SyncFile(int fd, const std::string& hostPath, bool dataOnly);
// rename(2) (noReplace: renameat2 with RENAME_NOREPLACE); a rename that
// happened is journaled.  Returns the call's result, errno set on failure.
int RenameHost(const std::string& from, const std::string& to, bool noReplace);

// Share table.  An id identifies one entry.
struct ShareKey {
  dev_t dev;
  ino_t ino;
};
// Registers an open with access (GENERIC_*) and share (FILE_SHARE_*) bits
// unless it conflicts with an entry of the same file; returns 0 on conflict,
// else the entry's id.
uint64_t ShareAcquire(const ShareKey& key, DWORD access, DWORD share);
void ShareRelease(uint64_t id);
// True when some open handle of the file does not allow the file to be
// deleted or renamed (no FILE_SHARE_DELETE).
bool ShareBlocksDelete(const ShareKey& key);
// True when some open handle does not allow others to read / write.
bool ShareBlocksAccess(const ShareKey& key, DWORD access);

// fsync of the folder holding hostPath (makes a rename durable); counted and
// journaled as a sync of that folder, and may be failed by the fault layer.
bool SyncParentFolder(const std::string& hostPath);

// Opens a host path for a reader or writer of files: never blocks (a named
// pipe with no writer would hold the open for good) and takes only regular
// files.  flags are open(2)'s (O_CLOEXEC and O_NOFOLLOW are added); the
// descriptor comes back in blocking mode, st filled.  -1 with errno set on
// failure: EISDIR for a folder, ENXIO for a pipe, device or socket.
int OpenRegular(const std::string& host, int flags, mode_t mode, struct stat& st);
// The whole content of the regular file at a host path, opened as
// OpenRegular opens (for the readers of small state and log files that
// are not handles).  0, else the errno of the failure (ENXIO for a pipe,
// device or socket; bytes then holds what was read before a read error).
int ReadRegular(const std::string& host, std::string& bytes);

// The host folder part and the last component of a host path.
std::string HostParent(const std::string& hostPath);

}  // namespace files
}  // namespace platform

#endif  // PLATFORM_SRC_FILES_FILEINTERNAL_H
