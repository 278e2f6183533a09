#!/usr/bin/env bash
# Installs what is missing, builds the Release program and starts it.
# Usage: ./run.sh [drawing.dxf]
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKES_BENCH=OFF >/dev/null
cmake --build build-release -j "$(nproc)" --target kestrane kes_resources
exec ./build-release/bin/kestrane "$@"
