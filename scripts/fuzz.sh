#!/usr/bin/env bash
# Builds the boot sector fuzzer with clang in build-fuzz and runs it for a bounded time.
# Usage: scripts/fuzz.sh [seconds]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build_dir=${OBLIVO_FUZZ_BUILD_DIR:-build-fuzz}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DOBLIVO_FUZZ=ON -DOBLIVO_BUILD_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build_dir" -j2 --target fuzz_boot_sector
corpus="$build_dir/fuzz-corpus"
mkdir -p "$corpus"
cp tests/fixtures/bootsectors/*.bin "$corpus/"
ASAN_OPTIONS=detect_leaks=0 "$build_dir/fuzz/fuzz_boot_sector" -max_total_time="$seconds" \
  -artifact_prefix="$build_dir/" \
  -max_len=4096 -print_final_stats=1 "$corpus"
