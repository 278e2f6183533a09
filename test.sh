#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless: once in the
# normal build and once under AddressSanitizer and UndefinedBehaviorSanitizer; then each
# fuzz target briefly (clang build in build-fuzz/).
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Qt's own start-up allocations are not ours to free.
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKES_SANITIZE=ON -DKES_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"

# A comma-decimal locale for the tests that check numbers ignore the locale: compiled into the
# build folder from the system's locale sources when none is installed.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  locdir=$PWD/build/locale
  if [ ! -d "$locdir/de_DE.UTF-8" ]; then
    mkdir -p "$locdir"
    localedef -i de_DE -f UTF-8 "$locdir/de_DE.UTF-8" >/dev/null 2>&1 || true
  fi
  if [ -d "$locdir/de_DE.UTF-8" ]; then export LOCPATH=$locdir; fi
fi

status=0
echo "== tests (release build)"
ctest --test-dir build -j "$jobs" --output-on-failure || status=1
echo "== tests (release build, comma-decimal locale)"
LC_ALL=de_DE.UTF-8 ctest --test-dir build -j "$jobs" --output-on-failure || status=1
echo "== tests (sanitizer build)"
ctest --test-dir build-asan -j "$jobs" --output-on-failure || status=1
echo "== fuzzing (a few seconds per target; scripts/fuzz.sh N runs longer)"
scripts/fuzz.sh 5 || status=1
exit $status
