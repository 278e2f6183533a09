// Chain building: tracing loose elements into contours, orientation, nesting and measurements.
//
// Part outlines run clockwise, holes and the plate counter-clockwise. A contour's border polygon
// repeats its first point at the end.
#pragma once
#include "model/KestraneVar.h"

namespace kestrane {

// Traces one contour out of `chainhead` into t's working ring: the first loose element, then,
// while a loose element on the head's layer (or in its colour) touches the ring's end or start,
// that element at the tail (or before the head). Then analyzechain.
void make_chain(textptr t);
// Puts a new contour at the front of `texthead`, its path starting at the first loose element,
// and traces it (make_chain). Returns the new contour.
textptr trace_next_contour();
// t becomes `ptclosed` when its ring closes on itself (a one-element ring only as a full
// circle) and is neither in a marking or scrap-line colour nor narrower than 10 * `precision`;
// otherwise `ptopen`.
void analyzechain(textptr t);
// Splits the first element of a ring of one or two elements at its middle: the ring then runs
// second half, (other element), first half. The second half keeps the element's number + 2000.
void check_chain(chainptr c);
// Reverses t: its rings run the other way starting where they ended, `cw` toggles and the path
// ends, lead points and lead ends swap.
void flip_cw_ccw(textptr& t);
// The polygon runs clockwise: its shoelace sum is 0 or less (a degenerate polygon counts).
bool is_cw(const TPolygon2D& poly);
// Orients every cut contour and plate from its border: outlines clockwise, holes and plates
// counter-clockwise.
void set_cw_ccw();
// Finds each contour's parent, the narrowest (in x) closed non-plate contour about it, and
// classifies closed contours by nesting parity: outline, hole, outline in a hole ... Contours
// that cross each other can be each other's parents; such a circle is broken at its widest
// member, which takes the narrowest contour about it outside the circle, so every closed
// contour but a plate is classified.
void match_inside_outside();
// Border areas of every contour; part outlines also get their smallest enclosing rectangle.
void calcarea();
// Each contour's smallest width over whole-degree rotations of its border.
void getminwidth();
// Smallest and largest axis-aligned box area of t's border rotated about the origin by each
// whole degree, with the sides and the rotation of the smallest (the first of equals).
void getminsquare(textptr t, double& xminarea, double& yminarea, double& minarea, double& maxarea,
                  double& degminarea);

}  // namespace kestrane
