/*
 * CBlockMemoryMng.cpp — see sde/CBlockMemoryMng.h.
 */
#include "sde/CBlockMemoryMng.h"

#include <cstring>
#include <new>

namespace sde {

namespace {

constexpr uint32_t kLive = 0x4C495645u;  // "LIVE"
constexpr uint32_t kFree = 0x46524545u;  // "FREE"
constexpr size_t kAlign = 16;

/* Blocks carved at once for a small class: many for the small classes,
 * fewer for the larger ones. */
size_t BatchFor(size_t cls) { return cls < 81 ? 300 : 20; }

}  // namespace

struct CBlockMemoryMng::Block {
  uint32_t size;
  uint32_t state;
  Block* next;
};
static_assert(sizeof(void*) + 8 <= CBlockMemoryMng::kHeader, "the header holds size, state and link");

IMemoryMng* CreateMemoryMng() { return new CBlockMemoryMng; }

void DeleteMemoryMng(IMemoryMng* manager) { delete manager; }

CBlockMemoryMng::CBlockMemoryMng()
    : m_pOwned(nullptr),
      m_nOwned(0),
      m_pBuffer(nullptr),
      m_nBuffer(0),
      m_pStart(nullptr),
      m_pEnd(nullptr),
      m_pCarve(nullptr),
      m_pLarge(nullptr),
      m_pSmall() {}

CBlockMemoryMng::~CBlockMemoryMng() { EngineHeapFree(m_pOwned); }

void CBlockMemoryMng::Attach(void* buffer, size_t size) {
  m_pBuffer = buffer;
  m_nBuffer = buffer ? size : 0;
  // The arena is the 16-byte aligned part of the buffer.
  const uintptr_t raw = reinterpret_cast<uintptr_t>(buffer);
  const uintptr_t start = (raw + kAlign - 1) & ~uintptr_t(kAlign - 1);
  const uintptr_t end = buffer && raw + size >= start ? (raw + size) & ~uintptr_t(kAlign - 1) : start;
  m_pStart = reinterpret_cast<unsigned char*>(start);
  m_pEnd = reinterpret_cast<unsigned char*>(end < start ? start : end);
  m_pCarve = m_pStart;
}

int CBlockMemoryMng::Create(size_t size) {
  unsigned char* buffer = static_cast<unsigned char*>(EngineHeapAlloc(size));
  if (!buffer) return 0;
  EngineHeapFree(m_pOwned);
  m_pOwned = buffer;
  m_nOwned = size;
  Attach(buffer, size);
  return 1;
}

void CBlockMemoryMng::Reset() {
  m_pLarge = nullptr;
  for (Block*& head : m_pSmall) head = nullptr;
  m_pCarve = m_pStart;
}

size_t CBlockMemoryMng::BlockSizeFor(size_t size) {
  if (size > (size_t(1) << 31)) return 0;  // the header's size word is 32 bits
  return (size + kHeader + kAlign - 1) & ~(kAlign - 1);
}

bool CBlockMemoryMng::Contains(const void* p) const {
  const unsigned char* c = static_cast<const unsigned char*>(p);
  return c >= m_pStart && c < m_pEnd;
}

CBlockMemoryMng::Block* CBlockMemoryMng::Carve(size_t size) {
  if (size > static_cast<size_t>(m_pEnd - m_pCarve)) return nullptr;
  Block* b = reinterpret_cast<Block*>(m_pCarve);
  m_pCarve += size;
  b->size = static_cast<uint32_t>(size);
  b->next = nullptr;
  return b;
}

void* CBlockMemoryMng::Alloc(size_t size) {
  const size_t block = BlockSizeFor(size);
  if (block == 0) return nullptr;
  Block* b = static_cast<Block*>(size <= kMaxSmallRequest ? AllocSmall(block) : AllocLarge(block));
  if (!b) return nullptr;
  b->state = kLive;
  return reinterpret_cast<unsigned char*>(b) + kHeader;
}

void* CBlockMemoryMng::AllocSmall(size_t cls) {
  const size_t index = cls / kAlign - 1;
  if (Block* head = m_pSmall[index]) {
    m_pSmall[index] = head->next;
    return head;
  }
  // Carve a batch (or as many as fit); the first is returned, the rest
  // wait on the class's list.
  size_t count = static_cast<size_t>(m_pEnd - m_pCarve) / cls;
  if (count > BatchFor(cls)) count = BatchFor(cls);
  if (count > 0) {
    Block* first = Carve(cls);
    for (size_t i = 1; i < count; ++i) {
      Block* b = Carve(cls);
      b->state = kFree;
      b->next = m_pSmall[index];
      m_pSmall[index] = b;
    }
    return first;
  }
  // Arena exhausted: a block of a larger class, which keeps its own size.
  for (size_t i = index + 1; i < kSmallClasses; ++i)
    if (Block* head = m_pSmall[i]) {
      m_pSmall[i] = head->next;
      return head;
    }
  return nullptr;
}

void* CBlockMemoryMng::AllocLarge(size_t size) {
  Block* prev = nullptr;
  for (Block* b = m_pLarge; b; prev = b, b = b->next) {
    if (b->size < size) continue;
    if (b->size > size + kSplitSlack) {
      // Keep the front in the list; hand out the tail.
      b->size -= static_cast<uint32_t>(size);
      Block* tail = reinterpret_cast<Block*>(reinterpret_cast<unsigned char*>(b) + b->size);
      tail->size = static_cast<uint32_t>(size);
      tail->next = nullptr;
      return tail;
    }
    (prev ? prev->next : m_pLarge) = b->next;
    b->next = nullptr;
    return b;
  }
  return Carve(size);
}

void CBlockMemoryMng::Free(void* p) {
  if (!p) return;
  unsigned char* c = static_cast<unsigned char*>(p) - kHeader;
  // Only live blocks of this arena: anything else is ignored.
  if (static_cast<unsigned char*>(p) < m_pStart + kHeader || c >= m_pCarve) return;
  if ((static_cast<size_t>(c - m_pStart) & (kAlign - 1)) != 0) return;
  Block* b = reinterpret_cast<Block*>(c);
  const size_t size = b->size;
  if (b->state != kLive || size < kAlign || (size & (kAlign - 1)) != 0 ||
      size > static_cast<size_t>(m_pCarve - c))
    return;
  b->state = kFree;
  if (size <= kMaxSmallClass) {
    const size_t index = size / kAlign - 1;
    b->next = m_pSmall[index];
    m_pSmall[index] = b;
    return;
  }
  FreeLarge(b);
}

void CBlockMemoryMng::FreeLarge(Block* block) {
  unsigned char* const start = reinterpret_cast<unsigned char*>(block);
  unsigned char* const end = start + block->size;
  for (Block* f = m_pLarge; f; f = f->next) {
    unsigned char* const fs = reinterpret_cast<unsigned char*>(f);
    if (fs + f->size == start) {  // a free block ends where this one begins
      f->size += block->size;
      return;
    }
    if (fs > start && f->next && reinterpret_cast<unsigned char*>(f->next) == end) {
      // This one absorbs the free block that follows it and takes its place.
      Block* after = f->next;
      block->size += after->size;
      block->next = after->next;
      f->next = block;
      return;
    }
  }
  // No merge: insert ordered by ascending size.
  Block** link = &m_pLarge;
  while (*link && (*link)->size <= block->size) link = &(*link)->next;
  block->next = *link;
  *link = block;
}

}  // namespace sde
