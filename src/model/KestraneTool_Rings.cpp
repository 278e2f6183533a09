// Element rings and the contour list: the only code that creates and frees ring nodes and
// contours, the filters every element read from a drawing passes, and the start-point index of
// `chainhead` that lets the duplicate filter look at near elements only.
#include <cassert>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "app/KestraneForm.h"
#include "model/KestraneTool.h"
#include "model/KestraneTool_internal.h"

namespace kestrane {

namespace {

constexpr double kEmptyBox = 2147483647.0;  // a new contour's box runs from +this to -this

// ---------------------------------------------------------------------------------------------
// Start-point index of the `chainhead` ring.
//
// The duplicate filter drops an element whose start lies within `precision` (per coordinate,
// strictly) of the start of an element of `chainhead`, or, for lines, whose end lies there.
// Filing every node of `chainhead` under the grid cell of its start point, with cells twice the
// tolerance wide, puts every such element in the 3 x 3 cells around the point asked about, so a
// look-up reads a handful of nodes instead of the whole ring. The index holds node pointers only
// and checks every candidate against its current data, so it finds exactly what a scan of the
// ring finds.
//
// It is built on first use and then kept in step by every routine here that links, unlinks,
// frees or reverses a node. Nodes are filed while they belong to `chainhead`'s ring and dropped
// the moment they are freed, whatever variable the ring was reached through, so the index never
// holds a freed node. When `chainhead` was replaced behind its back, or `precision` changed, the
// next look-up rebuilds it from the ring.
class StartIndex {
 public:
  bool valid() const { return valid_; }

  // Files node c of `chainhead`'s ring (no-op while the index is not built).
  void insert(chainptr c) {
    if (!valid_) return;
    const std::uint64_t key = key_of(c->data.xbeg, c->data.ybeg);
    nodes_.emplace(c, key);
    if (key != kNoKey) cells_[key].push_back(c);
  }

  // Drops node c if it is filed.
  void erase(chainptr c) {
    if (!valid_) return;
    auto it = nodes_.find(c);
    if (it == nodes_.end()) return;
    if (it->second != kNoKey) {
      auto cell = cells_.find(it->second);
      std::vector<chainptr>& v = cell->second;
      for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] == c) {
          v[i] = v.back();
          v.pop_back();
          break;
        }
      }
      if (v.empty()) cells_.erase(cell);
    }
    nodes_.erase(it);
  }

  bool contains(chainptr c) const { return valid_ && nodes_.count(c) != 0; }

  // Files c again after its start point moved.
  void refile(chainptr c) {
    if (!contains(c)) return;
    erase(c);
    insert(c);
  }

  void clear() {
    nodes_.clear();
    cells_.clear();
  }

  void invalidate() {
    clear();
    valid_ = false;
  }

  // Makes the index describe `chainhead` under the current `precision`.
  void ensure_current() {
    const double cell = 2.0 * precision;
    bool current = valid_ && cell == cell_;
    if (current) {
      if (chainhead == nullptr) {
        current = nodes_.empty();
      } else {
        current = nodes_.count(chainhead) != 0 && nodes_.count(chainhead->prev) != 0;
      }
    }
    if (current) return;
    clear();
    valid_ = true;
    cell_ = cell;
    if (chainhead == nullptr) return;
    chainptr c = chainhead;
    do {
      insert(c);
      c = c->next;
    } while (c != chainhead);
  }

  // True when the index is not built, or holds exactly the nodes of `chainhead`, each filed
  // under its current start point.
  bool consistent() const {
    if (!valid_) return true;
    std::size_t count = 0;
    if (chainhead != nullptr) {
      chainptr c = chainhead;
      do {
        auto it = nodes_.find(c);
        if (it == nodes_.end() || it->second != key_of(c->data.xbeg, c->data.ybeg)) return false;
        if (it->second != kNoKey) {
          auto cell = cells_.find(it->second);
          if (cell == cells_.end()) return false;
          bool filed = false;
          for (chainptr p : cell->second) filed = filed || p == c;
          if (!filed) return false;
        }
        ++count;
        c = c->next;
      } while (c != chainhead);
    }
    return count == nodes_.size();
  }

  // Calls f for every filed node whose start may lie within `precision` of (x, y); stops and
  // answers True as soon as f does.
  template <class F>
  bool any_near(double x, double y, F f) const {
    const double cell = cell_;
    if (!(cell > 0.0)) return false;  // no two points are within a tolerance of 0
    const double qx = std::floor(x / cell);
    const double qy = std::floor(y / cell);
    if (!std::isfinite(qx) || !std::isfinite(qy)) return false;  // never within the tolerance
    // Points within half a cell of (x, y) lie in its own cell and the neighbour on the side of the
    // half cell it lies in; near the middle of a cell, where rounding could tip the choice, both
    // neighbours are looked at. Each look-up is a cache miss in a large drawing.
    const double fx = x / cell - qx;
    const double fy = y / cell - qy;
    const int x_lo = fx < kMiddleMargin ? -1 : 0;
    const int x_hi = fx > 1.0 - kMiddleMargin ? 1 : 0;
    const int y_lo = fy < kMiddleMargin ? -1 : 0;
    const int y_hi = fy > 1.0 - kMiddleMargin ? 1 : 0;
    for (int dx = x_lo; dx <= x_hi; ++dx) {
      for (int dy = y_lo; dy <= y_hi; ++dy) {
        const std::uint64_t key = pack(clamp_cell(qx + dx), clamp_cell(qy + dy));
        auto it = cells_.find(key);
        if (it == cells_.end()) continue;
        for (chainptr c : it->second) {
          if (f(c)) return true;
        }
      }
    }
    return false;
  }

 private:
  static constexpr std::uint64_t kNoKey = ~std::uint64_t{0};
  // Fraction of a cell beyond its middle within which both neighbours are looked at.
  static constexpr double kMiddleMargin = 0.5 + 1.0 / 64.0;
  // Cells are kept to a 31-bit range per axis; far-off points share the edge cells, which only
  // costs look-ups, never finds.
  static constexpr double kCellLimit = 1073741823.0;

  static std::int64_t clamp_cell(double q) {
    if (q > kCellLimit) q = kCellLimit;
    if (q < -kCellLimit) q = -kCellLimit;
    return static_cast<std::int64_t>(q);
  }

  static std::uint64_t pack(std::int64_t cx, std::int64_t cy) {
    return (static_cast<std::uint64_t>(cx + 1073741824) << 32) | static_cast<std::uint64_t>(cy + 1073741824);
  }

  std::uint64_t key_of(double x, double y) const {
    if (!(cell_ > 0.0)) return kNoKey;
    const double qx = std::floor(x / cell_);
    const double qy = std::floor(y / cell_);
    if (!std::isfinite(qx) || !std::isfinite(qy)) return kNoKey;
    return pack(clamp_cell(qx), clamp_cell(qy));
  }

  bool valid_ = false;
  double cell_ = 0.0;
  std::unordered_map<chainptr, std::uint64_t> nodes_;
  std::unordered_map<std::uint64_t, std::vector<chainptr>> cells_;
};

StartIndex& start_index() {
  static StartIndex index;
  return index;
}

// True if d repeats element e: same start, end and centre and radius (the sense of an arc is
// not compared), or both are lines and d is e reversed.
bool is_duplicate(const chaindata& d, const chaindata& e) {
  if (equal_point(d.xbeg, d.ybeg, e.xbeg, e.ybeg) && equal_point(d.xend, d.yend, e.xend, e.yend) &&
      equal_point(d.xc, d.yc, e.xc, e.yc) && equal(d.radius, e.radius)) {
    return true;
  }
  return d.dir == NODIR && e.dir == NODIR && equal_point(d.xend, d.yend, e.xbeg, e.ybeg) &&
         equal_point(d.xbeg, d.ybeg, e.xend, e.yend);
}

bool duplicate_in_chainhead(const chaindata& d) {
  if (!internal::use_start_index) {
    chainptr c = chainhead;
    do {
      if (is_duplicate(d, c->data)) return true;
      c = c->next;
    } while (c != chainhead);
    return false;
  }
  StartIndex& index = start_index();
  index.ensure_current();
  auto same = [&d](chainptr c) { return is_duplicate(d, c->data); };
  if (index.any_near(d.xbeg, d.ybeg, same)) return true;
  // A reversed line starts where d ends.
  return d.dir == NODIR && index.any_near(d.xend, d.yend, same);
}

// The element's box: its end points, a full circle's square, or an arc's end points widened to
// the axis extremes its sweep passes.
void element_box(chaindata& d) {
  getminmaxxy(d);
  if (d.dir == NODIR) return;
  const double r = d.radius;
  if (equal(d.xbeg, d.xend) && equal(d.ybeg, d.yend)) {
    d.xmin = d.xc - r;
    d.xmax = d.xc + r;
    d.ymin = d.yc - r;
    d.ymax = d.yc + r;
    return;
  }
  const double a1 = get_angle(d.xbeg - d.xc, d.ybeg - d.yc);
  const double a2 = get_angle(d.xend - d.xc, d.yend - d.yc);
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
}

// Links a new node holding d in before head; the index follows when the ring is `chainhead`'s.
void link_node(chainptr& head, const chaindata& d) {
  StartIndex& index = start_index();
  const bool into_chainhead = &head == &chainhead || (head != nullptr && index.contains(head));
  // A nil `chainhead` is an empty ring: whatever is still filed belongs to no ring of it.
  if (&head == &chainhead && head == nullptr) index.clear();
  chainptr node = new chaintype;
  node->data = d;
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
  if (into_chainhead) index.insert(node);
  ++entiticnt;
}

void free_node(chainptr c) {
  start_index().erase(c);
  delete c;
}

bool ring_holds(chainptr ring, chainptr node) {
  if (ring == nullptr) return false;
  chainptr c = ring;
  do {
    if (c == node) return true;
    c = c->next;
  } while (c != ring);
  return false;
}

// Frees a contour with everything it owns. The drawn ring goes too unless it is the working ring
// itself.
void free_contour(textptr t) {
  if (t->data.orgchain != nullptr && !ring_holds(t->data.chain, t->data.orgchain)) {
    dispose_chain(t->data.orgchain);
  }
  dispose_chain(t->data.chain);
  delete t;
}

}  // namespace

namespace internal {
bool removeduplicates_option = false;
bool ignorelayer_option = false;
bool use_start_index = true;

bool start_index_consistent() { return start_index().consistent(); }
}  // namespace internal

// The main window's check boxes, read at every call.
bool remove_duplicates_checked() {
  return form1 != nullptr ? static_cast<bool>(form1->RemoveDuplicates->Checked) : internal::removeduplicates_option;
}
bool ignore_layer_checked() {
  return form1 != nullptr ? static_cast<bool>(form1->Ignorelayer->Checked) : internal::ignorelayer_option;
}

void getminmaxxy(chaindata& d) {
  d.xmin = d.xend < d.xbeg ? d.xend : d.xbeg;
  d.xmax = d.xend > d.xbeg ? d.xend : d.xbeg;
  d.ymin = d.yend < d.ybeg ? d.yend : d.ybeg;
  d.ymax = d.yend > d.ybeg ? d.yend : d.ybeg;
}

void add_element(chainptr& head, chaindata d) {
  if (remove_duplicates_checked() && chainhead != nullptr && duplicate_in_chainhead(d)) return;

  if (ignore_layer_checked()) {
    for (int k = 6; k <= 10; ++k) {
      if (d.color == processcolor[k]) return;
    }
  } else {
    for (int k = 6; k <= 10; ++k) {
      if (d.color == processcolor[k] && layername[d.layernr] == processlayer[k]) return;
    }
  }

  if (d.layernr >= 1 && d.layernr <= 99) {
    const std::string& layer = layername[d.layernr];
    if (layer == "ZoV_CutLayer1") {
      d.color = processcolor[1];
    } else if (layer == "ZoV_PressLayer") {
      d.color = processcolor[2];
    }
    if (layer == "sheet") d.color = processcolor[5];
  }

  element_box(d);

  // Points are kept only in the two marking colours.
  const double tiny = precision / 1000.0;
  if (d.dir == NODIR && std::fabs(d.xend - d.xbeg) < tiny && std::fabs(d.yend - d.ybeg) < tiny &&
      d.color != processcolor[2] && d.color != processcolor[3]) {
    return;
  }

  if (d.chaincnt != -1) d.chaincnt = ++chaincnt;
  link_node(head, d);
}

void add_element2(chainptr& head, chaindata d) {
  element_box(d);
  d.chaincnt = ++chaincnt;
  link_node(head, d);
}

void dispose_chain_element(chainptr& head, chainptr& c) {
  if (head == nullptr || c == nullptr) return;
  if (c->next == c) {
    assert(c == head && "a one-node ring is its own head");
    free_node(c);
    head = nullptr;
    c = nullptr;
    return;
  }
  chainptr successor = c->next;
  c->prev->next = successor;
  successor->prev = c->prev;
  if (c == head) head = successor;
  free_node(c);
  c = successor;
}

void remove_element(chainptr& head, chainptr& c, chaindata& data) {
  if (head == nullptr || c == nullptr) return;
  data = c->data;
  dispose_chain_element(head, c);
  --entiticnt;
}

void dispose_chain(chainptr& head) {
  if (head == nullptr) return;
  StartIndex& index = start_index();
  if (head == chainhead && index.valid()) index.clear();  // cheaper than node by node
  chainptr c = head->next;
  while (c != head) {
    chainptr next = c->next;
    free_node(c);
    c = next;
  }
  free_node(head);
  head = nullptr;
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
  start_index().refile(c);
}

void add_text_ptr(textptr& head, const textdata& data) {
  textptr t = new texttype;
  t->minx = kEmptyBox;
  t->miny = kEmptyBox;
  t->maxx = -kEmptyBox;
  t->maxy = -kEmptyBox;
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

void update_detail_data(textptr t, const chaindata& d) {
  if (d.xmin < t->minx) t->minx = d.xmin;
  if (d.ymin < t->miny) t->miny = d.ymin;
  if (d.xmax > t->maxx) t->maxx = d.xmax;
  if (d.ymax > t->maxy) t->maxy = d.ymax;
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
  xmin = 1.7e308;
  ymin = 1.7e308;
  xmax = -1.7e308;
  ymax = -1.7e308;
  for (textptr t = texthead; t != nullptr; t = t->next) {
    if (t->minx < xmin) xmin = t->minx;
    if (t->miny < ymin) ymin = t->miny;
    if (t->maxx > xmax) xmax = t->maxx;
    if (t->maxy > ymax) ymax = t->maxy;
  }
}

}  // namespace kestrane
