#!/usr/bin/env bash
# Applies the project's .clang-format to the given files, or to every C++
# source changed against HEAD when none are given.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -gt 0 ]; then files=("$@"); else
  mapfile -t files < <(git diff --name-only HEAD -- '*.cpp' '*.h'; git ls-files --others --exclude-standard -- '*.cpp' '*.h')
fi
[ ${#files[@]} -eq 0 ] || clang-format -i "${files[@]}"
