#!/usr/bin/env bash
# Builds the fuzz targets (clang, sanitizers, libFuzzer) in build-fuzz/ and runs each for a while
# on its seeds: the real drawings in ../shared/dxf, the support files in resources/ and the small
# hand-made seeds in fuzz/corpus/. Fails on any crash, leak, hang or sanitizer report.
#
#   scripts/fuzz.sh [seconds per target, default 5] [target ...]
#
# New inputs a run finds are kept in build-fuzz/fuzz-corpus/<target>/ for the next run; a failing
# input is written to build-fuzz/fuzz-artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-5}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(fuzz_dxf fuzz_post fuzz_leads fuzz_settings fuzz_text fuzz_numbers fuzz_keslz fuzz_emf
    fuzz_pdffont fuzz_json fuzz_jsonwrite fuzz_docvariant fuzz_jsonrecords fuzz_binary)
fi

if ! command -v clang++ >/dev/null; then
  echo "fuzz.sh: clang++ is not installed" >&2
  exit 1
fi

build=build-fuzz
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DKES_FUZZ=ON -DKES_SANITIZE=ON -DKES_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j "${KES_JOBS:-$(nproc)}" --target kes_fuzz

shared=${KES_SHARED_DIR:-$PWD/../shared}
seeds() {
  case "$1" in
    fuzz_dxf) echo "fuzz/corpus/dxf $shared/dxf resources" ;;
    fuzz_post) echo "fuzz/corpus/post resources/posts" ;;
    fuzz_leads)
      # The lead table the build makes from resources/kestrane.led.csv.
      mkdir -p "$build/fuzz-seeds/leads"
      cp "$build/bin/kestrane.led" "$build/fuzz-seeds/leads/"
      echo "fuzz/corpus/leads $build/fuzz-seeds/leads" ;;
    # The drawings are plain text to compress and restore.
    fuzz_keslz) echo "fuzz/corpus/keslz $shared/dxf" ;;
    fuzz_jsonwrite) echo "fuzz/corpus/jsonwrite fuzz/corpus/json" ;;
    *) echo "fuzz/corpus/${1#fuzz_}" ;;
  esac
}

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The system libraries' own allocations that live until the process ends (fontconfig's caches, for
# the metafile and font targets) are not ours to report; the test run leaves out the same.
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0
status=0
mkdir -p "$build/fuzz-artifacts"
for t in "${targets[@]}"; do
  work="$build/fuzz-corpus/$t"
  mkdir -p "$work"
  dirs=()
  for d in $(seeds "$t"); do
    [ -d "$d" ] && dirs+=("$d")
  done
  echo "== $t ($seconds s)"
  if ! "$build/bin/$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -print_final_stats=1 \
      -artifact_prefix="$build/fuzz-artifacts/$t-" "$work" "${dirs[@]}" >"$build/fuzz-artifacts/$t.log" 2>&1; then
    echo "fuzz.sh: $t failed; its output:" >&2
    tail -n 60 "$build/fuzz-artifacts/$t.log" >&2
    status=1
  else
    grep -E '^stat::number_of_executed_units|^Done' "$build/fuzz-artifacts/$t.log" | tr '\n' ' '
    echo
  fi
done
exit $status
