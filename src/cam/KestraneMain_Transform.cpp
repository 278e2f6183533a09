// Moving, rotating and mirroring whole parts.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "cam/KestraneMain.h"
#include "cam/KestraneMain_internal.h"
#include "model/KestraneTool.h"
#include "model/KestraneTool_Pool.h"
#include "model/KestraneWindow.h"

namespace kestrane {

namespace {


// The contours moved with a part: those whose parent it is and that are holes, inner paths or
// pre-pierce shapes.
bool travels_with(textptr child) { return child->ctype != ptoutside || child->lead->prepierce; }

// Adds (dx, dy) to the points, centre and box of one element.
void shift_element(chaindata& d, double dx, double dy) {
  d.xbeg += dx;
  d.xend += dx;
  d.xc += dx;
  d.xmin += dx;
  d.xmax += dx;
  d.ybeg += dy;
  d.yend += dy;
  d.yc += dy;
  d.ymin += dy;
  d.ymax += dy;
}

constexpr std::size_t kRecordsAhead = 8;  // how far ahead a pass over the whole job asks for records
constexpr std::uintptr_t kGuessAhead = 16;  // how far ahead a walk of the list guesses where records lie

// Asks for the cache lines of t that moving it reads: its box and links, its circle, its path
// data with the ring pointers, and its border (the four lines at its start).
void prefetch_record(textptr t) {
  __builtin_prefetch(&t->minx, 1);
  __builtin_prefetch(&t->cirx, 1);
  __builtin_prefetch(&t->data.xleadstart, 1);
  __builtin_prefetch(&t->data.chain, 1);
  __builtin_prefetch(&t->border, 1);
}

// A running box taken over the list from its end: it comes out as taken from the front, where
// the first of equal values stays (a -0 beside a 0 is kept or not as from the front, and values
// that compare with nothing are passed over either way).
struct backward_extents {
  double minx = kFarAway, miny = kFarAway, maxx = -kFarAway, maxy = -kFarAway;
  void take(textptr t) {
    if (t->minx <= minx) minx = t->minx;
    if (t->miny <= miny) miny = t->miny;
    if (maxx <= t->maxx) maxx = t->maxx;
    if (maxy <= t->maxy) maxy = t->maxy;
  }
};

// Asks for the lines of node c that moving it reads and writes: its points and box and its
// links (at most three lines).
void prefetch_node(chainptr c) {
  const char* at = reinterpret_cast<const char*>(c);
  __builtin_prefetch(at, 1);
  __builtin_prefetch(at + 64, 1);
  __builtin_prefetch(at + 128, 1);
}

// The first node of each of t's rings; t's record must be asked for already.
void prefetch_ring_heads(textptr t) {
  if (t->data.chain != nullptr) prefetch_node(t->data.chain);
  if (t->data.orgchain != nullptr) prefetch_node(t->data.orgchain);
}

// Moves the points, box and border of one contour, not its rings.
void move_record(textptr t, double dx, double dy) {
  t->minx += dx;
  t->maxx += dx;
  t->miny += dy;
  t->maxy += dy;
  t->cirx = (t->minx + t->maxx) / 2.0;
  t->ciry = (t->miny + t->maxy) / 2.0;
  textdata& p = t->data;
  for (double* x : {&p.chxbeg, &p.chxend, &p.xli, &p.xlo, &p.xleadstart, &p.xinside, &p.centroidx}) *x += dx;
  for (double* y : {&p.chybeg, &p.chyend, &p.yli, &p.ylo, &p.yleadstart, &p.yinside, &p.centroidy}) *y += dy;
  offset_border(t->border, dx, dy);
}

// Moves the points, rings, box and border of one contour.
void move_one(textptr t, double dx, double dy) {
  move_record(t, dx, dy);
  offset_chain(t->data.orgchain, dx, dy);
  offset_chain(t->data.chain, dx, dy);
}

// What the part list is to hear of a contour whose plate state was taken.
enum class listnews : std::uint8_t { none, added, removed };

// Sets t's `active` to whether it lies on the plate (the plate extents as they are); says what
// the part list must hear of it for that. A pre-pierce shape is left alone: it follows the
// contour it serves once that one's state is taken (follow_served).
listnews take_plate_state(textptr t) {
  if (internal::prepierce_shape(*t)) return listnews::none;
  const bool outside = t->process != plate && (t->minx < plateminx || t->maxx > platemaxx ||
                                                t->miny < plateminy || t->maxy > platemaxy);
  const bool off = outside || t->lead->ignore;
  listnews news = listnews::none;
  if (off) {
    if (t->ctype == ptoutside && t->active) news = listnews::removed;
    t->active = false;
  } else {
    if (t->ctype == ptoutside && !t->active) news = listnews::added;
    t->active = true;
  }
  return news;
}

// A pre-pierce shape is on the plate while the contour it serves is, though it sticks off the
// plate where that contour's pierce point lies on the plate's edge: it is cut with that contour.
// The part list never hears of it.
void follow_served(textptr shape) {
  shape->active = shape->parent->active && !shape->lead->ignore;
}

void tell_part_list(textptr t, listnews news) {
  if (news == listnews::removed) window().removefrompartlist(t->id);
  if (news == listnews::added) window().addtopartlist(t->id);
}

// Keeps t's `active` and the part list in step with whether t lies on the plate.
void update_plate_state(textptr t) { tell_part_list(t, take_plate_state(t)); }

void rotate_point(double& x, double& y, double cx, double cy, double angle) {
  double nx = 0.0, ny = 0.0;
  Rotate(angle, x, y, cx, cy, nx, ny);
  x = nx;
  y = ny;
}

void take_in(textptr t, double xmin, double ymin, double xmax, double ymax) {
  t->minx = std::min(t->minx, xmin);
  t->miny = std::min(t->miny, ymin);
  t->maxx = std::max(t->maxx, xmax);
  t->maxy = std::max(t->maxy, ymax);
}

void empty_box(textptr t) {
  t->minx = t->miny = kFarAway;
  t->maxx = t->maxy = -kFarAway;
}

// The box of t's working ring, and its proximity circle.
void box_from_elements(textptr t) {
  empty_box(t);
  chainptr c = t->data.chain;
  if (c != nullptr) {
    do {
      take_in(t, c->data.xmin, c->data.ymin, c->data.xmax, c->data.ymax);
      c = c->next;
    } while (c != t->data.chain);
  }
}

void centre_circle(textptr t) {
  t->cirx = (t->minx + t->maxx) / 2.0;
  t->ciry = (t->miny + t->maxy) / 2.0;
}

// The proximity radius of t's box: half its diagonal and 5 (drawing units).
void circle_radius(textptr t) { t->bounceradius = dist(t->minx, t->miny, t->maxx, t->maxy) / 2.0 + 5.0; }

void rotate_one(textptr t, double cx, double cy, double angle) {
  textdata& p = t->data;
  rotate_point(p.chxbeg, p.chybeg, cx, cy, angle);
  rotate_point(p.chxend, p.chyend, cx, cy, angle);
  rotate_point(p.xli, p.yli, cx, cy, angle);
  rotate_point(p.xlo, p.ylo, cx, cy, angle);
  rotate_point(p.xleadstart, p.yleadstart, cx, cy, angle);
  rotate_point(p.xinside, p.yinside, cx, cy, angle);
  rotate_point(p.centroidx, p.centroidy, cx, cy, angle);
  rotate_chain(p.orgchain, cx, cy, angle);
  rotate_chain(p.chain, cx, cy, angle);
  p.eang = add_ang(p.eang, angle);
  p.leadang = add_ang(p.leadang, angle);

  box_from_elements(t);
  for (TPoint2D& b : t->border) {
    rotate_point(b.x, b.y, cx, cy, angle);
    take_in(t, b.x, b.y, b.x, b.y);
  }
  centre_circle(t);
  // A turned box has another diagonal: the circle must still hold the whole contour.
  if (t->minx <= t->maxx) circle_radius(t);
}

void mirror_ring(chainptr head, double mpnt) {
  if (head == nullptr) return;
  auto m = [mpnt](double x) { return mpnt + (mpnt - x); };
  chainptr c = head;
  do {
    chaindata& d = c->data;
    d.xbeg = m(d.xbeg);
    d.xend = m(d.xend);
    d.xc = m(d.xc);
    const double xmin = m(d.xmax);
    d.xmax = m(d.xmin);
    d.xmin = xmin;
    d.bang = sub_ang(180.0, d.bang);
    d.eang = sub_ang(180.0, d.eang);
    if (d.dir == CW) {
      d.dir = CCW;
    } else if (d.dir == CCW) {
      d.dir = CW;
    }
    c = c->next;
  } while (c != head);
}

// Mirrors one contour about x = mpnt and rebuilds what hangs on its geometry.
void mirror_one(textptr t, double mpnt) {
  auto mirrorinpnt = [mpnt](double& x) { x = mpnt + (mpnt - x); };
  textdata& p = t->data;
  for (double* x : {&t->leadinstartx, &t->leadoutendx, &p.xli, &p.xlo, &p.xleadstart, &p.xinside, &p.chxbeg,
                    &p.chxend, &p.centroidx}) {
    mirrorinpnt(*x);
  }
  mirror_ring(p.orgchain, mpnt);
  mirror_ring(p.chain, mpnt);

  flip_cw_ccw(t);

  if (p.chain != nullptr) {
    p.chxbeg = p.chain->data.xbeg;
    p.chybeg = p.chain->data.ybeg;
    p.chxend = p.chain->prev->data.xend;
    p.chyend = p.chain->prev->data.yend;
  }
  box_from_elements(t);
  centre_circle(t);

  disposeborder(t->border);
  makeborder(t);
  compborder(t);
  snapleadposition(t);
  setpathdata(t, p.xli, p.yli);
  setleadsdata(t);

  if (t->lead->addprepierce) {
    window().draw_lead(t);
    bool has_prepierce = false;
    for (textptr c = texthead; c != nullptr && !has_prepierce; c = c->next) {
      has_prepierce = c->lead->prepierce && c->parent == t;
    }
    if (has_prepierce) updateprepierce(t);
  }
}

}  // namespace

namespace internal {

std::vector<textptr> family_of(textptr t) {
  std::vector<textptr> family;
  if (t == nullptr) return family;
  family.push_back(t);
  for (std::size_t i = 0; i < family.size(); ++i) {
    for (textptr p = texthead; p != nullptr; p = p->next) {
      if (p->parent != family[i] || !travels_with(p)) continue;
      if (std::find(family.begin(), family.end(), p) == family.end()) family.push_back(p);
    }
  }
  return family;
}

}  // namespace internal

void offset_chain(chainptr& head, double dx, double dy) {
  if (head == nullptr) return;
  chainptr c = head;
  do {
    shift_element(c->data, dx, dy);
    c = c->next;
  } while (c != head);
}

void offset_border(TPolygon2D& b, double dx, double dy) {
  for (TPoint2D& p : b) {
    p.x += dx;
    p.y += dy;
  }
}

void offset_textptr(textptr& target, double dx, double dy) {
  if (target == nullptr || copypartactive) return;
  const std::vector<textptr> family = internal::family_of(target);
  for (textptr t : family) move_one(t, dx, dy);
  getplateminmax();
  for (textptr t : family) update_plate_state(t);
  for (textptr t : family)
    if (internal::prepierce_shape(*t)) follow_served(t);
}

void offset_textptrs(const std::vector<textptr>& targets, double dx, double dy) {
  if (copypartactive) return;
  // Who travels with whom, from one walk of the list: the children of each contour in list
  // order, so that a family comes out in the order family_of gives it.
  std::unordered_map<textptr, std::vector<textptr>> children;
  for (textptr p = texthead; p != nullptr; p = p->next) {
    if (p->parent != nullptr && travels_with(p)) children[p->parent].push_back(p);
  }
  const std::vector<textptr> plates = internal::plate_contours();
  bool extents_known = false;
  std::vector<textptr> family;
  for (textptr target : targets) {
    if (target == nullptr) continue;
    family.assign(1, target);
    for (std::size_t i = 0; i < family.size(); ++i) {
      const auto found = children.find(family[i]);
      if (found == children.end()) continue;
      for (textptr p : found->second) {
        if (std::find(family.begin(), family.end(), p) == family.end()) family.push_back(p);
      }
    }
    bool plate_moved = false;
    for (textptr t : family) {
      move_one(t, dx, dy);
      plate_moved = plate_moved || t->process == plate;
    }
    // Each contour is told whether it lies on the plate as the plate lies after its own move,
    // as if the contours were moved one at a time.
    if (plate_moved || !extents_known) internal::plate_extents_of(plates);
    extents_known = true;
    for (textptr t : family) update_plate_state(t);
    for (textptr t : family)
      if (internal::prepierce_shape(*t)) follow_served(t);
  }
  if (extents_known) internal::strip_from_plate_extents();
}

joblist list_of(textptr head) {
  joblist list;
  // Room for the longest list there can be, taken at once: growing it step by step would copy
  // it and, on memory not touched before, fault in its pages twice over.
  if (head != nullptr) list.contours.reserve(internal::live_contours());
  for (textptr t = head; t != nullptr; t = t->next) {
    // A walk of the list waits for each link in turn. Records made one after another lie one
    // after another (their slabs, KestraneTool_Pool.h) and each new one goes in front of the
    // list, so the record some places on usually lies as many records lower in memory: it is
    // asked for on that guess. A wrong guess costs the prefetch only, which never faults.
    const std::uintptr_t guess = reinterpret_cast<std::uintptr_t>(t) - kGuessAhead * sizeof(texttype);
    __builtin_prefetch(reinterpret_cast<const void*>(guess));
    list.add(t);
  }
  return list;
}

jobextents offset_every_textptr(double dx, double dy) {
  if (copypartactive || texthead == nullptr) return {};
  return offset_every_textptr(list_of(texthead), dx, dy);
}

jobextents offset_every_textptr(const joblist& list, double dx, double dy) {
  jobextents moved;
  const auto& job = list.contours;
  if (copypartactive || job.empty()) return moved;
  // The plates, and their boxes before the move.
  struct plate_place {
    std::size_t at;  // place in the list
    double minx, miny, maxx, maxy;  // before the move
  };
  std::vector<plate_place> plates;
  for (std::size_t at : list.plates) {
    const textptr t = job[at];
    plates.push_back({at, t->minx, t->miny, t->maxx, t->maxy});
  }
  // The plate extents as they lie while the contour at place i is told whether it lies on the
  // plate, moving them one at a time in list order: the plates up to it moved, those behind it
  // not yet.
  auto plate_extents_at = [&](std::size_t i) {
    internal::empty_plate_extents();
    for (const plate_place& p : plates) {
      if (p.at <= i) {
        internal::take_plate_extent(p.minx + dx, p.miny + dy, p.maxx + dx, p.maxy + dy);
      } else {
        internal::take_plate_extent(p.minx, p.miny, p.maxx, p.maxy);
      }
    }
  };

  // Every record and ring moves once, by the same additions, whatever the order: the pass goes
  // from the end of the list, which is where memory begins: the drawing's contours are made one
  // after another, each put in front of the list, and the nodes of each ring one after another.
  // So the pass runs through memory upwards, as the processor's own look-ahead expects. The
  // part list hears of the contours in list order, after the pass.
  std::vector<std::pair<std::size_t, listnews>> news;
  std::vector<textptr> shapes;  // pre-pierce shapes, which follow their contours after the pass
  backward_extents all, upto_plate;  // of every contour; of those up to the last plate
  const std::size_t last_plate = plates.empty() ? 0 : plates.back().at;
  std::size_t plates_ahead = plates.size();  // plates at places up to i
  plate_extents_at(job.size() - 1);
  for (std::size_t i = job.size(); i-- > 0;) {
    if (i >= kRecordsAhead) {
      prefetch_record(job[i - kRecordsAhead]);
      // The lead row's flag is read only of a contour that lies within a plate's extents; the
      // row is asked for once the record that points to it is at hand.
      if (!plates.empty()) __builtin_prefetch(&job[i - kRecordsAhead]->lead);
    }
    if (i >= kRecordsAhead / 2) {
      prefetch_ring_heads(job[i - kRecordsAhead / 2]);
      if (!plates.empty()) __builtin_prefetch(&job[i - kRecordsAhead / 2]->lead->ignore);
    }
    const textptr t = job[i];
    move_record(t, dx, dy);
    offset_chain(t->data.orgchain, dx, dy);
    offset_chain(t->data.chain, dx, dy);
    const listnews n = take_plate_state(t);
    if (n != listnews::none) news.emplace_back(i, n);
    if (internal::prepierce_shape(*t)) shapes.push_back(t);
    all.take(t);
    if (!plates.empty() && i <= last_plate) upto_plate.take(t);
    if (plates_ahead > 0 && plates[plates_ahead - 1].at == i) {
      --plates_ahead;
      if (i > 0) plate_extents_at(i - 1);
    }
  }
  // The plate extents end as the last move leaves them: every plate moved.
  plate_extents_at(job.size() - 1);
  internal::strip_from_plate_extents();
  for (textptr t : shapes) follow_served(t);
  for (auto k = news.rbegin(); k != news.rend(); ++k) tell_part_list(job[k->first], k->second);

  moved.known = true;
  moved.minx = all.minx;
  moved.miny = all.miny;
  moved.maxx = all.maxx;
  moved.maxy = all.maxy;
  if (!plates.empty()) {
    moved.plates = true;
    moved.platew = std::fabs(upto_plate.maxx - upto_plate.minx);
    moved.plateh = std::fabs(upto_plate.maxy - upto_plate.miny);
  }
  return moved;
}

void settle_every_textptr(textptr moved) {
  if (copypartactive || texthead == nullptr) return;
  const std::vector<textptr> plates = internal::plate_contours();
  internal::plate_extents_of(plates);
  bool ahead = true;
  std::vector<textptr> shapes;  // pre-pierce shapes, which follow their contours at the end
  for (textptr t = texthead; t != nullptr; t = t->next) {
    ahead = ahead && t != moved;
    if (ahead) {
      move_one(t, 0.0, 0.0);
      if (t->process == plate) internal::plate_extents_of(plates);
    }
    update_plate_state(t);
    if (internal::prepierce_shape(*t)) shapes.push_back(t);
  }
  for (textptr t : shapes) follow_served(t);
  internal::strip_from_plate_extents();
}

void rotate_chain(chainptr& head, double dx, double dy, double angle) {
  if (head == nullptr) return;
  chainptr c = head;
  do {
    chaindata& d = c->data;
    rotate_point(d.xbeg, d.ybeg, dx, dy, angle);
    rotate_point(d.xend, d.yend, dx, dy, angle);
    rotate_point(d.xc, d.yc, dx, dy, angle);
    d.bang = add_ang(d.bang, angle);
    d.eang = add_ang(d.eang, angle);
    element_box(d);
    c = c->next;
  } while (c != head);
}

void rotate_textptr(textptr& part, double dx, double dy, double angle) {
  if (part == nullptr || copypartactive || !std::isfinite(angle)) return;
  // Whole turns change nothing; what is left lies in [0, 360), as the angle sums expect.
  double a = std::fmod(angle, 360.0);
  if (a < 0.0) a += 360.0;
  for (textptr t : internal::family_of(part)) rotate_one(t, dx, dy, a);
}

void mirror_textptr(textptr& part, double mpnt) {
  if (part == nullptr) return;
  // The contours to mirror, taken before any of them changes: pre-pierce shapes are not
  // mirrored but built again at their contour's new lead.
  std::vector<textptr> family = internal::family_of(part);
  std::erase_if(family, [](textptr t) { return t->lead->prepierce; });
  for (textptr t : family) mirror_one(t, mpnt);
}

}  // namespace kestrane
