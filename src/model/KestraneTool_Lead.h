// Lead positions on a contour and the tracing step that finds the next loose element.
#pragma once
#include "model/KestraneVar.h"

namespace kestrane {

}  // namespace kestrane
