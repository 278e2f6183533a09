// The copy command with bounce-back: copying a part N times (100, 200, 500) onto a plate, each
// copy pushed clear of the parts already placed, against placing the same number of copies at
// their final positions without any collision search (the baseline: copying and moving alone).
//
// Data: a 20-element part, as the chain benchmark builds it: a 60 x 40 outline with rounded
// corners (4 lines, 4 arcs), a round hole of four quarter arcs, a slot (2 lines, 2 half circles)
// and a square hole (4 lines), with borders and bump borders (`partdist` 10) on a 3000 x 1500
// plate. The copies fill the plate in rows: along +X to the plate's edge, one step up (+Y), then
// along -X, and so on; each command copies the copy made last. The collision search tests every
// placed part's proximity circle first and its borders only where the circles meet.
// Build: the project's RelWithDebInfo flags (g++ 12, -O2 -g, -DNDEBUG). The machine and its load
// are printed by Google Benchmark in the context header of each run.
// After the runs, the time of 500 copies (goal: below 1 s on one core) and the ratios 200 / 100
// and 500 / 100 are printed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

#include "BenchJob.h"
#include "cam/KestraneMain.h"
#include "model/KestraneTool.h"
#include "model/KestraneWindow.h"

using namespace kestrane;
using kestrane::benchjob::make_arc;
using kestrane::benchjob::make_line;

namespace {

std::map<int, double> g_seconds;  // seconds per job of N copies

textptr contour(const std::vector<chaindata>& elements, int ctype, processtype process, textptr parent) {
  textptr t = benchjob::add_contour(elements, ctype, process);
  t->parent = parent;
  t->id = "bench";
  makeborder(t);
  compborder(t);
  return t;
}

// The plate and one part at (x, y); the part is returned.
textptr build_job(double x, double y) {
  contour({make_line(0, 0, 3000, 0), make_line(3000, 0, 3000, 1500), make_line(3000, 1500, 0, 1500),
           make_line(0, 1500, 0, 0)},
          ptclosed, plate, nullptr);
  // Outline, clockwise: 60 x 40 with corners of radius 5.
  textptr part = contour({make_line(x, y + 5, x, y + 35), make_arc(x + 5, y + 35, 5, 180, 90, CW),
                          make_line(x + 5, y + 40, x + 55, y + 40), make_arc(x + 55, y + 35, 5, 90, 0, CW),
                          make_line(x + 60, y + 35, x + 60, y + 5), make_arc(x + 55, y + 5, 5, 0, 270, CW),
                          make_line(x + 55, y, x + 5, y), make_arc(x + 5, y + 5, 5, 270, 180, CW)},
                         ptoutside, cut, nullptr);
  part->active = true;
  contour({make_arc(x + 15, y + 20, 6, 0, 90, CCW), make_arc(x + 15, y + 20, 6, 90, 180, CCW),
           make_arc(x + 15, y + 20, 6, 180, 270, CCW), make_arc(x + 15, y + 20, 6, 270, 0, CCW)},
          ptinside, cut, part);
  contour({make_line(x + 28, y + 16, x + 36, y + 16), make_arc(x + 36, y + 20, 4, 270, 90, CCW),
           make_line(x + 36, y + 24, x + 28, y + 24), make_arc(x + 28, y + 20, 4, 90, 270, CCW)},
          ptinside, cut, part);
  contour({make_line(x + 45, y + 15, x + 53, y + 15), make_line(x + 53, y + 15, x + 53, y + 25),
           make_line(x + 53, y + 25, x + 45, y + 25), make_line(x + 45, y + 25, x + 45, y + 15)},
          ptinside, cut, part);
  return part;
}

// Serpentine rows: a row ends where the next copy would leave the plate.
void copy_n(int n, LooseWindow& w) {
  bool plusx = true;
  for (int k = 0; k < n; ++k) {
    textptr last = tselected.front();
    const bool room = plusx ? last->maxx + 80 < 3000 : last->minx - 80 > 0;
    if (room) {
      w.set_checked(WinCheck::CopyXplus, plusx);
      copypartsx();
    } else {
      w.set_checked(WinCheck::CopyYplus, true);
      copypartsy();
      plusx = !plusx;
    }
  }
}

void BM_CopyWithBounceback(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  LooseWindow w;
  ScopedWindow on(w);
  partdist = 10.0;
  precision = 0.001;
  bouncebackenabled = true;
  double seconds = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    dispose_all();
    unselectall();
    select(build_job(10, 10));
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    copy_n(n, w);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  g_seconds[n] = seconds;
  int onplate = 0;
  for (textptr t = texthead; t != nullptr; t = t->next) onplate += t->ctype == ptoutside && t->active;
  state.counters["copies/s"] = benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["on plate"] = onplate;  // the original and every copy: n + 1
  dispose_all();
  unselectall();
}

// The same copies put straight where they go: copying and moving alone.
void BM_CopyToKnownPlaces(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  LooseWindow w;
  ScopedWindow on(w);
  partdist = 10.0;
  precision = 0.001;
  for (auto _ : state) {
    state.PauseTiming();
    dispose_all();
    unselectall();
    textptr part = build_job(10, 10);
    state.ResumeTiming();
    for (int k = 0; k < n; ++k) {
      textptr c = part;
      copypart(c);
      offset_textptr(c, 70.0 * (1 + k % 40), 50.0 * (k / 40));
    }
  }
  dispose_all();
  unselectall();
}

}  // namespace

BENCHMARK(BM_CopyWithBounceback)->Arg(100)->Arg(200)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyToKnownPlaces)->Arg(100)->Arg(200)->Arg(500)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  if (g_seconds.count(500)) std::printf("500 copies: %.3f s (goal: below 1 s)\n", g_seconds[500]);
  if (g_seconds.count(100) && g_seconds[100] > 0) {
    if (g_seconds.count(200)) std::printf("200 / 100 copies: %.1f\n", g_seconds[200] / g_seconds[100]);
    if (g_seconds.count(500)) std::printf("500 / 100 copies: %.1f\n", g_seconds[500] / g_seconds[100]);
  }
  benchmark::Shutdown();
  return 0;
}
