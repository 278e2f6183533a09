// Planar geometry: points, circles and polygons, with the tests the program needs on them.
#pragma once
#include <vector>

namespace kestrane {

// Tolerance of the two-argument equality tests below (not the job's coordinate tolerance).
constexpr double Epsilon = 1e-12;
// Degrees to radians.
constexpr double PIDiv180 = 0.017453292519943295;

struct TPoint2D {
  double x = 0.0;
  double y = 0.0;
};

struct TCircle {
  double x = 0.0;
  double y = 0.0;
  double Radius = 0.0;
};

// A polygon is closed implicitly: its last vertex joins its first.
using TPolygon2D = std::vector<TPoint2D>;

}  // namespace kestrane
