/*
 * CMHeapSpace.cpp — the capped memory space of engine heap mode 3.
 */
#include "foundation/memory/CMHeapSpace.h"

#include <sys/mman.h>

#include "foundation/memory/HeapCheck.h"

namespace {

// Manages one address range, committed upward in granules. Chunks lie side by side from m_base to
// m_top, and the committed rest is the top chunk. Each chunk holds its own size and, in prevSize,
// that of its lower neighbour, so ReleaseChunk can merge both ways. AllocLocked looks in the fast
// lists, the bins and the top before it merges or grows; FreeLocked parks small chunks and
// releases larger ones, which may trim the top. Create or CreateIn must succeed before Alloc
// serves anything, and the list and chunk helpers count on m_lock being held once the space is in
// use.
size_t RoundUp(size_t n, size_t unit) { return (n + unit - 1) / unit * unit; }

// The value must not be 0, for which __builtin_clzll is undefined; 1024 gives 10.
int HighBit(size_t v) { return 63 - __builtin_clzll(static_cast<unsigned long long>(v)); }

}  // namespace

// Rounds both sizes up to the granularity, 0 counting as one granule, and lets the larger one set
// the range. With granularity 65536, limit 100000 and initial 0, *initial is 65536 and *reserve
// 131072.
bool CMHeapSpace::Sizes(size_t initialCapacity, size_t footprintLimit, size_t granularity, size_t* initial,
                        size_t* reserve) {
  const size_t page = 4096;
  if (granularity == 0 || granularity % page) return false;
  const size_t limit = footprintLimit ? RoundUp(footprintLimit, granularity) : granularity;
  *initial = RoundUp(initialCapacity ? initialCapacity : granularity, granularity);
  *reserve = limit > *initial ? limit : *initial;
  return true;
}

bool CMHeapSpace::Create(size_t initialCapacity, size_t footprintLimit, size_t granularity,
                         size_t trimThreshold) {
  Destroy();
  size_t initial = 0, reserve = 0;
  if (!Sizes(initialCapacity, footprintLimit, granularity, &initial, &reserve)) return false;
  // Reserves addresses only; Grow makes them usable piece by piece.
  void* base = mmap(nullptr, reserve, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (base == MAP_FAILED) return false;
  if (!Init(static_cast<char*>(base), reserve, initial, granularity, trimThreshold)) {
    munmap(base, reserve);
    return false;
  }
  m_ownsRange = true;
  return true;
}

// Sets the space up inside a range that stays the caller's: Destroy gives back the memory but
// never unmaps it. The committed bytes also count in committedTotal, which several spaces may
// share.
bool CMHeapSpace::CreateIn(char* base, size_t span, size_t initialCapacity, size_t granularity,
                           size_t trimThreshold, std::atomic<size_t>* committedTotal, size_t totalLimit) {
  Destroy();
  const size_t page = 4096;
  if (!base || granularity == 0 || granularity % page || span % granularity) return false;
  const size_t initial = RoundUp(initialCapacity ? initialCapacity : granularity, granularity);
  if (initial > span) return false;
  // Set before Init, whose first Grow already charges the shared total.
  m_committedTotal = committedTotal;
  m_totalLimit = totalLimit;
  if (!Init(base, span, initial, granularity, trimThreshold)) {
    m_committedTotal = nullptr;
    return false;
  }
  m_ownsRange = false;
  return true;
}

bool CMHeapSpace::Init(char* base, size_t reserve, size_t initial, size_t granularity, size_t trimThreshold) {
  m_base = base;
  m_reserved = reserve;
  m_committed = m_committedMost = 0;
  m_granularity = granularity;
  m_trimThreshold = trimThreshold;
  // Top starts as an empty chunk at the base, and Grow gives it the initial bytes.
  SetTop(m_base);
  m_topSize = 0;
  m_inUse = 0;
  if (!Grow(initial)) {
    m_base = nullptr;
    SetTop(nullptr);
    m_reserved = m_topSize = 0;
    return false;
  }
  Chunk* top = At(m_top);
  top->prevSize = 0;
  top->head = m_topSize;
  return true;
}

void CMHeapSpace::Destroy() {
  CMSpinGuard guard(m_lock);
  if (!m_base) return;
  // Also what was trimmed: the range may be mapped again for anything.
  heapcheck::Unpoison(m_base, m_committedMost);
  if (m_ownsRange) {
    munmap(m_base, m_reserved);
  } else {
    // The range stays reserved for its owner, without the memory.
    madvise(m_base, m_committed, MADV_DONTNEED);
    mprotect(m_base, m_committed, PROT_NONE);
  }
  // Trim has already returned what it released, so only the bytes still committed are taken off.
  if (m_committedTotal) m_committedTotal->fetch_sub(m_committed, std::memory_order_relaxed);
  m_committedTotal = nullptr;
  m_ownsRange = false;
  m_base = nullptr;
  SetTop(nullptr);
  m_reserved = m_committed = m_committedMost = m_topSize = m_inUse = 0;
  for (auto& b : m_fast) b = nullptr;
  for (auto& b : m_small) b = nullptr;
  for (auto& b : m_large) b = nullptr;
  m_smallMap = 0;
  for (auto& m : m_largeMap) m = 0;
}

size_t CMHeapSpace::Footprint() const {
  CMSpinGuard guard(m_lock);
  return m_committed;
}

size_t CMHeapSpace::InUseBytes() const {
  CMSpinGuard guard(m_lock);
  return m_inUse;
}

bool CMHeapSpace::Grow(size_t bytes) {
  // Written as a subtraction because m_committed never exceeds m_reserved, while a sum could
  // overflow.
  if (bytes > m_reserved - m_committed) return false;
  // Adds first and tests the result, so two spaces growing at once cannot both pass on the same
  // remaining bytes. Each failure below takes the addition back.
  if (m_committedTotal &&
      m_committedTotal->fetch_add(bytes, std::memory_order_relaxed) + bytes > m_totalLimit) {
    m_committedTotal->fetch_sub(bytes, std::memory_order_relaxed);
    return false;
  }
  char* from = m_base + m_committed;
  if (mprotect(from, bytes, PROT_READ | PROT_WRITE) != 0) {
    if (m_committedTotal) m_committedTotal->fetch_sub(bytes, std::memory_order_relaxed);
    return false;
  }
  m_committed += bytes;
  if (m_committed > m_committedMost) m_committedMost = m_committed;
  m_topSize += bytes;
  // Everything of top past its header is unaddressable until carved.
  heapcheck::Poison(from, bytes);
  // On the first growth m_top equals from, so the poisoning has just covered the header of top.
  heapcheck::Unpoison(m_top, kHeader);
  return true;
}

// Returns whole granules from the end of top but keeps at least one granule and kMinChunk, so
// top's header stays committed. With kMinChunk 32, granularity 65536, threshold 131072 and a top
// of 300000, it releases 196608 and leaves 103392.
void CMHeapSpace::Trim() {
  if (m_topSize <= m_trimThreshold + kMinChunk) return;
  const size_t keep = kMinChunk + m_granularity;
  if (m_topSize <= keep) return;
  const size_t release = (m_topSize - keep) / m_granularity * m_granularity;
  if (release == 0) return;
  char* from = m_base + m_committed - release;
  madvise(from, release, MADV_DONTNEED);
  // If this fails, the bytes stay accessible and counted; only their contents are gone, and top
  // holds nothing there.
  if (mprotect(from, release, PROT_NONE) != 0) return;
  m_committed -= release;
  if (m_committedTotal) m_committedTotal->fetch_sub(release, std::memory_order_relaxed);
  m_topSize -= release;
  At(m_top)->head = m_topSize;
}

// Four bins for each power of two: 1024, 1280, 1536 and 1792 start bins 0 to 3, and 2048 starts
// bin 4. Sizes below 1024 would give a negative index; very large ones share the last bin.
int CMHeapSpace::LargeIndex(size_t size) {
  const int lg = HighBit(size);
  const int index = (lg - 10) * 4 + static_cast<int>((size >> (lg - 2)) & 3);
  return index < kLargeBins ? index : kLargeBins - 1;
}

// Pushes a free chunk on the bin for its size and sets the map bit. The size must equal the one in
// the chunk's head, from which Unlink finds the bin again.
void CMHeapSpace::Insert(Chunk* c, size_t size) {
  Chunk** bin;
  if (size < kSmallLimit) {
    const int i = static_cast<int>(size >> 4);
    bin = &m_small[i];
    m_smallMap |= 1ull << i;
  } else {
    const int i = LargeIndex(size);
    bin = &m_large[i];
    m_largeMap[i / 64] |= 1ull << (i % 64);
  }
  c->bk = nullptr;
  c->fd = *bin;
  if (*bin) (*bin)->bk = c;
  *bin = c;
}

// Must run before the chunk's head changes, since the size in it names the bin. A chunk without bk
// is the first of its bin, and the map bit is cleared when it was also the last.
void CMHeapSpace::Unlink(Chunk* c) {
  const size_t size = SizeOf(c);
  if (c->fd) c->fd->bk = c->bk;
  if (c->bk) {
    c->bk->fd = c->fd;
    return;
  }
  if (size < kSmallLimit) {
    const int i = static_cast<int>(size >> 4);
    m_small[i] = c->fd;
    if (!c->fd) m_smallMap &= ~(1ull << i);
  } else {
    const int i = LargeIndex(size);
    m_large[i] = c->fd;
    if (!c->fd) m_largeMap[i / 64] &= ~(1ull << (i % 64));
  }
}

CMHeapSpace::Chunk* CMHeapSpace::TakeFromBins(size_t size) {
  if (size < kSmallLimit) {
    // Exact class first, then the smallest larger small class.
    const int i = static_cast<int>(size >> 4);
    // For 64 bytes i is 4: the mask drops bits 0 to 3, and the lowest bit left is the closest fit.
    const uint64_t candidates = m_smallMap & (~0ull << i);
    if (candidates) {
      Chunk* c = m_small[__builtin_ctzll(candidates)];
      Unlink(c);
      return c;
    }
  }
  // A small request that reaches this point starts at large bin 0, where any chunk is big enough.
  const int start = size < kSmallLimit ? 0 : LargeIndex(size);
  // Best fit inside the request's own bin.
  if (m_largeMap[start / 64] & (1ull << (start % 64))) {
    Chunk* best = nullptr;
    for (Chunk* c = m_large[start]; c; c = c->fd) {
      const size_t s = SizeOf(c);
      if (s >= size && (!best || s < SizeOf(best))) {
        best = c;
        if (s == size) break;
      }
    }
    if (best) {
      Unlink(best);
      return best;
    }
  }
  // Any chunk of a higher bin is large enough.
  for (int word = (start + 1) / 64; word < kLargeBins / 64; ++word) {
    uint64_t bits = m_largeMap[word];
    // Only the first word needs the mask: start 5 leaves bits 6 to 63.
    if (word == (start + 1) / 64) bits &= ~0ull << ((start + 1) % 64);
    if (bits) {
      Chunk* c = m_large[word * 64 + __builtin_ctzll(bits)];
      Unlink(c);
      return c;
    }
  }
  return nullptr;
}

// Marks the chunk in use and returns the spare end to the bins if it can form a chunk. Otherwise
// the block keeps it: 80 bytes from a chunk of 96 leave 16, below kMinChunk, so the block stays at
// 96.
void CMHeapSpace::Split(Chunk* c, size_t size) {
  const size_t whole = SizeOf(c);
  if (whole - size >= kMinChunk) {
    char* rest = reinterpret_cast<char*>(c) + size;
    heapcheck::Unpoison(rest, kMinChunk);
    Chunk* r = At(rest);
    r->prevSize = size;
    r->head = whole - size;
    // The chunk above now has the remainder as its lower neighbour. One is always there, as top
    // ends the row.
    At(rest + (whole - size))->prevSize = whole - size;
    Insert(r, whole - size);
    heapcheck::Poison(rest + kMinChunk, whole - size - kMinChunk);
    c->head = size;
  }
  c->head |= kInUse;
}

// Carves from the bottom of top and always leaves kMinChunk there for the next header. With
// kMinChunk 32, a top of 992 and a size of 2000, 1040 bytes are missing, so it grows by one
// granule.
CMHeapSpace::Chunk* CMHeapSpace::TakeFromTop(size_t size, bool mayGrow) {
  if (m_topSize < size + kMinChunk &&
      (!mayGrow || !Grow(RoundUp(size + kMinChunk - m_topSize, m_granularity))))
    return nullptr;
  Chunk* c = At(m_top);
  c->head = size | kInUse;
  SetTop(m_top + size);
  m_topSize -= size;
  heapcheck::Unpoison(m_top, kHeader);
  Chunk* top = At(m_top);
  top->prevSize = size;
  top->head = m_topSize;
  return c;
}

// Merging comes before growing, so the footprint rises only when the memory already committed
// cannot serve the request. Merged chunks may also have joined top, and the last step tries that
// before it commits more.
CMHeapSpace::Chunk* CMHeapSpace::AllocLocked(size_t size) {
  Chunk* c = nullptr;
  if (size <= kFastMax && (c = m_fast[size / 16 - 2]) != nullptr) {
    m_fast[size / 16 - 2] = c->fd;
    // A parked chunk kept kInUse, so dropping kFast is enough to make it live.
    c->head &= ~kFast;
  }
  if (!c && (c = TakeFromBins(size)) != nullptr) Split(c, size);
  if (!c) c = TakeFromTop(size, false);
  if (!c && Consolidate() && (c = TakeFromBins(size)) != nullptr) Split(c, size);
  if (!c) c = TakeFromTop(size, true);
  // Counts the chunk's real size, which Split may have left above the request; FreeLocked
  // subtracts the same value.
  if (c) m_inUse += SizeOf(c);
  return c;
}

void* CMHeapSpace::Alloc(size_t n) {
  // The bound also keeps the addition of the header from overflowing.
  if (!m_base || n > m_reserved) return nullptr;
  // With a 16-byte header, 20 bytes become 36 and round to 48; 0 bytes end up at kMinChunk.
  size_t size = RoundUp(n + kHeader, 16);
  if (size < kMinChunk) size = kMinChunk;
  CMSpinGuard guard(m_lock);
  Chunk* c = AllocLocked(size);
  if (!c) return nullptr;
  char* payload = reinterpret_cast<char*>(c) + kHeader;
  heapcheck::MarkBlock(payload, n, SizeOf(c) - kHeader);
  return payload;
}

void CMHeapSpace::Free(void* block) {
  char* p = static_cast<char*>(block);
  CMSpinGuard guard(m_lock);
  if ((reinterpret_cast<uintptr_t>(p) & 15) || p < m_base + kHeader || p >= m_top) {
    HeapReportBadFree(block, "CMHeapSpace", "not a block");
    return;
  }
  Chunk* c = At(p - kHeader);
  // A live chunk has kInUse alone: a parked one also has kFast, and a released one has lost
  // kInUse.
  if ((LoadHead(c) & kFlags) != kInUse) {
    HeapReportBadFree(block, "CMHeapSpace", "double free");
    return;
  }
  FreeLocked(c);
}

void CMHeapSpace::FreeLocked(Chunk* c) {
  char* p = reinterpret_cast<char*>(c) + kHeader;
  const size_t size = SizeOf(c);
  m_inUse -= size;
  heapcheck::Unpoison(p, 2 * sizeof(void*));
  if (size <= kFastMax) {
    // With kInUse still set, the neighbours do not merge with a parked chunk, so its size stays
    // right for its fast list.
    c->head |= kFast;
    c->fd = m_fast[size / 16 - 2];
    m_fast[size / 16 - 2] = c;
    heapcheck::Poison(p + 2 * sizeof(void*), size - kMinChunk);
    return;
  }
  ReleaseChunk(c);
  // A large free is the moment to merge the small chunks waiting on the
  // fast lists, so free memory coalesces and the top can be trimmed.
  if (size >= kConsolidateSize) Consolidate();
}

// Hands out up to count chunks under one lock and returns how many it got, possibly fewer. They
// are marked kCached and poisoned, yet count as in use until FreeBatch returns them.
int CMHeapSpace::AllocBatch(size_t n, void** out, int count) {
  if (!m_base || n > kCacheRequestMax) return 0;
  size_t size = RoundUp(n + kHeader, 16);
  if (size < kMinChunk) size = kMinChunk;
  CMSpinGuard guard(m_lock);
  int got = 0;
  while (got < count) {
    Chunk* c = AllocLocked(size);
    if (!c) break;
    c->head |= kCached;
    char* payload = reinterpret_cast<char*>(c) + kHeader;
    heapcheck::Poison(payload, SizeOf(c) - kHeader);
    out[got++] = payload;
  }
  return got;
}

void CMHeapSpace::FreeBatch(void* const* blocks, int count) {
  CMSpinGuard guard(m_lock);
  for (int i = 0; i < count; ++i) {
    // Nothing is checked here, unlike in Free: the blocks must be cached ones of this space.
    Chunk* c = At(static_cast<char*>(blocks[i]) - kHeader);
    c->head &= ~kCached;
    FreeLocked(c);
  }
}

bool CMHeapSpace::Consolidate() {
  bool any = false;
  for (auto& head : m_fast) {
    while (Chunk* c = head) {
      // The head moves on first, because ReleaseChunk may overwrite the link in c.
      head = c->fd;
      c->head &= ~kFast;
      ReleaseChunk(c);
      any = true;
    }
  }
  return any;
}

// Merges a chunk with free neighbours, then adds it to top or to a bin. As each release does this,
// no two binned chunks lie side by side.
void CMHeapSpace::ReleaseChunk(Chunk* c) {
  size_t size = SizeOf(c);
  // The chunk at the base has no lower neighbour, so its prevSize must not be followed.
  if (reinterpret_cast<char*>(c) != m_base) {
    Chunk* prev = At(reinterpret_cast<char*>(c) - c->prevSize);
    if (!(LoadHead(prev) & kInUse)) {
      Unlink(prev);
      size += SizeOf(prev);
      c = prev;
    }
  }
  char* next = reinterpret_cast<char*>(c) + size;
  if (next == m_top) {
    SetTop(reinterpret_cast<char*>(c));
    m_topSize += size;
    c->head = m_topSize;
    // Covers the freed bytes and the old header of top, which ended at m_top + size + kHeader.
    heapcheck::Poison(m_top + kHeader, size);
    Trim();
    return;
  }
  Chunk* n = At(next);
  if (!(LoadHead(n) & kInUse)) {
    Unlink(n);
    size += SizeOf(n);
  }
  // Storing the bare size clears the flags, which marks the chunk free.
  c->head = size;
  // The chunk above needs the merged size to find this header when it is released itself.
  At(reinterpret_cast<char*>(c) + size)->prevSize = size;
  Insert(c, size);
  heapcheck::Poison(reinterpret_cast<char*>(c) + kMinChunk, size - kMinChunk);
}
