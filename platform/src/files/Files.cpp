// Files and folders of the device API on POSIX: handles over file
// descriptors, the in-process share table, atomic replacement and the
// write- and sync-fault hooks used by the tests of writers.

#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "FileInternal.h"
#include "StreamDevice.h"
#include "platform/Cp936.h"
#include "platform/DevicePath.h"
#include "platform/Kernel.h"

#ifndef ERROR_NOT_SAME_DEVICE
// Fallback for headers that lack the name: ErrnoToError gives this code for EXDEV, and
// ErrorToErrno turns it back.
#define ERROR_NOT_SAME_DEVICE 17L
#endif

namespace platform {
namespace files {

// ---- Errors, times, case ------------------------------------------------

DWORD ErrnoToError(int e) {
  // Many errno values share one code, so the mapping can't be undone exactly: ENOTDIR becomes
  // ERROR_PATH_NOT_FOUND, which ErrorToErrno turns into ENOENT. An errno without a case ends as
  // ERROR_WRITE_FAULT. EEXIST gives ERROR_ALREADY_EXISTS, so a caller that owes its own caller
  // ERROR_FILE_EXISTS must test errno before coming here, as CopyHostFile does.
  switch (e) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ELOOP:
    case ENXIO:  // a pipe, device or socket where a file was expected
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case EBUSY:
    case ETXTBSY:
      return ERROR_SHARING_VIOLATION;
    case EXDEV:
      return ERROR_NOT_SAME_DEVICE;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    default:
      return ERROR_WRITE_FAULT;
  }
}

int ErrorToErrno(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS:
      return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return EACCES;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
      return ENOSPC;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_NOT_ENOUGH_MEMORY:
      return ENOMEM;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    default:
      return EINVAL;
  }
}

// FILETIME counts 100 ns from 1601-01-01; the Unix epoch lies this far on.
constexpr int64_t kEpochDiff100ns = 116444736000000000LL;

// Works in 100 ns ticks and drops the rest: 1 s and 550 ns after the Unix epoch is 10000005 ticks
// plus kEpochDiff100ns. A time before 1601 would be negative, which the unsigned halves of a
// FILETIME can't hold, so it becomes 0.
FILETIME TimespecToFileTime(const struct timespec& ts) {
  int64_t t = static_cast<int64_t>(ts.tv_sec) * 10000000 + ts.tv_nsec / 100 + kEpochDiff100ns;
  if (t < 0) t = 0;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(t));
  ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(t) >> 32);
  return ft;
}

// The reverse of TimespecToFileTime. C++ division rounds toward zero, so a time before 1970 leaves
// a negative remainder, while a timespec needs tv_nsec from 0 to 999999999. One tick before the
// epoch is t = -1: tv_sec 0 and rem -1 become tv_sec -1 and rem 9999999, that is 999999900 ns.
struct timespec FileTimeToTimespec(const FILETIME& ft) {
  int64_t t = static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime) -
              kEpochDiff100ns;
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(t / 10000000);
  int64_t rem = t % 10000000;
  if (rem < 0) {
    rem += 10000000;
    --ts.tv_sec;
  }
  ts.tv_nsec = static_cast<long>(rem * 100);
  return ts;
}

// Folds to lower case, one character to one character, so a name keeps its length. The two
// exceptions in the ranges, 0xD7 and 0x3A2, are not capital letters. In the first Cyrillic block
// the small letters lie 80 on instead of 32: 0x401 becomes 0x451, while 0x410 becomes 0x430.
wchar_t FoldChar(wchar_t c) {
  if (c >= L'A' && c <= L'Z') return c + 32;
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) ||
      (c >= 0x410 && c <= 0x42F))
    return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

// Names of different length can't match, because FoldChar doesn't change a length; the early
// return also keeps the index within b.
bool EqualsNoCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldChar(a[i]) != FoldChar(b[i])) return false;
  }
  return true;
}

// ---- Write and sync faults, sync journal ---------------------------------

namespace {
// Number of the write that fails, counted from 1; 0 means that no fault is armed.
std::atomic<int> g_failAt{0};
std::atomic<bool> g_failOnward{false};  // every write from g_failAt on fails
// Runs on even while no fault is armed; FailNthWrite sets it back to 0.
std::atomic<int> g_writeCount{0};

// Writes, syncs and renames since the last Reset, in order, for tests that
// check a writer's durability.  Nothing is journaled before the first Reset
// or FailNth*, so a program that never arms a fault does not pay for it;
// the journal stops growing at kJournalMax events.  Guarded by
// g_journalLock.
constexpr size_t kJournalMax = 1 << 16;
// Guards the journal and the two sync counters below. g_journalOn is atomic instead, so that the
// common case of no journal is decided without taking the lock.
std::mutex g_journalLock;
std::atomic<bool> g_journalOn{false};
int g_syncFailAt = 0;
int g_syncCount = 0;
// The caller must hold g_journalLock for as long as it uses the reference.
std::vector<faults::Event>& Journal() {
  static auto* journal = new std::vector<faults::Event>;  // may be used during exit
  return *journal;
}

// Call it before taking g_journalLock: HostToDevice takes the lock of the device root, and the
// callers here keep the two locks from nesting.
std::wstring JournalPath(const std::string& hostPath) {
  std::wstring device;
  if (HostToDevice(hostPath, device)) return device;
  return std::wstring(hostPath.begin(), hostPath.end());  // outside the root: kept as given
}

// Needs g_journalLock held. Once the journal is full, new events are dropped, but CountSync goes
// on counting, so an armed sync fault still strikes at its number.
void Record(faults::Event&& e) {
  if (Journal().size() < kJournalMax) Journal().push_back(std::move(e));
}

// Counts one sync of hostPath and journals it; true when it must fail.
// Nothing to do until a test has started the journal.
bool CountSync(faults::EventKind kind, const std::string& hostPath) {
  if (!g_journalOn) return false;
  std::wstring path = JournalPath(hostPath);
  std::lock_guard<std::mutex> guard(g_journalLock);
  // The count is raised before the comparison and so starts at 1, which is why a g_syncFailAt of 0
  // matches nothing. A single sync fails: with a target of 2, syncs 1 and 3 go through.
  const bool fails = ++g_syncCount == g_syncFailAt;
  Record(faults::Event{kind, std::move(path), std::wstring(), fails});
  return fails;
}
}  // namespace

// Writers call this after NextWriteFails has let the write pass and before the bytes go out. A
// write failed by injection is therefore not in the journal, while one that the disk refuses is.
void JournalWrite(const std::string& hostPath) {
  if (!g_journalOn) return;
  faults::Event e{faults::EventKind::kWrite, JournalPath(hostPath), std::wstring(), false};
  std::lock_guard<std::mutex> guard(g_journalLock);
  Record(std::move(e));
}

// Raises the count on each call, so a writer must ask exactly once per logical write. With a
// target of 3, FailNthWrite fails call 3 and lets call 4 pass; FailWritesFrom fails 3, 4 and those
// after.
bool NextWriteFails() {
  int n = ++g_writeCount;
  int target = g_failAt.load();
  return target > 0 && (n == target || (n > target && g_failOnward.load()));
}

// OpenStream asks this when it opens a stream, so a stream opened before a fault was armed stays
// outside the count.
bool WriteFaultsArmed() { return g_failAt.load() > 0; }

// The error is the return value, not errno. An injected failure returns before the descriptor is
// touched, so the data may still be unsynced, as after a real failure. hostPath serves the journal
// alone.
int SyncFile(int fd, const std::string& hostPath, bool dataOnly) {
  if (CountSync(faults::EventKind::kFileSync, hostPath)) return EIO;
  if ((dataOnly ? fdatasync(fd) : fsync(fd)) != 0) return errno;
  return 0;
}

// With noReplace the kernel checks and renames in one step, so a target that appears at the last
// moment gives EEXIST instead of being overwritten. On failure the journal branch is skipped,
// which leaves errno as the call set it.
int RenameHost(const std::string& from, const std::string& to, bool noReplace) {
  int rc = noReplace ? renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE)
                     : rename(from.c_str(), to.c_str());
  if (rc == 0 && g_journalOn) {
    faults::Event e{faults::EventKind::kRename, JournalPath(from), JournalPath(to), false};
    std::lock_guard<std::mutex> guard(g_journalLock);
    Record(std::move(e));
  }
  return rc;
}

// ---- Share table --------------------------------------------------------

namespace {

// One open, not one file: two handles on the same file have two entries, and a new open is checked
// against both.
struct ShareEntry {
  ShareKey key;
  DWORD access;
  DWORD share;
};

struct ShareTable {
  std::mutex lock;
  std::map<uint64_t, ShareEntry> entries;
  // Starts at 1 because ShareAcquire returns 0 for a conflict.
  uint64_t next = 1;
};

ShareTable& Shares() {
  static ShareTable* table = new ShareTable;  // handles may be closed during exit
  return *table;
}

// Device and inode identify a file whatever path led to it, so another spelling or a hard link
// can't get round a share mode.
bool SameFile(const ShareKey& a, const ShareKey& b) { return a.dev == b.dev && a.ino == b.ino; }

// The test runs both ways: the new access must be allowed by the older open, and the older open's
// access by the new share bits. If a file is open for reading with FILE_SHARE_READ, a new writer
// fails on the second test; a new reader that shares nothing fails on the third, since the older
// handle already reads.
bool Conflicts(const ShareEntry& e, DWORD access, DWORD share) {
  if ((access & GENERIC_READ) && !(e.share & FILE_SHARE_READ)) return true;
  if ((access & GENERIC_WRITE) && !(e.share & FILE_SHARE_WRITE)) return true;
  if ((e.access & GENERIC_READ) && !(share & FILE_SHARE_READ)) return true;
  if ((e.access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE)) return true;
  return false;
}

}  // namespace

// An open that asks for neither reading nor writing skips the check but is still listed, with
// sharing that blocks nobody. Ids only grow, so releasing an old id can't remove the entry of a
// later open.
uint64_t ShareAcquire(const ShareKey& key, DWORD access, DWORD share) {
  ShareTable& t = Shares();
  std::lock_guard<std::mutex> guard(t.lock);
  if (access & (GENERIC_READ | GENERIC_WRITE)) {
    for (const auto& kv : t.entries) {
      if (SameFile(kv.second.key, key) && Conflicts(kv.second, access, share)) return 0;
    }
  } else {
    share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;  // attributes only: never in the way
  }
  uint64_t id = t.next++;
  t.entries[id] = ShareEntry{key, access, share};
  return id;
}

void ShareRelease(uint64_t id) {
  ShareTable& t = Shares();
  std::lock_guard<std::mutex> guard(t.lock);
  t.entries.erase(id);
}

// An open for attributes alone doesn't block here, because ShareAcquire gave it FILE_SHARE_DELETE
// whatever its caller passed.
bool ShareBlocksDelete(const ShareKey& key) {
  ShareTable& t = Shares();
  std::lock_guard<std::mutex> guard(t.lock);
  for (const auto& kv : t.entries) {
    if (SameFile(kv.second.key, key) && !(kv.second.share & FILE_SHARE_DELETE)) return true;
  }
  return false;
}

// Asks what an open would be told, without listing one. Passing full sharing for the newcomer
// leaves just the older handles' share bits to decide: a writer that allows FILE_SHARE_READ
// doesn't block a GENERIC_READ check, a handle that shares nothing does.
bool ShareBlocksAccess(const ShareKey& key, DWORD access) {
  ShareTable& t = Shares();
  std::lock_guard<std::mutex> guard(t.lock);
  for (const auto& kv : t.entries) {
    if (SameFile(kv.second.key, key) && Conflicts(kv.second, access, FILE_SHARE_READ | FILE_SHARE_WRITE))
      return true;
  }
  return false;
}

int OpenRegular(const std::string& host, int flags, mode_t mode, struct stat& st) {
  // O_NONBLOCK makes the open of a named pipe return at once, and O_NOFOLLOW fails with ELOOP when
  // the last component is a link.
  const int fd = open(host.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return -1;
  int e = 0;
  // The type is read from the descriptor, not the path, so it describes the very file that was
  // opened even if the name has changed hands since.
  if (fstat(fd, &st) != 0)
    e = errno;
  else if (!S_ISREG(st.st_mode))
    e = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
  else {
    // Clears O_NONBLOCK alone and keeps the other status flags, such as O_APPEND, as the caller
    // passed them.
    const int now = fcntl(fd, F_GETFL);
    if (now < 0 || fcntl(fd, F_SETFL, now & ~O_NONBLOCK) != 0) e = errno;
  }
  if (e != 0) {
    // close may overwrite errno, so the reason is kept in e and put back for the caller.
    close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

// Reads to the end of the file instead of relying on st_size, so a log that grows meanwhile is
// still taken in. The error is the return value; an empty file gives 0 and empty bytes.
int ReadRegular(const std::string& host, std::string& bytes) {
  bytes.clear();
  struct stat st;
  const int fd = OpenRegular(host, O_RDONLY, 0, st);
  if (fd < 0) return errno;
  int e = 0;
  char piece[8192];
  for (;;) {
    const ssize_t n = read(fd, piece, sizeof piece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) e = errno;
    if (n <= 0) break;
    bytes.append(piece, static_cast<size_t>(n));
  }
  close(fd);
  return e;
}

// Works on the text alone: "/a/b" gives "/a", "/a" gives "/" and a bare "a" gives ".". The slash
// at position 0 needs its own case, as cutting there would leave an empty path.
std::string HostParent(const std::string& hostPath) {
  size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return hostPath.substr(0, slash);
}

// Syncing a file doesn't make its name durable; the folder entry needs a sync of its own. The
// callers in this file use it once the change is made and go on whatever it returns.
bool SyncParentFolder(const std::string& hostPath) {
  const std::string folder = HostParent(hostPath);
  // Journaled under the folder's path, not the file's, so a test must ask SyncCount for the
  // folder.
  if (CountSync(faults::EventKind::kFolderSync, folder)) return false;
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

}  // namespace files

namespace faults {
// Counts from this call: after FailNthWrite(2) the second write fails and the third passes. Zero
// or a negative n disarms the fault. The journal is switched on in either case and stays on.
void FailNthWrite(int n) {
  files::g_journalOn = true;
  files::g_writeCount = 0;
  files::g_failOnward = false;
  files::g_failAt = n > 0 ? n : 0;
}
void FailWritesFrom(int n) {
  FailNthWrite(n);
  // Must follow FailNthWrite, which clears this flag.
  files::g_failOnward = n > 0;
}
// File and folder syncs share one count. ReplaceFileAtomically syncs the temporary file first and
// the folder after the rename, so right before such a call 1 strikes the file and 2 the folder.
void FailNthSync(int n) {
  files::g_journalOn = true;
  std::lock_guard<std::mutex> guard(files::g_journalLock);
  files::g_syncCount = 0;
  files::g_syncFailAt = n > 0 ? n : 0;
}
void Reset() {
  // These two run before the lock is taken, because FailNthSync takes the same mutex and it is not
  // recursive. Both also switch the journal on, so a Reset is enough to start recording.
  FailNthWrite(0);
  FailNthSync(0);
  std::lock_guard<std::mutex> guard(files::g_journalLock);
  files::Journal().clear();
}
int WriteCount() { return files::g_writeCount.load(); }
int SyncCount() {
  std::lock_guard<std::mutex> guard(files::g_journalLock);
  return files::g_syncCount;
}
// Returns a copy made under the lock, so that callers can walk it while other threads go on
// recording.
std::vector<Event> Journal() {
  std::lock_guard<std::mutex> guard(files::g_journalLock);
  return files::Journal();
}
// Counts attempts, including those failed by injection. ReplaceFileAtomically syncs under its
// temporary name, so its file sync doesn't show up under the final path; RenameCount of that path
// does show the replacement.
int SyncCount(const std::wstring& devicePath) {
  int n = 0;
  for (const Event& e : Journal())
    if ((e.kind == EventKind::kFileSync || e.kind == EventKind::kFolderSync) &&
        files::EqualsNoCase(e.path, devicePath))
      ++n;
  return n;
}
// Matches the new name of a rename, not the old one.
int RenameCount(const std::wstring& devicePath) {
  int n = 0;
  for (const Event& e : Journal())
    if (e.kind == EventKind::kRename && files::EqualsNoCase(e.target, devicePath)) ++n;
  return n;
}
}  // namespace faults

// ---- Stream devices -----------------------------------------------------

namespace {

std::mutex g_devicesLock;
std::map<std::wstring, StreamOpener>& Devices() {
  static auto* devices = new std::map<std::wstring, StreamOpener>;
  return *devices;
}

// Changes ASCII letters alone, independent of the locale, so the keys of the device table compare
// the same everywhere.
std::wstring UpperAscii(std::wstring s) {
  for (wchar_t& c : s) {
    if (c >= L'a' && c <= L'z') c -= 32;
  }
  return s;
}

}  // namespace

// Registering a prefix again replaces its opener, and an empty opener removes it. The prefix has
// to be the three letters without digit or colon, since that is what IsStreamDeviceName hands to
// OpenStreamDevice for the lookup.
void RegisterStreamDevice(const std::wstring& prefix, StreamOpener opener) {
  std::lock_guard<std::mutex> guard(g_devicesLock);
  if (opener)
    Devices()[UpperAscii(prefix)] = std::move(opener);
  else
    Devices().erase(UpperAscii(prefix));
}

// Accepts three letters, a digit and a colon, bare or behind a backslash or the nine characters of
// \$DEVICE\. "com1:", "\COM1:" and "\$device\COM1:" all give the prefix "COM", while "COM10:" is
// refused for its length. Such names can't hide a file, because SplitDevicePath refuses a colon in
// a path.
bool IsStreamDeviceName(const std::wstring& name, std::wstring* prefix) {
  std::wstring n = name;
  if (n.size() > 9 && UpperAscii(n.substr(0, 9)) == L"\\$DEVICE\\")
    n = n.substr(9);
  else if (!n.empty() && n[0] == L'\\')
    n = n.substr(1);
  if (n.size() != 5 || n[4] != L':' || n[3] < L'0' || n[3] > L'9') return false;
  for (int i = 0; i < 3; ++i) {
    // Clearing bit 0x20 turns a small ASCII letter into its capital: 0x63 becomes 0x43. Digits and
    // signs end up outside A to Z and are refused.
    wchar_t c = n[i] & ~0x20;
    if (c < L'A' || c > L'Z') return false;
  }
  if (prefix) *prefix = UpperAscii(n.substr(0, 3));
  return true;
}

// ---- File handles -------------------------------------------------------

namespace {

// Owns a descriptor and its entry in the share table, and gives both up in the destructor. lock_
// serialises whatever uses the file position, because the kernel keeps one position per open
// descriptor and threads may share the handle.
class FileObject : public StreamObject {
 public:
  // Takes over fd and shareId: from here on the caller must neither close the one nor release the
  // other.
  FileObject(int fd, std::string hostPath, DWORD access, bool writeThrough, uint64_t shareId)
      : StreamObject(Kind::File),
        fd_(fd),
        hostPath_(std::move(hostPath)),
        access_(access),
        writeThrough_(writeThrough),
        shareId_(shareId) {}
  ~FileObject() override {
    // Closed before the entry goes, so an open admitted by the release doesn't overlap with this
    // descriptor.
    close(fd_);
    files::ShareRelease(shareId_);
  }

  // Repeats short reads until size bytes are there or the file ends, so success with a smaller
  // count means end of file. After an error *done still holds what was read before it.
  DWORD Read(void* buffer, DWORD size, DWORD* done) override {
    std::lock_guard<std::mutex> guard(lock_);
    *done = 0;
    // The descriptor alone wouldn't refuse this: a handle opened with no access bits has an
    // O_RDONLY descriptor that can read.
    if (!(access_ & GENERIC_READ)) return ERROR_ACCESS_DENIED;
    char* p = static_cast<char*>(buffer);
    while (*done < size) {
      ssize_t n = read(fd_, p + *done, size - *done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno == EISDIR ? ERROR_ACCESS_DENIED : ERROR_READ_FAULT;
      if (n == 0) break;  // end of file
      *done += static_cast<DWORD>(n);
    }
    return ERROR_SUCCESS;
  }

  // One call is one write for the fault count, however many times write(2) has to run and even
  // when size is 0. An injected failure comes before the first byte and leaves the file as it was;
  // a real one can leave a part written, which *done tells.
  DWORD Write(const void* buffer, DWORD size, DWORD* done) override {
    std::lock_guard<std::mutex> guard(lock_);
    *done = 0;
    if (!(access_ & GENERIC_WRITE)) return ERROR_ACCESS_DENIED;
    if (files::NextWriteFails()) return ERROR_DISK_FULL;
    files::JournalWrite(hostPath_);
    const char* p = static_cast<const char*>(buffer);
    while (*done < size) {
      ssize_t n = write(fd_, p + *done, size - *done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return files::ErrnoToError(errno);
      if (n == 0) return ERROR_DISK_FULL;
      *done += static_cast<DWORD>(n);
    }
    // Write-through pays for a data sync on each call. If that sync fails the call fails, although
    // *done already shows the full size.
    if (writeThrough_ && files::SyncFile(fd_, hostPath_, true) != 0) return ERROR_WRITE_FAULT;
    return ERROR_SUCCESS;
  }

  DWORD Flush() override {
    std::lock_guard<std::mutex> guard(lock_);
    return files::SyncFile(fd_, hostPath_, false) == 0 ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
  }

  int fd() const { return fd_; }
  DWORD access() const { return access_; }
  // For functions outside the class that read the position and then act on it, such as
  // SetFilePointer and SetEndOfFile.
  std::mutex& lock() { return lock_; }

 private:
  std::mutex lock_;
  int fd_;
  std::string hostPath_;  // where it was opened, for the sync journal
  DWORD access_;
  bool writeThrough_;
  uint64_t shareId_;
};

// For calls that need a position, a size or times, which a stream device doesn't offer here. The
// shared pointer keeps the object, and so its descriptor, alive until the call ends, even if
// another thread closes the handle meanwhile.
std::shared_ptr<FileObject> LookupFile(HANDLE h) {
  auto f = LookupHandleAs<FileObject>(h, KernelObject::Kind::File);
  if (!f) SetLastError(ERROR_INVALID_HANDLE);
  return f;
}

// Accepts files and stream devices alike; ReadFile, WriteFile and FlushFileBuffers reach both
// through the virtual methods of StreamObject.
std::shared_ptr<StreamObject> LookupStream(HANDLE h) {
  auto obj = std::dynamic_pointer_cast<StreamObject>(LookupHandle(h));
  if (!obj) SetLastError(ERROR_INVALID_HANDLE);
  return obj;
}

// Returns FALSE so that a failure can be set and returned in one statement, also from functions
// that return bool.
BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// lstat describes the name itself: a link is reported as a link, not as its target.
bool StatHost(const std::string& host, struct stat& st) { return lstat(host.c_str(), &st) == 0; }

files::ShareKey KeyOf(const struct stat& st) { return files::ShareKey{st.st_dev, st.st_ino}; }

HANDLE OpenStreamDevice(const std::wstring& name, const std::wstring& prefix, DWORD access, DWORD share) {
  StreamOpener opener;
  {
    std::lock_guard<std::mutex> guard(g_devicesLock);
    auto it = Devices().find(prefix);
    // The opener is copied here and called after the lock is released, so it may take its time or
    // register devices itself without a deadlock.
    if (it != Devices().end()) opener = it->second;
  }
  if (!opener) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::shared_ptr<StreamObject> obj;
  DWORD err = opener(name, access, share, obj);
  if (err != ERROR_SUCCESS || !obj) {
    // An opener that reports success but delivers no object counts as a failure too.
    SetLastError(err != ERROR_SUCCESS ? err : ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  SetLastError(ERROR_SUCCESS);
  return InsertHandle(obj);
}

}  // namespace

}  // namespace platform

using namespace platform;

// The order protects existing content: the file is opened without O_TRUNC, then checked for
// read-only and for share conflicts, and emptied after both have passed. A refused open thus
// leaves the file as it was. The security attributes and the template handle are ignored.
HANDLE CreateFile(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES,
                  DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE) {
  if (!fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::wstring name(fileName);
  std::wstring prefix;
  // Must come before the path is resolved, which would refuse the colon of a device name.
  if (IsStreamDeviceName(name, &prefix)) return OpenStreamDevice(name, prefix, desiredAccess, shareMode);

  int accMode;
  DWORD access = desiredAccess;
  // Spelled out as the two bits, because the share table and the checks in Read and Write look at
  // those and not at GENERIC_ALL.
  if (access & GENERIC_ALL) access |= GENERIC_READ | GENERIC_WRITE;
  if ((access & GENERIC_READ) && (access & GENERIC_WRITE))
    accMode = O_RDWR;
  else if (access & GENERIC_WRITE)
    accMode = O_WRONLY;
  else
    accMode = O_RDONLY;

  bool mayCreate, truncate = false;
  switch (creationDisposition) {
    case CREATE_NEW:
    case OPEN_ALWAYS:
      mayCreate = true;
      break;
    case CREATE_ALWAYS:
      mayCreate = true;
      truncate = true;
      break;
    case OPEN_EXISTING:
      mayCreate = false;
      break;
    case TRUNCATE_EXISTING:
      if (!(access & GENERIC_WRITE)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
      }
      mayCreate = false;
      truncate = true;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
  }

  std::string host;
  if (!DeviceToHost(name, mayCreate, host)) return INVALID_HANDLE_VALUE;

  // Regular files only, opened without waiting: a named pipe in a file's
  // place is refused, not waited on.
  const int base = accMode;
  // The read-only attribute counts for a new file alone. The open that creates a file gets the
  // access it asked for whatever the mode says, so the creator can still fill a read-only file.
  mode_t createMode = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  int fd = -1;
  // Becomes false only when the exclusive create succeeds. The read-only check, the truncation,
  // the folder sync and the final error code depend on it.
  bool existed = true;
  struct stat st;
  if (mayCreate) {
    // Create exclusively first, so we know whether the file existed.
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
      // EEXIST leads to a plain open of the existing file. If that finds it deleted in between,
      // the next round tries to create again; the limit of 8 ends a race that would otherwise go
      // on.
      fd = files::OpenRegular(host, base | O_CREAT | O_EXCL, createMode, st);
      if (fd >= 0) {
        existed = false;
        break;
      }
      if (errno != EEXIST) break;
      if (creationDisposition == CREATE_NEW) {
        SetLastError(ERROR_FILE_EXISTS);
        return INVALID_HANDLE_VALUE;
      }
      fd = files::OpenRegular(host, base, 0, st);
      if (fd < 0 && errno != ENOENT) break;  // ENOENT: deleted meanwhile, try again
    }
  } else {
    fd = files::OpenRegular(host, base, 0, st);
  }
  if (fd < 0) {
    SetLastError(errno == ENOENT && !mayCreate ? ERROR_FILE_NOT_FOUND : files::ErrnoToError(errno));
    return INVALID_HANDLE_VALUE;
  }
  // Read-only files refuse writers also when the host user could write them.
  if (existed && (access & GENERIC_WRITE) && !(st.st_mode & S_IWUSR)) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  // Needs the open descriptor, because device and inode are known only from its stat. Until an id
  // comes back nothing owns fd, so the failure path closes it here.
  uint64_t shareId = files::ShareAcquire(KeyOf(st), access, shareMode);
  if (shareId == 0) {
    close(fd);
    SetLastError(ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;
  }
  auto obj = std::make_shared<FileObject>(fd, host, access,
                                          (flagsAndAttributes & FILE_FLAG_WRITE_THROUGH) != 0, shareId);
  if (truncate && existed && ftruncate(fd, 0) != 0) {
    SetLastError(files::ErrnoToError(errno));
    return INVALID_HANDLE_VALUE;  // obj's destructor closes and unlists
  }
  // Makes the new name durable. An existing file changes no folder entry and needs no such sync.
  if (!existed) files::SyncParentFolder(host);
  HANDLE h = InsertHandle(obj);
  // Set last so that it is what the caller sees. ERROR_ALREADY_EXISTS goes with a valid handle
  // here and tells that OPEN_ALWAYS or CREATE_ALWAYS met an existing file.
  SetLastError(existed && (creationDisposition == OPEN_ALWAYS || creationDisposition == CREATE_ALWAYS)
                   ? ERROR_ALREADY_EXISTS
                   : ERROR_SUCCESS);
  return h;
}

HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile) {
  if (!fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::wstring wide = Cp936ToWide(fileName);
  return CreateFile(wide.c_str(), desiredAccess, shareMode, security, creationDisposition, flagsAndAttributes,
                    templateFile);
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped) {
  // Cleared before the checks, so a refused call reports 0 bytes.
  if (read) *read = 0;
  if (overlapped || (!buffer && toRead > 0)) return Fail(ERROR_INVALID_PARAMETER);
  auto obj = LookupStream(file);
  if (!obj) return FALSE;
  DWORD done = 0;
  DWORD err = obj->Read(buffer, toRead, &done);
  // Stored on failure as well, since part of the data may have arrived before the error.
  if (read) *read = done;
  return err == ERROR_SUCCESS ? TRUE : Fail(err);
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped) {
  if (written) *written = 0;
  // A null buffer is allowed for 0 bytes, and overlapped calls are refused since the work is done
  // before returning.
  if (overlapped || (!buffer && toWrite > 0)) return Fail(ERROR_INVALID_PARAMETER);
  auto obj = LookupStream(file);
  if (!obj) return FALSE;
  DWORD done = 0;
  DWORD err = obj->Write(buffer, toWrite, &done);
  if (written) *written = done;
  return err == ERROR_SUCCESS ? TRUE : Fail(err);
}

DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD moveMethod) {
  auto f = LookupFile(file);
  if (!f) return INVALID_SET_FILE_POINTER;
  // With distanceHigh the two halves form one signed 64-bit number and the low half counts as
  // unsigned; without it distance carries its own sign. A distance of -10 with a high half of -1
  // means -10, but with a high half of 0 it means 4294967286.
  int64_t move =
      distanceHigh
          ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                                 static_cast<uint32_t>(distance))
          : static_cast<int64_t>(distance);
  // Held from reading the position to setting it; otherwise a read or write on another thread
  // could move the file between the two and FILE_CURRENT would start from a stale base.
  std::lock_guard<std::mutex> guard(f->lock());
  int64_t base;
  switch (moveMethod) {
    case FILE_BEGIN:
      base = 0;
      break;
    case FILE_CURRENT:
      base = lseek(f->fd(), 0, SEEK_CUR);
      break;
    case FILE_END: {
      struct stat st;
      // Takes the end from the size instead of seeking there, so a move refused further down
      // leaves the position unchanged.
      base = fstat(f->fd(), &st) == 0 ? st.st_size : -1;
      break;
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_SET_FILE_POINTER;
  }
  if (base < 0) {
    SetLastError(files::ErrnoToError(errno));
    return INVALID_SET_FILE_POINTER;
  }
  // The second half compares with INT64_MAX - move because base + move could overflow. From
  // position 10 a move of -11 is refused, while -10 leads to the start. An overflow gets the same
  // error as a negative target.
  if ((move < 0 && base + move < 0) || (move > 0 && base > INT64_MAX - move)) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  off_t pos = lseek(f->fd(), static_cast<off_t>(base + move), SEEK_SET);
  if (pos < 0) {
    SetLastError(files::ErrnoToError(errno));
    return INVALID_SET_FILE_POINTER;
  }
  if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(pos) >> 32);
  SetLastError(ERROR_SUCCESS);  // a position of 0xFFFFFFFF is then told from a failure
  return static_cast<DWORD>(static_cast<uint64_t>(pos));
}

BOOL SetEndOfFile(HANDLE file) {
  auto f = LookupFile(file);
  if (!f) return FALSE;
  if (!(f->access() & GENERIC_WRITE)) return Fail(ERROR_ACCESS_DENIED);
  // Keeps the position from moving between the query and the cut. ftruncate shortens the file or
  // extends it with zeros, depending on where the position lies.
  std::lock_guard<std::mutex> guard(f->lock());
  off_t pos = lseek(f->fd(), 0, SEEK_CUR);
  if (pos < 0 || ftruncate(f->fd(), pos) != 0) return Fail(files::ErrnoToError(errno));
  return TRUE;
}

DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh) {
  auto f = LookupFile(file);
  if (!f) return INVALID_FILE_SIZE;
  struct stat st;
  if (fstat(f->fd(), &st) != 0) {
    SetLastError(files::ErrnoToError(errno));
    return INVALID_FILE_SIZE;
  }
  uint64_t size = static_cast<uint64_t>(st.st_size);
  if (sizeHigh) *sizeHigh = static_cast<DWORD>(size >> 32);
  // A size whose low half is 0xFFFFFFFF equals INVALID_FILE_SIZE; this code tells the caller that
  // the call succeeded.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size);
}

BOOL FlushFileBuffers(HANDLE file) {
  auto obj = LookupStream(file);
  if (!obj) return FALSE;
  DWORD err = obj->Flush();
  return err == ERROR_SUCCESS ? TRUE : Fail(err);
}

BOOL GetFileTime(HANDLE file, LPFILETIME creation, LPFILETIME lastAccess, LPFILETIME lastWrite) {
  auto f = LookupFile(file);
  if (!f) return FALSE;
  struct stat st;
  if (fstat(f->fd(), &st) != 0) return Fail(files::ErrnoToError(errno));
  // st_ctim is the last change of the inode, so the creation time reported here also moves when
  // the content or the permissions change.
  if (creation) *creation = files::TimespecToFileTime(st.st_ctim);
  if (lastAccess) *lastAccess = files::TimespecToFileTime(st.st_atim);
  if (lastWrite) *lastWrite = files::TimespecToFileTime(st.st_mtim);
  return TRUE;
}

BOOL SetFileTime(HANDLE file, const FILETIME*, const FILETIME* lastAccess, const FILETIME* lastWrite) {
  auto f = LookupFile(file);
  if (!f) return FALSE;
  struct timespec times[2];
  // UTIME_OMIT makes futimens leave that time alone, so a null argument changes nothing. The
  // creation time argument is ignored, as futimens has no place for it.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_nsec = UTIME_OMIT;
  if (lastAccess) times[0] = files::FileTimeToTimespec(*lastAccess);
  if (lastWrite) times[1] = files::FileTimeToTimespec(*lastWrite);
  if (futimens(f->fd(), times) != 0) return Fail(files::ErrnoToError(errno));
  return TRUE;
}

// ---- Names --------------------------------------------------------------

namespace {

// Read-only is the absence of the owner's write bit. FILE_ATTRIBUTE_NORMAL stands alone and is
// given when neither of the other two applies.
DWORD AttributesOf(const struct stat& st) {
  DWORD attrs = 0;
  if (S_ISDIR(st.st_mode)) attrs |= FILE_ATTRIBUTE_DIRECTORY;
  if (!(st.st_mode & S_IWUSR)) attrs |= FILE_ATTRIBUTE_READONLY;
  return attrs ? attrs : FILE_ATTRIBUTE_NORMAL;
}

// Resolves an existing name; false with the error set.
bool ResolveExisting(LPCWSTR name, std::string& host, struct stat& st) {
  if (!name) return Fail(ERROR_INVALID_PARAMETER);
  if (!DeviceToHost(name, false, host)) return false;
  if (!StatHost(host, st)) return Fail(files::ErrnoToError(errno));
  return true;
}

// The last component of a device path as the caller spelled it (UTF-8).
std::string LastComponentUtf8(const std::wstring& path) {
  // Trailing separators are skipped first, so "\Docs\Notes\" gives "Notes". A path of separators
  // alone gives an empty string.
  size_t end = path.size();
  while (end > 0 && (path[end - 1] == L'\\' || path[end - 1] == L'/')) --end;
  size_t start = end;
  while (start > 0 && path[start - 1] != L'\\' && path[start - 1] != L'/') --start;
  return WideToUtf8(path.substr(start, end - start));
}

// Copies src's data to a new temporary file beside dst, then renames it onto
// dst (replacing it unless noReplace).  The error code, ERROR_SUCCESS on success.
DWORD CopyHostFile(const std::string& src, const std::string& dst, bool noReplace) {
  struct stat st;
  int in = files::OpenRegular(src, O_RDONLY, 0, st);
  if (in < 0) return files::ErrnoToError(errno);
  // Process id and counter keep the temporary names of parallel copies apart; O_EXCL refuses a
  // name left by an earlier process with the same id.
  static std::atomic<unsigned> counter{0};
  std::string tmp =
      files::HostParent(dst) + "/.copy-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
  int out = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
  if (out < 0) {
    DWORD err = files::ErrnoToError(errno);
    close(in);
    return err;
  }
  DWORD err = ERROR_SUCCESS;
  std::vector<char> buf(1 << 16);
  for (;;) {
    ssize_t n = read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = ERROR_READ_FAULT;
      break;
    }
    if (n == 0) break;
    // Each block read counts as one write, so a file of 150000 bytes normally counts three: 65536,
    // 65536 and 18928.
    if (files::NextWriteFails()) {
      err = ERROR_DISK_FULL;
      break;
    }
    for (ssize_t off = 0; off < n && err == ERROR_SUCCESS;) {
      ssize_t w = write(out, buf.data() + off, n - off);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0)
        err = w < 0 ? files::ErrnoToError(errno) : ERROR_DISK_FULL;
      else
        off += w;
    }
    if (err != ERROR_SUCCESS) break;
  }
  close(in);
  if (err == ERROR_SUCCESS) {
    // The times were taken before the source was read, so its access time is the one from before
    // the copy. Setting them before the sync lets the sync cover them too.
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    futimens(out, times);
    if (files::SyncFile(out, tmp, false) != 0) err = ERROR_WRITE_FAULT;
  }
  // Some file systems report a failed write only at close, so its result decides whether the copy
  // may take the target's place.
  if (close(out) != 0 && err == ERROR_SUCCESS) err = ERROR_WRITE_FAULT;
  if (err == ERROR_SUCCESS) {
    int rc = files::RenameHost(tmp, dst, noReplace);
    // With noReplace, EEXIST means that the target appeared after the caller's check. MoveImpl
    // turns this code into ERROR_ALREADY_EXISTS for its own callers.
    if (rc != 0) err = errno == EEXIST ? ERROR_FILE_EXISTS : files::ErrnoToError(errno);
  }
  if (err != ERROR_SUCCESS) {
    unlink(tmp.c_str());
    return err;
  }
  // Comes after the rename, since it is the rename that changes the folder.
  files::SyncParentFolder(dst);
  return ERROR_SUCCESS;
}

// Checks run from cheap to final: both names resolve, the source isn't the root and no handle
// forbids moving it; then the target is judged and the rename is tried. Copying is the fallback
// when source and target lie on different file systems.
BOOL MoveImpl(LPCWSTR existing, LPCWSTR newName, DWORD flags) {
  if (!existing || !newName) return Fail(ERROR_INVALID_PARAMETER);
  std::string from, to;
  struct stat stFrom, stTo;
  if (!ResolveExisting(existing, from, stFrom)) return FALSE;
  if (!DeviceToHost(newName, true, to)) return FALSE;
  if (from == "/" || from == GetDeviceRoot()) return Fail(ERROR_ACCESS_DENIED);
  if (files::ShareBlocksDelete(KeyOf(stFrom))) return Fail(ERROR_SHARING_VIOLATION);
  bool targetExists = StatHost(to, stTo);
  bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
  // Resolving a name returns the spelling found on disk. To rename a.txt to A.txt, both names
  // resolve to a.txt and a rename between them would do nothing, so the last component is taken
  // again from newName.
  if (targetExists && stTo.st_dev == stFrom.st_dev && stTo.st_ino == stFrom.st_ino) {
    // Same file under another case: a rename to the new spelling.
    to = files::HostParent(to) + "/" + LastComponentUtf8(newName);
    if (files::RenameHost(from, to, false) != 0) return Fail(files::ErrnoToError(errno));
    files::SyncParentFolder(to);
    return TRUE;
  }
  if (targetExists) {
    if (!replace) return Fail(ERROR_ALREADY_EXISTS);
    // A folder neither replaces nor is replaced; the flag works between files alone.
    if (S_ISDIR(stTo.st_mode) || S_ISDIR(stFrom.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    if (!(stTo.st_mode & S_IWUSR)) return Fail(ERROR_ACCESS_DENIED);
    if (files::ShareBlocksDelete(KeyOf(stTo))) return Fail(ERROR_SHARING_VIOLATION);
  }
  // Without the replace flag the kernel is asked to refuse an existing target, which covers one
  // created since the check above.
  int rc = files::RenameHost(from, to, !replace);
  if (rc != 0 && errno == EXDEV && !S_ISDIR(stFrom.st_mode)) {
    // Another medium: copy, then delete the original.
    DWORD err = CopyHostFile(from, to, !replace);
    if (err != ERROR_SUCCESS) return Fail(err == ERROR_FILE_EXISTS ? ERROR_ALREADY_EXISTS : err);
    // The copy has been synced and renamed into place by now, so an interruption here leaves two
    // files, not none.
    unlink(from.c_str());
    files::SyncParentFolder(from);
    return TRUE;
  }
  if (rc != 0) return Fail(errno == EEXIST ? ERROR_ALREADY_EXISTS : files::ErrnoToError(errno));
  files::SyncParentFolder(to);
  // A move between folders changes both: one gains the name, the other loses it.
  if (files::HostParent(to) != files::HostParent(from)) files::SyncParentFolder(from);
  return TRUE;
}

}  // namespace

DWORD GetFileAttributes(LPCWSTR fileName) {
  std::string host;
  struct stat st;
  if (!ResolveExisting(fileName, host, st)) return INVALID_FILE_ATTRIBUTES;
  return AttributesOf(st);
}

DWORD GetFileAttributesA(LPCSTR fileName) {
  if (!fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  return GetFileAttributes(Cp936ToWide(fileName).c_str());
}

BOOL GetFileAttributesEx(LPCWSTR fileName, GET_FILEEX_INFO_LEVELS level, LPVOID info) {
  if (level != GetFileExInfoStandard || !info) return Fail(ERROR_INVALID_PARAMETER);
  std::string host;
  struct stat st;
  if (!ResolveExisting(fileName, host, st)) return FALSE;
  auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(info);
  data->dwFileAttributes = AttributesOf(st);
  data->ftCreationTime = files::TimespecToFileTime(st.st_ctim);
  data->ftLastAccessTime = files::TimespecToFileTime(st.st_atim);
  data->ftLastWriteTime = files::TimespecToFileTime(st.st_mtim);
  uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(size);
  return TRUE;
}

BOOL SetFileAttributes(LPCWSTR fileName, DWORD attributes) {
  std::string host;
  struct stat st;
  if (!ResolveExisting(fileName, host, st)) return FALSE;
  // Reported as success though nothing changes, so a caller that sets attributes on a folder isn't
  // stopped.
  if (S_ISDIR(st.st_mode)) return TRUE;  // folders keep their permissions
  mode_t mode = st.st_mode & 07777;
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    // Takes the write bit from everyone, while clearing the attribute gives it back to the owner
    // alone: mode 0666 becomes 0444 and then 0644.
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  } else if (!(mode & S_IWUSR)) {
    mode |= S_IWUSR;
  }
  if (chmod(host.c_str(), mode) != 0) return Fail(files::ErrnoToError(errno));
  return TRUE;
}

BOOL DeleteFile(LPCWSTR fileName) {
  std::string host;
  struct stat st;
  if (!ResolveExisting(fileName, host, st)) return FALSE;
  // unlink depends on the folder's permissions, not on the file's, so the refusal of read-only
  // files has to be made here.
  if (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR)) return Fail(ERROR_ACCESS_DENIED);
  if (files::ShareBlocksDelete(KeyOf(st))) return Fail(ERROR_SHARING_VIOLATION);
  if (unlink(host.c_str()) != 0) return Fail(files::ErrnoToError(errno));
  return TRUE;
}

BOOL DeleteFileA(LPCSTR fileName) {
  if (!fileName) return Fail(ERROR_INVALID_PARAMETER);
  return DeleteFile(Cp936ToWide(fileName).c_str());
}

// No flags means that an existing target is refused.
BOOL MoveFile(LPCWSTR existing, LPCWSTR newName) { return MoveImpl(existing, newName, 0); }

BOOL MoveFileEx(LPCWSTR existing, LPCWSTR newName, DWORD flags) {
  if (!newName) return Fail(ERROR_NOT_SUPPORTED);  // no delete-at-reboot on this host
  return MoveImpl(existing, newName, flags);
}

BOOL CopyFile(LPCWSTR existing, LPCWSTR newName, BOOL failIfExists) {
  if (!existing || !newName) return Fail(ERROR_INVALID_PARAMETER);
  std::string from, to;
  struct stat stFrom, stTo;
  if (!ResolveExisting(existing, from, stFrom)) return FALSE;
  if (S_ISDIR(stFrom.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  // The copy opens the source without an entry in the share table, so the share modes of open
  // handles are checked here.
  if (files::ShareBlocksAccess(KeyOf(stFrom), GENERIC_READ)) return Fail(ERROR_SHARING_VIOLATION);
  if (!DeviceToHost(newName, true, to)) return FALSE;
  if (StatHost(to, stTo)) {
    if (failIfExists) return Fail(ERROR_FILE_EXISTS);
    if (stTo.st_dev == stFrom.st_dev && stTo.st_ino == stFrom.st_ino) return Fail(ERROR_SHARING_VIOLATION);
    if (S_ISDIR(stTo.st_mode) || !(stTo.st_mode & S_IWUSR)) return Fail(ERROR_ACCESS_DENIED);
    // The copy replaces the target by a rename, which takes the old file's name away like a
    // delete; hence the delete check and not the one for writing.
    if (files::ShareBlocksDelete(KeyOf(stTo))) return Fail(ERROR_SHARING_VIOLATION);
  }
  // failIfExists is passed on so that a target created after the check above is still not
  // overwritten.
  DWORD err = CopyHostFile(from, to, failIfExists != FALSE);
  return err == ERROR_SUCCESS ? TRUE : Fail(err);
}

BOOL CreateDirectory(LPCWSTR pathName, LPSECURITY_ATTRIBUTES) {
  if (!pathName) return Fail(ERROR_INVALID_PARAMETER);
  std::string host;
  if (!DeviceToHost(pathName, true, host)) return FALSE;
  // Resolving for creation accepts an existing name too; mkdir then fails with EEXIST, and the
  // caller gets ERROR_ALREADY_EXISTS.
  if (mkdir(host.c_str(), 0777) != 0) return Fail(files::ErrnoToError(errno));
  files::SyncParentFolder(host);
  return TRUE;
}

BOOL CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES security) {
  if (!pathName) return Fail(ERROR_INVALID_PARAMETER);
  return CreateDirectory(Cp936ToWide(pathName).c_str(), security);
}

BOOL RemoveDirectory(LPCWSTR pathName) {
  std::string host;
  struct stat st;
  if (!ResolveExisting(pathName, host, st)) return FALSE;
  if (!S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY);
  if (host == GetDeviceRoot() || host == "/") return Fail(ERROR_ACCESS_DENIED);
  // POSIX lets rmdir report a folder that isn't empty as either EEXIST or ENOTEMPTY; both end as
  // ERROR_DIR_NOT_EMPTY.
  if (rmdir(host.c_str()) != 0)
    return Fail(errno == EEXIST ? ERROR_DIR_NOT_EMPTY : files::ErrnoToError(errno));
  return TRUE;
}

// ---- Volume -------------------------------------------------------------

BOOL GetDiskFreeSpaceEx(LPCWSTR directoryName, PULARGE_INTEGER freeBytesAvailable, PULARGE_INTEGER totalBytes,
                        PULARGE_INTEGER totalFreeBytes) {
  std::string host;
  if (!directoryName || !*directoryName) {
    host = GetDeviceRoot();
  } else if (!DeviceToHost(directoryName, false, host)) {
    return FALSE;
  }
  struct statvfs vfs;
  if (statvfs(host.c_str(), &vfs) != 0) return Fail(files::ErrnoToError(errno));
  // statvfs counts blocks in units of f_frsize; f_bsize stands in where that is 0. 1000 blocks of
  // 4096 bytes make 4096000 bytes.
  uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  // f_bavail leaves out blocks reserved for privileged users, which f_bfree below includes, so
  // this can be the smaller of the two.
  if (freeBytesAvailable) freeBytesAvailable->QuadPart = static_cast<uint64_t>(vfs.f_bavail) * unit;
  if (totalBytes) totalBytes->QuadPart = static_cast<uint64_t>(vfs.f_blocks) * unit;
  if (totalFreeBytes) totalFreeBytes->QuadPart = static_cast<uint64_t>(vfs.f_bfree) * unit;
  return TRUE;
}

DWORD GetTempPath(DWORD bufferLength, LPWSTR buffer) {
  static const wchar_t kTemp[] = L"\\Temp\\";
  const DWORD len = static_cast<DWORD>(wcslen(kTemp));
  std::string host;
  if (!DeviceToHost(L"\\Temp", true, host)) return 0;
  // An existing folder is fine. It is made before the buffer is looked at, so a call that just
  // asks for the length creates it as well.
  if (mkdir(host.c_str(), 0777) != 0 && errno != EEXIST) {
    SetLastError(files::ErrnoToError(errno));
    return 0;
  }
  // The path has 6 characters and needs room for 7. A length of 6 or less gives 7, the size to
  // provide; a length of 7 copies the path and gives 6, without the terminator. 0 is kept for
  // failure.
  if (!buffer || bufferLength <= len) return len + 1;
  wmemcpy(buffer, kTemp, len + 1);
  return len;
}

// ---- Atomic replacement -------------------------------------------------

namespace platform {

// Writes a temporary file beside the target, syncs it, renames it over the target and syncs the
// folder. A reader finds the old content or the new, not a mixture, and a failure before the
// rename leaves the old file in place. The temporary file must share the target's folder, since a
// rename can't cross file systems.
bool ReplaceFileAtomically(const std::wstring& devicePath, const void* data, size_t size) {
  if (!data && size > 0) return Fail(ERROR_INVALID_PARAMETER);
  std::string host;
  if (!DeviceToHost(devicePath, true, host)) return false;
  struct stat st;
  bool keepMode = false;
  mode_t mode = 0666;  // a new file: the umask applies, as for any created file
  if (StatHost(host, st)) {
    if (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR)) return Fail(ERROR_ACCESS_DENIED);
    // The rename takes the old file's name away, so a handle that doesn't share deletion blocks
    // the replacement.
    if (files::ShareBlocksDelete(KeyOf(st))) return Fail(ERROR_SHARING_VIOLATION);
    // Only a file's permissions are kept: a socket, pipe or device in the
    // file's place (often open to all) gives way to a file made as any new
    // one is.
    keepMode = S_ISREG(st.st_mode);
    if (keepMode) mode = st.st_mode & 0777;
  }
  static std::atomic<unsigned> counter{0};
  std::string tmp =
      files::HostParent(host) + "/.tmp-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return Fail(files::ErrnoToError(errno));
  // A replaced file keeps its permissions whatever the umask.
  if (keepMode && fchmod(fd, mode) != 0) {
    // Saved first, because close and unlink may change errno.
    const DWORD err = files::ErrnoToError(errno);
    close(fd);
    unlink(tmp.c_str());
    return Fail(err);
  }
  DWORD err = ERROR_SUCCESS;
  // The whole replacement counts as one write, whatever its size. The journal names the temporary
  // file, as the target itself is not written to.
  if (files::NextWriteFails()) err = ERROR_DISK_FULL;
  if (err == ERROR_SUCCESS) files::JournalWrite(tmp);
  const char* p = static_cast<const char*>(data);
  for (size_t off = 0; err == ERROR_SUCCESS && off < size;) {
    ssize_t n = write(fd, p + off, size - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      err = n < 0 ? files::ErrnoToError(errno) : ERROR_DISK_FULL;
    else
      off += static_cast<size_t>(n);
  }
  if (err == ERROR_SUCCESS) {
    const int syncErr = files::SyncFile(fd, tmp, false);
    if (syncErr != 0) err = syncErr == EIO ? ERROR_WRITE_FAULT : files::ErrnoToError(syncErr);
  }
  if (close(fd) != 0 && err == ERROR_SUCCESS) err = ERROR_WRITE_FAULT;
  // Reached with the data synced and the file closed. Renaming earlier could, after a crash, leave
  // the new name on content that had not reached the disk.
  if (err == ERROR_SUCCESS && files::RenameHost(tmp, host, false) != 0) err = files::ErrnoToError(errno);
  if (err != ERROR_SUCCESS) {
    unlink(tmp.c_str());
    return Fail(err);
  }
  files::SyncParentFolder(host);
  return true;
}

namespace {

// True when the regular, writable file at host holds exactly size bytes of data.
bool HostFileHolds(const std::string& host, const void* data, size_t size) {
  struct stat st;
  const int fd = files::OpenRegular(host, O_RDONLY, 0, st);
  if (fd < 0) return false;
  // The size settles most differences without reading. A read-only file counts as different, so
  // that ReplaceFileIfChanged goes on to ReplaceFileAtomically, which refuses it, instead of
  // reporting success.
  bool same = (st.st_mode & S_IWUSR) && static_cast<uint64_t>(st.st_size) == size;
  const char* want = static_cast<const char*>(data);
  char buf[8192];
  for (size_t off = 0; same && off < size;) {
    const ssize_t n = read(fd, buf, std::min(sizeof buf, size - off));
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 bytes means that the file was shortened after its stat; it counts as different,
    // like a read error.
    if (n <= 0 || std::memcmp(buf, want + off, static_cast<size_t>(n)) != 0) same = false;
    else off += static_cast<size_t>(n);
  }
  close(fd);
  return same;
}

}  // namespace

// True with *replaced false means that the file already held the data; nothing was written, synced
// or counted. If the name doesn't resolve, or data is null with a size above 0, the comparison is
// skipped and ReplaceFileAtomically decides, so the errors come from there.
bool ReplaceFileIfChanged(const std::wstring& devicePath, const void* data, size_t size, bool* replaced) {
  if (replaced) *replaced = false;
  std::string host;
  if ((data || size == 0) && DeviceToHost(devicePath, false, host) && HostFileHolds(host, data, size)) return true;
  const bool ok = ReplaceFileAtomically(devicePath, data, size);
  if (replaced) *replaced = ok;
  return ok;
}

}  // namespace platform
