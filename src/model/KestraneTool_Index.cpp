// The end-point index of the `chainhead` ring (see KestraneTool_Index.h).
#include "model/KestraneTool_Index.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "model/KestraneTool_EndLists.h"
#include "model/KestraneTool_Pool.h"

namespace kestrane::internal {

namespace {

// Storage of the index's tables: large ones are mapped straight from the system (HugeAllocator).
template <class T>
using Table = HugeVector<T>;

// A cell packed as column << 32 | row: rows of one column go to neighbouring homes, columns are
// spread by a multiplier (the golden ratio's, odd). Other layouts measured: bench/bench_dxf.cpp.
struct CellHash {
  std::uint64_t operator()(std::uint64_t k) const { return (k & 0xFFFFFFFFu) + (k >> 32) * 0x9E3779B1u; }
};

// ---------------------------------------------------------------------------------------------
// End-point index of the `chainhead` ring.
//
// The duplicate filter drops an element whose start lies within `precision` (per coordinate,
// strictly) of the start of an element of `chainhead`, or, for lines, whose end lies there; the
// tracing step looks for loose elements that start or end within `precision` of a point. Filing
// every node of `chainhead` under the grid cells of its start and of its end point, with cells
// four tolerances wide, puts every such element in the (at most 2 x 2) cells that the
// tolerance square about the point asked about touches, so a look-up reads a handful of nodes
// instead of the whole ring. The index holds node pointers only and checks every candidate
// against its current data, so it finds exactly what a scan of the ring finds.
//
// Each node also carries an order number: walking the ring along `next` from its oldest node the
// numbers rise, so sorting finds by number, taken cyclically from `chainhead`'s, gives them in
// ring order. New nodes go in before the head, which keeps that order while the head is the
// oldest node (as it is while a drawing is read); any other insertion marks the order stale and
// the next ordered look-up renumbers the ring.
//
// It is built on first use and then kept in step by every ring routine that links, unlinks,
// frees or reverses a node, until the ring is freed or emptied. Nodes are filed while they
// belong to `chainhead`'s ring and dropped the moment they are freed, whatever variable the ring
// was reached through, so the index never answers with a freed node. It remembers the
// `chainhead` it describes and follows it through the ring routines; finding `chainhead`
// replaced behind its back (another ring, or nil) at any call, it drops everything filed, and
// the next look-up rebuilds it from the ring. A change of `precision` rebuilds it too.
//
// Layout: one slot per filed node, each on the list of the cell of one of its end points and,
// when that differs, of the cell of the other (which end is which does not matter, so an element
// turned round stays where it is filed); a node carries its slot number (`index_slot`), trusted
// only when the slot names the node back, and a flat map gives a cell's first list entry. A list
// entry is a slot number shifted left by one with the slot's cell (0 or 1) in bit 0. Slots are
// handed out in filing order, the order in which a drawing is read and, roughly, traced. A
// dropped node leaves its slot on its lists, marked empty and passed over by look-ups, and slots
// are never handed out twice: tracing, which takes every node out one after another, writes
// nothing but that mark. Once nodes linked in since the last build have left more dropped slots
// than filed ones (a ring edited back and forth for long), the next look-up builds the index
// afresh. The slots and the cell table keep their memory from one build to the next.
//
// Tracing asks about the ends of the nodes it has just taken, one after another, and reads
// neighbour lists instead of the cell table (EndLists): per end of every filed node, the other
// nodes with an end in the cells about it, in ring order, found by one radix sort of the ends by
// cell and one sweep, and kept in slot order, the order tracing takes the nodes in. A taken node
// keeps its slot number, which finds its lists; its slot's empty mark says it is taken. A list
// is read only for the very point it was made for; the lists hold while nodes are only taken out
// or turned round, and anything else (a node linked in, an end moved to another cell, the ring
// renumbered or built again) drops them. An index built by tracing's first look-up gets the
// lists only, those of the element that look-up asks about included (taken before the index was
// built, it gets a slot dropped at once): the cell table is made when another caller first needs
// it, and until then an end without a list (another element taken before the index was built,
// or one with too many near it) is looked for by reading the ring, a few times at most. Such an
// index hands out its slots along the ring from `chainhead`, so that a node's successor has the
// next slot: where the successor starts at the very point the node ends, as along most drawn
// paths, the two ends are filed as one (about a third fewer ends to sort and sweep in a drawing
// of polylines), and the start reads the end's list. A slot holds what a look-up reads (the
// node, its order); the cells of its ends and its places on the cells' lists lie apart, made
// only with the cell table (at 5 MB that is 1.4 MB of slots written while tracing, not 3.5).
class StartIndex {
 public:
  bool valid() const { return valid_; }

  // Drops everything when `chainhead` is no longer the ring filed.
  void sync() {
    if (valid_ && chainhead != head_) invalidate();
  }
  // `chainhead` moved by a ring routine (a new first node, its head freed): same ring. A ring
  // emptied (every element traced, say) lets the index go: the next drawing is read without
  // filing anything unless a look-up asks for the index.
  void follow() {
    if (chainhead == nullptr && valid_) {
      invalidate();
    } else {
      head_ = chainhead;
    }
  }

  // Files node c of `chainhead`'s ring, just linked in (no-op while the index is not built).
  void insert(chainptr c) {
    if (!valid_) return;
    link_pending();
    if (ordered_ && c->next != c && c->next != c->prev) {
      // The new (highest) number keeps the order only between the newest and the oldest node.
      const std::uint32_t p = slot_of(c->prev);
      const std::uint32_t n = slot_of(c->next);
      if (p == kNone || n == kNone || slots_[p].order < slots_[n].order) ordered_ = false;
    }
    file(c, ++order_);
    ++inserted_;
    forget_lists();
    expect_look_up(c->data.xend, c->data.yend);
  }

  // Drops node c if it is filed.
  void erase(chainptr c) {
    if (!valid_) return;
    const std::uint32_t slot = slot_of(c);
    if (slot != kNone) drop(slot);
  }

  std::size_t filed() const { return filed_; }

  bool contains(chainptr c) const { return valid_ && slot_of(c) != kNone; }

  // Forgets every node; the slots keep their memory for the next build.
  void clear() {
    for (std::size_t k = 0; k < kWaiting; ++k) forget_waiting(k);
    forget_expected();
    filed_ = 0;
    inserted_ = 0;
    cells_.forget();
    slots_.reset();
    slot_cells_.reset();
    ordered_ = true;
    cells_pending_ = false;
    forget_lists();
  }

  void invalidate() {
    clear();
    valid_ = false;
  }

  // Forgets everything and gives every table back (what is mapped goes to the kept huge pages,
  // see map_huge); the next look-up builds the index afresh.
  void release() {
    invalidate();
    cells_.clear();
    slots_.clear();
    slot_cells_.clear();
    lists_.clear();
    Table<Filing>().swap(entries_);
    Table<Filing>().swap(sorted_);
  }

  // Makes the index describe `chainhead` under the current `precision`, with the cell table
  // (with_cells), or, for tracing, with the neighbour lists in its place until something asks
  // for the cell table; an index built for tracing lists the ends of `asker` too, a node taken
  // out of the ring before it was built, about which tracing asks.
  void ensure_current(bool with_cells = true, chainptr asker = nullptr) {
    // Cells no narrower than kMinCell keep their reciprocal finite; wider cells than the
    // tolerance asks for only bring more candidates.
    const double cell = kCellTolerances * precision > kMinCell ? kCellTolerances * precision : kMinCell;
    bool current = valid_ && cell == cell_;
    if (current) {
      if (chainhead == nullptr) {
        current = filed_ == 0;
      } else {
        current = contains(chainhead) && contains(chainhead->prev);
      }
    }
    // Dropped slots stay on their lists: once nodes linked in since the last build make more
    // than half the slots dropped ones, the index is built afresh. (Tracing only drops nodes,
    // and builds once.)
    if (current && inserted_ > kDroppedSlack && slots_.size() > 2 * filed_ + kDroppedSlack) current = false;
    if (current) {
      if (with_cells) link_pending();
      return;
    }
    clear();
    valid_ = true;
    cell_ = cell;
    per_cell_ = 1.0 / cell;
    head_ = chainhead;
    if (chainhead == nullptr) return;
    if (with_cells) {
      file_all();
    } else {
      file_for_tracing(asker);
    }
  }

  // True when the index is not built, or holds exactly the nodes of `chainhead`, each filed
  // under its current end points, and, unless marked stale, their order numbers follow the ring.
  bool consistent() {
    sync();
    if (!valid_) return true;
    link_pending();
    link_waiting();
    std::size_t count = 0;
    int descents = 0;
    if (chainhead != nullptr) {
      chainptr c = chainhead;
      do {
        const std::uint32_t found = slot_of(c);
        if (found == kNone) return false;
        const Slot& s = slots_[found];
        const SlotCells& sc = slot_cells_[found];
        const std::uint64_t start = cell_of(c->data.xbeg, c->data.ybeg);
        const std::uint64_t end = cell_of(c->data.xend, c->data.yend);
        if (!(sc.cell[0] == start && sc.cell[1] == end) && !(sc.cell[0] == end && sc.cell[1] == start)) return false;
        if (!listed(found, 0, sc.cell[0]) || (sc.cell[1] != sc.cell[0] && !listed(found, 1, sc.cell[1]))) return false;
        const std::uint32_t next = slot_of(c->next);
        if (next != kNone && slots_[next].order < s.order) ++descents;
        ++count;
        c = c->next;
      } while (c != chainhead);
    }
    if (ordered_ && descents > 1) return false;
    std::size_t named = 0;  // slots that name a node
    for (std::size_t i = 0; i < slots_.size(); ++i) named += slots_[i].node != nullptr;
    return count == filed_ && named == filed_;
  }

  // Calls f for every filed node whose start (or end) may lie within `precision` of (x, y); stops
  // and answers True as soon as f does. A node may come twice.
  template <class F>
  bool any_near(double x, double y, F f) const {
    return slots_near(x, y, [&f](const Slot& s) { return f(s.node); });
  }

  // The nodes that may start or end within `precision` of (x, y), each once, in ring order from
  // `chainhead`.
  void near_in_ring_order(double x, double y, std::vector<chainptr>& out) {
    out.clear();
    ensure_current();
    if (chainhead == nullptr) return;
    if (!ordered_) renumber();
    CellSpan span;
    if (cells_near(x, y, span)) near_in_ring_order(span, out);
  }

  // The same for the point (x, y) where node `from` starts or ends, `from` filed at the last
  // build of the index (taken out of the ring since, or not): read from the end's neighbour list
  // when the lists are built and the end has not moved since; from the cell table otherwise.
  // An index built for this call gets the lists in place of the cell table (which waits until
  // something asks for it); one built before gets them once tracing has asked about as many
  // ends as a few percent of its nodes, so that a ring edited between single look-ups never
  // pays for them.
  void near_end_in_ring_order(chainptr from, double x, double y, std::vector<chainptr>& out) {
    out.clear();
    ensure_current(false, from);
    if (chainhead == nullptr) return;
    if (!ordered_) renumber();
    if (!lists_.valid() && ++near_end_asked_ > filed_ / kAskedBeforeLists) build_lists();
    const std::uint32_t slot = from->index_slot;
    std::uint32_t count = 0;
    const std::uint32_t* list = lists_.valid() ? lists_.find(slot, x, y, count) : nullptr;
    // The list leaves out its own node, taken already when tracing asks.
    if (list == nullptr || slots_[slot].node != nullptr) {
      CellSpan span;
      if (!cells_near(x, y, span)) return;
      if (cells_pending_ && scan_budget_ >= filed_) {
        // An end not listed (an element taken before the index was built, or a crowded end):
        // the ring is read, as long as that costs less than building the cell table.
        scan_budget_ -= filed_;
        return scan_in_ring_order(span, out);
      }
      link_pending();
      return near_in_ring_order(span, out);
    }
    // A list runs in ring order from the head the lists were built at: the current head's
    // successors first, then the nodes before it.
    // The node taken next is mostly one of these, and its lists are asked for next: both are
    // asked for now, so that their cache misses overlap.
    const std::uint64_t head = slots_[slot_of(chainhead)].order - lists_base_;
    for (std::uint32_t k = 0; k < count; ++k) {
      const Slot& s = slots_[list[k]];
      if (s.node == nullptr) continue;
      __builtin_prefetch(&s.node->data);
      lists_.prefetch(list[k]);
      if (s.order - lists_base_ >= head) out.push_back(s.node);
    }
    for (std::uint32_t k = 0; k < count; ++k) {
      const Slot& s = slots_[list[k]];
      if (s.node != nullptr && s.order - lists_base_ < head) out.push_back(s.node);
    }
  }

 private:
  static constexpr std::uint64_t kNoKey = ~std::uint64_t{0};  // a point of no cell (not a number)
  static constexpr std::uint32_t kNone = ~std::uint32_t{0};  // the end of a cell's list
  // Cell width in tolerances: the tolerance square about a point is half as wide as a cell, so a
  // look-up reads 2.25 cells on average instead of 4 (each a likely cache miss in a large
  // drawing's table) while a cell still holds few nodes.
  static constexpr double kCellTolerances = 4.0;
  static constexpr double kMinCell = 1e-290;  // see ensure_current
  // Cells are kept to a 31-bit range per axis; far-off points share the edge cells, which only
  // costs look-ups, never finds.
  static constexpr double kCellLimit = 1073741823.0;
  // Dropped slots the lists may hold beyond the filed ones before the index is built afresh.
  static constexpr std::size_t kDroppedSlack = 4096;

  // A filed node: what a look-up reads of every candidate. The cells of its ends and its places
  // on their lists are kept apart (SlotCells, by the same number), as only the cell table reads
  // them: an index built for tracing leaves them to be made with that table.
  struct Slot {
    chainptr node = nullptr;  // nullptr once dropped
    std::uint64_t order = 0;  // rises along the ring from its oldest node
  };
  struct SlotCells {
    std::uint64_t cell[2] = {kNoKey, kNoKey};  // cells of the end points (start first when filed)
    std::uint32_t next[2] = {kNone, kNone};  // next entries on the lists of cell[0] and cell[1]
  };

  // c's slot, or kNone when c is not filed (its `index_slot` is trusted only when the slot names
  // c back: a node copied whole brings another node's number).
  std::uint32_t slot_of(chainptr c) const {
    const std::uint32_t slot = c->index_slot;
    return slot < slots_.size() && slots_[slot].node == c ? slot : kNone;
  }

  // The cell of a finite quotient: floor(q), clamped to the cell range. Clamped first (the limit
  // is a whole number, so that changes nothing), it is floored by truncating and stepping down
  // below a negative fraction: several times cheaper than std::floor, a library sequence on
  // processors without a rounding instruction, and the index computes ten a node.
  static std::int64_t cell_number(double q) {
    if (q > kCellLimit) q = kCellLimit;
    if (q < -kCellLimit) q = -kCellLimit;
    const auto t = static_cast<std::int64_t>(q);
    return static_cast<double>(t) > q ? t - 1 : t;
  }

  static std::uint64_t pack(std::int64_t cx, std::int64_t cy) {
    return (static_cast<std::uint64_t>(cx + 1073741824) << 32) | static_cast<std::uint64_t>(cy + 1073741824);
  }

  std::uint64_t cell_of(double x, double y) const {
    if (!(cell_ > 0.0)) return kNoKey;
    const double qx = x * per_cell_;
    const double qy = y * per_cell_;
    if (!std::isfinite(qx) || !std::isfinite(qy)) return kNoKey;
    return pack(cell_number(qx), cell_number(qy));
  }

  // The cells that the tolerance square about (x, y) touches; false when no point is within the
  // tolerance of it.
  struct CellSpan {
    std::int64_t cx0, cx1, cy0, cy1;
  };
  bool cells_near(double x, double y, CellSpan& span) const {
    const double cell = cell_;
    if (!(cell > 0.0)) return false;  // no two points are within a tolerance of 0
    // The tolerance square about the point is no wider than a cell: it touches at most 2 x 2.
    const double tol = cell / kCellTolerances;
    // Filing and look-up both multiply by the same reciprocal: a rising map from coordinates to
    // cells, which is all that finding every point within the tolerance needs.
    const double qx0 = (x - tol) * per_cell_, qx1 = (x + tol) * per_cell_;
    const double qy0 = (y - tol) * per_cell_, qy1 = (y + tol) * per_cell_;
    if (!std::isfinite(qx0) || !std::isfinite(qx1) || !std::isfinite(qy0) || !std::isfinite(qy1)) {
      return false;  // never within the tolerance
    }
    span = {cell_number(qx0), cell_number(qx1), cell_number(qy0), cell_number(qy1)};
    // Half a cell wide, the square reaches at most one cell further per axis: rounding moves the
    // quotients by far less than a cell below kCellLimit, and beyond it both ends are clamped.
    assert(span.cx1 - span.cx0 <= 1 && span.cy1 - span.cy0 <= 1);
    return true;
  }

  // Asks for the filter words of the cells about (x, y), ahead of a look-up there: the element
  // read after a node is linked in mostly starts where the node ends, and the duplicate filter
  // asks about its start. Read by then, the filter answers from the cache (a drawing's
  // neighbouring elements lie in neighbouring cells, but its next contour mostly does not).
  // The span is kept for that look-up.
  void expect_look_up(double x, double y) {
    CellSpan span;
    const bool near = cells_near(x, y, span);
    expected_x_ = x;
    expected_y_ = y;
    expected_span_ = span;
    expected_near_ = near;
    if (!near) return;
    for (std::int64_t cx = span.cx0; cx <= span.cx1; ++cx) {
      for (std::int64_t cy = span.cy0; cy <= span.cy1; ++cy) {
        if (const void* p = cells_.filter_word(pack(cx, cy))) __builtin_prefetch(p);
      }
    }
  }

  // The nodes filed in the cells of span, each once, in ring order from `chainhead` (filed).
  void near_in_ring_order(const CellSpan& span, std::vector<chainptr>& out) {
    const std::uint64_t head = slots_[slot_of(chainhead)].order;
    found_.clear();
    slots_in(span, [this, head](const Slot& s) {
      // Unsigned difference: the head's successors first, the nodes before it after them.
      found_.emplace_back(s.order - head, s.node);
      return false;
    });
    if (found_.size() > 1) std::sort(found_.begin(), found_.end());
    for (std::size_t i = 0; i < found_.size(); ++i) {
      if (i == 0 || found_[i].second != found_[i - 1].second) out.push_back(found_[i].second);
    }
  }

  // The bits of an end's span on one axis, from the edges q0 <= q1 of the tolerance about it in
  // cell units and its own cell c: the span cells_near gives runs from floor(q0) to floor(q1),
  // and as floor(q) < n exactly when q < n for a whole number n, compares tell what those floors
  // are. False when the span is not one of those about c (or lies where cells are clamped).
  static bool axis_bits(double q0, double q1, std::int64_t c, std::uint32_t before, std::uint32_t two, std::uint32_t& bits) {
    constexpr double kSafe = kCellLimit - 2.0;
    const double n = static_cast<double>(c);
    const bool starts_before = q0 < n;   // from c - 1 (to c, or the span is too wide)
    const bool ends_after = q1 >= n + 1.0;  // to c + 1
    // Without branches: which way each compare goes is as good as random.
    const bool fits = (q0 > -kSafe) & (q1 < kSafe) & (q0 >= n - 1.0) & (q0 < n + 1.0) & (q1 >= n) & (q1 < n + 2.0) &
                      !(starts_before & ends_after);
    bits |= ((before | two) & -static_cast<std::uint32_t>(starts_before)) | (two & -static_cast<std::uint32_t>(ends_after));
    return fits;
  }

  // The cell of (x, y), as cell_of gives it, and the bits of the span about it that cells_near
  // gives (see axis_bits), or kNoList when that span is not one of those about the cell; kNoKey
  // when the point has no cell. Both axes at once: filing a large ring computes this for every
  // end, and the two axes' quotients, floors and compares are the same steps.
  std::uint64_t cell_and_span(double x, double y, std::uint32_t& bits) const {
#if defined(__SSE2__)
    if (!(cell_ > 0.0)) return kNoKey;
    const __m128d point = _mm_set_pd(y, x);
    const __m128d per_cell = _mm_set1_pd(per_cell_);
    const __m128d q = _mm_mul_pd(point, per_cell);
    // Finite quotients only: q - q is 0 for them, not a number otherwise.
    if (_mm_movemask_pd(_mm_cmpeq_pd(_mm_sub_pd(q, q), _mm_setzero_pd())) != 3) return kNoKey;
    // cell_number on both: clamped, truncated (the clamped range fits 32 bits), stepped down below
    // a negative fraction.
    const __m128d clamped = _mm_min_pd(_mm_max_pd(q, _mm_set1_pd(-kCellLimit)), _mm_set1_pd(kCellLimit));
    const __m128d truncated = _mm_cvtepi32_pd(_mm_cvttpd_epi32(clamped));
    const __m128d n = _mm_add_pd(truncated, _mm_and_pd(_mm_cmpgt_pd(truncated, clamped), _mm_set1_pd(-1.0)));
    const auto cx = static_cast<std::int64_t>(_mm_cvtsd_si32(n));
    const auto cy = static_cast<std::int64_t>(_mm_cvtsd_si32(_mm_unpackhi_pd(n, n)));
    const std::uint64_t cell = pack(cx, cy);
    // axis_bits on both, from the edges of the tolerance square as cells_near computes them.
    const __m128d tol = _mm_set1_pd(cell_ / kCellTolerances);
    const __m128d q0 = _mm_mul_pd(_mm_sub_pd(point, tol), per_cell);
    const __m128d q1 = _mm_mul_pd(_mm_add_pd(point, tol), per_cell);
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d safe = _mm_set1_pd(kCellLimit - 2.0);
    const __m128d starts_before = _mm_cmplt_pd(q0, n);
    const __m128d ends_after = _mm_cmpge_pd(q1, _mm_add_pd(n, one));
    __m128d fits = _mm_and_pd(_mm_cmpgt_pd(q0, _mm_sub_pd(_mm_setzero_pd(), safe)), _mm_cmplt_pd(q1, safe));
    fits = _mm_and_pd(fits, _mm_and_pd(_mm_cmpge_pd(q0, _mm_sub_pd(n, one)), _mm_cmplt_pd(q0, _mm_add_pd(n, one))));
    fits = _mm_and_pd(fits, _mm_and_pd(_mm_cmpge_pd(q1, n), _mm_cmplt_pd(q1, _mm_add_pd(n, _mm_set1_pd(2.0)))));
    fits = _mm_andnot_pd(_mm_and_pd(starts_before, ends_after), fits);
    if (_mm_movemask_pd(fits) != 3) {
      bits = EndLists::kNoList;
    } else {
      const int before = _mm_movemask_pd(starts_before), after = _mm_movemask_pd(ends_after);
      bits = ((before & 1) != 0 ? EndLists::kColumnBefore | EndLists::kTwoColumns : 0u) |
             ((after & 1) != 0 ? EndLists::kTwoColumns : 0u) |
             ((before & 2) != 0 ? EndLists::kRowBefore | EndLists::kTwoRows : 0u) |
             ((after & 2) != 0 ? EndLists::kTwoRows : 0u);
    }
#ifndef NDEBUG
    std::uint32_t plain = 0;
    const bool plain_fits = plain_span(x, y, cell, plain);
    assert(cell == cell_of(x, y) && (plain_fits ? plain == bits : bits == EndLists::kNoList) &&
           "both axes at once as one by one");
#endif
    return cell;
#else
    const std::uint64_t cell = cell_of(x, y);
    if (cell != kNoKey && !plain_span(x, y, cell, bits)) bits = EndLists::kNoList;
    return cell;
#endif
  }

  // The bits of the span about (x, y), in cell, one axis after the other; false when it is not
  // one of those about the cell.
  bool plain_span(double x, double y, std::uint64_t cell, std::uint32_t& bits) const {
    const double tol = cell_ / kCellTolerances;
    const std::int64_t cx = static_cast<std::int64_t>(cell >> 32) - 1073741824;
    const std::int64_t cy = static_cast<std::int64_t>(cell & 0xFFFFFFFFu) - 1073741824;
    bits = 0;
    return axis_bits((x - tol) * per_cell_, (x + tol) * per_cell_, cx, EndLists::kColumnBefore, EndLists::kTwoColumns, bits) &&
           axis_bits((y - tol) * per_cell_, (y + tol) * per_cell_, cy, EndLists::kRowBefore, EndLists::kTwoRows, bits);
  }

  // Adds an end of a filed node to the lists being built: `which` end of the node in slot, rank
  // along the ring, at (x, y) in cell with the span bits of cell_and_span (an end whose span is not
  // one of those about its cell, where cells are clamped, gets no list of its own, but is on the
  // lists of the ends near it); joint: the next node along the ring, filed in the next slot and
  // rank, starts at this very point and is added with it (see EndLists::add_joint).
  void list_end(std::uint32_t slot, std::uint32_t which, std::uint32_t rank, double x, double y, std::uint64_t cell,
                std::uint32_t bits, bool joint) {
    if (cell == kNoKey) return;
#ifndef NDEBUG
    if (bits != EndLists::kNoList) {
      const std::int64_t cx = static_cast<std::int64_t>(cell >> 32) - 1073741824;
      const std::int64_t cy = static_cast<std::int64_t>(cell & 0xFFFFFFFFu) - 1073741824;
      CellSpan span;
      const bool near = cells_near(x, y, span);
      assert(near && span.cx0 == cx - ((bits & EndLists::kColumnBefore) != 0) &&
             span.cx1 == span.cx0 + ((bits & EndLists::kTwoColumns) != 0) &&
             span.cy0 == cy - ((bits & EndLists::kRowBefore) != 0) &&
             span.cy1 == span.cy0 + ((bits & EndLists::kTwoRows) != 0) && "the span bits tell cells_near's span");
      (void)near;
    }
#endif
    const std::uint32_t entry = slot << 1 | which;
    if (joint) {
      lists_.add_joint(entry, cell, rank << EndLists::kSpanBits | bits, x, y);
    } else {
      lists_.add(entry, cell, rank << EndLists::kSpanBits | bits, x, y);
    }
  }

  // Adds node c's ends to the lists being built: c is filed in slot, rank along the ring.
  void list_ends(chainptr c, std::uint32_t slot, std::uint32_t rank) {
    const chaindata& d = c->data;
    std::uint32_t bits = 0;
    const std::uint64_t start = cell_and_span(d.xbeg, d.ybeg, bits);
    list_end(slot, 0, rank, d.xbeg, d.ybeg, start, bits, false);
    const std::uint64_t end = cell_and_span(d.xend, d.yend, bits);
    list_end(slot, 1, rank, d.xend, d.yend, end, bits, false);
  }

  // Files every node of `chainhead`'s ring into the empty index, in ring order, with the
  // neighbour lists of their ends and without the cell table (link_pending makes it). The ends
  // of `asker`, when it is a node out of the ring, get lists too (its slot is dropped at once,
  // as a traced node's is): tracing took it before the index was built and asks about it until
  // the contour grows, which would otherwise read the whole ring.
  void file_for_tracing(chainptr asker) {
    // The lists are made at the ring's length (and the asker's) at most: grown node by node, a
    // large ring's would be copied over and over.
    lists_.begin(slots_.size() + ring_length_bound() + 1);
    // Slots are handed out from the first along the ring, so a node's successor has the next slot
    // and rank. Where it starts at the very point the node ends (along most drawn paths), the two
    // ends go in as one.
    std::uint32_t rank = 0;
    bool start_added = false;  // the node's start went in with the end of the node before it
    chainptr c = chainhead;
    do {
      const std::uint32_t slot = new_slot(c, ++order_);
      assert(slot == rank || rank >= EndLists::kOutOfRing);
      const chainptr next = c->next;
      if (rank < EndLists::kOutOfRing) {
        const chaindata& d = c->data;
        std::uint32_t bits = 0;
        if (!start_added) {
          const std::uint64_t start = cell_and_span(d.xbeg, d.ybeg, bits);
          list_end(slot, 0, rank, d.xbeg, d.ybeg, start, bits, false);
        }
        const std::uint64_t end = cell_and_span(d.xend, d.yend, bits);
        start_added = next != chainhead && rank + 1 < EndLists::kOutOfRing && end != kNoKey &&
                      next->data.xbeg == d.xend && next->data.ybeg == d.yend;
        list_end(slot, 1, rank, d.xend, d.yend, end, bits, start_added);
        ++rank;
      }
      c = next;
    } while (c != chainhead);
    if (asker != nullptr && slot_of(asker) == kNone && rank == filed_) {
      const std::uint32_t slot = new_slot(asker, ++order_);
      list_ends(asker, slot, EndLists::kOutOfRing);
      drop(slot);
    }
    cells_pending_ = true;
    scan_budget_ = 4 * filed_;
    if (rank == filed_) build_lists_now();
  }

  // At least the number of nodes in `chainhead`'s ring: counted when the ring is short, else the
  // nodes of the pool not freed, when the nodes come from it. Room for more than the ring needs
  // costs address space only (pages are faulted in as they are written), where counting a long
  // ring would follow every node's link once more, one cache miss after another. But a short
  // ring traced while a large drawing's contours hold most of the pool (a plate made after the
  // drawing is traced) would otherwise take tables of the drawing's size, mapped afresh where
  // those the index has are a little too small. Without the pool (plain new/delete), it is
  // counted.
  static std::size_t ring_length_bound() {
    constexpr std::size_t kCounted = 4096;
    std::size_t nodes = 1;
    for (chainptr n = chainhead->next; n != chainhead; n = n->next) {
      if (++nodes == kCounted + 1) {
        if (const std::size_t live = node_pool().live(); live != 0) return live;
      }
    }
    return nodes;
  }

  // Builds the neighbour lists of the ends of every node of `chainhead`, as they lie now, ranked
  // along the ring from `chainhead`.
  void build_lists() {
    if (filed_ >= EndLists::kOutOfRing) return;
    lists_.begin(slots_.size());
    std::uint32_t rank = 0;
    chainptr c = chainhead;
    do {
      list_ends(c, slot_of(c), rank++);
      c = c->next;
    } while (c != chainhead);
    build_lists_now();
  }

  void build_lists_now() {
    lists_base_ = slots_[slot_of(chainhead)].order;
    lists_.build();
  }

  // The cell table of every filed node, when it waits to be made (file_all, or an index built for
  // tracing without it).
  void link_pending() {
    if (!cells_pending_) return;
    cells_pending_ = false;
    // An index built for tracing has not taken its nodes' cells yet: the nodes' ends are where
    // they were filed (taking nodes out and turning them round moves no end), and a node dropped
    // since is on no list.
    while (slot_cells_.size() < slots_.size()) {
      const std::size_t i = slot_cells_.size();
      slot_cells_.emplace_back();
      if (const chainptr c = slots_[i].node; c != nullptr) {
        SlotCells& sc = slot_cells_[i];
        sc.cell[0] = cell_of(c->data.xbeg, c->data.ybeg);
        sc.cell[1] = cell_of(c->data.xend, c->data.yend);
      }
    }
    entries_.clear();
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      if (slots_[i].node == nullptr) continue;
      const SlotCells& sc = slot_cells_[i];
      const std::uint32_t slot = static_cast<std::uint32_t>(i);
      for (std::uint32_t which = 0; which < 2; ++which) {
        const std::uint64_t cell = sc.cell[which];
        if (cell == kNoKey || (which == 1 && cell == sc.cell[0])) continue;
        entries_.push_back({cell, slot << 1 | which, 0});
      }
    }
    link_entries();
  }

  // The nodes of `chainhead` with an end in the cells of span, in ring order, read from the ring.
  void scan_in_ring_order(const CellSpan& span, std::vector<chainptr>& out) const {
    auto in = [&span](std::uint64_t cell) {
      if (cell == kNoKey) return false;
      const std::int64_t cx = static_cast<std::int64_t>(cell >> 32) - 1073741824;
      const std::int64_t cy = static_cast<std::int64_t>(cell & 0xFFFFFFFFu) - 1073741824;
      return cx >= span.cx0 && cx <= span.cx1 && cy >= span.cy0 && cy <= span.cy1;
    };
    chainptr c = chainhead;
    do {
      // The cells the node has now: the index waits to take them (see link_pending).
      if (in(cell_of(c->data.xbeg, c->data.ybeg)) || in(cell_of(c->data.xend, c->data.yend))) out.push_back(c);
      c = c->next;
    } while (c != chainhead);
  }

  // The ring changed other than by nodes taken out: the neighbour lists go, and tracing asks
  // as many times again before they are built anew.
  void forget_lists() {
    lists_.invalidate();
    near_end_asked_ = 0;
  }

  // Calls f for the slot of every list entry in the cells about (x, y).
  template <class F>
  bool slots_near(double x, double y, F f) const {
    if (x == expected_x_ && y == expected_y_) return expected_near_ && slots_in(expected_span_, f);
    CellSpan span;
    return cells_near(x, y, span) && slots_in(span, f);
  }

  // Calls f for the slot of every list entry in the cells of span.
  template <class F>
  bool slots_in(const CellSpan& span, F f) const {
    // The cells the filter lets through, their places asked for together: they may lie far apart
    // in a large table, and asked for at once their cache misses overlap.
    std::array<std::uint64_t, 4> cells;
    std::size_t maybe = 0;
    for (std::int64_t cx = span.cx0; cx <= span.cx1; ++cx) {
      for (std::int64_t cy = span.cy0; cy <= span.cy1; ++cy) {
        const std::uint64_t cell = pack(cx, cy);
        if (const void* p = cells_.place(cell)) {
          __builtin_prefetch(p);
          cells[maybe++] = cell;
        }
      }
    }
    for (std::size_t k = 0; k < maybe; ++k) {
      const std::uint32_t* head = cells_.find_past_filter(cells[k], key_of());
      for (std::uint32_t e = head != nullptr ? *head : kNone; e != kNone;) {
        const Slot& s = slots_[e >> 1];
        if (s.node != nullptr && f(s)) return true;
        e = slot_cells_[e >> 1].next[e & 1];
      }
    }
    // Waiting entries: their cell's offset from the span's first cell, per axis, taken unsigned,
    // is within the span's extent (a free one's is not: kNoKey lies beyond every cell). All are
    // compared first, without branches, and the few that lie in the span visited after.
    const std::uint64_t first = pack(span.cx0, span.cy0);
    const auto first_column = static_cast<std::uint32_t>(first >> 32);
    const auto first_row = static_cast<std::uint32_t>(first);
    const auto columns = static_cast<std::uint32_t>(span.cx1 - span.cx0);
    const auto rows = static_cast<std::uint32_t>(span.cy1 - span.cy0);
    for (unsigned in_span = waiting_in_span(first_column, first_row, columns, rows); in_span != 0;
         in_span &= in_span - 1) {
      const Slot& s = slots_[waiting_entry_[std::countr_zero(in_span)] >> 1];
      if (s.node != nullptr && f(s)) return true;
    }
    return false;
  }

  // Files every node of `chainhead`'s ring into the empty index, in ring order. The cell table
  // is made once at its size (the slots count the nodes) rather than grown step by step; then
  // the list entries go into it in the order of their homes (a radix sort), so the table fills
  // front to back instead of at random places, since a large ring's table is far larger than
  // the caches.
  void file_all() {
    chainptr c = chainhead;
    do {
      new_slot_in_cells(c);
      c = c->next;
    } while (c != chainhead);
    cells_pending_ = true;
    link_pending();
  }

  // Puts the entries (every filed node's, in slot order) on the lists of their cells in a table
  // made afresh.
  void link_entries() {
    cells_.reset(slots_.size());  // end points mostly meet in pairs: about one cell per node
    for (Filing& e : entries_) e.home = static_cast<std::uint32_t>(cells_.home(e.cell));

    // Stable, 11 bits a pass (two passes up to two million places): entries of one cell keep
    // their ring order.
    constexpr int kDigitBits = 11;
    constexpr std::uint32_t kDigitMask = (1u << kDigitBits) - 1;
    sorted_.resize(entries_.size());
    std::array<std::uint32_t, 1u << kDigitBits> at;
    for (int shift = 0; shift < cells_.place_bits(); shift += kDigitBits) {
      at.fill(0);
      for (const Filing& e : entries_) ++at[(e.home >> shift) & kDigitMask];
      std::uint32_t sum = 0;
      for (std::uint32_t& n : at) sum += std::exchange(n, sum);
      for (const Filing& e : entries_) sorted_[at[(e.home >> shift) & kDigitMask]++] = e;
      entries_.swap(sorted_);
    }
    for (const Filing& e : entries_) link(e.entry >> 1, static_cast<int>(e.entry & 1), e.cell);
  }

  // A fresh slot naming node c, the next along the ring, with the cells of its end points, not
  // yet on their lists.
  std::uint32_t new_slot_in_cells(chainptr c) {
    const std::uint32_t slot = new_slot(c, ++order_);
    slot_cells_.emplace_back();
    SlotCells& sc = slot_cells_[slot];
    sc.cell[0] = cell_of(c->data.xbeg, c->data.ybeg);
    sc.cell[1] = cell_of(c->data.xend, c->data.yend);
    return slot;
  }

  // A fresh slot naming node c, not yet on any cell's list.
  std::uint32_t new_slot(chainptr c, std::uint64_t order) {
    assert(slots_.size() < (std::size_t{1} << 31) && "list entries keep the cell number in bit 0");
    const std::uint32_t slot = static_cast<std::uint32_t>(slots_.size());
    slots_.emplace_back();
    slots_[slot].node = c;
    slots_[slot].order = order;
    c->index_slot = slot;
    ++filed_;
    return slot;
  }

  void file(chainptr c, std::uint64_t order) {
    const std::uint32_t slot = new_slot(c, order);
    slot_cells_.emplace_back();
    link_cells(slot);
  }

  // Puts the slot on the lists of the cells of its node's current end points.
  void link_cells(std::uint32_t slot) {
    const chaindata& d = slots_[slot].node->data;
    SlotCells& sc = slot_cells_[slot];
    sc.cell[0] = cell_of(d.xbeg, d.ybeg);
    sc.cell[1] = cell_of(d.xend, d.yend);
    if (sc.cell[0] != kNoKey) link_soon(slot, 0, sc.cell[0]);
    if (sc.cell[1] != kNoKey && sc.cell[1] != sc.cell[0]) link_soon(slot, 1, sc.cell[1]);
  }

  // The cell of a list entry: the list it is on (a dropped slot keeps its cells).
  struct EntryCell {
    const StartIndex* index;
    std::uint64_t operator()(std::uint32_t entry) const { return index->slot_cells_[entry >> 1].cell[entry & 1]; }
  };
  EntryCell key_of() const { return EntryCell{this}; }

  // Marks the slot dropped: it stays on its lists, passed over, until the index is built again.
  void drop(std::uint32_t slot) {
    // The node keeps its slot number: tracing still finds the neighbour lists of its ends by it
    // (slot_of no longer trusts it, as the slot names no node).
    Slot& s = slots_[slot];
    s.node = nullptr;
    --filed_;
  }

  // New entries go in at the front of the cell's list.
  void link(std::uint32_t slot, int which, std::uint64_t cell) {
    const std::uint32_t entry = slot << 1 | static_cast<std::uint32_t>(which);
    bool added = false;
    std::uint32_t& head = cells_.find_or_add(cell, entry, added, key_of());
    slot_cells_[slot].next[which] = added ? kNone : head;
    head = entry;
  }

  // Links a node filed one by one a few links later: the place of a new cell (most of them are)
  // is a cache miss in a large table, asked for now and written when it has come. Until then
  // look-ups read the entry from the waiting ones. (Which order a look-up meets its candidates in
  // does not matter: each is tested on its own, and ordered look-ups sort them.)
  void link_soon(std::uint32_t slot, int which, std::uint64_t cell) {
    link_waiting(waiting_oldest_);
    if (const void* p = cells_.home_place(cell)) __builtin_prefetch(p, 1);
    waiting_column_[waiting_oldest_] = static_cast<std::uint32_t>(cell >> 32);
    waiting_row_[waiting_oldest_] = static_cast<std::uint32_t>(cell);
    waiting_entry_[waiting_oldest_] = slot << 1 | static_cast<std::uint32_t>(which);
    waiting_oldest_ = (waiting_oldest_ + 1) % kWaiting;
  }

  // Bit k set for each waiting entry k whose cell's offsets from (first_column, first_row), taken
  // unsigned, are at most (columns, rows).
  unsigned waiting_in_span(std::uint32_t first_column, std::uint32_t first_row, std::uint32_t columns,
                           std::uint32_t rows) const {
#if defined(__SSE2__)
    // Four entries a compare; SSE2 compares signed, so both sides have their top bit flipped.
    static_assert(kWaiting == 8, "two vectors of four entries");
    const __m128i flip = _mm_set1_epi32(static_cast<int>(0x80000000u));
    const __m128i column0 = _mm_set1_epi32(static_cast<int>(first_column));
    const __m128i row0 = _mm_set1_epi32(static_cast<int>(first_row));
    const __m128i most_columns = _mm_xor_si128(_mm_set1_epi32(static_cast<int>(columns)), flip);
    const __m128i most_rows = _mm_xor_si128(_mm_set1_epi32(static_cast<int>(rows)), flip);
    auto outside = [&](std::size_t k) {
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(waiting_column_.data() + k));
      const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(waiting_row_.data() + k));
      const __m128i dc = _mm_xor_si128(_mm_sub_epi32(c, column0), flip);
      const __m128i dr = _mm_xor_si128(_mm_sub_epi32(r, row0), flip);
      const __m128i out = _mm_or_si128(_mm_cmpgt_epi32(dc, most_columns), _mm_cmpgt_epi32(dr, most_rows));
      return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(out)));
    };
    return ~(outside(0) | outside(4) << 4) & 0xFFu;
#else
    unsigned in_span = 0;
    for (std::size_t k = 0; k < kWaiting; ++k) {
      const bool in = (waiting_column_[k] - first_column <= columns) & (waiting_row_[k] - first_row <= rows);
      in_span |= static_cast<unsigned>(in) << k;
    }
    return in_span;
#endif
  }

  // Links waiting entry k, if any, and frees it.
  void link_waiting(std::size_t k) {
    const std::uint64_t cell = std::uint64_t{waiting_column_[k]} << 32 | waiting_row_[k];
    if (cell == kNoKey) return;
    link(waiting_entry_[k] >> 1, static_cast<int>(waiting_entry_[k] & 1), cell);
    forget_waiting(k);
  }
  void forget_waiting(std::size_t k) {
    waiting_column_[k] = static_cast<std::uint32_t>(kNoKey >> 32);
    waiting_row_[k] = static_cast<std::uint32_t>(kNoKey);
  }

  // Links every waiting entry, oldest first.
  void link_waiting() {
    for (std::size_t k = 0; k < kWaiting; ++k) link_waiting((waiting_oldest_ + k) % kWaiting);
  }

  bool listed(std::uint32_t slot, int which, std::uint64_t cell) const {
    if (cell == kNoKey) return true;
    const std::uint32_t entry = slot << 1 | static_cast<std::uint32_t>(which);
    const std::uint32_t* head = cells_.find(cell, key_of());
    for (std::uint32_t e = head != nullptr ? *head : kNone; e != kNone; e = slot_cells_[e >> 1].next[e & 1]) {
      if (e == entry) return true;
    }
    return false;
  }

  // Numbers the ring afresh from `chainhead`.
  void renumber() {
    chainptr c = chainhead;
    do {
      slots_[slot_of(c)].order = ++order_;
      c = c->next;
    } while (c != chainhead);
    ordered_ = true;
    forget_lists();
  }

  bool valid_ = false;
  bool ordered_ = true;
  chainptr head_ = nullptr;  // the `chainhead` filed
  double cell_ = 0.0;
  double per_cell_ = 0.0;  // 1 / cell_
  // The point expect_look_up was told of and what cells_near answered for it (under the current
  // cell_; a NaN point matches no look-up): the duplicate filter's next look-up is mostly there.
  double expected_x_ = std::numeric_limits<double>::quiet_NaN();
  double expected_y_ = std::numeric_limits<double>::quiet_NaN();
  CellSpan expected_span_{};
  bool expected_near_ = false;
  void forget_expected() { expected_x_ = expected_y_ = std::numeric_limits<double>::quiet_NaN(); }
  std::uint64_t order_ = 0;
  std::size_t filed_ = 0;    // nodes filed
  FlatMap<CellHash> cells_;  // cell -> first list entry
  ChunkedArray<Slot> slots_;
  ChunkedArray<SlotCells> slot_cells_;  // as many as slots_, or fewer while the cell table waits
  std::size_t inserted_ = 0;  // nodes linked in since the index was built
  std::vector<std::pair<std::uint64_t, chainptr>> found_;
  // Neighbour lists of the filed nodes' ends for tracing (see near_end_in_ring_order), and the
  // order of the head they were built at.
  EndLists lists_;
  std::uint64_t lists_base_ = 0;
  std::size_t near_end_asked_ = 0;  // hinted look-ups since the lists were last forgotten
  // The cell table waits to be made (the index was built for tracing), and what reading the
  // ring for ends not listed may still cost meanwhile, in nodes.
  bool cells_pending_ = false;
  std::size_t scan_budget_ = 0;
  static constexpr std::size_t kAskedBeforeLists = 32;  // ... before they are built: filed / this
  // A list entry while the index is built, with the home of its cell in the table.
  struct Filing {
    std::uint64_t cell;
    std::uint32_t entry;
    std::uint32_t home;
  };
  Table<Filing> entries_, sorted_;  // room for building, kept for the next build
  // List entries filed one by one and not yet linked (see link_soon), a ring whose oldest entry
  // is at waiting_oldest_: the column and row halves of each one's cell, and the entry. A free
  // one has the cell kNoKey (never filed).
  static constexpr std::size_t kWaiting = 8;
  static_assert(kWaiting <= 32, "the waiting entries in a look-up's span are a mask of 32 bits");
  std::array<std::uint32_t, kWaiting> waiting_column_ = filled(static_cast<std::uint32_t>(kNoKey >> 32));
  std::array<std::uint32_t, kWaiting> waiting_row_ = filled(static_cast<std::uint32_t>(kNoKey));
  std::array<std::uint32_t, kWaiting> waiting_entry_{};
  std::size_t waiting_oldest_ = 0;
  static constexpr std::array<std::uint32_t, kWaiting> filled(std::uint32_t v) {
    std::array<std::uint32_t, kWaiting> a{};
    a.fill(v);
    return a;
  }
};

// The one index. It lives at namespace scope rather than as a local static: every ring routine
// reaches it, and a local static would test its guard at each of those calls. Nothing reaches
// the index while the program's statics are made or destroyed (the rings hang off plain
// pointers), so the order of their construction does not matter.
StartIndex the_index;

inline StartIndex& start_index() { return the_index; }

}  // namespace

bool index_takes(const chainptr& head) {
  StartIndex& index = start_index();
  index.sync();
  return &head == &chainhead || (head != nullptr && index.contains(head));
}

void index_linked(chainptr c) { start_index().insert(c); }

void index_follow(const chainptr& head) {
  if (&head == &chainhead) start_index().follow();
}

void index_freeing(chainptr c) { start_index().erase(c); }

void index_freeing_ring(chainptr head) {
  StartIndex& index = start_index();
  index.sync();
  if (head == chainhead && index.valid()) index.invalidate();  // cheaper than node by node
}


bool index_any_near(double x, double y, bool (*test)(chainptr node, const void* context), const void* context) {
  StartIndex& index = start_index();
  index.sync();
  index.ensure_current();
  return index.any_near(x, y, [test, context](chainptr c) { return test(c, context); });
}

void index_near_in_ring_order(double x, double y, std::vector<chainptr>& out) {
  StartIndex& index = start_index();
  index.sync();
  index.near_in_ring_order(x, y, out);
}

void index_near_end_in_ring_order(chainptr from, double x, double y, std::vector<chainptr>& out) {
  StartIndex& index = start_index();
  index.sync();
  index.near_end_in_ring_order(from, x, y, out);
}

bool index_consistent() { return start_index().consistent(); }

void index_release_tables() { start_index().release(); }

std::size_t index_filed() {
  StartIndex& index = start_index();
  index.sync();
  return index.filed();
}

}  // namespace kestrane::internal
