#!/usr/bin/env bash
# Sets everything up and runs Oblivo on the safe built-in demo drive (an image file,
# never a real disk). Needs root for the loop device and the mount.
#   scripts/demo.sh          the desktop program; the demo drive is in its drive list
#   scripts/demo.sh --cli    the command-line fill of the demo drive instead
# Without a display the desktop program runs under Xvfb (xvfb-run), invisibly.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ $(id -u) != 0 ]]; then
  command -v sudo >/dev/null || { echo "Run as root: the demo drive needs a loop device." >&2; exit 1; }
  exec sudo -E bash "$0" "$@"
fi
bash scripts/setup.sh
build=${OBLIVO_BUILD_DIR:-build}
mnt=$(bash scripts/demo-drive.sh up)
trap 'bash scripts/demo-drive.sh down' EXIT
./$build/src/cli/oblivo-cli drives
if [[ ${1:-} == --cli ]]; then
  ./$build/src/cli/oblivo-cli fill "$mnt" --method "${OBLIVO_DEMO_METHOD:-0}"
  exit
fi
letter=$(./$build/src/cli/oblivo-cli drives | awk -F'\t' -v m="$mnt" '$6 == m { print $1 }')
echo "Demo drive: ${letter:-?} (mounted at $mnt). Close the window to end the demo."
if [[ -n ${DISPLAY:-} || -n ${WAYLAND_DISPLAY:-} ]]; then
  ./$build/src/app/oblivo
else
  echo "No display here: running Oblivo under Xvfb (xvfb-run), where nobody can see it."
  echo "Run this script from a desktop session to see the window, or attach a VNC server"
  echo "to the virtual screen. Stop it with Ctrl+C."
  xvfb-run -a -s "-screen 0 1024x768x24" ./$build/src/app/oblivo
fi
