// The written programs judged by readers nobody here wrote: LinuxCNC's stand-alone interpreter
// rs274 for the G-code dialects, and a reader of the ISO 6582 (ESSI) word table for the
// word-address dialects it cannot read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "../model/DxfTestSupport.h"
#include "CncFixture.h"
#include "Rs274Support.h"
#include "ChainsFixture.h"
#include "model/KestraneTool_Dxf_internal.h"
#include "platform/Files.h"

namespace kestrane {
namespace {

using testing_cnc::CncJob;
using namespace testing_rs274;

// The job every reader test writes: a part with a hole, a part of arcs and lines, and a scrap
// cut; `corners` gets every element end of the cut contours and `leadins` their lead-in points.
class CncReader : public CncJob {
 protected:
  void build() {
    textptr part = square(100, 100, 100, 2);
    hole(150, 150, 20, 1, part);
    const std::vector<chaindata> slot = {arc(325, 125, 25, 270, 90, CW), line(325, 150, 375, 150),
                                         arc(375, 125, 25, 90, 270, CW), line(375, 100, 325, 100)};
    textptr s = testing_chains_contour(slot, ptoutside);
    s->cutnr = 3;
    s->lead = texthead->next->lead;
    s->lead.edit().path = ptoutside;
    s->data.xli = s->data.xlo = 350.123;
    s->data.yli = s->data.ylo = 150;
    s->data.leadang = 270;
    textptr scrap = testing_chains_contour({line(500.06, 0, 500.06, 300)}, ptopen);
    scrap->process = scrapcut;
    w_.set_checked(WinCheck::UseDynSpeed, true);
    w_.set_checked(WinCheck::Returntoref, true);
    for (textptr t = texthead; t != nullptr; t = t->next) {
      if (t->process != cut) continue;
      t->lead.edit().speed50radius = 22;
      // Corners where a line meets: arcs of one circle that meet at the ring's head are joined
      // into one before writing, so their common end is no corner of the program.
      chainptr c = t->data.chain;
      do {
        if (c->data.dir == NODIR || c->next->data.dir == NODIR) corners.push_back({c->data.xend, c->data.yend});
        c = c->next;
      } while (c != t->data.chain);
      leadins.push_back({t->data.xli, t->data.yli});
    }
  }
  void SetUp() override {
    CncJob::SetUp();
    saved_min_ = minlead;
    saved_lead_ = std::move(leads[1]);
    group_.material = "Steel";
    group_.process = "Plasma 130A";
    group_.thickness = 3.0;
    leads[1] = new leadtype(group_);
    minlead = 1;
  }
  void TearDown() override {
    minlead = saved_min_;
    leads[1] = std::move(saved_lead_);
    platform::DeleteFile(folder_ + "kestrane.csv");
    CncJob::TearDown();
  }
  // Loads the shipped post of the dialect and the shipped technology table as the program
  // would at start-up, for 3 mm steel.
  void use_post(const std::string& name) {
    const std::string resources = std::string(KES_SOURCE_DIR) + "/resources/";
    platform::WriteAllBytes(folder_ + postfile, platform::ReadAllBytes(resources + name));
    platform::WriteAllBytes(folder_ + "kestrane.csv", platform::ReadAllBytes(resources + "kestrane.csv"));
    loadpost();
    platform::DeleteFile(folder_ + postfile);
    ASSERT_EQ(tecfilename, "kestrane.csv");
  }
  // Every corner is reached by a cutting move, every lead-in point twice (in and round again:
  // a lead of no length pierces at the lead-in point, reached by the traverse), and the program
  // ends at home.
  void check_path(const std::vector<std::pair<char, Point>>& moves, double unit, double tolerance) {
    ASSERT_FALSE(moves.empty());
    auto visits = [&](const Point& p, bool traverses) {
      int n = 0;
      for (const auto& [kind, q] : moves)
        if ((traverses || kind != 'T') && std::fabs(q.x * unit - p.x) <= tolerance &&
            std::fabs(q.y * unit - p.y) <= tolerance)
          ++n;
      return n;
    };
    for (const Point& p : corners) EXPECT_GE(visits(p, false), 1) << p.x << " " << p.y;
    for (const Point& p : leadins) {
      EXPECT_GE(visits(p, false), 1) << p.x << " " << p.y;
      EXPECT_GE(visits(p, true), 2) << p.x << " " << p.y;
    }
    EXPECT_EQ(moves.back().first, 'T');
    EXPECT_NEAR(moves.back().second.x, 0.0, 1e-9);
    EXPECT_NEAR(moves.back().second.y, 0.0, 1e-9);
  }

  std::vector<Point> corners, leadins;

 private:
  leadtype group_;
  int saved_min_ = 0;
  leadptr saved_lead_;
};

TEST_F(CncReader, LinuxCncReadsEveryGcodeDialect) {
  const std::string root = rs274_root();
  if (root.empty()) GTEST_SKIP() << "LinuxCNC's rs274 (package linuxcnc-uspace) is not here: run scripts/install-deps.sh";
  const std::vector<std::string> posts = {"kestrane.pst",       "posts/koikeinc.pst",      "posts/Komatsu.pst",
                                          "posts/mvc.pst",      "posts/steeltailor.pst",   "posts/steeltailorII.pst",
                                          "posts/techserv.pst", "posts/wadrabs.pst",       "posts/wadrmark.pst",
                                          "posts/zinser920.pst"};
  for (const std::string& name : posts) {
    SCOPED_TRACE(name);
    dispose_all();
    corners.clear();
    leadins.clear();
    use_post(name);
    build();
    const nctype dialect = machinetype;
    const Canon canon = linuxcnc_reads(root, folder_, write(), dialect);
    EXPECT_EQ(canon.errors, "");
    const double unit = cncresolution(dialect) == 0.1 ? 0.1 : 1.0;  // tenths dialects count tenths
    check_path(canon.moves, unit, cncresolution(dialect));
  }
  if (!HasFailure()) platform::DeleteFile(folder_ + "job.ngc");
}

// Real drawings, their contours built and nested as the open command does, every closed one cut
// from the start of its ring without leads or kerf, holes first: each reader must find every
// element end on a cutting move, within the dialect's resolution, and the program back home.
class CncRealDrawing : public CncReader {
 protected:
  void drawing(const char* file) {
    dispose_all();
    corners.clear();
    leadins.clear();
    testing_dxf::reset_model();
    w_.set_checked(WinCheck::IgnoreLayer, true);
    ASSERT_TRUE(read_drawing(std::string(KES_SHARED_DIR) + "/dxf/" + file, false));
    testing_chains::build_contours();
    makeborders();
    match_inside_outside();
    set_cw_ccw();
    makeborders();
    int n = 1;
    for (int kind : {ptinside, ptoutside}) {
      for (textptr t = texthead; t != nullptr; t = t->next) {
        if (t->process != cut || t->ctype != kind || t->data.chain == nullptr) continue;
        t->cutnr = n++;
        t->lead.edit().path = kind;
        t->lead.edit().defaultspeed = 1500;
        t->lead.edit().speedpct = 100;
        t->lead.edit().litype = leadnone;
        t->lead.edit().lotype = leadnone;
        t->data.xli = t->data.xlo = t->data.chain->data.xbeg;
        t->data.yli = t->data.ylo = t->data.chain->data.ybeg;
        chainptr c = t->data.chain;
        do {
          if (c->data.dir == NODIR || c->next->data.dir == NODIR) corners.push_back({c->data.xend, c->data.yend});
          c = c->next;
        } while (c != t->data.chain);
      }
    }
    ASSERT_GT(n, 2) << "a drawing with no closed contours";
    w_.set_checked(WinCheck::Returntoref, true);
  }
};

constexpr const char* realdrawings[] = {"132_R14.dxf", "Stir_1.dxf", "1.dxf", "pumpenteile.dxf", "forms.dxf"};

TEST_F(CncRealDrawing, LinuxCncFollowsRealDrawings) {
  const std::string root = rs274_root();
  if (root.empty()) GTEST_SKIP() << "LinuxCNC's rs274 (package linuxcnc-uspace) is not here: run scripts/install-deps.sh";
  for (const char* post_file : {"kestrane.pst", "posts/mvc.pst", "posts/techserv.pst", "posts/steeltailor.pst"}) {
    for (const char* file : realdrawings) {
      SCOPED_TRACE(std::string(post_file) + " " + file);
      use_post(post_file);
      drawing(file);
      const nctype dialect = machinetype;
      const Canon canon = linuxcnc_reads(root, folder_, write(), dialect);
      EXPECT_EQ(canon.errors, "");
      check_path(canon.moves, 1.0, cncresolution(dialect));
    }
  }
  if (!HasFailure()) platform::DeleteFile(folder_ + "job.ngc");
}


// A reader of ESSI programs written from the ISO 6582 word table: "%" opens the program, a line
// of digits is a function number (optionally with a signed value, as the feed 39), a line that
// opens with a sign is a move in tenths: +dx+dy a line, +dx+dy+i+j followed by "+" (counter-
// clockwise) or "-" (clockwise) an arc whose centre is given from its start.
struct Essi {
  std::vector<std::pair<char, Point>> moves;
  std::string errors;
  long x = 0, y = 0;  // tenths
};
Essi read_essi(const Lines& program) {
  // Function numbers of the table: 0 and 64 end, 3 and 4 open and close a comment, 5 / 6 rapid
  // on / off, 7 / 8 cutting device on / off, 9 / 10 marker on / off, 39 feed, 81 / 82 absolute /
  // incremental, 83 / 84 inch / metric. Comments are never written, so 3 and 4 are refused too.
  static const std::vector<int> functions = {0, 5, 6, 7, 8, 9, 10, 39, 64, 81, 82, 83, 84};
  Essi e;
  bool rapid = false, cutting = false, started = false, incremental = false;
  for (const std::string& l : program) {
    if (l == "%") {
      started = true;
      continue;
    }
    if (!started || l.empty()) {
      e.errors += "outside the program: '" + l + "'\n";
      continue;
    }
    if (l[0] == '+' || l[0] == '-') {
      std::vector<long> v;
      std::size_t i = 0;
      char sense = 0;
      while (i < l.size()) {
        const char sign = l[i++];
        if (sign != '+' && sign != '-') break;
        std::size_t j = i;
        while (j < l.size() && l[j] >= '0' && l[j] <= '9') ++j;
        if (j == i) {
          sense = sign;  // a sign with no digits closes an arc
          if (j != l.size()) e.errors += "bad move: " + l + "\n";
          break;
        }
        v.push_back((sign == '-' ? -1 : 1) * std::stol(l.substr(i, j - i)));
        i = j;
      }
      if (!incremental) e.errors += "move before the incremental word: " + l + "\n";
      if (v.size() == 2 && sense == 0) {
        if (!rapid && v[0] == 0 && v[1] == 0) e.errors += "a move of no length: " + l + "\n";
        e.x += v[0];
        e.y += v[1];
        e.moves.push_back({rapid ? 'T' : 'F', {e.x * 0.1, e.y * 0.1}});
      } else if (v.size() == 4 && sense != 0) {
        // The end must lie on the circle through the start, within the rounding of three
        // positions to whole tenths.
        const double r1 = std::hypot(static_cast<double>(v[2]), static_cast<double>(v[3]));
        const double r2 = std::hypot(static_cast<double>(v[2] - v[0]), static_cast<double>(v[3] - v[1]));
        if (v[2] == 0 && v[3] == 0) e.errors += "an arc of no radius: " + l + "\n";
        if (std::fabs(r1 - r2) > 1.5) e.errors += "arc end off its circle: " + l + "\n";
        e.x += v[0];
        e.y += v[1];
        e.moves.push_back({'A', {e.x * 0.1, e.y * 0.1}});
      } else {
        e.errors += "bad move: " + l + "\n";
      }
      if (!rapid && !cutting && e.moves.back().first != 'T') e.errors += "feed move with no tool on: " + l + "\n";
      continue;
    }
    std::size_t j = 0;
    while (j < l.size() && l[j] >= '0' && l[j] <= '9') ++j;
    if (j == 0 || (j < l.size() && l[j] != '+' && l[j] != '-')) {
      e.errors += "no word of the table: '" + l + "'\n";
      continue;
    }
    const int f = std::stoi(l.substr(0, j));
    if (std::find(functions.begin(), functions.end(), f) == functions.end()) e.errors += "unknown function: " + l + "\n";
    if ((j < l.size()) != (f == 39)) e.errors += "a value only follows the feed: " + l + "\n";
    if (f == 5) rapid = true;
    if (f == 6) rapid = false;
    if (f == 7 || f == 9) cutting = true;
    if (f == 8 || f == 10) cutting = false;
    if (f == 82) incremental = true;
    if (f == 81) incremental = false;
  }
  return e;
}

TEST_F(CncReader, EssiProgramsReadByTheWordTable) {
  for (const char* name : {"posts/burnyessiinc.pst", "posts/nc500inc.pst"}) {
    SCOPED_TRACE(name);
    dispose_all();
    corners.clear();
    leadins.clear();
    use_post(name);
    build();
    const Essi e = read_essi(write());
    EXPECT_EQ(e.errors, "");
    // The moves add up to the home point exactly: rounding errors do not pile up.
    EXPECT_EQ(e.x, 0);
    EXPECT_EQ(e.y, 0);
    check_path(e.moves, 1.0, 0.1);
  }
}

TEST_F(CncRealDrawing, EssiReaderFollowsRealDrawings) {
  for (const char* file : realdrawings) {
    SCOPED_TRACE(file);
    use_post("posts/burnyessiinc.pst");
    drawing(file);
    const Essi e = read_essi(write());
    EXPECT_EQ(e.errors, "");
    EXPECT_EQ(e.x, 0);
    EXPECT_EQ(e.y, 0);
    check_path(e.moves, 1.0, 0.1);
  }
}

// A real drawing through the whole preparation (nesting, leads, kerf, lead placement, cut order)
// and into the program files: both readers follow it to the end and back home, through the
// lead-in point of every numbered contour.
class CncPreparedDrawing : public CncReader {
 protected:
  void prepare(const char* file) {
    dispose_all();
    corners.clear();
    leadins.clear();
    testing_dxf::reset_model();
    w_.set_checked(WinCheck::IgnoreLayer, true);
    w_.set_checked(WinCheck::Returntoref, true);
    w_.items(WinCombo::Material).Clear();
    w_.items(WinCombo::Material).Add("Steel");
    w_.set_item_index(WinCombo::Material, 0);
    w_.items(WinCombo::Process).Clear();
    w_.items(WinCombo::Process).Add("Plasma 130A");
    w_.set_item_index(WinCombo::Process, 0);
    w_.set_text(WinEdit::Thickness, "3");
    leads[1]->defaultspeed = 1500;
    leads[1]->speedpct = 100;
    ASSERT_TRUE(read_drawing(std::string(KES_SHARED_DIR) + "/dxf/" + file, false));
    testing_chains::build_contours();
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    getminmaxcontour(x0, y0, x1, y1);
    platedata = {x1 - x0 + 40, y1 - y0 + 40};
    for (textptr t = texthead; t != nullptr; t = t->next) {
      textptr one = t;
      offset_textptr(one, 20 - x0, 20 - y0);
    }
    makeplate();
    addcutpath();
    int numbered = 0;
    for (textptr t = texthead; t != nullptr; t = t->next) {
      if (t->cutnr == 0) continue;
      ++numbered;
      leadins.push_back({t->data.xli, t->data.yli});
    }
    ASSERT_GT(numbered, 1);
  }
  Lines write_files() {
    makecncfiles(folder_ + "prepared");
    const Lines program = read(folder_ + "prepared.cnc");
    platform::DeleteFile(folder_ + "prepared.cnc");
    return program;
  }
};

// issue 55: a hole narrower than the kerf was written as arcs of no radius, and no controller read
// the program. Every shipped post now gives a program its reader takes whole, the hole left out.
TEST_F(CncPreparedDrawing, AHoleNarrowerThanTheKerfLeavesAProgramEveryDialectReads) {
  const std::string root = rs274_root();
  for (const char* name : {"kestrane.pst", "posts/burnyessiinc.pst", "posts/nc500inc.pst", "posts/koikeinc.pst",
                           "posts/Komatsu.pst", "posts/mvc.pst", "posts/steeltailor.pst", "posts/steeltailorII.pst",
                           "posts/techserv.pst", "posts/wadrabs.pst", "posts/wadrmark.pst", "posts/zinser920.pst"}) {
    SCOPED_TRACE(name);
    use_post(name);
    leads[1]->kerf = 1.8;
    prepare("faults/hole_circle_r0_7.dxf");
    const nctype dialect = machinetype;
    int holes = 0;
    for (textptr t = texthead; t != nullptr; t = t->next) holes += t->ctype == ptinside && kerf_collapsed(t);
    ASSERT_EQ(holes, 1);
    const Lines program = write_files();
    // The torch goes on once, for the part: the hole is not pierced (ESSI word 7; in G-code the
    // first word of the post's cut-on lines).
    if (dialect == burnyessiinc || dialect == nc500inc) {
      EXPECT_EQ(std::count(program.begin(), program.end(), "7"), 1);
      EXPECT_EQ(read_essi(program).errors, "");
      continue;
    }
    const std::string torch = post.outsidecuton.substr(0, post.outsidecuton.find('|'));
    EXPECT_EQ(std::count(program.begin(), program.end(), torch), 1);
    if (root.empty()) continue;
    const Canon canon = linuxcnc_reads(root, folder_, program, dialect);
    EXPECT_EQ(canon.errors, "");
    // The part alone, a rectangle of sharp corners: no arc is cut.
    EXPECT_EQ(std::count_if(canon.moves.begin(), canon.moves.end(), [](const auto& m) { return m.first == 'A'; }), 0);
  }
  if (!HasFailure()) platform::DeleteFile(folder_ + "job.ngc");
}

TEST_F(CncPreparedDrawing, ProgramOfAPreparedDrawingIsReadBack) {
  const std::string root = rs274_root();
  for (const char* file : {"132_R14.dxf", "Stir_1.dxf", "forms.dxf"}) {
    SCOPED_TRACE(file);
    use_post("posts/burnyessiinc.pst");
    prepare(file);
    const Essi e = read_essi(write_files());
    EXPECT_EQ(e.errors, "");
    EXPECT_EQ(e.x, 0);
    EXPECT_EQ(e.y, 0);
    check_path(e.moves, 1.0, 0.1);
    if (root.empty()) continue;
    use_post("kestrane.pst");
    prepare(file);
    const nctype dialect = machinetype;
    const Canon canon = linuxcnc_reads(root, folder_, write_files(), dialect);
    EXPECT_EQ(canon.errors, "");
    check_path(canon.moves, 1.0, cncresolution(dialect));
  }
  if (!HasFailure()) platform::DeleteFile(folder_ + "job.ngc");
}

}  // namespace
}  // namespace kestrane
