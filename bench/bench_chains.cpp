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

#include "cam/KestraneMain.h"
#include "model/KestraneTool.h"
#include "model/KestraneTool_internal.h"
#include "model/KestraneWindow.h"

using namespace kestrane;

namespace {

constexpr int kCutColor = 0x0000FF;

// Seconds per traced job of the last run of each kind: (indexed, scattered, parts).
std::map<std::tuple<bool, bool, int>, double> g_seconds;

chaindata make_line(double x1, double y1, double x2, double y2) {
  chaindata d;
  d.xbeg = x1;
  d.ybeg = y1;
  d.xend = x2;
  d.yend = y2;
  d.bang = d.eang = get_angle(x2 - x1, y2 - y1);
  d.color = kCutColor;
  d.layernr = 1;
  return d;
}

chaindata make_arc(double xc, double yc, double r, double a1, double a2) {
  chaindata d;
  d.xc = xc;
  d.yc = yc;
  d.radius = r;
  d.dir = CCW;
  d.xbeg = xc + r * cosinus(a1);
  d.ybeg = yc + r * sinus(a1);
  d.xend = xc + r * cosinus(a2);
  d.yend = yc + r * sinus(a2);
  d.bang = add_ang(a1, 90);
  d.eang = add_ang(a2, 90);
  d.color = kCutColor;
  d.layernr = 1;
  return d;
}

// The 20 elements of one part with its lower-left corner at (x, y).
void add_part(std::vector<chaindata>& out, double x, double y) {
  const double r = 5;
  out.push_back(make_line(x + r, y, x + 60 - r, y));
  out.push_back(make_arc(x + 60 - r, y + r, r, 270, 0));
  out.push_back(make_line(x + 60, y + r, x + 60, y + 40 - r));
  out.push_back(make_arc(x + 60 - r, y + 40 - r, r, 0, 90));
  out.push_back(make_line(x + 60 - r, y + 40, x + r, y + 40));
  out.push_back(make_arc(x + r, y + 40 - r, r, 90, 180));
  out.push_back(make_line(x, y + 40 - r, x, y + r));
  out.push_back(make_arc(x + r, y + r, r, 180, 270));
  for (int q = 0; q < 4; ++q) out.push_back(make_arc(x + 15, y + 20, 6, 90.0 * q, 90.0 * (q + 1)));
  out.push_back(make_line(x + 30, y + 15, x + 45, y + 15));
  out.push_back(make_arc(x + 45, y + 20, 5, 270, 90));
  out.push_back(make_line(x + 45, y + 25, x + 30, y + 25));
  out.push_back(make_arc(x + 30, y + 20, 5, 90, 270));
  out.push_back(make_line(x + 50, y + 5, x + 55, y + 5));
  out.push_back(make_line(x + 55, y + 5, x + 55, y + 10));
  out.push_back(make_line(x + 55, y + 10, x + 50, y + 10));
  out.push_back(make_line(x + 50, y + 10, x + 50, y + 5));
}

std::vector<chaindata> job(int parts, bool scattered) {
  std::vector<chaindata> out;
  std::mt19937 rng(2024);
  const int side = 100;
  for (int i = 0; i < parts; ++i) {
    const std::size_t first = out.size();
    add_part(out, (i % side) * 100.0, (i / side) * 100.0);
    std::shuffle(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(), rng);
  }
  if (scattered) std::shuffle(out.begin(), out.end(), rng);
  for (std::size_t i = 0; i < out.size(); i += 2) {
    std::swap(out[i].xbeg, out[i].xend);
    std::swap(out[i].ybeg, out[i].yend);
    if (out[i].dir == NODIR) {
      out[i].bang = out[i].eang = get_angle(out[i].xend - out[i].xbeg, out[i].yend - out[i].ybeg);
    } else {
      const double b = out[i].bang;
      out[i].bang = add_ang(out[i].eang, 180);
      out[i].eang = add_ang(b, 180);
      out[i].dir = CW;
    }
  }
  return out;
}

void setup_model() {
  precision = 0.1;
  imperial = 1.0;
  for (int k = 1; k <= 13; ++k) processcolor[k] = mpbgcolor;
  processcolor[1] = kCutColor;
  window().set_checked(WinCheck::RemoveDuplicates, false);
  window().set_checked(WinCheck::IgnoreLayer, false);
}

void fill(const std::vector<chaindata>& elements) {
  for (const chaindata& d : elements) add_element(chainhead, d);
}

// Contours out of every loose element, as the open command builds them.
int build_contours() {
  int contours = 0;
  while (chainhead != nullptr) {
    textdata start;
    start.chxbeg = start.chxend = chainhead->data.xbeg;
    start.chybeg = start.chyend = chainhead->data.ybeg;
    add_text_ptr(texthead, start);
    make_chain(texthead);
    if (texthead->ctype != ptopen) check_chain(texthead->data.chain);
    ++contours;
  }
  return contours;
}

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
