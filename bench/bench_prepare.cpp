// The whole preparation pipeline (addcutpath) and the cut order alone (setcutnr) on jobs of
// 1,000 and 10,000 parts, measured in the same run.
//
// Data: N parts on a grid 100 apart on a plate that holds them, each a 60 x 40 rectangle with a
// 20 x 20 square hole, drawn as closed contours of four lines without nesting or orientation (as
// the open command leaves them); a lead group of an outline row and a hole class, kerf 2, part
// spacing 4; strips of 200 in direction 0. The job is built anew before each run, outside the
// timing. Build: the project's RelWithDebInfo flags (g++ 12, -O2 -g, -DNDEBUG). The machine and
// its load are printed by Google Benchmark in the context header of each run.
// After the runs, the ratio 10,000 / 1,000 parts is printed (goal: below 15).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>

#include "cam/KestraneMain.h"
#include "model/KestraneTool.h"
#include "model/KestraneWindow.h"

using namespace kestrane;

namespace {

std::map<int, double> g_pipeline, g_order;

chaindata make_line(double x1, double y1, double x2, double y2) {
  chaindata d = line_element(x1, y1, x2, y2);
  element_box(d);
  return d;
}

void add_rectangle(double x, double y, double w, double h) {
  add_text_ptr(texthead, textdata{});
  textptr t = texthead;
  t->minx = t->miny = 2147483647.0;
  t->maxx = t->maxy = -2147483647.0;
  for (const chaindata& d : {make_line(x, y, x, y + h), make_line(x, y + h, x + w, y + h),
                             make_line(x + w, y + h, x + w, y), make_line(x + w, y, x, y)}) {
    add_element2(t->data.chain, d);
    update_detail_data(t, d);
  }
  t->ctype = ptclosed;
  t->process = cut;
}

void setup(int parts) {
  dispose_all();
  precision = 0.001;
  imperial = 1.0;
  for (int k = 1; k <= 13; ++k) processcolor[k] = mpbgcolor;
  processcolor[5] = 32768;
  partdist = 4;
  cutdirection = rightup;
  stripval = 200;
  const int side = 100;
  for (int i = 0; i < parts; ++i) {
    const double x = 20 + (i % side) * 100.0, y = 20 + (i / side) * 100.0;
    add_rectangle(x, y, 60, 40);
    add_rectangle(x + 20, y + 10, 20, 20);
  }
  platedata = {side * 100.0 + 40, (parts / side + 1) * 100.0 + 40};
  makeplate();
}

void setup_leads() {
  static bool done = false;
  if (done) return;
  done = true;
  leadtype outline;
  outline.material = "Steel";
  outline.process = "Plasma";
  outline.thickness = 5;
  outline.path = 4;
  outline.kerf = 2;
  outline.defaultspeed = 2000;
  outline.speedpct = 100;
  outline.litype = leadline;
  outline.lilinelen = 5;
  outline.lotype = leadnone;
  leadtype holes = outline;
  holes.path = 3;
  holes.rad = 10000;
  leads[1] = new leadtype(outline);
  leads[2] = new leadtype(holes);
  window().items(WinCombo::Material).Add("Steel");
  window().set_item_index(WinCombo::Material, 0);
  window().items(WinCombo::Process).Add("Plasma");
  window().set_item_index(WinCombo::Process, 0);
  window().set_text(WinEdit::Thickness, "5");
}

void BM_AddCutPath(benchmark::State& state) {
  const int parts = static_cast<int>(state.range(0));
  setup_leads();
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    setup(parts);
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    addcutpath();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  g_pipeline[parts] = seconds / static_cast<double>(state.iterations());
  dispose_all();
}

void BM_SetCutNr(benchmark::State& state) {
  const int parts = static_cast<int>(state.range(0));
  setup_leads();
  setup(parts);
  addcutpath();
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    setcutnr();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  g_order[parts] = seconds / static_cast<double>(state.iterations());
  dispose_all();
}

BENCHMARK(BM_AddCutPath)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SetCutNr)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const auto& [name, m] : {std::pair{"addcutpath", &g_pipeline}, std::pair{"setcutnr", &g_order}}) {
    if (m->count(1000) != 0 && m->count(10000) != 0 && m->at(1000) > 0)
      std::printf("%s: 10,000 / 1,000 parts = %.1f (goal: below 15)\n", name, m->at(10000) / m->at(1000));
  }
  return 0;
}
