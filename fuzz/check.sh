#!/usr/bin/env bash
# The CI check of one libFuzzer target: replays every seed and regression
# input once, then fuzzes a short fixed number of executions from the seeds
# (new inputs go to a scratch folder, never into the source tree).
# Usage: check.sh <target binary> <corpus dir> <regressions dir> <runs> <max_len>
set -euo pipefail
bin=$1 corpus=$2 regressions=$3 runs=$4 max_len=$5
. "$(dirname "$0")/sanitizer_options.sh"
limits=(-rss_limit_mb=2048 -malloc_limit_mb=512 -timeout=10 -max_len="$max_len")

inputs=()
for d in "$corpus" "$regressions"; do
  [ -d "$d" ] && while IFS= read -r -d '' f; do inputs+=("$f"); done < <(find "$d" -type f -print0 | sort -z)
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/new"
if [ ${#inputs[@]} -gt 0 ]; then
  if ! "$bin" "${limits[@]}" "${inputs[@]}" >"$scratch/replay.log" 2>&1; then
    cat "$scratch/replay.log"
    exit 1
  fi
  echo "replayed ${#inputs[@]} inputs"
fi

seeds=()
[ -d "$corpus" ] && seeds+=("$corpus")
status=0
"$bin" "${limits[@]}" -runs="$runs" -seed=1 -print_final_stats=1 -artifact_prefix="$scratch/" \
  "$scratch/new" "${seeds[@]}" >"$scratch/log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  cat "$scratch/log"
  for a in "$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-* "$scratch"/oom-*; do
    [ -f "$a" ] && { echo "finding: $(basename "$a")"; od -A d -t x1 "$a" | head -n 20; }
  done
  exit "$status"
fi
grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)|^stat::' "$scratch/log" || true
