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

// Segment (x1,y1)-(x2,y2) meets segment (x3,y3)-(x4,y4); touching end points and collinear
// overlap count, parallel distinct segments do not.
bool Intersect(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);
bool Intersect(const TPoint2D& Point1, const TPoint2D& Point2, const TPoint2D& Point3, const TPoint2D& Point4);
// Two circles overlap (touching included).
bool Intersect(const TCircle& Circle1, const TCircle& Circle2);
bool Intersect(double x1, double y1, double r1, double x2, double y2, double r2);
// Some edge of Poly1 meets some edge of Poly2 (closing edges included). False for fewer than three
// vertices, and for a polygon that lies wholly inside the other.
bool Intersect(const TPolygon2D& Poly1, const TPolygon2D& Poly2);
// Crossing of the infinite lines through (x1,y1)-(x2,y2) and (x3,y3)-(x4,y4). Coincident lines
// give (x3, y3), parallel ones (x4, y4).
void IntersectionPoint(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                       double y4, double& Nx, double& Ny);

double Distance(double x1, double y1, double x2, double y2);
// Squared distance.
double LayDistance(double x1, double y1, double x2, double y2);
// Edges included; the corners may come in either order, but in the same order on both axes.
bool PointInRectangle(double Px, double Py, double x1, double y1, double x2, double y2);
// Even-odd rule with half-open edges: points on the bottom and left edges of a square count as
// inside, on the top and right edges as outside. False for fewer than three vertices.
bool PointInPolygon(double Px, double Py, const TPolygon2D& Polygon);
bool PointInPolygon(const TPoint2D& Point, const TPolygon2D& Polygon);
bool PointInObject(const TPoint2D& Point, const TPolygon2D& Polygon);
void SegmentMidPoint(double x1, double y1, double x2, double y2, double& midx, double& midy);
// Area centroid, summed about the first vertex so that it holds far from the origin. Two
// vertices or fewer give (0, 0); a polygon of zero area gives the unscaled sums (about the first
// vertex).
void Centroid(const TPolygon2D& Polygon, double& x, double& y);
TPoint2D Centroid(const TPolygon2D& Polygon);
// Absolute area; 0 for fewer than three vertices.
double Area(const TPolygon2D& Polygon);

// Counter-clockwise rotation by RotAng degrees about the origin, or about (ox, oy).
void Rotate(double RotAng, double x, double y, double& Nx, double& Ny);
void Rotate(double RotAng, double x, double y, double ox, double oy, double& Nx, double& Ny);
TPoint2D Rotate(double RotAng, const TPoint2D& Point);
// Every vertex rotated about the origin by RotAng whole degrees.
TPolygon2D FastRotate(int RotAng, const TPolygon2D& Polygon);

bool IsEqual(double Val1, double Val2, double Epsilon);
bool IsEqual(double Val1, double Val2);
bool NotEqual(double Val1, double Val2, double Epsilon);
bool NotEqual(double Val1, double Val2);
void Swap(double& val1, double& val2);

}  // namespace kestrane
