// Chain building: tracing loose elements into contours, orientation, nesting and measurements.
#pragma once
#include "model/KestraneVar.h"

namespace kestrane {

}  // namespace kestrane
