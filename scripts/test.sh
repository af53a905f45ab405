#!/usr/bin/env bash
# Installs what is missing, builds the CI configuration (sanitizers, warnings
# as errors) and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset ci
cmake --build --preset ci
# Every include keeps to the rooms' order; the check must catch planted ones.
python3 scripts/check-rooms.py build/ci --self-test
python3 scripts/check-rooms.py build/ci
# Benchmarks are built and each run once on a small input, so they keep working.
if [ -x scripts/bench-smoke.sh ]; then bash scripts/bench-smoke.sh build/ci/bin; fi
ctest --preset ci
# The fuzz targets (clang, libFuzzer): every seed and regression input
# replayed, then a short fixed run of each target.
cmake --preset fuzz
cmake --build --preset fuzz
ctest --preset fuzz
