// Inside the shell only: the rule by which window creation moves the start drawing.
#pragma once
#include "model/KestraneVar.h"

namespace kestrane {

// How far the start drawing moves: its lower-left corner (the smallest minx and miny over the
// contours from `head`) goes to (0, 0) when one contour is a plate, else to (partdist,
// partdist). False, and no move, for an empty list.
bool startshift(textptr head, double& dx, double& dy);

}  // namespace kestrane
