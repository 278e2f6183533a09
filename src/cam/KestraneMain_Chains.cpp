// Chain building: tracing loose elements into contours, orientation, nesting and measurements.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cam/KestraneMain.h"
#include "cam/KestraneMain_BoxIndex.h"
#include "model/KestraneTool.h"
#include "model/KestraneTool_Index.h"

namespace kestrane {

namespace {

constexpr int kSecondHalfNumber = 2000;  // added to the number of a split element's second half

// Travel direction on arc d at radial direction a.
double tangent(const chaindata& d, double a) { return d.dir == CCW ? add_ang(a, 90.0) : sub_ang(a, 90.0); }

// Rebuilds the ring reversed: walking back from its last element, each element is reversed and
// a copy appended, so the new ring starts where the old one ended. The copies pass no reading
// filter: a reversed ring keeps every element, points and ignored colours included.
void reverse_ring(chainptr& ring) {
  if (ring == nullptr) return;
  chainptr reversed = nullptr;
  chainptr last = ring->prev;
  chainptr e = last;
  do {
    swap_element(e);
    add_element2(reversed, e->data);
    e = e->prev;
  } while (e != last);
  dispose_chain(ring);
  ring = reversed;
}

// Axis-aligned extents of a polygon, taken from its first point on.
void extents(const TPolygon2D& poly, double& dx, double& dy) {
  double xmin = poly[0].x, xmax = poly[0].x, ymin = poly[0].y, ymax = poly[0].y;
  for (const TPoint2D& p : poly) {
    if (p.x < xmin) xmin = p.x;
    if (p.x > xmax) xmax = p.x;
    if (p.y < ymin) ymin = p.y;
    if (p.y > ymax) ymax = p.y;
  }
  dx = xmax - xmin;
  dy = ymax - ymin;
}

}  // namespace

void make_chain(textptr t) {
  if (t == nullptr || chainhead == nullptr) return;
  // Nothing a trace calls can change the check boxes its filters and look-ups read.
  const ScopedFilterBoxes boxes;
  // Traced elements move from the loose ring into the contour's, node and all.
  chainptr c = chainhead;
  // The first element starts the box; the rest of the contour's data is set once the trace ends,
  // or now if the filters drop the element (its end is then the path's).
  grow_detail_box(t, c->data);
  const chaindata first_data = c->data;
  move_element(chainhead, c, t->data.chain);
  if (t->data.chain == nullptr) {
    finish_detail_data(t, first_data);
    return;
  }

  // Nothing goes on from the first element's end: trace from its other end.
  chainptr first = t->data.chain->prev;
  // The element that goes on from the first element's end is also the first step at the tail:
  // asking again would only find it again. (The look-up turned round each element it chose, for
  // a while, by its end; a second look-up meets the same distances in the same order, each of
  // those now at an element's start, so it turns nothing more and chooses the same element.)
  bool found = get_next_element(first, first->data.xend, first->data.yend, first->data.layernr, first->data.color, c);

  // A point where a look-up came back empty stays empty for the rest of the trace: loose elements
  // only leave, turning one round leaves its ends where they were, and so does the layer asked
  // for (an element put before the head has the head's layer; ignoring layers, the look-up that
  // came back empty found no element of any colour). An empty look-up turns nothing round either,
  // so asking again would only come back empty again. Such points: the first element's end when
  // nothing goes on from it, and the tail's end once nothing goes on there (the tail then stays:
  // it is not asked again). The head's start at one of them is not asked about: a closed contour
  // ends where it began, and a lone element's start after it was turned round is its old end.
  double empty_x[2], empty_y[2];
  int empties = 0;
  auto known_empty = [&](double x, double y) {
    for (int k = 0; k < empties; ++k) {
      if (x == empty_x[k] && y == empty_y[k]) return true;
    }
    return false;
  };
  if (!found) {
    empty_x[empties] = first->data.xend;
    empty_y[empties++] = first->data.yend;
    swap_element(first);
  }

  bool tail_open = true;
  while (chainhead != nullptr) {
    const chainptr head = t->data.chain;
    const chainptr tail = head->prev;
    const int layer = head->data.layernr;
    const int color = head->data.color;
    if (std::exchange(found, false) ||
        (tail_open && get_next_element(tail, tail->data.xend, tail->data.yend, layer, color, c))) {
      grow_detail_box(t, c->data);
      move_element(chainhead, c, t->data.chain);
      continue;
    }
    if (tail_open) {
      tail_open = false;
      empty_x[empties] = tail->data.xend;
      empty_y[empties++] = tail->data.yend;
    }
    if (known_empty(head->data.xbeg, head->data.ybeg) ||
        !get_next_element(head, head->data.xbeg, head->data.ybeg, layer, color, c)) {
      break;
    }
    swap_element(c);  // it now ends at the head's start
    grow_detail_box(t, c->data);
    move_element(chainhead, c, t->data.chain);
    // The head moves back onto it, unless the filters dropped it.
    if (t->data.chain->prev != tail) t->data.chain = t->data.chain->prev;
  }

  // The traced elements grew the box one by one; the proximity circle follows from the final
  // box, and the path ends as the ring now runs (an element put before the head, or a first
  // element turned round, has moved them).
  finish_detail_data(t, t->data.chain->prev->data);

  analyzechain(t);
}

textptr trace_next_contour() {
  // The trace record is zeroed but for its start, which is written into the new contour: a
  // record zeroed on the stack at every contour of a large drawing costs more than the copy.
  static const textdata zeroed;
  add_text_ptr(texthead, zeroed);
  if (chainhead != nullptr) {
    textdata& start = texthead->data;
    start.chxbeg = start.chxend = chainhead->data.xbeg;
    start.chybeg = start.chyend = chainhead->data.ybeg;
  }
  make_chain(texthead);
  // The last loose element is traced: the index of the loose ring goes, and its tables (a large
  // drawing's take megabytes) go back to the kept huge pages, where what is made next (the
  // window's picture) finds them faulted in. A later look-up builds it afresh. (Here, where a
  // whole drawing has been traced, rather than wherever a ring empties: a few elements traced in
  // an edit would give back and take again their tables every time.)
  if (chainhead == nullptr) internal::index_release_tables();
  return texthead;
}

void analyzechain(textptr t) {
  if (t == nullptr) return;
  t->ctype = ptopen;
  const chainptr f = t->data.chain;
  if (f == nullptr) return;
  const chainptr l = f->prev;
  const chaindata& fd = f->data;
  if ((l != f && equal(fd.xbeg, l->data.xend) && equal(fd.ybeg, l->data.yend)) ||
      (l == f && equal_point(fd.xbeg, fd.ybeg, fd.xend, fd.yend) && fd.radius != 0.0)) {
    t->ctype = ptclosed;
  }

  // Marking and scrap-line paths are open whatever their shape.
  const bool bycolour = ignore_layer_checked();
  for (int k = 2; k <= 4; ++k) {
    if (fd.color == processcolor[k] && (bycolour || fd.layernr == getlayernr(processlayer[k]))) {
      t->ctype = ptopen;
    }
  }

  const double narrow = 10.0 * precision;
  if (t->ctype == ptclosed && (t->maxx - t->minx < narrow || t->maxy - t->miny < narrow)) t->ctype = ptopen;
}

void check_chain(chainptr c) {
  if (c == nullptr || c->next->next != c) return;
  chaindata& e = c->data;
  double mx, my;
  element_midpoint(e, mx, my);

  chaindata first = e;
  first.xend = mx;
  first.yend = my;
  chaindata second = e;
  second.xbeg = mx;
  second.ybeg = my;
  second.chaincnt = e.chaincnt + kSecondHalfNumber;
  if (e.dir != NODIR) {
    first.bang = tangent(e, radial(e, first.xbeg, first.ybeg));
    first.eang = tangent(e, radial(e, mx, my));
    second.bang = first.eang;
    second.eang = tangent(e, radial(e, second.xend, second.yend));
  }
  element_box(second);  // the node keeps only its half
  e = second;
  chainptr head = c;
  add_element(head, first);
}

void flip_cw_ccw(textptr& t) {
  if (t == nullptr) return;
  textdata& p = t->data;
  reverse_ring(p.chain);
  reverse_ring(p.orgchain);
  t->cw = !t->cw;
  swap_values(p.chxbeg, p.chxend);
  swap_values(p.chybeg, p.chyend);
  swap_values(p.xli, p.xlo);
  swap_values(p.yli, p.ylo);
  swap_values(t->leadinstartx, t->leadoutendx);
  swap_values(t->leadinstarty, t->leadoutendy);
  // The old ring is gone: the lead-out element is found again in the new one.
  if (t->loptr != nullptr) t->loptr = closest_entity(p.xlo, p.ylo, p.chain);
}

bool is_cw(const TPolygon2D& poly) {
  double res = 0.0;
  for (std::size_t i = 0; i + 1 < poly.size(); ++i) {
    res += poly[i].x * poly[i + 1].y - poly[i + 1].x * poly[i].y;
  }
  return res <= 0.0;
}

void set_cw_ccw() {
  for (textptr t = texthead; t != nullptr; t = t->next) {
    if (t->process != cut && t->process != plate) continue;
    t->cw = is_cw(t->border);
    if ((t->ctype == ptinside && t->cw) || (t->ctype == ptoutside && !t->cw) || (t->process == plate && t->cw)) {
      flip_cw_ccw(t);
    }
    if (t->process == plate && t->parent != nullptr) flip_cw_ccw(t);
  }
}

namespace {

// The closed contours that can hold another (not open, not a plate, not a pre-pierce shape), with
// their boxes in a grid, so that the search for a contour's parent looks only at the contours
// whose boxes lie about its test point.
class Holders {
 public:
  Holders() {
    std::vector<BoxIndex::Box> boxes;
    for (textptr r = texthead; r != nullptr; r = r->next) {
      if (r->lead->prepierce || r->ctype == ptopen || r->process == plate) continue;
      holders_.push_back(r);
      boxes.push_back({r->minx, r->miny, r->maxx, r->maxy});
    }
    index_ = std::make_unique<BoxIndex>(boxes);
  }

  // The narrowest (in x) holder other than t whose box holds (x, y) strictly and whose border
  // holds it, the first in list order among equals; holders for which skip answers true do
  // not count. Nil when there is none.
  template <class Skip>
  textptr narrowest(textptr t, double x, double y, Skip skip) const {
    textptr best = nullptr;
    std::uint32_t bestid = 0;
    double narrowest = 0.0;
    index_->visit(x, y, x, y, [&](std::uint32_t id) {
      const textptr r = holders_[id];
      if (r == t || skip(r)) return;
      if (!(r->minx < x && x < r->maxx && r->miny < y && y < r->maxy)) return;
      const double width = r->maxx - r->minx;
      // Holders come in no set order: the list order decides between equal widths.
      if (best != nullptr && !(width < narrowest || (width == narrowest && id < bestid))) return;
      if (!PointInPolygon(x, y, r->border)) return;
      best = r;
      bestid = id;
      narrowest = width;
    });
    return best;
  }

  // The narrowest (in x) part outline other than t whose box holds t's box, the first in list
  // order among equals; nil when there is none.
  textptr enclosing_outline(textptr t) const {
    textptr best = nullptr;
    std::uint32_t bestid = 0;
    index_->visit(t->minx, t->miny, t->maxx, t->maxy, [&](std::uint32_t id) {
      const textptr r = holders_[id];
      if (r == t || r->ctype != ptoutside) return;
      if (!(r->minx <= t->minx && t->maxx <= r->maxx && r->miny <= t->miny && t->maxy <= r->maxy)) return;
      const double width = r->maxx - r->minx;
      const double bestwidth = best != nullptr ? best->maxx - best->minx : 0.0;
      if (best != nullptr && !(width < bestwidth || (width == bestwidth && id < bestid))) return;
      best = r;
      bestid = id;
    });
    return best;
  }

 private:
  std::vector<textptr> holders_;  // in list order
  std::unique_ptr<BoxIndex> index_;
};

// The point a contour's nesting is judged by: the start of its first element, or the middle of
// that element when it is a line.
void test_point(textptr t, double& x, double& y) {
  const chaindata& f = t->data.chain->data;
  x = f.xbeg;
  y = f.ybeg;
  if (f.dir == NODIR) {
    x = (f.xbeg + f.xend) / 2.0;
    y = (f.ybeg + f.yend) / 2.0;
  }
}

// Parity passes: outline, hole, outline in a hole ... A contour waits while its parent is
// undecided; the passes end when one changes nothing.
void classify_by_parity() {
  bool changed = true;
  while (changed) {
    changed = false;
    for (textptr t = texthead; t != nullptr; t = t->next) {
      if (t->ctype != ptclosed) continue;
      const textptr p = t->parent;
      int kind = ptclosed;
      if (p == nullptr) {
        if (t->process != plate) kind = ptoutside;
      } else if (p->ctype == ptoutside && p->process != plate) {
        kind = ptinside;
      } else if (p->ctype == ptinside) {
        kind = ptoutside;
      } else if (p->process == plate) {
        kind = ptoutside;
      }
      if (kind != ptclosed) {
        t->ctype = kind;
        changed = true;
      }
    }
  }
}

// Contours that cross each other (drawn tool paths laid over one another, a shape drawn twice)
// can each hold the other's test point: their parents run round in a circle and the parity
// passes never decide them, so they would get no cut number and silently not be cut. Each
// such circle is broken at its widest member (the first of equals in the circle's walk), whose
// parent becomes the narrowest holder about it outside the circle; a contour broken a second
// time gets no parent. Answers whether a circle was broken.
bool break_parent_circles(const Holders& holders, std::unordered_map<textptr, int>& broken) {
  bool any = false;
  std::unordered_set<textptr> done;  // walked already in this round
  for (textptr t = texthead; t != nullptr; t = t->next) {
    if (t->ctype != ptclosed || t->parent == nullptr || done.count(t) != 0) continue;
    // Walk up from t until a contour comes again; the walk of an undecided contour never ends
    // at a decided one (the passes would have decided it), so it ends in a circle or in a
    // walk met before.
    std::vector<textptr> walk;
    std::unordered_set<textptr> on_walk;
    textptr p = t;
    while (p != nullptr && p->ctype == ptclosed && done.count(p) == 0 && on_walk.insert(p).second) {
      walk.push_back(p);
      p = p->parent;
    }
    for (textptr w : walk) done.insert(w);
    if (p == nullptr || on_walk.count(p) == 0) continue;  // joins a walk met before
    std::vector<textptr> circle;
    const auto from = std::find(walk.begin(), walk.end(), p);
    circle.assign(from, walk.end());
    textptr widest = circle.front();
    for (textptr c : circle) {
      if (c->maxx - c->minx > widest->maxx - widest->minx) widest = c;
    }
    const std::unordered_set<textptr> members(circle.begin(), circle.end());
    if (++broken[widest] > 1) {
      widest->parent = nullptr;
    } else {
      double x, y;
      test_point(widest, x, y);
      widest->parent = holders.narrowest(widest, x, y, [&](textptr r) { return members.count(r) != 0; });
    }
    any = true;
  }
  return any;
}

}  // namespace

void match_inside_outside() {
  for (textptr t = texthead; t != nullptr; t = t->next) {
    if (!t->lead->prepierce) t->parent = nullptr;
  }

  const Holders holders;
  for (textptr t = texthead; t != nullptr; t = t->next) {
    // A pre-pierce shape keeps the contour it serves.
    if (t->data.chain == nullptr || t->process == plate || t->lead->prepierce) continue;
    double x, y;
    test_point(t, x, y);
    t->parent = holders.narrowest(t, x, y, [](textptr) { return false; });
    // A hole stays a hole once classed, and a hole is cut only as its part's: one whose test
    // point no border holds (a border gone astray about its part) takes the part outline whose
    // box holds its own, so that it is never left without a part and so never left uncut.
    if (t->parent == nullptr && t->ctype == ptinside) t->parent = holders.enclosing_outline(t);
  }

  classify_by_parity();
  std::unordered_map<textptr, int> broken;
  while (break_parent_circles(holders, broken)) classify_by_parity();
}

void getminsquare(textptr t, double& xminarea, double& yminarea, double& minarea, double& maxarea,
                  double& degminarea) {
  minarea = kFarthest;
  maxarea = 0.0;
  degminarea = 0.0;
  if (t->border.empty()) {
    // Nothing to measure: no rectangle at all.
    minarea = 0.0;
    xminarea = 0.0;
    yminarea = 0.0;
    return;
  }
  for (int d = 0; d < 360; ++d) {
    double dx, dy;
    extents(FastRotate(d, t->border), dx, dy);
    const double a = dx * dy;
    if (a > maxarea) maxarea = a;
    if (a < minarea) {
      minarea = a;
      xminarea = dx;
      yminarea = dy;
      degminarea = d;
    }
  }
}

void calcarea() {
  for (textptr t = texthead; t != nullptr; t = t->next) {
    t->area = Area(t->border);
    if (t->process != cut || t->ctype != ptoutside) continue;
    getminsquare(t, t->areaminx, t->areaminy, t->areamin, t->areamax, t->areaminangle);
    if (t->areaminy > t->areaminx) {
      swap_values(t->areaminx, t->areaminy);
      t->areaminangle = t->areaminangle > 90.0 ? t->areaminangle - 90.0 : t->areaminangle + 90.0;
    }
  }
}

void getminwidth() {
  for (textptr t = texthead; t != nullptr; t = t->next) {
    double width = maxfloat;
    if (!t->border.empty()) {
      for (int d = 0; d < 360; ++d) {
        double dx, dy;
        extents(FastRotate(d, t->border), dx, dy);
        if (dx < width) width = dx;
        if (dy < width) width = dy;
      }
    }
    t->minwidth = width;
  }
}

}  // namespace kestrane
