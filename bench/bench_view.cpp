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
// Anchor, the goal's ("every segment"): every segment of the drawing drawn straight through the
// canvas's line primitive, each as one MoveTo / LineTo with the pen (colour, width, mode) the
// repaint gives it, onto the picture cleared white as the repaint clears it: a line element is one
// segment, an arc element the chords the repaint takes for it at its tolerance (within a quarter
// pixel; one chord where its circle is smaller than that), whatever they become on screen, and
// besides them every other segment the repaint strokes (the wide outlines of a prepared job with
// their pen, the leads, the traverses, the point marks, the frame). The segments are recorded
// once, before the timed loop, from one repaint of the same job, BEFORE the repaint's culling
// decision: the canvas tells of every stroke its line calls draw, and the repaint tells of every
// segment it leaves out because it collapses to one pixel (`onculledstroke`), both in drawing
// order. The culling is left to the primitive itself (MoveTo / LineTo as the canvas does it: a
// thin line from a pixel to itself draws nothing, a wide one its round end). The anchor does not
// work out chords or transforms again; it pays for the calls and the pixels of the segments. The
// flood fill of the parts and the labels have no segments: they stay the repaint's own cost, as
// do walking the job and working out its pixels.
// Further anchors, printed as further lines: "strokes drawn" (the strokes the repaint draws after
// it has dropped those that collapse to one pixel, the same way) and "element end points only"
// (for every element one MoveTo / LineTo between its end pixels with the view's transform, black
// and thin; an arc is one straight line there).
// A further pass, "read floor", only reads what the repaint of a job reads from memory (for every
// contour in the repaint's order the record fields and the element fields of its ring, asked for
// ahead as the repaint asks), and prints it against the anchor: the part of the repaint no
// drawing code can avoid with these records and nodes. After the runs the benchmark prints where
// the 870,000-element drawing's rings and records lie in memory (how often a ring's next node is
// the one after it, how often a ring's head follows the last node of the ring before it, and the
// distances otherwise), which the prefetching of the repaint relies on.
// Ratios: CPU time, the median and the minimum over the repetitions (one repetition gives one
// number); run with --benchmark_repetitions=N for several. The goal is a repaint within 2x of the
// bare strokes; a repaint that grew quadratically in the contours would show as a ratio growing
// with the job.
// --save_pictures=DIR (taken off the command line before Google Benchmark reads it) writes one
// repaint of each job as DIR/view-N.png, to compare pictures byte for byte across changes.
// Suggested run: --benchmark_repetitions=15 --benchmark_min_time=0.1
// --benchmark_enable_random_interleaving=true (the repetitions of the passes take turns, so a
// change in the machine's load reaches repaint and anchors alike).
// Spread of the times: on this shared machine (a virtual machine without hardware counters; perf
// stat gives task-clock and software events only) the same pass of the same binary measured
// 1.6 ms and 3.6 ms minutes apart, with no page fault and no migration in the timed loop (the
// process's 10,500 faults are all start-up and set-up): the spread is the load of the other
// processes on the shared cores and caches. Within one run consecutive repetitions still differ
// by about 25 percent (1.6 against 2.0 ms): every run builds its job anew, and after the first
// one the records and rings come from memory given back by the job before, in another order, so
// the walks over them meet the cache differently. Compare within one run, with interleaving.
// The support files are read from the executable's folder, or else from the build folder the
// benchmark was built in: copied elsewhere it still starts (start-up would otherwise stop at the
// message box of a missing file, which no one answers headless).
// Build: a Release build (g++ 12, -O3 -DNDEBUG), Qt's offscreen platform. The machine and its
// load are printed by Google Benchmark in the context header.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "BenchJob.h"
#include "BenchStats.h"
#include "app/Kestrane.h"
#include "app/KestraneDraw.h"
#include "app/KestraneForm.h"
#include "app/KestraneList.h"
#include "cam/KestraneMain.h"
#include "model/KestraneTool.h"
#include "platform/Env.h"
#include "platform/Files.h"
#include "platform/Forms.h"
#include "platform/Graphics.h"

using namespace kestrane;
using kestrane::benchjob::make_arc;
using kestrane::benchjob::make_line;

namespace {

constexpr int kCells = 66'924;  // 13 elements each: 870,012 elements
constexpr int kParts = 10'000;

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
    o->lead.edit().lilinelen = 3;
    o->lead.edit().lilineang = 90;
    o->lead.edit().lotype = leadnone;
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

// The earlier anchor: each element as one straight line between its end pixels.
void endpoints() {
  platform::TCanvas& c = viewcanvas();
  c.Brush.Color = platform::clWhite;
  c.FillRect({0, 0, c.Width(), c.Height()});
  c.Pen = platform::TPen{};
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

// The strokes one repaint of the current job draws, in order, with their pens; with `culled`
// also the segments it leaves out because they collapse to one pixel, where it leaves them out.
std::vector<platform::TStroke> strokesofrepaint(bool culled) {
  platform::TCanvas& c = viewcanvas();
  std::vector<platform::TStroke> strokes;
  const auto keep = [&](const platform::TStroke& s) { strokes.push_back(s); };
  c.OnStroke = keep;
  if (culled) onculledstroke = keep;
  Draw();
  c.OnStroke = nullptr;
  onculledstroke = nullptr;
  return strokes;
}

// The anchors of recorded strokes: each as one MoveTo / LineTo with its pen.
void barestrokes(const std::vector<platform::TStroke>& strokes) {
  platform::TCanvas& c = viewcanvas();
  c.Brush.Color = platform::clWhite;
  c.FillRect({0, 0, c.Width(), c.Height()});
  for (const platform::TStroke& s : strokes) {
    if (!(c.Pen == s.Pen)) c.Pen = s.Pen;
    c.MoveTo(s.From.X, s.From.Y);
    c.LineTo(s.To.X, s.To.Y);
  }
}

// The read floor: the memory a repaint reads and nothing else. For every contour, in the list's
// order as the repaint takes it (the list walked into a vector first, records and ring heads
// asked for ahead as the repaint asks for them), the record fields the repaint reads and, for
// every node of its ring, the element fields the painter and the nearest-point search read;
// combined by exclusive or, so nothing is left out and no chain of additions adds to the time.
std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

void readfloor() {
  static std::vector<textptr> contours;
  contours.clear();
  for (textptr t = texthead; t != nullptr; t = t->next) contours.push_back(t);
  std::uint64_t sum = 0;
  for (std::size_t k = 0; k < contours.size(); ++k) {
    if (k + 32 < contours.size()) {
      const char* r = reinterpret_cast<const char*>(contours[k + 32]);
      for (std::size_t b = 0; b < sizeof(texttype); b += 64) __builtin_prefetch(r + b);
    }
    if (k + 16 < contours.size() && contours[k + 16]->data.chain != nullptr) {
      const char* r = reinterpret_cast<const char*>(contours[k + 16]->data.chain);
      for (std::size_t b = 0; b < 4 * sizeof(chaintype); b += 64) __builtin_prefetch(r + b);
    }
    const texttype& t = *contours[k];
    const textdata& p = t.data;
    const leadtype& ld = t.lead;
    sum ^= std::uint64_t(t.ctype) ^ t.process ^ std::uint64_t(t.cutnr) ^ t.active ^ ld.prepierce ^ ld.centrummark ^
           ld.snapcenter ^ ld.litype ^ ld.lotype ^ t.leadoutchain.size() ^ t.border.size();
    sum ^= bits(p.xli) ^ bits(p.yli) ^ bits(p.xlo) ^ bits(p.ylo) ^ bits(p.leadang) ^ bits(p.leadstartang) ^
           bits(t.minx) ^ bits(t.maxx) ^ bits(t.miny) ^ bits(t.maxy) ^ bits(ld.lilinelen) ^ bits(ld.lilineang) ^
           bits(ld.lolinelen) ^ bits(ld.lolineang) ^ bits(ld.overcut) ^ bits(t.leadinstartx) ^ bits(t.leadinstarty) ^
           bits(t.leadoutendx) ^ bits(t.leadoutendy) ^ reinterpret_cast<std::uintptr_t>(t.loptr);
    const chainptr head = p.chain;
    if (head == nullptr) continue;
    chainptr e = head;
    do {
      const chaindata& d = e->data;
      sum ^= bits(d.xbeg) ^ bits(d.ybeg) ^ bits(d.xend) ^ bits(d.yend) ^ bits(d.xmin) ^ bits(d.xmax) ^ bits(d.ymin) ^
             bits(d.ymax) ^ bits(d.xc) ^ bits(d.yc) ^ bits(d.bang) ^ bits(d.eang) ^ bits(d.radius) ^ d.dir ^
             std::uint64_t(d.color);
      e = e->next;
    } while (e != head);
  }
  benchmark::DoNotOptimize(sum);
}

// Where the repaint's reads lie in memory, for the 870,000-element drawing: how often a ring's
// next node is the one after it in memory, how often a ring's head follows the last node of the
// ring drawn before it, and how far apart they lie otherwise; and how far apart the records of
// consecutive contours lie.
void printlayout() {
  std::size_t nodes = 0, innext = 0, rings = 0, headafter = 0;
  std::map<long long, std::size_t> headgaps, recordgaps;
  chainptr lastnode = nullptr;
  textptr lastrecord = nullptr;
  for (textptr t = texthead; t != nullptr; t = t->next) {
    if (lastrecord != nullptr)
      ++recordgaps[reinterpret_cast<const char*>(t) - reinterpret_cast<const char*>(lastrecord)];
    lastrecord = t;
    const chainptr head = t->data.chain;
    if (head == nullptr) continue;
    ++rings;
    if (lastnode != nullptr) {
      if (head == lastnode + 1) {
        ++headafter;
      } else {
        ++headgaps[reinterpret_cast<const char*>(head) - reinterpret_cast<const char*>(lastnode)];
      }
    }
    chainptr e = head;
    do {
      ++nodes;
      if (e->next != head && e->next == e + 1) ++innext;
      lastnode = e;
      e = e->next;
    } while (e != head);
  }
  std::printf("Layout of the 870,000-element drawing: %zu nodes in %zu rings; next node the one after it in memory: "
              "%zu of %zu links within rings; ring head right after the last node of the ring before: %zu of %zu\n",
              nodes, rings, innext, nodes - rings, headafter, rings - 1);
  auto top = [](const std::map<long long, std::size_t>& gaps, const char* what) {
    std::vector<std::pair<std::size_t, long long>> v;
    for (const auto& [gap, n] : gaps) v.emplace_back(n, gap);
    std::sort(v.rbegin(), v.rend());
    std::printf("  %s, most frequent (bytes: times):", what);
    for (std::size_t i = 0; i < v.size() && i < 6; ++i) std::printf(" %lld: %zu", v[i].second, v[i].first);
    std::printf(" (%zu different)\n", v.size());
  };
  top(headgaps, "from a ring's last node to the next ring's head otherwise");
  top(recordgaps, "from a contour's record to the next one's");
}

enum class Pass { repaint, segments, strokes, endpoints, readfloor };

void setjob(int job) {
  if (job == 0) {
    drawingjob();
  } else {
    partsjob();
    if (job == 2) {  // the same without cut numbers and part names
      form1->ShowPartNumberCB->Checked = false;
      form1->ShowPartNameCB->Checked = false;
    }
  }
}

void run(benchmark::State& state, Pass pass) {
  setjob(static_cast<int>(state.range(0)));
  platform::TCanvas& c = viewcanvas();
  const auto saved = std::move(c.OnChange);
  c.OnChange = nullptr;
  const bool recorded = pass == Pass::segments || pass == Pass::strokes;
  const std::vector<platform::TStroke> strokes =
      recorded ? strokesofrepaint(pass == Pass::segments) : std::vector<platform::TStroke>{};
  if (recorded) state.counters["strokes"] = double(strokes.size());
  for (auto _ : state) {
    switch (pass) {
      case Pass::repaint: Draw(); break;
      case Pass::segments:
      case Pass::strokes: barestrokes(strokes); break;
      case Pass::endpoints: endpoints(); break;
      case Pass::readfloor: readfloor(); break;
    }
  }
  c.OnChange = saved;
}

void BM_Segments(benchmark::State& state) { run(state, Pass::segments); }
void BM_StrokesDrawn(benchmark::State& state) { run(state, Pass::strokes); }
void BM_EndPoints(benchmark::State& state) { run(state, Pass::endpoints); }
void BM_Repaint(benchmark::State& state) { run(state, Pass::repaint); }
void BM_ReadFloor(benchmark::State& state) { run(state, Pass::readfloor); }

// Writes one repaint of every job into `dir` (view-N.png), then repaints it once more and writes
// the picture again (view-N-again.png) and every contour's lead points as the repaints recorded
// them, in hexadecimal (leads-N.txt), and a repaint twelve times closer in (view-N-closer.png),
// to compare across changes.
void savepictures(const std::string& dir) {
  for (int job = 0; job < 3; ++job) {
    setjob(job);
    Draw();
    form1->Image->Picture.Bitmap->SaveToFile(dir + "/view-" + std::to_string(job) + ".png");
    Draw();
    form1->Image->Picture.Bitmap->SaveToFile(dir + "/view-" + std::to_string(job) + "-again.png");
    std::FILE* f = std::fopen((dir + "/leads-" + std::to_string(job) + ".txt").c_str(), "w");
    if (f == nullptr) continue;
    for (textptr t = texthead; t != nullptr; t = t->next) {
      long element = -1;  // the lead-out element's place in the ring
      if (t->loptr != nullptr && t->data.chain != nullptr) {
        long i = 0;
        chainptr e = t->data.chain;
        do {
          if (e == t->loptr) element = i;
          ++i;
          e = e->next;
        } while (e != t->data.chain);
      }
      for (const double v : {t->leadinstartx, t->leadinstarty, t->leadoutendx, t->leadoutendy, t->data.xli,
                             t->data.yli, t->data.xlo, t->data.ylo, t->data.leadstartang})
        std::fprintf(f, "%a ", v);
      std::fprintf(f, "%ld\n", element);
    }
    std::fclose(f);
    // Closer in, where arcs take chords of their own and elements several pixels.
    drzoom *= 12;
    Draw();
    form1->Image->Picture.Bitmap->SaveToFile(dir + "/view-" + std::to_string(job) + "-closer.png");
  }
}

}  // namespace

BENCHMARK(BM_Segments)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StrokesDrawn)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EndPoints)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Repaint)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFloor)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::string picturedir;
  {
    const std::string flag = "--save_pictures=";
    int kept = 0;
    for (int i = 0; i < argc; ++i) {
      if (i > 0 && std::string(argv[i]).rfind(flag, 0) == 0) {
        picturedir = argv[i] + flag.size();
      } else {
        argv[kept++] = argv[i];
      }
    }
    argc = kept;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  int qargc = 1;
  static char name[] = "bench_view";
  static char* qargv[] = {name, nullptr};
  platform::Application->Initialize(qargc, qargv);
  // The support files start-up reads (the post file names the lead and technology tables beside it).
  auto supported = [](const std::string& folder) {
    return platform::FileExists(folder + "/kestrane.pst") && platform::FileExists(folder + "/kestrane.hnt");
  };
  if (!supported(platform::ProgramFolder())) {
    if (!supported(KES_SUPPORT_DIR)) {
      std::fprintf(stderr, "bench_view: the support files (kestrane.pst, kestrane.hnt) are neither beside the "
                           "executable nor in %s\n", KES_SUPPORT_DIR);
      return 1;
    }
    platform::OverrideProgramFolder(KES_SUPPORT_DIR);
  }
  initialization();
  platform::Application->CreateForm(form1);
  platform::Application->CreateForm(Form3);
  if (!picturedir.empty()) savepictures(picturedir);
  benchstats::Recorder reporter;  // CPU times of every repetition, by pass and job
  benchmark::RunSpecifiedBenchmarks(&reporter);
  setjob(0);
  printlayout();
  const char* names[3] = {"870,000-element drawing", "10,000-part prepared job",
                          "10,000-part prepared job without labels"};
  for (int j = 0; j < 3; ++j) {
    const std::string arg = std::to_string(j);
    const auto& rep = reporter.times("BM_Repaint/" + arg);
    if (rep.empty()) continue;
    // The goal's anchor last, so the closing line of each job is the one the goal reads.
    for (const auto& [fn, caption] : {std::pair{"BM_EndPoints", "element end points only"},
                                      std::pair{"BM_StrokesDrawn", "strokes drawn"},
                                      std::pair{"BM_Segments", "every segment (the goal's anchor)"}}) {
      const auto& bare = reporter.times(std::string(fn) + "/" + arg);
      if (bare.empty()) continue;
      const bool goal = std::string(fn) == "BM_Segments";
      std::printf("%s: repaint %.2f ms, %s %.2f ms (CPU, median of %zu and %zu runs), repaint / %s: median %.2f, "
                  "minimum %.2f%s\n",
                  names[j], benchstats::median(rep), caption, benchstats::median(bare), rep.size(), bare.size(), caption,
                  benchstats::median(rep) / benchstats::median(bare), benchstats::least(rep) / benchstats::least(bare),
                  goal ? " (goal: at most 2)" : "");
    }
    const auto& floor = reporter.times("BM_ReadFloor/" + arg);
    const auto& bare = reporter.times("BM_Segments/" + arg);
    if (!floor.empty() && !bare.empty())
      std::printf("%s: read floor %.2f ms, every segment %.2f ms, read floor / bare primitive: median %.2f, minimum "
                  "%.2f; repaint / read floor: median %.2f\n",
                  names[j], benchstats::median(floor), benchstats::median(bare),
                  benchstats::median(floor) / benchstats::median(bare), benchstats::least(floor) / benchstats::least(bare),
                  benchstats::median(rep) / benchstats::median(floor));
  }
  benchmark::Shutdown();
  dispose_all();
  return 0;
}
