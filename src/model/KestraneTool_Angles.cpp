// Angles, distances, tolerance tests and lenient number reading.
#include <charconv>
#include <cmath>
#include <numbers>

#include "model/KestraneTool.h"

namespace kestrane {

double sinus(double v) { return std::sin(v * std::numbers::pi / 180.0); }

double cosinus(double v) { return std::cos(v * std::numbers::pi / 180.0); }

void sincosinus(double v, double& s, double& c) {
  // The C library's sincos shares the argument reduction and the polynomials of sin and cos.
  ::sincos(v * std::numbers::pi / 180.0, &s, &c);
}

double diff(double a, double b) { return std::fabs(a - b); }

double get_angle(double x, double y) {
  if (x == 0.0) {
    if (y > 0.0) return 90.0;
    if (y < 0.0) return 270.0;
    return 0.0;
  }
  if (y == 0.0) return x > 0.0 ? 0.0 : 180.0;
  const double e = std::atan(y / x) * 180.0 / std::numbers::pi;
  double r;
  if (x > 0.0) {
    r = y > 0.0 ? e : e + 360.0;
  } else {
    r = e + 180.0;
  }
  return r == 360.0 ? 0.0 : r;
}

double add_ang(double v, double k) {
  double r = v + k;
  if (r >= 360.0) r -= 360.0;
  if (r < 0.0) r += 360.0;
  return r;
}

double sub_ang(double v, double k) {
  double r = v - k;
  if (r >= 360.0) r -= 360.0;
  if (r < 0.0) r += 360.0;
  return r;
}

void fixangle(double& a) {
  // Whole steps of 360 taken at once (exactly, whatever the magnitude); 360 itself stays 360.
  if (a > 360.0) {
    a = std::fmod(a, 360.0);
    if (a == 0.0) a = 360.0;
  }
  if (a < 0.0) {
    a = std::fmod(a, 360.0);
    if (a < 0.0) a += 360.0;
    a += 0.0;  // no negative zero
  }
}

void swap_values(double& a, double& b) {
  const double t = a;
  a = b;
  b = t;
}

double strtodouble(const std::string& s) {
  std::string t;
  t.reserve(s.size());
  for (char ch : s) {
    if ((ch >= '0' && ch <= '9') || ch == '+' || ch == '-' || ch == '.') {
      t += ch;
    } else if (ch == ',') {
      t += '.';
    }
  }
  const char* first = t.data();
  const char* last = t.data() + t.size();
  // A leading "+" is a sign here; from_chars takes only "-".
  if (first != last && *first == '+') {
    ++first;
    if (first != last && (*first == '+' || *first == '-')) return 0.0;
  }
  if (first == last) return 0.0;
  double value = 0.0;
  const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::fixed);
  if (ec != std::errc() || ptr != last) return 0.0;
  return value;
}

}  // namespace kestrane
