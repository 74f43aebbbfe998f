#!/usr/bin/env bash
# Sets everything up, builds and runs all tests. Usage: scripts/test.sh [--sanitize]
# Tests that need loop devices and mounts run as root and skip with a reason otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh "$@"
build_dir=${OBLIVO_BUILD_DIR:-build}
if [[ ${1:-} == --sanitize ]]; then
  build_dir=${OBLIVO_BUILD_DIR:-build-sanitize}
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
  export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
fi
# One at a time: tests mount volumes, and drive letters follow the mounted devices.
ctest --test-dir "$build_dir" --output-on-failure
