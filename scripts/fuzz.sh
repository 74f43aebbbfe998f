#!/usr/bin/env bash
# Builds every fuzz target with clang in build-fuzz and runs each, one after the other,
# for a bounded time. Usage: scripts/fuzz.sh [seconds per target] [target...]
# (default 60 seconds, all targets)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build_dir=${OBLIVO_FUZZ_BUILD_DIR:-build-fuzz}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DOBLIVO_FUZZ=ON -DOBLIVO_BUILD_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
targets=("${@:2}")
if [[ ${#targets[@]} -eq 0 ]]; then
  targets=(fuzz_boot_sector fuzz_old_metadata fuzz_format_args)
fi
cmake --build "$build_dir" -j2 --target "${targets[@]}"
for target in "${targets[@]}"; do
  corpus="$build_dir/fuzz-corpus/$target"
  mkdir -p "$corpus"
  case $target in
    fuzz_boot_sector|fuzz_old_metadata) cp tests/fixtures/bootsectors/*.bin "$corpus/" ;;
    fuzz_format_args) printf 'E:\n/FS:NTFS\n/v:A/B\n/q\n/x' >"$corpus/seed" ;;
  esac
  max_len=4096
  [[ $target == fuzz_old_metadata ]] && max_len=65536
  echo "== $target"
  ASAN_OPTIONS=detect_leaks=0 "$build_dir/fuzz/$target" -max_total_time="$seconds" \
    -artifact_prefix="$build_dir/$target-" -timeout=10 -rss_limit_mb=2048 \
    -max_len="$max_len" -print_final_stats=1 "$corpus"
done
