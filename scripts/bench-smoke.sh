#!/usr/bin/env bash
# Runs every benchmark program once on a small input, so that the benchmarks
# keep working; fails when one of them fails. Usage: bench-smoke.sh <bin folder>
set -euo pipefail
bin="${1:?usage: bench-smoke.sh <bin folder>}"
status=0
found=0
for b in "$bin"/bench_*; do
  [ -x "$b" ] || continue
  found=1
  log="$(mktemp)"
  if "$b" --small --benchmark_min_time=0 >"$log" 2>&1; then
    echo "bench-smoke: $(basename "$b") ok" >&2
  else
    cat "$log" >&2
    echo "bench-smoke: $(basename "$b") failed" >&2
    status=1
  fi
  rm -f "$log"
done
if [ "$found" -eq 0 ]; then echo "bench-smoke: no benchmark programs in $bin" >&2; fi
exit $status
