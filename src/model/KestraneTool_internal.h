// Inner switches of the element rings, for tests and benchmarks only.
#pragma once

#include "model/KestraneVar.h"

namespace kestrane::internal {

// Stand-ins for the main window's "Remove duplicates" and "Ignore layer" check boxes, read while
// no main window exists (headless tests of the model).
extern bool removeduplicates_option;
extern bool ignorelayer_option;

// add_element's duplicate filter looks through the start-point index of `chainhead` (true) or
// scans the whole ring (false, the reference the index must agree with).
extern bool use_start_index;

// Checks that the start-point index, if built, holds exactly the nodes of `chainhead` under
// their current start points.
bool start_index_consistent();

}  // namespace kestrane::internal
