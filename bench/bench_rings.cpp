// add_element with "Remove duplicates" on: the start-point index against the scan of the whole
// loose-element ring (the baseline), both measured in the same run.
//
// Data: a tiled drawing as a DXF of a nested sheet often is, square cells of 10 x 10 whose four
// edges are each written by both neighbouring cells (the second copy reversed), so about half of
// the elements are duplicates; every fifth cell also holds a circle drawn twice, once CW and once
// CCW. Elements are added in cell order to `chainhead`, as the DXF reader does.
// Build: a Release build (g++ 12, -O3 -DNDEBUG). The machine and its load
// are printed by Google Benchmark in the context header of each run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "model/KestraneTool.h"
#include "model/KestraneTool_internal.h"
#include "model/KestraneWindow.h"

using namespace kestrane;

namespace {

chaindata make_line(double x1, double y1, double x2, double y2) {
  chaindata d;
  d.xbeg = x1;
  d.ybeg = y1;
  d.xend = x2;
  d.yend = y2;
  d.color = 7;
  d.bang = d.eang = get_angle(x2 - x1, y2 - y1);
  return d;
}

chaindata make_circle(double xc, double yc, double r, dirtype dir) {
  chaindata d;
  d.xc = xc;
  d.yc = yc;
  d.radius = r;
  d.dir = dir;
  d.xbeg = d.xend = xc + r;
  d.ybeg = d.yend = yc;
  d.bang = d.eang = dir == CCW ? 90 : 270;
  d.color = 7;
  return d;
}

// About `count` elements of the tiled drawing.
std::vector<chaindata> tiled_drawing(int count) {
  std::vector<chaindata> out;
  const int side = static_cast<int>(std::sqrt(count / 4.4)) + 1;
  for (int i = 0; i < side && static_cast<int>(out.size()) < count; ++i) {
    for (int j = 0; j < side && static_cast<int>(out.size()) < count; ++j) {
      const double x = i * 10.0, y = j * 10.0;
      out.push_back(make_line(x, y, x + 10, y));
      out.push_back(make_line(x + 10, y, x + 10, y + 10));
      out.push_back(make_line(x + 10, y + 10, x, y + 10));
      out.push_back(make_line(x, y + 10, x, y));
      if ((i + j) % 5 == 0) {
        out.push_back(make_circle(x + 5, y + 5, 2, CCW));
        out.push_back(make_circle(x + 5, y + 5, 2, CW));
      }
    }
  }
  out.resize(std::min<std::size_t>(out.size(), count));
  return out;
}

void setup_model() {
  precision = 0.001;
  for (int k = 1; k <= 13; ++k) processcolor[k] = mpbgcolor;
  window().set_checked(WinCheck::RemoveDuplicates, true);
  window().set_checked(WinCheck::IgnoreLayer, false);
}

void read_drawing(benchmark::State& state, bool indexed) {
  setup_model();
  internal::use_start_index = indexed;
  const std::vector<chaindata> drawing = tiled_drawing(static_cast<int>(state.range(0)));
  std::size_t kept = 0;
  for (auto _ : state) {
    for (const chaindata& d : drawing) add_element(chainhead, d);
    state.PauseTiming();
    kept = 0;
    if (chainhead != nullptr) {
      chainptr c = chainhead;
      do {
        ++kept;
        c = c->next;
      } while (c != chainhead);
    }
    dispose_chain(chainhead);
    state.ResumeTiming();
  }
  state.counters["elements"] = static_cast<double>(drawing.size());
  state.counters["kept"] = static_cast<double>(kept);
  state.counters["per_element"] =
      benchmark::Counter(static_cast<double>(drawing.size()), benchmark::Counter::kIsIterationInvariantRate |
                                                                  benchmark::Counter::kInvert);
  internal::use_start_index = true;
}

void BM_AddElement_StartIndex(benchmark::State& state) { read_drawing(state, true); }
void BM_AddElement_RingScan(benchmark::State& state) { read_drawing(state, false); }

}  // namespace

BENCHMARK(BM_AddElement_StartIndex)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
// The scan grows with the square of the drawing; one pass at 100k takes long enough on its own.
BENCHMARK(BM_AddElement_RingScan)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddElement_RingScan)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
