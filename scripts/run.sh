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
# The queue's driver names the language monitor, which publishes the job in
# the status exchange file. The device takes 16 bytes a write, so the job is
# still being sent when the file's job, printer status and printer sections
# are shown; then again after it. (A refused write would hold the job in
# state 126, where the status monitor keeps Continue disabled, until it is
# deleted.)
exchange_file="$PLATFORM_ROOT/c/windows/system32/RT552CSM.dat"
show_exchange_file() {
  echo "RT552CSM.dat $1:"
  awk '/^\[/ { keep = ($0 ~ /^\[(Job Information|LM Printer Status|Printer Information)\]/) }
       keep { sub(/\r$/, ""); print "  " $0 }' "$exchange_file"
}
"$BIN/mfpsim" ctl printer pace 16 >/dev/null
"$BIN/printblank" "TESSARO ZR640" &
PRINTBLANK_PID=$!
for _ in $(seq 100); do
  grep -qi '^LMRun=1' "$exchange_file" 2>/dev/null && break
  sleep 0.05
done
show_exchange_file "while the job is sent"
wait "$PRINTBLANK_PID"
"$BIN/mfpsim" ctl printer pace 0 >/dev/null
show_exchange_file "after the job"
"$BIN/mfpsim" ctl printed
# A two-page job with a jam on page 2: the language monitor holds the job
# at its end while the device reports the jam (33, drum); once the exchange
# file shows it, the jam is cleared from the device's control and the page
# prints. Then the device's log of status requests and pacing, the
# exchange file and the decoded pages.
"$BIN/mfpsim" ctl printer jam drum page 2 >/dev/null
"$BIN/mfpsim" ctl printer pagetime 500 >/dev/null
"$BIN/printblank" "TESSARO ZR640" --pages 2 &
PRINTBLANK_PID=$!
for _ in $(seq 300); do
  grep -qi '^CurrentPrinterStatus=33' "$exchange_file" 2>/dev/null && break
  sleep 0.1
done
show_exchange_file "with the jam"
"$BIN/mfpsim" ctl printer status
"$BIN/mfpsim" ctl printer jam clear >/dev/null
wait "$PRINTBLANK_PID"
"$BIN/mfpsim" ctl printer pagetime 0 >/dev/null
show_exchange_file "after the jam was cleared"
"$BIN/mfpsim" ctl log | grep -E "note printer (status|write)" | tail -n 12
"$BIN/mfpsim" ctl printed | tail -n 3
# A two-page job with the status monitor: the job's feeder (the multi-purpose
# tray) runs empty after page 1. The language monitor starts RT552CSM hidden
# in job mode; its trace (statmon.trace) shows "Paper Empty" with the
# feeder's detail, and the queue shows PRINTER_STATUS_PAPER_OUT. Paper is
# loaded from the device's control and the job finishes. [Button Event] and
# the queue's status are shown after each step.
echo "statmon.trace=1" >>"$PLATFORM_ROOT/platform.conf"
statmon_trace="$PLATFORM_ROOT/statmon-trace.log"
traced=0
# The trace's lines since the last call.
show_trace() {
  tail -n +"$((traced + 1))" "$statmon_trace" 2>/dev/null || true
  traced=$(wc -l <"$statmon_trace" 2>/dev/null || echo 0)
}
show_button_event() {
  echo "[Button Event] $1:"
  awk '/^\[/ { keep = ($0 ~ /^\[Button Event\]/) } keep && !/^\[/ { sub(/\r$/, ""); print "  " $0 }' "$exchange_file"
  "$BIN/printblank" "TESSARO ZR640" --status
}
"$BIN/mfpsim" ctl printer paper mpf empty page 2 >/dev/null
"$BIN/mfpsim" ctl printer pagetime 3000 >/dev/null
"$BIN/printblank" "TESSARO ZR640" --pages 2 >/dev/null &
PRINTBLANK_PID=$!
for _ in $(seq 300); do
  grep -q 'shows "Paper Empty"' "$statmon_trace" 2>/dev/null && break
  sleep 0.1
done
# The queue's flags are set once the state is shown.
for _ in $(seq 50); do
  "$BIN/printblank" "TESSARO ZR640" --status | grep -q PAPER_OUT && break
  sleep 0.1
done
show_trace
show_button_event "with the feeder empty"
"$BIN/mfpsim" ctl printer paper mpf loaded >/dev/null
echo "paper loaded into the multi-purpose tray"
for _ in $(seq 100); do
  "$BIN/printblank" "TESSARO ZR640" --status | grep -q PAPER_OUT || break
  sleep 0.1
done
show_trace
show_button_event "with paper loaded"
wait "$PRINTBLANK_PID"
"$BIN/mfpsim" ctl printer pagetime 0 >/dev/null
show_trace
show_button_event "after the job"
"$BIN/mfpsim" ctl printed | tail -n 3
# A text page, a grey photograph, a page of grey fills (solid greys,
# hatches and pattern brushes) and a page of paths (stars in both fill
# modes, wide lines with each join and cap, Béziers) through the printer
# device context and the driver on the installed queue; each page the
# printer decoded is compared with the page as printdemo drew it.
# The newest job the printer decoded pages of (0 before the first).
last_job() { ls "$PLATFORM_ROOT/printed" 2>/dev/null | sed -n 's/^job\([0-9]*\)-page.*/\1/p' | sort -n | tail -1 | grep . || echo 0; }
# The job the printer decodes after job $1: the printing program returns once
# the spooler has the job, so the device may still be decoding its pages.
job_after() {
  local job
  for _ in $(seq 200); do
    job=$(last_job)
    [ "$job" -gt "$1" ] && { echo "$job"; return 0; }
    sleep 0.05
  done
  echo "run: no job followed job $1" >&2
  echo 0
}
mkdir -p "$PLATFORM_ROOT/printdemo"
before=$(last_job)
"$BIN/printdemo" --reference "$PLATFORM_ROOT/printdemo" text photo grey paths
demo_job=$(job_after "$before")
"$BIN/mfpsim" ctl printed
for n in 1 2 3 4; do
  if cmp -s "$PLATFORM_ROOT/printed/job$demo_job-page$n.pbm" "$PLATFORM_ROOT/printdemo/page$n.pbm"; then
    echo "printdemo page $n: decoded page matches its reference"
  else
    echo "printdemo page $n: decoded page differs from its reference"
  fi
done
# A three-page document as two collated copies (the second set replayed from
# the driver's page spool), then as one 4-up sheet with dashed borders: the
# pages the printer decoded, in order, with the numbers their squares show.
"$BIN/printdemo" --pages 3 --copies 2 --collate text
collated_job=$(job_after "$demo_job")
"$BIN/printdemo" --pages 3 --nup 4 --border 2 text
nup_job=$(job_after "$collated_job")
"$BIN/mfpsim" ctl printed | grep "^page .*/job$collated_job-page" | cut -d, -f1
for n in 1 2 3 4 5 6; do
  echo "collated copies, page $n shows: $("$BIN/printdemo" --read-marks "$PLATFORM_ROOT/printed/job$collated_job-page$n.pbm")"
done
echo "4-up sheet, slots row by row show: $("$BIN/printdemo" --read-marks "$PLATFORM_ROOT/printed/job$nup_job-page1.pbm" --nup 4)"
# The installed queue's settings pages, offscreen: landscape, 2 in 1 and a
# custom paper of 100 x 150 mm saved in the custom paper dialog, then OK; the
# committed fields, a page printed with them, what the printer decoded, and
# a screenshot of every page and of the dialog; on the watermark page a
# watermark "COPY" and the overlay picture printdemo makes, with the list
# file xyzwm.ini and the record's mark fields printed.
mkdir -p "$PLATFORM_ROOT/settings-pages"
"$BIN/printdemo" --write-overlay "$PLATFORM_ROOT/c/overlay.bmp"
QT_QPA_PLATFORM=offscreen "$BIN/printprefs" "TESSARO ZR640" --demo "$PLATFORM_ROOT/settings-pages" 'c:\overlay.bmp'
prefs_job=$(job_after "$nup_job")
"$BIN/mfpsim" ctl printed
# A text page with the watermark "COPY" at 45 degrees, and one with an
# overlay picture (a BMP printdemo makes), each compared with the page and
# its mark as drawn.
mkdir -p "$PLATFORM_ROOT/printdemo-watermark" "$PLATFORM_ROOT/printdemo-overlay"
"$BIN/printdemo" --reference "$PLATFORM_ROOT/printdemo-watermark" --watermark COPY --wm-angle 45 --wm-size 72 \
  --wm-density 25 text
watermark_job=$(job_after "$prefs_job")
"$BIN/printdemo" --reference "$PLATFORM_ROOT/printdemo-overlay" --overlay 'c:\overlay.bmp' text
overlay_job=$(job_after "$watermark_job")
"$BIN/mfpsim" ctl printed
for job in "$watermark_job:watermark" "$overlay_job:overlay"; do
  if cmp -s "$PLATFORM_ROOT/printed/job${job%%:*}-page1.pbm" "$PLATFORM_ROOT/printdemo-${job#*:}/page1.pbm"; then
    echo "printdemo ${job#*:} page: decoded page matches its reference"
  else
    echo "printdemo ${job#*:} page: decoded page differs from its reference"
  fi
done
# The panel program, installed into the root as an installer would, started
# against the device: its tray caption and the settings file it wrote.
bash panel/run_velto.sh "$BIN"
# The panel's copy buttons once the panel program has ended: 2-in-1 with
# three sheets in the feeder, then 1-in-1 from the flatbed; the queue's
# settings before and after, and the copies' pages as the printer decoded them.
bash panel/run_copy_demo.sh "$BIN"
