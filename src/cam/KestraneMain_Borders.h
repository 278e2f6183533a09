// Border polygons of contours, bump borders for part spacing and prime paths.
//
// A border approximates a contour's working ring with straight segments; its last point repeats
// its first. The bump border is the border pushed `partdist` / 2 to the left of the direction of
// travel: outwards for part outlines (clockwise), inwards for holes and the plate
// (counter-clockwise).
#pragma once
#include <vector>

#include "model/KestraneVar.h"

namespace kestrane {

// One straight segment of a border, from (xb, yb) to (xe, ye).
struct cline {
  double xb = 0.0, yb = 0.0, xe = 0.0, ye = 0.0;
};
using complinepolygon = std::vector<cline>;

// Arc length per border point: about one point per this many length units.
constexpr double arcstep = 15.0;
// Fewest points an arc contributes to a border.
constexpr int minarcsteps = 3;
// Most points one arc contributes; bounds the polygon of an absurdly large or broken arc.
constexpr int maxarcsteps = 100000;

// Sweep a and border step count p of an arc; bang and eang are here the directions from the
// arc's centre to its start and its end. A start equal to the end gives a = 0.
void getangleinc(double bang, double eang, double radius, dirtype dir, double& a, int& p);

// The polygon of a ring (empty for an empty ring), closed by a copy of its first point.
TPolygon2D makeborder(chainptr chead);
// t.border := the polygon of t's working ring.
void makeborder(textptr t);
// makeborder for every contour of `texthead`.
void makeborders();
void disposeborder(TPolygon2D& b);

// Replaces t.border by its bump border (an empty border stays empty).
void compborder(textptr t);
// compborder for every contour that is not a plate, and for the plate of largest area.
void compborders();

// Stores a copy of every contour's working ring as its prime path (`data.orgchain`), replacing
// an earlier one; a contour without a working ring keeps the prime path it has.
void makeprimepaths();
// Rebuilds t's working ring as a copy of its prime path; a contour without one keeps its ring.
void restoreprimepath(textptr t);

}  // namespace kestrane
