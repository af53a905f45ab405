#!/usr/bin/env bash
# The long fuzz run: builds the fuzz preset, then runs every target (or the
# ones named) to RUNS executions in all (default 10^7), JOBS targets at a time
# (default: one per core), in the background of this script, each from its
# working corpus under build/fuzz-run/<target>/ and its seeds.
#
# A run may be spread over several sittings: each target's executions so far
# are counted in build/fuzz-run/<target>/executions, a sitting runs only the
# executions still missing, and a target that has all of them is not started
# again. The working corpus is kept, so a sitting goes on where the last one
# stopped. A finding is written to fuzz/regressions/<target>/ and ends that
# target's sitting (the next one goes on). At the end, per target: its
# executions in all, the edges covered and the findings in all.
#
# Usage: [TARGETS="a b"] [RUNS=n] [JOBS=n] bash fuzz/run.sh [target...]
#   e.g. RUNS=100000 bash fuzz/run.sh jbig registry
set -uo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-10000000}
JOBS=${JOBS:-$(nproc)}
cmake --preset fuzz >/dev/null && cmake --build --preset fuzz || exit 1

read -r -a targets <<<"${TARGETS:-}"
targets+=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for b in build/fuzz/bin/fuzz_*; do targets+=("$(basename "$b" | sed 's/^fuzz_//')"); done
fi

count() { cat "build/fuzz-run/$1/$2" 2>/dev/null || echo 0; }

# One sitting of one target, then its counts brought up to date. An
# interrupted sitting prints no final statistics; its last progress line
# gives the executions done.
sitting() {
  local t=$1 work=build/fuzz-run/$1
  local left=$((RUNS - $(count "$t" executions)))
  local seeds=()
  [ -d "fuzz/corpus/$t" ] && seeds+=("fuzz/corpus/$t")
  build/fuzz/bin/fuzz_"$t" -runs="$left" -rss_limit_mb=2048 -malloc_limit_mb=512 -timeout=10 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="fuzz/regressions/$t/" \
    "$work/corpus" "${seeds[@]}" >"$work/log" 2>&1
  local status=$?
  local done
  done=$(grep -E '^stat::number_of_executed_units' "$work/log" | awk '{print $2}')
  [ -n "$done" ] || done=$(grep -oE '^#[0-9]+' "$work/log" | tail -n 1 | tr -d '#')
  echo $(($(count "$t" executions) + ${done:-0})) >"$work/executions"
  local edges
  edges=$(grep -oE 'cov: [0-9]+' "$work/log" | tail -n 1 | awk '{print $2}')
  [ -n "$edges" ] && echo "$edges" >"$work/edges"
  echo $(($(count "$t" findings) + $(grep -cE 'Test unit written to' "$work/log"))) >"$work/findings"
  return $status
}

status=0
running=0
for t in "${targets[@]}"; do
  if [ ! -x "build/fuzz/bin/fuzz_$t" ]; then
    echo "fuzz: no target $t" >&2
    status=1
    continue
  fi
  mkdir -p "build/fuzz-run/$t/corpus" "fuzz/regressions/$t"
  if [ "$(count "$t" executions)" -ge "$RUNS" ]; then
    echo "fuzz: $t has its $RUNS executions"
    continue
  fi
  if [ "$running" -ge "$JOBS" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
  echo "fuzz: $t started, $((RUNS - $(count "$t" executions))) executions to go (log build/fuzz-run/$t/log)"
  sitting "$t" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done

printf '%-16s %12s %8s %s\n' target executions edges findings
for t in "${targets[@]}"; do
  [ -d "build/fuzz-run/$t" ] || continue
  printf '%-16s %12s %8s %s\n' "$t" "$(count "$t" executions)" "$(count "$t" edges)" "$(count "$t" findings)"
done
exit $status
