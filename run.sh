#!/usr/bin/env bash
# Installs what is missing, builds the Release program and starts it.
# Usage: ./run.sh [drawing.dxf]
set -euo pipefail
caller=$(pwd)
root=$(cd "$(dirname "$0")" && pwd)
cd "$root"
./scripts/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKES_BENCH=OFF >/dev/null
cmake --build build-release -j "$(nproc)" --target kestrane kes_resources
# A drawing named relative to the caller's folder is found from there.
cd "$caller"
exec "$root/build-release/bin/kestrane" "$@"
