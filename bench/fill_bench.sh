#!/usr/bin/env bash
# Fill throughput against the device's limit through the same file system:
#   baseline = dd if=/dev/zero of=MNT/f bs=16M oflag=direct, then sync, then rm.
# For each file system, three cases, each with its runs interleaved so that every ratio
# compares figures of the same run:
#   2 GiB empty:     dd, fill 1 pass, fill 3 passes (the method with 3), on one volume;
#   2 GiB half full: dd, fill 1 pass;
#   4 GiB empty:     dd, fill 1 pass, and the same fill on a 2 GiB volume beside it.
# Medians of the runs, as ratios, plus the bytes the block device received per pass
# (/sys/block/<dev>/stat) per byte filled.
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
devs=()
mnts=()
cleanup() {
  local m d
  for m in "${mnts[@]}"; do mountpoint -q "$m" && umount "$m"; done
  for d in "${devs[@]}"; do losetup -d "$d" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

sectors() { awk '{print $7}' "/sys/block/$(basename "$1")/stat"; }
now() { date +%s.%N; }
settle() { sync; echo 3 >/proc/sys/vm/drop_caches; }
free_bytes() { stat -f -c '%f * %S' "$1" | bc; }
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
ratio() { echo "$1 / $2" | bc -l; }

# make_volume NAME FS SIZE_MIB: a fresh loop volume mounted at $work/NAME; sets dev_NAME.
make_volume() {
  local name=$1 fs=$2 size=$3 img=$work/$1.img mnt=$work/$1 dev
  truncate -s "${size}M" "$img"
  dev=$(losetup --find --show "$img")
  devs+=("$dev"); mnts+=("$mnt")
  mkdir -p "$mnt"
  case $fs in
    ext4) mkfs.ext4 -q -F "$dev"; mount -t ext4 "$dev" "$mnt" ;;
    ntfs) mkntfs -Q -F -q "$dev" >/dev/null 2>&1; ntfs-3g "$dev" "$mnt" ;;
    exfat) mkfs.exfat "$dev" >/dev/null; mount.exfat-fuse "$dev" "$mnt" ;;
  esac
  printf -v "dev_$name" '%s' "$dev"
}
drop_volumes() {
  local m d
  for m in "${mnts[@]}"; do umount "$m"; done
  for d in "${devs[@]}"; do losetup -d "$d"; done
  devs=(); mnts=()
  rm -f "$work"/*.img
}

baseline() { # mount point
  settle
  local t0 t1
  t0=$(now)
  dd if=/dev/zero of="$1/ddfill" bs=16M oflag=direct status=none 2>/dev/null || true
  sync
  t1=$(now)
  rm -f "$1/ddfill"; sync
  echo "$t1 - $t0" | bc -l
}

# Prints "seconds device_bytes_per_pass_per_filled_byte"
fill() { # mount point, device, method, passes
  settle
  local before s0 s1 t0 t1
  before=$(free_bytes "$1"); s0=$(sectors "$2"); t0=$(now)
  "$cli" fill "$1" --method "$3" >/dev/null
  t1=$(now); s1=$(sectors "$2")
  echo "$(echo "$t1 - $t0" | bc -l) $(echo "($s1 - $s0) * 512 / $before / $4" | bc -l)"
}

row() { printf '| %s | %s | %s | %s | %s | %s |\n' "$@"; }

printf '| file system | case | dd+sync s | fill s | ratio | device bytes / (passes x filled) |\n'
printf '|---|---|---|---|---|---|\n'
for fs in "${@:-ext4}"; do
  # 2 GiB empty: dd, 1 pass, 3 passes.
  make_volume a "$fs" 2048
  tdd=(); t1=(); t3=(); b1=(); b3=()
  for ((r = 0; r < runs; r++)); do
    tdd+=("$(baseline "$work/a")")
    read -r t d < <(fill "$work/a" "$dev_a" 0 1); t1+=("$t"); b1+=("$d")
    read -r t d < <(fill "$work/a" "$dev_a" 3 3); t3+=("$t"); b3+=("$d")
  done
  drop_volumes
  md=$(median "${tdd[@]}"); m1=$(median "${t1[@]}"); m3=$(median "${t3[@]}")
  row "$fs" "2 GiB empty" "$(printf %.2f "$md")" "$(printf %.2f "$m1")" "$(printf %.2f "$(ratio "$m1" "$md")")" \
    "$(printf %.3f "$(median "${b1[@]}")")"
  row "$fs" "2 GiB empty, 3 passes" "" "$(printf %.2f "$m3")" \
    "$(printf '%.2f x (3 x 1 pass)' "$(ratio "$m3" "(3 * $m1)")")" "$(printf %.3f "$(median "${b3[@]}")")"

  # 2 GiB half full.
  make_volume a "$fs" 2048
  dd if=/dev/urandom of="$work/a/half" bs=16M count=64 oflag=direct status=none
  tdd=(); t1=(); b1=()
  for ((r = 0; r < runs; r++)); do
    tdd+=("$(baseline "$work/a")")
    read -r t d < <(fill "$work/a" "$dev_a" 0 1); t1+=("$t"); b1+=("$d")
  done
  drop_volumes
  md=$(median "${tdd[@]}"); m1=$(median "${t1[@]}")
  row "$fs" "2 GiB half full" "$(printf %.2f "$md")" "$(printf %.2f "$m1")" "$(printf %.2f "$(ratio "$m1" "$md")")" \
    "$(printf %.3f "$(median "${b1[@]}")")"

  # 4 GiB empty, and 2 GiB beside it for the scaling.
  make_volume b "$fs" 4096
  make_volume a "$fs" 2048
  tdd=(); t4=(); t2=(); b4=()
  for ((r = 0; r < runs; r++)); do
    tdd+=("$(baseline "$work/b")")
    read -r t d < <(fill "$work/b" "$dev_b" 0 1); t4+=("$t"); b4+=("$d")
    read -r t _ < <(fill "$work/a" "$dev_a" 0 1); t2+=("$t")
  done
  drop_volumes
  md=$(median "${tdd[@]}"); m4=$(median "${t4[@]}"); m2=$(median "${t2[@]}")
  row "$fs" "4 GiB empty" "$(printf %.2f "$md")" "$(printf %.2f "$m4")" "$(printf %.2f "$(ratio "$m4" "$md")")" \
    "$(printf %.3f "$(median "${b4[@]}")")"
  row "$fs" "scaling" "" "$(printf '4 GiB / 2 GiB = %.2f' "$(ratio "$m4" "$m2")")" "" ""
done
