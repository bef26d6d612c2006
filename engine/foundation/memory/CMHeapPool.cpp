/*
 * CMHeapPool.cpp — size-class pool over one arena (engine heap mode 1).
 */
#include "foundation/memory/CMHeapPool.h"

#include <cstdlib>

#include "foundation/memory/HeapCheck.h"

namespace {

// Keeps a header before every payload, so Free learns the size and state of a block from the block
// itself. Small requests pop a class list that AllocSmall refills at m_low; larger ones go through
// m_large, which works from m_high. Free picks the same path by comparing the address with these
// two cursors and passes addresses outside the arena to std::free. Init must succeed before Alloc
// returns anything.
constexpr size_t kHeader = sizeof(MPoolBlockHeader);
constexpr size_t kRefillBytes = 1024;

MPoolBlockHeader& HeaderOf(void* payload) {
  return *reinterpret_cast<MPoolBlockHeader*>(static_cast<char*>(payload) - kHeader);
}

}  // namespace

CMHeapPool::CMHeapPool() = default;

CMHeapPool::~CMHeapPool() { Release(); }

void CMHeapPool::Release() {
  if (m_start) {
    heapcheck::Unpoison(m_start, static_cast<size_t>(m_end - m_start));
    std::free(m_start);
  }
  m_start = m_end = m_low = m_high = nullptr;
  for (auto& head : m_small) head = nullptr;
  m_large.Clear();
  m_freeBytes = 0;
}

int CMHeapPool::Init(size_t size) {
  CMSpinGuard guard(m_lock);
  Release();
  size &= ~(kPoolAlign - 1);
  if (size == 0 || size > UINT32_MAX) return 0;
  void* arena = nullptr;
  if (posix_memalign(&arena, kPoolAlign, size) != 0) return 0;
  m_start = m_low = static_cast<char*>(arena);
  m_end = m_high = m_start + size;
  m_freeBytes = size;
  return 1;
}

int CMHeapPool::Reset(size_t size) {
  {
    CMSpinGuard guard(m_lock);
    // The guard ends with this scope, before Init takes the lock itself.
    Release();
  }
  return Init(size);
}

void* CMHeapPool::AllocSmall(size_t size) {
  void*& head = m_small[size / kPoolAlign - 1];
  void* block = head;
  if (block) {
    head = *static_cast<void**>(block);
  } else {
    // Refill: carve as many blocks as fit in about 1 KiB at the low cursor.
    const size_t step = size + kHeader;
    // With a 16-byte header, the 256-byte class gets 1024 / 272 = 3 blocks and the 16-byte class
    // 1024 / 32 = 32.
    const size_t count = kRefillBytes / step;
    // A refill is all or nothing: too little room for the full batch means null, with the cursor
    // unmoved.
    if (static_cast<size_t>(m_high - m_low) < count * step) return nullptr;
    heapcheck::Unpoison(m_low, count * step);
    for (size_t i = 0; i < count; ++i) {
      char* payload = m_low + i * step + kHeader;
      MPoolBlockHeader& h = HeaderOf(payload);
      h.size = static_cast<uint32_t>(size);
      h.tag = kPoolTagFree;
      h.reserved = 0;
      *reinterpret_cast<void**>(payload) = (i + 1 < count) ? payload + step : nullptr;
      // Block 0 is handed out at once; the others keep only their link word addressable.
      if (i > 0) heapcheck::Poison(payload + sizeof(void*), size - sizeof(void*));
    }
    block = m_low + kHeader;
    head = (count > 1) ? m_low + step + kHeader : nullptr;
    m_low += count * step;
  }
  HeaderOf(block).tag = kPoolTagLive;
  // Carving does not change the free count. A block and its header are charged when it goes live,
  // and Free returns the same sum.
  m_freeBytes -= size + kHeader;
  return block;
}

void* CMHeapPool::Alloc(size_t n) {
  if (n > UINT32_MAX - kPoolAlign) return nullptr;
  const size_t size = PoolRound(n);
  CMSpinGuard guard(m_lock);
  if (!m_start) return nullptr;
  void* block = size <= kPoolSmallMax ? AllocSmall(size)
                                      : m_large.Alloc(size, kPoolAlign, m_low, m_high, m_freeBytes);
  if (block) heapcheck::MarkBlock(block, n, HeaderOf(block).size);
  return block;
}

void CMHeapPool::Free(void* block) {
  if (!block) return;
  char* p = static_cast<char*>(block);
  CMSpinGuard guard(m_lock);
  if (!m_start || p < m_start || p >= m_end) {
    std::free(block);
    return;
  }
  // The second test keeps HeaderOf from reading before the arena start.
  const bool aligned = ((p - m_start) % kPoolAlign) == 0 && p - m_start >= static_cast<ptrdiff_t>(kHeader);
  if (p < m_low && aligned) {
    MPoolBlockHeader& h = HeaderOf(p);
    // The size picks the entry of m_small below, so it must be a real class size.
    if (h.tag != kPoolTagLive || h.size == 0 || h.size > kPoolSmallMax || h.size % kPoolAlign) {
      HeapReportBadFree(block, "CMHeapPool", h.tag == kPoolTagFree ? "double free" : "not a block");
      return;
    }
    // The tag stays in the header while the block is on its list, which is how a second free is
    // recognised.
    h.tag = kPoolTagFree;
    heapcheck::Unpoison(p, sizeof(void*));
    heapcheck::Poison(p + sizeof(void*), h.size - sizeof(void*));
    void*& head = m_small[h.size / kPoolAlign - 1];
    *static_cast<void**>(block) = head;
    head = block;
    m_freeBytes += h.size + kHeader;
    return;
  }
  if (p >= m_high + kHeader && aligned) {
    MPoolBlockHeader& h = HeaderOf(p);
    if (h.tag != kPoolTagLive || h.size <= kPoolSmallMax || h.size > static_cast<size_t>(m_end - p)) {
      HeapReportBadFree(block, "CMHeapPool", h.tag == kPoolTagFree ? "double free" : "not a block");
      return;
    }
    // The large list works with the address of the header, not the payload.
    m_large.Free(p - kHeader, m_high, m_freeBytes);
    return;
  }
  HeapReportBadFree(block, "CMHeapPool", "not a block");
}
