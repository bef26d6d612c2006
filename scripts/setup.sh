#!/usr/bin/env bash
# Shared set-up of ./run and ./test: installs missing Debian packages,
# configures and builds one tree.  Usage: scripts/setup.sh <build-dir> <Release|Sanitize>
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$1
build_type=$2

mapfile -t wanted < <(grep -v -E '^\s*(#|$)' "$here/scripts/packages.txt")
missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages. Run as root:" >&2
    echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 2
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Configuring also unpacks the package data the build reads and picks the
# compiler cache (CMakeLists.txt).  CMAKE_BUILD_PARALLEL_LEVEL caps the jobs.
# Two jobs more than cores, as Ninja's own default: on a machine whose cores
# other work also keeps busy, the build's share of each core grows with the
# jobs it has there (2 jobs beside one busy process get two thirds of a core,
# 1 gets half), and a quiet machine loses nothing.  A sanitizer compile of a
# batch takes up to 2 GB, so the jobs also stay within the memory free.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-}
if [ -z "$jobs" ]; then
  cores=$(nproc)
  jobs=$((cores + 2))
  free_kb=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo 2>/dev/null || true)
  if [ -n "$free_kb" ]; then
    by_memory=$((free_kb / (2 * 1024 * 1024)))
    [ "$by_memory" -lt 1 ] && by_memory=1
    [ "$by_memory" -lt "$jobs" ] && jobs=$by_memory
  fi
fi
if [ ! -f "$here/$build_dir/build.ninja" ]; then
  cmake -S "$here" -B "$here/$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type"
fi
cmake --build "$here/$build_dir" -j "$jobs"
