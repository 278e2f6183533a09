// Writing the CNC program of a prepared job (makecnc), in MB/s of program text, against the
// baseline of saving the same text once more from the finished line list (the floor of any
// writer that builds its lines in memory and saves them whole), both measured in the same run.
//
// Data: a job of N parts on a grid 150 apart, each a 100 x 100 outline with a straight lead-in and
// lead-out and a round hole of radius 20 (two half circles) with a straight lead-in; cut order
// hole, then outline, part by part; the shipped Burny word-address post words (incremental, four
// decimals), radius-dependent speeds on, retract decisions on (maxtraverse 300).
// Build: the project's RelWithDebInfo flags (g++ 12, -O2 -g, -DNDEBUG). The machine and its load
// are printed by Google Benchmark in the context header of each run.
// Goal: at least 100 MB/s of program text, and time growing linearly with N (compare the 200 and
// 2,000 part runs: linear is a factor of 10).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "BenchJob.h"
#include "cam/KestraneMain.h"
#include "model/KestraneTool.h"
#include "model/KestraneWindow.h"
#include "platform/Files.h"

using namespace kestrane;
using kestrane::benchjob::make_arc;
using kestrane::benchjob::make_line;

namespace {

textptr contour(const std::vector<chaindata>& ring, int ctype, int cutnr) {
  textptr t = benchjob::add_contour(ring, ctype, cut);
  t->cutnr = cutnr;
  t->lead.defaultspeed = 2000;
  t->lead.speedpct = 100;
  t->lead.litype = leadline;
  t->lead.lilinelen = 10;
  t->lead.lilineang = 90;
  t->lead.speed50radius = 25;
  return t;
}

void build_job(int parts) {
  dispose_all();
  const int columns = 50;
  for (int i = 0; i < parts; ++i) {
    const double x = 20.0 + 150.0 * (i % columns), y = 20.0 + 150.0 * (i / columns);
    textptr o = contour({make_line(x, y, x, y + 100), make_line(x, y + 100, x + 100, y + 100),
                         make_line(x + 100, y + 100, x + 100, y), make_line(x + 100, y, x, y)},
                        ptoutside, 2 * i + 2);
    o->lead.path = ptoutside;
    o->lead.lotype = leadline;
    o->lead.lolinelen = 5;
    o->data.xli = o->data.xlo = x;
    o->data.yli = o->data.ylo = y + 50;
    textptr h = contour({make_arc(x + 50, y + 50, 20, 0, 180), make_arc(x + 50, y + 50, 20, 180, 0)}, ptinside,
                        2 * i + 1);
    h->parent = o;
    h->lead.path = ptinside;
    h->lead.lotype = leadnone;
    h->data.xli = h->data.xlo = x + 70;
    h->data.yli = h->data.ylo = y + 50;
  }
}

void use_post() {
  post = posttype{};
  post.beginoffile = "%";
  post.endoffile = "M02|%";
  post.incremental = "G91";
  post.metric = "G71";
  post.rapidprefix = "G00";
  post.lineprefix = "G01";
  post.cwprefix = "G02";
  post.ccwprefix = "G03";
  post.xprefix = " X";
  post.yprefix = " Y";
  post.iprefix = " I";
  post.jprefix = " J";
  post.speedvalprefix = "F";
  post.insidecuton = post.outsidecuton = "M07|G04 X0.2";
  post.insidecutoff = post.outsidecutoff = "M08";
  post.thcenable = "M51";
  post.thcdisable = "M50";
  post.retracton = "M25";
  post.retractoff = "M26";
  machinetype = burnywadrinc;
  scale = 1.0;
  precision = 0.001;
  maxtraverselen = 300;
}

void BM_Makecnc(benchmark::State& state) {
  LooseWindow w;
  ScopedWindow on(w);
  w.set_checked(WinCheck::UseDynSpeed, true);
  use_post();
  const int parts = static_cast<int>(state.range(0));
  const std::string fn = "/tmp/kes-bench-" + std::to_string(parts) + ".cnc";
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    build_job(parts);  // the writer changes the rings: each run starts from the prepared job
    state.ResumeTiming();
    makecnc(fn, false);
    state.PauseTiming();
    bytes = platform::ReadAllBytes(fn).size();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["program_bytes"] = static_cast<double>(bytes);
  platform::DeleteFile(fn);
  dispose_all();
}

void BM_SaveSameText(benchmark::State& state) {
  LooseWindow w;
  ScopedWindow on(w);
  use_post();
  const int parts = static_cast<int>(state.range(0));
  const std::string fn = "/tmp/kes-bench-base-" + std::to_string(parts) + ".cnc";
  build_job(parts);
  makecnc(fn, false);
  const platform::TStrings& lines = w.lines(WinMemo::IOmemo);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = lines.GetText("\r\n");
    platform::WriteAllBytes(fn, text);
    bytes = text.size();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  platform::DeleteFile(fn);
  dispose_all();
}

}  // namespace

BENCHMARK(BM_Makecnc)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveSameText)->Arg(2000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
