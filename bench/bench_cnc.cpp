// Writing the CNC program of a prepared job (makecnc), in MB/s of program text, against the
// anchor of a plain std::to_chars loop writing the same words (the program's texts between
// numbers, and each number with its digits) and saving them the same durable way (one fsync of
// the file, one of its folder). Both are timed back to back in each round, in processor time of
// the thread; the counters give both speeds and the median of the rounds' ratios.
//
// Data: a job of N parts on a grid 150 apart, each a 100 x 100 outline with a straight lead-in and
// lead-out and a round hole of radius 20 (two half circles) with a straight lead-in; cut order
// hole, then outline, part by part; the shipped Burny word-address post words (incremental, four
// decimals), radius-dependent speeds on, retract decisions on (maxtraverse 300).
// Build: the project's RelWithDebInfo flags (g++ 12, -O2 -g, -DNDEBUG). The machine and its load
// are printed by Google Benchmark in the context header of each run.
// Goal: at least 100 MB/s of program text on 20,000 parts, that is about 0.75 of the anchor at
// its 136-145 MB/s, and time growing linearly with N.
// Measured on a shared 8-core AMD EPYC virtual machine under a load of 3 to 8 (other builds and
// benchmarks), the binaries of the writer before and after its last changes alternated, five
// rounds each of the medians of three repetitions. The load moves both speeds together by up to
// a third from round to round, the ratio much less:
//   20,000 parts (5.4 MB): 0.39-0.50 before (62-108 MB/s, anchor 156-228 MB/s); after 0.62-0.76
//   (95-169 MB/s, anchor 150-224 MB/s), 0.74-0.76 (150-169 MB/s) in the quieter rounds where
//   the anchor ran above 200 MB/s (before: 0.47-0.50 in those).
//   2,000 parts (0.54 MB): 0.47-0.59 before (64-106 MB/s); after 0.70-0.81 (96-156 MB/s).
// So the goal is met on 20,000 parts only where the machine is quiet: under load the writer
// stays near 100 MB/s and at 0.62-0.65 of the anchor. Time grows linearly with N (the same
// MB/s on 2,000 and 20,000 parts).
// What the changes were: the window's line buffer takes the program text whole and cuts it into
// lines only when somebody reads them (before: a string for each of some 200,000 lines, 16 %);
// each border is rebuilt as its contour comes to be written, while the rings of the contours
// ahead are asked for node by node, instead of in a pass of their own that read every ring
// twice; the border of an arc like one of the last few takes its steps from it; one search finds
// the lead-out element and its split; the retract test reads the written contours' circles from
// a compact list and passes over border edges beside the traverse; speed words are made once;
// a plain move line, and each line of a post word, reach the program in one piece, and each post
// word is cut into its lines once a program.
// Where the time of 20,000 parts goes now (processor time of the thread, a loaded machine): the
// move lines 26 % (counting resolution steps, a division each, and writing their digits), the
// retract test among the written parts 12 %, the borders 10 %, the durable save 10-20 % (the
// kernel's copy into the page cache and the two fsyncs; it grows with the disk's load), the
// process words 5 %, the lead geometry 5 %, asking for the contours ahead 5 %, readying the
// rings 3-6 %, gathering the cut order 5 %. A job of 20,000 parts (some 80 MB of contours,
// rings and borders) lies far beyond the caches.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchJob.h"
#include "BenchRatio.h"
#include "BenchStats.h"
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
  t->lead.edit().defaultspeed = 2000;
  t->lead.edit().speedpct = 100;
  t->lead.edit().litype = leadline;
  t->lead.edit().lilinelen = 10;
  t->lead.edit().lilineang = 90;
  t->lead.edit().speed50radius = 25;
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
    o->lead.edit().path = ptoutside;
    o->lead.edit().lotype = leadline;
    o->lead.edit().lolinelen = 5;
    o->data.xli = o->data.xlo = x;
    o->data.yli = o->data.ylo = y + 50;
    textptr h = contour({make_arc(x + 50, y + 50, 20, 0, 180), make_arc(x + 50, y + 50, 20, 180, 0)}, ptinside,
                        2 * i + 1);
    h->parent = o;
    h->lead.edit().path = ptinside;
    h->lead.edit().lotype = leadnone;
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

// The program's lines as words: the text between numbers, and each number with the digits it
// was written with, so that a plain loop can write the very same bytes again.
struct number {
  double value;
  int decimals;
  bool plus;  // written with a leading "+"
};
struct piece {
  std::string text;       // written before the number
  bool hasnumber = false;
  number n{};
};
struct programwords {
  std::vector<std::vector<piece>> lines;
  std::size_t bytes = 0;
};

// A number starts after an address letter (X, Y, I, J, F) and runs over a sign, digits and a point.
programwords words_of(const std::string& text) {
  programwords out;
  out.bytes = text.size();
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    std::vector<piece> pieces(1);
    for (std::size_t i = 0; i < line.size();) {
      const char c = line[i];
      const bool address = i > 0 && std::strchr("XYIJF", line[i - 1]) != nullptr;
      if (address && (c == '-' || c == '+' || (c >= '0' && c <= '9'))) {
        std::size_t j = i + (c == '-' || c == '+');
        while (j < line.size() && ((line[j] >= '0' && line[j] <= '9') || line[j] == '.')) ++j;
        const std::string digits = line.substr(i, j - i);
        const std::size_t point = digits.find('.');
        piece& p = pieces.back();
        p.hasnumber = true;
        p.n.value = std::strtod(digits.c_str(), nullptr);
        p.n.decimals = point == std::string::npos ? 0 : static_cast<int>(digits.size() - point - 1);
        p.n.plus = c == '+';
        pieces.emplace_back();
        i = j;
      } else {
        pieces.back().text += c;
        ++i;
      }
    }
    out.lines.push_back(std::move(pieces));
    at = end + 2;
  }
  return out;
}

// The anchor: the same words written by a plain std::to_chars loop and saved the same durable way.
std::size_t write_words(const programwords& words, const std::string& fn) {
  std::string text;
  text.resize(words.bytes + 64);
  char* p = text.data();
  for (const std::vector<piece>& line : words.lines) {
    for (const piece& k : line) {
      std::memcpy(p, k.text.data(), k.text.size());
      p += k.text.size();
      if (!k.hasnumber) continue;
      if (k.n.plus) *p++ = '+';
      p = std::to_chars(p, text.data() + text.size(), k.n.value, std::chars_format::fixed, k.n.decimals).ptr;
    }
    *p++ = '\r';
    *p++ = '\n';
  }
  text.resize(static_cast<std::size_t>(p - text.data()));
  platform::WriteAllBytes(fn, text);
  return text.size();
}

// makecnc against the anchor, each round timed back to back in processor time of this thread:
// MB/s of both and the median ratio of the rounds. Google Benchmark's own time is makecnc's.
void BM_Makecnc(benchmark::State& state) {
  LooseWindow w;
  ScopedWindow on(w);
  w.set_checked(WinCheck::UseDynSpeed, true);
  use_post();
  const int parts = static_cast<int>(state.range(0));
  const std::string fn = "/tmp/kes-bench-" + std::to_string(parts) + ".cnc";
  build_job(parts);
  makecnc(fn, false);
  const std::string program = platform::ReadAllBytes(fn);
  const programwords words = words_of(program);
  const std::string anchorfn = fn + ".anchor";
  if (write_words(words, anchorfn) != program.size() || platform::ReadAllBytes(anchorfn) != program) {
    state.SkipWithError("the anchor does not write the program's bytes");
    return;
  }
  std::vector<double> ours, anchor;
  for (auto _ : state) {
    state.PauseTiming();
    build_job(parts);  // the writer changes the rings: each run starts from the prepared job
    state.ResumeTiming();
    const double t0 = benchratio::thread_seconds();
    makecnc(fn, false);
    const double t1 = benchratio::thread_seconds();
    state.PauseTiming();
    write_words(words, anchorfn);
    const double t2 = benchratio::thread_seconds();
    state.ResumeTiming();
    ours.push_back(t1 - t0);
    anchor.push_back(t2 - t1);
  }
  const double mb = static_cast<double>(program.size()) / 1e6;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * program.size()));
  state.counters["program_bytes"] = static_cast<double>(program.size());
  state.counters["MB/s"] = mb / benchstats::median(ours);
  state.counters["anchor_MB/s"] = mb / benchstats::median(anchor);
  std::vector<double> ratios;
  for (std::size_t i = 0; i < ours.size(); ++i) ratios.push_back(anchor[i] / ours[i]);
  state.counters["speed_vs_anchor"] = benchstats::median(ratios);
  platform::DeleteFile(fn);
  platform::DeleteFile(anchorfn);
  dispose_all();
}

}  // namespace

BENCHMARK(BM_Makecnc)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
