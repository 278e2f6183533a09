// Kerf compensation: elements shifted to the scrap side, corners rebuilt, loops cut away.
#include "cam/KestraneMain_Kerf.h"

#include <cmath>
#include <string>

#include "cam/KestraneMain_Borders.h"
#include "model/FastGEO.h"
#include "model/KestraneTool.h"
#include "model/KestraneWindow.h"

namespace kestrane {

namespace {

constexpr int kInserted = -1;         // sequence number of an element inserted at a corner
constexpr int kInsertedColor = 1;     // colour value of an element inserted at a corner
constexpr double kFineTolerance = 0.01;  // factor on `precision` while corners and loops are cut
// Restarts of the loop removal at most, per element the ring held when it began: every restart
// cuts a crossing away, so a sound ring needs far fewer; this bounds broken geometry.
constexpr int kCleanupRestartsPerElement = 4;
// Longest path, in kerfs, between two crossing elements for the stretch between them to be a loop
// a corner made (a round join the long way round: at most pi kerfs, and the short elements the
// corner took back).
constexpr double kCornerLoopStretch = 4.0;

// Lowers `precision` for the life of a scope and puts it back, also when an error leaves early.
class FinePrecision {
 public:
  FinePrecision() : saved_(precision) { precision = saved_ * kFineTolerance; }
  ~FinePrecision() { precision = saved_; }
  FinePrecision(const FinePrecision&) = delete;
  FinePrecision& operator=(const FinePrecision&) = delete;

 private:
  double saved_;
};

bool is_line(const chaindata& d) { return d.dir == NODIR; }

// Travel directions of an arc at its two ends, from its centre.
void arc_tangents(chaindata& d) {
  const double b = radial(d, d.xbeg, d.ybeg);
  const double e = radial(d, d.xend, d.yend);
  d.bang = d.dir == CCW ? add_ang(b, 90.0) : sub_ang(b, 90.0);
  d.eang = d.dir == CCW ? add_ang(e, 90.0) : sub_ang(e, 90.0);
}

bool ends_meet(chainptr ca, chainptr cb) {
  return equal_point(ca->data.xend, ca->data.yend, cb->data.xbeg, cb->data.ybeg);
}

// The ring is a whole circle: one closed arc, or arcs of one circle and one sense (a circle the
// tracing split in pieces).
bool whole_circle(chainptr ring) {
  const chaindata& f = ring->data;
  if (is_line(f)) return false;
  chainptr c = ring;
  do {
    const chaindata& d = c->data;
    if (is_line(d) || d.dir != f.dir || !equal_point(d.xc, d.yc, f.xc, f.yc) || !equal(d.radius, f.radius)) {
      return false;
    }
    c = c->next;
  } while (c != ring);
  return true;
}

// A circle shrunk by the kerf to nothing: a circle of no size about its centre, flagged. A
// negative radius would turn the path inside out.
void collapse_arc(chaindata& d) {
  d.warning = true;
  d.radius = 0.0;
  d.xbeg = d.xend = d.xc;
  d.ybeg = d.yend = d.yc;
  getminmaxxy(d);
}

// Moves one element k/2 to the left of its direction of travel.
void shift_element(chaindata& d, double k, int ctype) {
  const double h = k / 2.0;
  if (is_line(d)) {
    const double a = add_ang(d.bang, 90.0);
    d.xbeg += h * cosinus(a);
    d.ybeg += h * sinus(a);
    d.xend += h * cosinus(a);
    d.yend += h * sinus(a);
  } else if (equal_point(d.xbeg, d.ybeg, d.xend, d.yend)) {
    // A full circle keeps its centre. A hole's circle no larger than the kerf has nothing left
    // to cut: it becomes a circle of no size, flagged, and never a negative radius.
    const double r = ctype == ptinside ? d.radius - h : d.radius + h;
    d.warning = h >= d.radius;
    if (r <= 0.0) {
      collapse_arc(d);
      return;
    }
    const double a = radial(d, d.xbeg, d.ybeg);
    d.radius = r;
    d.xbeg = d.xend = d.xc + d.radius * cosinus(a);
    d.ybeg = d.yend = d.yc + d.radius * sinus(a);
  } else {
    const double ab = add_ang(d.bang, 90.0);
    const double ae = add_ang(d.eang, 90.0);
    d.xbeg += h * cosinus(ab);
    d.ybeg += h * sinus(ab);
    d.xend += h * cosinus(ae);
    d.yend += h * sinus(ae);
    d.warning = h >= d.radius;
    d.radius = dist(d.xc, d.yc, d.xbeg, d.ybeg);
  }
  getminmaxxy(d);
}

// Puts a new element between ca and its successor; it becomes ca's successor.
chainptr insert_after(chainptr ca, const chaindata& d) {
  chainptr before = ca->next;
  add_element2(before, d);
  chainptr n = ca->next;
  n->data.chaincnt = kInserted;
  return n;
}

// The ring's polygon area, for choosing between the two halves of a split ring.
double ring_area(chainptr ring) { return Area(makeborder(ring)); }

// A new piece of element `from`, from (xb, yb) to (xe, ye), in the cut colour, as a one-node ring:
// a ring split at a crossing keeps a (start to X) and b (X to end) and gets the pieces a2 and b1.
chainptr new_piece(const chaindata& from, double xb, double yb, double xe, double ye) {
  chaindata d = from;
  d.xbeg = xb;
  d.ybeg = yb;
  d.xend = xe;
  d.yend = ye;
  d.color = processcolor[1];
  if (!is_line(d)) arc_tangents(d);
  chainptr n = nullptr;
  add_element2(n, d);
  return n;
}

void refresh(chaindata& d) {
  if (!is_line(d)) arc_tangents(d);
  element_box(d);
}

// (x, y) lies on element d, away from its ends, within ten times `precision`. A path coming back
// through the end of an element a crosses a there, but intersectentities counts no crossing at
// a's end, and one a hair's breadth past it is no crossing of a at all.
bool passes_through(const chaindata& d, double x, double y) {
  const double near = 10.0 * precision;
  if (equal_point(x, y, d.xbeg, d.ybeg) || equal_point(x, y, d.xend, d.yend)) return false;
  if (is_line(d)) {
    const double dx = d.xend - d.xbeg;
    const double dy = d.yend - d.ybeg;
    const double l2 = dx * dx + dy * dy;
    if (l2 == 0.0) return false;
    const double f = ((x - d.xbeg) * dx + (y - d.ybeg) * dy) / l2;
    if (f <= 0.0 || f >= 1.0) return false;
    return dist(x, y, d.xbeg + f * dx, d.ybeg + f * dy) <= near;
  }
  return std::fabs(dist(x, y, d.xc, d.yc) - d.radius) <= near && onarc(x, y, d);
}

// Cuts away the loops the corners made. Where the path turns towards its scrap side round an
// element shorter than the corner takes back (a curve drawn as short segments meeting a line at
// an inside corner), the crossing lies past that element, and the corner is joined the long way
// round by a loop of half a kerf about the drawn corner: a loop through the part. Any crossing of
// the path with itself within a few kerfs of path is such a loop: the path is cut back to the
// crossing and the stretch between is dropped. Longer stretches (a notch narrower than the kerf)
// are left to the loop removal the user chooses.
void cut_corner_loops(chainptr& chead, double k) {
  if (chead == nullptr || k <= 0.0) return;
  const double reach = kCornerLoopStretch * k;
  int count = 0;
  double total = 0.0;
  chainptr e = chead;
  do {
    ++count;
    total += entity_length(e);
    e = e->next;
  } while (e != chead);
  // In a ring this short every crossing could be the ring itself.
  if (count < 4 || total <= 2.0 * reach) return;
  FinePrecision fine;
  int budget = kCleanupRestartsPerElement * count + 16;
  int left = count;
  chainptr a = chead;
  while (left > 0) {
    chainptr b = nullptr;
    double x = 0.0, y = 0.0;
    double between = 0.0;
    for (chainptr c = a->next;;) {
      // The joins the corners inserted are not counted: a curve of short elements round an
      // inside corner may get a loop at each of several corners in a row.
      if (c->data.chaincnt != kInserted) between += entity_length(c);
      c = c->next;
      if (c == a || c == a->prev || between > reach) break;
      if (intersectentities(a->data, c->data, x, y)) {
        b = c;
        break;
      }
      // A crossing at a's end is not counted by intersectentities; a path cut back to one
      // crossing may pass through that very point on its way back from the next loop.
      if (passes_through(c->data, a->data.xend, a->data.yend)) {
        x = a->data.xend;
        y = a->data.yend;
        b = c;
        break;
      }
    }
    if (b == nullptr) {
      a = a->next;
      --left;
      continue;
    }
    if (--budget < 0) return;  // broken geometry: leave the rest as it stands
    chainptr first = a->next;
    chainptr last = b->prev;
    for (chainptr c = first;; c = c->next) {
      if (c == chead) chead = a;
      if (c == last) break;
    }
    a->data.xend = x;
    a->data.yend = y;
    b->data.xbeg = x;
    b->data.ybeg = y;
    refresh(a->data);
    refresh(b->data);
    a->next = b;
    b->prev = a;
    last->next = first;
    first->prev = last;
    dispose_chain(first);
  }
}

// Takes the elements of no length out of a compensated ring: a corner trimmed to its crossing or
// cut back to a loop's crossing may leave one behind. Its direction is left over from before, so
// the bump border grown from the ring would turn along it, off into the part (a border that then
// misses the part's own holes), and the program would hold a move to where the torch already is.
// The last element of a ring stays.
void drop_empty_elements(chainptr& chead) {
  if (chead == nullptr) return;
  chainptr c = chead;
  bool lap = false;  // the walk has come round to the head
  while (!lap && chead->next != chead) {
    chainptr next = c->next;
    lap = next == chead;
    if (no_length(c->data)) dispose_chain_element(chead, c);
    c = next;
  }
}

}  // namespace

void trimwitharc(chainptr ca, chainptr cb, double k, int ctype) {
  if (ends_meet(ca, cb)) return;
  chaindata d;
  d.chaincnt = kInserted;
  d.color = kInsertedColor;
  d.layernr = ca->data.layernr;
  d.xbeg = ca->data.xend;
  d.ybeg = ca->data.yend;
  d.xend = cb->data.xbeg;
  d.yend = cb->data.ybeg;
  if (ctype == ptinside) {
    d.dir = NODIR;
    d.bang = d.eang = get_angle(d.xend - d.xbeg, d.yend - d.ybeg);
  } else {
    const double h = k / 2.0;
    const double a = sub_ang(ca->data.eang, 90.0);
    d.dir = CW;
    d.radius = h;
    d.xc = d.xbeg + h * cosinus(a);
    d.yc = d.ybeg + h * sinus(a);
    d.bang = ca->data.eang;
    d.eang = cb->data.bang;
  }
  getminmaxxy(d);
  insert_after(ca, d);
}

void trimtocrossing(chainptr ca, chainptr cb, double x, double y, double k, int ctype) {
  FinePrecision fine;
  if (ends_meet(ca, cb)) return;
  chaindata& a = ca->data;
  chaindata& b = cb->data;
  if (dist(x, y, a.xend, a.yend) < kerfcornerreach * k || ctype == ptinside) {
    if (dist(x, y, a.xbeg, a.ybeg) >= dist(x, y, a.xend, a.yend) &&
        dist(x, y, b.xend, b.yend) >= dist(x, y, b.xbeg, b.ybeg)) {
      a.xend = x;
      a.yend = y;
      b.xbeg = x;
      b.ybeg = y;
      return;
    }
  }
  trimwitharc(ca, cb, k, ctype);
}

void trimcomp(chainptr ca, chainptr cb, double k, int ctype) {
  {
    // Ends that meet within the fine tolerance only: a corner whose shifted ends lie a little
    // apart (a small turn) is still rebuilt, or the path would jump across the gap, and round a
    // short element the jumps keep a loop at the next corner from crossing the path.
    FinePrecision fine;
    if (ends_meet(ca, cb)) return;
  }
  const chaindata& a = ca->data;
  const chaindata& b = cb->data;
  double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
  if (is_line(a) && is_line(b)) {
    IntersectionPoint(a.xbeg, a.ybeg, a.xend, a.yend, b.xbeg, b.ybeg, b.xend, b.yend, x1, y1);
    trimtocrossing(ca, cb, x1, y1, k, ctype);
  } else if (!is_line(a) && !is_line(b)) {
    if (dist(a.xc, a.yc, b.xc, b.yc) >= a.radius + b.radius) {
      trimwitharc(ca, cb, k, ctype);
      return;
    }
    // Circles that no longer meet (one has come to lie inside the other) are joined like
    // circles apart: a gap would leave the path broken.
    if (!intersectcirclecircle(a.xc, a.yc, a.radius, b.xc, b.yc, b.radius, x1, y1, x2, y2)) {
      trimwitharc(ca, cb, k, ctype);
      return;
    }
    const double d1 = dist(x1, y1, b.xbeg, b.ybeg);
    const double d2 = dist(x2, y2, b.xbeg, b.ybeg);
    if (d1 < d2) {
      trimtocrossing(ca, cb, x1, y1, k, ctype);
    } else if (d2 < d1) {
      trimtocrossing(ca, cb, x2, y2, k, ctype);
    }
  } else {
    const chaindata& arc = is_line(a) ? b : a;
    const chaindata& line = is_line(a) ? a : b;
    const int n = intersectArcLine(arc.xc, arc.yc, arc.radius, line.xbeg, line.ybeg, line.xend, line.yend, x1, y1,
                                   x2, y2);
    if (n == 0) {
      trimwitharc(ca, cb, k, ctype);
    } else if (n == 1) {
      trimtocrossing(ca, cb, x1, y1, k, ctype);
    } else {
      const double d1 = dist(x1, y1, a.xend, a.yend);
      const double d2 = dist(x2, y2, a.xend, a.yend);
      const double reach = kerfcornerreach * k;
      if (d1 > reach && d2 > reach) {
        trimwitharc(ca, cb, k, ctype);
      } else if (d1 < d2) {
        trimtocrossing(ca, cb, x1, y1, k, ctype);
      } else {
        trimtocrossing(ca, cb, x2, y2, k, ctype);
      }
    }
  }
}

void cleanup_after_kerf(chainptr& chead, bool cutdircw) {
  (void)cutdircw;  // the larger half is kept whichever way the ring runs
  if (chead == nullptr || !window().checked(WinCheck::KerfCleanup)) return;
  FinePrecision fine;

  int count = 0;
  chainptr e = chead;
  do {
    ++count;
    e = e->next;
  } while (e != chead);
  int restarts = kCleanupRestartsPerElement * count + 16;

  chainptr a = chead;
  while (a != chead->prev) {
    chainptr b = nullptr;
    double x = 0.0, y = 0.0;
    for (chainptr c = a->next->next; c != chead; c = c->next) {
      if (c == a->prev) continue;  // a's neighbours are never tested against it
      if (intersectentities(a->data, c->data, x, y)) {
        b = c;
        break;
      }
    }
    if (b == nullptr) {
      a = a->next;
      continue;
    }
    if (--restarts < 0) return;  // broken geometry: leave the rest as it stands

    // Split a at X into a1 (a itself) and a2, and b into b1 and b2 (b itself).
    chainptr a2 = new_piece(a->data, x, y, a->data.xend, a->data.yend);
    chainptr b1 = new_piece(b->data, b->data.xbeg, b->data.ybeg, x, y);
    a->data.xend = x;
    a->data.yend = y;
    b->data.xbeg = x;
    b->data.ybeg = y;
    refresh(a->data);
    refresh(b->data);

    // Ring 1: a1, b2 and on round to a1. Ring 2: a2, what lay between a and b, b1, back to a2.
    chainptr between_first = a->next;
    chainptr between_last = b->prev;
    a->next = b;
    b->prev = a;
    a2->next = between_first;
    between_first->prev = a2;
    between_last->next = b1;
    b1->prev = between_last;
    b1->next = a2;
    a2->prev = b1;

    chainptr ring1 = a;
    chainptr ring2 = a2;
    if (ring_area(ring2) > ring_area(ring1)) {
      dispose_chain(ring1);
      chead = ring2;
    } else {
      dispose_chain(ring2);
      chead = ring1;
    }
    a = chead;
  }
}

void kerf_chain(textptr t) {
  if (t == nullptr || t->ctype == ptopen || t->data.chain == nullptr) return;
  const double k = t->lead->kerf;

  chainptr head = t->data.chain;
  chainptr c = head;
  // A circle whose left side is its inside (counter-clockwise) and no larger than half the kerf
  // has no path left: every piece of it collapses onto the centre.
  if (whole_circle(head) && head->data.dir == CCW && k / 2.0 >= head->data.radius) {
    do {
      collapse_arc(c->data);
      c = c->next;
    } while (c != head);
    return;
  }
  do {
    shift_element(c->data, k, t->ctype);
    c = c->next;
  } while (c != head);

  c = head;
  do {
    chainptr n = c->next;
    if (c->data.chaincnt != kInserted && n->data.chaincnt != kInserted) {
      trimcomp(c, n, k, t->ctype);
      getminmaxxy(c->data);
      getminmaxxy(n->data);
    }
    c = c->next;
  } while (c != head);

  c = head;
  do {
    if (!is_line(c->data) && c->data.chaincnt != kInserted) arc_tangents(c->data);
    c = c->next;
  } while (c != head);

  cut_corner_loops(t->data.chain, k);
  cleanup_after_kerf(t->data.chain, t->cw);
  drop_empty_elements(t->data.chain);
  // The loop removal may have freed the element that held the lead-out point.
  if (t->loptr != nullptr && !ring_holds(t->data.chain, t->loptr)) t->loptr = nullptr;
}

bool kerf_collapsed(const texttype* t) {
  if (t == nullptr || t->data.chain == nullptr) return false;
  // A circle collapses whole, every piece of it: its first element tells.
  const chaindata& d = t->data.chain->data;
  return d.warning && !is_line(d) && d.radius <= 0.0;
}

int count_kerf_collapsed() {
  int n = 0;
  for (textptr t = texthead; t != nullptr; t = t->next) {
    if (kerf_collapsed(t)) ++n;
  }
  return n;
}

namespace internal {

void kerfall(bool pump) {
  int nr = 0;
  std::string caption = "Kompenserar nr: ";
  const std::size_t prefix = caption.size();
  for (textptr t = texthead; t != nullptr; t = t->next) {
    if (t->ctype == ptinside || t->ctype == ptoutside) kerf_chain(t);
    if (t->ctype != ptoutside) continue;
    t->idnr = ++nr;
    caption.resize(prefix);
    caption += std::to_string(nr);
    window().set_caption(WinLabel::Status, caption);
    if (pump) window().process_messages();
  }
}

}  // namespace internal

void kerfall() { internal::kerfall(true); }

}  // namespace kestrane
