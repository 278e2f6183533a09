// Tracing loose elements into contours (make_chain over a whole job) through the end-point index
// of `chainhead`, against the scan of the whole loose ring (the baseline, quadratic), both
// measured in the same run; filling the loose ring is the linear floor beside them.
//
// Data: a job of N generated parts of 20 elements each, on a grid 100 apart: a 60 x 40 outline
// with rounded corners (4 lines, 4 arcs), a round hole of four quarter arcs, a slot (2 lines,
// 2 half circles) and a square hole (4 lines). Every other element is reversed, so tracing has to
// search both ends and turn elements round. As drawings come, the parts follow one another, each
// with its elements in shuffled order; the "Scattered" runs shuffle the whole job instead, so
// that the loose elements of one contour lie far apart in memory (the worst case for the
// caches, not for the algorithm). Cut colour, one layer, "Ignore layer" off, no duplicate
// removal.
// Build: the project's RelWithDebInfo flags (g++ 12, -O2 -g, -DNDEBUG). The machine and its load
// are printed by Google Benchmark in the context header of each run.
// The end-point index is built by the first look-up of each trace (filling the loose ring files
// nothing), with the neighbour lists tracing reads (one radix sort of the end points by cell and
// one sweep), so building it is part of the traced time, as sorting its end points is part of
// the lean tracer's.
// The anchor: a lean tracer on the very same element soup, written for nothing but speed: end
// points radix-sorted by grid cell, one sequential sweep that pairs the end points meeting in a
// cell (or in the next cell of its column), then a walk along the pairs that turns elements
// round where needed. It keeps no rings, boxes, numbers or filters; it counts the same contours.
// The floor: the same trace replayed from its recorded choices, with no search at all (see
// TraceReplay), which every tracer that builds our contours pays.
// After the runs, the ratios 10,000 / 1,000 parts (goal: below 15), index / lean tracer (goal:
// at most 2) and scan / index are printed: the median over the repetitions against the median, and
// the least against the least, and the floor against the lean tracer and the index against the
// floor. Suggested run: --benchmark_repetitions=7
// --benchmark_enable_random_interleaving=true (the repetitions take turns, so a change in the
// machine's load reaches all runs alike).
// The drawing runs (BM_TraceDrawing) trace the opening benchmark's generated drawing as the
// program reads it, at 0.5, 5 and 50 MB (9,135, 88,845 and 869,940 elements; 3,045, 29,615 and
// 289,980 contours), the trace alone timed. Where a 5 MB trace goes (about 12 ms; profile, share
// of the trace): building the index about half, in three nearly equal parts (filing every node
// with the cells of its ends and the points of its lists 24 %, the sort of the end points by cell
// 12 %, the sweep that writes each end's list where it lies by slot 16 %), the look-ups 18 % (a
// list read, the candidates' nodes read and tested, the check that the index still describes
// `chainhead`), the rest (30 %) what the floor pays: contour records, every element moved through
// the filters, boxes. Against the anchor (floor plus lean tracer, 1.4-1.7 on the generated job)
// the rest is the index's bookkeeping, which keeps its answers exact while a ring is edited
// between look-ups: per node a slot (the node, its order along the ring, its cells, for a cell
// table made only if another caller asks), per end a list carrying the point it was made for,
// written once in slot order and once where the sweep finds it, and per look-up the checks and
// the reads of whole nodes where the lean tracer reads its own small arrays. Each of these is a
// pass over memory larger than the caches; none grows faster than the drawing (50 MB traces in
// about ten times the 5 MB time).
// Moving a traced element into its contour runs add_element's filters again, all but the sweep
// of an arc's box: a loose arc keeps the box its sweep made when it was read (turning it round
// keeps that box; the whole-circle test, which hangs on the tolerance, is made again), which was
// about a tenth of the 5 MB trace (two arctangents per arc); and opening a drawing asks the
// window for the filters' check boxes once, not once per contour. Paired runs, same machine:
// the 5 MB trace 11.8-12.0 -> 10.7-11.2 ms on a quiet spell (20.5-21.0 -> 18.9-19.5 on a busy
// one; 0.5 MB 2.12 -> 1.90-2.02, 50 MB 211-214 -> 185-200); the open benchmark's tracing phase
// at 5 MB 12.5-13.9 -> 11.5-11.8 ms with memory kept, 14.4-15.0 -> 12.6-13.0 fresh.
// Building the neighbour lists no longer waits on stores still on their way to the cache: each
// list was made aside and copied in whole, and the sweep copied the slots it had just written two
// at a time, reads the processor cannot serve from the stores (a stall per end point); the sweep
// stops at an end placed past every cell instead of testing its bound; a new contour's trace
// record is copied from one zeroed record instead of being zeroed on the stack for each contour.
// At 5 MB (least of many builds) filing the nodes with their ends 3.0 -> 2.5 ms, the sweep 1.8 ->
// 1.5, the sort 1.2 as before. Paired runs on a loaded machine, least of six repetitions over
// three rounds: the 5 MB trace 11.2 -> 10.1 ms, 0.5 MB 1.55 -> 1.29, 50 MB 110 -> 101; the open
// benchmark's tracing phase against the reading of the same run 0.79 -> 0.74 with memory kept,
// 0.77 -> 0.71 fresh. Tried and dropped, no gain measured: lists without their point, told by
// the span of the point asked about (the look-up's arithmetic cost more than the writes it
// spared), the points kept apart from the lists, end points packed into 8 bytes for the sort,
// digits of 9 or 11 bits, and the sweep's three pointers moved at every end without a branch.
// Then four changes to building the index for tracing, each measured against the one before with
// the build's parts timed inside the same runs (paired, medians of the per-round ratios, 5 MB):
// the end of an element and the start of the next one along the ring, at the very same point,
// go in as one end, and the ends of one cell with one span find their neighbours once (sort
// 0.66, sweep 0.90, filing 0.89, trace 0.94); a slot keeps only the node and its order, the cells
// of its ends and its places on the cell lists apart, made with the cell table (filing 0.89,
// trace 0.93: the look-ups read smaller slots too); such a start reads the end's list instead of
// a list of its own (sweep 0.84, trace 0.97); and an end's cell and the span about it are worked
// out for both axes at once (filing 0.74, trace 0.94). Old and new binaries alternately on one
// core: the 5 MB trace 10.05 -> 8.28 ms (12 rounds), 50 MB 103 -> 80 (4 rounds); the shuffled
// jobs, where elements seldom follow one another, unchanged within the noise; 10,000 / 1,000
// parts 12.1. Tried and dropped: a word per end for the lists in place of the list (the sweep
// 0.91, but a look-up then reads two arrays: trace 1.01), the neighbour columns' ends found by
// halving beside the column's own instead of by the three pointers (sweep 1.04), digits of up to
// 16 bits (with fewer ends, the sort 1.14).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

#include "BenchDrawing.h"
#include "BenchJob.h"
#include "BenchStats.h"
#include "cam/KestraneMain.h"
#include "model/KestraneTool.h"
#include "model/KestraneTool_Dxf.h"
#include "model/KestraneTool_internal.h"
#include "model/KestraneWindow.h"

using namespace kestrane;
using namespace kestrane::benchjob;

namespace {

// CPU time of this thread, user and system (page faults included): on a shared machine the
// ratios this benchmark prints are taken from it, so that other work running at the same time
// does not tilt them.
double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// "name: median-ratio goal (... least against least L)", or nothing where a run is missing.
void print_ratio(const char* name, const std::vector<double>& over, const std::vector<double>& under,
                 const char* goal, int decimals) {
  if (over.empty() || under.empty()) return;
  std::printf("%s: %.*f%s (median of %zu and %zu repetitions; least against least %.*f)\n", name, decimals,
              benchstats::median(over) / benchstats::median(under), goal, over.size(), under.size(), decimals,
              benchstats::least(over) / benchstats::least(under));
}

// The counters every tracing run reports: seconds per pass (thread CPU time), the job's size,
// the contours made and the time per element.
void set_trace_counters(benchmark::State& state, double seconds, std::size_t elements, int contours) {
  state.counters["pass_seconds"] = seconds / static_cast<double>(state.iterations());
  state.counters["elements"] = static_cast<double>(elements);
  state.counters["contours"] = contours;
  state.counters["per_element"] = benchmark::Counter(
      static_cast<double>(elements), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void trace_job(benchmark::State& state, bool indexed, bool scattered) {
  setup_model();
  internal::use_start_index = indexed;
  const std::vector<chaindata> elements = job(static_cast<int>(state.range(0)), scattered);
  int contours = 0;
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fill(elements);
    state.ResumeTiming();
    const double t0 = thread_seconds();
    contours = build_contours();
    seconds += thread_seconds() - t0;
    state.PauseTiming();
    dispose_all();
    state.ResumeTiming();
  }
  set_trace_counters(state, seconds, elements.size(), contours);
  internal::use_start_index = true;
}

// The lean tracer (see the file header). Element i has its start at end point 2i and its end at
// 2i + 1; traced elements go to `order` contour after contour, bit 31 set where one is reversed.
class LeanTracer {
 public:
  int trace(const std::vector<chaindata>& soup, double tolerance) {
    const std::size_t n = soup.size();
    const std::size_t m = 2 * n;
    const double cell = 2 * tolerance;
    keys_.resize(m);
    ids_.resize(m);
    for (std::size_t i = 0; i < n; ++i) {
      keys_[2 * i] = key(soup[i].xbeg, soup[i].ybeg, cell);
      keys_[2 * i + 1] = key(soup[i].xend, soup[i].yend, cell);
      ids_[2 * i] = static_cast<std::uint32_t>(2 * i);
      ids_[2 * i + 1] = static_cast<std::uint32_t>(2 * i + 1);
    }
    radix_sort(m);

    // The sweep: end points of one cell, and of the next cell of the column, are paired.
    mate_.assign(m, -1);
    auto pair = [&](std::uint32_t a, std::uint32_t b) {
      if ((a >> 1) == (b >> 1) || mate_[a] >= 0 || mate_[b] >= 0) return;
      if (std::fabs(x(soup, a) - x(soup, b)) < tolerance && std::fabs(y(soup, a) - y(soup, b)) < tolerance) {
        mate_[a] = static_cast<std::int32_t>(b);
        mate_[b] = static_cast<std::int32_t>(a);
      }
    };
    for (std::size_t i = 0; i < m;) {
      std::size_t j = i + 1;
      while (j < m && keys_[j] == keys_[i]) ++j;
      std::size_t k = j;
      while (k < m && keys_[k] == keys_[i] + 1) ++k;
      for (std::size_t a = i; a < j; ++a) {
        for (std::size_t b = a + 1; b < k; ++b) pair(ids_[a], ids_[b]);
      }
      i = j;
    }

    // The walk: forward from each unvisited element's end, then backward from its start.
    visited_.assign(n, 0);
    order_.clear();
    back_.clear();
    int contours = 0;
    for (std::uint32_t s = 0; s < n; ++s) {
      if (visited_[s]) continue;
      ++contours;
      visited_[s] = 1;
      back_.clear();
      walk(2 * s, back_);
      std::reverse(back_.begin(), back_.end());
      order_.insert(order_.end(), back_.begin(), back_.end());
      order_.push_back(s);
      walk(2 * s + 1, order_);
    }
    return contours;
  }

 private:
  static std::uint64_t key(double px, double py, double cell) {
    const auto cx = static_cast<std::int64_t>(std::floor(px / cell)) + (std::int64_t{1} << 30);
    const auto cy = static_cast<std::int64_t>(std::floor(py / cell)) + (std::int64_t{1} << 30);
    return static_cast<std::uint64_t>(cx) << 32 | static_cast<std::uint64_t>(cy);
  }
  static double x(const std::vector<chaindata>& soup, std::uint32_t e) {
    return e & 1 ? soup[e >> 1].xend : soup[e >> 1].xbeg;
  }
  static double y(const std::vector<chaindata>& soup, std::uint32_t e) {
    return e & 1 ? soup[e >> 1].yend : soup[e >> 1].ybeg;
  }

  // Sorts (keys_, ids_) by key, 16 bits a pass, passing over digits all keys share.
  void radix_sort(std::size_t m) {
    tkeys_.resize(m);
    tids_.resize(m);
    std::vector<std::uint32_t> count(1 << 16);
    for (int shift = 0; shift < 64; shift += 16) {
      std::fill(count.begin(), count.end(), 0);
      for (std::size_t i = 0; i < m; ++i) ++count[(keys_[i] >> shift) & 0xFFFF];
      if (count[(keys_[0] >> shift) & 0xFFFF] == m) continue;
      std::uint32_t sum = 0;
      for (std::uint32_t& c : count) sum += std::exchange(c, sum);
      for (std::size_t i = 0; i < m; ++i) {
        const std::uint32_t at = count[(keys_[i] >> shift) & 0xFFFF]++;
        tkeys_[at] = keys_[i];
        tids_[at] = ids_[i];
      }
      keys_.swap(tkeys_);
      ids_.swap(tids_);
    }
  }

  // Follows the pairs from end point `exit` on, appending each element reached.
  void walk(std::uint32_t exit, std::vector<std::uint32_t>& out) {
    for (;;) {
      const std::int32_t e = mate_[exit];
      if (e < 0 || visited_[e >> 1]) return;
      const std::uint32_t element = static_cast<std::uint32_t>(e) >> 1;
      visited_[element] = 1;
      // Met at its start it runs on as it is; met at its end it is turned round.
      const bool reversed = (exit & 1) == (static_cast<std::uint32_t>(e) & 1);
      out.push_back(element | (reversed ? 0x80000000u : 0));
      exit = static_cast<std::uint32_t>(e) ^ 1;
    }
  }

  std::vector<std::uint64_t> keys_, tkeys_;
  std::vector<std::uint32_t> ids_, tids_;
  std::vector<std::int32_t> mate_;
  std::vector<std::uint8_t> visited_;
  std::vector<std::uint32_t> order_, back_;
};

void BM_TraceJob_LeanTracer(benchmark::State& state) {
  setup_model();
  const std::vector<chaindata> elements = job(static_cast<int>(state.range(0)), false);
  LeanTracer tracer;
  int contours = 0;
  double seconds = 0;
  for (auto _ : state) {
    const double t0 = thread_seconds();
    contours = tracer.trace(elements, precision);
    seconds += thread_seconds() - t0;
  }
  set_trace_counters(state, seconds, elements.size(), contours);
}

void BM_TraceJob_EndPointIndex(benchmark::State& state) { trace_job(state, true, false); }
void BM_TraceJob_EndPointIndex_Scattered(benchmark::State& state) { trace_job(state, true, true); }
void BM_TraceJob_RingScan(benchmark::State& state) { trace_job(state, false, false); }

// The trace replayed: what the tracer must do with its choices once they are made, whatever
// finds them. One real trace, before the timed loop, records per contour which element came
// first, the elements it then took, in order, whether each went at the tail or before the head,
// and how often each was turned round. The timed part repeats exactly that with the real
// routines and no look-up: the contour record, every element unlinked from the loose ring and
// linked into the contour's ring through the filters (`move_element`), turned round with
// `swap_element`, the box grown, the contour's data finished, `analyzechain` and `check_chain`.
// Its time against the lean tracer's is what no search, however fast, takes away; a search
// costs at least what the lean tracer does, which does nothing else.
// Where the floor's time goes (profile at 1,000 parts, about 50 ns an element on a quiet
// machine): `move_element` 45 % (the filters run again with the element's box 23, unlinking and
// linking with the index told 10), `swap_element` 12 %, the first read of each node (growing
// the box) 11 %, the contour records 9 %, the replay's own walk over its steps 11 %.
class TraceReplay {
 public:
  // One element taken: its place in the soup, how often it was turned round before (or, the
  // first, after) it moved, and whether it went before the head.
  struct Step {
    std::uint32_t element;
    std::uint8_t turns;
    bool at_head;
  };

  // Traces the soup, filled in the loose ring, with the real tracer and records the choices.
  void record(const std::vector<chaindata>& soup) {
    const std::vector<chainptr> nodes = fill_numbered(soup);
    std::map<chainptr, std::uint32_t> element_of;
    for (std::uint32_t i = 0; i < nodes.size(); ++i) element_of[nodes[i]] = i;
    std::vector<chainptr> firsts;
    while (chainhead != nullptr) {
      firsts.push_back(chainhead);
      trace_contour_at_head();
    }
    expected_ = fingerprint(element_of);
    // Contours newest first in the list: the first traced is the last.
    contours_.clear();
    steps_.clear();
    std::vector<textptr> traced;
    for (textptr t = texthead; t != nullptr; t = t->next) traced.push_back(t);
    std::reverse(traced.begin(), traced.end());
    for (std::size_t n = 0; n < traced.size(); ++n) {
      const textptr t = traced[n];
      const chainptr first = firsts[n];
      contours_.push_back(steps_.size());
      // The ring from its head: the elements put before the head, nearest the first element
      // last, then the first element, then those put at the tail in the order taken.
      if (t->data.chain == nullptr) throw std::logic_error("the filters dropped an element of the soup");
      std::vector<chainptr> ring;
      chainptr c = t->data.chain;
      do {
        ring.push_back(c);
        c = c->next;
      } while (c != t->data.chain);
      const std::size_t at = static_cast<std::size_t>(std::find(ring.begin(), ring.end(), first) - ring.begin());
      if (at == ring.size()) throw std::logic_error("the first element is not in its contour");
      auto turned = [&](chainptr e) {
        const chaindata& was = soup[element_of.at(e)];
        return std::bit_cast<std::uint64_t>(e->data.xbeg) != std::bit_cast<std::uint64_t>(was.xbeg) ||
               std::bit_cast<std::uint64_t>(e->data.ybeg) != std::bit_cast<std::uint64_t>(was.ybeg);
      };
      steps_.push_back({element_of.at(first), static_cast<std::uint8_t>(turned(first)), false});
      for (std::size_t i = at + 1; i < ring.size(); ++i) {
        steps_.push_back({element_of.at(ring[i]), static_cast<std::uint8_t>(turned(ring[i])), false});
      }
      // One put before the head was turned to end at the head's start: once if the look-up met
      // it at its start, twice (by the look-up, then back) if at its end.
      for (std::size_t i = at; i-- > 0;) {
        steps_.push_back({element_of.at(ring[i]), static_cast<std::uint8_t>(turned(ring[i]) ? 1 : 2), true});
      }
    }
    contours_.push_back(steps_.size());
    dispose_all();
  }

  // Fills the loose ring with the soup, numbering from 1 as the recorded trace did; the nodes in
  // soup order (every element of the soup passes the filters).
  static std::vector<chainptr> fill_numbered(const std::vector<chaindata>& soup) {
    chaincnt = 0;
    fill(soup);
    std::vector<chainptr> nodes;
    nodes.reserve(soup.size());
    chainptr c = chainhead;
    do {
      nodes.push_back(c);
      c = c->next;
    } while (c != chainhead);
    if (nodes.size() != soup.size()) throw std::logic_error("the filters dropped an element of the soup");
    return nodes;
  }

  // The recorded trace, done again on the loose ring's nodes (in soup order); the contours made.
  // (Not inlined, so that a profile tells its time apart.)
  [[gnu::noinline]] int replay(const std::vector<chainptr>& nodes) const {
    for (std::size_t n = 0; n + 1 < contours_.size(); ++n) {
      const Step* step = steps_.data() + contours_[n];
      const Step* end = steps_.data() + contours_[n + 1];
      chainptr c = nodes[step->element];
      textdata start;
      start.chxbeg = start.chxend = c->data.xbeg;
      start.chybeg = start.chyend = c->data.ybeg;
      add_text_ptr(texthead, start);
      const textptr t = texthead;
      const ScopedFilterBoxes boxes;
      grow_detail_box(t, c->data);
      move_element(chainhead, c, t->data.chain);
      if (step->turns != 0) swap_element(t->data.chain);
      for (++step; step != end; ++step) {
        c = nodes[step->element];
        for (int k = 0; k < step->turns; ++k) swap_element(c);
        grow_detail_box(t, c->data);
        move_element(chainhead, c, t->data.chain);
        if (step->at_head) t->data.chain = t->data.chain->prev;
      }
      finish_detail_data(t, t->data.chain->prev->data);
      analyzechain(t);
      if (t->ctype != ptopen) check_chain(t->data.chain);
    }
    return static_cast<int>(contours_.size() - 1);
  }

  // Whether the contours now made are those of the recorded trace, field for field.
  bool matches(const std::vector<chainptr>& nodes) const {
    std::map<chainptr, std::uint32_t> element_of;
    for (std::uint32_t i = 0; i < nodes.size(); ++i) element_of[nodes[i]] = i;
    return fingerprint(element_of) == expected_;
  }

 private:
  // Every field of every contour (list order) and of its elements (ring order from the head),
  // the elements named by their place in the soup.
  static std::vector<std::uint64_t> fingerprint(const std::map<chainptr, std::uint32_t>& element_of) {
    std::vector<std::uint64_t> out;
    auto put = [&out](double v) { out.push_back(std::bit_cast<std::uint64_t>(v)); };
    for (textptr t = texthead; t != nullptr; t = t->next) {
      for (double v : {t->minx, t->maxx, t->miny, t->maxy, t->cirx, t->ciry, t->bounceradius, t->data.chxbeg,
                       t->data.chybeg, t->data.chxend, t->data.chyend, t->data.eang}) {
        put(v);
      }
      out.push_back(static_cast<std::uint64_t>(t->ctype));
      chainptr c = t->data.chain;
      do {
        const chaindata& d = c->data;
        out.push_back(element_of.at(c));
        for (double v : {d.xbeg, d.ybeg, d.xend, d.yend, d.xmin, d.xmax, d.ymin, d.ymax, d.xc, d.yc, d.bang, d.eang,
                         d.radius}) {
          put(v);
        }
        out.push_back(static_cast<std::uint64_t>(d.chaincnt) << 32 | static_cast<std::uint32_t>(d.dir));
        out.push_back(static_cast<std::uint64_t>(static_cast<std::uint32_t>(d.color)) << 32 |
                      static_cast<std::uint32_t>(d.layernr));
        c = c->next;
      } while (c != t->data.chain);
    }
    return out;
  }

  std::vector<Step> steps_;
  std::vector<std::size_t> contours_;  // where each contour's steps begin, and where the last ends
  std::vector<std::uint64_t> expected_;
};

void BM_TraceJob_Floor(benchmark::State& state) {
  setup_model();
  const std::vector<chaindata> elements = job(static_cast<int>(state.range(0)), false);
  TraceReplay trace;
  trace.record(elements);
  int contours = 0;
  double seconds = 0;
  std::vector<chainptr> nodes;
  for (auto _ : state) {
    state.PauseTiming();
    dispose_all();
    nodes = TraceReplay::fill_numbered(elements);
    state.ResumeTiming();
    const double t0 = thread_seconds();
    contours = trace.replay(nodes);
    seconds += thread_seconds() - t0;
  }
  if (!trace.matches(nodes)) state.SkipWithError("the replay made other contours than the trace");
  dispose_all();
  set_trace_counters(state, seconds, elements.size(), contours);
}

// The floor: putting the same elements into the loose ring, which reading the drawing costs.
void BM_FillLooseRing(benchmark::State& state) {
  setup_model();
  const std::vector<chaindata> elements = job(static_cast<int>(state.range(0)), false);
  for (auto _ : state) {
    fill(elements);
    state.PauseTiming();
    dispose_chain(chainhead);
    state.ResumeTiming();
  }
  state.counters["elements"] = static_cast<double>(elements.size());
}

// The opening benchmark's generated drawing of the given size, read as the program reads it and
// traced as the open command traces it: elements in drawing order, contours of 1 to 8 elements
// (squares of four lines, arcs, circles split by check_chain, slots, open polylines). Only the
// trace is timed; reading is undone after each pass.
void BM_TraceDrawing(benchmark::State& state) {
  setup_model();
  const auto bytes = static_cast<std::size_t>(state.range(0));
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("kestrane-bench-chains-" + std::to_string(bytes) + ".dxf");
  benchdrawing::write_drawing(path.string(), bytes);
  std::size_t elements = 0;
  int contours = 0;
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    dispose_all();
    read_file(path.string());
    elements = 0;
    if (chainhead != nullptr) {
      chainptr c = chainhead;
      do {
        ++elements;
        c = c->next;
      } while (c != chainhead);
    }
    state.ResumeTiming();
    const double t0 = thread_seconds();
    contours = build_contours();
    seconds += thread_seconds() - t0;
  }
  dispose_all();
  std::filesystem::remove(path);
  set_trace_counters(state, seconds, elements, contours);
}

}  // namespace

// Arguments are parts (20 elements each).
BENCHMARK(BM_TraceJob_LeanTracer)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TraceJob_Floor)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TraceJob_EndPointIndex)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TraceJob_EndPointIndex_Scattered)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillLooseRing)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
// Arguments are the drawing's size in bytes.
BENCHMARK(BM_TraceDrawing)->Arg(500'000)->Arg(5'000'000)->Arg(50'000'000)->Unit(benchmark::kMillisecond);
// The scan grows with the square of the job: 10,000 parts would take minutes.
BENCHMARK(BM_TraceJob_RingScan)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Seconds per job of every repetition (the thread's CPU time over the timed part).
  benchstats::Recorder reporter("pass_seconds");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto index = [&](const char* run, const char* parts) { return reporter.times(std::string(run) + "/" + parts); };
  const auto& lean1k = index("BM_TraceJob_LeanTracer", "1000");
  const auto& lean10k = index("BM_TraceJob_LeanTracer", "10000");
  const auto& index1k = index("BM_TraceJob_EndPointIndex", "1000");
  const auto& index10k = index("BM_TraceJob_EndPointIndex", "10000");
  print_ratio("index, 10,000 / 1,000 parts", index10k, index1k, " (goal: below 15)", 1);
  print_ratio("index / lean tracer at 1000 parts", index1k, lean1k, " (goal: at most 2)", 2);
  print_ratio("index / lean tracer at 10000 parts", index10k, lean10k, " (goal: at most 2)", 2);
  const auto& floor1k = index("BM_TraceJob_Floor", "1000");
  const auto& floor10k = index("BM_TraceJob_Floor", "10000");
  print_ratio("floor / lean tracer at 1000 parts", floor1k, lean1k, "", 2);
  print_ratio("floor / lean tracer at 10000 parts", floor10k, lean10k, "", 2);
  print_ratio("index / floor at 1000 parts", index1k, floor1k, "", 2);
  print_ratio("index / floor at 10000 parts", index10k, floor10k, "", 2);
  print_ratio("lean tracer, 10,000 / 1,000 parts", lean10k, lean1k, "", 1);
  print_ratio("index, scattered, 10,000 / 1,000 parts", index("BM_TraceJob_EndPointIndex_Scattered", "10000"),
              index("BM_TraceJob_EndPointIndex_Scattered", "1000"), "", 1);
  print_ratio("scan / index at 1,000 parts", index("BM_TraceJob_RingScan", "1000"), index1k, "", 0);
  benchmark::Shutdown();
  return 0;
}
