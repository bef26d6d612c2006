/*
 * EngineHeap.h — the map engine's allocation and free entries.
 *
 * Every object and buffer of the engine is allocated with EngineHeapAlloc
 * and released with EngineHeapFree (EngineHeapDelete is the same entry under
 * the name the destructors use).  Which heap stands behind the two entries is
 * chosen once by EngineHeapInit (the engine controller calls it at start-up
 * with mode 3 and the pool size of en.ini):
 *   mode 0  the system heap (also the state before EngineHeapInit);
 *   mode 1  CMHeapPool: size-class free lists over one fixed arena;
 *   mode 2  CMHeapPagePool: 4 KiB pages per size class over one fixed arena;
 *   mode 3  a locked memory space (CMHeapSpace) reserved once at the pool
 *           size; with an OS version above 5, requests of 4096 bytes or more
 *           bypass it and go to the system heap.
 * The free entry hands every pointer its heap does not own to the system
 * free, so objects made from the system heap before the engine heap existed
 * (the controller, the ini tool, decoded images) are released through it too.
 *
 * Units: sizes in bytes.  Every block is aligned to 16 bytes.
 * Threads: the two entries may be called from any thread; EngineHeapInit and
 * EngineHeapReset only while no other engine thread runs.
 * Diagnostics: a free of a pointer inside a heap's own memory that is not a
 * live block of it (double free, interior pointer) is ignored and counted; in
 * debug builds it is also reported on stderr.
 */
#ifndef SDE_ENGINEHEAP_H
#define SDE_ENGINEHEAP_H

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

/* Heap modes of EngineHeapInit. */
enum EnEngineHeapMode {
  ENGINE_HEAP_SYSTEM = 0,
  ENGINE_HEAP_POOL = 1,
  ENGINE_HEAP_PAGE_POOL = 2,
  ENGINE_HEAP_SPACE = 3
};

/* A block of at least size bytes (0 gives a valid minimal block), or null when
 * the heap refuses. */
void* EngineHeapAlloc(size_t size);
/* Releases a block of any engine heap or of the system heap; null is ignored. */
void EngineHeapFree(void* block);
void EngineHeapDelete(void* block);

/* Replaces the current heap (after EngineHeapReset) by the heap of the given
 * mode.  poolSize: arena size of modes 1 and 2, footprint cap of mode 3
 * (rounded up to 1 MiB; 0 gives one granule).  osVersion: above 5 sends mode
 * 3's requests of 4096 bytes or more to the system heap and makes mode 2 take
 * its arena from the system heap.  Returns 1 on success, 0 on failure (the
 * system heap is then in place). */
int EngineHeapInit(size_t poolSize, int osVersion, int mode);

/* Destroys the current heap and reinstalls the system heap; returns 1.
 * Blocks of the destroyed heap must not be used or freed afterwards. */
int EngineHeapReset();

/* The mode now in place (EnEngineHeapMode). */
int EngineHeapGetMode();

/* True when the engine heap in place (modes 1 to 3) holds `block` in its own
 * memory, false for the system heap's blocks. */
bool EngineHeapOwns(const void* block);

/* Number of rejected frees (see Diagnostics above) since the process began. */
unsigned EngineHeapBadFreeCount();

/* For tests: the n-th EngineHeapAlloc from now on (1 = the next one), on any
 * thread, returns null as a refusing heap would; 0 disarms.  Returns how
 * many allocations were still to go before the call (0 when the failure
 * has already happened or none was armed), so a test can tell whether the
 * code under test reached it. */
unsigned EngineHeapFailAllocation(unsigned n);

/* For tests: count allocations from the n-th EngineHeapAlloc on (1 = the
 * next one), on any thread, return null, as a heap without room for them
 * would; the ones after them succeed again.  (0, 0) disarms.  Returns how
 * many allocations the hook refused since the previous call of either hook,
 * so a test can tell whether the code under test met the refusals. */
unsigned EngineHeapRefuse(unsigned n, unsigned count);

namespace sde {

/* Base of engine classes whose objects live on the engine heap.  The
 * operators are noexcept, so a new-expression yields null (and constructs
 * nothing) when the heap refuses. */
class CMHeapObject {
 public:
  static void* operator new(size_t size) noexcept { return EngineHeapAlloc(size); }
  static void* operator new[](size_t size) noexcept { return EngineHeapAlloc(size); }
  static void* operator new(size_t, void* where) noexcept { return where; }
  static void operator delete(void* block) noexcept { EngineHeapFree(block); }
  static void operator delete[](void* block) noexcept { EngineHeapFree(block); }
  static void operator delete(void*, void*) noexcept {}
};

/* The one checked way to make an engine-heap object whose count the user's
 * data decide (a point of a track, a waypoint of a stored route): the
 * object, owned, or null when the heap refuses, with nothing constructed.
 * The caller tests the one result and answers its user, never writing
 * through null; the owner frees the object on every way out. */
template <class T, class... Args>
[[nodiscard]] std::unique_ptr<T> HeapMake(Args&&... args) {
  static_assert(std::is_base_of<CMHeapObject, T>::value, "HeapMake makes engine-heap objects only");
  return std::unique_ptr<T>(new T(std::forward<Args>(args)...));
}

}  // namespace sde

#endif  // SDE_ENGINEHEAP_H
