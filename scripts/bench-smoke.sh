#!/usr/bin/env bash
# Builds the Release tree build/ and runs every benchmark program once, for a
# short while (the ctest label "bench"): a crash, a failed set-up or two sides
# of a comparison that compute different answers fail it.  The timings of
# such a run mean nothing.  Extra arguments go to ctest (e.g. -R Route).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh" build Release
# The benchmarks that drive the program or the matcher read the demo map set.
"$here/tools/mapmaker/make-demo" --build-dir "$here/build" ||
  echo "warning: the demo map data set could not be built" >&2
cd "$here/build"
ctest -L bench --output-on-failure "$@"
