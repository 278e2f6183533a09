// Inner switches of the element rings, for tests and benchmarks only.
#pragma once

#include "model/KestraneVar.h"

namespace kestrane::internal {

// What the "Remove duplicates" and "Ignore layer" options read when no main window exists (a
// benchmark or tool without a user interface); with a main window its check boxes decide.
extern bool removeduplicates_option;
extern bool ignorelayer_option;

// add_element's duplicate filter looks through the start-point index of `chainhead` (true) or
// scans the whole ring (false, the reference the index must agree with).
extern bool use_start_index;

// Checks that the start-point index, if built, holds exactly the nodes of `chainhead` under
// their current start points.
bool start_index_consistent();

}  // namespace kestrane::internal
