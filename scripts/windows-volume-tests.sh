#!/usr/bin/env bash
# Runs oblivo-cli.exe under Wine against drive E:, a real NTFS volume on a loop device
# (the Wine prefix maps e: to its mount point and e:: to the block device; see
# windows.sh, which sets OBLIVO_WINE_E_* and OBLIVO_WINDOWS_BUILD). The Linux build, when
# there, reads the same volume for comparison.
set -euo pipefail
cd "$(dirname "$0")/.."
: "${OBLIVO_WINDOWS_BUILD:?}" "${OBLIVO_WINE_E_DEVICE:?}" "${OBLIVO_WINE_E_MOUNT:?}" "${OBLIVO_WINE_E_LABEL:?}"
exe=$OBLIVO_WINDOWS_BUILD/src/cli/oblivo-cli.exe
linux_cli=${OBLIVO_BUILD_DIR:-build}/src/cli/oblivo-cli
device=$OBLIVO_WINE_E_DEVICE
mount=$OBLIVO_WINE_E_MOUNT
failures=0

# A failing run shows as failed checks, not as the end of the script.
cli() { { wine "$exe" "$@" || echo "exit code $?" >&2; } | tr -d '\r'; }
check() { # description, then a command that must succeed
  local what=$1; shift
  if "$@"; then echo "PASS: $what"; else echo "FAIL: $what" >&2; failures=$((failures + 1)); fi
}
sectors_written() { awk '{print $7}' "/sys/block/$(basename "$device")/stat"; }

# --- The drive table: E: with its label, file system, size and volume identity ---
drives=$(cli drives)
echo "$drives"
e_line=$(grep -P '^E:\t' <<<"$drives" || true)
IFS=$'\t' read -r _ e_type e_label e_fs e_size e_root e_device _ <<<"$e_line"
# The table writes a backslash in a field as two.
e_root=${e_root//\\\\/\\}
e_device=${e_device//\\\\/\\}
check "E: is listed" test -n "$e_line"
check "E: has the volume's label" test "${e_label:-}" = "$OBLIVO_WINE_E_LABEL"
check "E: is NTFS" test "${e_fs:-}" = ntfs
check "E: is rooted at E:\\" test "${e_root:-}" = 'E:\'
check "E: is known by its volume GUID path" grep -qE '^\\\\\?\\Volume\{[0-9a-fA-F-]+\}$' <<<"${e_device:-}"
if [[ -x $linux_cli ]]; then
  linux_line=$("$linux_cli" drives | grep -P "\t${device}(\t|$)" || true)
  IFS=$'\t' read -r _ _ l_label l_fs l_size _ <<<"$linux_line"
  check "E: has the size the Linux table gives the volume ($l_size)" test "${e_size:-}" = "${l_size:-?}"
else
  check "E: has a size" grep -qE '^[0-9]' <<<"${e_size:-}"
fi

# --- Raw reads through \\.\E: ---
dump=$(cli dump E: --cluster 0)
check "cluster 0 of E: is the NTFS boot sector" grep -q 'NTFS' <<<"$(head -n1 <<<"$dump")"
if [[ -x $linux_cli ]]; then
  check "cluster 0 read under Wine equals the Linux read of the device" \
    test "$dump" = "$("$linux_cli" dump "$device" --cluster 0)"
fi
set +e
wine "$exe" dump E: --cluster 999999999 >/dev/null 2>&1
beyond=$?
set -e
check "a cluster beyond the volume's length is refused (exit 1)" test "$beyond" = 1

# --- The fill: through the Windows file API into the NTFS volume ---
marker="OBLIVO-WINE-MARKER-$$"
for i in 0 1; do
  head -c $((2 << 20)) < <(yes "$marker large content $i") > "$mount/${marker}big$i.bin"
done
sync
rm -f "$mount/${marker}"big*.bin
sync
free_bytes=$(df -B1 --output=avail "$mount" | tail -n1 | tr -d ' ')
before=$(sectors_written)
fill=$(cli fill E: --method 2)
after=$(sectors_written)
echo "$fill" | grep -v '^\[' || true
check "the fill completed" grep -q '^  Completed\.$' <<<"$fill"
check "the fill left no \$oblivo behind" test ! -e "$mount/\$oblivo"
policy_left() {
  wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Policies\Explorer' \
    /v NoLowDiskSpaceChecks >/dev/null 2>&1
}
check "the low-disk-space policy value is gone from the registry again" eval '! policy_left'
written=$(((after - before) * 512))
echo "device received $written bytes for two passes over $free_bytes free bytes"
check "the device received both passes over the free space" test "$written" -ge $((2 * free_bytes * 9 / 10))
umount "$mount"
check "nothing of the deleted large files remains on the device" \
  test "$(grep -a -c "$marker large content" "$device" || true)" = 0

if ((failures)); then
  echo "$failures Wine volume check(s) failed" >&2
  exit 1
fi
echo "All Wine volume checks passed"
