// Tracing loose elements into contours (make_chain over a whole job) through the end-point index
// of `chainhead`, against the scan of the whole loose ring (the baseline, quadratic), both
// measured in the same run; filling the loose ring is the linear floor beside them.
//
// Data: a job of N generated parts of 20 elements each, on a grid 100 apart: a 60 x 40 outline
// with rounded corners (4 lines, 4 arcs), a round hole of four quarter arcs, a slot (2 lines,
// 2 half circles) and a square hole (4 lines). Every other element is reversed, so tracing has to
// search both ends and turn elements round. As drawings come, the parts follow one another, each
// with its elements in shuffled order; the "Scattered" runs shuffle the whole job instead, so
// that the loose elements of one contour lie far apart in memory (the worst case for the
// caches, not for the algorithm). Cut colour, one layer, "Ignore layer" off, no duplicate
// removal.
// Build: the project's RelWithDebInfo flags (g++ 12, -O2 -g, -DNDEBUG). The machine and its load
// are printed by Google Benchmark in the context header of each run.
// After the runs, the ratios 10,000 / 1,000 parts (goal: below 15) and scan / index are printed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <tuple>
#include <vector>

#include "BenchJob.h"
#include "cam/KestraneMain.h"
#include "model/KestraneTool.h"
#include "model/KestraneTool_internal.h"
#include "model/KestraneWindow.h"

using namespace kestrane;
using namespace kestrane::benchjob;

namespace {

// Seconds per traced job of the last run of each kind: (indexed, scattered, parts).
std::map<std::tuple<bool, bool, int>, double> g_seconds;

void trace_job(benchmark::State& state, bool indexed, bool scattered) {
  setup_model();
  internal::use_start_index = indexed;
  const std::vector<chaindata> elements = job(static_cast<int>(state.range(0)), scattered);
  int contours = 0;
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fill(elements);
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    contours = build_contours();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.PauseTiming();
    dispose_all();
    state.ResumeTiming();
  }
  g_seconds[{indexed, scattered, static_cast<int>(state.range(0))}] = seconds / state.iterations();
  state.counters["elements"] = static_cast<double>(elements.size());
  state.counters["contours"] = contours;
  state.counters["per_element"] =
      benchmark::Counter(static_cast<double>(elements.size()), benchmark::Counter::kIsIterationInvariantRate |
                                                                  benchmark::Counter::kInvert);
  internal::use_start_index = true;
}

void BM_TraceJob_EndPointIndex(benchmark::State& state) { trace_job(state, true, false); }
void BM_TraceJob_EndPointIndex_Scattered(benchmark::State& state) { trace_job(state, true, true); }
void BM_TraceJob_RingScan(benchmark::State& state) { trace_job(state, false, false); }

// The floor: putting the same elements into the loose ring, which reading the drawing costs.
void BM_FillLooseRing(benchmark::State& state) {
  setup_model();
  const std::vector<chaindata> elements = job(static_cast<int>(state.range(0)), false);
  for (auto _ : state) {
    fill(elements);
    state.PauseTiming();
    dispose_chain(chainhead);
    state.ResumeTiming();
  }
  state.counters["elements"] = static_cast<double>(elements.size());
}

}  // namespace

// Arguments are parts (20 elements each).
BENCHMARK(BM_TraceJob_EndPointIndex)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TraceJob_EndPointIndex_Scattered)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillLooseRing)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
// The scan grows with the square of the job: 10,000 parts would take minutes.
BENCHMARK(BM_TraceJob_RingScan)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  auto ratio = [](std::tuple<bool, bool, int> a, std::tuple<bool, bool, int> b) {
    return g_seconds.count(a) && g_seconds.count(b) && g_seconds[b] > 0 ? g_seconds[a] / g_seconds[b] : 0.0;
  };
  if (double r = ratio({true, false, 10000}, {true, false, 1000}); r > 0) {
    std::printf("index, 10,000 / 1,000 parts: %.1f (goal: below 15)\n", r);
  }
  if (double r = ratio({true, true, 10000}, {true, true, 1000}); r > 0) {
    std::printf("index, scattered, 10,000 / 1,000 parts: %.1f\n", r);
  }
  if (double r = ratio({false, false, 1000}, {true, false, 1000}); r > 0) {
    std::printf("scan / index at 1,000 parts: %.0f\n", r);
  }
  benchmark::Shutdown();
  return 0;
}
