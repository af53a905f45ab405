#!/usr/bin/env bash
# Installs what is missing, builds, makes a fresh root, starts the simulated
# device in it and runs the main job against it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset dev >/dev/null
cmake --build --preset dev
echo "run: nothing to run yet"
