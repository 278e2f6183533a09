// The shared vocabulary of the geometry code: the sweep below which an arc is a full circle and
// the small element helpers every part of the model and the CAM code uses alike (the "nothing
// found yet" distances are declared with the model's types, in KestraneVar.h).
#pragma once

#include "model/KestraneVar.h"

namespace kestrane {

// An arc sweeping less than this many degrees is a full circle.
inline constexpr double kFullCircleSweep = 0.001;
// Part of `precision` within which two ends of an element on both axes give it no length: a line
// read from a drawing that short is a point and is dropped.
inline constexpr double kNoLengthPart = 0.001;

// Radial direction of (x, y) seen from the centre of arc d.
double radial(const chaindata& d, double x, double y);
// Travel direction of element d at the point (x, y) on it (degrees).
double travel_direction(const chaindata& d, double x, double y);
// Midpoint of element d: halfway between a line's ends, or halfway along an arc in its sense (a
// sweep below kFullCircleSweep counts as the whole circle).
void element_midpoint(const chaindata& d, double& x, double& y);
// Element d goes nowhere: a line whose ends lie within kNoLengthPart of `precision` of each other on
// both axes, or an arc of no radius (its ends and centre so close). A full circle has a length.
bool no_length(const chaindata& d);
// A line element from (x1, y1) to (x2, y2) in the given colour, its direction in bang and eang.
chaindata line_element(double x1, double y1, double x2, double y2, int color = 0);

}  // namespace kestrane
