// Kerf compensation of a whole job (kerfall), per element, beside the floor of rebuilding every
// working ring from its prime path (what a lead change costs before compensating again); both
// measured in the same run.
//
// Data: the tracing benchmark's job (bench_chains.cpp): N generated parts of 20 elements each on a
// grid 100 apart, a 60 x 40 outline with rounded corners, a round hole of four quarter arcs, a slot
// and a square hole; traced, outlines turned clockwise and holes counter-clockwise, kerf 2, no loop
// removal. The rings are rebuilt from their prime paths before each run, outside the timing; the
// rebuild leaves the 1,000-part job in the caches and not the 10,000-part one, so the pair is run
// again with the caches emptied before each run.
// Build: the project's RelWithDebInfo flags (g++ 12, -O2 -g, -DNDEBUG). The machine and its load
// are printed by Google Benchmark in the context header of each run.
// After the runs, the ratios 10,000 / 1,000 parts are printed (goal: below 12: the work is per part).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <vector>

#include "BenchJob.h"
#include "cam/KestraneMain.h"
#include "model/KestraneTool.h"
#include "model/KestraneWindow.h"

using namespace kestrane;
using namespace kestrane::benchjob;

namespace {
constexpr double kKerf = 2.0;

// Seconds per compensated job and per rebuilt job of the last run, by parts.
std::map<int, double> g_seconds;
std::map<int, double> g_cold;
std::map<int, double> g_floor;

// Larger than the caches of the machines we run on: writing it leaves none of the job cached.
constexpr std::size_t kEvictBytes = std::size_t{256} << 20;

// The job traced and prepared for compensation: kinds from size, orientation from the border.
int prepare_job(int parts) {
  setup_model();
  fill(job(parts, false));
  const int contours = build_contours();
  for (textptr t = texthead; t != nullptr; t = t->next) {
    t->process = cut;
    t->ctype = t->maxx - t->minx > 50 ? ptoutside : ptinside;
    makeborder(t);
    if (is_cw(t->border) != (t->ctype == ptoutside)) {
      textptr f = t;
      flip_cw_ccw(f);
    }
    t->cw = t->ctype == ptoutside;
    t->lead.edit().kerf = kKerf;
  }
  makeprimepaths();
  return contours;
}

int count_elements() {
  int n = 0;
  for (textptr t = texthead; t != nullptr; t = t->next) {
    chainptr c = t->data.chain;
    do {
      ++n;
      c = c->next;
    } while (c != t->data.chain);
  }
  return n;
}

void restore_all() {
  for (textptr t = texthead; t != nullptr; t = t->next) restoreprimepath(t);
}

void BM_KerfAll(benchmark::State& state) {
  const int parts = static_cast<int>(state.range(0));
  prepare_job(parts);
  const int elements = count_elements();
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    restore_all();
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    kerfall();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  g_seconds[parts] = seconds / static_cast<double>(state.iterations());
  state.counters["elements"] = elements;
  state.counters["per_element"] =
      benchmark::Counter(elements, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  dispose_all();
}

// The same from cold caches: after the rebuild a buffer larger than the caches is written, so the
// smaller job no longer starts from the caches the rebuild has just filled while the larger one
// starts from memory. The ratio of this pair is that of the work itself.
void BM_KerfAllCold(benchmark::State& state) {
  const int parts = static_cast<int>(state.range(0));
  prepare_job(parts);
  const int elements = count_elements();
  std::vector<unsigned char> evict(kEvictBytes);
  unsigned char round = 0;
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    restore_all();
    std::fill(evict.begin(), evict.end(), ++round);
    benchmark::DoNotOptimize(evict.data());
    benchmark::ClobberMemory();
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    kerfall();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  g_cold[parts] = seconds / static_cast<double>(state.iterations());
  state.counters["elements"] = elements;
  state.counters["per_element"] =
      benchmark::Counter(elements, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  dispose_all();
}

// The floor: rebuilding every working ring from its prime path.
void BM_RestorePrimePaths(benchmark::State& state) {
  const int parts = static_cast<int>(state.range(0));
  prepare_job(parts);
  const int elements = count_elements();
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) restore_all();
  g_floor[parts] = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                   static_cast<double>(state.iterations());
  state.counters["per_element"] =
      benchmark::Counter(elements, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  dispose_all();
}

}  // namespace

// Arguments are parts (20 elements each).
BENCHMARK(BM_KerfAll)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KerfAllCold)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestorePrimePaths)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  if (g_seconds.count(1000) && g_seconds.count(10000) && g_seconds[1000] > 0) {
    std::printf("kerfall, 10,000 / 1,000 parts: %.1f (goal: below 12)\n", g_seconds[10000] / g_seconds[1000]);
  }
  if (g_cold.count(1000) && g_cold.count(10000) && g_cold[1000] > 0) {
    std::printf("kerfall from cold caches, 10,000 / 1,000 parts: %.1f\n", g_cold[10000] / g_cold[1000]);
  }
  if (g_floor.count(1000) && g_floor.count(10000) && g_floor[1000] > 0) {
    std::printf("floor (ring rebuild), 10,000 / 1,000 parts: %.1f\n", g_floor[10000] / g_floor[1000]);
  }
  benchmark::Shutdown();
  return 0;
}
