// Starting the program on a drawing, to its first painted window, against reading the same
// drawing alone (the anchor), both in the same run, at three sizes: 0.5, 5 and 50 MB of the
// generated drawing of BenchDrawing.h (about 8,700, 87,000 and 870,000 elements).
//
// "Start" is what the program does from its command line on: the unit start-up, the main window
// and the part-list window created (settings read, support files loaded, the drawing read and
// traced into contours, moved onto the plate, the plate made), the main window shown and its
// events handled until it has painted; then the windows and the job are let go (not timed).
// "Read" is `read_file` of the same file into the loose element ring (no window: no filters, as
// the default settings have none, but the count of elements drawn twice, as Open makes it), freed
// untimed. At 5 MB both also run without that count ("Uncounted"), for what it adds.
// Offscreen (QT_QPA_PLATFORM=offscreen is set when unset), in a program folder and settings file
// of the benchmark's own in the temporary folder. Build: the project's Release or RelWithDebInfo
// build (g++ 12); the machine and its load are printed by Google Benchmark.
//
// Each runs twice: with the memory the last pass freed kept by the process ("kept"), and with
// it given back to the system before every pass ("fresh": the tracing index's tables, should it
// still hold any, and the kept huge pages released and the heap trimmed, untimed), so that every
// page is touched for the first time, as in a process just started. On a virtual machine that
// first touch is most of a large drawing's time: the
// 50 MB drawing's 290,000 contour records alone take about 230 MB.
//
// After the runs the ratio of starting to reading is printed for each size (goal: at most 3),
// and the growth of each from 5 MB to 50 MB (goal: at most 12 for 10x the drawing).
// Suggested run: --benchmark_repetitions=3 --benchmark_min_time=3. Shorter passes hold one or two
// 50 MB starts each, and then the first start's fresh pages weigh on the "kept" figure too (this
// machine, quiet: 445 / 130 ms = 3.4 in passes of the default length, 313 / 130 = 2.4 in passes
// of 3 s).
//
// Where the time goes (50 MB, memory kept, share of a start as sampled): reading the drawing 28 %;
// tracing 33 % (the end-point look-ups of get_next_element 19 %, of which building the neighbour
// lists 11 %; the contour records 6 %); the window's first paint (Draw) 11 %; the start-up move of
// the job 4 % (before the change below: about a third of that since); the rest the window's
// creation and events. Fresh pages add the first touch of what a start writes: the element nodes
// (870,000 of 152 bytes, as reading alone does), the contour records (290,000 of 704 bytes,
// about 200 MB) and the tracing index's tables.
// The contour record was 776 bytes with a name of its own on the heap for every contour (the job
// name "drawing-50000000" is longer than a string holds in place); it is now 704 bytes, eleven
// cache lines, and names are shared.
// Measured on the shared 8-core virtual machine under other builds (g++ 12, RelWithDebInfo, the
// old and new binaries run alternately and pinned to one core, 13 runs of 3 repetitions each,
// medians of the per-run medians; the machine ran about 1.7 times slower than quiet, and the
// 0.5 MB start, the window's fixed cost, varied too much to compare): start / read, old -> new:
//   5 MB kept 83 / 24 ms = 3.8 -> 82 / 24 = 3.4; fresh 115 / 27 = 4.3 -> 115 / 28 = 4.3;
//   50 MB kept 771 / 241 = 3.2 -> 657 / 240 = 2.9; fresh 1113 / 256 = 4.9 -> 734 / 259 = 3.3.
// Growth from 5 to 50 MB of the start, new: 8.0 kept, 6.4 fresh (reading 10).
// On a quiet machine before: 0.5 MB 35 ms / 1.5 ms; 5 MB 56 ms (fresh 83) / 14 (16.5) = 4.0 (5.0);
// 50 MB 467 (fresh 614) / 141 (160) = 3.3 (3.8). The 5 MB start is most of it the window's fixed
// cost (the 0.5 MB start is 35 ms).
// With the window's own start-up made lighter as well (big pictures in memory of their own, each
// button face painted once, the view's picture made once and the start drawing painted once, the
// lead table cleared only where a load wrote it), on a quiet machine, two runs of 5 repetitions,
// medians: 0.5 MB 14.3-14.9 ms / 1.5-1.7 (fresh 27-28 / 2.5); 5 MB 47.9-50.3 / 13.8-14.4 = 3.5
// (fresh 62-65 / 16.1-16.3 = 3.8-4.0); 50 MB 396-407 / 138-139 = 2.9 (fresh 422-520 / 149 =
// 2.8-3.5). At 5 MB reading and tracing are each about a quarter of a start, the window's fixed
// part (building its controls, mostly Qt's widget creation, and its first paint) another quarter.
// The start-up move and the plate (the corner found, the job moved, the plate's size taken) were
// then 3.4-3.8 ms of the 5 MB start: four walks of the list (the corner, the plates, the move,
// the plate's size), each waiting for one record after the other, and a move that went through
// records and rings in list order, which is downwards through memory. Now the list is walked
// once (for the corner, the plates and an array of the records, the records ahead asked for where
// they usually lie); the job moves in one pass from the end of the list, which is where memory
// begins, so that records and ring nodes come upwards as the processor's own look-ahead expects;
// the part list hears of the contours in list order after the pass, and the plate takes its size
// from the extents the pass gathered. A record keeps what a move changes in its first four cache
// lines (six before). The move itself now runs at about the machine's rate of reading and
// writing memory back (5 MB: about 24 MB of records and nodes). Per-phase medians at 5 MB, old
// and new binaries alternately on one core, 4 runs each: kept 3.5-4.5 ms -> 1.2-1.65 (listing
// 0.3-0.5, the move 0.7-1.0, the plate 0.16-0.22, most of it showing its size in the two edits);
// fresh 4.4-4.9 -> 1.8. At 50 MB (290,000 contours), 2 runs each: kept 45.5 -> 15.9 ms (listing
// 4.7, the move 11.0; the whole start 415 -> 391 ms); fresh 45-52 -> 16.0 (the array of records
// is mapped from the system as the other large tables are: from the heap its pages cost 6 ms
// more to fault in). At 0.5 MB 0.17 -> 0.14 ms; that start is unchanged (paired, 4 runs: kept
// 20.1 -> 20.5 ms, fresh 36.0 -> 36.2). The whole start (before the array was mapped), medians
// of runs paired in time (the machine's load changed between runs; each run's read as its own
// yardstick): 5 MB kept 55 / 14.0 ms = 3.9 -> 45 / 13.6 = 3.3, and in a slower state 73 / 22.6
// = 3.2 -> 69 / 22.6 = 3.0; 5 MB fresh 67 / 15.8 = 4.2 -> 59 / 15.7 = 3.8 and 88 / 25.7 = 3.4 ->
// 88 / 25.1 = 3.5 (fresh starts vary by 10-20 % from run to run); 50 MB kept 413 / 134 = 3.1 ->
// 364 / 152 = 2.4 (read 134-152 in the same runs); 50 MB fresh 424 / 142 = 3.0 -> 446 / 150 =
// 3.0 (single runs up to 800 ms on both).
// With the tracing index, the window's controls and the start-up move all changed (the three
// together against the binary before any of them, alternately on one core, about 90 starts
// each, per-phase medians at 5 MB kept, before -> after): the window's controls 7.1 -> 5.4 ms,
// settings 1.0 -> 0.75, reading 14.6 -> 14.1 (the same code), tracing 14.5 -> 12.6, the move and
// the plate 3.9 -> 1.2, the picture sized and the lead points worked out 2.1 -> 2.0, the part
// list's window 0.9 -> 0.9, showing 0.2 -> 0.8 (the styling of the controls, moved here from
// their creation), the first events and paint 5.9 -> 5.6 (the window maximised: the picture made
// again at its size, the job drawn with its point marks, Qt's own paint); the whole start 50.9
// -> 44.0 ms. On the quiet machine, whole starts paired in time: 47.4-48.3 -> 44.1-44.2 ms
// against reading 13.6-14.0, 3.4 -> 3.2; fresh 61-62 -> 57.5 against 15.7-16.2, 3.9 -> 3.7.
// What is left at 5 MB is reading and tracing (about 60 % of a start) and the window's fixed
// part (its 300 controls and their first paint, about 25 %); the job is drawn twice, once for
// its lead points while the window is made and once when it is shown maximised.
// Then three changes together (against the binary before them, alternately on one core, per-phase
// medians of about 70 starts each at 5 MB, before -> after, kept / fresh): the window's grids,
// memos, list views, edits and check boxes make their Qt widgets when they first show, and the
// pictures no shown button needs are painted when first asked for: the window's controls 5.6 ->
// 3.6 / 8.7 -> 5.9 ms, the part list's window 0.9 -> 0.3 / 1.0 -> 0.3, showing 0.8 -> 0.9 (the
// shown edits are made there now); the view's picture writes its white pixels only when first
// read or drawn on (a first repaint that clears the whole picture writes them once), and a large
// picture's memory given back is kept for the next of its size: the picture sized and the lead
// points worked out 2.0 -> 1.5 / 2.1 -> 1.4; moving an element into its contour keeps the box an
// arc's sweep gave it at reading (the two arc tangents per arc were a tenth of tracing): tracing
// 12.9 -> 11.3 / 14.3 -> 12.6. The first events and paint 5.8 -> 5.2 / 13.2 -> 12.6. The whole
// start against reading, runs paired in time: quiet machine 45.1 / 15.0 = 3.0 -> 39.8 / 14.0 =
// 2.8 kept, 59.0 / 16.0 = 3.7 -> 52.6 / 16.0 = 3.3 fresh; in a slower state (three rounds)
// 68.2-69.5 / 23.8-24.5 = 2.84-2.87 -> 61.4-63.1 / 23.0-23.5 = 2.67-2.69 kept, 83.7-91.0 / 24.9-26.3
// = 3.36-3.49 -> 72.5-85.6 / 25.6-26.5 = 2.83-3.23 fresh. A fresh start still takes about 1,070
// page faults of 4 KiB (each about 10 us on this virtual machine: a bare program touching 3 MiB
// page by page takes 8 ms); 625 of them are the first paint's fill of Qt's own window store
// (800 x 800 pixels offscreen, 2.5 MB), which the program does not allocate.
// Then the window's pictures were left to be painted when their pixels are first needed: a
// bitmap may owe a painting (its size known at once), shared by the pictures assigned from it, so
// the 25 hidden source pictures, the buttons of the hidden panels and the picture lists' entries
// are not painted at start, and the seven a first paint shows are painted there (about 0.03 ms
// each). Per-phase medians at 5 MB, old and new binaries alternately on one core, 4 runs each of
// about 60 starts: the window's controls kept 3.5 -> 2.65 ms (4.9 -> 3.8 in a slower state),
// fresh 8.4-8.7 -> 4.5-4.8 ms with 170-180 -> 30-40 page faults; the part list's window 0.26 ->
// 0.19 kept, 0.44 -> 0.25 fresh; the first events and paint fresh 16.8-17.2 -> 16.2-16.9 ms
// (620 -> 577 faults), kept unchanged within the noise. The whole start against reading, old and
// new binaries alternately on one core, medians of the per-round ratios (two runs of four rounds
// on the loaded machine): kept 3.17 -> 2.77 and 2.74 -> 2.63, fresh 3.40 -> 2.95 and 3.14 -> 2.86.
// The fresh passes kept one thing a process just started does not have: the tracing index keeps
// its tables from one drawing to the next (some 10 MB at 5 MB), so their pages were never touched
// afresh. They are now given back before each fresh pass too. With that, and with the faster
// build of the neighbour lists, the whole start at 5 MB against the same run's reading, old and
// new binaries alternately on one core, medians of three rounds: on a quiet machine kept 2.77 ->
// 2.69, fresh 3.35 (the index's tables not counted) -> 3.19 (counted: about 9 more huge-page
// faults in tracing); on a moderately loaded one kept 2.78 -> 2.69, fresh 3.32 -> 3.41. Per-phase
// medians on the quiet machine, three runs each, kept: the window's controls 3.2-3.4 -> 2.4-2.6
// ms, tracing 10.8-11.1 -> 9.4-10.0, the first events and paint 5.0-5.1 -> 4.9-5.6 (the pictures
// it shows are painted there now); fresh: the controls 5.5-6.2 -> 3.1-3.3, tracing 11.9-12.9 ->
// 11.5-12.7 (its tables now faulted in afresh), the start-up move and plate 1.2-1.3 -> 1.7-1.8.
// Then three changes to what a start touches. Given-back huge pages serve smaller requests too
// (the front of the smallest kept region that serves), and the window's pictures share the kept
// pages with the drawing's slabs and tables; the index gives back its sort's arrays once its lists
// are built and all its tables once the drawing is traced (the window's picture, made next, takes
// them); a short ring (the plate made after the drawing is traced) takes index tables of its own
// length, where the drawing's contours holding most of the nodes made it map tables of the
// drawing's size afresh. And a contour's lead row is held apart from its record, shared by
// copies until one is edited: 704 -> 448 bytes a record, seven cache lines instead of eleven.
// Per-phase medians at 5 MB fresh with the first two (slow state, old and new binaries
// alternately, two runs each): the start-up move and plate 2.3-2.7 -> 1.7 ms, the view's set-up
// 2.0-2.5 -> 1.7, the first events and paint 16.6-18.6 -> 16.1-17.4; tracing unchanged within the noise (fewer faults,
// but what it writes now lands in pages not in the cache, and the tables' give-back costs about
// 0.25 ms). The whole start against reading, old and new binaries alternating run by run, medians
// of the per-round ratios: quiet machine (reading 15-16 ms), 30 rounds, fresh 3.21 -> 3.09 (start
// 0.959 of the old); slow state (reading 25 ms), 24 rounds, fresh 2.90 -> 2.76; kept, 14 rounds,
// 2.66 -> 2.63. 50 MB, four rounds of 2 s passes: fresh 2.67 -> 2.64, kept 2.53 -> 2.37.
// Then the tracing index's build was made lighter (see bench_chains.cpp: points where elements
// follow one another filed once, slots without their cells, both axes of an end at once). Old and
// new binaries alternating run by run, medians of the per-round ratios, 5 MB fresh, 20 rounds
// (reading 16-17 ms): 3.01 -> 2.91 (start 0.949 of the old); kept, 8 rounds, 2.65 -> 2.55; 50 MB,
// three rounds of 2 s passes: fresh 2.40 -> 2.60 (start 1.01: reading varied), kept 2.40 -> 2.26.
// Per phase, 5 MB kept on a quiet spell: tracing 8.3 ms. Fresh starts here repeat in one process,
// so glibc's threshold for mapping large blocks, raised by the blocks a start frees, stays
// raised: a block between 128 KiB and that threshold comes from the heap, whose pages freed
// earlier in the same start a later block (Qt's window store) takes again, where a process just
// started maps each such block afresh. The sort's copy of the ends came below 2 MiB once ends
// were shared and so from the heap, which moved some 400 page faults from the first paint into
// tracing without changing the start; it now takes the mapped room the ends have.
// Then Open came to count the elements drawn twice ("Remove duplicates" unchecked keeps both
// copies; the count runs the box's own pass, see bench_dxf.cpp). Its working arrays first came
// from the heap: old and new binaries alternately on one core at 5 MB, reading on fresh pages
// 25-37 -> 59-77 ms (every page of the pass faulted in one by one), the start 74-112 -> 100-145.
// Mapped from 256 KiB on, medians of six alternating rounds (load 10-13, wall time): reading
// kept 25.4 -> 26.4 ms, fresh 31.6 -> 37.1; start kept 58.5 -> 73.6 (least 45.1 -> 50.9),
// fresh 93.9 -> 95.0 (least 71.5 -> 61.6): the load's noise is as large as the count. In one
// run with the count switched off beside it ("Uncounted", ten interleaved repetitions, CPU time,
// three runs): reading kept 1.23-1.31, fresh 1.38-1.73; start kept 1.13 and 1.17 (and 0.82 in
// the noise), fresh 1.08-1.13, that is 5 to 10 ms of a 5 MB start.
//
// The job's road (BM_JobRoad), one pass per run at 1x, 10x and 100x (the 0.5, 5 and 50 MB
// drawings), each step timed on its own, with memory kept: "open" as "Start" above, "finish" the
// finish button (the preparation pipeline, the drag tool, the view zoomed to the plate and
// painted), "cnc" what the CNC button does before the run ends (nesting, cut order, cost, the
// programs written to the output folder), "report" the job report made and its preview shown
// (closed at once). After the runs each step's growth from 1x to 10x and 10x to 100x is printed
// (a walk of the whole contour list per contour shows as 100 for 10x). A quick run leaves the
// 100x drawing out: --benchmark_filter='JobRoad/[01]'.
// One pass each on the loaded machine above, old -> new (1x / 10x / 100x): open 180 / 284 / 1833
// ms -> 126 / 97 / 1848 (the 100x pass is the first at its size: every page is touched for the
// first time); finish 0.58 / 8.4 / 94.7 s -> 0.55 / 9.1 / 103.5 s (growth 14.5 and 11.3 -> 16.5
// and 11.4: the preparation pipeline is the step that grows fastest, about linearly); cnc 53 /
// 429 / 1709 ms -> 41 / 332 / 1495; report 124 / 67 / 276 ms -> 78 / 56 / 319. No step grows
// anywhere near the square of the contours (100 for 10x).
// After the start-up move's change, one pass each, old then new binary on a less loaded machine
// (1x / 10x / 100x; growth 1x to 10x, 10x to 100x): open 76 / 117 / 1108 ms (1.5, 9.5) -> 93 /
// 114 / 1223 (1.2, 10.7); finish 0.36 / 5.9 / 101 s (16.7, 17.1) -> 0.35 / 5.7 / 72 s (16.5,
// 12.6); cnc 15 / 122 / 1919 ms (8.1, 15.7) -> 17 / 131 / 978 (7.8, 7.5); report 56 / 31 / 282
// ms (0.5, 9.3) -> 53 / 35 / 351 (0.7, 10.1). Single passes on a shared machine: the 100x
// finish and cnc differ by the load of the moment, not by the change (neither reads the moved
// records more than before).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "BenchDrawing.h"
#include "BenchStats.h"
#include "app/Kestrane.h"
#include "app/KestraneForm.h"
#include "app/KestraneList.h"
#include "app/KestraneReport.h"
#include "cam/KestraneCnc.h"
#include "cam/KestraneCost.h"
#include "cam/KestraneMain.h"
#include "model/KestraneTool.h"
#include "model/KestraneTool_Duplicates.h"
#include "model/KestraneTool_Index.h"
#include "model/KestraneTool_Pool.h"
#include "model/KestraneVar.h"
#include "model/KestraneTool_Dxf.h"
#include "platform/Env.h"
#include "platform/Files.h"
#include "platform/Forms.h"
#include "platform/Graphics.h"
#include "platform/Memory.h"
#include "platform/TestDriver.h"

using namespace kestrane;
namespace fs = std::filesystem;

namespace {

const std::size_t kSizes[3] = {500'000, 5'000'000, 50'000'000};

fs::path g_folder;
std::map<std::size_t, std::string> g_drawings;

const std::string& drawing(std::size_t bytes) {
  std::string& path = g_drawings[bytes];
  if (path.empty()) {
    path = (g_folder / ("drawing-" + std::to_string(bytes) + ".dxf")).string();
    benchdrawing::write_drawing(path, bytes);
  }
  return path;
}

// The program's folder and settings of the benchmark's own, with the support files.
void make_program_folder() {
  g_folder = fs::temp_directory_path() / ("kestrane-bench-open-" + std::to_string(::getpid()));
  fs::remove_all(g_folder);
  fs::create_directories(g_folder / "settings");
  const std::string installed = platform::ProgramFolder();
  for (const char* name : {"kestrane.hnt", "kestrane.pst", "kestrane.led", "kestrane.csv"}) {
    fs::copy_file(installed + name, g_folder / name, fs::copy_options::overwrite_existing);
  }
  platform::OverrideProgramFolder(g_folder.string());
  platform::OverrideSettingsFile((g_folder / "settings" / "Kestrane.ini").string());
}

void close_program() {
  dispose_all();
  dispose_chain(chainhead);
  delete form1;
  form1 = nullptr;
  delete Form3;
  Form3 = nullptr;
  platform::Application->MainForm = nullptr;
  platform::Application->ResetTermination();
}

// Gives the memory the last pass freed back to the system, when the run asks for fresh pages.
void fresh_memory(const benchmark::State& state) {
  if (state.range(1) == 0) return;
  internal::index_release_tables();
  platform::KeptPages().Release();
  malloc_trim(0);
}

void BM_StartOnDrawing(benchmark::State& state) {
  const std::size_t bytes = kSizes[state.range(0)];
  static std::string arg0 = "kestrane";
  std::string arg1 = drawing(bytes);
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  int argc = 2;
  std::size_t contours = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fresh_memory(state);
    state.ResumeTiming();
    initialization();
    platform::Application->Initialize(argc, argv);
    platform::Application->CreateForm(form1);
    platform::Application->CreateForm(Form3);
    form1->Show();
    platform::Application->ProcessMessages();
    state.PauseTiming();
    contours = 0;
    for (textptr t = texthead; t != nullptr; t = t->next) ++contours;
    close_program();
    state.ResumeTiming();
  }
  state.counters["contours"] = static_cast<double>(contours);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_ReadDrawing(benchmark::State& state) {
  const std::size_t bytes = kSizes[state.range(0)];
  const std::string& path = drawing(bytes);
  for (auto _ : state) {
    state.PauseTiming();
    fresh_memory(state);
    state.ResumeTiming();
    read_file(path);
    state.PauseTiming();
    dispose_chain(chainhead);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// Seconds of each step of the road, by size, a value per run.
const char* const kSteps[4] = {"open", "finish", "cnc", "report"};
std::map<std::size_t, std::vector<std::vector<double>>> g_road;

void BM_JobRoad(benchmark::State& state) {
  const std::size_t bytes = kSizes[state.range(0)];
  static std::string arg0 = "kestrane";
  std::string arg1 = drawing(bytes);
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  int argc = 2;
  std::vector<std::vector<double>>& times = g_road[bytes];
  times.resize(4);
  using clock = std::chrono::steady_clock;
  auto since = [](clock::time_point t0) { return std::chrono::duration<double>(clock::now() - t0).count(); };
  for (auto _ : state) {
    auto t0 = clock::now();
    initialization();
    platform::Application->Initialize(argc, argv);
    platform::Application->CreateForm(form1);
    platform::Application->CreateForm(Form3);
    form1->Show();
    platform::Application->ProcessMessages();
    times[0].push_back(since(t0));

    t0 = clock::now();
    platform::TestDriver::Click(form1->MakeLeadButton);
    platform::Application->ProcessMessages();
    times[1].push_back(since(t0));
    if (!partready) state.SkipWithError("the finish did not prepare the job");

    t0 = clock::now();
    match_inside_outside();
    setcutnr();
    calccost();
    makecncfiles((g_folder / "CNC" / "road").string());
    times[2].push_back(since(t0));

    t0 = clock::now();
    platform::ModalHandler close([](platform::TForm* f) { f->ModalResult = platform::mrCancel; });
    makereport();
    times[3].push_back(since(t0));

    state.PauseTiming();
    close_program();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// The start and the reading with the elements drawn twice not counted (at 5 MB): what the count
// adds to each, in the same run.
void BM_StartOnDrawing_Uncounted(benchmark::State& state) {
  internal::count_duplicates = false;
  BM_StartOnDrawing(state);
  internal::count_duplicates = true;
}
void BM_ReadDrawing_Uncounted(benchmark::State& state) {
  internal::count_duplicates = false;
  BM_ReadDrawing(state);
  internal::count_duplicates = true;
}

BENCHMARK(BM_StartOnDrawing)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StartOnDrawing_Uncounted)->ArgsProduct({{1}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadDrawing_Uncounted)->ArgsProduct({{1}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadDrawing)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JobRoad)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int qargc = 1;
  static char name[] = "kestrane";
  static char* qargv[] = {name, nullptr};
  platform::Application->Initialize(qargc, qargv);
  make_program_folder();
  benchmark::Initialize(&argc, argv);
  benchstats::Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  const char* labels[3] = {"0.5 MB", "5 MB", "50 MB"};
  for (int fresh = 0; fresh < 2; ++fresh) {
    const char* memory = fresh ? "fresh pages" : "memory kept";
    double start_median[3] = {}, read_median[3] = {};
    for (int i = 0; i < 3; ++i) {
      const std::string args = std::to_string(i) + "/" + std::to_string(fresh);
      const std::vector<double>& start = recorder.times("BM_StartOnDrawing/" + args);
      const std::vector<double>& read = recorder.times("BM_ReadDrawing/" + args);
      if (start.empty() || read.empty()) continue;
      start_median[i] = benchstats::median(start);
      read_median[i] = benchstats::median(read);
      std::printf("%s, %s: start to first paint %.1f ms, reading %.1f ms: %.2f (goal at most 3)\n", labels[i],
                  memory, start_median[i], read_median[i], start_median[i] / read_median[i]);
    }
    if (start_median[1] > 0 && start_median[2] > 0) {
      std::printf("%s, 5 MB to 50 MB: start %.1fx, reading %.1fx (goal at most 12)\n", memory,
                  start_median[2] / start_median[1], read_median[2] / read_median[1]);
    }
  }
  for (int fresh = 0; fresh < 2; ++fresh) {
    const std::string args = "1/" + std::to_string(fresh);
    const std::vector<double>& start = recorder.times("BM_StartOnDrawing/" + args);
    const std::vector<double>& start0 = recorder.times("BM_StartOnDrawing_Uncounted/" + args);
    const std::vector<double>& read = recorder.times("BM_ReadDrawing/" + args);
    const std::vector<double>& read0 = recorder.times("BM_ReadDrawing_Uncounted/" + args);
    if (start.empty() || start0.empty() || read.empty() || read0.empty()) continue;
    const double s = benchstats::median(start), s0 = benchstats::median(start0);
    const double r = benchstats::median(read), r0 = benchstats::median(read0);
    std::printf("5 MB, %s: counting the elements drawn twice, start %.1f / %.1f ms = %.2f, reading %.1f / %.1f ms = "
                "%.2f\n",
                fresh ? "fresh pages" : "memory kept", s, s0, s / s0, r, r0, r / r0);
  }
  const double scale[3] = {1, 10, 100};
  for (int step = 0; step < 4; ++step) {
    double m[3] = {};
    for (int i = 0; i < 3; ++i) {
      auto it = g_road.find(kSizes[i]);
      if (it != g_road.end() && !it->second[step].empty()) m[i] = benchstats::median(it->second[step]);
    }
    std::printf("road, %-6s:", kSteps[step]);
    for (int i = 0; i < 3; ++i) {
      if (m[i] > 0) std::printf(" %gx %.1f ms", scale[i], 1000.0 * m[i]);
    }
    if (m[0] > 0 && m[1] > 0) std::printf("; growth 1x to 10x %.1f", m[1] / m[0]);
    if (m[1] > 0 && m[2] > 0) std::printf(", 10x to 100x %.1f", m[2] / m[1]);
    std::printf("\n");
  }
  benchmark::Shutdown();
  fs::remove_all(g_folder);
  return 0;
}
