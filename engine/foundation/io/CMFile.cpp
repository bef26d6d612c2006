/*
 * CMFile.cpp — see sde/CMFile.h.
 */
#include "sde/CMFile.h"

#include "foundation/io/EnginePath.h"
#include "platform/Files.h"
#include "platform/Kernel.h"

namespace sde {

// Wraps one platform file handle for reading or writing; byte paths are widened first and refused
// if they do not fit. Open, OpenSharedRead and Create first close the handle already held, so an
// object never holds two files and a failed attempt leaves it closed. Read and Write advance the
// handle's file position, while ReadFile and WriteFile set it first and leave it after the bytes
// moved. kNoFile marks the closed state, which Close restores.
void* const CMFile::kNoFile = INVALID_HANDLE_VALUE;

CMFile::~CMFile() { Close(); }

int CMFile::Open(const wchar_t* path) {
  Close();
  if (!path) return 0;
  // Share mode 0: nobody else may open the file while we hold it.
  m_hFile = CreateFile(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return GetIsOpen();
}

int CMFile::Open(const char* path) {
  wchar_t wide[kMaxEnginePath];
  if (!MbPathToWide(path, wide)) {
    Close();
    return 0;
  }
  return Open(wide);
}

// FILE_SHARE_READ admits other handles that also share reading; an Open or Create on the same file
// fails while this one is held.
int CMFile::OpenSharedRead(const wchar_t* path) {
  Close();
  if (!path) return 0;
  m_hFile = CreateFile(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return GetIsOpen();
}

int CMFile::OpenSharedRead(const char* path) {
  wchar_t wide[kMaxEnginePath];
  if (!MbPathToWide(path, wide)) {
    Close();
    return 0;
  }
  return OpenSharedRead(wide);
}

// CREATE_ALWAYS empties a file that already exists. The handle has write access only, so Read on
// it returns 0.
int CMFile::Create(const wchar_t* path) {
  Close();
  if (!path) return 0;
  m_hFile = CreateFile(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  return GetIsOpen();
}

int CMFile::Create(const char* path) {
  wchar_t wide[kMaxEnginePath];
  if (!MbPathToWide(path, wide)) {
    Close();
    return 0;
  }
  return Create(wide);
}

unsigned long CMFile::Read(void* buffer, unsigned long length) {
  if (!buffer || length == 0 || !GetIsOpen()) return 0;
  DWORD done = 0;
  // A failed read gives 0, the same answer as at the end of the file.
  if (!::ReadFile(m_hFile, buffer, static_cast<DWORD>(length), &done, nullptr)) return 0;
  return done;
}

unsigned long CMFile::Write(const void* buffer, unsigned long length) {
  if (!buffer || length == 0 || !GetIsOpen()) return 0;
  DWORD done = 0;
  // A failed write still reports the bytes that reached the file.
  ::WriteFile(m_hFile, buffer, static_cast<DWORD>(length), &done, nullptr);
  return done;
}

unsigned long CMFile::ReadFile(unsigned long offset, void* buffer, unsigned long length) {
  SetCursorTo(offset);
  return Read(buffer, length);
}

unsigned long CMFile::WriteFile(unsigned long offset, const void* buffer, unsigned long length) {
  SetCursorTo(offset);
  return Write(buffer, length);
}

int CMFile::SetCursorTo(unsigned long offset) {
  // SetFilePointer takes the offset as two 32-bit halves: 0x100000005 becomes high 1 and low 5.
  LONG high = static_cast<LONG>(offset >> 32);
  if (GetIsOpen()) SetFilePointer(m_hFile, static_cast<LONG>(offset & 0xFFFFFFFFu), &high, FILE_BEGIN);
  return 1;
}

int CMFile::SetCursorTo(unsigned long low, long high) {
  LONG h = static_cast<LONG>(high);
  if (GetIsOpen()) SetFilePointer(m_hFile, static_cast<LONG>(low & 0xFFFFFFFFu), &h, FILE_BEGIN);
  return 1;
}

unsigned long CMFile::GetFilePos() {
  if (!GetIsOpen()) return 0;
  LONG high = 0;
  const DWORD low = SetFilePointer(m_hFile, 0, &high, FILE_CURRENT);
  // 0xFFFFFFFF can also be a real low half, so the last error must tell a failure from such a
  // position.
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != 0) return 0;
  return (static_cast<unsigned long>(static_cast<DWORD>(high)) << 32) | low;
}

unsigned long CMFile::GetFileLength() {
  if (!GetIsOpen()) return 0;
  DWORD high = 0;
  const DWORD low = GetFileSize(m_hFile, &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != 0) return 0;
  return (static_cast<unsigned long>(high) << 32) | low;
}

void CMFile::Close() {
  if (GetIsOpen()) CloseHandle(m_hFile);
  m_hFile = kNoFile;
}

}  // namespace sde
