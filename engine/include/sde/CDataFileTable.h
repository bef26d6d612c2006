/*
 * CDataFileTable.h — the process-wide cache of open data files of the
 * record system: per data-file slot (0..53) and block, a file handle, an
 * optional whole-file memory copy and a mutex.
 *
 * Blocks: −1 national map mode (paths from tool 8), −2 base-map mode and
 * 0..99 the block maps (paths from tool 5's rows).  Every operation acts on
 * a slot of the current block; the current block is −1 until it is set.
 * Blocks outside −2..99 and slots outside 0..53 are refused by every
 * operation.  Slot 32 is kept in the global set in every block.
 *
 * OpenFile in block map n closes the other blocks' files to keep the
 * number of open handles small, but only the slots whose mutex it can take
 * at once: a slot in use by a reader stays open.
 *
 * Reads: a file is mapped into memory read-only when it opens (files
 * above the map limit, and files the host cannot map, are read through
 * their handle; a failed mapping is reported on stderr).  Seek and Read of
 * a mapped slot copy from the mapping at the slot's own position, without
 * a system call; View gives the bytes in place.  Every access is bounded
 * by the file's length as last measured: nothing is read outside the
 * mapping.  The length is measured when the file opens and again at every
 * OpenFile of the open slot (one fstat), which maps the file anew when its
 * length changed; so a file replaced in place between two uses of its slot
 * is read as it is now, but it must not shrink while a user holds the slot
 * (the map set is read-only while the program runs; a mapped file cut
 * under its reader would fault on access).
 *
 * Threads: the slot mutexes serialise the users of one slot of one block
 * (a record table holds its slot's mutex from Open to Close).  A mapping
 * lives as long as its file is open; it is made and removed only by the
 * holder of the slot's mutex (or by the closing of idle slots, which takes
 * the mutex first), so bytes from View stay valid while the caller holds
 * the slot.  Mapped pages are never written.
 */
#ifndef SDE_CDATAFILETABLE_H
#define SDE_CDATAFILETABLE_H
#include <atomic>
#include <cstdio>

#include "platform/Types.h"
#include "sde/CMapPathTable.h"
#include "sde/COSMutex.h"
#include "sde/EngineHeap.h"

namespace sde {

class CDataStream;

/* A file's bytes mapped for reading, its length when it was opened and
 * the read position of the mapping. */
struct ST_DATAFILE_MAP {
  const unsigned char* pBytes;  // null: not mapped
  int nLength;                  // −1: not known (taken from the handle)
  unsigned nPos;
};

struct ST_DATAFILE_BLOCK {
  FILE* pFiles[kMapDataSlots];
  CDataStream* pCaches[kMapDataSlots];
  COSMutex* pMutexes[kMapDataSlots];
  ST_DATAFILE_MAP maps[kMapDataSlots];
};

class CDataFileTable : public CMHeapObject {
 public:
  static const int kBlockCount = 100;
  /* Slot kept in the global set whatever the block. */
  static const int kGlobalSlot = 32;
  static const int kCurrent = 1000;

  CDataFileTable();
  ~CDataFileTable();
  CDataFileTable(const CDataFileTable&) = delete;
  CDataFileTable& operator=(const CDataFileTable&) = delete;

  /* False when a mutex could not be made. */
  bool IsValid() const { return m_bValid; }

  /* Sets the current block; FALSE (unchanged) outside −2..99. */
  BOOL SetCurrentBlock(int block);
  int GetCurrentBlock() const { return m_nBlock.load(); }

  BOOL OpenFile(int slot);
  BOOL ReopenFile(int slot);
  BOOL CloseFile(int slot);
  /* The slot's mutex in the current block, or in `block` when it is given
   * (a record table unlocks the block it locked, whatever is current). */
  BOOL Lock(int slot, int block = kCurrent);
  BOOL Unlock(int slot, int block = kCurrent);
  BOOL Seek(int slot, unsigned pos);
  BOOL Read(int slot, void* dst, unsigned n);
  /* Length in bytes (the file's when it was opened); 0 without a handle,
   * −1 when it cannot be found. */
  int GetLength(int slot);
  /* The host handle.  Reads of a mapped slot do not move its position. */
  FILE* GetHandle(int slot);
  /* The n bytes at offset of the slot's memory copy or mapping, in place;
   * null when the slot has neither or the bytes are not all in it (n = 0
   * included).  Valid while the caller holds the slot and keeps its copy. */
  const unsigned char* View(int slot, unsigned offset, unsigned n);
  /* TRUE when the slot's file is mapped. */
  BOOL IsMapped(int slot);
  /* Files longer than `bytes` open without a mapping (read through their
   * handle); 0 maps none.  Applies to files opened afterwards. */
  static void SetMapLimit(unsigned bytes) { s_nMapLimit.store(bytes); }
  static unsigned GetMapLimit() { return s_nMapLimit.load(); }
  /* Keeps a memory copy of the whole file when it is at most `limit`
   * bytes; reads of the slot then come from the copy. */
  BOOL CacheFile(int slot, unsigned limit);
  BOOL ReleaseCache(int slot);
  /* Closes the files and memory copies of every block whose slot is not in
   * use (its mutex can be taken at once). */
  void CloseIdleFiles();

  /* The table the file-backed streams and record tables read through. */
  static CDataFileTable* GetShared() { return s_pShared.load(); }
  static void SetShared(CDataFileTable* table) { s_pShared.store(table); }

 private:
  /* The entry a slot of the current block lives in, or null when the
   * block or slot is outside the model. */
  ST_DATAFILE_BLOCK* Entry(int slot, int block = kCurrent);
  /* Takes the length of the slot's new handle and maps it. */
  static void Attach(ST_DATAFILE_BLOCK& b, int slot);
  /* Attaches the open handle again when its file's length changed. */
  static void Refresh(ST_DATAFILE_BLOCK& b, int slot);
  const char* PathOf(int block, int slot) const;
  void CloseOtherBlocks(int block);

  ST_DATAFILE_BLOCK m_global;
  std::atomic<int> m_nBlock;
  ST_DATAFILE_BLOCK* m_pBlocks;
  bool m_bValid;

  static std::atomic<CDataFileTable*> s_pShared;
  static std::atomic<unsigned> s_nMapLimit;
};

/* Holds a slot locked and open for a scope; at the end releases its cache,
 * closes it and unlocks it. */
class CDataFileLock {
 public:
  CDataFileLock(CDataFileTable* table, int slot);
  ~CDataFileLock();
  CDataFileLock(const CDataFileLock&) = delete;
  CDataFileLock& operator=(const CDataFileLock&) = delete;
  /* TRUE when the slot was locked and opened. */
  BOOL IsOpen() const { return m_bOpen; }

 private:
  CDataFileTable* m_pTable;
  int m_nSlot;
  BOOL m_bLocked;
  BOOL m_bOpen;
};

}  // namespace sde

#endif  // SDE_CDATAFILETABLE_H
