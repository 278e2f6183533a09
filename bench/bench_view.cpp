// A full repaint of the view against drawing the same segments straight through the canvas's
// line primitive (the baseline), both in the same run.
//
// Data, built in memory: (1) a drawing of 870,000 elements, the size of the DXF benchmark's
// drawing, as 66,924 cells of a square outline (4 lines), a round hole (2 arcs), a slot
// (2 lines, 2 arcs) and an open path (line, arc, line), not yet prepared; (2) a prepared job of
// 10,000 parts (a square with a round hole each) on a plate, filled, with cut numbers, traverses
// and part names shown, and once more without the labels. Every contour of the job, holes too,
// has its border (makeborder) and its lead-in point set by the routine that sets them when a job
// is prepared (snapallleadposition), so traverses run from contour to contour and each cut number
// stands at its own contour, as in a real job. Each job is zoomed to fit the 772 x 690 drawing
// surface of the main window at its start size.
// Baseline: for every element one MoveTo / LineTo between its end pixels with the view's
// transform; the repaint draws arcs as chords within a quarter pixel of them, leads, marks,
// traverses, the wide outlines and fills of a prepared job and its labels, so the ratio says what
// the whole repaint costs over the bare strokes (goal: at most 2). A repaint that grew
// quadratically in the contours would show as a ratio growing with the job.
// Build: a Release build (g++ 12, -O3 -DNDEBUG), Qt's offscreen platform. The machine and its
// load are printed by Google Benchmark in the context header.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchJob.h"
#include "app/Kestrane.h"
#include "app/KestraneDraw.h"
#include "app/KestraneForm.h"
#include "app/KestraneList.h"
#include "cam/KestraneMain.h"
#include "model/KestraneTool.h"
#include "platform/Forms.h"
#include "platform/Graphics.h"

using namespace kestrane;
using kestrane::benchjob::make_arc;
using kestrane::benchjob::make_line;

namespace {

constexpr int kCells = 66'924;  // 13 elements each: 870,012 elements
constexpr int kParts = 10'000;

double g_repaint[3] = {0, 0, 0};
double g_bare[3] = {0, 0, 0};

// The job's contours lie on the plate.
textptr contour(const std::vector<chaindata>& elements, int ctype, processtype process) {
  textptr t = benchjob::add_contour(elements, ctype, process);
  t->active = true;
  return t;
}

void drawingjob() {
  dispose_all();
  partready = false;
  const int side = static_cast<int>(std::ceil(std::sqrt(double(kCells))));
  for (int i = 0; i < kCells; ++i) {
    const double x = (i % side) * 40.0, y = (i / side) * 40.0;
    contour({make_line(x, y, x, y + 30), make_line(x, y + 30, x + 30, y + 30), make_line(x + 30, y + 30, x + 30, y),
             make_line(x + 30, y, x, y)},
            ptoutside, cut);
    contour({make_arc(x + 8, y + 8, 3, 0, 180, CCW), make_arc(x + 8, y + 8, 3, 180, 0, CCW)}, ptinside, cut);
    contour({make_line(x + 15, y + 20, x + 25, y + 20), make_arc(x + 25, y + 22, 2, 270, 90, CCW),
             make_line(x + 25, y + 24, x + 15, y + 24), make_arc(x + 15, y + 22, 2, 90, 270, CCW)},
            ptinside, cut);
    contour({make_line(x + 15, y + 5, x + 20, y + 5), make_arc(x + 20, y + 8, 3, 270, 0, CCW), make_line(x + 23, y + 8, x + 23, y + 12)},
            ptopen, mark1);
  }
  ZoomAll();
}

void partsjob() {
  dispose_all();
  const int side = 100;
  int n = 0;
  for (int i = 0; i < kParts; ++i) {
    const double x = 10 + (i % side) * 30.0, y = 10 + (i / side) * 30.0;
    textptr h = contour({make_arc(x + 10, y + 10, 4, 0, 180, CCW), make_arc(x + 10, y + 10, 4, 180, 0, CCW)}, ptinside, cut);
    h->cutnr = ++n;
    textptr o = contour({make_line(x, y, x, y + 20), make_line(x, y + 20, x + 20, y + 20), make_line(x + 20, y + 20, x + 20, y),
                         make_line(x + 20, y, x, y)},
                        ptoutside, cut);
    o->cutnr = ++n;
    o->id = "part";
    o->data.xli = x;
    o->data.yli = y + 10;
    o->data.leadang = 0;
    o->data.xlo = x;
    o->data.ylo = y + 10;
    o->data.centroidx = x + 10;
    o->data.centroidy = y + 10;
    o->lead.lilinelen = 3;
    o->lead.lilineang = 90;
    o->lead.lotype = leadnone;
    makeborder(o);
    makeborder(h);
    h->parent = o;
  }
  snapallleadposition();  // every contour's lead-in point, as preparing a job sets them
  platedata = {3020, 3020};
  makeplate();
  partready = true;
  form1->Showtraverse->Checked = true;
  form1->ShowPartNumberCB->Checked = true;
  form1->ShowPartNameCB->Checked = true;
  ZoomAll();
}

void bare() {
  platform::TCanvas& c = viewcanvas();
  c.Brush.Color = platform::clWhite;
  c.FillRect({0, 0, c.Width(), c.Height()});
  for (textptr t = texthead; t != nullptr; t = t->next) {
    chainptr e = t->data.chain;
    if (e == nullptr) continue;
    do {
      c.MoveTo(int(std::nearbyint(e->data.xbeg * drzoom + xofs)), int(std::nearbyint(yofs - e->data.ybeg * drzoom)));
      c.LineTo(int(std::nearbyint(e->data.xend * drzoom + xofs)), int(std::nearbyint(yofs - e->data.yend * drzoom)));
      e = e->next;
    } while (e != t->data.chain);
  }
}

void run(benchmark::State& state, bool repaint) {
  const int job = static_cast<int>(state.range(0));
  if (job == 0) {
    drawingjob();
  } else {
    partsjob();
    if (job == 2) {  // the same without cut numbers and part names
      form1->ShowPartNumberCB->Checked = false;
      form1->ShowPartNameCB->Checked = false;
    }
  }
  platform::TCanvas& c = viewcanvas();
  const auto saved = std::move(c.OnChange);
  c.OnChange = nullptr;
  for (auto _ : state) {
    if (repaint) {
      Draw();
    } else {
      bare();
    }
  }
  c.OnChange = saved;
}

void BM_BareLines(benchmark::State& state) {
  run(state, false);
}
void BM_Repaint(benchmark::State& state) {
  run(state, true);
}

class Recorder : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const double s = r.GetAdjustedRealTime();
      const std::string n = r.benchmark_name();
      const int parts = n.find("/1") != std::string::npos ? 1 : n.find("/2") != std::string::npos ? 2 : 0;
      if (r.benchmark_name().rfind("BM_Repaint", 0) == 0) g_repaint[parts] = s;
      if (r.benchmark_name().rfind("BM_BareLines", 0) == 0) g_bare[parts] = s;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

BENCHMARK(BM_BareLines)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Repaint)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  int qargc = 1;
  static char name[] = "bench_view";
  static char* qargv[] = {name, nullptr};
  platform::Application->Initialize(qargc, qargv);
  initialization();
  platform::Application->CreateForm(form1);
  platform::Application->CreateForm(Form3);
  Recorder reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const char* names[3] = {"870,000-element drawing", "10,000-part prepared job",
                          "10,000-part prepared job without labels"};
  for (int j = 0; j < 3; ++j) {
    if (g_bare[j] > 0 && g_repaint[j] > 0)
      std::printf("%s: repaint %.1f ms, bare lines %.1f ms, repaint / bare: %.2f (goal: at most 2)\n", names[j],
                  g_repaint[j], g_bare[j], g_repaint[j] / g_bare[j]);
  }
  benchmark::Shutdown();
  dispose_all();
  return 0;
}
