/*
 * CDataFileTable.cpp — open data files per slot and block, their mappings,
 * memory copies and mutexes.
 *
 * The mappings are the one place where the record system asks the host's
 * memory API directly (mmap of the open handle, as the engine heap's pools
 * map their arenas): the platform's file layer hands out host handles.
 */
#include "sde/CDataFileTable.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/Files.h"
#include "sde/CDataStream.h"
#include "sde/CMapDataMng.h"
#include "sde/CSDEControler.h"

namespace sde {

// Keeps a file handle, an optional read-only mapping, an optional memory copy and a mutex for each
// slot, once in a global set and once for every block. The current block number decides which set
// a call works on. Seek, Read and GetLength turn to the copy first, then to what the mapping
// recorded, and last to the handle. Callers are expected to lock a slot, open it, read, close and
// unlock, which CDataFileLock does in that order. Opening a file for one block closes the idle
// files of the others.
std::atomic<CDataFileTable*> CDataFileTable::s_pShared{nullptr};
// Attach does not map files longer than this many bytes; they are read through their handle. The
// default equals kMaxPos, so it excludes nothing until lowered.
std::atomic<unsigned> CDataFileTable::s_nMapLimit{0x7FFFFFFFu};

namespace {

// Lengths are kept as int with -1 for unknown, so this is the largest length or position the table
// handles.
const unsigned kMaxPos = 0x7FFFFFFFu;

// Leaves the length at -1, meaning unknown, which differs from 0, a measured empty file. Pointers
// into the mapping die here.
void Unmap(ST_DATAFILE_MAP& m) {
  if (m.pBytes) ::munmap(const_cast<unsigned char*>(m.pBytes), static_cast<size_t>(m.nLength));
  m.pBytes = nullptr;
  m.nLength = -1;
  m.nPos = 0;
}

// Block memory comes raw from the engine heap, so every field is assigned here. The loop goes on
// after a failed mutex so that FreeBlock finds defined pointers in all slots.
bool InitBlock(ST_DATAFILE_BLOCK& b) {
  bool ok = true;
  for (int s = 0; s < kMapDataSlots; ++s) {
    b.pFiles[s] = nullptr;
    b.pCaches[s] = nullptr;
    b.maps[s] = ST_DATAFILE_MAP{nullptr, -1, 0};
    b.pMutexes[s] = new COSMutex();
    if (!b.pMutexes[s] || !b.pMutexes[s]->IsValid()) ok = false;
  }
  return ok;
}

// Takes no lock itself: callers hold the slot's mutex, except on destruction.
void CloseSlot(ST_DATAFILE_BLOCK& b, int s) {
  delete b.pCaches[s];
  b.pCaches[s] = nullptr;
  Unmap(b.maps[s]);
  if (b.pFiles[s]) std::fclose(b.pFiles[s]);
  b.pFiles[s] = nullptr;
}

void FreeBlock(ST_DATAFILE_BLOCK& b) {
  for (int s = 0; s < kMapDataSlots; ++s) {
    CloseSlot(b, s);
    delete b.pMutexes[s];
    b.pMutexes[s] = nullptr;
  }
}

}  // namespace

// A failed mutex or allocation clears m_bValid; Entry then returns null for every slot, and the
// other calls fail through it.
CDataFileTable::CDataFileTable() : m_nBlock(-1), m_pBlocks(nullptr), m_bValid(true) {
  if (!InitBlock(m_global)) m_bValid = false;
  m_pBlocks = static_cast<ST_DATAFILE_BLOCK*>(EngineHeapAlloc(sizeof(ST_DATAFILE_BLOCK) * kBlockCount));
  if (!m_pBlocks) {
    m_bValid = false;
    return;
  }
  for (int i = 0; i < kBlockCount; ++i)
    if (!InitBlock(m_pBlocks[i])) m_bValid = false;
}

// The shared pointer is cleared first, and only if it names this table. No thread may still hold a
// slot, since FreeBlock deletes the mutexes without taking them.
CDataFileTable::~CDataFileTable() {
  if (GetShared() == this) SetShared(nullptr);
  FreeBlock(m_global);
  if (m_pBlocks) {
    for (int i = 0; i < kBlockCount; ++i) FreeBlock(m_pBlocks[i]);
    EngineHeapFree(m_pBlocks);
  }
}

// Both -1 and -2 select the global set; they differ in PathOf, where only -1 uses the path table.
// The number is shared by all threads using the table.
BOOL CDataFileTable::SetCurrentBlock(int block) {
  if (block < -2 || block >= kBlockCount) return FALSE;
  m_nBlock.store(block);
  return TRUE;
}

// Picks the set for a slot: block 3 gives m_pBlocks[3], a negative block gives the global set, and
// kGlobalSlot lives in the global set whatever the block.
ST_DATAFILE_BLOCK* CDataFileTable::Entry(int slot, int block) {
  if (block == kCurrent) block = m_nBlock.load();
  if (!m_bValid || slot < 0 || slot >= kMapDataSlots || block < -2 || block >= kBlockCount) return nullptr;
  if (block < 0 || slot == kGlobalSlot) return &m_global;
  return &m_pBlocks[block];
}

const char* CDataFileTable::PathOf(int block, int slot) const {
  CSDEControler* control = CSDEControler::GetSDEControl();
  if (!control) return nullptr;
  if (block == -1) {
    const CMapPathTable* paths = static_cast<CMapPathTable*>(control->GetSysTool(EN_TOOL_PATHTABLE));
    return paths ? paths->GetPath(slot) : nullptr;
  }
  const CMapDataMng* mng = static_cast<CMapDataMng*>(control->GetSysTool(EN_TOOL_MAPDATA));
  return mng ? mng->GetMapPath(block, slot) : nullptr;
}

// Passing -1 matches no index, so every block is covered; CloseIdleFiles relies on that.
void CDataFileTable::CloseOtherBlocks(int block) {
  for (int i = 0; i < kBlockCount; ++i) {
    if (i == block) continue;
    ST_DATAFILE_BLOCK& b = m_pBlocks[i];
    for (int s = 0; s < kMapDataSlots; ++s) {
      if (!b.pFiles[s] && !b.pCaches[s]) continue;
      // A slot whose mutex is held has a reader: its file stays open.
      if (!b.pMutexes[s]->LockWait(0)) continue;
      CloseSlot(b, s);
      b.pMutexes[s]->Unlock();
    }
  }
}

void CDataFileTable::CloseIdleFiles() {
  if (!m_bValid) return;
  for (int s = 0; s < kMapDataSlots; ++s) {
    if (!m_global.pMutexes[s] || !m_global.pMutexes[s]->LockWait(0)) continue;
    CloseSlot(m_global, s);
    m_global.pMutexes[s]->Unlock();
  }
  if (m_pBlocks) CloseOtherBlocks(-1);
}

// Ends in one of three states: length unknown, length known but not mapped, or mapped with the
// position at 0. The old mapping goes first, so an early return never leaves stale bytes.
void CDataFileTable::Attach(ST_DATAFILE_BLOCK& b, int slot) {
  ST_DATAFILE_MAP& m = b.maps[slot];
  Unmap(m);
  FILE* f = b.pFiles[slot];
  struct stat st;
  // A file the host cannot measure, or longer than offsets go, keeps its
  // length unknown: GetLength asks the handle, as for any unmapped file.
  if (!f || ::fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
      st.st_size > static_cast<off_t>(kMaxPos))
    return;
  m.nLength = static_cast<int>(st.st_size);
  // mmap refuses a length of 0, so an empty file keeps only its known length.
  if (m.nLength == 0 || static_cast<unsigned>(m.nLength) > s_nMapLimit.load()) return;
  void* bytes = ::mmap(nullptr, static_cast<size_t>(m.nLength), PROT_READ, MAP_SHARED, fileno(f), 0);
  if (bytes == MAP_FAILED) {
    // Not a failure for the caller: the length stays recorded and Read falls back to fread.
    std::fprintf(stderr, "data files: slot %d (%d bytes) could not be mapped (%s); read through its handle\n", slot,
                 m.nLength, std::strerror(errno));
    return;
  }
  m.pBytes = static_cast<const unsigned char*>(bytes);
}

// Touching mapped pages beyond the end of a file that has shrunk raises SIGBUS, so a changed size
// forces a new mapping. That also resets the position to 0 and invalidates pointers from View.
void CDataFileTable::Refresh(ST_DATAFILE_BLOCK& b, int slot) {
  const ST_DATAFILE_MAP& m = b.maps[slot];
  struct stat st;
  if (m.nLength < 0 || !b.pFiles[slot] || ::fstat(fileno(b.pFiles[slot]), &st) != 0) return;
  if (st.st_size != static_cast<off_t>(m.nLength)) Attach(b, slot);
}

// A file already open keeps its position unless Refresh has to map it again.
BOOL CDataFileTable::OpenFile(int slot) {
  ST_DATAFILE_BLOCK* e = Entry(slot);
  if (!e) return FALSE;
  int block = m_nBlock.load();
  if (block >= 0 && slot != kGlobalSlot) CloseOtherBlocks(block);
  if (e->pFiles[slot]) {
    Refresh(*e, slot);
    return TRUE;
  }
  const char* path = PathOf(block, slot);
  if (!path) return FALSE;
  e->pFiles[slot] = platform::DeviceFopen(path, "rb");
  if (!e->pFiles[slot]) return FALSE;
  Attach(*e, slot);
  return TRUE;
}

// Only block -1 really replaces an open file; for other blocks an open handle counts as success.
// The new handle is opened before the old one is closed, so a failed open leaves the slot as it
// was.
BOOL CDataFileTable::ReopenFile(int slot) {
  ST_DATAFILE_BLOCK* e = Entry(slot);
  if (!e) return FALSE;
  int block = m_nBlock.load();
  if (block != -1 && e->pFiles[slot]) return TRUE;
  const char* path = PathOf(block, slot);
  if (!path) return FALSE;
  FILE* f = platform::DeviceFopen(path, "rb");
  if (!f) return FALSE;
  if (e->pFiles[slot]) std::fclose(e->pFiles[slot]);
  e->pFiles[slot] = f;
  Attach(*e, slot);
  return TRUE;
}

// A memory copy survives this, and Seek and Read go on serving it until ReleaseCache. Closing a
// slot that is not open also returns TRUE.
BOOL CDataFileTable::CloseFile(int slot) {
  ST_DATAFILE_BLOCK* e = Entry(slot);
  if (e && e->pFiles[slot]) {
    Unmap(e->maps[slot]);
    std::fclose(e->pFiles[slot]);
    e->pFiles[slot] = nullptr;
  }
  return TRUE;
}

BOOL CDataFileTable::Lock(int slot, int block) {
  ST_DATAFILE_BLOCK* e = Entry(slot, block);
  return e && e->pMutexes[slot]->Lock() ? TRUE : FALSE;
}

// The block is resolved afresh here, so with the default argument the current block must not
// change between Lock and Unlock, or a different mutex is released.
BOOL CDataFileTable::Unlock(int slot, int block) {
  ST_DATAFILE_BLOCK* e = Entry(slot, block);
  return e && e->pMutexes[slot]->Unlock() ? TRUE : FALSE;
}

BOOL CDataFileTable::Seek(int slot, unsigned pos) {
  ST_DATAFILE_BLOCK* e = Entry(slot);
  if (!e) return FALSE;
  if (e->pCaches[slot]) return e->pCaches[slot]->Seek(pos);
  if (!e->pFiles[slot] || pos > kMaxPos) return FALSE;
  ST_DATAFILE_MAP& m = e->maps[slot];
  if (m.pBytes) {
    // As on the handle: any position the offsets can name; reads check it.
    m.nPos = pos;
    return TRUE;
  }
  // A failed seek is tried once more after ReopenFile, which gives a fresh handle only for block
  // -1.
  if (std::fseek(e->pFiles[slot], static_cast<long>(pos), SEEK_SET) == 0) return TRUE;
  if (!ReopenFile(slot) || !e->pFiles[slot]) return FALSE;
  return std::fseek(e->pFiles[slot], static_cast<long>(pos), SEEK_SET) == 0 ? TRUE : FALSE;
}

BOOL CDataFileTable::Read(int slot, void* dst, unsigned n) {
  ST_DATAFILE_BLOCK* e = Entry(slot);
  if (!e || !dst) return FALSE;
  if (e->pCaches[slot]) return e->pCaches[slot]->Read(dst, n);
  if (!e->pFiles[slot]) return FALSE;
  ST_DATAFILE_MAP& m = e->maps[slot];
  if (m.pBytes) {
    if (n == 0) return TRUE;
    const unsigned length = static_cast<unsigned>(m.nLength);
    // Comparing n with the bytes left avoids the overflow of nPos + n. With length 100 and
    // position 90, a read of 20 exceeds the 10 left: it fails and the position becomes 100.
    if (m.nPos >= length || n > length - m.nPos) {
      // A short read fails and leaves the position at the end, as fread does.
      if (m.nPos < length) m.nPos = length;
      return FALSE;
    }
    std::memcpy(dst, m.pBytes + m.nPos, n);
    m.nPos += n;
    return TRUE;
  }
  return std::fread(dst, 1, n, e->pFiles[slot]) == n ? TRUE : FALSE;
}

// Returns 0 when no file is open and -1 when the slot is invalid or measuring fails.
int CDataFileTable::GetLength(int slot) {
  ST_DATAFILE_BLOCK* e = Entry(slot);
  if (!e) return -1;
  if (e->pCaches[slot]) return e->pCaches[slot]->GetSize();
  if (!e->pFiles[slot]) return 0;
  if (e->maps[slot].nLength >= 0) return e->maps[slot].nLength;
  // With no recorded length the handle is measured by seeking to its end, and the old position is
  // restored so that a following Read is not disturbed.
  long old = std::ftell(e->pFiles[slot]);
  if (old < 0) {
    if (!ReopenFile(slot)) return -1;
    old = std::ftell(e->pFiles[slot]);
    if (old < 0) return -1;
  }
  if (std::fseek(e->pFiles[slot], 0, SEEK_END) != 0) return -1;
  long end = std::ftell(e->pFiles[slot]);
  if (std::fseek(e->pFiles[slot], old, SEEK_SET) != 0 || end < 0 || end > 0x7FFFFFFFL) return -1;
  return static_cast<int>(end);
}

// The table keeps ownership. While the slot is mapped or copied, Seek and Read do not move this
// handle, so its own position says nothing about theirs.
FILE* CDataFileTable::GetHandle(int slot) {
  ST_DATAFILE_BLOCK* e = Entry(slot);
  return e ? e->pFiles[slot] : nullptr;
}

// The pointer lasts until the copy is released or the file is closed or mapped again. Null means
// either that the bytes are not in memory or that the range does not fit: of 100 bytes, offset 90
// allows n = 10 but not 11.
const unsigned char* CDataFileTable::View(int slot, unsigned offset, unsigned n) {
  ST_DATAFILE_BLOCK* e = Entry(slot);
  if (!e || n == 0) return nullptr;
  const unsigned char* bytes = nullptr;
  unsigned length = 0;
  if (CDataStream* copy = e->pCaches[slot]) {
    const int size = copy->GetSize();
    bytes = copy->GetBuffer();
    length = size > 0 ? static_cast<unsigned>(size) : 0;
  } else if (e->pFiles[slot] && e->maps[slot].pBytes) {
    bytes = e->maps[slot].pBytes;
    length = static_cast<unsigned>(e->maps[slot].nLength);
  }
  if (!bytes || offset > length || n > length - offset) return nullptr;
  return bytes + offset;
}

BOOL CDataFileTable::IsMapped(int slot) {
  ST_DATAFILE_BLOCK* e = Entry(slot);
  return e && e->pFiles[slot] && e->maps[slot].pBytes ? TRUE : FALSE;
}

// An existing copy is accepted whatever the limit. The copy is stored in the slot only once it is
// completely filled, so readers never get a partial one.
BOOL CDataFileTable::CacheFile(int slot, unsigned limit) {
  ST_DATAFILE_BLOCK* e = Entry(slot);
  if (!e) return FALSE;
  if (e->pCaches[slot]) return TRUE;
  int length = GetLength(slot);
  if (length < 0 || static_cast<unsigned>(length) > limit || !e->pFiles[slot]) return FALSE;
  const unsigned char* mapped = e->maps[slot].pBytes;
  // Without a mapping the copy is read through the handle, which must start at 0 and is left at
  // the end.
  if (!mapped && std::fseek(e->pFiles[slot], 0, SEEK_SET) != 0) return FALSE;
  CMemDataStream* copy = new CMemDataStream();
  if (!copy) return FALSE;
  if (!copy->Create(static_cast<unsigned>(length))) {
    delete copy;
    return FALSE;
  }
  if (mapped) {
    std::memcpy(copy->GetBuffer(), mapped, static_cast<size_t>(length));
  } else if (std::fread(copy->GetBuffer(), 1, static_cast<size_t>(length), e->pFiles[slot]) !=
             static_cast<size_t>(length)) {
    delete copy;
    return FALSE;
  }
  e->pCaches[slot] = copy;
  return TRUE;
}

BOOL CDataFileTable::ReleaseCache(int slot) {
  ST_DATAFILE_BLOCK* e = Entry(slot);
  if (e) {
    delete e->pCaches[slot];
    e->pCaches[slot] = nullptr;
  }
  return TRUE;
}

// The file is opened only under the mutex. The lock can be held while the open failed, so
// m_bLocked and m_bOpen are kept apart.
CDataFileLock::CDataFileLock(CDataFileTable* table, int slot)
    : m_pTable(table), m_nSlot(slot), m_bLocked(FALSE), m_bOpen(FALSE) {
  if (!m_pTable) return;
  m_bLocked = m_pTable->Lock(slot);
  if (m_bLocked) m_bOpen = m_pTable->OpenFile(slot);
}

// The mutex is released last, so the next holder finds the slot fully closed. All three calls use
// the current block, which must still be the one the constructor saw.
CDataFileLock::~CDataFileLock() {
  if (!m_bLocked) return;
  m_pTable->ReleaseCache(m_nSlot);
  m_pTable->CloseFile(m_nSlot);
  m_pTable->Unlock(m_nSlot);
}

}  // namespace sde
