#!/usr/bin/env bash
# Fill throughput against dd on the same freshly made volume, plus the bytes the block
# device receives per pass of a 3-pass method and the peak memory of the 35-pass one.
#   bench/fill_bench.sh [ext4|ntfs ...]      (root; BENCH_SIZE_MIB, default 512)
# Not part of the test run: it prints figures, it passes or fails nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
[[ $(id -u) == 0 ]] || { echo "run as root (loop devices, mounts)" >&2; exit 1; }
cli=${OBLIVO_CLI:-build/src/cli/oblivo-cli}
[[ -x $cli ]] || cli=$(find build -name oblivo-cli -type f -perm -u+x | head -n1)
[[ -x $cli ]] || { echo "build first: scripts/setup.sh" >&2; exit 1; }
size=${BENCH_SIZE_MIB:-512}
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

sectors() { awk '{print $7}' "/sys/block/$(basename "$dev")/stat"; }
now() { date +%s.%N; }
settle() { sync; echo 3 >/proc/sys/vm/drop_caches; }

make_volume() {
  truncate -s 0 "$work/img"; truncate -s "${size}M" "$work/img"
  dev=$(losetup --find --show "$work/img")
  mkdir -p "$mnt"
  case $1 in
    ext4) mkfs.ext4 -q -F "$dev"; mount -t ext4 "$dev" "$mnt" ;;
    ntfs) mkntfs -Q -F -q "$dev" 2>/dev/null; ntfs-3g "$dev" "$mnt" ;;
  esac
}
drop_volume() { umount "$mnt"; losetup -d "$dev"; dev=; }

for fs in "${@:-ext4 ntfs}"; do
  for fs1 in $fs; do
    make_volume "$fs1"
    settle
    t0=$(now); dd if=/dev/zero of="$mnt/ddfill" bs=1M conv=fsync status=none 2>/dev/null || true; t1=$(now)
    ddbytes=$(stat -c %s "$mnt/ddfill"); rm -f "$mnt/ddfill"; settle
    t_dd=$(echo "$t1 - $t0" | bc -l)

    s0=$(sectors); t0=$(now); "$cli" fill "$mnt" --method 0 >/dev/null; t1=$(now); s1=$(sectors)
    t_1=$(echo "$t1 - $t0" | bc -l); dev1=$(( (s1 - s0) * 512 ))
    settle

    s0=$(sectors); t0=$(now); "$cli" fill "$mnt" --method 3 >"$work/log3"; t1=$(now); s1=$(sectors)
    t_3=$(echo "$t1 - $t0" | bc -l); dev3=$(( (s1 - s0) * 512 ))
    filled=$(grep -o 'Completed:  [0-9.,]* [KMG]B of' "$work/log3" | tail -n1 || true)
    settle

    rss=$(/usr/bin/time -f %M "$cli" fill "$mnt" --method 6 2>&1 >/dev/null | tail -n1)

    printf '%s, %s MiB volume\n' "$fs1" "$size"
    printf '  dd bs=1M conv=fsync      %6.2f s  (%d bytes)\n' "$t_dd" "$ddbytes"
    printf '  fill, 1 pass             %6.2f s  ratio to dd %.3f  device %d bytes\n' "$t_1" "$(echo "$t_1 / $t_dd" | bc -l)" "$dev1"
    printf '  fill, 3 passes           %6.2f s  ratio to 3 x 1 pass %.3f  device %d bytes = %.3f x the 1-pass bytes\n' \
      "$t_3" "$(echo "$t_3 / (3 * $t_1)" | bc -l)" "$dev3" "$(echo "$dev3 / $dev1" | bc -l)"
    printf '  fill, 35 passes          peak memory %d KiB\n' "$rss"
    drop_volume
  done
done
