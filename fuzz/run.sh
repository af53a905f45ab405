#!/usr/bin/env bash
# The long fuzz run: builds the fuzz preset, then runs every target (or the
# ones named) to RUNS executions (default 10^7) in parallel in the background
# of this script, each from its working corpus under build/fuzz-run/<target>/
# (kept between runs, so a run resumes where the last stopped) and its seeds.
# A finding is written to fuzz/regressions/<target>/ and stops that target.
# At the end, per target: executions, edges covered, findings.
# Usage: bash fuzz/run.sh [target...]     e.g. RUNS=100000 bash fuzz/run.sh jbig
set -uo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-10000000}
cmake --preset fuzz >/dev/null && cmake --build --preset fuzz || exit 1

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for b in build/fuzz/bin/fuzz_*; do targets+=("$(basename "$b" | sed 's/^fuzz_//')"); done
fi

pids=()
for t in "${targets[@]}"; do
  work=build/fuzz-run/$t
  mkdir -p "$work/corpus" "fuzz/regressions/$t"
  seeds=()
  [ -d "fuzz/corpus/$t" ] && seeds+=("fuzz/corpus/$t")
  build/fuzz/bin/fuzz_"$t" -runs="$RUNS" -rss_limit_mb=2048 -malloc_limit_mb=512 -timeout=10 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="fuzz/regressions/$t/" \
    "$work/corpus" "${seeds[@]}" >"$work/log" 2>&1 &
  pids+=($!)
  echo "fuzz: $t started (log $work/log)"
done

status=0
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || status=1
done

printf '%-16s %12s %8s %s\n' target executions edges findings
for t in "${targets[@]}"; do
  log=build/fuzz-run/$t/log
  execs=$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}')
  edges=$(grep -oE 'cov: [0-9]+' "$log" | tail -n 1 | awk '{print $2}')
  findings=$(grep -cE 'Test unit written to' "$log")
  printf '%-16s %12s %8s %s\n' "$t" "${execs:-?}" "${edges:-?}" "$findings"
done
exit $status
