// Collision of parts, bounce-back of dragged parts and the copy commands.
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "cam/KestraneMain.h"
#include "cam/KestraneMain_internal.h"
#include "model/KestraneTool.h"
#include "model/KestraneTool_Select.h"
#include "model/KestraneWindow.h"

namespace kestrane {

namespace {

// Most single moves of selection records one copy command makes before it gives up: far more
// than pushing a copy across the largest plate takes, so only a copy that can never come clear
// (a part of absurd size, coordinates that are no numbers) reaches it.
constexpr long kMaxPushMoves = 200000;

// Widening of the proximity circles in the collision tests. A circle holds its contour with 5 to
// spare, which covers the bump border only up to `partdist` 10: beyond it, circles far enough
// apart to pass the test could still hold parts closer than `partdist`.
double circle_margin() { return partdist / 2.0 > 5.0 ? partdist / 2.0 - 5.0 : 0.0; }

bool circles_meet(double x1, double y1, double r1, double x2, double y2, double r2) {
  const double m = circle_margin();
  return closeto(x1, y1, r1 + m, x2, y2, r2 + m);
}

// b lies in a hole of `owner` (a contour whose parent is owner and whose kind is `ptinside`):
// b's first point lies inside the hole's border, the hole's circle meets b's circle (bx, by, br)
// and no edge of b crosses the hole's border.
bool in_hole_of(const TPolygon2D& b, double bx, double by, double br, textptr owner) {
  for (textptr h = texthead; h != nullptr; h = h->next) {
    if (h->parent != owner || h->ctype != ptinside) continue;
    if (PointInObject(b.front(), h->border) && circles_meet(h->cirx, h->ciry, h->bounceradius, bx, by, br) &&
        !Intersect(b, h->border)) {
      return true;
    }
  }
  return false;
}

// The collision test of polygon a with circle (ax, ay, ar) against contour b. `excepted` is set
// when the test fails only because a lies in a hole of b. Beyond crossing edges and a's first
// point inside b, b lying wholly inside a collides too, unless it lies in a hole of `aowner`
// (the contour a belongs to; nil for a selection record, whose holes are not known).
bool collides(const TPolygon2D& a, double ax, double ay, double ar, textptr b, textptr aowner, bool& excepted) {
  excepted = false;
  if (a.empty() || b == nullptr || b->border.empty()) return false;  // no points, nothing to meet
  if (!circles_meet(ax, ay, ar, b->cirx, b->ciry, b->bounceradius)) return false;
  if (Intersect(a, b->border)) return true;
  if (PointInObject(a.front(), b->border)) {
    if (in_hole_of(a, ax, ay, ar, b)) {
      excepted = true;
      return false;
    }
    return true;
  }
  // No edge crosses and a does not start inside b: b may still lie wholly inside a.
  if (!PointInObject(b->border.front(), a)) return false;
  return aowner == nullptr || !in_hole_of(b->border, b->cirx, b->ciry, b->bounceradius, aowner);
}

// One copy of src at the front of `texthead`: unselected, no cut number.
textptr push_copy(textptr src) {
  textptr n = internal::duplicate_contour(src);
  n->cutnr = 0;
  n->nocuton = false;
  n->nocutoff = false;
  n->leadoutchainto = nullptr;
  n->leadoutchain.clear();
  n->next = texthead;
  texthead = n;
  return n;
}

}  // namespace

namespace internal {

bool parts_collide(textptr a, textptr b) {
  if (a == nullptr) return false;
  bool excepted = false;
  return collides(a->border, a->cirx, a->ciry, a->bounceradius, b, a, excepted);
}

textptr duplicate_contour(textptr src) {
  textptr n = new texttype(*src);
  n->next = nullptr;
  n->loptr = nullptr;
  textdata& d = n->data;
  d.chain = copychain(src->data.chain);
  d.orgchain = copychain(src->data.orgchain);
  // The lead-out element is the node at the same place of the copied ring.
  if (src->loptr != nullptr && ring_holds(src->data.chain, src->loptr)) {
    chainptr from = src->data.chain;
    chainptr to = d.chain;
    while (from != src->loptr) {
      from = from->next;
      to = to->next;
    }
    n->loptr = to;
  }
  n->border = copyborder(src->border);
  return n;
}

}  // namespace internal

chainptr copychain(chainptr oldchain) {
  chainptr head = nullptr;
  if (oldchain == nullptr) return head;
  chainptr c = oldchain;
  do {
    // Without the reading filters: a copy keeps every element whatever the layer settings.
    add_element2(head, c->data);
    c = c->next;
  } while (c != oldchain);
  return head;
}

TPolygon2D copyborder(const TPolygon2D& oldborder) { return oldborder; }

bool FindCollidingParts(seltypeptr& selectedfound, textptr& textptrfound) {
  for (textptr p = texthead; p != nullptr; p = p->next) {
    if (p->ctype != ptoutside || p->process == plate || selected(p)) continue;
    for (seltypeptr s = selhead; s != nullptr; s = s->next) {
      bool excepted = false;
      if (collides(s->b, s->cx, s->cy, s->cr, p, nullptr, excepted)) {
        selectedfound = s;
        textptrfound = p;
        return true;
      }
      if (excepted) {
        selectedfound = s;
        textptrfound = p;
      }
    }
  }
  return false;
}

bool PartsColliding(seltypeptr s, textptr t) {
  if (s == nullptr) return false;
  bool excepted = false;
  return collides(s->b, s->cx, s->cy, s->cr, t, nullptr, excepted);
}

bool bouncebackpart(textptr& target, bool /*checkinside*/) {
  if (!bouncebackenabled || target == nullptr) return false;
  // What travels with the part (its pre-pierce shapes, those of its holes) is no obstacle to it.
  const std::vector<textptr> own = internal::family_of(target);
  for (textptr q = texthead; q != nullptr; q = q->next) {
    if (q->ctype != ptoutside || q->process == plate || selected(q)) continue;
    if (std::find(own.begin(), own.end(), q) != own.end()) continue;
    if (internal::parts_collide(target, q)) return true;
  }
  return false;
}

bool bounceback() {
  if (!bouncebackenabled || tselected.empty()) return false;
  // A selected part's own holes and pre-pierce shapes are no obstacle to it.
  std::vector<std::vector<textptr>> own;
  for (textptr s : tselected) own.push_back(internal::family_of(s));
  for (textptr p = texthead; p != nullptr; p = p->next) {
    for (std::size_t k = 0; k < tselected.size(); ++k) {
      const textptr s = tselected[k];
      if (std::find(own[k].begin(), own[k].end(), p) != own[k].end()) continue;
      if (!circles_meet(p->cirx, p->ciry, p->bounceradius, s->cirx, s->ciry, s->bounceradius)) continue;
      if (Intersect(p->border, s->border)) return true;
    }
  }
  return false;
}

void copypart(textptr& oldpart) {
  if (copypartactive || oldpart == nullptr || oldpart->process == plate) return;
  unselect(oldpart);
  copypartactive = true;

  const textptr rest = texthead;  // the list before the copies: walked twice, copies never met
  textptr part = push_copy(oldpart);
  select(part);
  // The part's holes and inner paths first, then the pre-pierce shapes, each serving the copy of
  // the contour its original serves (a hole's shape the copied hole).
  std::unordered_map<textptr, textptr> copies{{oldpart, part}};
  for (textptr p = rest; p != nullptr; p = p->next) {
    if (p->parent != oldpart || p->ctype == ptoutside || p->lead->prepierce) continue;
    textptr c = push_copy(p);
    c->parent = part;
    copies.emplace(p, c);
  }
  for (textptr p = rest; p != nullptr; p = p->next) {
    if (!p->lead->prepierce || p->parent == nullptr) continue;
    const auto served = copies.find(p->parent);
    if (served == copies.end()) continue;
    textptr c = push_copy(p);
    c->parent = served->second;
  }

  oldpart = part;
  copypartactive = false;
  // The copy counts once: here when it lies on the plate, else when a move brings it there.
  if (part->ctype == ptoutside && part->active) window().addtopartlist(part->id);
}

void offsetselptr(seltypeptr& s, double dx, double dy) {
  if (s == nullptr) return;
  offset_border(s->b, dx, dy);
  s->cx += dx;
  s->cy += dy;
}

void copyparts(bool movex, bool movey) {
  std::vector<textptr> originals;
  for (textptr t = texthead; t != nullptr; t = t->next) {
    if (selected(t)) originals.push_back(t);
  }
  if (originals.empty()) return;
  // A part without a border of at least a triangle can never be tested for collision: its copy
  // would land on top of it unseen.
  for (textptr t : originals) {
    if (t->process != plate && t->border.size() < 3) {
      window().set_caption(WinLabel::Status, kCopyNoSize);
      return;
    }
  }

  DisposeSelPtrs();
  std::vector<textptr> copies;
  for (textptr t : originals) {
    AddSelPtr(t->cirx, t->ciry, t->bounceradius, t->border);
    textptr c = t;
    copypart(c);
    if (c != t) copies.push_back(c);
  }

  JobWindow& win = window();
  const double xdir = win.checked(WinCheck::CopyXplus) ? 1.0 : -1.0;
  const double ydir = win.checked(WinCheck::CopyYplus) ? 1.0 : -1.0;
  const double step = 3.0 * partdist;
  double sx = movex ? step : 0.0;
  double sy = movey ? step : 0.0;
  double tx = 0.0, ty = 0.0;
  long moves = 0;
  auto move = [&](seltypeptr s, double dx, double dy, double& rx, double& ry) {
    offsetselptr(s, dx, dy);
    rx += dx;
    ry += dy;
    ++moves;
  };

  seltypeptr s = nullptr;
  textptr p = nullptr;
  bool stuck = false;
  while (!stuck && FindCollidingParts(s, p) && (sx > 1.0 || sy > 1.0)) {
    double rx = 0.0, ry = 0.0;
    while (!stuck && (sx > 1.0 || sy > 1.0)) {
      while (moves < kMaxPushMoves && PartsColliding(s, p)) move(s, xdir * sx, ydir * sy, rx, ry);
      sx /= 2.0;
      sy /= 2.0;
      while (moves < kMaxPushMoves && !PartsColliding(s, p)) move(s, -xdir * sx, -ydir * sy, rx, ry);
      move(s, xdir * sx, ydir * sy, rx, ry);
      sx /= 5.0;
      sy /= 5.0;
      stuck = moves >= kMaxPushMoves;
    }
    sx = movex ? step : 0.0;
    sy = movey ? step : 0.0;
    for (seltypeptr r = selhead; r != nullptr; r = r->next) {
      if (r != s) offsetselptr(r, rx, ry);
    }
    tx += rx;
    ty += ry;
  }

  // A copy still on a part found no free place: the job goes back to what it was.
  if (stuck || FindCollidingParts(s, p)) {
    DisposeSelPtrs();
    for (textptr c : copies) erase_part(c);
    for (textptr t : originals) select(t);
    win.set_caption(WinLabel::Status, kCopyNoRoom);
    return;
  }

  for (textptr t = texthead; t != nullptr; t = t->next) {
    if (!selected(t)) continue;
    textptr m = t;
    offset_textptr(m, tx, ty);
  }
  DisposeSelPtrs();
}

void copypartsx() { copyparts(true, false); }
void copypartsy() { copyparts(false, true); }

}  // namespace kestrane
