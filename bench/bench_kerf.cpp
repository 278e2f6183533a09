// Kerf compensation of a whole job (kerfall), per element, beside the floor of rebuilding every
// working ring from its prime path (what a lead change costs before compensating again); both
// measured in the same run.
//
// Data: the tracing benchmark's job (bench_chains.cpp): N generated parts of 20 elements each on a
// grid 100 apart, a 60 x 40 outline with rounded corners, a round hole of four quarter arcs, a slot
// and a square hole; traced, outlines turned clockwise and holes counter-clockwise, kerf 2, no loop
// removal. The rings are rebuilt from their prime paths before each run, outside the timing.
// Build: the project's RelWithDebInfo flags (g++ 12, -O2 -g, -DNDEBUG). The machine and its load
// are printed by Google Benchmark in the context header of each run.
// After the runs, the ratio 10,000 / 1,000 parts is printed (goal: below 12: the work is per part).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <vector>

#include "cam/KestraneMain.h"
#include "model/KestraneTool.h"
#include "model/KestraneWindow.h"

using namespace kestrane;

namespace {

constexpr int kCutColor = 0x0000FF;
constexpr double kKerf = 2.0;

// Seconds per compensated job and per rebuilt job of the last run, by parts.
std::map<int, double> g_seconds;
std::map<int, double> g_floor;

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
    t->lead.kerf = kKerf;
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
BENCHMARK(BM_RestorePrimePaths)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  if (g_seconds.count(1000) && g_seconds.count(10000) && g_seconds[1000] > 0) {
    std::printf("kerfall, 10,000 / 1,000 parts: %.1f (goal: below 12)\n", g_seconds[10000] / g_seconds[1000]);
  }
  if (g_floor.count(1000) && g_floor.count(10000) && g_floor[1000] > 0) {
    std::printf("floor (ring rebuild), 10,000 / 1,000 parts: %.1f\n", g_floor[10000] / g_floor[1000]);
  }
  benchmark::Shutdown();
  return 0;
}
