// The shared vocabulary of the geometry code: the "nothing found yet" distances, the sweep below
// which an arc is a full circle, and the small element helpers every part of the model and the
// CAM code uses alike.
#pragma once

#include "model/KestraneVar.h"

namespace kestrane {

// "Nothing found yet" for the nearest-point and nearest-element searches; a new contour's box
// runs from +this to -this in each axis (the empty box).
inline constexpr double kFarAway = 2147483647.0;
// "Nothing found yet" for the searches that must beat any coordinate: the box of the contour
// list, the smallest enclosing rectangle, the lead-end searches.
inline constexpr double kFarthest = 1.7e308;
// An arc sweeping less than this many degrees is a full circle.
inline constexpr double kFullCircleSweep = 0.001;

// Radial direction of (x, y) seen from the centre of arc d.
double radial(const chaindata& d, double x, double y);
// Midpoint of element d: halfway between a line's ends, or halfway along an arc in its sense (a
// sweep below kFullCircleSweep counts as the whole circle).
void element_midpoint(const chaindata& d, double& x, double& y);
// A line element from (x1, y1) to (x2, y2) in the given colour, its direction in bang and eang.
chaindata line_element(double x1, double y1, double x2, double y2, int color = 0);

}  // namespace kestrane
