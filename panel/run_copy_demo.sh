#!/usr/bin/env bash
# The panel's copy buttons in the root named by PLATFORM_ROOT, against the
# simulated device already serving it, once the panel program has ended:
# velto-demo presses the 2-in-1 copy button with three sheets in the feeder
# (two sheets: pages 1 and 2, then page 3 alone), then the 1-in-1 button (a
# flatbed page). The copy printing's stand-in keeps each sheet file in the
# run's output folder; their tiffinfo summaries are printed.
# Usage: panel/run_copy_demo.sh <bin-dir>
set -euo pipefail
BIN=${1:?usage: run_copy_demo.sh <bin-dir>}
: "${PLATFORM_ROOT:?PLATFORM_ROOT must name the root}"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then export QT_QPA_PLATFORM=offscreen; fi

"$BIN/velto-install-root" >/dev/null
CONF="$PLATFORM_ROOT/platform.conf"
OUT_DIR="$PLATFORM_ROOT/c/copies"
rm -rf "$OUT_DIR"
grep -q '^velto.copies=' "$CONF" 2>/dev/null || echo 'velto.copies=c:\copies' >>"$CONF"

"$BIN/mfpsim" ctl service sheets 3 >/dev/null
timeout 300 "$BIN/velto-demo" 2>"$PLATFORM_ROOT/velto-demo.err" || {
  echo "run_copy_demo: velto-demo failed" >&2
  cat "$PLATFORM_ROOT/velto-demo.err" >&2
  exit 1
}
shopt -s nullglob
files=("$OUT_DIR"/*)
if [ ${#files[@]} -eq 0 ]; then
  echo "run_copy_demo: no sheet file was printed" >&2
  exit 1
fi
for f in "${files[@]}"; do
  echo "copy sheet $(basename "$f"):"
  tiffinfo "$f" 2>&1 | grep -E 'Image Width|Bits/Sample|Samples/Pixel|Resolution|Compression Scheme' | sed 's/^ */  /'
done
