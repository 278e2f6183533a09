// Planar geometry: segment and polygon tests, areas, centroids and rotations.
#include "model/FastGEO.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kestrane {

bool Intersect(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
  // Bounding-range rejection on x, then on y.
  const double Ax = x2 - x1;
  const double Bx = x3 - x4;
  double lower = x1, upper = x2;
  if (Ax < 0) {
    lower = x2;
    upper = x1;
  }
  if (Bx > 0) {
    if (upper < x4 || x3 < lower) return false;
  } else if (upper < x3 || x4 < lower) {
    return false;
  }
  const double Ay = y2 - y1;
  const double By = y3 - y4;
  lower = y1;
  upper = y2;
  if (Ay < 0) {
    lower = y2;
    upper = y1;
  }
  if (By > 0) {
    if (upper < y4 || y3 < lower) return false;
  } else if (upper < y3 || y4 < lower) {
    return false;
  }
  // Both parameters of the crossing must lie in [0, F] (or [F, 0]).
  const double Cx = x1 - x3;
  const double Cy = y1 - y3;
  const double F = Ay * Bx - Ax * By;
  const double D = By * Cx - Bx * Cy;
  if (F > 0) {
    if (D < 0 || D > F) return false;
  } else if (D > 0 || D < F) {
    return false;
  }
  const double E = Ax * Cy - Ay * Cx;
  if (F > 0) {
    if (E < 0 || E > F) return false;
  } else if (E > 0 || E < F) {
    return false;
  }
  return true;
}

bool Intersect(const TPoint2D& Point1, const TPoint2D& Point2, const TPoint2D& Point3, const TPoint2D& Point4) {
  return Intersect(Point1.x, Point1.y, Point2.x, Point2.y, Point3.x, Point3.y, Point4.x, Point4.y);
}

bool Intersect(double x1, double y1, double r1, double x2, double y2, double r2) {
  return LayDistance(x1, y1, x2, y2) <= (r1 + r2) * (r1 + r2);
}

bool Intersect(const TCircle& Circle1, const TCircle& Circle2) {
  return Intersect(Circle1.x, Circle1.y, Circle1.Radius, Circle2.x, Circle2.y, Circle2.Radius);
}

bool Intersect(const TPolygon2D& Poly1, const TPolygon2D& Poly2) {
  if (Poly1.size() < 3 || Poly2.size() < 3) return false;
  // An edge of Poly2 wholly beside Poly1's box meets none of its edges (each segment test would
  // reject it on its range), so it is passed over once instead of once for every edge of Poly1.
  // A coordinate of Poly1 that is not a number leaves the box open on every side: such an edge
  // is passed over nowhere, as the segment test passes over none.
  double xlo = Poly1[0].x, xhi = xlo, ylo = Poly1[0].y, yhi = ylo;
  bool open = false;
  for (const TPoint2D& p : Poly1) {
    if (std::isnan(p.x) || std::isnan(p.y)) open = true;
    xlo = std::min(xlo, p.x);
    xhi = std::max(xhi, p.x);
    ylo = std::min(ylo, p.y);
    yhi = std::max(yhi, p.y);
  }
  if (open) {
    xlo = ylo = -HUGE_VAL;
    xhi = yhi = HUGE_VAL;
  }
  std::size_t k = Poly2.size() - 1;
  for (std::size_t l = 0; l < Poly2.size(); k = l++) {
    const TPoint2D& e0 = Poly2[k];
    const TPoint2D& e1 = Poly2[l];
    if ((e0.x < xlo && e1.x < xlo) || (e0.x > xhi && e1.x > xhi)) continue;
    if ((e0.y < ylo && e1.y < ylo) || (e0.y > yhi && e1.y > yhi)) continue;
    std::size_t i = Poly1.size() - 1;
    for (std::size_t j = 0; j < Poly1.size(); i = j++) {
      if (Intersect(Poly1[i], Poly1[j], e0, e1)) return true;
    }
  }
  return false;
}

void IntersectionPoint(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                       double y4, double& Nx, double& Ny) {
  const double dx1 = x2 - x1;
  const double dx2 = x4 - x3;
  const double dx3 = x1 - x3;
  const double dy1 = y2 - y1;
  const double dy2 = y1 - y3;
  const double dy3 = y4 - y3;
  double R = dx1 * dy3 - dy1 * dx2;
  if (NotEqual(R, 0.0)) {
    R = (dy2 * dx2 - dx3 * dy3) / R;
    Nx = x1 + dx1 * R;
    Ny = y1 + dy1 * R;
  } else if (IsEqual(-dy2 * dx1, -dx3 * dy1)) {
    Nx = x3;  // the lines coincide
    Ny = y3;
  } else {
    Nx = x4;  // parallel lines
    Ny = y4;
  }
}

double Distance(double x1, double y1, double x2, double y2) {
  return std::sqrt(LayDistance(x1, y1, x2, y2));
}

double LayDistance(double x1, double y1, double x2, double y2) {
  const double dx = x2 - x1;
  const double dy = y2 - y1;
  return dx * dx + dy * dy;
}

bool PointInRectangle(double Px, double Py, double x1, double y1, double x2, double y2) {
  return (x1 <= Px && Px <= x2 && y1 <= Py && Py <= y2) || (x2 <= Px && Px <= x1 && y2 <= Py && Py <= y1);
}

bool PointInPolygon(double Px, double Py, const TPolygon2D& Polygon) {
  if (Polygon.size() < 3) return false;
  bool result = false;
  std::size_t j = Polygon.size() - 1;
  for (std::size_t i = 0; i < Polygon.size(); j = i++) {
    const TPoint2D& pi = Polygon[i];
    const TPoint2D& pj = Polygon[j];
    if ((pi.y <= Py && Py < pj.y) || (pj.y <= Py && Py < pi.y)) {
      if (Px - pi.x < (pj.x - pi.x) * (Py - pi.y) / (pj.y - pi.y)) result = !result;
    }
  }
  return result;
}

bool PointInPolygon(const TPoint2D& Point, const TPolygon2D& Polygon) {
  return PointInPolygon(Point.x, Point.y, Polygon);
}

bool PointInObject(const TPoint2D& Point, const TPolygon2D& Polygon) {
  return PointInPolygon(Point.x, Point.y, Polygon);
}

void SegmentMidPoint(double x1, double y1, double x2, double y2, double& midx, double& midy) {
  midx = (x1 + x2) * 0.5;
  midy = (y1 + y2) * 0.5;
}

void Centroid(const TPolygon2D& Polygon, double& x, double& y) {
  x = 0.0;
  y = 0.0;
  if (Polygon.size() <= 2) return;
  // Summed about the first vertex: far from the origin the products of raw coordinates cancel
  // and lose the digits that matter.
  const double ox = Polygon[0].x, oy = Polygon[0].y;
  double sum = 0.0;
  std::size_t j = Polygon.size() - 1;
  for (std::size_t i = 0; i < Polygon.size(); j = i++) {
    const double xi = Polygon[i].x - ox, yi = Polygon[i].y - oy;
    const double xj = Polygon[j].x - ox, yj = Polygon[j].y - oy;
    const double term = xj * yi - yj * xi;
    x += term * (xj + xi);
    y += term * (yj + yi);
    sum += term;
  }
  if (NotEqual(sum, 0.0)) {
    x = x / (3.0 * sum) + ox;
    y = y / (3.0 * sum) + oy;
  }
}

TPoint2D Centroid(const TPolygon2D& Polygon) {
  TPoint2D p;
  Centroid(Polygon, p.x, p.y);
  return p;
}

double Area(const TPolygon2D& Polygon) {
  if (Polygon.size() < 3) return 0.0;
  // Summed about the first vertex, as the centroid is.
  const double ox = Polygon[0].x, oy = Polygon[0].y;
  double sum = 0.0;
  std::size_t j = Polygon.size() - 1;
  for (std::size_t i = 0; i < Polygon.size(); j = i++) {
    sum += (Polygon[j].x - ox) * (Polygon[i].y - oy) - (Polygon[j].y - oy) * (Polygon[i].x - ox);
  }
  return std::fabs(sum * 0.5);
}

void Rotate(double RotAng, double x, double y, double& Nx, double& Ny) {
  const double a = RotAng * PIDiv180;
  const double s = std::sin(a);
  const double c = std::cos(a);
  Nx = x * c - y * s;
  Ny = x * s + y * c;
}

void Rotate(double RotAng, double x, double y, double ox, double oy, double& Nx, double& Ny) {
  Rotate(RotAng, x - ox, y - oy, Nx, Ny);
  Nx += ox;
  Ny += oy;
}

TPoint2D Rotate(double RotAng, const TPoint2D& Point) {
  TPoint2D p;
  Rotate(RotAng, Point.x, Point.y, p.x, p.y);
  return p;
}

TPolygon2D FastRotate(int RotAng, const TPolygon2D& Polygon) {
  // Every vertex turns through the same angle: its sine and cosine, taken once, are the very
  // values Rotate takes for each vertex.
  const double a = RotAng * PIDiv180;
  const double s = std::sin(a);
  const double c = std::cos(a);
  TPolygon2D result(Polygon.size());
  for (std::size_t i = 0; i < Polygon.size(); ++i) {
    const double x = Polygon[i].x, y = Polygon[i].y;
    result[i].x = x * c - y * s;
    result[i].y = x * s + y * c;
  }
  return result;
}

bool IsEqual(double Val1, double Val2, double eps) {
  const double d = Val1 - Val2;
  return -eps <= d && d <= eps;
}

bool IsEqual(double Val1, double Val2) { return IsEqual(Val1, Val2, Epsilon); }

bool NotEqual(double Val1, double Val2, double eps) {
  const double d = Val1 - Val2;
  return d < -eps || d > eps;
}

bool NotEqual(double Val1, double Val2) { return NotEqual(Val1, Val2, Epsilon); }

void Swap(double& val1, double& val2) {
  const double t = val1;
  val1 = val2;
  val2 = t;
}

}  // namespace kestrane
