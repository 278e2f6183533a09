// Chain building: tracing loose elements into contours, orientation, nesting and measurements.
#include <cmath>

#include "cam/KestraneMain.h"
#include "model/KestraneTool.h"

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
  // Traced elements move from the loose ring into the contour's, node and all.
  chainptr c = chainhead;
  update_detail_data(t, c->data);
  move_element(chainhead, c, t->data.chain);
  if (t->data.chain == nullptr) return;

  // Nothing goes on from the first element's end: trace from its other end.
  chainptr first = t->data.chain->prev;
  if (!get_next_element(first->data.xend, first->data.yend, first->data.layernr, first->data.color, c)) {
    swap_element(first);
  }

  while (chainhead != nullptr) {
    const chainptr head = t->data.chain;
    const chainptr tail = head->prev;
    const int layer = head->data.layernr;
    const int color = head->data.color;
    if (get_next_element(tail->data.xend, tail->data.yend, layer, color, c)) {
      update_detail_data(t, c->data);
      move_element(chainhead, c, t->data.chain);
    } else if (get_next_element(head->data.xbeg, head->data.ybeg, layer, color, c)) {
      swap_element(c);  // it now ends at the head's start
      update_detail_data(t, c->data);
      move_element(chainhead, c, t->data.chain);
      // The head moves back onto it, unless the filters dropped it.
      if (t->data.chain->prev != tail) t->data.chain = t->data.chain->prev;
    } else {
      break;
    }
  }

  // The path ends as the ring now runs (an element put before the head, or a first element
  // turned round, has moved them).
  const chaindata& h = t->data.chain->data;
  const chaindata& l = t->data.chain->prev->data;
  t->data.chxbeg = h.xbeg;
  t->data.chybeg = h.ybeg;
  t->data.chxend = l.xend;
  t->data.chyend = l.yend;
  t->data.eang = l.eang;

  analyzechain(t);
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
  // A drawn ring that is the working ring itself is reversed once, with it.
  const bool shared = ring_holds(p.chain, p.orgchain);
  reverse_ring(p.chain);
  if (shared) {
    p.orgchain = p.chain;
  } else {
    reverse_ring(p.orgchain);
  }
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

void match_inside_outside() {
  for (textptr t = texthead; t != nullptr; t = t->next) {
    if (!t->lead.prepierce) t->parent = nullptr;
  }

  for (textptr t = texthead; t != nullptr; t = t->next) {
    // A pre-pierce shape keeps the contour it serves.
    if (t->data.chain == nullptr || t->process == plate || t->lead.prepierce) continue;
    const chaindata& f = t->data.chain->data;
    double x = f.xbeg, y = f.ybeg;
    if (f.dir == NODIR) {
      x = (f.xbeg + f.xend) / 2.0;
      y = (f.ybeg + f.yend) / 2.0;
    }
    double narrowest = 0.0;
    for (textptr r = texthead; r != nullptr; r = r->next) {
      if (r == t || r->lead.prepierce || r->ctype == ptopen || r->process == plate) continue;
      if (!(r->minx < x && x < r->maxx && r->miny < y && y < r->maxy)) continue;
      if (!PointInPolygon(x, y, r->border)) continue;
      const double width = r->maxx - r->minx;
      if (t->parent == nullptr || width < narrowest) {
        t->parent = r;
        narrowest = width;
      }
    }
  }

  // Parity: outline, hole, outline in a hole ... A contour waits while its parent is undecided.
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
