// Shared set-up of the chain-building tests: contours built from elements (with border polygons
// made here from their rings) or from `chainhead` as the open command builds them.
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "../model/ModelFixture.h"
#include "cam/KestraneMain.h"
#include "model/KestraneTool_Dxf_internal.h"
#include "support/ContourBuilder.h"

namespace kestrane::testing_chains {


// A contour at the front of `texthead` whose ring holds the elements in order, with its box and
// border.
inline textptr contour_of(const std::vector<chaindata>& elements, int ctype = ptclosed, processtype process = cut) {
  textptr t = testsupport::contour_of(elements, ctype, process);
  t->border = border_of(t->data.chain);
  return t;
}

// Contours out of every loose element, as the open command builds them: each traced, closed
// ones split when short and cut (open ones keep no process).
inline void build_contours() {
  while (chainhead != nullptr) {
    trace_next_contour();
    if (texthead->ctype != ptopen) check_chain(texthead->data.chain);
    if (texthead->ctype == ptclosed) texthead->process = cut;
  }
}

// The shared drawing `file` read and traced as the open command does, moved 20 in from the origin
// onto a plate that holds it with that margin, and prepared as Finish prepares it.
inline void prepare_shared_drawing(const std::string& file) {
  ASSERT_TRUE(read_drawing(std::string(KES_SHARED_DIR) + "/dxf/" + file, false)) << file;
  build_contours();
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  getminmaxcontour(x0, y0, x1, y1);
  platedata = {x1 - x0 + 2 * 20, y1 - y0 + 2 * 20};
  for (textptr t = texthead; t != nullptr; t = t->next) {
    textptr one = t;
    offset_textptr(one, 20 - x0, 20 - y0);
  }
  makeplate();
  addcutpath();
}


struct Counts {
  int outlines = 0;
  int holes = 0;
  int open = 0;
  int other = 0;
  bool operator==(const Counts&) const = default;
  friend void PrintTo(const Counts& n, std::ostream* os) {
    *os << n.outlines << " outlines, " << n.holes << " holes, " << n.open << " open, " << n.other << " other";
  }
};

inline Counts count_contours() {
  Counts n;
  for (textptr t = texthead; t != nullptr; t = t->next) {
    if (t->ctype == ptoutside) {
      ++n.outlines;
    } else if (t->ctype == ptinside) {
      ++n.holes;
    } else if (t->ctype == ptopen) {
      ++n.open;
    } else {
      ++n.other;
    }
  }
  return n;
}

}  // namespace kestrane::testing_chains
