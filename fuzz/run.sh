#!/usr/bin/env bash
# The long fuzz run: builds the fuzz preset, then runs every target (or the
# ones named) to RUNS executions in all (default 10^7), JOBS targets at a time
# (default: one per core), in the background of this script.
#
# A run may be spread over several sittings, on other machines and from
# fresh clones: what a run has done is kept in the source tree, under
# fuzz/long-run/<target>/, to be committed with the sitting: `executions`
# (so far, in all sittings), `edges` (covered in the last one), `findings`
# (in all) and `corpus/`, the inputs that reached coverage the seeds and the
# kept corpus did not. A sitting runs only the executions still missing,
# starting from the seeds, the kept corpus and its working corpus under
# build/fuzz-run/<target>/ (with its log); a target that has all of them is
# not started again. At a sitting's end the working corpus is merged into
# the kept one (only inputs that add coverage are copied). A finding is
# written to fuzz/regressions/<target>/ and ends that target's sitting (the
# next one goes on). At the end, per target: its executions in all, the
# edges covered and the findings in all.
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
cmake --preset fuzz >/dev/null && cmake --build --preset fuzz || exit 1

read -r -a targets <<<"${TARGETS:-}"
targets+=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for b in build/fuzz/bin/fuzz_*; do targets+=("$(basename "$b" | sed 's/^fuzz_//')"); done
fi

kept=fuzz/long-run
count() { cat "$kept/$1/$2" 2>/dev/null || echo 0; }

# One sitting of one target, then its counts brought up to date and its
# working corpus merged into the kept one. An
# interrupted sitting prints no final statistics; its last progress line
# gives the executions done. A stop signal is passed on to the target, and
# the sitting waits for it to end.
sitting() {
  local t=$1 work=build/fuzz-run/$1
  local left=$((RUNS - $(count "$t" executions)))
  local seeds=("$kept/$t/corpus")
  [ -d "fuzz/corpus/$t" ] && seeds+=("fuzz/corpus/$t")
  local limits=(-rss_limit_mb=2048 -malloc_limit_mb=512 -timeout=10 -max_len=65536)
  build/fuzz/bin/fuzz_"$t" -runs="$left" "${limits[@]}" -print_final_stats=1 \
    -artifact_prefix="fuzz/regressions/$t/" "$work/corpus" "${seeds[@]}" >"$work/log" 2>&1 &
  local pid=$!
  trap 'kill -TERM "$pid" 2>/dev/null' INT TERM
  local status
  while :; do
    wait "$pid"
    status=$?
    [ "$status" -le 128 ] && break
    # Above 128: either the target died of a signal, or a stop interrupted
    # the wait and the target is still ending.
    kill -0 "$pid" 2>/dev/null && continue
    wait "$pid" 2>/dev/null
    local reaped=$?
    [ "$reaped" -ne 127 ] && status=$reaped
    break
  done
  trap - INT TERM
  if [ "$status" -ne 0 ]; then
    : >"$work/empty"
    build/fuzz/bin/fuzz_"$t" "$work/empty" >/dev/null 2>&1
  fi
  local done
  done=$(grep -E '^stat::number_of_executed_units' "$work/log" | awk '{print $2}')
  [ -n "$done" ] || done=$(grep -oE '^#[0-9]+' "$work/log" | tail -n 1 | tr -d '#')
  echo $(($(count "$t" executions) + ${done:-0})) >"$kept/$t/executions"
  local edges
  edges=$(grep -oE 'cov: [0-9]+' "$work/log" | tail -n 1 | awk '{print $2}')
  [ -n "$edges" ] && echo "$edges" >"$kept/$t/edges"
  echo $(($(count "$t" findings) + $(grep -cE 'Test unit written to' "$work/log"))) >"$kept/$t/findings"
  # A stop now does not cut the merge: the sitting waits for it to end.
  trap ':' INT TERM
  build/fuzz/bin/fuzz_"$t" -merge=1 "${limits[@]}" -artifact_prefix="$work/merge-" \
    "$kept/$t/corpus" "$work/corpus" >"$work/merge.log" 2>&1 &
  local merge=$!
  while kill -0 "$merge" 2>/dev/null; do wait "$merge"; done
  trap - INT TERM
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

for t in "${targets[@]}"; do
  [ "$stopped" -eq 0 ] || break
  if [ ! -x "build/fuzz/bin/fuzz_$t" ]; then
    echo "fuzz: no target $t" >&2
    status=1
    continue
  fi
  mkdir -p "build/fuzz-run/$t/corpus" "$kept/$t/corpus" "fuzz/regressions/$t"
  if [ "$(count "$t" executions)" -ge "$RUNS" ]; then
    echo "fuzz: $t has its $RUNS executions"
    continue
  fi
  while [ "$running" -ge "$JOBS" ] && [ "$stopped" -eq 0 ]; do wait_one; done
  [ "$stopped" -eq 0 ] || break
  echo "fuzz: $t started, $((RUNS - $(count "$t" executions))) executions to go (log build/fuzz-run/$t/log)"
  sitting "$t" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do wait_one; done
[ "$stopped" -eq 0 ] || echo "fuzz: stopped; the executions done so far are counted"

printf '%-16s %12s %8s %s\n' target executions edges findings
for t in "${targets[@]}"; do
  [ -d "$kept/$t" ] || continue
  printf '%-16s %12s %8s %s\n' "$t" "$(count "$t" executions)" "$(count "$t" edges)" "$(count "$t" findings)"
done
exit $status
