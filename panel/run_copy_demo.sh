#!/usr/bin/env bash
# The panel's copy buttons in the root named by PLATFORM_ROOT, against the
# simulated device already serving it, once the panel program has ended:
# velto-demo presses the 2-in-1 copy button with three sheets in the feeder
# (two sheets: pages 1 and 2, then page 3 alone), then the 1-in-1 button (a
# flatbed page). The copy printing's stand-in keeps each sheet file in the
# run's output folder; their tiffinfo summaries are printed. velto-demo then
# adds a destination through the list editor's preferences dialog and
# changes the 2-in-1 copy preset with scripted answers; the sections of
# VELTO.INI they wrote are printed.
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
timeout 300 "$BIN/velto-demo" 2>"$PLATFORM_ROOT/velto-demo.err" | tee "$PLATFORM_ROOT/velto-demo.out" || {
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

INI="$PLATFORM_ROOT/c/Program Files/Velto/VELTO.INI"
sections=$(sed -n 's/^velto-demo: sections written: //p' "$PLATFORM_ROOT/velto-demo.out")
if [ -z "$sections" ] || [ ! -f "$INI" ]; then
  echo "run_copy_demo: the preferences wrote no settings file" >&2
  exit 1
fi
for section in $sections; do
  echo "VELTO.INI [$section]:"
  text=$(tr -d '\r' <"$INI" | awk -v want="[$section]" '$0 ~ /^\[/ { on = ($0 == want); next } on && NF { print "  " $0 }')
  if [ -z "$text" ]; then
    echo "run_copy_demo: section [$section] is missing from VELTO.INI" >&2
    exit 1
  fi
  echo "$text"
done
