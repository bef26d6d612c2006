/*
 * FuzzHarness.h — what every harness of this folder shares: the device
 * folder its inputs are written into, and the check that turns a broken
 * promise of a reader into a crash libFuzzer keeps as an artefact.
 */
#ifndef FUZZ_FUZZHARNESS_H
#define FUZZ_FUZZHARNESS_H

#include <errno.h>

#include <cstdio>
#include <cstdlib>

#include "platform/testing/TempDeviceRoot.h"

namespace fuzzharness {

// The harness's device root, made at the first call (named after prefix)
// and removed when the program ends.  One program holds one harness, so
// one folder serves every input.
inline platform::testing::TempDeviceRoot& Device(const char* prefix) {
  static platform::testing::TempDeviceRoot device(prefix);
  return device;
}

// Aborts with what failed, under the program's name, when ok is false.
inline void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what);
    std::abort();
  }
}

// The inputs that got past the reader's entry: it accepted them and the
// harness went on to use what was read.  The corpus replay fails when no
// input did, so a harness that cannot reach its reader (a store never
// opened, test data not found) does not pass every input untested.
inline long& ReachedCount() {
  static long count = 0;
  return count;
}
inline void Reached() { ++ReachedCount(); }

}  // namespace fuzzharness

#endif  // FUZZ_FUZZHARNESS_H
