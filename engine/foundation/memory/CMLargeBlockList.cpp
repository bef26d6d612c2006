/*
 * CMLargeBlockList.cpp — large blocks of the engine heap pools.
 */
#include "foundation/memory/CMLargeBlockList.h"

#include "foundation/memory/HeapCheck.h"
#include "foundation/memory/IMHeapPool.h"

namespace {

constexpr size_t kHeader = sizeof(MPoolBlockHeader);

MPoolBlockHeader& HeaderAt(char* p) { return *reinterpret_cast<MPoolBlockHeader*>(p); }

char* EndOf(char* header) { return header + kHeader + HeaderAt(header).size; }

/* Writes a fresh header at `at` (which may lie in poisoned memory). */
void SetHeader(char* at, size_t size, uint32_t tag) {
  heapcheck::Unpoison(at, kHeader + 2 * sizeof(char*));
  MPoolBlockHeader& h = HeaderAt(at);
  h.size = static_cast<uint32_t>(size);
  h.tag = tag;
  h.reserved = 0;
}

}  // namespace

CMLargeBlockList::Links& CMLargeBlockList::LinksOf(char* header) {
  // The links lie over the payload, so they are valid only while the block is free; once it is
  // handed out, the caller's data replaces them.
  return *reinterpret_cast<Links*>(header + kHeader);
}

void CMLargeBlockList::Unlink(char* header) {
  Links& l = LinksOf(header);
  if (l.prev)
    LinksOf(l.prev).next = l.next;
  else
    m_head = l.next;
  if (l.next)
    LinksOf(l.next).prev = l.prev;
  else
    m_tail = l.prev;
}

// A null prev inserts at the head. The caller picks the position, so address order depends on it.
void CMLargeBlockList::InsertAfter(char* prev, char* header) {
  Links& l = LinksOf(header);
  l.prev = prev;
  l.next = prev ? LinksOf(prev).next : m_head;
  if (l.next)
    LinksOf(l.next).prev = header;
  else
    m_tail = header;
  if (prev)
    LinksOf(prev).next = header;
  else
    m_head = header;
}

void* CMLargeBlockList::Alloc(size_t size, size_t minRemainder, char* low, char*& high, size_t& freeBytes) {
  const size_t whole = kHeader + size;
  char* largest = nullptr;
  for (char* b = m_head; b; b = LinksOf(b).next) {
    const size_t c = HeaderAt(b).size;
    if (c == size) {
      Unlink(b);
      HeaderAt(b).tag = kPoolTagLive;
      freeBytes -= whole;
      return b + kHeader;
    }
    // The strict comparison keeps the lowest-addressed block among equals.
    if (c > size && (!largest || c > HeaderAt(largest).size)) largest = b;
  }
  if (largest) {
    const size_t c = HeaderAt(largest).size;
    // With a 16-byte header, size 512 and minRemainder 256, a free block of 1024 is cut since 512
    // >= 272: 496 bytes stay listed, and the new payload starts at offset 512 and ends where the
    // old one did.
    if (c - size >= kHeader + minRemainder) {
      // Cut the new block from the end; the rest stays on the list in place.
      HeaderAt(largest).size = static_cast<uint32_t>(c - whole);
      char* block = largest + kHeader + (c - whole);
      SetHeader(block, size, kPoolTagLive);
      freeBytes -= whole;
      return block + kHeader;
    }
    Unlink(largest);
    HeaderAt(largest).tag = kPoolTagLive;
    // The header keeps size c, so a later Free adds back exactly what is subtracted here.
    freeBytes -= kHeader + c;
    return largest + kHeader;
  }
  // Needs low <= high, as a negative difference would turn into a huge unsigned value.
  if (static_cast<size_t>(high - low) < whole) return nullptr;
  high -= whole;
  SetHeader(high, size, kPoolTagLive);
  freeBytes -= whole;
  return high + kHeader;
}

void CMLargeBlockList::Free(char* header, char*& high, size_t& freeBytes) {
  MPoolBlockHeader& h = HeaderAt(header);
  // Counted once, before merging: a merge only turns an already counted header into payload.
  freeBytes += kHeader + h.size;
  h.tag = kPoolTagFree;
  heapcheck::Unpoison(header + kHeader, sizeof(Links));
  heapcheck::Poison(header + kHeader + sizeof(Links), h.size - sizeof(Links));
  if (header == high) {
    high = EndOf(header);
    // One check is enough, because the list never holds two adjacent blocks.
    if (m_head == high) {
      char* next = m_head;
      Unlink(next);
      high = EndOf(next);
    }
    return;
  }
  char* prev = nullptr;
  char* next = m_head;
  while (next && next < header) {
    prev = next;
    next = LinksOf(next).next;
  }
  if (prev && EndOf(prev) == header) {
    // prev keeps its place and links, so the freed block itself is never linked.
    HeaderAt(prev).size += static_cast<uint32_t>(kHeader + h.size);
    header = prev;
  } else {
    InsertAfter(prev, header);
  }
  // Runs after the merge with prev, so a block freed between two free neighbours joins all three
  // into one.
  if (next && EndOf(header) == next) {
    Unlink(next);
    HeaderAt(header).size += static_cast<uint32_t>(kHeader + HeaderAt(next).size);
  }
}
