// Inner switches of the element rings, for tests and benchmarks only.
#pragma once

#include <vector>

#include "model/KestraneVar.h"

namespace kestrane::internal {

// add_element's duplicate filter and get_next_element look through the end-point index of
// `chainhead` (true) or scan the whole ring (false, the reference the index must agree with).
extern bool use_start_index;

// The nodes of `chainhead` whose start or end may lie within `precision` of (x, y), each once, in
// ring order from `chainhead` (a superset of those that do; the caller tests each).
void chainhead_near(double x, double y, std::vector<chainptr>& out);
// The same for the point (x, y) where node `from` starts or ends (see get_next_element).
void chainhead_near_end(chainptr from, double x, double y, std::vector<chainptr>& out);

}  // namespace kestrane::internal
