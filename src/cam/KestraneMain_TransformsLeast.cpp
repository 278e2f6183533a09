// Moving, turning and copying contours: the plain forms the lead placement and the pre-pierce
// shapes rely on (no part-list bookkeeping, no plate test).
#include "cam/KestraneMain.h"
#include "model/FastGEO.h"
#include "model/KestraneTool.h"

namespace kestrane {

namespace {

// Moves, turns and copies contours stored as circular rings of elements, together with their path
// points, border, box and circle centre. A move or turn treats the contour itself first, then
// walks `texthead` and recurses into each contour that `moves_with` ties to it, so a whole family
// follows one call. Moving shifts the stored boxes, while turning builds them again from the
// turned elements. The copy functions leave the source untouched and do not enter anything in the
// list.
constexpr double kEmptyExtent = 2147483647.0;  // start of an extents search

// An element's box moves by the same amounts as its points, so it stays exact without being
// recomputed.
void offset_chain(chainptr head, double dx, double dy) {
  if (head == nullptr) return;
  chainptr c = head;
  do {
    chaindata& d = c->data;
    d.xbeg += dx;
    d.ybeg += dy;
    d.xend += dx;
    d.yend += dy;
    d.xc += dx;
    d.yc += dy;
    d.xmin += dx;
    d.xmax += dx;
    d.ymin += dy;
    d.ymax += dy;
    c = c->next;
  } while (c != head);
}

void rotate_chain(chainptr head, double cx, double cy, double angle) {
  if (head == nullptr) return;
  chainptr c = head;
  do {
    chaindata& d = c->data;
    Rotate(angle, d.xbeg, d.ybeg, cx, cy, d.xbeg, d.ybeg);
    Rotate(angle, d.xend, d.yend, cx, cy, d.xend, d.yend);
    Rotate(angle, d.xc, d.yc, cx, cy, d.xc, d.yc);
    d.bang = add_ang(d.bang, angle);
    d.eang = add_ang(d.eang, angle);
    // A turned box is no longer aligned with the axes, so it is taken afresh, after the points and
    // angles it depends on have changed.
    element_box(d);
    c = c->next;
  } while (c != head);
}

// The path data points of a contour, each passed to f.
template <class F>
void each_path_point(textdata& p, F f) {
  f(p.chxbeg, p.chybeg);
  f(p.chxend, p.chyend);
  f(p.xli, p.yli);
  f(p.xlo, p.ylo);
  f(p.xleadstart, p.yleadstart);
  f(p.xinside, p.yinside);
  f(p.centroidx, p.centroidy);
}

// `child != parent` stops a contour that is its own parent from recursing into itself for ever. An
// outline follows only if it is a pre-pierce shape.
bool moves_with(textptr child, textptr parent) {
  return child->parent == parent && child != parent && (child->ctype != ptoutside || child->lead.prepierce);
}

}  // namespace

void offset_textptr(textptr& target, double dx, double dy) {
  if (target == nullptr || copypartactive) return;
  target->minx += dx;
  target->maxx += dx;
  target->miny += dy;
  target->maxy += dy;
  target->cirx = (target->minx + target->maxx) / 2.0;
  target->ciry = (target->miny + target->maxy) / 2.0;
  each_path_point(target->data, [&](double& x, double& y) {
    x += dx;
    y += dy;
  });
  offset_chain(target->data.chain, dx, dy);
  // `orgchain` can share the ring of `chain`; shifting it again would move those elements by twice
  // (dx, dy).
  if (!ring_holds(target->data.chain, target->data.orgchain)) offset_chain(target->data.orgchain, dx, dy);
  for (TPoint2D& p : target->border) {
    p.x += dx;
    p.y += dy;
  }
  for (textptr t = texthead; t != nullptr; t = t->next) {
    if (moves_with(t, target)) {
      textptr child = t;
      offset_textptr(child, dx, dy);
    }
  }
}

void rotate_textptr(textptr& part, double dx, double dy, double angle) {
  if (part == nullptr || copypartactive) return;
  each_path_point(part->data, [&](double& x, double& y) { Rotate(angle, x, y, dx, dy, x, y); });
  rotate_chain(part->data.chain, dx, dy, angle);
  if (!ring_holds(part->data.chain, part->data.orgchain)) rotate_chain(part->data.orgchain, dx, dy, angle);
  part->data.eang = add_ang(part->data.eang, angle);
  part->data.leadang = add_ang(part->data.leadang, angle);

  // The box starts inside out, so the first `take` replaces all four limits. With neither elements
  // nor border it stays that way, and the centre comes out as 0, 0.
  part->minx = part->miny = kEmptyExtent;
  part->maxx = part->maxy = -kEmptyExtent;
  auto take = [&](double x0, double y0, double x1, double y1) {
    part->minx = std::min(part->minx, x0);
    part->miny = std::min(part->miny, y0);
    part->maxx = std::max(part->maxx, x1);
    part->maxy = std::max(part->maxy, y1);
  };
  if (chainptr c = part->data.chain; c != nullptr) {
    do {
      take(c->data.xmin, c->data.ymin, c->data.xmax, c->data.ymax);
      c = c->next;
    } while (c != part->data.chain);
  }
  // Border points widen the box too, so it covers both the elements and the border; `orgchain`
  // does not count.
  for (TPoint2D& p : part->border) {
    Rotate(angle, p.x, p.y, dx, dy, p.x, p.y);
    take(p.x, p.y, p.x, p.y);
  }
  part->cirx = (part->minx + part->maxx) / 2.0;
  part->ciry = (part->miny + part->maxy) / 2.0;
  for (textptr t = texthead; t != nullptr; t = t->next) {
    if (moves_with(t, part)) {
      textptr child = t;
      rotate_textptr(child, dx, dy, angle);
    }
  }
}

chainptr copychain(chainptr oldchain) {
  chainptr head = nullptr;
  if (oldchain == nullptr) return head;
  chainptr c = oldchain;
  do {
    add_element2(head, c->data);
    // The node just added is the last of the ring, reached as `head->prev`. Its `chaincnt` is set
    // after the call so that the source's number stands.
    head->prev->data.chaincnt = c->data.chaincnt;
    c = c->next;
  } while (c != oldchain);
  return head;
}

TPolygon2D copyborder(const TPolygon2D& oldborder) { return oldborder; }

}  // namespace kestrane
