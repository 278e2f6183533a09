// Window selection, erasing contours and elements, and splitting an element.
#include <algorithm>
#include <cmath>
#include <vector>

#include "cam/KestraneMain.h"
#include "cam/KestraneMain_internal.h"
#include "model/KestraneTool.h"
#include "model/KestraneWindow.h"

namespace kestrane {

namespace {

constexpr double kPickDistance = 10.0;  // erase_detail's reach, drawing units (not scaled by `imperial`)
constexpr int kSecondHalfNumber = 2000;  // added to the number of an element split in two
constexpr int kLeadOnHole = 3;           // lead entry of a hole
constexpr int kLeadOnOutline = 4;        // lead entry of an outline

// The window as left < right, bottom < top.
struct Window {
  double l, b, r, t;
  Window(double xbeg, double ybeg, double xend, double yend)
      : l(std::min(xbeg, xend)), b(std::min(ybeg, yend)), r(std::max(xbeg, xend)), t(std::max(ybeg, yend)) {}
  bool strictly_holds(textptr c) const { return c->minx > l && c->maxx < r && c->miny > b && c->maxy < t; }
  bool holds(double x, double y) const { return PointInRectangle(x, y, l, b, r, t); }
};

void toggle(textptr t) {
  if (selected(t)) {
    unselect(t);
  } else {
    select(t);
  }
}

// Unlinks and frees node c of t's working ring; c moves to its successor (nil for an empty ring).
// Pointers that named c are cleared.
void delete_element(textptr t, chainptr& c) {
  textdata& p = t->data;
  if (t->loptr == c) t->loptr = nullptr;
  for (chainptr* g : {&cselect, &cselect1, &cselect2}) {
    if (*g == c) *g = nullptr;
  }
  dispose_chain_element(p.chain, c);
}

// The direction of travel of arc d at the point of its circle in direction a from its centre.
double tangent(const chaindata& d, double a) { return d.dir == CCW ? add_ang(a, 90.0) : sub_ang(a, 90.0); }

}  // namespace

void select_part_window(double xbeg, double ybeg, double xend, double yend) {
  const Window w(xbeg, ybeg, xend, yend);
  for (textptr t = texthead; t != nullptr; t = t->next) {
    if (!w.strictly_holds(t)) continue;
    if (t->lead->path == kLeadOnOutline || t->process == scrapcut) toggle(t);
  }
}

void select_path_window(double xbeg, double ybeg, double xend, double yend) {
  const Window w(xbeg, ybeg, xend, yend);
  JobWindow& win = window();
  for (textptr t = texthead; t != nullptr; t = t->next) {
    if (!w.strictly_holds(t)) continue;
    if (win.visible(WinPanel::InOut) && !win.checked(WinCheck::RbInside) && !win.checked(WinCheck::RbOutside)) {
      toggle(t);
    } else if ((editpathtype == 3 && t->lead->path == kLeadOnHole) ||
               (editpathtype == 4 && t->lead->path == kLeadOnOutline)) {
      toggle(t);
    }
    if (selected(t)) {
      if (t->lead->path == kLeadOnHole) win.set_checked(WinCheck::RbInside, true);
      if (t->lead->path == kLeadOnOutline) win.set_checked(WinCheck::RbOutside, true);
    }
  }
}

void erase_details(double xbeg, double ybeg, double xend, double yend) {
  const Window w(xbeg, ybeg, xend, yend);
  textptr t = texthead;
  while (t != nullptr) {
    // Delete one element at a time until no element of the ring touches the window.
    bool found = true;
    while (found && t->data.chain != nullptr) {
      found = false;
      chainptr c = t->data.chain;
      do {
        if (w.holds(c->data.xbeg, c->data.ybeg) || w.holds(c->data.xend, c->data.yend)) {
          delete_element(t, c);
          found = true;
          break;
        }
        c = c->next;
      } while (c != t->data.chain);
    }
    if (t->data.chain == nullptr) {
      erase_textptr(t);
      t = texthead;  // the list changed: walk it again from the front
    } else {
      t = t->next;
    }
  }
}

void erase_detail(double x, double y) {
  textptr tbest = nullptr;
  chainptr cbest = nullptr;
  double best = kFarAway;
  double bestend = kFarAway;
  for (textptr t = texthead; t != nullptr; t = t->next) {
    if (!((t->minx < x && x < t->maxx) || (t->miny < y && y < t->maxy))) continue;
    chainptr c = nullptr;
    double xf = 0.0, yf = 0.0;
    closest_point_on_path(x, y, t->data.chain, c, xf, yf);
    if (c == nullptr) continue;
    const double l = Distance(x, y, xf, yf);
    if (l >= kPickDistance) continue;
    double xe = 0.0, ye = 0.0;
    getept(x, y, c->data, xe, ye);
    const double le = Distance(x, y, xe, ye);
    if (tbest != nullptr && std::fabs(l - best) < precision) {
      // As near as the best: the element whose nearer end is nearer wins; the first on a tie.
      if (le < bestend) {
        tbest = t;
        cbest = c;
        bestend = le;
      }
    } else if (l < best) {
      best = l;
      bestend = le;
      tbest = t;
      cbest = c;
    }
  }
  if (tbest == nullptr) return;
  delete_element(tbest, cbest);
  tbest->ctype = ptopen;
  if (tbest->data.chain == nullptr) erase_textptr(tbest);
}

void erase_all_open_chains() {
  textptr t = texthead;
  while (t != nullptr) {
    if (t->ctype == ptopen) {
      erase_textptr(t);
    } else {
      t = t->next;
    }
  }
}

void erase_textptr(textptr& t) {
  if (t == nullptr) return;
  const textptr gone = t;
  const textptr successor = gone->next;
  bool listed = false;
  for (textptr p = texthead; p != nullptr && !listed; p = p->next) listed = p == gone;
  if (listed) {
    unselect(gone);
    // Chain-cut links to and from it end here.
    if (gone->nocutoff && gone->leadoutchainto != nullptr) gone->leadoutchainto->nocuton = false;
    for (textptr p = texthead; p != nullptr; p = p->next) {
      if (p->parent == gone) p->parent = nullptr;
      if (p->leadoutchainto == gone) {
        p->nocutoff = false;
        p->leadoutchain.clear();
        p->leadoutchainto = nullptr;
      }
    }
    for (chainptr* g : {&cselect, &cselect1, &cselect2}) {
      if (ring_holds(gone->data.chain, *g)) *g = nullptr;
    }
  }
  if (gone == ppptr) ppptr = nullptr;
  textptr victim = gone;
  if (listed) {
    erase_text_ptr(texthead, victim);
  } else {
    textptr alone = gone;  // a list of its own, freed whole
    erase_text_ptr(alone, victim);
  }
  t = listed ? successor : nullptr;
}

void erase_part(textptr& target) {
  if (target == nullptr) return;
  unselect(target);
  // Chain-cut links of the picked contour.
  if (target->nocutoff) {
    if (target->leadoutchainto != nullptr) target->leadoutchainto->nocuton = false;
    target->leadoutchain.clear();
    target->leadoutchainto = nullptr;
    target->nocutoff = false;
  }
  if (target->nocuton) {
    for (textptr p = texthead; p != nullptr; p = p->next) {
      if (p->leadoutchainto != target) continue;
      p->nocutoff = false;
      p->leadoutchain.clear();
      p->leadoutchainto = nullptr;
    }
    target->nocuton = false;
  }
  textptr part = target;
  if (part->parent != nullptr && part->ctype != ptoutside) part = part->parent;
  if (part->ctype == ptoutside && part->active) window().removefrompartlist(part->id);

  std::vector<textptr> family = internal::family_of(part);
  // Children first, the part last; erase_textptr unlinks each from the others as it goes.
  std::reverse(family.begin(), family.end());
  for (textptr t : family) erase_textptr(t);
  target = nullptr;
}

void split_at_position(chainptr& chead, double& xa, double& ya) {
  chainptr c = nullptr;
  double xp = 0.0, yp = 0.0;
  closest_point_on_path(xa, ya, chead, c, xp, yp);
  split_at_point(c, xp, yp, xa, ya);
}

void split_at_point(chainptr c, double xp, double yp, double& xa, double& ya) {
  if (c == nullptr) return;  // an empty ring has nothing to split
  chaindata& e = c->data;
  if (equal_point(xp, yp, e.xbeg, e.ybeg)) {
    xa = e.xbeg;
    ya = e.ybeg;
    return;
  }
  if (equal_point(xp, yp, e.xend, e.yend)) {
    xa = e.xend;
    ya = e.yend;
    return;
  }
  xa = xp;
  ya = yp;
  chaindata first = e;
  first.xend = xp;
  first.yend = yp;
  e.xbeg = xp;
  e.ybeg = yp;
  e.chaincnt += kSecondHalfNumber;
  if (e.dir != NODIR) {
    first.bang = tangent(first, radial(first, first.xbeg, first.ybeg));
    first.eang = tangent(first, radial(first, xp, yp));
    e.bang = first.eang;
    e.eang = tangent(e, radial(e, e.xend, e.yend));
  }
  element_box(e);
  // The first half goes in just before c; the ring's head stays where it was.
  chainptr before = c;
  add_element2(before, first);
}

}  // namespace kestrane
