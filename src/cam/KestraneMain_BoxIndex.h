// A grid of cells over many axis-aligned boxes, so that a search near a point or a box looks only
// at the boxes of the cells it touches instead of every box of the job.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

namespace kestrane {

// Boxes are numbered by their position in the vector the index is built from. A box whose cells
// a query touches is offered to it; the caller still tests the box itself, so the index only
// skips boxes that cannot meet the query: those whose cells lie apart from the query's.
// Boxes with an edge that is no finite number, and boxes that would fill a large share of the
// grid, are kept in one list offered to every query. Empty boxes (min above max) are never
// offered. Built once; the boxes must not change while it is used.
class BoxIndex {
 public:
  struct Box {
    double minx, miny, maxx, maxy;
  };

  explicit BoxIndex(const std::vector<Box>& boxes);

  // Calls f(id) once for every box that may meet the closed query box (a point is a query box
  // of no size).
  template <class F>
  void visit(double minx, double miny, double maxx, double maxy, F f) const {
    if (++stamp_ == 0) {  // after 2^32 queries: start the marks afresh
      std::fill(seen_.begin(), seen_.end(), 0u);
      stamp_ = 1;
    }
    for (const std::uint32_t id : everywhere_) f(id);
    if (columns_ == 0) return;
    int x0, y0, x1, y1;
    if (!cells_of(minx, miny, maxx, maxy, x0, y0, x1, y1)) return;
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        const std::size_t cell = static_cast<std::size_t>(y) * static_cast<std::size_t>(columns_) +
                                 static_cast<std::size_t>(x);
        for (std::uint32_t k = start_[cell]; k < start_[cell + 1]; ++k) {
          const std::uint32_t id = ids_[k];
          if (x0 == x1 && y0 == y1) {
            f(id);  // one cell holds each box once
          } else if (seen_[id] != stamp_) {
            seen_[id] = stamp_;
            f(id);
          }
        }
      }
    }
  }

 private:
  int cell_x(double x) const;
  int cell_y(double y) const;
  // The cells the box covers, clamped to the grid; false when the box lies wholly off the grid
  // (or is no box of finite numbers), so no gridded box can meet it.
  bool cells_of(double minx, double miny, double maxx, double maxy, int& x0, int& y0, int& x1, int& y1) const;

  double x0_ = 0.0, y0_ = 0.0, x1_ = 0.0, y1_ = 0.0;  // the grid's extent
  double cellw_ = 1.0, cellh_ = 1.0;
  int columns_ = 0, rows_ = 0;
  std::vector<std::uint32_t> start_;  // per cell, where its ids begin in ids_ (one more at the end)
  std::vector<std::uint32_t> ids_;
  std::vector<std::uint32_t> everywhere_;
  mutable std::vector<std::uint32_t> seen_;  // per box, the query that last offered it
  mutable std::uint32_t stamp_ = 0;
};

}  // namespace kestrane
