#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running Kestrane need.
# Idempotent: apt-get runs (with one update first) only when a package is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev
  zlib1g-dev
  libgtest-dev libgmock-dev googletest
  libbenchmark-dev libhpdf-dev
  libxxhash-dev libicu-dev liblz4-dev
  fonts-liberation2 fonts-dejavu-core
  qpdf poppler-utils mupdf-tools ghostscript liblcms2-utils
  locales
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "Missing packages need root: run this as root, or install sudo first." >&2
    exit 1
  fi
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
