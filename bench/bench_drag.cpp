// Dragging a part with Ctrl held (bounce-back on) across a job of 1,000 parts: the time of one
// mouse-move event on the drawing surface, which erases and redraws the part's outline in
// not-xor mode, moves it and tests the selection for collision before and after the move.
//
// Data, built in memory: 1,000 square parts (40 x 40, 10 apart, partdist 8, so their bump
// borders keep 2 apart) in 40 columns and 25 rows, each with its border and bump border, zoomed
// to fit the 772 x 690 drawing surface of the main window at its start size; the dragged part is
// in the middle of the job, grabbed by a plain press with Ctrl held afterwards, and each event
// moves it one pixel to and fro.
// Baseline: the not-xor strokes alone, the grabbed part's ring drawn twice, in the same run.
// Goal: one event under 16 ms (one frame at 60 Hz) on one core.
// Build: a Release build (g++ 12, -O3 -DNDEBUG), Qt's offscreen platform. The machine and its
// load are printed by Google Benchmark in the context header.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "BenchJob.h"
#include "app/Kestrane.h"
#include "app/KestraneDraw.h"
#include "app/KestraneForm.h"
#include "app/KestraneKeyCommands.h"
#include "app/KestraneList.h"
#include "cam/KestraneMain.h"
#include "cam/KestraneMain_Borders.h"
#include "model/KestraneTool.h"
#include "model/KestraneTool_Select.h"
#include "platform/Forms.h"
#include "platform/Graphics.h"
#include "platform/TestDriver.h"

using namespace kestrane;
using platform::TestDriver;

namespace {

textptr part(double x, double y, double s) {
  using benchjob::make_line;
  textptr t = benchjob::add_contour({make_line(x, y, x, y + s), make_line(x, y + s, x + s, y + s),
                                     make_line(x + s, y + s, x + s, y), make_line(x + s, y, x, y)},
                                    ptoutside, cut);
  t->cw = true;
  t->active = true;
  t->lead.edit().path = 4;
  makeborder(t);
  compborder(t);
  return t;
}

textptr g_grabbed = nullptr;

void job() {
  partdist = 8.0;
  precision = 0.001;
  for (int row = 0; row < 25; ++row)
    for (int col = 0; col < 40; ++col) {
      textptr t = part(col * 50.0, row * 50.0, 40.0);
      if (row == 12 && col == 20) g_grabbed = t;
    }
  ZoomAll();
}

void BM_DragStep(benchmark::State& state) {
  resetallbuttons();
  dragflag = true;
  const platform::TPoint p = topixel(g_grabbed->minx + 20, g_grabbed->miny + 20);
  // The part is grabbed by a plain press (a press with Ctrl grabs nothing), then Ctrl is held.
  TestDriver::MouseDown(form1->Image, platform::mbLeft, platform::ssNone, p.X, p.Y);
  TestDriver::KeyDown(form1->Image, platform::VK_CONTROL, platform::ssCtrl);
  if (!selectionready || !bouncebackenabled) {
    state.SkipWithError("the press grabbed no part");
    return;
  }
  int step = 0;
  for (auto _ : state) {
    step ^= 1;
    TestDriver::MouseMove(form1->Image, platform::ssCtrl | platform::ssLeft, p.X + step, p.Y);
  }
  TestDriver::MouseUp(form1->Image, platform::mbLeft, platform::ssCtrl, p.X, p.Y);
  TestDriver::KeyUp(form1->Image, platform::VK_CONTROL);
}

void BM_NotXorStrokes(benchmark::State& state) {
  platform::TCanvas& c = viewcanvas();
  c.Pen.Mode = platform::pmNotXor;
  for (auto _ : state) {
    DrawChain(g_grabbed->data.chain, false);
    DrawChain(g_grabbed->data.chain, false);
  }
  c.Pen.Mode = platform::pmCopy;
}

}  // namespace

BENCHMARK(BM_NotXorStrokes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DragStep)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  int qargc = 1;
  static char name[] = "bench_drag";
  static char* qargv[] = {name, nullptr};
  platform::Application->Initialize(qargc, qargv);
  initialization();
  platform::Application->CreateForm(form1);
  platform::Application->CreateForm(Form3);
  job();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  dispose_all();
  return 0;
}
