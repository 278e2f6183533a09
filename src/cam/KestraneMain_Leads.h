// The lead table file, its material and process lists and the lead row of a contour.
#pragma once
#include "model/KestraneVar.h"

namespace kestrane {

}  // namespace kestrane
