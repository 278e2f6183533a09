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
  libxxhash-dev libicu-dev liblz4-dev libssl-dev libmsgpack-dev
  clang libclang-rt-14-dev
  fonts-liberation2 fonts-dejavu-core
  libfontconfig-dev libfreetype-dev libharfbuzz-dev
  libgif-dev libcups2-dev
  fonts-wqy-microhei
  qpdf poppler-utils mupdf-tools ghostscript liblcms2-utils python3-fonttools
  locales
  python3-shapely python3-ezdxf
  emf2svg qt6-image-formats-plugins
  printer-driver-cups-pdf
  rapidjson-dev libsimdjson-dev
  jq
)

# LinuxCNC's stand-alone G-code interpreter rs274 judges the CNC programs in the tests. Installing
# linuxcnc-uspace would pull in its whole desktop; the interpreter runs unpacked, with the one
# runtime library it needs beside it, in the tools folder the CAM tests look in.
tools=${KES_TOOLS_DIR:-$HOME/.cache/kestrane}
install_rs274() {
  local root=$tools/linuxcnc
  [ -x "$root/usr/bin/rs274" ] && return 0
  command -v rs274 >/dev/null && return 0
  local tmp
  tmp=$(mktemp -d)
  if (cd "$tmp" && apt-get download linuxcnc-uspace libboost-python1.74.0 >/dev/null 2>&1); then
    mkdir -p "$root"
    for deb in "$tmp"/*.deb; do dpkg -x "$deb" "$root"; done
  else
    echo "linuxcnc-uspace could not be fetched: the G-code reader tests will be skipped" >&2
  fi
  rm -rf "$tmp"
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  install_rs274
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
install_rs274
