// Programs written from real drawings through the whole preparation with the shipped lead table:
// every closed contour is cut once round plus its overcut, its lead-in lies on the scrap side at
// least half the kerf from the contour as drawn, and no lead comes within half the kerf of
// another contour. The programs are read back from their text; the drawn geometry is taken from
// the prepared job before writing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "../model/DxfTestSupport.h"
#include "ChainsFixture.h"
#include "CncFixture.h"
#include "model/KestraneTool_Dxf_internal.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"

namespace kestrane {
namespace {

struct Pt {
  double x, y;
};

// Points along an element, no farther apart than `step`, its start first and its end last.
void element_points(const chaindata& d, double step, std::vector<Pt>& out) {
  if (d.dir == NODIR) {
    const double len = std::hypot(d.xend - d.xbeg, d.yend - d.ybeg);
    const int n = std::max(1, static_cast<int>(std::ceil(len / step)));
    for (int k = 0; k <= n; ++k)
      out.push_back({d.xbeg + (d.xend - d.xbeg) * k / n, d.ybeg + (d.yend - d.ybeg) * k / n});
    return;
  }
  const double a0 = std::atan2(d.ybeg - d.yc, d.xbeg - d.xc);
  const double a1 = std::atan2(d.yend - d.yc, d.xend - d.xc);
  const double turn = 2 * std::numbers::pi;
  double sweep = d.dir == CCW ? std::fmod(a1 - a0 + 2 * turn, turn) : -std::fmod(a0 - a1 + 2 * turn, turn);
  if (std::fabs(sweep) < 1e-9) sweep = d.dir == CCW ? turn : -turn;
  const int n = std::max(2, static_cast<int>(std::ceil(std::fabs(sweep) * d.radius / step)));
  for (int k = 0; k <= n; ++k) {
    const double a = a0 + sweep * k / n;
    out.push_back({d.xc + d.radius * std::cos(a), d.yc + d.radius * std::sin(a)});
  }
}

std::vector<Pt> ring_points(chainptr ring, double step) {
  std::vector<Pt> pts;
  chainptr c = ring;
  do {
    element_points(c->data, step, pts);
    c = c->next;
  } while (c != ring);
  return pts;
}

double point_segment(const Pt& p, const Pt& a, const Pt& b) {
  const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
  const double r = l2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0, 1.0) : 0.0;
  return std::hypot(a.x + r * dx - p.x, a.y + r * dy - p.y);
}

// A closed contour of the prepared job: the drawn ring as a fine polygon, the torch path's ring
// and what the program must do with it.
struct Contour {
  int nr = 0;  // cut number
  int ctype = 0;
  double kerf = 0, overcut = 0, pathlength = 0;
  std::vector<Pt> drawn;  // closed: the last point repeats the first
  double minx = 0, miny = 0, maxx = 0, maxy = 0;
  chainptr path = nullptr;  // the compensated ring, walked by closest_point_on_path

  // Some stretch of the drawn ring lies nearer to p than d. The ring is looked at in runs of
  // points with their boxes, so that runs far from p are passed over.
  bool near(const Pt& p, double d) const {
    for (std::size_t from = 0; from + 1 < drawn.size(); from += kRun) {
      const std::size_t to = std::min(from + kRun, drawn.size() - 1);
      const Box& b = runs[from / kRun];
      if (p.x < b.minx - d || p.x > b.maxx + d || p.y < b.miny - d || p.y > b.maxy + d) continue;
      for (std::size_t k = from + 1; k <= to; ++k)
        if (point_segment(p, drawn[k - 1], drawn[k]) < d) return true;
    }
    return false;
  }
  void index() {
    runs.clear();
    for (std::size_t from = 0; from + 1 < drawn.size(); from += kRun) {
      Box b{drawn[from].x, drawn[from].y, drawn[from].x, drawn[from].y};
      for (std::size_t k = from; k <= std::min(from + kRun, drawn.size() - 1); ++k) {
        b.minx = std::min(b.minx, drawn[k].x);
        b.miny = std::min(b.miny, drawn[k].y);
        b.maxx = std::max(b.maxx, drawn[k].x);
        b.maxy = std::max(b.maxy, drawn[k].y);
      }
      runs.push_back(b);
    }
  }
  struct Box {
    double minx, miny, maxx, maxy;
  };
  static constexpr std::size_t kRun = 32;
  std::vector<Box> runs;
  bool inside(const Pt& p) const {
    bool in = false;
    for (std::size_t i = 0, j = drawn.size() - 1; i < drawn.size(); j = i++) {
      const Pt &a = drawn[i], &b = drawn[j];
      if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
  }
  bool on_path(const Pt& p) const {
    chainptr e = nullptr;
    double x = 0, y = 0;
    closest_point_on_path(p.x, p.y, path, e, x, y);
    return std::hypot(x - p.x, y - p.y) < 0.02;
  }
};

// One torch-on move of a program, with the points along it.
struct Move {
  Pt from, to;
  std::vector<Pt> along;
  double length = 0;
};

// The runs of torch-on moves of a program in the test's G-code post (absolute, arc centres
// relative to the start, torch on M07 and off M08).
std::vector<std::vector<Move>> torch_runs(const std::vector<std::string>& program) {
  std::vector<std::vector<Move>> runs;
  bool on = false;
  Pt at{0, 0};
  for (const std::string& l : program) {
    if (l.starts_with("M07")) {
      on = true;
      runs.emplace_back();
      continue;
    }
    if (l.starts_with("M08")) on = false;
    if (l.size() < 3 || l[0] != 'G' || l[1] != '0' || l[2] > '3') continue;
    auto value = [&](char letter, double fallback) {
      const std::size_t k = l.find(std::string(" ") + letter);
      return k == std::string::npos ? fallback : testing_cnc::number_at(l.substr(k + 2));
    };
    const Pt to{value('X', at.x), value('Y', at.y)};
    if (on && l[2] != '0') {
      Move m{at, to, {}, 0};
      chaindata d;
      d.xbeg = at.x;
      d.ybeg = at.y;
      d.xend = to.x;
      d.yend = to.y;
      if (l[2] != '1') {
        d.xc = at.x + value('I', 0);
        d.yc = at.y + value('J', 0);
        d.radius = std::hypot(at.x - d.xc, at.y - d.yc);
        d.dir = l[2] == '2' ? CW : CCW;
      }
      element_points(d, 0.02, m.along);
      for (std::size_t k = 1; k < m.along.size(); ++k)
        m.length += std::hypot(m.along[k].x - m.along[k - 1].x, m.along[k].y - m.along[k - 1].y);
      runs.back().push_back(m);
    }
    at = to;
  }
  return runs;
}

class DrawingProgram : public testing_cnc::CncJob {
 protected:
  void SetUp() override {
    CncJob::SetUp();
    testing_dxf::reset_model();
    saved_ = {ileadpos, oleadpos, partdist, cutdirection, stripval};
    saved_file_ = {defaultpath, leadfilename};
    precision = 0.01;  // as the program starts
    ileadpos = 90;
    oleadpos = 315;
    partdist = 10;
    cutdirection = rightup;
    stripval = 200;
    w_.set_checked(WinCheck::IgnoreLayer, true);
    defaultpath = platform::ProgramFolder();
    leadfilename = "kestrane.led";
    ASSERT_GT(loadleaddata(), 0) << "the support files are installed by the build";
    defaultpath = folder_;
  }
  void TearDown() override {
    clearleaddata();
    minlead = maxlead = currentlead = 0;
    ileadpos = saved_.ileadpos;
    oleadpos = saved_.oleadpos;
    partdist = saved_.partdist;
    cutdirection = saved_.cutdirection;
    stripval = saved_.stripval;
    defaultpath = saved_file_.first;
    leadfilename = saved_file_.second;
    testing_dxf::reset_model();
    CncJob::TearDown();
  }

  void choose(const std::string& material, const std::string& process, const std::string& thickness) {
    getallmaterialtypes();
    w_.set_item_index(WinCombo::Material, w_.items(WinCombo::Material).IndexOf(material));
    getallprocesstypes(material);
    w_.set_item_index(WinCombo::Process, w_.items(WinCombo::Process).IndexOf(process));
    w_.set_text(WinEdit::Thickness, thickness);
    getleadsminmax();
    ASSERT_TRUE(thickness_process_valid);
  }

  // Reads and traces the drawing as the open command does, puts it on a plate that holds it and
  // prepares it.
  void prepare(const std::string& file) {
    dispose_all();
    dispose_chain(chainhead);
    testing_chains::prepare_shared_drawing(file);
  }

  struct {
    int ileadpos, oleadpos;
    double partdist;
    int cutdirection;
    double stripval;
  } saved_{};
  std::pair<std::string, std::string> saved_file_;
};

// The faults these catch: a hole classed by the corner arc first in its ring was cut over the old
// overcut of 0.5 only (hole_r2_corners); a circle whose class changed with the kerf was cut twice
// round (hole_circle_r6_5); a lead-in snapped to a corner of a narrow hole was pierced in the
// part (hole_slot_16x50); the leads of small discs 7.4 apart ran through the neighbouring disc
// (fc_mounting_R12).
TEST_F(DrawingProgram, EachContourOnceRoundWithLeadsClearOfEveryContour) {
  struct Row {
    const char* drawing;
    const char* material;
    const char* process;
    const char* thickness;
  };
  const Row rows[] = {
      {"faults/hole_r2_corners.dxf", "Steel", "Plasma 130A", "3"},
      {"faults/hole_circle_r6_5.dxf", "Steel", "Plasma 130A", "3"},
      {"faults/hole_slot_16x50.dxf", "Steel", "Plasma 130A", "3"},
      {"fc_mounting_R12.dxf", "Steel", "Plasma 130A", "3"},
      {"fc_mounting_R12.dxf", "Steel", "Oxyfuel", "6"},
      {"Stir_1.dxf", "Steel", "Plasma 130A", "3"},
      {"FLH-001.dxf", "Steel", "Plasma 130A", "3"},
      {"FLH-001.dxf", "Steel", "Oxyfuel", "6"},
      {"132_R14.dxf", "Steel", "Oxyfuel", "6"},
      {"forms.dxf", "Steel", "Plasma 130A", "3"},
      {"forms.dxf", "Steel", "Oxyfuel", "6"},
      {"1997_simplified.dxf", "Steel", "Plasma 130A", "3"},
      {"1.dxf", "Steel", "Plasma 130A", "3"},
  };
  // One row; a fault found ends the row, not the table.
  const auto judge = [&](const Row& row) {
    choose(row.material, row.process, row.thickness);
    prepare(row.drawing);
    // Every lead found a free place, and nothing is left out but the holes narrower than the
    // kerf, which are named.
    const std::string status = w_.caption(WinLabel::Status);
    if (count_kerf_collapsed() == 0)
      EXPECT_EQ(status, "");
    else
      EXPECT_TRUE(status.starts_with("Hole narrower than the kerf, not cut: part ") && status.find(';') == std::string::npos)
          << status;

    // The contours in cut order, the closed ones with their geometry; a hole the kerf took to
    // nothing is not written.
    std::map<int, textptr> bynumber;
    for (textptr t = texthead; t != nullptr; t = t->next)
      if (t->cutnr > 0 && t->process == cut && !kerf_collapsed(t)) bynumber.emplace(t->cutnr, t);
    std::vector<Contour> order;
    std::vector<bool> closed;
    std::vector<Contour> all;
    for (const auto& [n, t] : bynumber) {
      Contour c;
      c.nr = n;
      const bool isclosed = t->ctype == ptinside || t->ctype == ptoutside;
      if (isclosed) {
        c.ctype = t->ctype;
        c.kerf = t->lead->kerf;
        c.overcut = t->lead->overcut;
        c.pathlength = path_length(t->data.chain);
        c.drawn = ring_points(t->data.orgchain, 0.02);
        c.path = t->data.chain;
        c.index();
        c.minx = c.maxx = c.drawn[0].x;
        c.miny = c.maxy = c.drawn[0].y;
        for (const Pt& p : c.drawn) {
          c.minx = std::min(c.minx, p.x);
          c.maxx = std::max(c.maxx, p.x);
          c.miny = std::min(c.miny, p.y);
          c.maxy = std::max(c.maxy, p.y);
        }
        all.push_back(c);
      }
      order.push_back(c);
      closed.push_back(isclosed);
    }
    const std::vector<std::string> program = write();
    const std::vector<std::vector<Move>> runs = torch_runs(program);
    ASSERT_EQ(runs.size(), order.size());

    for (std::size_t i = 0; i < runs.size(); ++i) {
      if (!closed[i]) continue;
      SCOPED_TRACE("cut number " + std::to_string(i + 1));
      const Contour& c = order[i];
      const std::vector<Move>& run = runs[i];
      // Moves along the torch path, and the leads before and after them.
      double along = 0;
      std::size_t first = run.size(), last = 0;
      for (std::size_t k = 0; k < run.size(); ++k) {
        const Move& m = run[k];
        // Along the path: its middle and one end on it (a lead reaches the path at one end only,
        // and leaves it at once).
        if (c.on_path(m.along[m.along.size() / 2]) && (c.on_path(m.from) || c.on_path(m.to))) {
          along += m.length;
          first = std::min(first, k);
          last = k;
        }
      }
      // Within the rounding of the program's numbers, which adds up over a ring of many elements.
      EXPECT_NEAR(along, c.pathlength + std::max(c.overcut, 0.0), 0.05 + 1e-3 * c.pathlength)
          << "once round plus the overcut";
      ASSERT_LT(first, run.size());

      const double clear = c.kerf / 2 - 0.01;
      for (std::size_t k = 0; k < run.size(); ++k) {
        if (k >= first && k <= last) continue;
        const bool leadin = k < first;
        for (const Pt& p : run[k].along) {
          if (leadin) {
            ASSERT_FALSE(c.near(p, clear)) << "lead-in in the part at " << p.x << ", " << p.y;
          }
          for (const Contour& o : all) {
            if (o.nr == c.nr || p.x < o.minx - c.kerf || p.x > o.maxx + c.kerf ||
                p.y < o.miny - c.kerf || p.y > o.maxy + c.kerf)
              continue;
            ASSERT_FALSE(o.near(p, clear)) << (leadin ? "lead-in" : "lead-out") << " at " << p.x << ", " << p.y
                                            << " meets another contour";
          }
        }
      }
      const Pt pierce = run[0].from;
      EXPECT_EQ(c.inside(pierce), c.ctype == ptinside) << "pierced on the part's side at " << pierce.x << ", "
                                                       << pierce.y;
    }
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.drawing) + ", " + row.process + " " + row.thickness);
    judge(row);
  }
}

// issue 55: a part with a hole and a short line elsewhere. With the line at x 0, 10 or 15.5 the
// drawing came to lie where rounding left an element of no length in the part's kerf path; the
// part's bump border turned off along it across the part and no longer held the hole, which at the
// CNC command got no part and no cut number and was left out without a word.
TEST_F(DrawingProgram, AHoleIsCutWhereverTheRestOfTheDrawingLies) {
  choose("Steel", "Plasma 130A", "3");
  const double noline = -1e9;
  for (const double x : {15.5, 0.0, 10.0, 20.0, -100.0, 40.0, noline}) {
    std::ostringstream caption;
    caption << "line at x " << x;
    SCOPED_TRACE(x == noline ? std::string("no line") : caption.str());
    dispose_all();
    dispose_chain(chainhead);
    partdist = 10;  // the writer leaves it at 0
    ASSERT_TRUE(read_drawing(std::string(KES_SHARED_DIR) + "/dxf/faults/orphan_hole_far_line.dxf", false));
    chainptr c = chainhead;
    do {
      if (c->data.dir == NODIR && c->data.ybeg == 10.0 && c->data.yend == 10.0) break;
      c = c->next;
    } while (c != chainhead);
    ASSERT_EQ(c->data.xbeg, 15.5) << "the line of the drawing";
    if (x == noline) {
      dispose_chain_element(chainhead, c);
    } else {
      c->data.xbeg = x;
      c->data.xend = x + 0.5;
      element_box(c->data);
    }
    // Opened as the window opens it (moved the part distance in from the origin), finished on
    // a plate of the job's size, then numbered again as the CNC command does.
    testing_chains::build_contours();
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    getminmaxcontour(x0, y0, x1, y1);
    offset_every_textptr(10 - x0, 10 - y0);
    platedata = {x1 - x0 + 20, y1 - y0 + 20};
    makeplate();
    addcutpath();
    EXPECT_EQ(w_.caption(WinLabel::Status), "");
    match_inside_outside();
    setcutnr();
    textptr part = nullptr, hole = nullptr;
    for (textptr t = texthead; t != nullptr; t = t->next) {
      if (t->process == cut && t->ctype == ptoutside) part = t;
      if (t->process == cut && t->ctype == ptinside) hole = t;
    }
    ASSERT_NE(part, nullptr);
    ASSERT_NE(hole, nullptr);
    EXPECT_EQ(hole->parent, part);
    EXPECT_GT(hole->cutnr, 0);
    EXPECT_LT(hole->cutnr, part->cutnr);
    EXPECT_EQ(torch_runs(write()).size(), 2u) << "the hole, then the part";
  }
}

}  // namespace
}  // namespace kestrane
