// "Remove duplicates" while a drawing is read: the pass at the end of the reading keeps exactly
// what filtering every element as it is added keeps (through the end-point index and through the
// scan of the ring), down to every field of every node, the ring's order and the counters.
#include <gtest/gtest.h>

#include <unistd.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "DxfTestSupport.h"
#include "SharedDrawings.h"
#include "model/KestraneTool_Common.h"
#include "model/KestraneTool_Dxf_internal.h"
#include "model/KestraneTool_Duplicates.h"
#include "model/KestraneTool_Index.h"
#include "model/KestraneTool_internal.h"
#include "model/KestraneWindow.h"

namespace kestrane {
namespace {

// How the duplicates are filtered.
enum class Filter { Batch, EachByIndex, EachByScan };
constexpr Filter kReferences[] = {Filter::EachByIndex, Filter::EachByScan};

const char* name(Filter f) {
  switch (f) {
    case Filter::Batch: return "batch";
    case Filter::EachByIndex: return "each element, index";
    default: return "each element, scan";
  }
}

// Sets the switches for f while it lives, "Remove duplicates" checked.
class Filtering {
 public:
  explicit Filtering(Filter f) {
    internal::batch_duplicates = f == Filter::Batch;
    internal::use_start_index = f != Filter::EachByScan;
    window().set_checked(WinCheck::RemoveDuplicates, true);
  }
  ~Filtering() {
    internal::batch_duplicates = true;
    internal::use_start_index = true;
    window().set_checked(WinCheck::RemoveDuplicates, false);
  }
};

std::string bits(double v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(v)));
  return buf;
}

// Every field of every node of `chainhead` in ring order, and the counters.
std::string dump() {
  std::ostringstream out;
  out << "chaincnt " << chaincnt << " entiticnt " << entiticnt << "\n";
  if (chainhead == nullptr) return out.str();
  chainptr c = chainhead;
  do {
    const chaindata& d = c->data;
    out << d.chaincnt;
    for (double v : {d.xbeg, d.ybeg, d.xend, d.yend, d.xmin, d.xmax, d.ymin, d.ymax, d.xc, d.yc, d.bang, d.eang, d.radius}) {
      out << " " << bits(v);
    }
    out << " " << static_cast<int>(d.dir) << " " << d.color << " " << d.layernr << " " << d.warning << " " << c->used
        << " " << c->selected << "\n";
    c = c->next;
  } while (c != chainhead);
  return out.str();
}

std::string num(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string drawing(const std::string& groups) {
  return "0\nSECTION\n2\nENTITIES\n" + groups + "0\nENDSEC\n0\nEOF\n";
}

std::string line(double x1, double y1, double x2, double y2, const std::string& layer = "0", const std::string& extra = "") {
  return "0\nLINE\n8\n" + layer + "\n" + extra + "10\n" + num(x1) + "\n20\n" + num(y1) + "\n11\n" + num(x2) + "\n21\n" +
         num(y2) + "\n";
}

std::string arc(double xc, double yc, double r, double a1, double a2, const std::string& extra = "") {
  return "0\nARC\n8\n0\n" + extra + "10\n" + num(xc) + "\n20\n" + num(yc) + "\n40\n" + num(r) + "\n50\n" + num(a1) +
         "\n51\n" + num(a2) + "\n";
}

std::string circle(double xc, double yc, double r) {
  return "0\nCIRCLE\n8\n0\n10\n" + num(xc) + "\n20\n" + num(yc) + "\n40\n" + num(r) + "\n";
}

std::string point(double x, double y, const std::string& layer) {
  return "0\nPOINT\n8\n" + layer + "\n10\n" + num(x) + "\n20\n" + num(y) + "\n";
}

// An open LWPOLYLINE of one segment from (x1, y1) to (x2, y2) with the bulge b.
std::string bulged(double x1, double y1, double x2, double y2, double b) {
  return "0\nLWPOLYLINE\n8\n0\n90\n2\n70\n0\n10\n" + num(x1) + "\n20\n" + num(y1) + "\n42\n" + num(b) + "\n10\n" +
         num(x2) + "\n20\n" + num(y2) + "\n";
}

std::string write_temp(const std::string& bytes) {
  static int n = 0;
  std::string path = testing::TempDir() + "kes-dxfdup-" + std::to_string(getpid()) + "-" + std::to_string(++n) + ".dxf";
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

class DxfDuplicates : public testing_dxf::DxfModel {
 protected:
  void TearDown() override {
    testing_dxf::DxfModel::TearDown();
  }
};

// What one reading leaves: the set-up `before` runs on the clean model (it may fill `chainhead`),
// then `path` is read with the duplicates filtered by f.
struct Reading {
  std::string path;
  bool collect_runs = false;
  double precision = 0.1;
  void (*before)() = nullptr;
};

std::string read_with(Filter f, const Reading& r) {
  testing_dxf::reset_model();
  precision = r.precision;
  // An ignored slot: red on layer "IGNORED".
  processcolor[10] = rgbvalue_color(1);
  processlayer[10] = "IGNORED";
  if (r.before != nullptr) r.before();
  Filtering filtering(f);
  EXPECT_TRUE(read_drawing(r.path, r.collect_runs));
  EXPECT_TRUE(internal::index_consistent());
  return dump();
}

void expect_as_each_element(const Reading& r) {
  const std::string batch = read_with(Filter::Batch, r);
  for (Filter f : kReferences) {
    SCOPED_TRACE(name(f));
    EXPECT_EQ(batch, read_with(f, r));
  }
}

// A line of the sheet already in the ring before the drawing is read.
void sheet_line() {
  add_element(chainhead, line_element(0, 0, 10, 0, 0));
}
// The drawing of the fixtures below, read once before.
std::string g_first;
void read_first() { read_drawing(g_first, false); }
// The same, and then a look-up builds the end-point index, which the second reading keeps in step.
void read_first_and_look() {
  read_first();
  std::vector<chainptr> near;
  internal::chainhead_near(0, 0, near);
}

// Drawings with duplicates of every kind the filter knows, and with near misses.
struct Case {
  const char* caption;
  std::string groups;
  bool collect_runs = false;
  void (*before)() = nullptr;
};
std::vector<Case> duplicate_cases() {
  const std::string square = line(0, 0, 10, 0) + line(10, 0, 10, 10) + line(10, 10, 0, 10) + line(0, 10, 0, 0);
  std::string crowd;  // many lines from one point: more pairs than the pass holds
  for (int k = 0; k < 1600; ++k) crowd += line(50, 50, 50 + (k % 40), 60 + k / 40) + (k % 7 == 0 ? line(50, 50, 50 + (k % 40), 60 + k / 40) : "");
  // Pairs across the edges of the pass's cells (four tolerances wide) in all eight directions:
  // the later one of each pair lies beside the cell of the earlier one's start.
  std::string edges;
  for (int dx = -1; dx <= 1; ++dx) {
    for (int dy = -1; dy <= 1; ++dy) {
      const double x = 0.4 + 100.0 * (dx + 1), y = 0.4 + 100.0 * (dy + 1);
      edges += line(x + dx * 0.05, y + dy * 0.05, x + 5, y + 5) + line(x - dx * 0.02, y - dy * 0.02, x + 5, y + 5);
    }
  }
  return {
      {"exact repeats", square + square + line(0, 0, 10, 0)},
      {"lines reversed", square + line(10, 0, 0, 0) + line(0, 10, 10, 10)},
      {"an arc repeated reversed is no duplicate", arc(5, 5, 3, 0, 90) + bulged(5, 8, 8, 5, -0.41421356)},
      {"arcs of opposite sense", bulged(0, 0, 4, 0, 1) + bulged(0, 0, 4, 0, -1) + bulged(0, 0, 4, 0, 1)},
      {"full circles and quarters", circle(5, 5, 2) + circle(5, 5, 2) + arc(5, 5, 2, 0, 360) + arc(5, 5, 2, 90, 180)},
      {"mirrored arcs", arc(5, 5, 3, 30, 150) + arc(-5, 5, 3, 30, 150, "210\n0\n220\n0\n230\n-1\n")},
      {"just inside and just outside the tolerance",
       line(0, 0, 10, 0) + line(0.09, 0, 10, 0.09) + line(0, 0.1, 10, 0) + line(-0.0999, 0.0999, 9.9001, -0.0999) +
           line(0.1000001, 0, 10, 0) + line(10, 0, 0, 0.11)},
      {"across the edges of cells", edges},
      {"a chain where only the middle one is near both",
       line(0, 0, 5, 0) + line(0.06, 0, 5.06, 0) + line(0.12, 0, 5.12, 0) + line(0.18, 0, 5.18, 0)},
      {"points kept only in the marking colours",
       point(1, 1, "0") + point(1, 1, "ZoV_PressLayer") + point(1, 1, "ZoV_PressLayer") + point(1.05, 1, "ZoV_PressLayer")},
      {"an ignored element counts for nothing",
       line(0, 0, 5, 5, "IGNORED", "62\n1\n") + line(0, 0, 5, 5) + line(5, 5, 0, 0, "IGNORED", "62\n1\n") + line(5, 5, 0, 0)},
      {"layers that change the colour", line(0, 0, 5, 5, "ZoV_CutLayer1") + line(0, 0, 5, 5, "sheet") + line(5, 5, 0, 0, "ZoV_PressLayer")},
      {"the sheet before the reading", line(0, 0, 10, 0) + line(10, 0, 0, 0) + square, false, sheet_line},
      {"point runs", square + square + line(0, 0, 5, 0) + line(5, 0, 10, 0), true},
      {"every element crowds one point", crowd},
      {"nothing", ""},
  };
}

TEST_F(DxfDuplicates, BatchKeepsWhatFilteringEachElementKeeps) {
  for (const Case& c : duplicate_cases()) {
    SCOPED_TRACE(c.caption);
    const std::string path = write_temp(drawing(c.groups));
    expect_as_each_element({path, c.collect_runs, 0.1, c.before});
    // Read again on top of itself: every element repeats one in the ring before the reading.
    g_first = path;
    expect_as_each_element({path, c.collect_runs, 0.1, read_first});
    expect_as_each_element({path, c.collect_runs, 0.1, read_first_and_look});
    std::remove(path.c_str());
  }
}

// Every shared drawing, at the benchmark's tolerance and the program's default, element by
// element and in point runs, into an empty ring and on top of its own first reading.
TEST_F(DxfDuplicates, RealDrawingsKeepWhatFilteringEachElementKeeps) {
  const char* files[] = {"1.dxf", "132_R14.dxf", "132_2000.dxf", "DXF_132_-.dxf", "1997_simplified.dxf",
                         "1997_simplified_doppelte_linien.dxf", "1_polylines.dxf", "AC1003_LINE_Example.dxf",
                         "DEMO.DXF", "Leica_Disto_S910.dxf", "Lueftergitter_R14.dxf", "ferrari.dxf",
                         "Polylinie.dxf", "R12_with_trash_beyond_EOF.dxf", "Stir_1.dxf", "circle_radius_le_0.dxf",
                         "fc_mounting_R12.dxf", "pumpenteile.dxf", "qcad_test_Elements_zero.dxf", "FLH-001.dxf",
                         "POLI-ALL210_12.DXF", "SchlittenBack.dxf", "forms.dxf"};
  for (const char* file : files) {
    for (double tolerance : {0.1, 0.001}) {
      for (bool runs : {false, true}) {
        SCOPED_TRACE(std::string(file) + " precision " + num(tolerance) + (runs ? " runs" : ""));
        const std::string path = shared_drawing(file);
        expect_as_each_element({path, runs, tolerance, nullptr});
        g_first = path;
        expect_as_each_element({path, runs, tolerance, read_first});
      }
    }
  }
}

// What a reading with "Remove duplicates" unchecked leaves, counting the elements drawn twice or
// not.
struct Counted {
  std::string ring;
  int drawn_twice = 0;
  int read = 0;  // entiticnt
};
Counted read_unchecked(const Reading& r, bool count) {
  testing_dxf::reset_model();
  precision = r.precision;
  processcolor[10] = rgbvalue_color(1);
  processlayer[10] = "IGNORED";
  if (r.before != nullptr) r.before();
  internal::count_duplicates = count;
  DxfSkipped skipped;
  EXPECT_TRUE(read_drawing(r.path, r.collect_runs, &skipped));
  internal::count_duplicates = true;
  EXPECT_TRUE(internal::index_consistent());
  return {dump(), skipped.drawn_twice, entiticnt};
}

// The count is what the box drops when checked, and counting leaves the ring, its order, every
// node and the counters as a reading without the count leaves them.
void expect_count_of_what_the_box_drops(const Reading& r) {
  const Counted plain = read_unchecked(r, false);
  EXPECT_EQ(plain.drawn_twice, 0);
  const Counted counted = read_unchecked(r, true);
  EXPECT_EQ(counted.ring, plain.ring);
  read_with(Filter::Batch, r);
  EXPECT_EQ(counted.drawn_twice, plain.read - entiticnt);
}

TEST_F(DxfDuplicates, CountWithTheBoxUncheckedIsWhatTheBoxDrops) {
  for (const Case& c : duplicate_cases()) {
    SCOPED_TRACE(c.caption);
    const std::string path = write_temp(drawing(c.groups));
    expect_count_of_what_the_box_drops({path, c.collect_runs, 0.1, c.before});
    g_first = path;
    expect_count_of_what_the_box_drops({path, c.collect_runs, 0.1, read_first});
    std::remove(path.c_str());
  }
  // The shared drawings, the one drawn twice among them.
  for (const char* file : {"1997_simplified.dxf", "1997_simplified_doppelte_linien.dxf", "faults/dup_outline_lines_twice.dxf",
                           "fc_mounting_R12.dxf", "pumpenteile.dxf", "ferrari.dxf", "Stir_1.dxf", "FLH-001.dxf"}) {
    for (bool runs : {false, true}) {
      SCOPED_TRACE(std::string(file) + (runs ? " runs" : ""));
      expect_count_of_what_the_box_drops({shared_drawing(file), runs, 0.1, nullptr});
    }
  }
}

// The count of a few drawings, as a user reads it.
TEST_F(DxfDuplicates, CountsTheCopiesNotTheOriginals) {
  const std::string square = line(0, 0, 10, 0) + line(10, 0, 10, 10) + line(10, 10, 0, 10) + line(0, 10, 0, 0);
  const struct {
    const char* caption;
    std::string groups;
    int drawn_twice;
  } cases[] = {
      {"a clean square", square, 0},
      {"a square drawn twice", square + square, 4},
      {"a square drawn three times", square + square + square, 8},
      {"one side drawn back over", square + line(0, 10, 10, 10), 1},
      {"a circle drawn twice", circle(5, 5, 2) + circle(5, 5, 2), 4},
      {"two lines that only share their ends", line(0, 0, 10, 0) + line(0, 0, 10, 0.5), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    const std::string path = write_temp(drawing(c.groups));
    EXPECT_EQ(read_unchecked({path}, true).drawn_twice, c.drawn_twice);
    std::remove(path.c_str());
  }
}

// The index, left unbuilt by the batch, is built by the next look-up and agrees with the ring.
TEST_F(DxfDuplicates, IndexAfterABatchAnswersAsTheScan) {
  const std::string path = write_temp(drawing(line(0, 0, 10, 0) + line(10, 0, 0, 0) + line(10, 0, 10, 10)));
  precision = 0.1;
  {
    Filtering filtering(Filter::Batch);
    ASSERT_TRUE(read_drawing(path, false));
  }
  std::remove(path.c_str());
  EXPECT_EQ(entiticnt, 2);
  std::vector<chainptr> near;
  internal::chainhead_near(10, 0, near);
  EXPECT_EQ(near.size(), 2u);
  EXPECT_TRUE(internal::index_consistent());
}

// A reading left by an exception part-way: the batch, unwound, filters what was read until then.
TEST_F(DxfDuplicates, BatchLeftByAnExceptionFiltersWhatWasRead) {
  auto add_and_throw = [](Filter f) {
    testing_dxf::reset_model();
    add_element(chainhead, line_element(0, 0, 10, 0, 0));  // in the ring before the reading
    Filtering filtering(f);
    try {
      internal::DuplicateBatch batch;
      for (double x : {0.0, 5.0, 0.05, 5.0, 10.0}) add_line_element(x, 0, 10, 0, 0, 0);
      add_line_element(10, 0, 0, 0, 0, 0);
      throw std::runtime_error("the disk went away");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(internal::index_consistent());
    return dump();
  };
  const std::string batch = add_and_throw(Filter::Batch);
  EXPECT_EQ(batch, add_and_throw(Filter::EachByIndex));
  EXPECT_EQ(batch, add_and_throw(Filter::EachByScan));
}

}  // namespace
}  // namespace kestrane
