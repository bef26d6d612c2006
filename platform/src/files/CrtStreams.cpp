// The C run-time's file streams by device path.  Streams opened while write
// faults are armed go through a small cookie layer so that the tests of
// writers see the n-th buffer flush fail like a full disk.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "FileInternal.h"
#include "platform/Cp936.h"
#include "platform/DevicePath.h"
#include "platform/Files.h"
#include "platform/Kernel.h"

namespace platform {
namespace {

struct CookieFile {
  int fd;
};

ssize_t CookieRead(void* c, char* buf, size_t size) {
  ssize_t n;
  do n = read(static_cast<CookieFile*>(c)->fd, buf, size);
  while (n < 0 && errno == EINTR);
  return n;
}

ssize_t CookieWrite(void* c, const char* buf, size_t size) {
  if (files::NextWriteFails()) {
    errno = ENOSPC;
    return -1;
  }
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(static_cast<CookieFile*>(c)->fd, buf + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;  // stdio then reports the error; nothing counts as written in full
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

int CookieSeek(void* c, off64_t* pos, int whence) {
  off64_t r = lseek64(static_cast<CookieFile*>(c)->fd, *pos, whence);
  if (r < 0) return -1;
  *pos = r;
  return 0;
}

int CookieClose(void* c) {
  auto* f = static_cast<CookieFile*>(c);
  int rc = close(f->fd);
  delete f;
  return rc;
}

// Parses an fopen mode ("rb+", "wt, ccs=UTF-8" …) into open(2) flags and the
// plain mode stdio needs; false for a mode without r, w or a.
bool ParseMode(const std::string& mode, int& flags, std::string& plain) {
  size_t end = mode.find(',');
  std::string m = mode.substr(0, end);
  bool plus = m.find('+') != std::string::npos;
  bool excl = m.find('x') != std::string::npos;
  switch (m.empty() ? 0 : m[0]) {
    case 'r':
      flags = plus ? O_RDWR : O_RDONLY;
      break;
    case 'w':
      flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
      break;
    case 'a':
      flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
      break;
    default:
      return false;
  }
  if (excl && m[0] == 'w') flags |= O_EXCL;
  plain = std::string(1, m[0]) + (plus ? "+" : "");
  return true;
}

FILE* OpenStream(const std::wstring& devicePath, const std::string& mode) {
  int flags;
  std::string plain;
  if (!ParseMode(mode, flags, plain)) {
    errno = EINVAL;
    return nullptr;
  }
  std::string host;
  DWORD err = ResolveDevicePath(devicePath, (flags & O_CREAT) != 0, host);
  if (err != ERROR_SUCCESS) {
    SetLastError(err);
    errno = files::ErrorToErrno(err);
    return nullptr;
  }
  // Truncation waits until the read-only check has passed.
  // Regular files only, opened without waiting on a named pipe.
  struct stat st;
  int fd = files::OpenRegular(host, flags & ~O_TRUNC, 0666, st);
  if (fd < 0) {
    int e = errno == ELOOP || errno == ENXIO ? EACCES : errno;
    SetLastError(files::ErrnoToError(e));
    errno = e;
    return nullptr;
  }
  if ((flags & (O_WRONLY | O_RDWR)) && !(st.st_mode & S_IWUSR)) {
    int e = EACCES;
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    errno = e;
    return nullptr;
  }
  if ((flags & O_TRUNC) && ftruncate(fd, 0) != 0) {
    int e = errno;
    close(fd);
    SetLastError(files::ErrnoToError(e));
    errno = e;
    return nullptr;
  }
  FILE* f;
  if (files::WriteFaultsArmed() && (flags & (O_WRONLY | O_RDWR))) {
    auto* cookie = new CookieFile{fd};
    cookie_io_functions_t io = {CookieRead, CookieWrite, CookieSeek, CookieClose};
    f = fopencookie(cookie, plain.c_str(), io);
    if (!f) delete cookie;
  } else {
    f = fdopen(fd, plain.c_str());
  }
  if (!f) {
    int e = errno;
    close(fd);
    errno = e;
    return nullptr;
  }
  return f;
}

}  // namespace

FILE* DeviceFopen(const char* cp936Path, const char* mode) {
  if (!cp936Path || !mode) {
    errno = EINVAL;
    return nullptr;
  }
  return OpenStream(Cp936ToWide(cp936Path), mode);
}

}  // namespace platform

using namespace platform;

FILE* _wfopen(const wchar_t* devicePath, const wchar_t* mode) {
  if (!devicePath || !mode) {
    errno = EINVAL;
    return nullptr;
  }
  return OpenStream(devicePath, WideToUtf8(mode));
}

namespace {
int CrtResult(BOOL ok) {
  if (ok) return 0;
  errno = files::ErrorToErrno(GetLastError());
  return -1;
}
}  // namespace

int _wremove(const wchar_t* devicePath) { return CrtResult(DeleteFile(devicePath)); }

int _wrename(const wchar_t* oldPath, const wchar_t* newPath) { return CrtResult(MoveFile(oldPath, newPath)); }

int _wmkdir(const wchar_t* devicePath) { return CrtResult(CreateDirectory(devicePath, nullptr)); }
