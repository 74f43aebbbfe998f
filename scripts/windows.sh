#!/usr/bin/env bash
# Windows: cross-builds Oblivo with MinGW-w64 against a static Qt built once from
# Debian's own Qt source (the installed version), then runs the Windows tests under Wine.
# Usage: scripts/windows.sh [qt|if-built]
#   qt        stops after the Qt build
#   if-built  runs everything only when that Qt is built already (CI: the Qt build alone
#             takes longer than a CI run may)
# The Qt build is cached in $OBLIVO_WINDOWS_CACHE (default /var/cache/oblivo as root,
# else ${XDG_CACHE_HOME:-~/.cache}/oblivo) and reused while its version matches.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
stage=${1:-all}
jobs=${OBLIVO_WINDOWS_JOBS:-$(nproc)}

if [[ $(id -u) == 0 ]]; then
  cache_root=${OBLIVO_WINDOWS_CACHE:-/var/cache/oblivo}
else
  cache_root=${OBLIVO_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/oblivo}
fi
if [[ $stage == if-built ]]; then
  built_for=$(dpkg-query -W -f='${source:Version}' qt6-base-dev 2>/dev/null || true)
  if [[ -z $built_for || ! -e $cache_root/qt-windows-$built_for/complete ]]; then
    echo "Windows build skipped: no static Qt for Windows built yet (scripts/windows.sh qt builds it)"
    exit 0
  fi
fi

packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
          wine wine64 dpkg-dev cmake ninja-build qt6-base-dev qt6-base-dev-tools
          xvfb xauth x11-apps x11-utils netpbm fonts-dejavu-core librsvg2-bin ntfs-3g e2fsprogs mount util-linux)
sudo=()
[[ $(id -u) == 0 ]] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

qt_version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev)
qt_dir=$cache_root/qt-windows-$qt_version
qt_prefix=$qt_dir/install

# Source packages through a private apt configuration: the machine's own sources with
# their type changed to deb-src, lists and cache in a temporary directory.
fetch_sources() { # dest package=version...
  local dest=$1; shift
  local apt_tmp
  apt_tmp=$(mktemp -d)
  chmod 755 "$apt_tmp"
  mkdir -p "$apt_tmp/parts" "$apt_tmp/lists/partial" "$apt_tmp/cache/archives/partial"
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -e $f ]] && sed -E 's/^Types:.*/Types: deb-src/' "$f" > "$apt_tmp/parts/$(basename "$f")"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -e $f ]] && sed -nE 's/^\s*deb\s+/deb-src /p' "$f" > "$apt_tmp/parts/$(basename "$f")"
  done
  local opts=(-o "Dir::Etc::SourceList=$apt_tmp/none.list" -o "Dir::Etc::SourceParts=$apt_tmp/parts"
              -o "Dir::State::Lists=$apt_tmp/lists" -o "Dir::Cache=$apt_tmp/cache"
              -o "Debug::NoLocking=1")
  [[ $(id -u) == 0 ]] && opts+=(-o APT::Sandbox::User=root)
  apt-get "${opts[@]}" update -qq
  (cd "$dest" && apt-get "${opts[@]}" source -qq "$@")
  rm -rf "$apt_tmp"
}

build_qt() {
  local work=$qt_dir/work
  # A build that stopped part way (Qt takes long on a small machine) goes on from there.
  if [[ -e $work/base-build/build.ninja ]]; then
    echo "Continuing the static Qt $qt_version build in $qt_dir"
  else
    rm -rf "$qt_dir"
    mkdir -p "$work"
    echo "Building static Qt $qt_version for Windows in $qt_dir (once)"
    fetch_sources "$work" "qt6-base=$qt_version"
    local base_src
    base_src=$(find "$work" -maxdepth 1 -type d -name 'qt6-base-*' | head -n1)
    # The toolchain goes with the cache, so the installed Qt does not point into a clone.
    cp "$repo/cmake/mingw-w64-x86_64.cmake" "$qt_dir/toolchain.cmake"
    local launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    # Only Core, Gui, Widgets and Test, bundled third-party code.
    # The +dfsg source has no wintab: no tablet events. OpenGL off through its input so
    # that the dynamic GL paths go too; DirectWrite 3 needs the Direct2D code we leave out.
    cmake -S "$base_src" -B "$work/base-build" -G Ninja "${launcher[@]}" \
      -DCMAKE_TOOLCHAIN_FILE="$qt_dir/toolchain.cmake" \
      -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
      -DCMAKE_INSTALL_PREFIX="$qt_prefix" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF \
      -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
      -DFEATURE_static_runtime=ON -DFEATURE_pkg_config=OFF \
      -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF -DFEATURE_tabletevent=OFF \
      -DFEATURE_vulkan=OFF -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF \
      -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_icu=OFF \
      -DFEATURE_jpeg=OFF -DFEATURE_system_jpeg=OFF -DFEATURE_system_png=OFF -DFEATURE_system_zlib=OFF \
      -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF \
      -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_libb2=OFF
  fi
  nice -n 19 cmake --build "$work/base-build" -j "$jobs"
  cmake --install "$work/base-build" >/dev/null
  rm -rf "$work"
  touch "$qt_dir/complete"
}

start=$SECONDS
if [[ ! -e $qt_dir/complete ]]; then
  build_qt
  echo "Qt for Windows built in $((SECONDS - start)) s"
else
  echo "Reusing Qt for Windows in $qt_dir"
fi
[[ $stage == qt ]] && exit 0

# --- Oblivo for Windows ---
build_dir=${OBLIVO_WINDOWS_BUILD_DIR:-build-windows}
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
start=$SECONDS
cmake -S . -B "$build_dir" -G Ninja "${launcher[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$qt_prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" >/dev/null
nice cmake --build "$build_dir" -j "$jobs"
echo "Oblivo for Windows built in $((SECONDS - start)) s"

# --- Wine: a prefix of our own, drive E: a real NTFS volume on a loop device ---
export WINEPREFIX=${OBLIVO_WINEPREFIX:-$cache_root/wine-prefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="   # no Mono or Gecko install questions
# Wine hands WINEQT_X on as QT_X; QtTest writes to stderr instead of the debugger channel.
export WINEQT_FORCE_STDERR_LOGGING=1
work=$(mktemp -d)
loop=""
xvfb_pid=""
cleanup() {
  set +e
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  wineserver -k 2>/dev/null
  mountpoint -q "$work/e" && umount "$work/e"
  [[ -n $loop ]] && losetup -d "$loop"
  rm -rf "$work"
}
trap cleanup EXIT

# A display of our own for the windows platform.
for display in $(seq 91 120); do
  [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]] || break
done
Xvfb ":$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"
sleep 1

if [[ ! -e $WINEPREFIX/system.reg ]]; then
  echo "Creating the Wine prefix $WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  wineboot --init >/dev/null 2>&1
  wineserver -w
fi

truncate -s 96M "$work/e.img"
mkntfs -q -F -Q -L OBLIVOE "$work/e.img" >/dev/null
loop=$(losetup -f --show "$work/e.img")
mkdir "$work/e"
ntfs-3g "$loop" "$work/e"
# Wine reads the label of a volume it does not parse itself from this file in its root.
echo OBLIVOE > "$work/e/.windows-label"
rm -f "$WINEPREFIX/dosdevices/e:" "$WINEPREFIX/dosdevices/e::"
ln -s "$work/e" "$WINEPREFIX/dosdevices/e:"
ln -s "$loop" "$WINEPREFIX/dosdevices/e::"
wineserver -k 2>/dev/null || true   # drives are read when the server starts

export OBLIVO_WINE_E_DEVICE=$loop OBLIVO_WINE_E_MOUNT=$work/e OBLIVO_WINE_E_LABEL=OBLIVOE
export OBLIVO_WINDOWS_BUILD=$build_dir
start=$SECONDS
ctest --test-dir "$build_dir" --output-on-failure
bash scripts/windows-volume-tests.sh
echo "Windows tests under Wine ran in $((SECONDS - start)) s"

# The main window of oblivo.exe under Wine, on the windows platform of our display.
title='"Oblivo  - Portable"'
wine "$build_dir/src/app/oblivo.exe" >/dev/null 2>&1 &
app_pid=$!
for _ in $(seq 90); do
  xwininfo -root -tree | grep -q "$title" && break
  sleep 1
done
window=$(xwininfo -root -tree | grep "$title" | awk '{print $1}' | head -n1)
if [[ -z $window ]]; then
  echo "oblivo.exe showed no main window under Wine" >&2
  exit 1
fi
sleep 3 # the drive list and pictures fill in
xwd -silent -id "$window" | xwdtopnm 2>/dev/null | pnmtopng > "$build_dir/windows-main-window.png"
kill "$app_pid" 2>/dev/null || true
echo "oblivo.exe showed its main window under Wine: $build_dir/windows-main-window.png"
