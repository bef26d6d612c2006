/*
 * CVlFile.h — a file of the engine over a C library stream (buffered).
 *
 * Used where many small reads or writes go to one file (shape-data files,
 * engine track files).  Paths are device paths, wide or code page 936.
 * Offsets and lengths are bytes.
 *
 * Threads: one thread at a time per object.
 */
#ifndef SDE_CVLFILE_H
#define SDE_CVLFILE_H

#include <cstdio>

#include "sde/EngineHeap.h"

namespace sde {

class CVlFile : public CMHeapObject {
 public:
  CVlFile() : m_pFile(nullptr) {}
  virtual ~CVlFile();
  CVlFile(const CVlFile&) = delete;
  CVlFile& operator=(const CVlFile&) = delete;

  /* Mode "rb"; non-zero on success.  Any open stream is closed first. */
  int Open(const wchar_t* path);
  int Open(const char* path);
  /* Mode "wb"; non-zero on success. */
  int Create(const wchar_t* path);
  int Create(const char* path);

  /* length one-byte items; the number transferred (0 for length 0 or a null
   * buffer). */
  unsigned long Read(void* buffer, unsigned long length);
  unsigned long Write(const void* buffer, unsigned long length);
  /* Seek from the start to offset, then Read / Write (0 when the seek
   * fails). */
  unsigned long ReadFile(unsigned long offset, void* buffer, unsigned long length);
  unsigned long WriteFile(unsigned long offset, const void* buffer, unsigned long length);
  /* Seek from the start; non-zero on success. */
  int SetCursorTo(unsigned long offset);
  unsigned long GetFilePos();
  /* Size in bytes (seek to the end and back). */
  unsigned long GetFileLength();
  int GetIsOpen() const { return m_pFile != nullptr; }
  void Close();

 private:
  FILE* m_pFile;
};

}  // namespace sde

#endif  // SDE_CVLFILE_H
