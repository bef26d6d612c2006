/*
 * FailEachAllocation.h — runs an operation once per engine-heap allocation
 * it makes, failing that allocation, and once more with none failing.
 *
 * run(n) sets up its own input, performs the operation with the engine heap
 * armed to refuse its n-th allocation (n = 1, 2, …) and checks the outcome;
 * the rounds end with the first one that made fewer than n allocations, so
 * the last round ran undisturbed.  Returns the number of failing rounds.
 */
#ifndef SEARCH_TESTS_FAILEACHALLOCATION_H
#define SEARCH_TESTS_FAILEACHALLOCATION_H

#include <functional>

#include "sde/EngineHeap.h"

namespace sde {
namespace testing {

/* Arms the heap around one call: fail the n-th allocation made in `body`.
 * True when that allocation happened (and so failed). */
inline bool WithFailingAllocation(unsigned n, const std::function<void()>& body) {
  EngineHeapFailAllocation(n);
  body();
  return EngineHeapFailAllocation(0) == 0;
}

inline unsigned FailEachAllocation(const std::function<bool(unsigned n)>& run) {
  unsigned n = 1;
  while (run(n)) ++n;
  return n - 1;
}

}  // namespace testing
}  // namespace sde

#endif  // SEARCH_TESTS_FAILEACHALLOCATION_H
