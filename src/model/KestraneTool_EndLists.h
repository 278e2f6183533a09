// The end-point index's neighbour lists for tracing: for every end point of the filed nodes, the
// nodes that may start or end within the tolerance of it, in ring order, laid out one list after
// another so that tracing reads them in sequence instead of asking the cell table.
//
// A cell is a 64-bit key, column << 32 | row, each biased to lie between 1 and 2^31; an end's
// span (the cells that the tolerance square about it touches, at most 2 x 2, its own among
// them) is told by four bits beside its cell. The end of a node and the start of the next one,
// when they lie at one point, are sorted and swept as one (add_joint), and the ends of one cell
// with one span find their neighbours once between them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <array>
#include <vector>

#include "model/KestraneTool_Pool.h"

namespace kestrane::internal {

class EndLists {
 public:
  // The bits of an end's span beside its rank: the span starts a column (a row) before the end's
  // own cell, and is two columns wide (two rows high).
  static constexpr std::uint32_t kColumnBefore = 1, kTwoColumns = 2, kRowBefore = 4, kTwoRows = 8;
  static constexpr int kSpanBits = 4;
  // The bits of an end that gets no list of its own (its span is not one of those about its cell,
  // where cells are clamped) but is on the lists of the ends near it: no span has them.
  static constexpr std::uint32_t kNoList = kColumnBefore;
  // Set beside the rank of an end that the next node along the ring starts at (see add_joint).
  static constexpr std::uint32_t kJoint = std::uint32_t{1} << 31;
  // Ranks are kept below this; a larger ring gets no lists.
  static constexpr std::size_t kMostRanks = std::size_t{1} << (31 - kSpanBits);
  // The rank of an end of a node out of the ring: it gets its list, and is on no other's. Ranks
  // along the ring stay below it.
  static constexpr std::uint32_t kOutOfRing = kMostRanks - 1;
  // Other nodes a list holds; an end with more near it (many ends in one place) gets no list
  // and is asked of the cell table instead, so the lists never grow with the square of a crowd.
  static constexpr std::size_t kLongest = 3;

  bool valid() const { return valid_; }
  // Forgets the lists (the ring changed other than by taking nodes out).
  void invalidate() { valid_ = false; }

  // Starts a build for a table of `slots` slots (more may come).
  void begin(std::size_t slots);
  // Adds an end point (x, y) of a filed node: entry is its slot << 1 | which end, cell its cell,
  // rank_span its node's place along the ring << kSpanBits | its span's bits (kNoList: on the
  // lists of others only).
  void add(std::uint32_t entry, std::uint64_t cell, std::uint32_t rank_span, double x, double y) {
    place(entry, x, y);
    push(cell, entry, rank_span);
  }
  // Adds the end of a filed node and the start of the next node along the ring, which lies at the
  // very same point, as one: entry is the end's (slot << 1 | 1), and the start's is the next
  // entry (the next node is filed in the next slot, one rank on). Their lists are found once.
  void add_joint(std::uint32_t entry, std::uint64_t cell, std::uint32_t rank_span, double x, double y) {
    place(entry, x, y);
    place(entry + 1, x, y);
    lists_[entry + 1].count = kJoined;  // the sweep writes the end's list only
    push(cell, entry, rank_span | kJoint);
  }
  // Builds the lists of the ends added: one radix sort by cell, then one sweep. The lists lie
  // in slot order, as tracing reads them.
  void build();

  // The list of slot's end at (x, y): the other nodes' slots near it in ring order, and their
  // count; nullptr when there is none (the end lies elsewhere now, or has too many near it).
  const std::uint32_t* find(std::uint32_t slot, double x, double y, std::uint32_t& count) const {
    const std::size_t at = std::size_t{slot} << 1;
    if (at + 1 >= lists_.size()) return nullptr;
    for (std::size_t k = at; k <= at + 1; ++k) {
      const List& l = lists_[k];
      if (l.x != x || l.y != y || l.count == kAbsent) continue;
      if (l.count != kJoined) {
        count = l.count;
        return l.cand;
      }
      // The start of a node that starts where the node before it ends (see add_joint): that
      // end's list, with this node's place taken by the node before it (the next in ring order).
      const List& end = lists_[k - 1];
      if (end.count == kAbsent) continue;  // too many near
      for (std::uint32_t i = 0; i < end.count; ++i) joined_[i] = end.cand[i] == slot ? slot - 1 : end.cand[i];
      count = end.count;
      return joined_;
    }
    return nullptr;
  }

  // Asks for slot's lists ahead of a find: tracing mostly asks next about an end of one of the
  // nodes a list names, and the lists lie by slot, far apart in a large ring.
  void prefetch(std::uint32_t slot) const {
    const std::size_t at = std::size_t{slot} << 1;
    if (at < lists_.size()) __builtin_prefetch(lists_.data() + at);
  }

  // Gives the memory back.
  void clear();

 private:
  static constexpr std::uint32_t kAbsent = ~std::uint32_t{0};
  // The list of a start added with the end of the node before it (add_joint): it is told by that
  // end's list.
  static constexpr std::uint32_t kJoined = kAbsent - 1;

  // An end point when the lists were built. Made without a value (room for sorting is not
  // filled first).
  struct End {
    End() {}
    End(std::uint64_t c, std::uint32_t e, std::uint32_t r) : cell(c), entry(e), rank_span(r) {}
    std::uint64_t cell;
    std::uint32_t entry;
    std::uint32_t rank_span;
  };

  // The end point listed and the slots of the other nodes near it, in ring order: half a cache
  // line.
  struct List {
    double x = 0.0;
    double y = 0.0;
    std::uint32_t count = kAbsent;
    std::uint32_t cand[kLongest];
  };

  void sort_by_cell();

  // Writes the point of entry's list.
  void place(std::uint32_t entry, double x, double y) {
    if (entry < lists_.size()) {
      List& l = lists_[entry];
      l.x = x;
      l.y = y;
    } else {
      // Entries mostly come in order: each list is written once, without filling it first. Its
      // fields are written in place: a list made aside and copied in would be read back whole
      // before the parts just written to it have left the store buffer, a stall every time.
      if (entry > lists_.size()) lists_.resize(entry);
      List& l = lists_.emplace_back();
      l.x = x;
      l.y = y;
    }
  }
  void push(std::uint64_t cell, std::uint32_t entry, std::uint32_t rank_span) {
    ends_.push_back({cell, entry, rank_span});
    const auto column = static_cast<std::uint32_t>(cell >> 32), row = static_cast<std::uint32_t>(cell);
    low_column_ = std::min(low_column_, column);
    high_column_ = std::max(high_column_, column);
    low_row_ = std::min(low_row_, row);
    high_row_ = std::max(high_row_, row);
  }

  bool valid_ = false;
  mutable std::uint32_t joined_[kLongest];  // the list find made of a joined start's
  // Mapped in huge pages (HugeVector): a large drawing's lists are tens of megabytes, written
  // once each, and faulted in page by page they would cost more than writing them.
  HugeVector<End> ends_, sorted_;
  HugeVector<List> lists_;  // by entry
  // The lowest and highest column and row of the ends added.
  std::uint32_t low_column_ = ~std::uint32_t{0}, high_column_ = 0, low_row_ = ~std::uint32_t{0}, high_row_ = 0;
  // Digits of the sort: 2^13 counts, 32 KiB, stay in the first-level cache with room for the
  // places they scatter to.
  static constexpr int kMostDigitBits = 13;
  std::vector<std::uint32_t> counts_;  // of each digit of each pass, while sorting
};

}  // namespace kestrane::internal
