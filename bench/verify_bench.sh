#!/usr/bin/env bash
# Read speed of the free-space verification against dd iflag=direct on the same volume:
# one volume per file system, filled with zeros, then BENCH_RUNS interleaved runs of
#   dd if=DEVICE of=/dev/null bs=4M iflag=direct
#   oblivo-cli verify DEVICE --expect zeros
# with the page cache dropped before each; medians and their ratio.
#   bench/verify_bench.sh [ext4|ntfs|exfat ...]   (root; BENCH_SIZE_MIB default 1024, BENCH_RUNS 3)
# Not part of the test run: it prints figures, it passes or fails nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
[[ $(id -u) == 0 ]] || { echo "run as root (loop devices, mounts)" >&2; exit 1; }
cli=${OBLIVO_CLI:-build/src/cli/oblivo-cli}
[[ -x $cli ]] || cli=$(find build -name oblivo-cli -type f -perm -u+x | head -n1)
[[ -x $cli ]] || { echo "build first: scripts/setup.sh" >&2; exit 1; }
size=${BENCH_SIZE_MIB:-1024}
runs=${BENCH_RUNS:-3}
work=$(mktemp -d)
mnt=$work/mnt
dev=
cleanup() {
  mountpoint -q "$mnt" && umount "$mnt" || true
  [[ -n $dev ]] && losetup -d "$dev" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export OBLIVO_RESTORE_PAUSE_MS=0

now() { date +%s.%N; }
settle() { sync; echo 3 >/proc/sys/vm/drop_caches; }
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

make_volume() {
  truncate -s 0 "$work/img"; truncate -s "${size}M" "$work/img"
  # Direct I/O on the loop device, so that reads reach the disk under the image.
  dev=$(losetup --find --show --direct-io=on "$work/img")
  mkdir -p "$mnt"
  case $1 in
    ext4) mkfs.ext4 -q -F "$dev"; mount -t ext4 "$dev" "$mnt" ;;
    ntfs) mkntfs -Q -F -q "$dev" 2>/dev/null; ntfs-3g "$dev" "$mnt" ;;
    exfat) mkfs.exfat -q "$dev" >/dev/null 2>&1 || mkfs.exfat "$dev" >/dev/null; mount.exfat-fuse "$dev" "$mnt" ;;
  esac
  "$cli" fill "$mnt" --method 0 >/dev/null
  umount "$mnt"
}
drop_volume() { losetup -d "$dev"; dev=; }

printf '%-6s %8s | %8s %9s | %8s %9s %7s | %8s %9s %7s | %12s\n' fs MiB 'dd s' 'MB/s' 'verify s' 'MB/s' ratio 'read s' 'MB/s' ratio 'bytes read'
for fs in ${@:-ext4 ntfs exfat}; do
  make_volume "$fs"
  devbytes=$(blockdev --getsize64 "$dev")
  : >"$work/dd"; : >"$work/verify"; : >"$work/read"
  for ((i = 0; i < runs; i++)); do
    settle
    t0=$(now); dd if="$dev" of=/dev/null bs=4M iflag=direct status=none; t1=$(now)
    echo "$t1 - $t0" | bc -l >>"$work/dd"
    settle
    t0=$(now); "$cli" verify "$dev" --expect zeros >"$work/out" || true; t1=$(now)
    grep -q '^Read ' "$work/out" || { cat "$work/out"; exit 1; }
    echo "$t1 - $t0" | bc -l >>"$work/verify"
    read_bytes=$(sed -n 's/^Read \([0-9]*\) bytes.*/\1/p' "$work/out")
    sed -n 's/^Read [0-9]* bytes in \([0-9.]*\) s.*/\1/p' "$work/out" >>"$work/read"
  done
  t_dd=$(median <"$work/dd"); t_v=$(median <"$work/verify"); t_r=$(median <"$work/read")
  dd_rate=$(echo "$devbytes / $t_dd / 1000000" | bc -l)
  v_rate=$(echo "$read_bytes / $t_v / 1000000" | bc -l)
  r_rate=$(echo "$read_bytes / $t_r / 1000000" | bc -l)
  printf '%-6s %8d | %8.3f %9.1f | %8.3f %9.1f %7.3f | %8.3f %9.1f %7.3f | %12d\n' "$fs" "$size" "$t_dd" "$dd_rate" \
    "$t_v" "$v_rate" "$(echo "$v_rate / $dd_rate" | bc -l)" "$t_r" "$r_rate" "$(echo "$r_rate / $dd_rate" | bc -l)" "$read_bytes"
  drop_volume
done
echo "dd: the whole device; verify: the whole command (start, holding the volume, file system walk,"
echo "reading and comparing the free clusters); read: the reading and comparing alone. Ratios: MB/s over dd's."
