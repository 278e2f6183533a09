// Reading a large ASCII DXF into the element ring, against a bare loop that only splits the same
// file into group code / value pairs and parses them with the reader's own number parsers (the
// baseline), both in the same run.
//
// Data: a generated 50 MB drawing (R12-style groups, LF line ends, six decimals) of cells that
// each hold four LINEs of a square, an ARC, a CIRCLE, a closed LWPOLYLINE slot with two bulges and
// an open POLYLINE with VERTEX entities and one bulge: about 58,000 cells, 4 million group pairs
// and 870,000 elements. It is written once per run to the temporary folder and removed at the end.
// Build: a Release build (g++ 12, -O3 -DNDEBUG); the reader reads through its own 256 KiB buffer,
// so the file is never held in memory. The machine and its load are printed by Google Benchmark
// in the context header.
//
// Memory: the ring of 870,000 elements takes 132 MB. Ring nodes (and the end-point index's large
// tables) lie in 2 MiB blocks mapped with a huge-page hint, which turns first touches into one
// fault per 2 MiB. Blocks given back are kept (up to 512 MiB, lent to the system meanwhile) for the
// next reading, so only the first pass of a run faults its pages in and has the system zero them,
// as the first reading of a drawing in a new process does; on a virtual machine that first touch
// can cost more than the reading itself. The "FreshPages" run gives the kept blocks back before
// every pass, so it shows what that first reading costs. The "WarmHeap" runs also keep freed heap pages in the
// process while they run; that only shows what little else the reader allocates.
// After the runs, the ratios of the reader's time to the baseline's and of the duplicate filter's
// cost are printed: the median over the repetitions against the median, and the least against the
// least. Suggested run: --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true (the
// repetitions of the runs take turns, so a change in the machine's load reaches all of them).
//
// "Remove duplicates" is worked out in one pass at the end of the reading: the elements read are
// linked in without the filter, then their end points are radix-sorted by grid cell, each start
// point is paired with the points in the 3 x 3 cells about it, and the pairs are tested in
// reading order. The "EachElement" run filters each element on its way in instead (one look-up
// in the end-point index per element, then filing the node kept), as add_element does. Where
// the pass spends its time here (about 40 ms over the plain read's 120-135 on this shared
// machine; thread CPU time taken around each step): the end points' cells 8 ms, their sort
// keys 2, the sort (28 key bits, two passes over 1.74 million words) 8, the sweep 10-14,
// sorting the 580,000 pairs it finds by element 4 and testing them 2. With it the ratio below
// read 1.21-1.42 (least against least 1.22-1.33) in runs where the element-by-element filter,
// alone in its process, read 1.48-1.60. That filter cost about 75 ms: its time went to single
// loads (the cell table's filter words and places, each a likely cache miss), which the sorted
// pass reads in sequence instead. (Run in one process with the pass, as here, the filter read
// 1.65-1.70.)
//
// Layouts measured here and left: in the end-point index's cell table, blocks of 4 x 4 cells on
// 16 neighbouring homes (in place of a column's rows on neighbouring homes) made a look-up for an
// empty cell scan to the end of its block's run, and reading with "Remove duplicates" on took
// twice as long; a filter of eight bits a place (in place of four) let fewer absent keys through
// but stayed less in the cache, and reading took longer. In the duplicate pass, three radix
// passes of 10 bits took 11 ms where two of 14 take 8 for 1.7 million points.
//
// With "Remove duplicates" unchecked (its default) the same pass counts the elements the box
// would drop, drops nothing, and Open tells the count: "CountDrawnTwice" against the plain
// reading (the count switched off), and the same on the drawing with every cell drawn twice over
// ("ReadDxfTwice": 1.74 million elements, 870,000 of them found). Thread CPU time on the shared
// machine under a load of 5 to 20, medians of 9 interleaved repetitions: counting 201 ms against
// 163 (1.23; other runs 1.31, and 0.91 in the noise), drawn twice 435 against 314 (1.39; 1.39
// and 1.48 in other runs); "Remove duplicates" 194 (1.19). The pass's working arrays (the points'
// cells, the sorts' scratch, the pairs, the nodes taken) are mapped from 256 KiB on: from the
// heap they were faulted in page by page, which at 5 MB made a reading on fresh pages twice as
// long (bench_open.cpp); mapped, they take a few huge-page faults.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BenchDrawing.h"
#include "BenchStats.h"
#include "model/KestraneTool.h"
#include "model/KestraneTool_Dxf_internal.h"
#include "model/KestraneTool_Duplicates.h"
#include "model/KestraneTool_Index.h"
#include "model/KestraneTool_Pool.h"
#include "model/KestraneTool_internal.h"
#include "model/KestraneWindow.h"
#include "platform/Memory.h"

using namespace kestrane;

namespace {

// CPU time of this thread, user and system (page faults included): on a shared machine the
// ratios this benchmark prints are taken from it, so that other work running at the same time
// does not tilt them.
double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

constexpr std::size_t kFileBytes = 50'000'000;

std::string g_path;
// "name: median M, least L" for the times in `over` against those in `under`; nothing where a run
// is missing (filtered out on the command line).
void print_ratio(const char* name, const std::vector<double>& over, const std::vector<double>& under,
                 const char* goal) {
  if (over.empty() || under.empty()) return;
  std::printf("%s: %.2f%s (median of %zu and %zu repetitions; least against least %.2f)\n", name,
              benchstats::median(over) / benchstats::median(under), goal, over.size(), under.size(),
              benchstats::least(over) / benchstats::least(under));
}

void make_file() {
  g_path = (std::filesystem::temp_directory_path() / ("kestrane-bench-dxf-" + std::to_string(getpid()) + ".dxf"))
               .string();
  benchdrawing::write_drawing(g_path, kFileBytes);
}

// The same drawing drawn twice over: its entities written a second time after the first.
std::string g_twice_path;
void make_twice_file() {
  g_twice_path = (std::filesystem::temp_directory_path() /
                  ("kestrane-bench-dxf-twice-" + std::to_string(getpid()) + ".dxf"))
                     .string();
  std::ifstream in(g_path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t begin = text.find("ENTITIES\n") + 9;
  const std::size_t end = text.rfind("  0\nENDSEC");
  std::ofstream out(g_twice_path, std::ios::binary);
  out << text.substr(0, end) << text.substr(begin, end - begin) << text.substr(end);
}

std::size_t file_size() { return std::filesystem::file_size(g_path); }

void setup_model() {
  precision = 0.1;
  imperial = 1.0;
  const int colors[13] = {0,         16711680,  16776960,  11190271,  65280,   189,    mpbgcolor,
                          mpbgcolor, mpbgcolor, mpbgcolor, 16513,     3434496, 4548712};
  for (int k = 1; k <= 13; ++k) {
    processcolor[k] = colors[k - 1];
    processlayer[k] = "STANDARD";
  }
  for (auto& name : layername) name.clear();
  layername[0] = "Merge";
  window().set_checked(WinCheck::IgnoreLayer, false);
}

std::size_t ring_size() {
  std::size_t n = 0;
  if (chainhead != nullptr) {
    chainptr c = chainhead;
    do {
      ++n;
      c = c->next;
    } while (c != chainhead);
  }
  return n;
}

double max_rss_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;
}

// The baseline: fixed-size reads, lines cut at LF and trimmed, every code and every value through
// the reader's number parsers (dxf::parse_int, dxf::parse_double); nothing is kept.
void BM_BareSplit(benchmark::State& state) {
  std::vector<char> buf(1 << 18);
  double sum = 0;
  double seconds = 0;
  for (auto _ : state) {
    const double t0 = thread_seconds();
    std::FILE* f = std::fopen(g_path.c_str(), "rb");
    std::setvbuf(f, nullptr, _IONBF, 0);
    std::size_t have = 0;
    bool code_line = true;
    long code = 0;
    for (;;) {
      const std::size_t got = std::fread(buf.data() + have, 1, buf.size() - have - 1, f);
      if (got == 0) break;
      have += got;
      char* p = buf.data();
      char* end = buf.data() + have;
      while (char* nl = static_cast<char*>(std::memchr(p, '\n', end - p))) {
        const std::string_view line = dxf::trim(std::string_view(p, static_cast<std::size_t>(nl - p)));
        if (code_line) {
          int c = 0;
          if (dxf::parse_int(line, c)) code = c;
        } else {
          double v = 0;
          if (dxf::parse_double(line, v)) sum += v;
          sum += static_cast<double>(code);
        }
        code_line = !code_line;
        p = nl + 1;
      }
      have = end - p;
      std::memmove(buf.data(), p, have);
    }
    std::fclose(f);
    seconds += thread_seconds() - t0;
  }
  benchmark::DoNotOptimize(sum);
  const double per_pass = seconds / state.iterations();
  state.counters["pass_seconds"] = per_pass;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_size()));
  state.counters["MB/s"] = file_size() / 1e6 / per_pass;
}

// With `fresh_pages`, the blocks kept from the pass before are given back to the system first,
// so that every pass pays what the first reading in a new process pays.
// With `each_element`, duplicates are filtered as each element is added rather than in one pass
// at the end.
// With `count`, "Remove duplicates" unchecked, the elements drawn twice are counted at the end of
// the reading (as Open does); without, the reading is the plain one.
void read_into_ring(benchmark::State& state, bool remove_duplicates, bool collect_runs, bool fresh_pages = false,
                    bool each_element = false, bool count = false) {
  setup_model();
  window().set_checked(WinCheck::RemoveDuplicates, remove_duplicates);
  internal::batch_duplicates = !each_element;
  internal::count_duplicates = count;
  double seconds = 0;
  std::size_t elements = 0;
  int drawn_twice = 0;
  for (auto _ : state) {
    if (fresh_pages) {
      state.PauseTiming();
      internal::index_release_tables();
      platform::KeptPages().Release();
      state.ResumeTiming();
    }
    const double t0 = thread_seconds();
    DxfSkipped read;
    read_drawing(g_path, collect_runs, &read);
    seconds += thread_seconds() - t0;
    drawn_twice = read.drawn_twice;
    state.PauseTiming();
    elements = ring_size();
    dispose_chain(chainhead);
    state.ResumeTiming();
  }
  window().set_checked(WinCheck::RemoveDuplicates, false);
  internal::batch_duplicates = true;
  internal::count_duplicates = true;
  const double per_pass = seconds / state.iterations();
  state.counters["pass_seconds"] = per_pass;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_size()));
  state.counters["MB/s"] = file_size() / 1e6 / per_pass;
  state.counters["elements"] = static_cast<double>(elements);
  if (count) state.counters["drawn_twice"] = drawn_twice;
  state.counters["ring_MB"] = elements * sizeof(chaintype) / 1e6;
  state.counters["maxrss_MB"] = max_rss_mb();
}

void BM_ReadDxf(benchmark::State& state) { read_into_ring(state, false, false); }
void BM_ReadDxf_RemoveDuplicates(benchmark::State& state) { read_into_ring(state, true, false); }
void BM_ReadDxf_RemoveDuplicates_EachElement(benchmark::State& state) { read_into_ring(state, true, false, false, true); }
void BM_ReadDxf_FreshPages(benchmark::State& state) { read_into_ring(state, false, false, true); }
void BM_ReadDxf_CountDrawnTwice(benchmark::State& state) { read_into_ring(state, false, false, false, false, true); }
// The same drawing with every cell drawn twice over (twice the elements, every one of the second
// copy found): the count against the plain reading of that drawing.
void BM_ReadDxfTwice(benchmark::State& state) {
  std::swap(g_path, g_twice_path);
  read_into_ring(state, false, false);
  std::swap(g_path, g_twice_path);
}
void BM_ReadDxfTwice_CountDrawnTwice(benchmark::State& state) {
  std::swap(g_path, g_twice_path);
  read_into_ring(state, false, false, false, false, true);
  std::swap(g_path, g_twice_path);
}
void BM_ReadDxf_ReducePanelShown(benchmark::State& state) {
  read_into_ring(state, false, true);
}

// Freed memory stays in the process while `keep` is true (glibc: no trimming, no separate
// mappings); afterwards the pages go back as with glibc's start values.
void keep_freed_pages(bool keep) {
  mallopt(M_TRIM_THRESHOLD, keep ? INT_MAX : 128 * 1024);
  mallopt(M_MMAP_THRESHOLD, keep ? 32 * 1024 * 1024 : 128 * 1024);
  if (!keep) malloc_trim(0);
}
void BM_ReadDxf_WarmHeap(benchmark::State& state) {
  keep_freed_pages(true);
  read_into_ring(state, false, false);
  keep_freed_pages(false);
}
void BM_ReadDxf_RemoveDuplicates_WarmHeap(benchmark::State& state) {
  keep_freed_pages(true);
  read_into_ring(state, true, false);
  keep_freed_pages(false);
}

// The reduction alone on one long run of 100,000 points: a zigzag whose corners stick out beyond
// FitPrecision (range 0), a circle of radius 100 in segments of 0.006 (range 1).
void BM_ReducePointRun(benchmark::State& state) {
  setup_model();
  std::vector<linepointtype> run;
  constexpr int kPoints = 100'000;
  for (int i = 0; i < kPoints; ++i) {
    if (state.range(0) == 0) {
      run.push_back({i * 0.1, (i % 2) * 0.3, 0.0, 0, 1, false});
    } else {
      const double a = 2 * 3.141592653589793 * i / kPoints;
      run.push_back({100 * std::cos(a), 100 * std::sin(a), 0.0, 0, 1, false});
    }
  }
  std::size_t elements = 0;
  for (auto _ : state) {
    pl = run;
    reduce_point_run();
    state.PauseTiming();
    elements = ring_size();
    dispose_chain(chainhead);
    state.ResumeTiming();
  }
  state.counters["elements"] = static_cast<double>(elements);
}

}  // namespace

BENCHMARK(BM_ReducePointRun)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSplit)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadDxf)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadDxf_FreshPages)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadDxf_WarmHeap)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadDxf_RemoveDuplicates_WarmHeap)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadDxf_RemoveDuplicates)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadDxf_RemoveDuplicates_EachElement)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadDxf_ReducePanelShown)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadDxf_CountDrawnTwice)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadDxfTwice)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadDxfTwice_CountDrawnTwice)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  make_file();
  make_twice_file();
  // Seconds per pass of every repetition (the thread's CPU time over the timed part).
  benchstats::Recorder reporter("pass_seconds");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto of = [&](const char* run) { return reporter.times(std::string(run) + "/"); };
  print_ratio("reader / bare split", of("BM_ReadDxf"), of("BM_BareSplit"), " (goal: at most 1.4)");
  print_ratio("reader / bare split, pages fresh from the system", of("BM_ReadDxf_FreshPages"), of("BM_BareSplit"), "");
  print_ratio("reader / bare split, freed pages kept", of("BM_ReadDxf_WarmHeap"), of("BM_BareSplit"), "");
  print_ratio("with \"Remove duplicates\" / without", of("BM_ReadDxf_RemoveDuplicates"), of("BM_ReadDxf"),
              " (goal: at most 1.5)");
  print_ratio("with \"Remove duplicates\" element by element / without", of("BM_ReadDxf_RemoveDuplicates_EachElement"),
              of("BM_ReadDxf"), "");
  print_ratio("with \"Remove duplicates\" / without, freed pages kept", of("BM_ReadDxf_RemoveDuplicates_WarmHeap"),
              of("BM_ReadDxf_WarmHeap"), "");
  print_ratio("counting the elements drawn twice / plain reading", of("BM_ReadDxf_CountDrawnTwice"), of("BM_ReadDxf"),
              " (goal: at most 1.5)");
  print_ratio("counting / plain reading, every cell drawn twice", of("BM_ReadDxfTwice_CountDrawnTwice"),
              of("BM_ReadDxfTwice"), " (goal: at most 1.5)");
  benchmark::Shutdown();
  std::filesystem::remove(g_path);
  std::filesystem::remove(g_twice_path);
  return 0;
}
