#!/usr/bin/env bash
# Installs what is missing, builds, makes a fresh root, starts the simulated
# device in it and runs the main job against it. The device is stopped
# however the job ends.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset dev >/dev/null
cmake --build --preset dev

BIN=build/dev/bin
export PLATFORM_ROOT="$PWD/build/run-root"
rm -rf "$PLATFORM_ROOT"
mkdir -p "$PLATFORM_ROOT"

SERVE_OUT="$PLATFORM_ROOT/mfpsim.out"
"$BIN/mfpsim" serve >"$SERVE_OUT" 2>&1 &
SIM_PID=$!

stop_device() {
  if kill -0 "$SIM_PID" 2>/dev/null; then
    "$BIN/mfpsim" ctl quit >/dev/null 2>&1 || kill "$SIM_PID" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$SIM_PID" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$SIM_PID" 2>/dev/null || true
  fi
  wait "$SIM_PID" 2>/dev/null || true
}
trap stop_device EXIT

for _ in $(seq 100); do
  grep -qx ready "$SERVE_OUT" 2>/dev/null && break
  if ! kill -0 "$SIM_PID" 2>/dev/null; then
    echo "run: mfpsim did not start:" >&2
    cat "$SERVE_OUT" >&2
    exit 1
  fi
  sleep 0.1
done
if ! grep -qx ready "$SERVE_OUT"; then
  echo "run: mfpsim did not get ready" >&2
  exit 1
fi

# The device's USB descriptor and a TEST UNIT READY through \\.\usbscan0.
"$BIN/mfpdemo"
# The scanner driver library: initialise, then identity and abilities,
# the flash and display information, and one flatbed page as a PGM file.
"$BIN/rt552c-identify"
"$BIN/rt552c-services"
"$BIN/rt552c-scan" "$PLATFORM_ROOT/page.pgm" --dpi 150
echo "scanned page: $PLATFORM_ROOT/page.pgm ($(head -c 20 "$PLATFORM_ROOT/page.pgm" | head -n 2 | tr '\n' ' '))"
# The printer side of the installer (driver, monitor, the queue on USB001),
# then a blank one-page job through the printer driver and the spooler
# service to the simulated printer: the queue and its job, and what the
# printer decoded from it.
"$BIN/velto-install-root" >/dev/null
"$BIN/printblank" "TESSARO ZR640"
"$BIN/mfpsim" ctl printed
# A text page and a grey photograph through the printer device context and
# the driver on the installed queue; each page the printer decoded is
# compared with the page as printdemo drew it.
mkdir -p "$PLATFORM_ROOT/printdemo"
"$BIN/printdemo" --reference "$PLATFORM_ROOT/printdemo" text photo
"$BIN/mfpsim" ctl printed
for n in 1 2; do
  if cmp -s "$PLATFORM_ROOT/printed/job2-page$n.pbm" "$PLATFORM_ROOT/printdemo/page$n.pbm"; then
    echo "printdemo page $n: decoded page matches its reference"
  else
    echo "printdemo page $n: decoded page differs from its reference"
  fi
done
# The panel program, installed into the root as an installer would, started
# against the device: its tray caption and the settings file it wrote.
bash panel/run_velto.sh "$BIN"
# The panel's copy buttons once the panel program has ended: 2-in-1 with
# three sheets in the feeder, then 1-in-1 from the flatbed; the summaries of
# the sheet files the copy job printed.
bash panel/run_copy_demo.sh "$BIN"
