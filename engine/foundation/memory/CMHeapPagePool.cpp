/*
 * CMHeapPagePool.cpp — page-per-size-class pool (engine heap mode 2).
 */
#include "foundation/memory/CMHeapPagePool.h"

#include <sys/mman.h>

#include <cstdlib>

#include "foundation/memory/HeapCheck.h"

namespace {

// Alloc rounds a request and serves it either from a slot of a page on its class list or, above
// kPoolSmallMax, through m_large. A class without a usable page takes the lowest free page, else a
// new one at m_pageCursor. Free needs no size: the address alone tells a slot (below the cursor)
// from a large block (above m_high) and from memory outside the arena, which goes to std::free.
// Pages and slots are linked by 32-bit offsets ending in kNone. The helpers that change lists rely
// on their caller holding m_lock.
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr size_t kHeader = sizeof(MPoolBlockHeader);
// A page less its 16-byte header, 4080 bytes: 85 slots of 48 bytes with nothing over, or 15 slots
// of 256 with 240 bytes idle.
constexpr size_t kSlotArea = CMHeapPagePool::kPageSize - 16;

MPoolBlockHeader& HeaderOf(void* payload) {
  return *reinterpret_cast<MPoolBlockHeader*>(static_cast<char*>(payload) - kHeader);
}

}  // namespace

CMHeapPagePool::CMHeapPagePool(int osVersion) : m_osVersion(osVersion) { Release(); }

CMHeapPagePool::~CMHeapPagePool() { Release(); }

// Gives the arena back the way it was obtained: a nonzero m_mappingLength means mmap, zero means
// posix_memalign. The constructor also relies on it to set the list heads, which have no
// initializers of their own.
void CMHeapPagePool::Release() {
  if (m_start) {
    // The memory leaves the pool here, and its next user must not meet poison left by free slots.
    heapcheck::Unpoison(m_start, static_cast<size_t>(m_end - m_start));
    if (m_mappingLength)
      munmap(m_start, m_mappingLength);
    else
      std::free(m_start);
  }
  m_mappingLength = 0;
  m_start = m_end = m_pageCursor = m_high = nullptr;
  for (auto& head : m_classPages) head = kNone;
  m_freePagesHead = m_freePagesTail = kNone;
  m_large.Clear();
  m_freeBytes = 0;
}

int CMHeapPagePool::Init(size_t size) {
  CMSpinGuard guard(m_lock);
  Release();
  size &= ~(kPoolAlign - 1);
  // Staying below kNone keeps each offset within 32 bits and distinct from the end-of-list mark.
  if (size == 0 || size >= kNone) return 0;
  void* arena = nullptr;
  if (m_osVersion > 5) {
    if (posix_memalign(&arena, kPageSize, size) != 0) return 0;
  } else {
    arena = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (arena == MAP_FAILED) return 0;
    m_mappingLength = size;
  }
  m_start = m_pageCursor = static_cast<char*>(arena);
  m_end = m_high = m_start + size;
  m_freeBytes = size;
  return 1;
}

int CMHeapPagePool::Reset(size_t size) {
  {
    // This scope ends the guard before Init takes the same lock.
    CMSpinGuard guard(m_lock);
    Release();
  }
  return Init(size);
}

void CMHeapPagePool::PushFront(uint32_t& head, uint32_t page) {
  Page* p = PageAt(page);
  p->prev = kNone;
  p->next = head;
  if (head != kNone) PageAt(head)->prev = page;
  head = page;
}

// Unlinks a page from a class list, which keeps no tail (tail is null), or from the free-page
// list. The page number is passed by value because head or *tail may be the very variable it was
// read from.
void CMHeapPagePool::Remove(uint32_t& head, uint32_t* tail, uint32_t page) {
  Page* p = PageAt(page);
  if (p->prev != kNone)
    PageAt(p->prev)->next = p->next;
  else
    head = p->next;
  if (p->next != kNone)
    PageAt(p->next)->prev = p->prev;
  else if (tail)
    *tail = p->prev;
  p->next = p->prev = kNone;
}

// Walks the list to keep it in address order. That makes m_freePagesTail the highest free page,
// the only one FreeSmall has to compare with the cursor.
void CMHeapPagePool::InsertFreePage(uint32_t page) {
  uint32_t prev = kNone;
  uint32_t next = m_freePagesHead;
  while (next != kNone && next < page) {
    prev = next;
    next = PageAt(next)->next;
  }
  Page* p = PageAt(page);
  p->prev = prev;
  p->next = next;
  if (prev != kNone)
    PageAt(prev)->next = page;
  else
    m_freePagesHead = page;
  if (next != kNone)
    PageAt(next)->prev = page;
  else
    m_freePagesTail = page;
}

void* CMHeapPagePool::AllocSmall(size_t size) {
  // Size is a multiple of kPoolAlign: 16 uses entry 0, 256 entry 15.
  uint32_t& classHead = m_classPages[size / kPoolAlign - 1];
  if (classHead == kNone) {
    uint32_t page;
    if (m_freePagesHead != kNone) {
      page = m_freePagesHead;
      Remove(m_freePagesHead, &m_freePagesTail, page);
    } else {
      if (static_cast<size_t>(m_high - m_pageCursor) < kPageSize) return nullptr;
      page = OffsetOf(m_pageCursor);
      m_pageCursor += kPageSize;
      // Only a page new from the cursor pays for its header. A page on the free-page list has its
      // 16 bytes still counted as taken.
      m_freeBytes -= 16;
    }
    // Set the page up for this size: slot 1 is handed out below, slots
    // 2 … n form the free-slot list in address order.
    char* base = m_start + page;
    heapcheck::Unpoison(base, kPageSize);
    const size_t slots = kSlotArea / size;
    Page* p = PageAt(page);
    p->slotSize = static_cast<uint16_t>(size);
    p->used = 0;
    p->freeSlot = kNone;
    // Built from the last slot down, so the list starts at the lowest: for 48 bytes it runs
    // through page offsets 16, 64, … 4048.
    for (size_t i = slots; i-- > 0;) {
      char* slot = base + 16 + i * size;
      *reinterpret_cast<uint32_t*>(slot) = p->freeSlot;
      p->freeSlot = OffsetOf(slot);
      heapcheck::Poison(slot + sizeof(uint32_t), size - sizeof(uint32_t));
    }
    heapcheck::Poison(base + 16 + slots * size, kSlotArea % size);
    // The idle tail is not available while the page has this slot size; FreeSmall adds it back
    // when the page empties.
    m_freeBytes -= kSlotArea % size;
    PushFront(classHead, page);
  }
  const uint32_t page = classHead;
  Page* p = PageAt(page);
  char* slot = m_start + p->freeSlot;
  p->freeSlot = *reinterpret_cast<uint32_t*>(slot);
  ++p->used;
  // A full page leaves the class list, so the head of a list has a free slot whenever the list is
  // not empty.
  if (p->freeSlot == kNone) Remove(classHead, nullptr, page);
  m_freeBytes -= size;
  return slot;
}

void* CMHeapPagePool::Alloc(size_t n) {
  if (n > UINT32_MAX - kPoolAlign) return nullptr;
  const size_t size = PoolRound(n);
  CMSpinGuard guard(m_lock);
  if (!m_start) return nullptr;
  if (size <= kPoolSmallMax) {
    void* slot = AllocSmall(size);
    if (slot) heapcheck::MarkBlock(slot, n, size);
    return slot;
  }
  void* block = m_large.Alloc(size, kPoolSmallMax, m_pageCursor, m_high, m_freeBytes);
  if (block) heapcheck::MarkBlock(block, n, HeaderOf(block).size);
  return block;
}

void CMHeapPagePool::FreeSmall(char* slot) {
  const uint32_t page = OffsetOf(slot) & ~static_cast<uint32_t>(kPageSize - 1);
  Page* p = PageAt(page);
  const size_t size = p->slotSize;
  // Size 0 marks a page without slots and must not reach the division. A pointer into the page
  // header makes the subtraction wrap, but the test below rejects it by its offset.
  const size_t index = size ? (OffsetOf(slot) - page - 16) / size : 0;
  if (size == 0 || OffsetOf(slot) < page + 16 || (OffsetOf(slot) - page - 16) % size ||
      index >= kSlotArea / size || p->used <= 0) {
    HeapReportBadFree(slot, "CMHeapPagePool", "not a live slot");
    return;
  }
#ifndef NDEBUG
  // Slots carry no header, so a double free is found on the page's free list.
  for (uint32_t s = p->freeSlot; s != kNone; s = *reinterpret_cast<uint32_t*>(m_start + s))
    if (s == OffsetOf(slot)) {
      HeapReportBadFree(slot, "CMHeapPagePool", "double free");
      return;
    }
#endif
  uint32_t& classHead = m_classPages[size / kPoolAlign - 1];
  // The page was full and so on no list; it must be linked before the code below may remove it.
  if (p->freeSlot == kNone) PushFront(classHead, page);
  heapcheck::Unpoison(slot, sizeof(uint32_t));
  heapcheck::Poison(slot + sizeof(uint32_t), size - sizeof(uint32_t));
  *reinterpret_cast<uint32_t*>(slot) = p->freeSlot;
  p->freeSlot = OffsetOf(slot);
  --p->used;
  m_freeBytes += size;
  if (p->used > 0) return;

  // The page is empty: give it back to the cursor, or to the free-page list.
  Remove(classHead, nullptr, page);
  m_freeBytes += kSlotArea % size;
  // With size 0, a later free of an address in this page is reported.
  p->slotSize = 0;
  p->freeSlot = kNone;
  char* base = m_start + page;
  if (base + kPageSize == m_pageCursor) {
    m_pageCursor -= kPageSize;
    m_freeBytes += 16;
    // Free pages now touching the cursor are taken back too. With the cursor at 12288 and page
    // 4096 free, emptying page 8192 moves the cursor to 8192 and then to 4096.
    while (m_freePagesTail != kNone && m_start + m_freePagesTail + kPageSize == m_pageCursor) {
      Remove(m_freePagesHead, &m_freePagesTail, m_freePagesTail);
      m_pageCursor -= kPageSize;
      m_freeBytes += 16;
    }
  } else {
    InsertFreePage(page);
  }
}

void CMHeapPagePool::Free(void* block) {
  if (!block) return;
  char* p = static_cast<char*>(block);
  CMSpinGuard guard(m_lock);
  if (!m_start || p < m_start || p >= m_end) {
    std::free(block);
    return;
  }
  if (p < m_pageCursor) {
    FreeSmall(p);
    return;
  }
  if (p >= m_high + kHeader && (p - m_start) % kPoolAlign == 0) {
    MPoolBlockHeader& h = HeaderOf(p);
    // The header is checked before m_large touches it; a size reaching past m_end cannot belong to
    // a block of this arena.
    if (h.tag != kPoolTagLive || h.size <= kPoolSmallMax || h.size > static_cast<size_t>(m_end - p)) {
      HeapReportBadFree(block, "CMHeapPagePool", h.tag == kPoolTagFree ? "double free" : "not a block");
      return;
    }
    m_large.Free(p - kHeader, m_high, m_freeBytes);
    return;
  }
  HeapReportBadFree(block, "CMHeapPagePool", "not a block");
}
