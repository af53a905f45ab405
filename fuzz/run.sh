#!/usr/bin/env bash
# The long fuzz run: installs what is missing and builds the fuzz preset,
# then runs every target (or the ones named) to RUNS executions in all
# (default 10^7), JOBS fuzzing processes at a time (default: one per core),
# in the background of this script: one per target, or, with fewer targets
# left than JOBS, several per target.
#
# A run may be spread over several sittings, on other machines and from
# fresh clones. The source tree keeps only what a sitting leaves to be
# committed: fuzz/summary/<target>, three lines `executions` (so far, in all
# sittings), `edges` (covered in the last one) and `findings` (in all), and
# the target's corpus fuzz/corpus/<target>/. Everything else stays outside
# the tree, under build/fuzz-run/<target>/: the working corpus (every input
# the fuzzer kept for new coverage, new hit counts of an edge included), the
# logs and the machine's time-outs. A sitting runs only the executions
# still missing, starting from the target's corpus and its working corpus; a
# target that has all of them is not started again. At a sitting's end the
# working corpus is merged into fuzz/corpus/<target>/: only inputs that
# cover an edge the corpus did not are copied (named by their SHA-1), so the
# corpus stays small enough to be replayed by every test run, and a sitting
# changes nothing but data: fuzz/corpus/, fuzz/summary/ and, on a finding,
# fuzz/regressions/. A finding is written to fuzz/regressions/<target>/ and
# ends that target's sitting (the next one goes on). At the end, per target:
# its executions in all, the edges covered and the findings in all.
#
# The fuzz preset must not be rebuilt while a sitting runs: the linker
# rewrites the shared libraries in place under the running targets, which
# then die of SIGBUS (and that death would be written as a finding).
#
# A stop (SIGINT or SIGTERM to this script, or Ctrl-C) ends every running
# target, each printing its final statistics, so its sitting still counts
# what it did and still merges its corpus; no further target starts. A
# target that did not end normally leaves its temporary root behind, with
# any spooler service it started there; its sitting then runs it once on an
# empty input, whose start removes the roots of dead targets (their services
# end once their root is gone).
#
# Usage: [TARGETS="a b"] [RUNS=n] [JOBS=n] bash fuzz/run.sh [target...]
#   e.g. RUNS=100000 bash fuzz/run.sh jbig registry
set -uo pipefail
cd "$(dirname "$0")/.."
# The long run records shorter allocation stacks (see sanitizer_options.sh).
fuzz_long_run=1
. fuzz/sanitizer_options.sh
RUNS=${RUNS:-10000000}
JOBS=${JOBS:-$(nproc)}
# Installs what is missing (a fresh machine has no clang), then builds.
bash scripts/setup.sh || exit 1
cmake --preset fuzz >/dev/null && cmake --build --preset fuzz || exit 1

read -r -a targets <<<"${TARGETS:-}"
targets+=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for b in build/fuzz/bin/fuzz_*; do targets+=("$(basename "$b" | sed 's/^fuzz_//')"); done
fi

# count <target> executions|edges|findings: its summary's number (0 when none).
count() {
  local n
  n=$(awk -v k="$2" '$1 == k { print $2 }' "fuzz/summary/$1" 2>/dev/null)
  echo "${n:-0}"
}
# record <target> <executions> <edges> <findings>: its summary, written whole.
record() {
  printf 'executions %s\nedges %s\nfindings %s\n' "$2" "$3" "$4" >"fuzz/summary/$1.new" &&
    mv "fuzz/summary/$1.new" "fuzz/summary/$1"
}

# A time-out of the long run may be the machine's doing, not the input's:
# libFuzzer measures an input's time on the wall clock, and a target at
# nice 19 beside a build can wait many seconds for a processor. A time-out
# input (and a slow one libFuzzer reports, over 10 s but ended) is therefore
# run again alone, allowed LIMIT seconds of processor
# time (and ten times that on the wall clock, for an input that blocks
# without computing). Only an input that fails again is a finding; one that
# ends in time is moved to build/fuzz-run/<target>/load-timeouts/, is not
# counted, and the sitting goes on.
TIMEOUT=${TIMEOUT:-10}
# Called within a sitting: its `limits`, the wall-clock time-out left out.
still_times_out() {
  local t=$1 input=$2
  (
    ulimit -t "$TIMEOUT"
    exec timeout -s KILL $((TIMEOUT * 10)) build/fuzz/bin/fuzz_"$t" "${limits[@]}" -timeout=0 "$input"
  ) >"$input.again.log" 2>&1
  local rc=$?
  rm -f "$input.again.log"
  [ "$rc" -ne 0 ]
}

# One round of one target in SLOTS processes at once (independent fuzzers
# sharing the working corpus, each picking up the others' new inputs), then
# its counts brought up to date. An interrupted process prints no final
# statistics; its last progress line gives the executions it did. A stop
# signal is passed on to every process (and sets `stopping`), and the round
# waits for them to end. Sets `load_timeouts` to the time-outs the machine
# made; returns the processes' worst status, 0 when only such time-outs
# ended them.
round() {
  local t=$1 slots=$2 work=build/fuzz-run/$1
  local left=$((RUNS - $(count "$t" executions)))
  local each=$(((left + slots - 1) / slots))
  # New inputs go to the working corpus, the first folder, only.
  local seeds=("fuzz/corpus/$t")
  local pids=() logs=() s
  rm -f "$work"/log "$work"/log.*
  for ((s = 1; s <= slots; s++)); do
    logs+=("$work/log.$s")
    build/fuzz/bin/fuzz_"$t" -runs="$each" "${limits[@]}" -print_final_stats=1 \
      -artifact_prefix="fuzz/regressions/$t/" "$work/corpus" "${seeds[@]}" >"$work/log.$s" 2>&1 &
    pids+=($!)
  done
  trap 'stopping=1; kill -TERM "${pids[@]}" 2>/dev/null' INT TERM
  local status=0 pid rc
  for pid in "${pids[@]}"; do
    while :; do
      wait "$pid"
      rc=$?
      [ "$rc" -le 128 ] && break
      # Above 128: either the process died of a signal, or a stop
      # interrupted the wait and the process is still ending.
      kill -0 "$pid" 2>/dev/null && continue
      wait "$pid" 2>/dev/null
      local reaped=$?
      [ "$reaped" -ne 127 ] && rc=$reaped
      break
    done
    [ "$rc" -eq 0 ] || status=$rc
  done
  trap 'stopping=1' INT TERM
  if [ "$status" -ne 0 ]; then
    : >"$work/empty"
    build/fuzz/bin/fuzz_"$t" "$work/empty" >/dev/null 2>&1
  fi
  local log done all=0 edges best=0 found=0 real=0 unit
  load_timeouts=0
  for log in "${logs[@]}"; do
    done=$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}')
    [ -n "$done" ] || done=$(grep -oE '^#[0-9]+' "$log" | tail -n 1 | tr -d '#')
    all=$((all + ${done:-0}))
    edges=$(grep -oE 'cov: [0-9]+' "$log" | tail -n 1 | awk '{print $2}')
    [ -n "$edges" ] && [ "$edges" -gt "$best" ] && best=$edges
    while read -r unit; do
      if [[ "$(basename "$unit")" == @(timeout|slow-unit)-* ]] && [ -f "$unit" ] &&
        ! still_times_out "$t" "$unit"; then
        mkdir -p "$work/load-timeouts"
        mv "$unit" "$work/load-timeouts/"
        echo "fuzz: $t: $(basename "$unit") ran in time alone: the machine's time-out, not counted" >&2
        load_timeouts=$((load_timeouts + 1))
      else
        found=$((found + 1))
      fi
    done < <(grep -oE 'Test unit written to .*' "$log" | sed 's/^Test unit written to //')
  done
  [ "$best" -gt 0 ] || best=$(count "$t" edges)
  record "$t" $(($(count "$t" executions) + all)) "$best" $(($(count "$t" findings) + found))
  # A round that only the machine's time-outs ended, and no stop, is not a
  # failure: the sitting runs another.
  [ "$found" -eq 0 ] && [ "$load_timeouts" -gt 0 ] && [ "$stopping" -eq 0 ] && status=0
  return $status
}

# One sitting of one target: rounds until its executions are done, a
# finding or a stop ends one, or a round ends without a load time-out; then
# its working corpus is merged into fuzz/corpus/<target>/. The merge counts
# edges only (-use_counters=0): an input that merely runs a loop more often
# stays in the working corpus, not in the tree.
sitting() {
  local t=$1 slots=$2 work=build/fuzz-run/$1
  local limits=(-rss_limit_mb=2048 -malloc_limit_mb=512 -timeout="$TIMEOUT" -max_len=65536)
  local status=0 stopping=0 load_timeouts=0
  trap 'stopping=1' INT TERM
  while :; do
    round "$t" "$slots"
    status=$?
    [ "$status" -eq 0 ] && [ "$load_timeouts" -gt 0 ] && [ "$stopping" -eq 0 ] &&
      [ "$(count "$t" executions)" -lt "$RUNS" ] || break
  done
  # A stop now does not cut the merge: the sitting waits for it to end.
  trap ':' INT TERM
  build/fuzz/bin/fuzz_"$t" -merge=1 -use_counters=0 "${limits[@]}" -artifact_prefix="$work/merge-" \
    "fuzz/corpus/$t" "$work/corpus" >"$work/merge.log" 2>&1 &
  local merge=$!
  while kill -0 "$merge" 2>/dev/null; do wait "$merge"; done
  trap - INT TERM
  local added
  added=$(grep -oE 'MERGE-OUTER: [0-9]+ new files' "$work/merge.log" | awk '{print $2}')
  if [ -n "$added" ]; then
    echo "fuzz: $t: $added input(s) with new edges added to fuzz/corpus/$t/"
  else
    echo "fuzz: $t: the merge into fuzz/corpus/$t/ failed (see $work/merge.log)" >&2
    [ "$status" -ne 0 ] || status=1
  fi
  return $status
}

status=0
running=0
stopped=0
stop() {
  stopped=1
  status=1
  local p
  for p in $(jobs -pr); do kill -TERM "$p" 2>/dev/null; done
}
trap stop INT TERM

# Waits for one sitting to end; a stop that interrupts the wait ends none.
wait_one() {
  local ended=
  wait -n -p ended
  local rc=$?
  [ -n "${ended:-}" ] || return 0
  running=$((running - 1))
  [ "$rc" -eq 0 ] || status=1
}

# The targets still to run. With fewer of them than JOBS, each runs in
# several processes, so that every core has one.
todo=()
for t in "${targets[@]}"; do
  if [ ! -x "build/fuzz/bin/fuzz_$t" ]; then
    echo "fuzz: no target $t" >&2
    status=1
    continue
  fi
  mkdir -p "build/fuzz-run/$t/corpus" "fuzz/corpus/$t" "fuzz/regressions/$t" fuzz/summary
  if [ "$(count "$t" executions)" -ge "$RUNS" ]; then
    echo "fuzz: $t has its $RUNS executions"
    continue
  fi
  todo+=("$t")
done
# With fewer targets than JOBS, they all start at once, each in JOBS / n
# processes; the processes left over go one each to the targets with the
# most executions still to do, so that no core is left idle.
declare -A slots_of
for t in "${todo[@]}"; do slots_of[$t]=1; done
if [ ${#todo[@]} -gt 0 ] && [ ${#todo[@]} -lt "$JOBS" ]; then
  spare=$((JOBS % ${#todo[@]}))
  for t in "${todo[@]}"; do slots_of[$t]=$((JOBS / ${#todo[@]})); done
  while read -r _ t; do
    [ "$spare" -gt 0 ] || break
    slots_of[$t]=$((slots_of[$t] + 1))
    spare=$((spare - 1))
  done < <(for t in "${todo[@]}"; do echo "$(count "$t" executions) $t"; done | sort -n)
fi

for t in "${todo[@]}"; do
  [ "$stopped" -eq 0 ] || break
  slots=${slots_of[$t]}
  while [ $((running + slots)) -gt "$JOBS" ] && [ "$running" -gt 0 ] && [ "$stopped" -eq 0 ]; do
    wait_one
  done
  [ "$stopped" -eq 0 ] || break
  echo "fuzz: $t started in $slots process(es), $((RUNS - $(count "$t" executions))) executions to go" \
    "(logs build/fuzz-run/$t/log.*)"
  sitting "$t" "$slots" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do wait_one; done
[ "$stopped" -eq 0 ] || echo "fuzz: stopped; the executions done so far are counted"

printf '%-16s %12s %8s %s\n' target executions edges findings
for t in "${targets[@]}"; do
  [ -f "fuzz/summary/$t" ] || continue
  printf '%-16s %12s %8s %s\n' "$t" "$(count "$t" executions)" "$(count "$t" edges)" "$(count "$t" findings)"
done
exit $status
