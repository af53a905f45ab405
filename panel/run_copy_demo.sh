#!/usr/bin/env bash
# The panel's copy buttons in the root named by PLATFORM_ROOT, against the
# simulated device already serving it, once the panel program has ended:
# velto-demo presses the 2-in-1 copy button with three sheets in the feeder
# (two sheets: pages 1 and 2, then page 3 alone), then the 1-in-1 button (a
# flatbed page). Each copy job prints its sheets on the device's queue; the
# queue's scale, copies and paper before and after each job, and the pages
# the simulated printer decoded (PBM files) with their page headers, are
# printed. velto-demo then adds a destination through the list editor's
# preferences dialog and changes the 2-in-1 copy preset with scripted
# answers; the sections of VELTO.INI they wrote are printed.
# Usage: panel/run_copy_demo.sh <bin-dir>
set -euo pipefail
BIN=${1:?usage: run_copy_demo.sh <bin-dir>}
: "${PLATFORM_ROOT:?PLATFORM_ROOT must name the root}"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then export QT_QPA_PLATFORM=offscreen; fi

"$BIN/velto-install-root" >/dev/null
# The jobs the printer decoded so far: the copies' jobs come after them.
jobs_before=$("$BIN/mfpsim" ctl printed | grep -c '^job' || true)

"$BIN/mfpsim" ctl service sheets 3 >/dev/null
timeout 300 "$BIN/velto-demo" 2>"$PLATFORM_ROOT/velto-demo.err" | tee "$PLATFORM_ROOT/velto-demo.out" || {
  echo "run_copy_demo: velto-demo failed" >&2
  cat "$PLATFORM_ROOT/velto-demo.err" >&2
  exit 1
}
# The copies' two jobs reach the printer once the spooler has sent them.
for _ in $(seq 200); do
  [ "$("$BIN/mfpsim" ctl printed | grep -c '^job' || true)" -ge $((jobs_before + 2)) ] && break
  sleep 0.05
done
copies=$("$BIN/mfpsim" ctl printed | awk -v skip="$jobs_before" '/^job/ { n++ } n > skip')
if [ -z "$copies" ]; then
  echo "run_copy_demo: the printer decoded no copy" >&2
  exit 1
fi
echo "the copies as the printer decoded them:"
echo "$copies" | sed 's/^/  /'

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
