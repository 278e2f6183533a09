// The end-point index of the `chainhead` ring: where the elements of the ring being read start
// and end, so that the duplicate filter and the tracing step look at near elements only.
//
// The ring routines (KestraneTool_Rings.cpp) are its only callers in the program: they tell it
// every node they link into or free from a ring, and ask it for the nodes near a point. It owns
// its tables alone and keeps their memory from one look-up to the next; tracing gives them back
// when it takes the last loose element (trace_next_contour), to the kept huge pages, where the
// next drawing's index finds them faulted in. It follows `chainhead`
// itself: a ring put in `chainhead`'s place by assignment (or `chainhead` set to nil) is noticed
// at the next call, which drops everything filed, so the index never answers for a ring that is
// no longer `chainhead`'s.
#pragma once

#include <cstddef>
#include <vector>

#include "model/KestraneVar.h"

namespace kestrane::internal {

// Before a node is linked in before `head`: whether it will belong to `chainhead`'s ring (head
// is `chainhead` itself, or a node filed in the index).
bool index_takes(const chainptr& head);
// After node c was linked into `chainhead`'s ring (index_takes said so).
void index_linked(chainptr c);
// After a ring routine changed the variable `head`: when that is `chainhead`, the index follows.
void index_follow(const chainptr& head);
// Before node c is freed.
void index_freeing(chainptr c);
// Before the whole ring of `head` is freed node by node.
void index_freeing_ring(chainptr head);

// Calls test(node, context) for every node of `chainhead` whose start (or end) may lie within
// `precision` of (x, y), building the index when needed; True as soon as a test is. A node may
// come twice.
bool index_any_near(double x, double y, bool (*test)(chainptr node, const void* context), const void* context);
// The nodes of `chainhead` that may start or end within `precision` of (x, y), each once, in ring
// order from `chainhead`.
void index_near_in_ring_order(double x, double y, std::vector<chainptr>& out);
// The same for the point (x, y) where node `from` starts or ends (a node of `chainhead`, or one
// taken out of it since): for tracing, which asks about the ends of the nodes it has taken; the
// answer comes from the neighbour list of that end when there is one.
void index_near_end_in_ring_order(chainptr from, double x, double y, std::vector<chainptr>& out);
// True when the index is not built, or holds exactly the nodes of `chainhead` under their current
// end points (in ring order unless marked stale).
bool index_consistent();
// Gives every table back, as if the index had never been built (it is built afresh at its next
// use): done when tracing has taken the last loose element, and what a process just started
// has, for measuring a start with fresh memory.
void index_release_tables();
// How many nodes are filed.
std::size_t index_filed();

}  // namespace kestrane::internal
