// The duplicate filter of a drawing being read, run once over every element read when the
// reading ends instead of at each element; with the filter off, the same pass counts what it
// would have dropped.
//
// add_element drops an element that repeats one already in `chainhead` (internal::is_duplicate)
// when "Remove duplicates" is checked. A reader only ever appends to `chainhead`, so what that
// filter keeps is fixed by the order of reading alone: an element is kept unless an earlier kept
// element (one of the ring before the reading, or one read before it) repeats it. A batch works
// that out at the end: the elements read are linked in as they pass the other filters, and then
// one pass sorts all end points by grid cell, pairs each start point with the points in the
// cells about it, tests the pairs in reading order and takes out the elements a kept earlier one
// repeats. The ring, every node's data, the numbers and `entiticnt` come out as the filter
// element by element gives them. With the box unchecked both copies stay, and a counting batch
// runs the same pass only to count the elements the box would have dropped (drawn twice: cut
// twice round, or a hole taken for an outline), leaving the ring as the reading made it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/KestraneTool_Pool.h"
#include "model/KestraneVar.h"

namespace kestrane::internal {

// True if d repeats element e: same start, end and centre and radius (the sense of an arc is
// not compared), or both are lines and d is e reversed.
bool is_duplicate(const chaindata& d, const chaindata& e);

// Runs the duplicate filter again over the last n nodes of `chainhead`, `first` the oldest of
// them, in ring order, as add_element would on adding each now: each is dropped and freed when
// a node before it repeats it (`entiticnt` follows; the numbers stay as they are).
void filter_duplicates_in_turn(chainptr first, std::size_t n);
// The same test without dropping: how many of the last n nodes of `chainhead` the filter would
// drop. The ring comes out with the same nodes in the same order, and `entiticnt` unchanged.
std::size_t count_duplicates_in_turn(chainptr first, std::size_t n);

// Whether a drawing's reader leaves the duplicate filter to a DuplicateBatch (true) or has each
// element filtered as it is added (false; the tests compare the two).
extern bool batch_duplicates;
// Whether a drawing's reader, with "Remove duplicates" unchecked, counts the elements the box
// would have dropped (true), or reads without counting (false: the plain reading a benchmark
// weighs the count against).
extern bool count_duplicates;

class DuplicateBatch;
// The batch open now, if any.
extern DuplicateBatch* open_batch;

// While it is open, a batch takes the nodes that add_element_node links into `chainhead`: their
// duplicate filter waits until finish(), which runs it over all of them. A batch opens when it is
// made while "Remove duplicates" is checked, batch_duplicates and use_start_index are set and no
// other batch is open; it opens to count when it is made while the box is unchecked,
// count_duplicates is set and no other batch is open; otherwise it does nothing. Only a drawing's
// reader opens one, around its whole reading, and nothing but that reading adds to `chainhead`
// meanwhile.
class DuplicateBatch {
 public:
  // `expected` elements are made room for (more may come).
  explicit DuplicateBatch(std::size_t expected = 0);
  // Finishes the batch if it is still open (a reading left by an exception): what the ring kept
  // is filtered as the elements were read. Should that fail for want of memory, the duplicates
  // stay in the ring. A counting batch closes without counting.
  ~DuplicateBatch();
  DuplicateBatch(const DuplicateBatch&) = delete;
  DuplicateBatch& operator=(const DuplicateBatch&) = delete;

  // Takes node, just linked in as the tail of `chainhead`.
  void add(chainptr node) { read_.push_back({node, node->data.xbeg, node->data.ybeg, node->data.xend, node->data.yend}); }

  // Closes the batch: drops every node taken that an earlier kept element repeats, and numbers
  // the nodes kept as if the dropped ones had never taken a number. A counting batch drops and
  // renumbers nothing: it counts those nodes.
  void finish();
  // After finish(): the nodes a counting batch found repeated by an earlier kept element; 0 for
  // a batch that dropped them, and for one that never opened.
  std::size_t drawn_twice() const { return drawn_twice_; }

 private:
  // A node taken and its end points.
  struct Read {
    chainptr node;
    double xbeg, ybeg, xend, yend;
  };

  // Which nodes taken an earlier kept element repeats; false when the pass cannot tell cheaply
  // (too many end points crowd together, or the cells are too many to number).
  bool find_duplicates(PassVector<std::uint8_t>& dropped);
  void renumber(std::size_t from);

  bool open_ = false;
  bool counting_ = false;              // counts the duplicates instead of dropping them
  std::size_t drawn_twice_ = 0;        // what a counting batch found
  int numbers_before_ = 0;             // `chaincnt` when the batch opened
  PassVector<Read> before_;  // the nodes of `chainhead` when the batch opened
  PassVector<Read> read_;    // the nodes taken, in reading order
};

// For add_element_node: whether a node linked into `head` goes to the open batch.
inline bool batch_takes(const chainptr& head) { return open_batch != nullptr && &head == &chainhead; }
inline void batch_add(chainptr node) { open_batch->add(node); }

}  // namespace kestrane::internal
