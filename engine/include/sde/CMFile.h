/*
 * CMFile.h — a file of the engine over a platform file handle, opened
 * exclusively (no other opener may share it while it is open).
 *
 * Map-data loaders, the ini reader and the track store read and write
 * through it.  Paths are device paths, wide or code page 936 (at most 259
 * characters; longer ones are refused).  Offsets and lengths are bytes.
 *
 * Threads: one thread at a time per object.
 */
#ifndef SDE_CMFILE_H
#define SDE_CMFILE_H

#include "sde/EngineHeap.h"

namespace sde {

class CMFile : public CMHeapObject {
 public:
  CMFile() : m_hFile(kNoFile) {}
  /* Closes the file. */
  virtual ~CMFile();
  /* Copies the handle; the engine never copies an open file. */
  CMFile(const CMFile&) = default;
  CMFile& operator=(const CMFile&) = default;

  /* Opens an existing file for reading; non-zero on success.  Any open file
   * is closed first. */
  int Open(const wchar_t* path);
  int Open(const char* path);
  /* Opens an existing map data file for reading beside other readers of
   * it: the display loaders keep their files open while the search reads
   * the same display file's breadth index and districts.  Only openers
   * that share reading meet; a plain Open of the file still fails. */
  int OpenSharedRead(const wchar_t* path);
  int OpenSharedRead(const char* path);
  /* Creates or truncates a file for writing; non-zero on success. */
  int Create(const wchar_t* path);
  int Create(const char* path);

  /* Up to length bytes at the current position; the count read (0 at once
   * for length 0 or a null buffer). */
  unsigned long Read(void* buffer, unsigned long length);
  /* The count written (0 for length 0 or a null buffer). */
  unsigned long Write(const void* buffer, unsigned long length);
  /* Move to the absolute offset, then Read / Write. */
  unsigned long ReadFile(unsigned long offset, void* buffer, unsigned long length);
  unsigned long WriteFile(unsigned long offset, const void* buffer, unsigned long length);

  /* Absolute position; always 1. */
  int SetCursorTo(unsigned long offset);
  int SetCursorTo(unsigned long low, long high);
  unsigned long GetFilePos();
  /* Size in bytes; the position stays. */
  unsigned long GetFileLength();
  int GetIsOpen() const { return m_hFile != kNoFile; }
  void Close();

 private:
  static void* const kNoFile;
  void* m_hFile;
};

}  // namespace sde

#endif  // SDE_CMFILE_H
