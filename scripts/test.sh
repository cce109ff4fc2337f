#!/usr/bin/env bash
# Installs what the build needs, builds and runs the whole test suite: the test build (warnings
# are errors), the same suite under AddressSanitizer + UBSan, and the threaded tests under
# ThreadSanitizer.
# Usage: scripts/test.sh [all|dev|asan|tsan]   (default: all)
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:-all}
bash scripts/install-deps.sh

run() {
  local preset=$1
  echo "== $preset: configure, build, test"
  cmake --preset "$preset" >/dev/null
  if [ "$preset" = tsan ]; then
    # Only the threaded tests run under ThreadSanitizer; build what they need.
    cmake --build --preset tsan --target lumivo_tsan_tests
  else
    cmake --build --preset "$preset"
  fi
  ctest --preset "$preset"
}

case $what in
  all) run dev; run asan; run tsan ;;
  dev|asan|tsan) run "$what" ;;
  *) echo "usage: scripts/test.sh [all|dev|asan|tsan]" >&2; exit 2 ;;
esac
