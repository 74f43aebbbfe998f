#!/usr/bin/env bash
# Fill throughput against the device's limit through the same file system:
#   baseline = dd if=/dev/zero of=MNT/f bs=16M oflag=direct, then sync, then rm.
# For each file system: 1 pass at 2 GiB empty, 2 GiB half full and 4 GiB empty, and the
# method with 3 passes at 2 GiB empty; runs interleaved (dd, fill, dd, fill, ...), the
# medians reported as ratios to the baseline measured in the same run, plus the bytes
# the block device received per pass (/sys/block/<dev>/stat) per byte filled.
#   bench/fill_bench.sh [ext4|ntfs|exfat ...]   (root; BENCH_RUNS, default 3)
# Not part of the test run: it prints figures, it passes or fails nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
[[ $(id -u) == 0 ]] || { echo "run as root (loop devices, mounts)" >&2; exit 1; }
cli=${OBLIVO_CLI:-build/src/cli/oblivo-cli}
[[ -x $cli ]] || cli=$(find build -name oblivo-cli -type f -perm -u+x | head -n1)
[[ -x $cli ]] || { echo "build first: scripts/setup.sh" >&2; exit 1; }
runs=${BENCH_RUNS:-3}
work=$(mktemp -d -p "${BENCH_DIR:-/var/tmp}")
mnt=$work/mnt
dev=
cleanup() {
  mountpoint -q "$mnt" && umount "$mnt" || true
  [[ -n $dev ]] && losetup -d "$dev" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

sectors() { awk '{print $7}' "/sys/block/$(basename "$dev")/stat"; }
now() { date +%s.%N; }
settle() { sync; echo 3 >/proc/sys/vm/drop_caches; }
free_bytes() { stat -f -c '%f * %S' "$mnt" | bc; }
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

make_volume() { # fs size_mib
  truncate -s 0 "$work/img"; truncate -s "${2}M" "$work/img"
  dev=$(losetup --find --show "$work/img")
  mkdir -p "$mnt"
  case $1 in
    ext4) mkfs.ext4 -q -F "$dev"; mount -t ext4 "$dev" "$mnt" ;;
    ntfs) mkntfs -Q -F -q "$dev" >/dev/null 2>&1; ntfs-3g "$dev" "$mnt" ;;
    exfat) mkfs.exfat "$dev" >/dev/null; mount.exfat-fuse "$dev" "$mnt" ;;
  esac
}
drop_volume() { umount "$mnt"; losetup -d "$dev"; dev=; }

baseline() {
  settle
  local t0 t1
  t0=$(now)
  dd if=/dev/zero of="$mnt/ddfill" bs=16M oflag=direct status=none 2>/dev/null || true
  sync
  t1=$(now)
  rm -f "$mnt/ddfill"; sync
  echo "$t1 - $t0" | bc -l
}

# Prints "seconds device_bytes_per_filled_byte"
fill() { # method
  settle
  local before s0 s1 t0 t1
  before=$(free_bytes); s0=$(sectors); t0=$(now)
  "$cli" fill "$mnt" --method "$1" >/dev/null
  t1=$(now); s1=$(sectors)
  echo "$(echo "$t1 - $t0" | bc -l) $(echo "($s1 - $s0) * 512 / $before" | bc -l)"
}

printf '| file system | case | dd+sync s | fill s | ratio | device bytes / (passes x filled) |\n'
printf '|---|---|---|---|---|---|\n'
for fs in "${@:-ext4}"; do
  declare -A one=()
  for case in "2 GiB empty:2048:0:0" "2 GiB half full:2048:1:0" "4 GiB empty:4096:0:0" "2 GiB empty, 3 passes:2048:0:3"; do
    IFS=: read -r name size half method <<<"$case"
    passes=1; [[ $method == 3 ]] && passes=3
    make_volume "$fs" "$size"
    if [[ $half == 1 ]]; then
      dd if=/dev/urandom of="$mnt/half" bs=16M count=$((size / 32)) oflag=direct status=none
    fi
    tdd=(); tfill=(); dbytes=()
    for ((r = 0; r < runs; r++)); do
      tdd+=("$(baseline)")
      read -r t d < <(fill "$method")
      tfill+=("$t"); dbytes+=("$(echo "$d / $passes" | bc -l)")
    done
    drop_volume
    md=$(median "${tdd[@]}"); mf=$(median "${tfill[@]}"); mb=$(median "${dbytes[@]}")
    one[$name]=$mf
    if [[ $passes == 3 ]]; then
      printf '| %s | %s | %.2f | %.2f | %.2f x (3 x dd), %.2f x (3 x 1 pass) | %.3f |\n' "$fs" "$name" "$md" "$mf" \
        "$(echo "$mf / (3 * $md)" | bc -l)" "$(echo "$mf / (3 * ${one[2 GiB empty]})" | bc -l)" "$mb"
    else
      printf '| %s | %s | %.2f | %.2f | %.2f | %.3f |\n' "$fs" "$name" "$md" "$mf" "$(echo "$mf / $md" | bc -l)" "$mb"
    fi
  done
  printf '| %s | scaling | | 4 GiB / 2 GiB = %.2f | | |\n' "$fs" "$(echo "${one[4 GiB empty]} / ${one[2 GiB empty]}" | bc -l)"
  unset one
done
