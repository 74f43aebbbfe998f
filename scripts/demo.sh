#!/usr/bin/env bash
# Sets everything up and runs Oblivo on the safe built-in demo drive (an image file,
# never a real disk). Needs root for the loop device and the mount.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ $(id -u) != 0 ]]; then
  command -v sudo >/dev/null || { echo "Run as root: the demo drive needs a loop device." >&2; exit 1; }
  exec sudo -E bash "$0" "$@"
fi
bash scripts/setup.sh
mnt=$(bash scripts/demo-drive.sh up)
trap 'bash scripts/demo-drive.sh down' EXIT
./build/src/cli/oblivo-cli drives
./build/src/cli/oblivo-cli fill "$mnt" --method "${OBLIVO_DEMO_METHOD:-0}"
