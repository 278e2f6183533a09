// What the benchmarks build their jobs from: elements, contours, and the element soup the tracing
// and kerf benchmarks share (parts of 20 elements: a rounded rectangle, a round hole in quarters,
// a slot, a small square, laid out in rows, each part's elements shuffled and every other one
// reversed, as a drawing gives them to the reader).
#pragma once
#include <algorithm>
#include <random>
#include <vector>

#include "../tests/support/ContourBuilder.h"
#include "cam/KestraneMain.h"
#include "model/KestraneTool.h"
#include "model/KestraneWindow.h"

namespace kestrane::benchjob {

inline constexpr int kCutColor = 0x0000FF;

inline chaindata make_line(double x1, double y1, double x2, double y2) {
  chaindata d = line_element(x1, y1, x2, y2, kCutColor);
  d.layernr = 1;
  return d;
}

// An arc about (xc, yc) from direction a1 to direction a2 (degrees), counter-clockwise or not.
inline chaindata make_arc(double xc, double yc, double r, double a1, double a2, dirtype dir = CCW) {
  chaindata d;
  d.xc = xc;
  d.yc = yc;
  d.radius = r;
  d.dir = dir;
  d.xbeg = xc + r * cosinus(a1);
  d.ybeg = yc + r * sinus(a1);
  d.xend = xc + r * cosinus(a2);
  d.yend = yc + r * sinus(a2);
  d.bang = dir == CCW ? add_ang(a1, 90) : sub_ang(a1, 90);
  d.eang = dir == CCW ? add_ang(a2, 90) : sub_ang(a2, 90);
  d.color = kCutColor;
  d.layernr = 1;
  return d;
}

// A contour of the elements in order, put at the front of `texthead`, with its box.
inline textptr add_contour(const std::vector<chaindata>& elements, int ctype, processtype process) {
  return testsupport::contour_of(elements, ctype, process);
}

// The 20 elements of one part with its lower-left corner at (x, y).
inline void add_part(std::vector<chaindata>& out, double x, double y) {
  const double r = 5;
  out.push_back(make_line(x + r, y, x + 60 - r, y));
  out.push_back(make_arc(x + 60 - r, y + r, r, 270, 0));
  out.push_back(make_line(x + 60, y + r, x + 60, y + 40 - r));
  out.push_back(make_arc(x + 60 - r, y + 40 - r, r, 0, 90));
  out.push_back(make_line(x + 60 - r, y + 40, x + r, y + 40));
  out.push_back(make_arc(x + r, y + 40 - r, r, 90, 180));
  out.push_back(make_line(x, y + 40 - r, x, y + r));
  out.push_back(make_arc(x + r, y + r, r, 180, 270));
  for (int q = 0; q < 4; ++q) out.push_back(make_arc(x + 15, y + 20, 6, 90.0 * q, 90.0 * (q + 1)));
  out.push_back(make_line(x + 30, y + 15, x + 45, y + 15));
  out.push_back(make_arc(x + 45, y + 20, 5, 270, 90));
  out.push_back(make_line(x + 45, y + 25, x + 30, y + 25));
  out.push_back(make_arc(x + 30, y + 20, 5, 90, 270));
  out.push_back(make_line(x + 50, y + 5, x + 55, y + 5));
  out.push_back(make_line(x + 55, y + 5, x + 55, y + 10));
  out.push_back(make_line(x + 55, y + 10, x + 50, y + 10));
  out.push_back(make_line(x + 50, y + 10, x + 50, y + 5));
}

inline std::vector<chaindata> job(int parts, bool scattered) {
  std::vector<chaindata> out;
  std::mt19937 rng(2024);
  const int side = 100;
  for (int i = 0; i < parts; ++i) {
    const std::size_t first = out.size();
    add_part(out, (i % side) * 100.0, (i / side) * 100.0);
    std::shuffle(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(), rng);
  }
  if (scattered) std::shuffle(out.begin(), out.end(), rng);
  for (std::size_t i = 0; i < out.size(); i += 2) {
    std::swap(out[i].xbeg, out[i].xend);
    std::swap(out[i].ybeg, out[i].yend);
    if (out[i].dir == NODIR) {
      out[i].bang = out[i].eang = get_angle(out[i].xend - out[i].xbeg, out[i].yend - out[i].ybeg);
    } else {
      const double b = out[i].bang;
      out[i].bang = add_ang(out[i].eang, 180);
      out[i].eang = add_ang(b, 180);
      out[i].dir = CW;
    }
  }
  return out;
}

inline void setup_model() {
  precision = 0.1;
  imperial = 1.0;
  for (int k = 1; k <= 13; ++k) processcolor[k] = mpbgcolor;
  processcolor[1] = kCutColor;
  window().set_checked(WinCheck::RemoveDuplicates, false);
  window().set_checked(WinCheck::IgnoreLayer, false);
}

inline void fill(const std::vector<chaindata>& elements) {
  for (const chaindata& d : elements) add_element(chainhead, d);
}

// One contour traced from the first loose element, as the open command traces it.
inline void trace_contour_at_head() {
  trace_next_contour();
  if (texthead->ctype != ptopen) check_chain(texthead->data.chain);
}

// Contours out of every loose element, as the open command builds them.
inline int build_contours() {
  int contours = 0;
  const ScopedFilterBoxes boxes;  // as the open command holds them
  while (chainhead != nullptr) {
    trace_contour_at_head();
    ++contours;
  }
  return contours;
}

}  // namespace kestrane::benchjob
