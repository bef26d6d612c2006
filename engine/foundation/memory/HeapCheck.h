/*
 * HeapCheck.h — checking aids shared by the engine heap's allocators.
 *
 * Poisoning: under AddressSanitizer the allocators mark the free parts of
 * their memory as unaddressable, so a use after free or an overflow into a
 * free block is caught although the memory never returns to the system
 * allocator.  Without the sanitizer the helpers compile to nothing.
 *
 * Bad frees: a free of a pointer that lies inside an allocator's memory but
 * is not a live block there is ignored and reported through
 * HeapReportBadFree (counted always, printed on stderr in debug builds).
 *
 * Threads: any; the count is atomic.
 */
#ifndef SDE_FOUNDATION_HEAPCHECK_H
#define SDE_FOUNDATION_HEAPCHECK_H

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define SDE_HEAP_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SDE_HEAP_ASAN 1
#endif
#endif

#if defined(SDE_HEAP_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace heapcheck {

inline void Poison(const void* p, size_t n) {
#if defined(SDE_HEAP_ASAN)
  if (n) ASAN_POISON_MEMORY_REGION(p, n);
#else
  (void)p;
  (void)n;
#endif
}

inline void Unpoison(const void* p, size_t n) {
#if defined(SDE_HEAP_ASAN)
  if (n) ASAN_UNPOISON_MEMORY_REGION(p, n);
#else
  (void)p;
  (void)n;
#endif
}

/* Makes exactly the first `used` bytes of a block of `size` bytes usable and
 * the rest of it unaddressable. */
inline void MarkBlock(void* p, size_t used, size_t size) {
  Poison(p, size);
  Unpoison(p, used);
}

}  // namespace heapcheck

/* Counts (and in debug builds prints) a rejected free; `who` names the heap,
 * `why` the reason. */
void HeapReportBadFree(const void* block, const char* who, const char* why);

#endif  // SDE_FOUNDATION_HEAPCHECK_H
