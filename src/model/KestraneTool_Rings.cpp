// Element rings and the contour list: the only code that creates and frees ring nodes and
// contours, and the filters every element read from a drawing passes. Every node they link in,
// free or turn round is told to the end-point index of `chainhead` (KestraneTool_Index.h), which
// lets the duplicate filter and the tracing step look at near elements only.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/KestraneWindow.h"
#include "model/KestraneTool.h"
#include "model/KestraneTool_Duplicates.h"
#include "model/KestraneTool_Index.h"
#include "model/KestraneTool_Pool.h"
#include "model/KestraneTool_internal.h"

namespace kestrane {

namespace internal {

bool is_duplicate(const chaindata& d, const chaindata& e) {
  if (equal_point(d.xbeg, d.ybeg, e.xbeg, e.ybeg) && equal_point(d.xend, d.yend, e.xend, e.yend) &&
      equal_point(d.xc, d.yc, e.xc, e.yc) && equal(d.radius, e.radius)) {
    return true;
  }
  return d.dir == NODIR && e.dir == NODIR && equal_point(d.xend, d.yend, e.xbeg, e.ybeg) &&
         equal_point(d.xbeg, d.ybeg, e.xend, e.yend);
}

}  // namespace internal

namespace {

using internal::is_duplicate;

bool duplicate_in_chainhead(const chaindata& d) {
  if (!internal::use_start_index) {
    chainptr c = chainhead;
    do {
      if (is_duplicate(d, c->data)) return true;
      c = c->next;
    } while (c != chainhead);
    return false;
  }
  auto same = [](chainptr c, const void* d) { return is_duplicate(*static_cast<const chaindata*>(d), c->data); };
  // Every duplicate starts or ends where d starts, a reversed line included (it ends there), and
  // the index offers every node whose start or end lies near the point asked about: one look-up.
  return internal::index_any_near(d.xbeg, d.ybeg, same, &d);
}


// Links node in before head (as the tail), nothing else.
void splice_before_head(chainptr& head, chainptr node) {
  if (head == nullptr) {
    node->next = node;
    node->prev = node;
    head = node;
  } else {
    node->next = head;
    node->prev = head->prev;
    head->prev->next = node;
    head->prev = node;
  }
}

// Links node in before head; the index follows when the ring is `chainhead`'s. sweep_box: the
// node's box was made from its arc's sweep and its geometry as it is (see chaintype::sweep_box),
// which the node remembers while it is loose.
void link_node(chainptr& head, chainptr node, bool sweep_box) {
  const bool into_chainhead = internal::index_takes(head);
  node->sweep_box = into_chainhead && sweep_box;
  splice_before_head(head, node);
  internal::index_follow(head);
  if (into_chainhead) internal::index_linked(node);
  ++entiticnt;
}

// Links a new node holding d in before head.
void link_new_node(chainptr& head, const chaindata& d, bool sweep_box) {
  chainptr node = internal::new_node();
  node->data = d;
  link_node(head, node, sweep_box);
}

// Takes node c out of the ring of head without freeing it; head follows as in
// dispose_chain_element.
void unlink_node(chainptr& head, chainptr c) {
  internal::index_freeing(c);
  if (c->next == c) {
    assert(c == head && "a one-node ring is its own head");
    head = nullptr;
  } else {
    c->prev->next = c->next;
    c->next->prev = c->prev;
    if (c == head) head = c->next;
  }
  c->next = c->prev = nullptr;
  internal::index_follow(head);
}

void free_node(chainptr c) {
  internal::index_freeing(c);
  internal::delete_node(c);
}


// Frees a contour with everything it owns, both its rings.
void free_contour(textptr t) {
  assert(!ring_holds(t->data.chain, t->data.orgchain));  // the drawn ring is a ring of its own
  dispose_chain(t->data.orgchain);
  dispose_chain(t->data.chain);
  delete t;
}

// An arc whose ends meet takes the whole circle's box.
bool full_circle(const chaindata& d) { return equal(d.xbeg, d.xend) && equal(d.ybeg, d.yend); }

// An element's box; for an arc whose radial directions at its start and end the caller already
// holds, `radials` gives them (radial(d, xbeg, ybeg), radial(d, xend, yend)). True when the box
// came from the arc's sweep: the rule with the trigonometry, whose result depends on the points,
// the centre and the direction alone, and stays when the arc is turned round (swap_element
// exchanges the radial directions and the direction, so the counter-clockwise span is the same).
bool box_of(chaindata& d, const double* radials) {
  getminmaxxy(d);
  if (d.dir == NODIR) return false;
  const double r = d.radius;
  if (full_circle(d)) {
    d.xmin = d.xc - r;
    d.xmax = d.xc + r;
    d.ymin = d.yc - r;
    d.ymax = d.yc + r;
    return false;
  }
  const double a1 = radials != nullptr ? radials[0] : radial(d, d.xbeg, d.ybeg);
  const double a2 = radials != nullptr ? radials[1] : radial(d, d.xend, d.yend);
  // Counter-clockwise span from s to e.
  const double s = d.dir == CCW ? a1 : a2;
  double e = d.dir == CCW ? a2 : a1;
  if (s > e) e += 360.0;
  for (int k = 0; k <= 630; k += 90) {
    if (s <= k && k <= e) {
      switch (k % 360) {
        case 0: d.xmax = d.xc + r; break;
        case 90: d.ymax = d.yc + r; break;
        case 180: d.xmin = d.xc - r; break;
        default: d.ymin = d.yc - r; break;
      }
    }
  }
  return true;
}

#ifndef NDEBUG
// The two boxes are the same, bit for bit.
bool same_box(const chaindata& a, const chaindata& b) {
  const double x[4] = {a.xmin, a.xmax, a.ymin, a.ymax}, y[4] = {b.xmin, b.xmax, b.ymin, b.ymax};
  return std::memcmp(x, y, sizeof x) == 0;
}
#endif

}  // namespace

void element_box(chaindata& d) { box_of(d, nullptr); }

bool ring_holds(chainptr ring, chainptr node) {
  if (ring == nullptr || node == nullptr) return false;
  chainptr c = ring;
  do {
    if (c == node) return true;
    c = c->next;
  } while (c != ring);
  return false;
}

namespace internal {
bool use_start_index = true;

void chainhead_near(double x, double y, std::vector<chainptr>& out) { index_near_in_ring_order(x, y, out); }
void chainhead_near_end(chainptr from, double x, double y, std::vector<chainptr>& out) {
  index_near_end_in_ring_order(from, x, y, out);
}
}  // namespace internal

namespace {

// The check boxes as the living ScopedFilterBoxes read them, if one lives.
struct HeldBoxes {
  bool held = false;
  bool remove_duplicates = false;
  bool ignore_layer = false;
};
HeldBoxes held_boxes;

}  // namespace

ScopedFilterBoxes::ScopedFilterBoxes() : outer_(!held_boxes.held) {
  if (outer_) {
    held_boxes = {true, window().checked(WinCheck::RemoveDuplicates), window().checked(WinCheck::IgnoreLayer)};
  }
}

ScopedFilterBoxes::~ScopedFilterBoxes() {
  if (outer_) held_boxes.held = false;
}

// The main window's check boxes, read at every call unless a ScopedFilterBoxes holds them.
bool remove_duplicates_checked() {
  return held_boxes.held ? held_boxes.remove_duplicates : window().checked(WinCheck::RemoveDuplicates);
}
bool ignore_layer_checked() {
  return held_boxes.held ? held_boxes.ignore_layer : window().checked(WinCheck::IgnoreLayer);
}

void getminmaxxy(chaindata& d) {
  d.xmin = d.xend < d.xbeg ? d.xend : d.xbeg;
  d.xmax = d.xend > d.xbeg ? d.xend : d.xbeg;
  d.ymin = d.yend < d.ybeg ? d.yend : d.ybeg;
  d.ymax = d.yend > d.ybeg ? d.yend : d.ybeg;
}

namespace {

// How the filters come by an element's box, and what they tell of it.
struct BoxWork {
  // An arc's radial directions at its start and end, when the caller holds them.
  const double* radials = nullptr;
  // The element's box is the one its sweep makes from its geometry as it is (a loose node's
  // sweep_box): when it still is no whole circle, the box stays.
  bool sweep_kept = false;
  // Out: the box the element leaves with is the one its sweep makes.
  bool by_sweep = false;
};

// add_element's filters and what it gives a node it keeps: false when d is dropped; otherwise d
// has its process colour, its box and its number. Without `check_duplicates` the duplicate
// filter is left to the caller (an open DuplicateBatch).
bool pass_filters(chaindata& d, BoxWork& box, bool check_duplicates = true) {
  if (check_duplicates && remove_duplicates_checked() && chainhead != nullptr && duplicate_in_chainhead(d)) return false;

  if (ignore_layer_checked()) {
    for (int k = 6; k <= 10; ++k) {
      if (d.color == processcolor[k]) return false;
    }
  } else {
    for (int k = 6; k <= 10; ++k) {
      if (d.color == processcolor[k] && layername[d.layernr] == processlayer[k]) return false;
    }
  }

  if (d.layernr >= 1 && d.layernr <= 99) {
    // A view compares the lengths first; a string compared with a literal would call memcmp for
    // every element.
    const std::string_view layer = layername[d.layernr];
    if (layer == "ZoV_CutLayer1") {
      d.color = processcolor[1];
    } else if (layer == "ZoV_PressLayer") {
      d.color = processcolor[2];
    }
    if (layer == "sheet") d.color = processcolor[5];
  }

  // Whether an arc counts as a whole circle depends on `precision`, which may have changed since
  // the box was made: that test is made again, the sweep only when it is needed.
  if (box.sweep_kept && d.dir != NODIR && !full_circle(d)) {
    box.by_sweep = true;
  } else {
    box.by_sweep = box_of(d, box.radials);
  }

  // Points are kept only in the two marking colours.
  const double tiny = precision * kNoLengthPart;
  if (d.dir == NODIR && std::fabs(d.xend - d.xbeg) < tiny && std::fabs(d.yend - d.ybeg) < tiny &&
      d.color != processcolor[2] && d.color != processcolor[3]) {
    return false;
  }

  if (d.chaincnt != -1) d.chaincnt = ++chaincnt;
  return true;
}

}  // namespace

void add_element(chainptr& head, chaindata d) {
  BoxWork box;
  if (pass_filters(d, box)) link_new_node(head, d, box.by_sweep);
}

namespace {

// add_element_node with the arc's radial directions, when its caller holds them.
void keep_or_free_node(chainptr& head, chainptr node, const double* radials) {
  // A drawing being read with "Remove duplicates" checked leaves the duplicate filter to the
  // batch, which runs it over all the nodes at the end of the reading.
  const bool batched = internal::batch_takes(head);
  BoxWork box{radials};
  if (pass_filters(node->data, box, !batched)) {
    link_node(head, node, box.by_sweep);
    if (batched) internal::batch_add(node);
  } else {
    internal::delete_node(node);
  }
}

}  // namespace

void add_element_node(chainptr& head, chainptr node) { keep_or_free_node(head, node, nullptr); }

void add_element_node(chainptr& head, chainptr node, double rb, double re) {
  const double radials[2] = {rb, re};
  keep_or_free_node(head, node, radials);
}

namespace internal {

void filter_duplicates_in_turn(chainptr first, std::size_t n) {
  std::vector<chainptr> nodes;
  nodes.reserve(n);
  for (chainptr c = first; nodes.size() < n; c = c->next) nodes.push_back(c);
  for (chainptr c : nodes) unlink_node(chainhead, c);
  entiticnt -= static_cast<int>(n);  // link_node counts each node kept again
  for (chainptr c : nodes) {
    if (chainhead != nullptr && duplicate_in_chainhead(c->data)) {
      internal::delete_node(c);
    } else {
      link_node(chainhead, c, c->sweep_box);  // the same node back, its box unchanged
    }
  }
}

std::size_t count_duplicates_in_turn(chainptr first, std::size_t n) {
  std::vector<chainptr> nodes;
  nodes.reserve(n);
  for (chainptr c = first; nodes.size() < n; c = c->next) nodes.push_back(c);
  const int counted = entiticnt;
  for (chainptr c : nodes) unlink_node(chainhead, c);
  // The filter's own walk: a node the filter would drop is left out of the ring while the later
  // ones are tested, as it would be gone; the others go back as they would be kept.
  std::vector<chainptr> kept;
  kept.reserve(n);
  std::size_t found = 0;
  for (chainptr c : nodes) {
    if (chainhead != nullptr && duplicate_in_chainhead(c->data)) {
      ++found;
    } else {
      link_node(chainhead, c, c->sweep_box);
      kept.push_back(c);
    }
  }
  // Both copies stay: every node back in the order it was read.
  if (found > 0) {
    for (chainptr c : kept) unlink_node(chainhead, c);
    for (chainptr c : nodes) link_node(chainhead, c, c->sweep_box);
  }
  entiticnt = counted;
  return found;
}

}  // namespace internal

void add_element2(chainptr& head, chaindata d) {
  const bool by_sweep = box_of(d, nullptr);
  d.chaincnt = ++chaincnt;
  link_new_node(head, d, by_sweep);
}

void move_element(chainptr& from, chainptr& c, chainptr& to) {
  if (from == nullptr || c == nullptr) return;
  assert(&from != &to && "an element moves to another ring");
  unlink_node(from, c);
  --entiticnt;
  // The filters run again as add_element runs them, all but one step: an arc's box made from its
  // sweep while loose, on the geometry it still has, is what the sweep would make again.
  BoxWork box;
  box.sweep_kept = c->sweep_box;
  if (!pass_filters(c->data, box)) {
    internal::delete_node(c);
    c = nullptr;
    return;
  }
#ifndef NDEBUG
  if (c->sweep_box) {
    chaindata fresh = c->data;
    box_of(fresh, nullptr);
    assert(same_box(fresh, c->data) && "a loose node's geometry changed behind the ring routines");
  }
#endif
  c->used = false;
  c->selected = false;
  link_node(to, c, box.by_sweep);
}

void dispose_chain_element(chainptr& head, chainptr& c) {
  if (head == nullptr || c == nullptr) return;
  if (c->next == c) {
    assert(c == head && "a one-node ring is its own head");
    free_node(c);
    head = nullptr;
    c = nullptr;
    internal::index_follow(head);
    return;
  }
  chainptr successor = c->next;
  c->prev->next = successor;
  successor->prev = c->prev;
  if (c == head) head = successor;
  free_node(c);
  c = successor;
  internal::index_follow(head);
}

void remove_element(chainptr& head, chainptr& c, chaindata& data) {
  if (head == nullptr || c == nullptr) return;
  data = c->data;
  dispose_chain_element(head, c);
  --entiticnt;
}

void dispose_chain(chainptr& head) {
  if (head == nullptr) return;
  internal::index_freeing_ring(head);
  chainptr c = head->next;
  while (c != head) {
    chainptr next = c->next;
    free_node(c);
    c = next;
  }
  free_node(head);
  head = nullptr;
  internal::index_follow(head);
}

namespace {

constexpr std::uint32_t kNotFiled = chaintype{}.index_slot;  // a new node's place in the index
// copy_ring keeps its buffers for the next contour up to this many elements (about 8 MiB).
constexpr std::size_t kKeptCopyElements = std::size_t{1} << 16;

// Where n nodes of `nodes` (sorted by address) lie one after another: the first of them, or
// nullptr.
chainptr consecutive_run(const std::vector<chainptr>& nodes, std::size_t n) {
  if (n == 0 || nodes.size() < n) return nullptr;
  const std::uintptr_t span = (n - 1) * sizeof(chaintype);
  for (std::size_t i = 0; i + n <= nodes.size(); ++i) {
    const auto first = reinterpret_cast<std::uintptr_t>(nodes[i]);
    if (reinterpret_cast<std::uintptr_t>(nodes[i + n - 1]) - first == span) return nodes[i];
  }
  return nullptr;
}

}  // namespace

void copy_ring(chainptr& head, chainptr from) {
  if (internal::index_takes(head)) {
    // The loose ring and rings filed in the end-point index go node by node, as the index
    // follows every link.
    dispose_chain(head);
    if (from == nullptr) return;
    chainptr c = from;
    do {
      add_element(head, c->data);
      c = c->next;
    } while (c != from);
    return;
  }
  assert(!ring_holds(from, head) && "a ring is copied into another one");

  // Reused from call to call: a copy is made for every contour of a job.
  static std::vector<chaindata> elements;
  static std::vector<chainptr> old;
  elements.clear();
  old.clear();
  if (from != nullptr) {
    chainptr c = from;
    do {
      chaindata d = c->data;
      BoxWork box;
      if (pass_filters(d, box)) elements.push_back(d);
      c = c->next;
    } while (c != from);
  }
  bool ascending = true;
  if (head != nullptr) {
    chainptr c = head;
    do {
      if (!old.empty() && std::less<chainptr>()(c, old.back())) ascending = false;
      old.push_back(c);
      c = c->next;
    } while (c != head);
    head = nullptr;
  }
  const std::size_t n = elements.size();

  // Head's own nodes serve when n of them lie one after another; the rest are freed. A ring
  // copied here before is in address order already.
  if (!ascending) std::sort(old.begin(), old.end(), std::less<chainptr>());
  chainptr run = consecutive_run(old, n);
  const auto in_run = [&](chainptr c) {
    const auto at = reinterpret_cast<std::uintptr_t>(c);
    const auto begin = reinterpret_cast<std::uintptr_t>(run);
    return run != nullptr && at >= begin && at - begin < n * sizeof(chaintype);
  };
  for (chainptr c : old) {
    if (in_run(c)) {
      // As good as new: the element and the links are written below.
      internal::index_freeing(c);
      c->used = false;
      c->selected = false;
      c->sweep_box = false;
      c->index_slot = kNotFiled;
    } else {
      free_node(c);
    }
  }
  if (run == nullptr) run = internal::new_node_run(n);

  for (std::size_t i = 0; i < n; ++i) {
    chainptr node = run != nullptr ? run + i : internal::new_node();
    node->data = elements[i];
    splice_before_head(head, node);
  }
  entiticnt += static_cast<int>(n);
  if (elements.capacity() > kKeptCopyElements) {
    elements = {};
    old = {};
  }
}

void swap_element(chainptr c) {
  chaindata& d = c->data;
  swap_values(d.xbeg, d.xend);
  swap_values(d.ybeg, d.yend);
  if (d.dir == NODIR) {
    d.bang = get_angle(d.xend - d.xbeg, d.yend - d.ybeg);
    d.eang = d.bang;
  } else {
    swap_values(d.bang, d.eang);
    d.bang = add_ang(d.bang, 180.0);
    d.eang = add_ang(d.eang, 180.0);
    d.dir = d.dir == CW ? CCW : CW;
  }
  // The end points only changed places: the cells the end-point index filed c under are the same
  // two, so it has nothing to file again.
}

void add_text_ptr(textptr& head, const textdata& data) {
  textptr t = new texttype;
  t->minx = kFarAway;
  t->miny = kFarAway;
  t->maxx = -kFarAway;
  t->maxy = -kFarAway;
  t->active = true;
  t->data = data;
  t->next = head;
  head = t;
}

void erase_text_ptr(textptr& head, textptr& target) {
  if (target == nullptr) return;
  if (head == target) {
    head = target->next;
  } else {
    textptr p = head;
    while (p != nullptr && p->next != target) p = p->next;
    if (p == nullptr) return;  // not in this list: leave it alone
    p->next = target->next;
  }
  free_contour(target);
  target = nullptr;
}

void dispose_all() {
  while (texthead != nullptr) {
    textptr t = texthead;
    texthead = t->next;
    free_contour(t);
  }
}

void grow_detail_box(textptr t, const chaindata& d) {
  if (d.xmin < t->minx) t->minx = d.xmin;
  if (d.ymin < t->miny) t->miny = d.ymin;
  if (d.xmax > t->maxx) t->maxx = d.xmax;
  if (d.ymax > t->maxy) t->maxy = d.ymax;
}

void update_detail_data(textptr t, const chaindata& d) {
  grow_detail_box(t, d);
  finish_detail_data(t, d);
}

void finish_detail_data(textptr t, const chaindata& d) {
  t->bounceradius = dist(t->minx, t->miny, t->maxx, t->maxy) / 2.0 + 5.0;
  t->cirx = (t->minx + t->maxx) / 2.0;
  t->ciry = (t->miny + t->maxy) / 2.0;
  if (t->data.chain != nullptr) {
    t->data.chxbeg = t->data.chain->data.xbeg;
    t->data.chybeg = t->data.chain->data.ybeg;
  }
  t->data.chxend = d.xend;
  t->data.chyend = d.yend;
  t->data.eang = d.eang;
}

void getminmaxcontour(double& xmin, double& ymin, double& xmax, double& ymax) {
  xmin = kFarthest;
  ymin = kFarthest;
  xmax = -kFarthest;
  ymax = -kFarthest;
  for (textptr t = texthead; t != nullptr; t = t->next) {
    if (t->minx < xmin) xmin = t->minx;
    if (t->miny < ymin) ymin = t->miny;
    if (t->maxx > xmax) xmax = t->maxx;
    if (t->maxy > ymax) ymax = t->maxy;
  }
}

}  // namespace kestrane
