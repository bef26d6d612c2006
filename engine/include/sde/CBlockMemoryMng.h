/*
 * CBlockMemoryMng.h — an arena allocator over one buffer: per-size free
 * lists for small blocks, an ordered free list for large ones, and a reset
 * that frees everything at once.  Route calculation, the display-block pool
 * and the name loaders take their many short-lived blocks from it.
 *
 * Block layout (sizes in bytes, all multiples of 16):
 *
 *   +--------+--------+----------------+---------------------------+
 *   | size   | state  | free-list link | caller's bytes ...        |
 *   | u32    | u32    | (8 bytes)      |                           |
 *   +--------+--------+----------------+---------------------------+
 *   ^ block (16-byte aligned)          ^ pointer handed out
 *
 * The 16-byte header keeps the caller's pointer 16-byte aligned, like every
 * allocator of the engine.  Small requests (up to kMaxSmallRequest bytes)
 * take a size class of 16 × k bytes (k = 1..8, header included); larger
 * ones a block of the request plus the header, rounded up to 16.
 *
 * Invariants:
 *  1. Every block lies in [arena start, carving point) and starts at a
 *     multiple of 16 from the arena start.
 *  2. A live block's state word is kLive, a free one's kFree; Free ignores
 *     anything else, so a double free or a stray pointer never corrupts
 *     the lists.
 *  3. Small free lists hold only blocks of their own class (a small block
 *     of another class is only ever taken from a list, never pushed on a
 *     wrong one).
 *
 * Threads: no lock; one thread at a time.
 */
#ifndef SDE_CBLOCKMEMORYMNG_H
#define SDE_CBLOCKMEMORYMNG_H

#include <cstddef>
#include <cstdint>

#include "sde/IMemoryMng.h"

namespace sde {

class CBlockMemoryMng : public IMemoryMng {
 public:
  static const size_t kHeader = 16;
  static const size_t kSmallClasses = 8;                                     // 16 .. 128
  static const size_t kMaxSmallClass = 16 * kSmallClasses;                   // 128
  static const size_t kMaxSmallRequest = kMaxSmallClass - kHeader;           // 112
  /* A large free block is split only when it exceeds the request by more
   * than this. */
  static const size_t kSplitSlack = 256;

  CBlockMemoryMng();
  ~CBlockMemoryMng() override;

  void Attach(void* buffer, size_t size) override;
  int Create(size_t size) override;
  void Reset() override;
  void* Alloc(size_t size) override;
  void Free(void* block) override;

  /* The block size (header included) a request of `size` bytes takes; 0
   * when no block can be that large. */
  static size_t BlockSizeFor(size_t size);
  /* True when p lies inside the managed buffer. */
  bool Contains(const void* p) const;
  /* Bytes not yet carved from the arena. */
  size_t Uncarved() const { return static_cast<size_t>(m_pEnd - m_pCarve); }

 private:
  struct Block;
  void* AllocSmall(size_t cls);
  void* AllocLarge(size_t size);
  void FreeLarge(Block* block);
  Block* Carve(size_t size);

  unsigned char* m_pOwned;
  size_t m_nOwned;
  void* m_pBuffer;
  size_t m_nBuffer;
  unsigned char* m_pStart;
  unsigned char* m_pEnd;
  unsigned char* m_pCarve;
  Block* m_pLarge;
  Block* m_pSmall[kSmallClasses];
};

}  // namespace sde

#endif  // SDE_CBLOCKMEMORYMNG_H
