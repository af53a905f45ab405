#!/usr/bin/env bash
# The temporary roots of fuzz targets: a target that ends normally removes its
# own, and one killed with SIGKILL (no exit clean-up at all) has its root
# removed by the next target that starts.
# Usage: check_roots.sh fuzzer|replay <target binary> <one input of it>
set -euo pipefail
mode=$1 bin=$2 input=$3
scratch=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$scratch"' EXIT

# The root a running target holds: the folder of its open owner file.
root_of() {
  local fd link
  for fd in /proc/"$1"/fd/*; do
    link=$(readlink "$fd" 2>/dev/null) || continue
    case $link in */mfp-fuzz-*/.fuzz-owner) dirname "$link"; return 0 ;; esac
  done
  return 1
}

# A target that goes on after its root is made: libFuzzer fuzzing on, the
# replay main waiting on a pipe for a second input that never comes.
if [ "$mode" = fuzzer ]; then
  mkdir "$scratch/corpus"
  cp "$input" "$scratch/corpus/"
  "$bin" -runs=1000000000 "$scratch/corpus" >"$scratch/log" 2>&1 &
else
  mkfifo "$scratch/pipe"
  "$bin" "$input" "$scratch/pipe" >"$scratch/log" 2>&1 &
fi
pid=$!
root=
for _ in $(seq 1 300); do
  root=$(root_of "$pid") && break
  sleep 0.1
done
[ -n "$root" ] || { echo "the target never made its root"; cat "$scratch/log"; exit 1; }
[ -d "$root" ] || { echo "no root folder $root"; exit 1; }
kill -9 "$pid"
wait "$pid" 2>/dev/null || true
pid=
[ -d "$root" ] || { echo "the killed target's root went without a sweep"; exit 1; }

# The next target: removes the dead root, then its own at its normal end.
before=$(ls -d /dev/shm/mfp-fuzz-* /tmp/mfp-fuzz-* 2>/dev/null | sort || true)
"$bin" "$input" >"$scratch/log2" 2>&1 || { cat "$scratch/log2"; exit 1; }
[ ! -e "$root" ] || { echo "the killed target's root $root is still there"; exit 1; }
after=$(ls -d /dev/shm/mfp-fuzz-* /tmp/mfp-fuzz-* 2>/dev/null | sort || true)
# Roots of targets running beside this test are held; one left unheld is ours.
for r in $(comm -13 <(echo "$before") <(echo "$after")); do
  if [ -e "$r/.fuzz-owner" ] && flock -n "$r/.fuzz-owner" true; then
    echo "a target that ended normally left its root $r"
    exit 1
  fi
done
echo "roots removed: a killed target's by the next one, a normal one's at its end"
