#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run.
# Idempotent: the package lists are refreshed only when something is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libgl-dev qt6-translations-l10n
  libtiff-dev libjpeg-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core
  fonts-wqy-microhei fonts-liberation
  libjbig-dev jbigkit-bin
  libcairo2-dev
  libqpdf-dev
  clang libclang-rt-14-dev
  qpdf poppler-utils libtiff-tools libjpeg-turbo-progs img2pdf
  xdg-utils python3
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
echo "setup: installing ${missing[*]}" >&2
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
