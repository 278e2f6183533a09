// Border polygons of contours, bump borders for part spacing and prime paths.
#pragma once
#include "model/KestraneVar.h"

namespace kestrane {

}  // namespace kestrane
