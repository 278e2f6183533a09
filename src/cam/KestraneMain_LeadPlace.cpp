// Lead placement, lead collisions, the lead-position and origin displays, pre-pierce shapes.
#include "cam/KestraneMain_LeadPlace.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "cam/KestraneMain.h"
#include "cam/KestraneMain_BoxIndex.h"
#include "model/FastGEO.h"
#include "model/KestraneTool.h"
#include "model/KestraneWindow.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"

namespace kestrane {

namespace internal {
bool prepiercereported = false;
}  // namespace internal

namespace {

constexpr double kSnapReach = 10.0;  // Ctrl-drag snap distance, times imperial

// The square of side `partdist` about (x, y), closed.
TPolygon2D lead_square(double x, double y) {
  const double h = partdist / 2.0;
  return {{x + h, y + h}, {x + h, y - h}, {x - h, y - h}, {x - h, y + h}, {x + h, y + h}};
}

// The box of a polygon's points; one without points (no edge to cross) is empty, one with a point
// that is no finite number is unbounded.
BoxIndex::Box polygon_box(const TPolygon2D& poly) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  BoxIndex::Box b{inf, inf, -inf, -inf};
  for (const TPoint2D& p : poly) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return {-inf, -inf, inf, inf};
    b.minx = std::min(b.minx, p.x);
    b.miny = std::min(b.miny, p.y);
    b.maxx = std::max(b.maxx, p.x);
    b.maxy = std::max(b.maxy, p.y);
  }
  return b;
}

// The bump borders of the part outlines, with their boxes in a grid: a lead square is tested
// only against the borders about it. The borders must not change while it is used.
class Neighbours {
 public:
  Neighbours() {
    std::vector<BoxIndex::Box> boxes;
    for (textptr p = texthead; p != nullptr; p = p->next) {
      if (p->ctype != ptoutside) continue;
      parts_.push_back(p);
      boxes.push_back(p->border.size() < 3 ? BoxIndex::Box{1.0, 1.0, 0.0, 0.0} : polygon_box(p->border));
    }
    index_ = std::make_unique<BoxIndex>(boxes);
  }

  // The square crosses the bump border of an outline other than t.
  bool hit(textptr t, const TPolygon2D& square) const {
    const BoxIndex::Box b = polygon_box(square);
    if (!std::isfinite(b.minx) || !std::isfinite(b.maxx) || !std::isfinite(b.miny) || !std::isfinite(b.maxy)) {
      // No box to search by: every outline is asked.
      for (textptr p : parts_) {
        if (p != t && Intersect(square, p->border)) return true;
      }
      return false;
    }
    bool found = false;
    index_->visit(b.minx, b.miny, b.maxx, b.maxy, [&](std::uint32_t id) {
      const textptr p = parts_[id];
      if (!found && p != t && Intersect(square, p->border)) found = true;
    });
    return found;
  }

 private:
  std::vector<textptr> parts_;
  std::unique_ptr<BoxIndex> index_;
};

int ring_count(chainptr ring) {
  int n = 0;
  if (ring == nullptr) return n;
  chainptr c = ring;
  do {
    ++n;
    c = c->next;
  } while (c != ring);
  return n;
}

// The node of copy that stands where node stands in ring (nil when node is not in ring).
chainptr same_place(chainptr ring, chainptr node, chainptr copy) {
  if (ring == nullptr || node == nullptr || copy == nullptr) return nullptr;
  chainptr a = ring;
  chainptr b = copy;
  do {
    if (a == node) return b;
    a = a->next;
    b = b->next;
  } while (a != ring && b != copy);
  return nullptr;
}

// Frees a contour that is in no list.
void free_loose(textptr& t) {
  if (t == nullptr) return;
  t->next = nullptr;
  textptr list = t;
  erase_text_ptr(list, t);
}

// Frees a whole list of loose contours.
void free_list(textptr& head) {
  while (head != nullptr) {
    textptr t = head;
    head = t->next;
    free_loose(t);
  }
}

void report_no_template(const std::string& why) {
  if (internal::prepiercereported) return;
  internal::prepiercereported = true;
  platform::ShowMessage("No pre-pierce shapes: " + why);
}

// Keeps the job's contour list, the loose elements and the lead direction aside while the
// template is built in lists of its own, and puts them back however the build ends.
class JobAside {
 public:
  JobAside() : texts_(texthead), loose_(chainhead), oleadpos_(oleadpos) {
    texthead = nullptr;
    chainhead = nullptr;
    oleadpos = 0;
  }
  ~JobAside() {
    dispose_chain(chainhead);
    free_list(texthead);
    texthead = texts_;
    chainhead = loose_;
    oleadpos = oleadpos_;
  }
  JobAside(const JobAside&) = delete;
  JobAside& operator=(const JobAside&) = delete;
  // Takes the first contour of the template list out of it, to outlive the build.
  textptr take_first() {
    textptr t = texthead;
    if (t != nullptr) {
      texthead = t->next;
      t->next = nullptr;
    }
    return t;
  }

 private:
  textptr texts_;
  chainptr loose_;
  int oleadpos_;
};

}  // namespace

void snapleadposition(textptr& t) {
  if (t == nullptr) return;
  if (t->process == cut && t->ctype != ptopen && t->data.chain != nullptr) {
    findleadinpos(t);
    const bool outline = t->ctype == ptoutside;
    snap(t->data.xli, t->data.yli, t->data.chain, outline || t->lead->snapept, outline || t->lead->snapmid);
    setpathdata(t, t->data.xli, t->data.yli);
  } else {
    t->data.xleadstart = t->data.chxbeg;
    t->data.yleadstart = t->data.chybeg;
  }
}

void snapallleadposition() {
  for (textptr t = texthead; t != nullptr; t = t->next) {
    if (t->data.chain == nullptr) continue;
    textptr c = t;
    snapleadposition(c);
  }
}

void moveleadin(textptr target, double x, double y) {
  if (target == nullptr || target->data.chain == nullptr) return;
  chainptr e = nullptr;
  double px = 0.0, py = 0.0;
  closest_point_on_path(x, y, target->data.chain, e, px, py);
  if (e == nullptr) return;
  cselect = e;

  window().draw_lead(target);  // not-xor: erases the lead as drawn

  textdata& p = target->data;
  p.chain = e;
  p.xli = px;
  p.yli = py;

  if (KeyModifiers(functionkey) == platform::ssCtrl) {
    const bool outline = target->ctype == ptoutside;
    chainptr s = e;
    snap(p.xli, p.yli, s, outline, true);
    const chaindata& d = e->data;
    double mx = 0.0, my = 0.0;
    element_midpoint(d, mx, my);
    const double d1 = dist(p.xli, p.yli, d.xbeg, d.ybeg);
    const double d2 = dist(p.xli, p.yli, d.xend, d.yend);
    const double dm = dist(p.xli, p.yli, mx, my);
    const double reach = kSnapReach * imperial;
    if (dm <= d1 && dm <= d2 && dm < reach) {
      p.xli = mx;
      p.yli = my;
    } else if (outline && d1 <= dm && d1 <= d2 && d1 < reach) {
      p.xli = d.xbeg;
      p.yli = d.ybeg;
    } else if (outline && d2 <= dm && d2 <= d1 && d2 < reach) {
      p.xli = d.xend;
      p.yli = d.yend;
    }
  }

  get_point_at_length_along_path(target, target->lead->overcut, p.xli, p.yli, target->loptr, p.xlo, p.ylo);
  setpathdata(target, x, y);
  window().draw_lead(target);
}

void checkleadcollision() {
  const Neighbours neighbours;
  for (textptr t = texthead; t != nullptr; t = t->next) {
    if (t->ctype != ptoutside || t->data.chain == nullptr) continue;
    const chainptr last = t->data.chain->prev;
    // Once around at most: the head moves on by one element a step.
    for (int steps = ring_count(t->data.chain); steps > 0; --steps) {
      if (t->data.chain == last) break;
      if (!neighbours.hit(t, lead_square(t->data.xli, t->data.yli))) break;
      const chaindata& head = t->data.chain->data;
      const chainptr before = t->data.chain;
      moveleadin(t, head.xend, head.yend);
      if (t->data.chain == before) t->data.chain = before->next;  // a ring of no length
    }
  }
}

void checkleadin() {
  // The cut part outlines, found by the box of their border: a point inside a polygon lies in its
  // box. Each box is widened by a hair, so that rounding in the crossing test at the box's edge
  // never decides a point the box left out. Only whether some outline holds the lead-in start
  // counts, not which: the order they are asked in does not matter.
  std::vector<textptr> outlines;
  std::vector<BoxIndex::Box> boxes;
  for (textptr p = texthead; p != nullptr; p = p->next) {
    if (p->ctype != ptoutside || p->process != cut || p->border.size() < 3) continue;
    BoxIndex::Box b{p->border[0].x, p->border[0].y, p->border[0].x, p->border[0].y};
    for (const TPoint2D& q : p->border) {
      b.minx = std::min(b.minx, q.x);
      b.miny = std::min(b.miny, q.y);
      b.maxx = std::max(b.maxx, q.x);
      b.maxy = std::max(b.maxy, q.y);
    }
    const double hair = 1e-9 * std::max({1.0, std::abs(b.minx), std::abs(b.miny), std::abs(b.maxx), std::abs(b.maxy)});
    outlines.push_back(p);
    boxes.push_back({b.minx - hair, b.miny - hair, b.maxx + hair, b.maxy + hair});
  }
  const BoxIndex index(boxes);
  for (textptr n = texthead; n != nullptr; n = n->next) {
    n->leadincollission = false;
    const double x = n->leadinstartx, y = n->leadinstarty;
    index.visit(x, y, x, y, [&](std::uint32_t id) {
      const textptr p = outlines[id];
      if (n->leadincollission || p == n->parent || p->parent == n->parent) return;
      if (PointInPolygon(x, y, p->border)) n->leadincollission = true;
    });
  }
}

void setleadposdisplay(int i) {
  WinButton b;
  switch (i) {
    case 0: b = WinButton::Lpos0; break;
    case 45: b = WinButton::Lpos45; break;
    case 90: b = WinButton::Lpos90; break;
    case 135: b = WinButton::Lpos135; break;
    case 180: b = WinButton::Lpos180; break;
    case 225: b = WinButton::Lpos225; break;
    case 270: b = WinButton::Lpos270; break;
    case 315: b = WinButton::Lpos315; break;
    case 999: b = WinButton::LposDefault; break;
    default: return;
  }
  window().set_down(b, true);
  // One of the group is pressed: the others are up (the window's group does this itself).
  for (int k = 0; k < static_cast<int>(WinButton::count); ++k) {
    const auto other = static_cast<WinButton>(k);
    if (other != b && window().down(other)) window().set_down(other, false);
  }
}

void setorigindisplay(int i) {
  WinPicture source;
  switch (i) {
    case 1: source = WinPicture::PlateDL; break;
    case 3: source = WinPicture::PlateDR; break;
    case 5: source = WinPicture::PlateCenter; break;
    case 7: source = WinPicture::PlateUL; break;
    case 9: source = WinPicture::PlateUR; break;
    default: return;
  }
  window().show_picture(WinPicture::PlateOriginImage, source);
}

void loadprepierce() {
  const std::string path = defaultpath + prepiercefile;
  if (!platform::FileExists(path)) {
    report_no_template("the drawing \"" + path + "\" is missing.");
    return;
  }
  textptr tpl = nullptr;
  {
    // Nothing here lets window messages run: no event handler sees the template's list.
    JobAside aside;
    read_file(path);
    while (chainhead != nullptr) {
      trace_next_contour();
      if (texthead->ctype != ptopen) check_chain(texthead->data.chain);
      if (texthead->ctype == ptclosed) texthead->process = cut;
    }
    // Without a closed first contour there is no template; the aside's end frees what was built.
    const bool usable = texthead != nullptr && texthead->ctype != ptopen && texthead->data.chain != nullptr;
    if (usable) {
      getleadsminmax();
      makeborders();
      match_inside_outside();
      set_cw_ccw();
      makeprimepaths();
      calcarea();
      getminwidth();

      leadtype& l = texthead->lead.edit();
      l.litype = leadline;
      l.lilinelen = ppleadlen;
      l.lilineang = 90.0;
      l.lotype = leadline;
      l.lolinelen = 0.0;
      l.lolineang = 0.0;
      l.overcut = ppovercut;
      l.kerf = 0.0;
      l.prepierce = true;
      l.id = 0;

      internal::kerfall(false);
      makeborders();
      compborders();
      snapallleadposition();
      tpl = aside.take_first();
    }
  }
  if (tpl == nullptr) {
    report_no_template("the drawing \"" + path + "\" cannot be read or holds no closed shape.");
    return;
  }
  tpl->lead.edit().prepierce = true;
  tpl->parent = nullptr;
  ppptr = tpl;
}

void addprepiercetopath(textptr& target) {
  if (ppptr == nullptr) loadprepierce();
  if (ppptr == nullptr || target == nullptr || target->lead->prepierce || target->process != cut) return;

  add_text_ptr(texthead, ppptr->data);
  textptr n = texthead;
  textptr next = n->next;
  *n = *ppptr;
  n->next = next;
  n->cutnr = 0;
  n->data.chain = copychain(ppptr->data.chain);
  n->data.orgchain = copychain(ppptr->data.orgchain);
  n->loptr = same_place(ppptr->data.chain, ppptr->loptr, n->data.chain);
  n->border = copyborder(ppptr->border);
  n->leadoutchain.clear();
  n->leadoutchainto = nullptr;
  n->lead.edit().id = target->lead->id;
  n->parent = target;

  const double x = target->leadinstartx;
  const double y = target->leadinstarty;
  const double a = target->data.leadstartang;
  const double h = target->lead->kerf / 2.0;
  offset_textptr(n, x, y);
  rotate_textptr(n, x, y, a);
  offset_textptr(n, h * cosinus(a), h * sinus(a));
  n->active = true;
}

void updateprepierce(textptr& target) {
  if (target == nullptr) return;
  textptr t = texthead;
  while (t != nullptr) {
    textptr next = t->next;
    if (t->lead->prepierce && t->parent == target && t != target) erase_text_ptr(texthead, t);
    t = next;
  }
  if (target->process == cut && target->lead->addprepierce) addprepiercetopath(target);
}

void uppdateallprepierces() {
  window().draw();
  // Renewing shapes changes the list: the contours to serve are taken first.
  std::vector<textptr> serve;
  for (textptr t = texthead; t != nullptr; t = t->next) {
    if (t->lead->addprepierce && !t->lead->prepierce) serve.push_back(t);
  }
  for (textptr t : serve) {
    window().draw_lead(t);
    updateprepierce(t);
  }
}

void disposeprepierce() { free_loose(ppptr); }

}  // namespace kestrane
