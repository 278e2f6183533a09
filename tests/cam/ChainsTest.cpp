// Tracing loose elements into contours, splitting short rings, reversal and orientation,
// nesting by parity, areas and widths; the real drawings trace into the contours they show.
#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "../../bench/BenchJob.h"
#include "ChainsFixture.h"
#include "model/DxfTestSupport.h"
#include "SharedDrawings.h"
#include "model/KestraneTool_Dxf_internal.h"
#include "model/KestraneTool_Index.h"
#include "model/KestraneTool_Pool.h"
#include "model/KestraneWindow.h"
#include "platform/Memory.h"

using namespace kestrane;
using namespace kestrane::testing_chains;

namespace {

constexpr int kCut = 0x0000FF;
constexpr int kMark1 = 0x00FF00;
constexpr int kMark2 = 0xFF0000;
constexpr int kScrapLine = 0x00FFFF;

class ChainsTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    precision = 0.1;
    imperial = 1.0;
    for (int k = 1; k <= 13; ++k) {
      processcolor[k] = mpbgcolor;
      processlayer[k] = "0";
    }
    processcolor[1] = kCut;
    processcolor[2] = kMark1;
    processcolor[3] = kMark2;
    processcolor[4] = kScrapLine;
    for (auto& name : layername) name.clear();
    layername[0] = "Merge";
    layername[1] = "0";
    layername[2] = "Marks";
    set_filter_options(false, true);
  }

  // Loose elements in the given order, in the cut colour on layer "0" unless given.
  static void loose(const std::vector<chaindata>& elements, int color = kCut, int layer = 1) {
    for (chaindata d : elements) {
      d.color = color;
      d.layernr = layer;
      add_element(chainhead, d);
    }
  }

  // Traces one contour out of `chainhead` as the open command does.
  static textptr trace() { return trace_next_contour(); }
};

// Every element starts where the one before it ends; closed rings also round the end.
void expect_connected(chainptr ring, bool closed) {
  const std::vector<chaindata> v = ring_data(ring);
  for (std::size_t i = 1; i < v.size(); ++i) {
    EXPECT_TRUE(equal_point(v[i].xbeg, v[i].ybeg, v[i - 1].xend, v[i - 1].yend)) << "element " << i;
  }
  if (closed) {
    EXPECT_TRUE(equal_point(v.front().xbeg, v.front().ybeg, v.back().xend, v.back().yend));
  }
}

double sweep_of(const chaindata& d) {
  const double b = get_angle(d.xbeg - d.xc, d.ybeg - d.yc);
  const double e = get_angle(d.xend - d.xc, d.yend - d.yc);
  return d.dir == CCW ? sub_ang(e, b) : sub_ang(b, e);
}

// A rectangle w x h with its lower-left corner at (x, y), turned by a degrees about the origin;
// clockwise unless ccw.
std::vector<chaindata> rectangle(double x, double y, double w, double h, double a = 0, bool ccw = false) {
  TPolygon2D p = {{x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}};
  if (ccw) std::reverse(p.begin(), p.end());
  std::vector<chaindata> out;
  for (std::size_t i = 0; i < p.size(); ++i) {
    TPoint2D s = Rotate(a, p[i]);
    TPoint2D e = Rotate(a, p[(i + 1) % p.size()]);
    out.push_back(line(s.x, s.y, e.x, e.y));
  }
  return out;
}

// Each contour's parent as the plain scan over every pair finds it: the narrowest (in x)
// closed contour other than it, neither plate nor pre-pierce shape, whose box holds its test
// point strictly and whose border holds it; the first in list order among equals.
std::map<textptr, textptr> scanned_parents() {
  std::map<textptr, textptr> parents;
  for (textptr t = texthead; t != nullptr; t = t->next) {
    if (t->data.chain == nullptr || t->process == plate || t->lead->prepierce) continue;
    const chaindata& f = t->data.chain->data;
    const double x = f.dir == NODIR ? (f.xbeg + f.xend) / 2.0 : f.xbeg;
    const double y = f.dir == NODIR ? (f.ybeg + f.yend) / 2.0 : f.ybeg;
    textptr best = nullptr;
    for (textptr r = texthead; r != nullptr; r = r->next) {
      if (r == t || r->lead->prepierce || r->ctype == ptopen || r->process == plate) continue;
      if (!(r->minx < x && x < r->maxx && r->miny < y && y < r->maxy)) continue;
      if (!PointInPolygon(x, y, r->border)) continue;
      if (best == nullptr || r->maxx - r->minx < best->maxx - best->minx) best = r;
    }
    parents[t] = best;
  }
  return parents;
}

// match_inside_outside finds the parents the plain scan finds, except for contours whose chain
// of scanned parents runs into a circle (contours crossing each other), which the parity passes
// could never decide: those are broken out of it.
void expect_scanned_parents() {
  const std::map<textptr, textptr> scanned = scanned_parents();
  for (const auto& [t, parent] : scanned) {
    if (t->parent == parent) continue;
    std::set<textptr> walked = {t};
    bool circle = false;
    for (textptr p = parent; p != nullptr && !circle;) {
      circle = !walked.insert(p).second;
      const auto up = scanned.find(p);
      p = up == scanned.end() ? nullptr : up->second;
    }
    EXPECT_TRUE(circle) << "a contour at " << t->minx << ", " << t->miny << " got another parent";
  }
  for (textptr t = texthead; t != nullptr; t = t->next) {
    if (t->process != plate) {
      EXPECT_NE(t->ctype, ptclosed);
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Tracing

TEST_F(ChainsTest, MakeChainJoinsElementsInAnyOrderAndDirection) {
  struct Case {
    const char* caption;
    std::vector<chaindata> elements;
    int ctype;
    double xbeg, ybeg, xend, yend;  // the path ends afterwards
  };
  const Case cases[] = {
      {"rectangle, shuffled and mixed directions",
       {line(0, 0, 10, 0), line(0, 20, 10, 20), line(0, 0, 0, 20), line(10, 20, 10, 0)}, ptclosed, 0, 0, 0, 0},
      {"rectangle, gaps within the tolerance",
       {line(0, 0, 10, 0), line(10.05, 0, 10, 20), line(10, 20, 0, 20.05), line(0, 20, 0, 0.05)}, ptclosed, 0, 0,
       0, 0.05},
      // Traced from its middle: the start is found by going back from the first element.
      {"open path from its middle", {line(10, 0, 20, 0), line(20, 0, 30, 5), line(0, 0, 10, 0)}, ptopen, 0, 0, 30, 5},
      {"open path whose first element points the wrong way", {line(10, 0, 0, 0), line(10, 0, 20, 0)}, ptopen, 0, 0,
       20, 0},
      {"one full circle", {arc(0, 0, 5, 90, 90, CCW)}, ptclosed, 0, 5, 0, 5},
      {"a point in a marking colour stays open", {line(5, 5, 5, 5)}, ptopen, 5, 5, 5, 5},
      {"a sliver 0.5 wide is open at precision 0.1", rectangle(0, 0, 0.5, 20), ptopen, 0, 0, 0, 0},
      {"a sliver 1.0 wide is closed", rectangle(0, 0, 1.0, 20), ptclosed, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    loose(c.elements, c.elements.size() == 1 && c.elements[0].radius == 0 ? kMark1 : kCut);
    textptr t = trace();
    EXPECT_EQ(chainhead, nullptr);
    EXPECT_EQ(ring_data(t->data.chain).size(), c.elements.size());
    EXPECT_EQ(t->ctype, c.ctype);
    expect_connected(t->data.chain, c.ctype == ptclosed);
    EXPECT_NEAR(t->data.chxbeg, c.xbeg, 1e-9);
    EXPECT_NEAR(t->data.chybeg, c.ybeg, 1e-9);
    EXPECT_NEAR(t->data.chxend, c.xend, 1e-9);
    EXPECT_NEAR(t->data.chyend, c.yend, 1e-9);
    EXPECT_DOUBLE_EQ(t->data.eang, t->data.chain->prev->data.eang);
    // The box holds every traced element, and the proximity circle is the final box's, not
    // the box as it stood when some earlier element was traced.
    double xmin = kFarAway, ymin = kFarAway, xmax = -kFarAway, ymax = -kFarAway;
    for (const chaindata& d : ring_data(t->data.chain)) {
      xmin = std::min(xmin, d.xmin);
      ymin = std::min(ymin, d.ymin);
      xmax = std::max(xmax, d.xmax);
      ymax = std::max(ymax, d.ymax);
    }
    EXPECT_EQ(t->minx, xmin);
    EXPECT_EQ(t->miny, ymin);
    EXPECT_EQ(t->maxx, xmax);
    EXPECT_EQ(t->maxy, ymax);
    EXPECT_DOUBLE_EQ(t->bounceradius, dist(xmin, ymin, xmax, ymax) / 2.0 + 5.0);
    EXPECT_DOUBLE_EQ(t->cirx, (xmin + xmax) / 2.0);
    EXPECT_DOUBLE_EQ(t->ciry, (ymin + ymax) / 2.0);
    dispose_all();
  }
}

// Several loose elements near the first element's end: the nearest end goes on, met at its start
// or turned round; one met at its end before a nearer one was found stays loose but turned round
// (once: tracing must not turn it again), one met at its start stays as it is.
TEST_F(ChainsTest, MakeChainTakesTheNearestEndAfterItsFirstElement) {
  struct Case {
    const char* caption;
    std::vector<chaindata> elements;  // loose, in ring order; the first is traced first
    std::vector<double> traced;       // xbeg of each element of the contour from its head
    std::vector<double> left;         // xbeg of each element left loose, in ring order
  };
  const Case cases[] = {
      {"met at its end first, then a nearer start",
       {line(0, 0, 10, 0), line(5, 5, 10.06, 0), line(10.02, 0, 20, 0)}, {0, 10.02}, {10.06}},
      {"met at its start first, then a nearer end",
       {line(0, 0, 10, 0), line(10.06, 0, 15, 5), line(20, 0, 10.02, 0)}, {0, 10.02}, {10.06}},
      {"both ends of a short line near, the nearer last",
       {line(0, 0, 10, 0), line(10.03, 0, 10.01, 0), line(10.03, 0.5, 30, 0.5)}, {0, 10.01}, {10.03}},
      {"nothing at its end: turned round, the same choice at its other end",
       {line(10, 0, 0, 0), line(20, 0, 10.06, 0), line(10.02, 5, 10.02, 0)}, {0, 10.02}, {10.06}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    loose(c.elements);
    textptr t = trace();
    std::vector<double> traced, left;
    for (const chaindata& d : ring_data(t->data.chain)) traced.push_back(d.xbeg);
    if (chainhead != nullptr) {
      for (const chaindata& d : ring_data(chainhead)) left.push_back(d.xbeg);
    }
    EXPECT_EQ(traced, c.traced);
    EXPECT_EQ(left, c.left);
    dispose_chain(chainhead);
    dispose_all();
  }
}

// An open path whose second line differs in colour or layer from the first.
TEST_F(ChainsTest, MakeChainKeepsToTheLayerOrColourOfItsHead) {
  struct Case {
    const char* caption;
    bool ignorelayer;
    int color, layer;  // of the second line
    std::size_t elements;
  };
  const Case cases[] = {
      {"ignoring layers: another colour when nothing else goes on", true, kMark2, 2, 2},
      {"by layer: another layer never", false, kCut, 2, 1},
      {"by layer: another colour on the same layer", false, kMark2, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    set_filter_options(false, c.ignorelayer);
    loose({line(0, 0, 10, 0)});
    loose({line(20, 0, 10, 0)}, c.color, c.layer);
    textptr t = trace();
    EXPECT_EQ(ring_data(t->data.chain).size(), c.elements);
    dispose_chain(chainhead);
    dispose_all();
  }
  // Where its own colour goes on too, the trace keeps to it.
  set_filter_options(false, true);
  loose({line(0, 0, 10, 0)});
  loose({line(10, 0, 10, 10)}, kMark2, 2);
  loose({line(10, 0, 20, 0)});
  textptr t = trace();
  const std::vector<chaindata> v = ring_data(t->data.chain);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[1].xend, 20);
}

TEST_F(ChainsTest, AnalyzechainLeavesMarkingPathsOpen) {
  struct Case {
    const char* caption;
    bool ignorelayer;
    int color, layer;
    int ctype;
  };
  const Case cases[] = {
      {"cut colour", true, kCut, 1, ptclosed},
      {"mark 1 by colour", true, kMark1, 2, ptopen},
      {"mark 2 by colour", true, kMark2, 2, ptopen},
      {"scrap line by colour", true, kScrapLine, 2, ptopen},
      {"mark 1 colour on the mark layer", false, kMark1, 1, ptopen},
      {"mark 1 colour on another layer", false, kMark1, 2, ptclosed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    set_filter_options(false, c.ignorelayer);
    loose(rectangle(0, 0, 10, 10), c.color, c.layer);
    EXPECT_EQ(trace()->ctype, c.ctype);
    dispose_all();
  }
}

TEST_F(ChainsTest, AnalyzechainNeedsAFullCircleForOneElement) {
  textptr t = contour_of({arc(0, 0, 5, 0, 0, CW)}, ptdefault);
  analyzechain(t);
  EXPECT_EQ(t->ctype, ptclosed);
  t = contour_of({line(3, 3, 3, 3)}, ptdefault);
  analyzechain(t);
  EXPECT_EQ(t->ctype, ptopen);
  t = contour_of({}, ptdefault);
  analyzechain(t);
  EXPECT_EQ(t->ctype, ptopen);
}

// One contour traced by the rule alone, every step asking at the tail's end and then at the
// head's start, with nothing remembered from one step to the next: what make_chain must give,
// however few look-ups it makes.
namespace {
textptr trace_by_the_rule() {
  textdata start;
  start.chxbeg = start.chxend = chainhead->data.xbeg;
  start.chybeg = start.chyend = chainhead->data.ybeg;
  add_text_ptr(texthead, start);
  const textptr t = texthead;
  chainptr c = chainhead;
  grow_detail_box(t, c->data);
  const chaindata first_data = c->data;
  move_element(chainhead, c, t->data.chain);
  if (t->data.chain == nullptr) {
    finish_detail_data(t, first_data);
    return t;
  }
  const chainptr first = t->data.chain;
  if (!get_next_element(first->data.xend, first->data.yend, first->data.layernr, first->data.color, c)) {
    swap_element(first);
  }
  while (chainhead != nullptr) {
    const chainptr head = t->data.chain;
    const chainptr tail = head->prev;
    const int layer = head->data.layernr;
    const int color = head->data.color;
    if (get_next_element(tail->data.xend, tail->data.yend, layer, color, c)) {
      grow_detail_box(t, c->data);
      move_element(chainhead, c, t->data.chain);
      continue;
    }
    if (!get_next_element(head->data.xbeg, head->data.ybeg, layer, color, c)) break;
    swap_element(c);
    grow_detail_box(t, c->data);
    move_element(chainhead, c, t->data.chain);
    if (t->data.chain->prev != tail) t->data.chain = t->data.chain->prev;
  }
  finish_detail_data(t, t->data.chain->prev->data);
  analyzechain(t);
  return t;
}
}  // namespace

// Tracing through the end-point index gives exactly what the rule alone gives over a scan of the
// whole loose ring, reversals included. Drawings of near-touching elements on a coarse grid, many
// of them meeting at the same points (ends a tolerance apart and exactly at it among them), in
// three colours and two layers; the grid laid out at several spreads, so that the index's cells
// (four tolerances wide) span from one cell to nearly the whole cell range, on both sides of the
// origin, and its sort by cell takes from no pass to the most.
TEST_F(ChainsTest, IndexedTracingAgreesWithTheRingScan) {
  struct Spread {
    const char* caption;
    double step;    // grid spacing
    double origin;  // of the grid's first point, on both axes
  };
  const Spread spreads[] = {
      {"one cell", 0.0, 0.2},
      {"neighbouring cells", 3.0, 0.0},
      {"thousands of cells", 500.0, -1250.0},
      {"a million cells a side, below the origin", 1.0e5, -3.0e5},
      {"far apart, near the edge of the cell range", 3.0e7, -9.0e7},
  };
  for (const Spread& spread : spreads) {
    SCOPED_TRACE(spread.caption);
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> grid(0, 5);
    std::uniform_int_distribution<int> jitter(-2, 2);
    std::uniform_int_distribution<int> pick(0, 11);
    auto point = [&](double& x, double& y) {
      // Mostly a few hundredths off the grid point, now and then a whole tolerance.
      const double off = rng() % 8 == 0 ? 0.05 : 0.04;
      x = spread.origin + grid(rng) * spread.step + jitter(rng) * off;
      y = spread.origin + grid(rng) * spread.step + jitter(rng) * off;
    };
    std::vector<chaindata> drawing;
    for (int i = 0; i < 600; ++i) {
      double x1, y1, x2, y2;
      point(x1, y1);
      point(x2, y2);
      const int k = pick(rng);
      chaindata d = k < 9 ? line(x1, y1, x2, y2) : arc(x1, y1, 1.5, 90.0 * k, 90.0 * k + 180, k % 2 ? CW : CCW);
      d.color = k % 3 == 0 ? kMark1 : kCut;
      d.layernr = 1 + k % 2;
      drawing.push_back(d);
    }

    for (bool ignorelayer : {true, false}) {
      SCOPED_TRACE(ignorelayer ? "ignore layer" : "by layer");
      std::vector<std::vector<chaindata>> results[2];
      std::vector<int> kinds[2];
      for (bool indexed : {false, true}) {
        internal::use_start_index = indexed;
        set_filter_options(false, ignorelayer);
        chaincnt = 0;
        for (const chaindata& d : drawing) add_element2(chainhead, d);
        int steps = 0;
        while (chainhead != nullptr) {
          textptr t = indexed ? trace() : trace_by_the_rule();
          results[indexed].push_back(ring_data(t->data.chain));
          kinds[indexed].push_back(t->ctype);
          if (++steps % 10 == 0) {
            ASSERT_TRUE(internal::index_consistent());
          }
        }
        dispose_all();
      }
      internal::use_start_index = true;
      ASSERT_EQ(results[0].size(), results[1].size());
      EXPECT_EQ(kinds[0], kinds[1]);
      for (std::size_t i = 0; i < results[0].size(); ++i) {
        ASSERT_EQ(results[0][i].size(), results[1][i].size()) << "contour " << i;
        for (std::size_t j = 0; j < results[0][i].size(); ++j) {
          const chaindata& a = results[0][i][j];
          const chaindata& b = results[1][i][j];
          EXPECT_TRUE(a.xbeg == b.xbeg && a.ybeg == b.ybeg && a.xend == b.xend && a.yend == b.yend &&
                      a.dir == b.dir && a.bang == b.bang && a.chaincnt == b.chaincnt)
              << "contour " << i << " element " << j;
        }
      }
    }
  }
}

#ifndef KES_PLAIN_ALLOC
// A drawing traced to its last loose element leaves the index nothing to hold: its tables (a
// large drawing's take megabytes) go back to the kept huge pages at once, for what is made next,
// and the next drawing's index is built afresh and traces as the first did.
TEST_F(ChainsTest, TracingTheLastLooseElementGivesTheIndexTablesBack) {
  constexpr int kSide = 100;  // 10,000 squares: tables of more than a huge page
  auto squares = [] {
    for (int i = 0; i < kSide; ++i) {
      for (int j = 0; j < kSide; ++j) {
        const double x = 3.0 * i, y = 3.0 * j;
        // Every other side reversed, in shuffled order along the ring.
        loose({line(x, y, x + 1, y), line(x + 1, y + 1, x, y + 1), line(x + 1, y, x + 1, y + 1),
               line(x, y, x, y + 1)});
      }
    }
  };
  for (int drawing = 0; drawing < 2; ++drawing) {
    SCOPED_TRACE(drawing == 0 ? "first drawing" : "the next one");
    squares();
    std::size_t closed = 0, contours = 0;
    while (chainhead != nullptr) {
      const textptr t = trace();
      ++contours;
      closed += t->ctype == ptclosed && ring_data(t->data.chain).size() == 4;
    }
    EXPECT_EQ(contours, std::size_t{kSide} * kSide);
    EXPECT_EQ(closed, contours);
    EXPECT_EQ(internal::index_filed(), 0u);
    // Nothing is left to give back.
    const std::size_t kept = platform::KeptPages().Bytes();
    internal::index_release_tables();
    EXPECT_EQ(platform::KeptPages().Bytes(), kept);
    dispose_all();
  }
  platform::KeptPages().Release();
}
#endif

// ---------------------------------------------------------------------------------------------
// Splitting short rings

TEST_F(ChainsTest, CheckChainSplitsAFullCircleIntoHalves) {
  for (dirtype dir : {CCW, CW}) {
    SCOPED_TRACE(dir == CCW ? "CCW" : "CW");
    textptr t = contour_of({arc(10, 20, 5, 0, 0, dir)});
    const int number = t->data.chain->data.chaincnt;
    check_chain(t->data.chain);
    const std::vector<chaindata> v = ring_data(t->data.chain);
    ASSERT_EQ(v.size(), 2u);
    expect_connected(t->data.chain, true);
    // Second half from the opposite point back to the start, then the first half.
    EXPECT_NEAR(v[0].xbeg, 5, 1e-9);
    EXPECT_NEAR(v[0].ybeg, 20, 1e-9);
    EXPECT_NEAR(v[1].xbeg, 15, 1e-9);
    EXPECT_EQ(v[0].chaincnt, number + 2000);
    EXPECT_GT(v[1].chaincnt, number);
    for (const chaindata& d : v) {
      EXPECT_NEAR(sweep_of(d), 180, 1e-9);
      EXPECT_EQ(d.dir, dir);
      testing_dxf::expect_sound(d);
    }
    // Each half's box is its own.
    EXPECT_NEAR(v[0].ymax - v[0].ymin, 5, 1e-9);
    EXPECT_NEAR(v[1].ymax - v[1].ymin, 5, 1e-9);
    dispose_all();
  }
}

TEST_F(ChainsTest, CheckChainSplitsTheFirstOfTwoElements) {
  // A half disc: a line along the diameter and a half circle back.
  textptr t = contour_of({line(-10, 0, 10, 0), arc(0, 0, 10, 0, 180, CCW)});
  check_chain(t->data.chain);
  const std::vector<chaindata> v = ring_data(t->data.chain);
  ASSERT_EQ(v.size(), 3u);
  expect_connected(t->data.chain, true);
  EXPECT_DOUBLE_EQ(v[0].xbeg, 0);  // second half of the line
  EXPECT_DOUBLE_EQ(v[0].xmin, 0);
  EXPECT_EQ(v[1].radius, 10);      // the arc
  EXPECT_DOUBLE_EQ(v[2].xend, 0);  // first half of the line

  // An arc first: split at half its sweep, in its own direction.
  t = contour_of({arc(0, 0, 10, 0, 90, CW), line(0, 10, 10, 0)});
  check_chain(t->data.chain);
  const std::vector<chaindata> w = ring_data(t->data.chain);
  ASSERT_EQ(w.size(), 3u);
  expect_connected(t->data.chain, true);
  EXPECT_NEAR(get_angle(w[0].xbeg, w[0].ybeg), 225, 1e-9);  // 0 turned clockwise by 135
  EXPECT_NEAR(sweep_of(w[0]), 135, 1e-9);
  EXPECT_NEAR(sweep_of(w[2]), 135, 1e-9);

  // Three elements are left alone.
  t = contour_of(rectangle(0, 0, 5, 5));
  t->data.chain = t->data.chain->next;  // any element may be the head
  check_chain(t->data.chain);
  EXPECT_EQ(ring_data(t->data.chain).size(), 4u);
  check_chain(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Reversal and orientation

TEST_F(ChainsTest, FlipCwCcwReversesFromTheOldEnd) {
  textptr t = contour_of(rectangle(0, 0, 10, 20));
  add_element2(t->data.orgchain, line(0, 0, 1, 1));
  add_element2(t->data.orgchain, line(1, 1, 2, 0));
  const std::vector<chaindata> before = ring_data(t->data.chain);
  t->data.xli = 0;
  t->data.yli = 5;
  t->data.xlo = 0;
  t->data.ylo = 7;
  t->leadinstartx = -10;
  t->leadoutendx = -12;
  t->loptr = t->data.chain;
  t->cw = true;
  flip_cw_ccw(t);
  const std::vector<chaindata> after = ring_data(t->data.chain);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    const chaindata& old = before[before.size() - 1 - i];
    EXPECT_EQ(after[i].xbeg, old.xend);
    EXPECT_EQ(after[i].ybeg, old.yend);
    EXPECT_EQ(after[i].xend, old.xbeg);
    EXPECT_EQ(after[i].yend, old.ybeg);
    EXPECT_DOUBLE_EQ(after[i].bang, add_ang(old.bang, 180));
  }
  expect_connected(t->data.chain, true);
  EXPECT_FALSE(t->cw);
  EXPECT_EQ(t->data.xli, 0);
  EXPECT_EQ(t->data.yli, 7);
  EXPECT_EQ(t->data.ylo, 5);
  EXPECT_EQ(t->leadinstartx, -12);
  EXPECT_EQ(t->leadoutendx, -10);
  // The lead-out element is one of the new ring and holds the lead-out point.
  ASSERT_NE(t->loptr, nullptr);
  EXPECT_EQ(t->loptr, closest_entity(0, 5, t->data.chain));
  const std::vector<chaindata> org = ring_data(t->data.orgchain);
  ASSERT_EQ(org.size(), 2u);
  EXPECT_EQ(org[0].xbeg, 2);
  EXPECT_EQ(org[1].xend, 0);
}

TEST(IsCw, ShoelaceSign) {
  struct Case {
    const char* caption;
    TPolygon2D poly;
    bool cw;
  };
  const Case cases[] = {
      {"clockwise square", {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}, true},
      {"counter-clockwise square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}, false},
      {"three collinear points", {{0, 0}, {1, 1}, {2, 2}}, true},
      {"no points", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(is_cw(c.poly), c.cw);
  }
}

TEST_F(ChainsTest, SetCwCcwTurnsOutlinesClockwiseAndHolesAndPlatesCounterClockwise) {
  struct Case {
    const char* caption;
    int ctype;
    processtype process;
    bool drawnccw;
    bool flipped;
  };
  const Case cases[] = {
      {"outline drawn clockwise", ptoutside, cut, false, false},
      {"outline drawn counter-clockwise", ptoutside, cut, true, true},
      {"hole drawn clockwise", ptinside, cut, false, true},
      {"hole drawn counter-clockwise", ptinside, cut, true, false},
      {"plate drawn clockwise", ptclosed, plate, false, true},
      {"plate drawn counter-clockwise", ptclosed, plate, true, false},
      {"marking left alone", ptoutside, mark1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    textptr t = contour_of(rectangle(0, 0, 10, 10, 0, c.drawnccw), c.ctype, c.process);
    const chaindata first = t->data.chain->data;
    set_cw_ccw();
    // A reversed ring starts with its old last element turned round.
    const chaindata& now = t->data.chain->data;
    const bool flipped = !(now.xend == first.xend && now.yend == first.yend);
    EXPECT_EQ(flipped, c.flipped);
    EXPECT_EQ(is_cw(border_of(t->data.chain)), c.process == mark1 ? !c.drawnccw : c.ctype == ptoutside);
    if (c.process == cut || c.process == plate) {
      EXPECT_EQ(t->cw, !c.drawnccw != c.flipped);
    }
    dispose_all();
  }
}

// ---------------------------------------------------------------------------------------------
// Nesting

TEST_F(ChainsTest, MatchInsideOutsideNestsByParity) {
  textptr part = contour_of(rectangle(0, 0, 100, 100));
  textptr hole = contour_of(rectangle(20, 20, 60, 60, 0, true));
  textptr inner = contour_of({arc(50, 50, 10, 0, 0, CW)});
  textptr innerhole = contour_of(rectangle(47, 47, 6, 6, 0, true));
  textptr mark = contour_of({line(5, 5, 15, 5)}, ptopen, mark1);
  textptr beside = contour_of(rectangle(200, 0, 10, 10));
  match_inside_outside();
  EXPECT_EQ(part->ctype, ptoutside);
  EXPECT_EQ(hole->ctype, ptinside);
  EXPECT_EQ(inner->ctype, ptoutside);
  EXPECT_EQ(innerhole->ctype, ptinside);
  EXPECT_EQ(mark->ctype, ptopen);
  EXPECT_EQ(beside->ctype, ptoutside);
  EXPECT_EQ(part->parent, nullptr);
  EXPECT_EQ(hole->parent, part);
  EXPECT_EQ(inner->parent, hole);
  EXPECT_EQ(innerhole->parent, inner);
  EXPECT_EQ(mark->parent, part);  // an open path inside a part belongs to it
  EXPECT_EQ(beside->parent, nullptr);

  // Classified contours keep their kind when run again, parents are found afresh.
  hole->parent = beside;
  match_inside_outside();
  EXPECT_EQ(hole->parent, part);
  EXPECT_EQ(hole->ctype, ptinside);
}

// A hole is cut only as its part's: one left without a part got no cut number and was silently
// not cut (issue 55, where the part's bump border had turned across the part). A contour once
// classed a hole whose test point no border holds takes the narrowest part outline whose box
// holds its own.
TEST_F(ChainsTest, MatchInsideOutsideNeverLeavesAHoleWithoutItsPart) {
  struct Case {
    const char* caption;
    TPolygon2D border;  // the part's border as it has gone astray
  };
  const Case cases[] = {
      {"a border with a loop about the hole",
       {{0, 0}, {0, 100}, {100, 100}, {100, 60}, {40, 60}, {40, 40}, {100, 40}, {100, 0}, {0, 0}}},
      {"no border", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    textptr part = contour_of(rectangle(0, 0, 100, 100));
    textptr hole = contour_of({arc(70, 50, 5, 0, 0, CCW)});
    textptr beside = contour_of(rectangle(150, 0, 100, 100));
    match_inside_outside();
    ASSERT_EQ(hole->parent, part);
    ASSERT_EQ(hole->ctype, ptinside);
    part->border = c.border;
    match_inside_outside();
    EXPECT_EQ(hole->parent, part);
    EXPECT_EQ(hole->ctype, ptinside);
    EXPECT_EQ(beside->parent, nullptr);
    dispose_all();
  }
}

TEST_F(ChainsTest, MatchInsideOutsideTakesTheNarrowestEnclosingContour) {
  // Nested candidates: the narrowest in x wins.
  textptr big = contour_of(rectangle(0, 0, 100, 100));
  textptr middle = contour_of(rectangle(10, 10, 50, 80, 0, true));
  textptr small = contour_of(rectangle(20, 20, 20, 20));
  textptr dot = contour_of({arc(30, 30, 2, 0, 0, CCW)});
  match_inside_outside();
  EXPECT_EQ(dot->parent, small);
  EXPECT_EQ(small->parent, middle);
  EXPECT_EQ(middle->parent, big);
  EXPECT_EQ(dot->ctype, ptinside);
}

// Contours that cross each other can each hold the other's test point; their parents then run
// in a circle that the parity passes never decide, and they used to stay closed: no cut number,
// silently not cut (issue 18). The widest of such a circle takes the narrowest contour about it
// outside the circle, and the parity goes on from there.
TEST_F(ChainsTest, MatchInsideOutsideClassifiesContoursThatCrossEachOther) {
  {
    SCOPED_TRACE("two circles, each starting inside the other");
    textptr narrow = contour_of({arc(0, 0, 10, 0, 0, CCW)});
    textptr wide = contour_of({arc(12, 0, 15, 180, 180, CCW)});
    match_inside_outside();
    EXPECT_EQ(wide->parent, nullptr);
    EXPECT_EQ(wide->ctype, ptoutside);
    EXPECT_EQ(narrow->parent, wide);
    EXPECT_EQ(narrow->ctype, ptinside);
    dispose_all();
  }
  {
    // As in a drawing of tool paths laid over each other: in a plate, a diamond crossing a
    // circle crossing a larger diamond, and a small circle in the middle waiting on them.
    SCOPED_TRACE("a circle of three in a part");
    auto diamond = [](double r) {
      return std::vector<chaindata>{line(-r, 0, 0, r), line(0, r, r, 0), line(r, 0, 0, -r), line(0, -r, -r, 0)};
    };
    textptr part = contour_of(rectangle(-50, -50, 100, 100));
    textptr small = contour_of(diamond(29.7));
    textptr circle = contour_of({arc(0, 0, 25.5, 0, 0, CCW)});
    textptr large = contour_of(diamond(33.9));
    textptr middle = contour_of({arc(0, 0, 5, 0, 0, CCW)});
    match_inside_outside();
    for (textptr t = texthead; t != nullptr; t = t->next) EXPECT_NE(t->ctype, ptclosed);
    EXPECT_EQ(part->ctype, ptoutside);
    // The small diamond and the circle hold each other; broken at the small diamond, which then
    // lies in the large one, which lies in the circle: broken again at the large diamond, the
    // widest, which lies in the part.
    EXPECT_EQ(large->parent, part);
    EXPECT_EQ(large->ctype, ptinside);
    EXPECT_EQ(small->parent, large);
    EXPECT_EQ(small->ctype, ptoutside);
    EXPECT_EQ(circle->parent, small);
    EXPECT_EQ(circle->ctype, ptinside);
    EXPECT_EQ(middle->parent, circle);
    EXPECT_EQ(middle->ctype, ptoutside);
    dispose_all();
  }
}

TEST_F(ChainsTest, MatchInsideOutsideNeverNestsInPlatesOrPrePierceShapes) {
  textptr sheet = contour_of(rectangle(0, 0, 1000, 500), ptclosed, plate);
  textptr part = contour_of(rectangle(100, 100, 50, 50));
  textptr owner = contour_of(rectangle(300, 100, 50, 50));
  textptr pierce = contour_of({arc(120, 120, 3, 0, 0, CW)}, ptoutside);
  pierce->lead.edit().prepierce = true;
  pierce->parent = owner;
  match_inside_outside();
  // A plate is no parent: parts on it are outlines of their own; it stays closed.
  EXPECT_EQ(part->parent, nullptr);
  EXPECT_EQ(part->ctype, ptoutside);
  EXPECT_EQ(sheet->parent, nullptr);
  EXPECT_EQ(sheet->ctype, ptclosed);
  // A pre-pierce shape keeps the contour it serves, and is nobody's parent.
  EXPECT_EQ(pierce->parent, owner);
  EXPECT_EQ(owner->parent, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Measurements

TEST_F(ChainsTest, CalcareaFindsTheSmallestRectangleOverWholeDegrees) {
  struct Case {
    const char* caption;
    double w, h, angle;
    double areaminx, areaminy, areaminangle;
  };
  const Case cases[] = {
      // Turned by 60 more it lies flat: the first of the equal minima.
      {"10 x 30 at 30 degrees", 10, 30, 30, 30, 10, 60},
      {"30 x 10 upright", 30, 10, 0, 30, 10, 0},
      // The smallest box is found with the long side upright: the sides swap and the angle turns.
      {"10 x 30 upright", 10, 30, 0, 30, 10, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    textptr t = contour_of(rectangle(5, 5, c.w, c.h, c.angle), ptoutside);
    calcarea();
    getminwidth();
    EXPECT_NEAR(t->area, c.w * c.h, 1e-9);
    EXPECT_NEAR(t->areamin, 300, 1e-9);
    EXPECT_NEAR(t->areaminx, c.areaminx, 1e-9);
    EXPECT_NEAR(t->areaminy, c.areaminy, 1e-9);
    EXPECT_NEAR(t->areaminangle, c.areaminangle, 1e-9);
    EXPECT_GT(t->areamax, 300);
    EXPECT_NEAR(t->minwidth, 10, 1e-9);
    dispose_all();
  }
}

TEST_F(ChainsTest, MeasurementsOfContoursWithoutBorder) {
  textptr hole = contour_of(rectangle(0, 0, 10, 10), ptinside);
  textptr empty = contour_of({}, ptoutside);
  hole->areamin = -1;
  calcarea();
  getminwidth();
  EXPECT_NEAR(hole->area, 100, 1e-9);
  EXPECT_EQ(hole->areamin, -1);  // only part outlines get the rectangle
  EXPECT_EQ(empty->area, 0);
  EXPECT_EQ(empty->areamin, 0);
  EXPECT_EQ(empty->minwidth, maxfloat);
}

// ---------------------------------------------------------------------------------------------
// Real drawings

namespace {

class RealDrawingChains : public testing_dxf::DxfModel {
 protected:
  void TearDown() override {
    dispose_all();
    window().set_checked(WinCheck::RemoveDuplicates, false);
    window().set_checked(WinCheck::IgnoreLayer, false);
    internal::use_start_index = true;
    testing_dxf::DxfModel::TearDown();
  }

  // Reads the drawing and builds, nests and counts its contours; every ring is checked.
  static Counts contours_of(const char* file, bool removeduplicates) {
    testing_dxf::reset_model();
    window().set_checked(WinCheck::RemoveDuplicates, removeduplicates);
    window().set_checked(WinCheck::IgnoreLayer, true);
    EXPECT_TRUE(read_drawing(shared_drawing(file), false));
    const int loaded = entiticnt;
    int splits = 0;
    build_contours();
    int traced = 0;
    for (textptr t = texthead; t != nullptr; t = t->next) {
      const std::size_t n = ring_data(t->data.chain).size();
      traced += static_cast<int>(n);
      if (t->ctype == ptclosed && n <= 3) ++splits;  // rings of one or two elements got split
      expect_connected(t->data.chain, t->ctype == ptclosed);
    }
    EXPECT_EQ(chainhead, nullptr);
    EXPECT_EQ(traced, loaded + splits);
    makeborders();
    match_inside_outside();
    return count_contours();
  }

  // The kind, box (from the drawing's lower-left corner) and element count of every contour,
  // sorted.
  static std::vector<std::tuple<int, double, double, double, double, std::size_t>> shapes() {
    std::vector<std::tuple<int, double, double, double, double, std::size_t>> out;
    double x0, y0, x1, y1;
    getminmaxcontour(x0, y0, x1, y1);
    for (textptr t = texthead; t != nullptr; t = t->next) {
      out.emplace_back(t->ctype, t->minx - x0, t->miny - y0, t->maxx - x0, t->maxy - y0,
                       ring_data(t->data.chain).size());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};

}  // namespace

TEST_F(RealDrawingChains, DrawingsTraceIntoTheContoursTheyShow) {
  struct Case {
    const char* file;
    Counts counts;  // outlines, holes, open, other
  };
  const Case cases[] = {
      // A plate with two round notches, and a circle drawn beside it (not in it).
      {"1.dxf", {2, 0, 0, 0}},
      // A slotted plate with a square and four round holes.
      {"132_R14.dxf", {1, 5, 0, 0}},
      {"132_2000.dxf", {1, 5, 0, 0}},
      {"DXF_132_-.dxf", {1, 5, 0, 0}},
      {"1997_simplified.dxf", {4, 2, 0, 0}},
      {"fc_mounting_R12.dxf", {8, 0, 0, 0}},
      {"forms.dxf", {22, 16, 0, 0}},  // 33 closed polylines and 5 circles
      {"FLH-001.dxf", {1, 2, 0, 0}},
      {"SchlittenBack.dxf", {1, 0, 0, 0}},
      {"R12_with_trash_beyond_EOF.dxf", {1, 0, 0, 0}},
      // A plate with a ring and spoked cut-outs; a few of its lines are drawn with gaps.
      {"Stir_1.dxf", {1, 9, 4, 0}},
      // Every closed polyline is narrower than 10 x precision.
      {"POLI-ALL210_12.DXF", {0, 0, 30, 0}},
      // Drawn in the two marking colours.
      {"AC1003_LINE_Example.dxf", {0, 0, 2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(contours_of(c.file, false), c.counts);
    dispose_all();
  }
}

// The third version is drawn turned by a right angle: kinds, element counts and box sides agree.
TEST_F(RealDrawingChains, VersionsOfOneDrawingGiveTheSameContours) {
  auto sizes = [] {
    std::vector<std::tuple<int, std::size_t, long, long>> out;
    for (textptr t = texthead; t != nullptr; t = t->next) {
      const long w = std::lround((t->maxx - t->minx) * 1000);
      const long h = std::lround((t->maxy - t->miny) * 1000);
      out.emplace_back(t->ctype, ring_data(t->data.chain).size(), std::min(w, h), std::max(w, h));
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  contours_of("132_R14.dxf", false);
  const auto r14 = sizes();
  dispose_all();
  for (const char* file : {"132_2000.dxf", "DXF_132_-.dxf"}) {
    SCOPED_TRACE(file);
    contours_of(file, false);
    EXPECT_EQ(sizes(), r14);
    dispose_all();
  }
  // The first two are the same drawing in place.
  contours_of("132_2000.dxf", false);
  const auto in2000 = shapes();
  dispose_all();
  contours_of("132_R14.dxf", false);
  EXPECT_EQ(shapes(), in2000);
}

TEST_F(RealDrawingChains, DoubledLinesGiveTheSameContoursWithRemoveDuplicates) {
  contours_of("1997_simplified.dxf", true);
  const auto single = shapes();
  dispose_all();
  EXPECT_EQ(contours_of("1997_simplified_doppelte_linien.dxf", true), (Counts{4, 2, 0, 0}));
  EXPECT_EQ(shapes(), single);
}

TEST_F(RealDrawingChains, IndexAndScanTraceTheSameContours) {
  for (const char* file : {"pumpenteile.dxf", "DEMO.DXF", "1997_simplified_doppelte_linien.dxf", "Stir_1.dxf"}) {
    SCOPED_TRACE(file);
    std::vector<std::vector<chaindata>> rings[2];
    for (bool indexed : {false, true}) {
      internal::use_start_index = indexed;
      testing_dxf::reset_model();
      window().set_checked(WinCheck::IgnoreLayer, true);
      ASSERT_TRUE(read_drawing(shared_drawing(file), false));
      build_contours();
      for (textptr t = texthead; t != nullptr; t = t->next) rings[indexed].push_back(ring_data(t->data.chain));
      dispose_all();
    }
    ASSERT_EQ(rings[0].size(), rings[1].size());
    for (std::size_t i = 0; i < rings[0].size(); ++i) {
      ASSERT_EQ(rings[0][i].size(), rings[1][i].size());
      for (std::size_t j = 0; j < rings[0][i].size(); ++j) {
        EXPECT_EQ(rings[0][i][j].xbeg, rings[1][i][j].xbeg);
        EXPECT_EQ(rings[0][i][j].ybeg, rings[1][i][j].ybeg);
        EXPECT_EQ(rings[0][i][j].chaincnt, rings[1][i][j].chaincnt);
      }
    }
  }
}

// The grid that narrows the parent search finds what the scan over every pair finds: on every
// real drawing and on a soup of generated parts (scattered, in a frame about them all, which
// lies in every cell of the grid).
TEST_F(RealDrawingChains, NestingFindsTheParentsOfThePlainScan) {
  for (const char* file : {"1.dxf", "132_2000.dxf", "132_R14.dxf", "1997_simplified.dxf",
                           "1997_simplified_doppelte_linien.dxf", "1_polylines.dxf", "AC1003_LINE_Example.dxf",
                           "DEMO.DXF", "DXF_132_-.dxf", "FLH-001.dxf", "Leica_Disto_S910.dxf", "POLI-ALL210_12.DXF",
                           "Polylinie.dxf", "R12_with_trash_beyond_EOF.dxf", "SchlittenBack.dxf", "Stir_1.dxf",
                           "circle_radius_le_0.dxf", "fc_mounting_R12.dxf", "forms.dxf", "pumpenteile.dxf",
                           "qcad_test_Elements_zero.dxf"}) {
    SCOPED_TRACE(file);
    contours_of(file, false);
    expect_scanned_parents();
    dispose_all();
  }
  SCOPED_TRACE("generated parts");
  benchjob::setup_model();
  benchjob::fill(benchjob::job(400, true));
  benchjob::build_contours();
  contour_of(rectangle(-10, -10, 10020, 420));
  for (textptr t = texthead; t != nullptr; t = t->next) t->process = cut;
  makeborders();
  match_inside_outside();
  expect_scanned_parents();
}

// The preparation steps on real drawings: outlines end up clockwise and holes counter-clockwise,
// and every closed contour has an area and a width no larger than its box.
TEST_F(RealDrawingChains, OrientationAndMeasuresOfRealDrawings) {
  for (const char* file : {"132_R14.dxf", "forms.dxf", "Stir_1.dxf", "FLH-001.dxf", "pumpenteile.dxf"}) {
    SCOPED_TRACE(file);
    contours_of(file, false);
    set_cw_ccw();
    makeborders();
    calcarea();
    getminwidth();
    for (textptr t = texthead; t != nullptr; t = t->next) {
      if (t->process != cut || (t->ctype != ptoutside && t->ctype != ptinside)) continue;
      EXPECT_EQ(is_cw(t->border), t->ctype == ptoutside);
      EXPECT_EQ(t->cw, t->ctype == ptoutside);
      expect_connected(t->data.chain, true);
      EXPECT_GT(t->area, 0);
      EXPECT_LE(t->minwidth, std::min(t->maxx - t->minx, t->maxy - t->miny) + 1e-9);
      if (t->ctype == ptoutside) {
        EXPECT_LE(t->areamin, (t->maxx - t->minx) * (t->maxy - t->miny) + 1e-6);
        EXPECT_GE(t->areaminx, t->areaminy);
      }
    }
    dispose_all();
  }
}
