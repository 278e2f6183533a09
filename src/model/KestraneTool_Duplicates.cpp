// The duplicate filter of a drawing being read, run once at the end of the reading, and its count
// of what it would drop while it is off (see KestraneTool_Duplicates.h).
#include "model/KestraneTool_Duplicates.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "model/KestraneTool.h"
#include "model/KestraneTool_internal.h"

namespace kestrane::internal {

bool batch_duplicates = true;
bool count_duplicates = true;
DuplicateBatch* open_batch = nullptr;

namespace {

// Cells are as wide as the end-point index's (four tolerances, never below kMinCell), so that
// the points this pass cannot place in a cell are the ones the index cannot file or ask about.
constexpr double kCellTolerances = 4.0;
constexpr double kMinCell = 1e-290;
// Cells are kept to a 31-bit range per axis; far-off points share the edge cells, which only
// brings more pairs to test, never fewer.
constexpr double kCellLimit = 1073741823.0;
// The pairs of points in neighbouring cells one pass may hold, per point (and at least
// kLeastPairs): beyond that many end points crowd together, and the elements are filtered one by
// one as they would have been while read, which takes no memory for the pairs.
constexpr std::size_t kPairsPerPoint = 8;
constexpr std::size_t kLeastPairs = std::size_t{1} << 20;
// Bits of a radix sort's digit at most: the 28 key bits of a large drawing in two passes (the
// faster split, measured in bench/bench_dxf.cpp).
constexpr int kDigitBits = 14;

// floor(q), q clamped to the cell range.
std::int64_t cell_number(double q) {
  if (q > kCellLimit) q = kCellLimit;
  if (q < -kCellLimit) q = -kCellLimit;
  const auto t = static_cast<std::int64_t>(q);
  return static_cast<double>(t) > q ? t - 1 : t;
}

// Stable LSD radix sort of a by key(a[k]), whose values lie below 2^bits. The counts of every
// pass are taken in one read, and a pass where all keys share the digit is left out.
template <class T, class Key>
void radix_sort(PassVector<T>& a, int bits, Key key) {
  static_assert(std::is_trivially_copyable_v<T>);
  const std::size_t n = a.size();
  if (n < 2 || bits <= 0) return;
  const int passes = (bits + kDigitBits - 1) / kDigitBits;
  const int digit = (bits + passes - 1) / passes;
  const std::uint64_t mask = (std::uint64_t{1} << digit) - 1;
  std::vector<std::array<std::uint32_t, std::size_t{1} << kDigitBits>> counts(static_cast<std::size_t>(passes));
  for (auto& c : counts) c.fill(0);
  for (const T& x : a) {
    const std::uint64_t k = key(x);
    for (int p = 0; p < passes; ++p) ++counts[p][(k >> (p * digit)) & mask];
  }
  // Scratch without a fill: a pass writes every place before the next reads it.
  typename PassVector<T>::allocator_type alloc;
  T* const scratch = alloc.allocate(n);
  T* from = a.data();
  T* to = scratch;
  for (int p = 0; p < passes; ++p) {
    const int shift = p * digit;
    auto& at = counts[static_cast<std::size_t>(p)];
    if (at[(key(from[0]) >> shift) & mask] == n) continue;
    std::uint32_t sum = 0;
    for (std::uint32_t& c : at) sum += std::exchange(c, sum);
    for (std::size_t k = 0; k < n; ++k) to[at[(key(from[k]) >> shift) & mask]++] = from[k];
    std::swap(from, to);
  }
  if (from != a.data()) std::copy(from, from + n, a.data());
  alloc.deallocate(scratch, n);
}

// A point in its cell: the cell's key and the point's id (element << 1 | end, 0 the start).
struct Placed {
  std::uint64_t key;
  std::uint32_t id;
};

// The points in a cell order, read through one interface whether each is packed into one word
// (cell key above the id) or kept as a Placed.
struct PackedPoints {
  int id_bits;
  std::uint64_t key(std::uint64_t w) const { return w >> id_bits; }
  std::uint32_t id(std::uint64_t w) const { return static_cast<std::uint32_t>(w & ((std::uint64_t{1} << id_bits) - 1)); }
  std::uint64_t make(std::uint64_t key, std::uint32_t id) const { return key << id_bits | id; }
};
struct PlacedPoints {
  std::uint64_t key(const Placed& p) const { return p.key; }
  std::uint32_t id(const Placed& p) const { return p.id; }
  Placed make(std::uint64_t key, std::uint32_t id) const { return {key, id}; }
};

}  // namespace

DuplicateBatch::DuplicateBatch(std::size_t expected) {
  if (open_batch != nullptr) return;
  if (remove_duplicates_checked()) {
    if (!batch_duplicates || !use_start_index) return;
  } else {
    if (!count_duplicates) return;
    counting_ = true;
  }
  try {
    read_.reserve(expected);
  } catch (const std::bad_alloc&) {
    // Only a hint: the room grows as elements come.
  }
  numbers_before_ = chaincnt;
  if (chainhead != nullptr) {
    chainptr c = chainhead;
    do {
      before_.push_back({c, c->data.xbeg, c->data.ybeg, c->data.xend, c->data.yend});
      c = c->next;
    } while (c != chainhead);
  }
  open_ = true;
  open_batch = this;
}

DuplicateBatch::~DuplicateBatch() {
  if (!open_) return;
  if (counting_) {
    // A reading that failed tells no count: the ring is as it was read either way.
    open_ = false;
    open_batch = nullptr;
    return;
  }
  try {
    finish();
  } catch (...) {
    // Out of memory on the way out of a failed reading: the ring keeps what was read.
  }
}

void DuplicateBatch::finish() {
  if (!open_) return;
  open_ = false;
  open_batch = nullptr;
  const std::size_t n = read_.size();
  if (n == 0) return;

  PassVector<std::uint8_t> dropped;
  const bool told = find_duplicates(dropped);  // else the filter's own walk tells them
  if (counting_) {
    drawn_twice_ = told ? static_cast<std::size_t>(std::count(dropped.begin(), dropped.end(), std::uint8_t{1}))
                        : count_duplicates_in_turn(read_[0].node, n);
    return;
  }
  if (told) {
    bool any = false;
    for (std::size_t k = 0; k < n; ++k) {
      if (dropped[k] == 0) continue;
      any = true;
      chainptr c = read_[k].node;
      dispose_chain_element(chainhead, c);
      --entiticnt;
    }
    if (!any) return;
  } else {
    filter_duplicates_in_turn(read_[0].node, n);
  }
  renumber(before_.size());
}

// Numbers the nodes of `chainhead` after its first `old` ones, in ring order, from the number
// the batch started at: the dropped nodes took numbers as they were read.
void DuplicateBatch::renumber(std::size_t old) {
  int number = numbers_before_;
  chainptr c = old == 0 ? chainhead : before_[old - 1].node->next;
  if (c != nullptr && (old == 0 || c != chainhead)) {
    do {
      if (c->data.chaincnt != -1) c->data.chaincnt = ++number;
      c = c->next;
    } while (c != chainhead);
  }
  chaincnt = number;
}

bool DuplicateBatch::find_duplicates(PassVector<std::uint8_t>& dropped) {
  const std::size_t m = before_.size();
  const std::size_t n = read_.size();
  const std::size_t elements = m + n;
  if (elements >= (std::size_t{1} << 31)) return false;  // ids hold element << 1 | end
  dropped.assign(n, 0);
  const double cell = kCellTolerances * precision > kMinCell ? kCellTolerances * precision : kMinCell;
  if (!(cell > 0.0)) return true;  // no two points are within a tolerance of a number that is none
  const double per_cell = 1.0 / cell;
  const double tol = cell / kCellTolerances;
  const auto at = [&](std::size_t e) -> const Read& { return e < m ? before_[e] : read_[e - m]; };

  // Every end point's cell, packed as the end-point index packs one (column << 32 | row, biased),
  // or kNoKey where it has none; the point with id k (element << 1 | end, 0 the start) at k. And
  // the cells' range, for sort keys of as few bits as the drawing needs (one spare cell on every
  // side, so that a neighbour's key never leaves it).
  constexpr std::uint64_t kNoKey = ~std::uint64_t{0};
  constexpr std::int64_t kBias = std::int64_t{1} << 30;
  PassVector<std::uint64_t> cells;
  cells.reserve(2 * elements);
  std::int64_t cx0 = std::numeric_limits<std::int64_t>::max(), cy0 = cx0;
  std::int64_t cx1 = std::numeric_limits<std::int64_t>::min(), cy1 = cx1;
  double farthest = 0.0;  // the largest coordinate of a point in a cell, in magnitude
  std::size_t points = 0;
  for (std::size_t e = 0; e < elements; ++e) {
    const Read& r = at(e);
    for (std::size_t which = 0; which < 2; ++which) {
      const double x = which == 0 ? r.xbeg : r.xend;
      const double y = which == 0 ? r.ybeg : r.yend;
      const double qx = x * per_cell, qy = y * per_cell;
      if (!std::isfinite(qx) || !std::isfinite(qy)) {
        cells.push_back(kNoKey);  // in no cell, near no point
        continue;
      }
      const std::int64_t cx = cell_number(qx), cy = cell_number(qy);
      cx0 = std::min(cx0, cx);
      cx1 = std::max(cx1, cx);
      cy0 = std::min(cy0, cy);
      cy1 = std::max(cy1, cy);
      farthest = std::max(farthest, std::max(std::fabs(x), std::fabs(y)));
      cells.push_back(static_cast<std::uint64_t>(cx + kBias) << 32 | static_cast<std::uint64_t>(cy + kBias));
      ++points;
    }
  }
  if (points == 0) return true;
  // The index finds nothing about a point whose tolerance square leaves the numbers: where that
  // could happen, the elements are filtered one by one, as the index does it.
  if (!std::isfinite((farthest + tol) * per_cell)) return false;
  const int row_bits = std::bit_width(static_cast<std::uint64_t>(cy1 - cy0) + 2);
  const int key_bits = row_bits + std::bit_width(static_cast<std::uint64_t>(cx1 - cx0) + 2);
  const int id_bits = std::bit_width(static_cast<std::uint64_t>(2 * elements - 1));
  const auto key_of = [&](std::uint64_t cell) {
    const std::int64_t cx = static_cast<std::int64_t>(cell >> 32) - kBias;
    const std::int64_t cy = static_cast<std::int64_t>(cell & 0xFFFFFFFFu) - kBias;
    return static_cast<std::uint64_t>(cx - cx0 + 1) << row_bits | static_cast<std::uint64_t>(cy - cy0 + 1);
  };
  const std::size_t most_pairs = std::max(kLeastPairs, kPairsPerPoint * points);

  // The pairs (element read << 32 | earlier element) whose first one's start lies in or beside
  // the cell of a point of the second.
  PassVector<std::uint64_t> pairs;
  pairs.reserve(points);  // a drawing's elements mostly start where one ends: about one pair each
  const auto sweep = [&](auto& sorted, const auto& form) -> bool {
    const std::size_t count = sorted.size();
    const std::uint64_t column = std::uint64_t{1} << row_bits;
    std::size_t from[2] = {0, 0};  // in the columns before and after: the first point not below the rows asked
    for (std::size_t s = 0; s < count; ++s) {
      const std::uint32_t id = form.id(sorted[s]);
      const std::size_t e = id >> 1;
      if ((id & 1) != 0 || e < m) continue;  // only the starts of the elements read ask
      const std::uint64_t key = form.key(sorted[s]);
      // Pairs the start with point t if t's element comes earlier; false when the pairs are too many.
      const auto pair = [&](std::size_t t) {
        const std::size_t other = form.id(sorted[t]) >> 1;
        if (other >= e) return true;
        if (pairs.size() == most_pairs) return false;
        pairs.push_back(static_cast<std::uint64_t>(e - m) << 32 | other);
        return true;
      };
      // In its own column, the rows below, at and above the start's lie just before and after it.
      for (std::size_t t = s; t-- > 0 && form.key(sorted[t]) + 1 >= key;) {
        if (!pair(t)) return false;
      }
      for (std::size_t t = s + 1; t < count && form.key(sorted[t]) <= key + 1; ++t) {
        if (!pair(t)) return false;
      }
      for (int side = 0; side < 2; ++side) {
        const std::uint64_t lo = side == 0 ? key - column - 1 : key + column - 1;
        std::size_t& q = from[side];
        while (q < count && form.key(sorted[q]) < lo) ++q;
        for (std::size_t t = q; t < count && form.key(sorted[t]) <= lo + 2; ++t) {
          if (!pair(t)) return false;
        }
      }
    }
    return true;
  };

  const auto place_and_sweep = [&](auto form, auto& sorted) -> bool {
    using T = std::remove_reference_t<decltype(sorted[0])>;
    std::size_t k = 0;
    for (std::size_t id = 0; id < cells.size(); ++id) {
      if (cells[id] != kNoKey) sorted[k++] = form.make(key_of(cells[id]), static_cast<std::uint32_t>(id));
    }
    sorted.resize(k);
    radix_sort(sorted, key_bits, [&form](const T& x) { return form.key(x); });
    return sweep(sorted, form);
  };
  bool swept = false;
  if (key_bits + id_bits <= 64) {
    swept = place_and_sweep(PackedPoints{id_bits}, cells);  // each point's word takes its cell's place
  } else {
    PassVector<Placed> placed(cells.size());
    swept = place_and_sweep(PlacedPoints{}, placed);
  }
  if (!swept) return false;

  // In reading order: an element is dropped when an earlier one that is kept repeats it. The end
  // points are compared first, from the pass's own copy, and only a pair that meets there reads
  // the nodes.
  radix_sort(pairs, std::bit_width(n - 1), [](std::uint64_t p) { return p >> 32; });
  for (const std::uint64_t p : pairs) {
    const std::size_t j = p >> 32;
    const std::size_t i = p & 0xFFFFFFFFu;
    if (dropped[j] != 0 || (i >= m && dropped[i - m] != 0)) continue;
    const Read& a = read_[j];
    const Read& b = at(i);
    const bool same = equal_point(a.xbeg, a.ybeg, b.xbeg, b.ybeg) && equal_point(a.xend, a.yend, b.xend, b.yend);
    const bool reversed = equal_point(a.xend, a.yend, b.xbeg, b.ybeg) && equal_point(a.xbeg, a.ybeg, b.xend, b.yend);
    if ((same || reversed) && is_duplicate(a.node->data, b.node->data)) dropped[j] = 1;
  }
  return true;
}

}  // namespace kestrane::internal
