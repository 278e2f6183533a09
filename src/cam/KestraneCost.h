// Time, weight and cost of the job and of one part, shown in the cost panel's labels.
//
// Units: lengths in millimetres, areas in mm2 (shown in cm2), times in seconds (shown in
// minutes), weights in kilograms. The estimate reads the lead points that the last repaint
// recorded in each contour (`leadinstartx`/`y`, `leadoutendx`/`y`) and the cut numbers of the
// cut order.
#pragma once
#include "model/KestraneVar.h"

namespace kestrane {

constexpr double marktravelspeed = 6380.0;  // fixed marking speed, length units per minute
constexpr double steeldensity = 7.874;      // g/cm3
constexpr double aluminiumdensity = 2.7;    // g/cm3
// The `Material` list position taken for aluminium; every other position is steel.
constexpr int aluminiumindex = 2;

// The path length of a contour's ring: lines by their length, arcs by their sweep in their own
// direction (a sweep below 0.1 degrees is a full circle). 0 without a ring.
double pathlength(const texttype& t);
// The length of a lead row's lead-in and lead-out; `leadnone` counts nothing.
double leadlength(const leadtype& l);
// The cutting speed of a contour as the CNC program runs it: its row's default speed (a hole's
// is its part's), times its speed percentage, the full speed when that gives 0.
double cuttingspeed(const texttype& t);

// Computes the job's totals, stores each contour's own cutting and marking time (`cuttime`,
// `marktime`) and shows the totals in the cost labels. Speeds of 0 and an empty job give times
// of 0, never an error.
void calccost();
// Shows the totals of one part from the times the last calccost stored; a hole or a marking
// stands for its part (`parent`).
void calccostpart(textptr part);

}  // namespace kestrane
