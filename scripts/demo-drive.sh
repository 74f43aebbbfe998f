#!/usr/bin/env bash
# The safe demo drive: a 256 MiB image file under .demo/, formatted NTFS, attached to a
# loop device and mounted with ntfs-3g under .demo/mnt. Nothing else is touched.
#   scripts/demo-drive.sh up     make (or reuse) it; prints the mount point
#   scripts/demo-drive.sh down   unmount and detach it
set -euo pipefail
cd "$(dirname "$0")/.."
demo=$PWD/.demo
image=$demo/demo.img
mnt=$demo/mnt

attached() { losetup -j "$image" -O NAME -n 2>/dev/null | head -n1; }

case ${1:-up} in
up)
  mkdir -p "$mnt"
  if [[ ! -f $image ]]; then
    truncate -s 256M "$image"
    mkntfs -Q -F -q -L "OBLIVO DEMO" "$image" >/dev/null
  fi
  dev=$(attached)
  [[ -n $dev ]] || dev=$(losetup --find --show "$image")
  if ! mountpoint -q "$mnt"; then
    ntfs-3g "$dev" "$mnt"
    # Something worth erasing.
    mkdir -p "$mnt/Documents"
    for i in 1 2 3; do
      printf 'Demo document %s: nothing real, safe to erase.\n' "$i" >"$mnt/Documents/note$i.txt"
    done
  fi
  echo "$mnt"
  ;;
down)
  if mountpoint -q "$mnt"; then umount "$mnt"; fi
  dev=$(attached)
  [[ -z $dev ]] || losetup -d "$dev"
  ;;
*)
  echo "usage: $0 up|down" >&2
  exit 2
  ;;
esac
