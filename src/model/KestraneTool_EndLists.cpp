// The end-point index's neighbour lists for tracing (see KestraneTool_EndLists.h).
#include "model/KestraneTool_EndLists.h"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

namespace kestrane::internal {

// Stable radix sort of ends_ by cell into sorted_. The cells are taken relative to the lowest
// column and row (kept by add), row bits below column bits, so that only the bits a drawing's
// cells differ in are sorted on, in as few passes as digits of at most kMostDigitBits take, with
// the counts of every pass taken in one read. (A drawing of some ten thousand parts has cells of
// about 25 bits: two passes, where digits of 11 bits took three over the whole array.)
void EndLists::sort_by_cell() {
  const std::size_t n = ends_.size();
  // Room for the sweep's stop after the ends, whichever array they end in. The sorted copy takes
  // as much room as the ends were given, so that it is mapped as theirs is: ends that share
  // their points fill less than that room, and a copy below the mapped size would come from the
  // heap, whose pages a process faults in 4 KiB at a time.
  ends_.reserve(n + 1);
  sorted_.reserve(std::max(n + 1, ends_.capacity()));
  sorted_.resize(n);  // no value written (End's constructor writes nothing)
  if (n == 0) return;
  const std::uint64_t x0 = low_column_, y0 = low_row_;
  const int row_bits = std::bit_width(std::uint64_t{high_row_} - y0);
  const int bits = row_bits + std::bit_width(std::uint64_t{high_column_} - x0);  // at most 62
  auto key = [&](const End& e) { return ((e.cell >> 32) - x0) << row_bits | ((e.cell & 0xFFFFFFFFu) - y0); };
  const int passes = (bits + kMostDigitBits - 1) / kMostDigitBits;
  if (passes == 0) {
    ends_.swap(sorted_);
    return;
  }
  const int digit_bits = (bits + passes - 1) / passes;
  const std::size_t digits = std::size_t{1} << digit_bits;
  const std::uint64_t mask = digits - 1;
  counts_.assign(static_cast<std::size_t>(passes) * digits, 0);
  for (const End& e : ends_) {
    const std::uint64_t k = key(e);
    for (int p = 0; p < passes; ++p) ++counts_[p * digits + ((k >> (p * digit_bits)) & mask)];
  }
  for (int p = 0; p < passes; ++p) {
    const int shift = p * digit_bits;
    std::uint32_t* at = counts_.data() + p * digits;
    if (at[(key(ends_[0]) >> shift) & mask] == n) continue;  // one digit for all
    std::uint32_t sum = 0;
    for (std::size_t d = 0; d < digits; ++d) sum += std::exchange(at[d], sum);
    for (const End& e : ends_) sorted_[at[(key(e) >> shift) & mask]++] = e;
    ends_.swap(sorted_);
  }
  ends_.swap(sorted_);
}

void EndLists::begin(std::size_t slots) {
  valid_ = false;
  ends_.clear();
  ends_.reserve(2 * slots + 1);
  low_column_ = low_row_ = ~std::uint32_t{0};
  high_column_ = high_row_ = 0;
  // Room only: add writes each list once, in place, as its entry comes.
  lists_.clear();
  lists_.reserve(2 * slots);
}

void EndLists::build() {
  if (lists_.size() % 2 != 0) lists_.emplace_back();  // find reads a slot's two lists
  sort_by_cell();
  const std::size_t n = sorted_.size();
  // A stop after the last end, beyond every cell: the sweep's searches need no bound.
  sorted_.emplace_back(~std::uint64_t{0}, 0, 0);
  const End* const e = sorted_.data();
  constexpr std::uint64_t kColumn = std::uint64_t{1} << 32;
  constexpr std::uint64_t kRowMask = kColumn - 1;
  constexpr std::uint32_t kSpanMask = (1u << kSpanBits) - 1;
  // Per column offset -1, 0, +1: the first end at or after (column + offset, row - 1) of the
  // end swept; it only moves forward, as the sweep does.
  std::size_t from[3] = {0, 0, 0};
  constexpr std::size_t kWriteAhead = 16;
  // The nodes with an end in the span of the end swept, out-of-ring ends left out, in ring
  // order: at most kGroup of them (full: more). An end's list is these but its own node. Ends of
  // one cell with one span have the same, so they are found once for them all: most ends meet
  // another one in its cell. The slots each in a word of their own: copied into the list one by
  // one, as they were written (copied two at a time, they would be read back across two stores
  // just made, which the processor cannot forward: a stall at every end).
  constexpr std::size_t kGroup = kLongest + 1;
  std::uint32_t rank[kGroup + 1];
  std::uint64_t slot[kGroup + 1] = {};
  std::size_t found = 0;
  // Takes node sl of rank rk among those found, in ring order and once; false when that makes
  // too many.
  auto take = [&](std::uint32_t rk, std::uint64_t sl) {
    std::size_t j = found;
    while (j > 0 && rank[j - 1] > rk) --j;
    if (j > 0 && rank[j - 1] == rk) return true;
    if (found == kGroup) return false;
    for (std::size_t k = found; k > j; --k) {
      rank[k] = rank[k - 1];
      slot[k] = slot[k - 1];
    }
    rank[j] = rk;
    slot[j] = sl;
    ++found;
    return true;
  };
  // Writes entry's list: the nodes found but its own; none when there are too many.
  auto write = [&](std::uint32_t entry) {
    const std::uint32_t own = entry >> 1;
    std::size_t mine = found;  // where its own node is among them, if it is
    for (std::size_t k = 0; k < found; ++k) {
      if (slot[k] == own) mine = k;
    }
    const std::size_t count = found - (mine < found ? 1 : 0);
    if (count > kLongest) return;
    List& l = lists_[entry];
    l.count = static_cast<std::uint32_t>(count);
    for (std::size_t k = 0, out = 0; k < found; ++k) {
      if (k != mine) l.cand[out++] = static_cast<std::uint32_t>(slot[k]);
    }
  };
  bool full = false;
  std::uint64_t found_cell = ~std::uint64_t{0};  // the stop's cell: no end swept has it
  std::uint32_t found_bits = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // The sweep goes by cell, the lists lie by slot: each list written is somewhere else, and in
    // a large ring no longer in the cache. Asked for some ends ahead, their writes need not wait.
    if (i + kWriteAhead < n) __builtin_prefetch(lists_.data() + e[i + kWriteAhead].entry, 1);
    const End& at = e[i];
    const std::uint32_t bits = at.rank_span & kSpanMask;
    if (bits == kNoList) continue;
    if (at.cell != found_cell || bits != found_bits) {
      found_cell = at.cell;
      found_bits = bits;
      found = 0;
      full = false;
      const std::uint64_t x = at.cell >> 32;
      const std::uint64_t y = at.cell & kRowMask;
      const std::uint64_t x0 = x - ((bits & kColumnBefore) != 0);
      const std::uint64_t y0 = y - ((bits & kRowBefore) != 0);
      const std::uint64_t x1 = x0 + ((bits & kTwoColumns) != 0);
      const std::uint64_t y1 = y0 + ((bits & kTwoRows) != 0);
      for (int d = 0; d < 3 && !full; ++d) {
        const std::uint64_t column = x + static_cast<std::uint64_t>(d) - 1;
        if (column < x0 || column > x1) continue;
        std::size_t& q = from[d];
        const std::uint64_t below = column * kColumn + (y - 1);
        while (e[q].cell < below) ++q;
        const std::uint64_t lo = column * kColumn + y0;
        const std::uint64_t hi = column * kColumn + y1;
        for (std::size_t r = q; e[r].cell <= hi; ++r) {
          const std::uint32_t rs = e[r].rank_span;
          const std::uint32_t rk = (rs & ~kJoint) >> kSpanBits;
          if (e[r].cell < lo || rk == kOutOfRing) continue;
          // A joint is two nodes, one after the other along the ring.
          const std::uint64_t sl = e[r].entry >> 1;
          if (!take(rk, sl) || ((rs & kJoint) != 0 && !take(rk + 1, sl + 1))) {
            full = true;
            break;
          }
        }
      }
    }
    // More than kLongest other nodes near: crowded, no list.
    if (full) continue;
    write(at.entry);
  }
  // The end points were only for the sort and the sweep: their arrays go back now, so that what
  // is made next (a large drawing's contours) takes their pages, faulted in already.
  HugeVector<End>().swap(ends_);
  HugeVector<End>().swap(sorted_);
  valid_ = true;
}

void EndLists::clear() {
  valid_ = false;
  HugeVector<End>().swap(ends_);
  HugeVector<End>().swap(sorted_);
  HugeVector<List>().swap(lists_);
  std::vector<std::uint32_t>().swap(counts_);
}

}  // namespace kestrane::internal
