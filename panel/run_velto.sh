#!/usr/bin/env bash
# Installs the panel program into the root named by PLATFORM_ROOT as the
# installer would, starts it (offscreen when there is no display) against
# the simulated device already serving that root, prints the tray's
# connection caption, the user buttons' destinations and the settings file
# it wrote, presses the device's scan key and prints the scan dialog that
# opens, presses the application key of entry 0 and checks the PDF the
# scan-to job writes and the folder window its delivery opens, scans to
# e-mail (the composer opens with the page attached) and to the Paint entry
# (its program opens the page), loads three sheets into the feeder and
# presses the key of the entry that saves TIFF files and shows the three
# pages, then ends the program the way a second start
# with "0" does. Without a display the recorder stands behind the desktop's
# opener, the mail composer and the paint program, and each hand-off
# (program, arguments) is printed.
# Usage: panel/run_velto.sh <bin-dir>
set -euo pipefail
BIN=${1:?usage: run_velto.sh <bin-dir>}
: "${PLATFORM_ROOT:?PLATFORM_ROOT must name the root}"

PROGRAM=$("$BIN/velto-install-root")
SETTINGS="$(dirname "$PROGRAM")/VELTO.INI"
# The caption, the buttons and the dialog are printed by the program itself
# while this root setting is on.
CONF="$PLATFORM_ROOT/platform.conf"
grep -q '^velto.trace=' "$CONF" 2>/dev/null || echo "velto.trace=1" >>"$CONF"
HEADLESS=0
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
  HEADLESS=1
  # The recorder under the names of the desktop's programs it stands in for.
  mkdir -p "$PLATFORM_ROOT/desktop"
  ln -sf "$(realpath "$BIN/mfp-recorder")" "$PLATFORM_ROOT/desktop/xdg-open"
  ln -sf "$(realpath "$BIN/mfp-recorder")" "$PLATFORM_ROOT/desktop/xdg-email"
  sed -i '/^shell\.opener=/d; /^mail\.composer=/d' "$CONF"
  echo "shell.opener=$PLATFORM_ROOT/desktop/xdg-open" >>"$CONF"
  echo "mail.composer=$PLATFORM_ROOT/desktop/xdg-email" >>"$CONF"
  PAINT=$(find "$PLATFORM_ROOT/c" -ipath '*/windows/system32/mspaint.exe' | head -1)
  [ -n "$PAINT" ] && ln -sf "$(realpath "$BIN/mfp-recorder")" "$PAINT"
fi
RECORDS="$PLATFORM_ROOT/recorder"
SEEN="$PLATFORM_ROOT/recorder-seen"
mkdir -p "$SEEN"

# Prints the hand-offs recorded since the last call (waiting up to 10 s for
# the first), each as the program and its arguments.
print_handoffs() {
  [ "$HEADLESS" = 1 ] || return 0
  local found=""
  for _ in $(seq 100); do
    found=$(find "$RECORDS" -maxdepth 1 -name '*.rec' 2>/dev/null | sort)
    [ -n "$found" ] && break
    sleep 0.1
  done
  [ -n "$found" ] || { echo "hand-off: none"; return 0; }
  sleep 0.3
  for rec in $(find "$RECORDS" -maxdepth 1 -name '*.rec' | sort); do
    local line="hand-off:"
    while IFS= read -r arg; do
      case "$arg" in arg=*) line="$line '${arg#arg=}'" ;; esac
    done <"$rec"
    echo "${line//$PLATFORM_ROOT/<root>}"
    mv "$rec" "$SEEN/"
  done
}

OUT="$PLATFORM_ROOT/velto.out"
"$PROGRAM" >"$OUT" 2>"$PLATFORM_ROOT/velto.err" &
PANEL_PID=$!
stop_panel() {
  if kill -0 "$PANEL_PID" 2>/dev/null; then
    "$PROGRAM" 0 || true
    for _ in $(seq 100); do kill -0 "$PANEL_PID" 2>/dev/null || break; sleep 0.1; done
    kill "$PANEL_PID" 2>/dev/null || true
  fi
  wait "$PANEL_PID" 2>/dev/null || true
}
trap stop_panel EXIT

for _ in $(seq 100); do
  [ -s "$SETTINGS" ] && grep -q '^tray:' "$OUT" && break
  kill -0 "$PANEL_PID" 2>/dev/null || { echo "run_velto: VELTO ended early" >&2; cat "$PLATFORM_ROOT/velto.err" >&2; exit 1; }
  sleep 0.1
done
sleep 1.5  # the panel shows itself for about a second, then hides to the tray
grep '^tray:' "$OUT" | tail -1
for _ in $(seq 100); do grep -q '^button 6:' "$OUT" && break; sleep 0.1; done
grep '^button ' "$OUT"
echo "settings file $SETTINGS:"
iconv -f CP950 -t UTF-8 "$SETTINGS" | tr -d '\r'

# The device's scan key: the scan dialog opens on the chosen destination.
"$BIN/mfpsim" ctl key 0 0 1 0 >/dev/null
for _ in $(seq 100); do grep -q '^scan dialog:' "$OUT" && break; sleep 0.1; done
if grep -q '^scan dialog:' "$OUT"; then
  sed -n '/^scan dialog:/,$p' "$OUT" | grep -E '^(scan dialog:|  )'
else
  echo "run_velto: the scan key opened no scan dialog" >&2
fi

# The device's application key for entry 0 ("To File": a PDF of line-art
# pages by default): the scan-to job writes one PDF in the entry's folder.
FOLDER_WIN=$(iconv -f CP950 -t UTF-8 "$SETTINGS" | tr -d '\r' | awk -F= '/^\[/{s=$0} s=="[To File]" && $1=="FilePath"{print $2}')
MARK="$PLATFORM_ROOT/scan-key.mark"
touch "$MARK"
"$BIN/mfpsim" ctl key 0 0 2 0 >/dev/null
PDF=""
for _ in $(seq 300); do
  PDF=$(find "$PLATFORM_ROOT/c" -iname '*.pdf' -newer "$MARK" 2>/dev/null | head -1)
  [ -n "$PDF" ] && break
  sleep 0.1
done
if [ -n "$PDF" ]; then
  echo "scan to ${FOLDER_WIN}: $(basename "$PDF")"
  qpdf --check "$PDF" | grep -o "No syntax or stream encoding errors found" || echo "qpdf --check: errors"
  pdfinfo "$PDF" | grep -E '^(Pages|Page size):'
  pdfimages -list "$PDF"
else
  echo "run_velto: the application key wrote no PDF (folder $FOLDER_WIN)" >&2
fi
print_handoffs

# The device's application key for entry 1 (e-mail): the page is saved and
# the mail composer opens with it attached.
"$BIN/mfpsim" ctl key 0 0 2 1 >/dev/null
print_handoffs

# The application key for entry 2 (Paint): its program opens the page.
"$BIN/mfpsim" ctl key 0 0 2 2 >/dev/null
print_handoffs

# Three sheets in the feeder and the application key of the entry that saves
# TIFF files (the document application's, line art by default): one
# CCITT G4 page file per sheet, numbered after the batch's stamp.
SETTINGS_TEXT=$(iconv -f CP950 -t UTF-8 "$SETTINGS" | tr -d '\r')
TIFF_ENTRY=$(printf '%s\n' "$SETTINGS_TEXT" | awk -F= '
  /^\[/ { s = substr($0, 2, length($0) - 2); next }
  s ~ /^[0-9]+$/ && $1 == "DName" { dname[s] = $2 }
  $1 == "File" { file[s] = $2 }
  END { for (i = 0; i in dname; i++) if (file[dname[i]] == "2") { print i; exit } }')
if [ -n "$TIFF_ENTRY" ]; then
  touch "$MARK"
  "$BIN/mfpsim" ctl service sheets 3 >/dev/null
  "$BIN/mfpsim" ctl key 0 0 2 "$TIFF_ENTRY" >/dev/null
  TIFFS=""
  for _ in $(seq 600); do
    TIFFS=$(find "$PLATFORM_ROOT/c" -iname '*.tif' -newer "$MARK" 2>/dev/null | sort)
    [ "$(printf '%s\n' "$TIFFS" | grep -c .)" -ge 3 ] && break
    sleep 0.1
  done
  echo "feeder, three sheets to entry $TIFF_ENTRY: $(printf '%s\n' "$TIFFS" | grep -c .) page files"
  printf '%s\n' "$TIFFS" | while IFS= read -r TIF; do
    [ -n "$TIF" ] || continue
    echo "$(basename "$TIF"):"
    tiffinfo "$TIF" 2>/dev/null | grep -E 'Image Width|Resolution|Bits/Sample|Compression Scheme|Photometric' | sed 's/^ */  /'
  done
else
  echo "run_velto: no entry saves TIFF files" >&2
fi
print_handoffs
