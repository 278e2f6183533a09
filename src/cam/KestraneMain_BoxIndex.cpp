// A grid of cells over many axis-aligned boxes.
#include "cam/KestraneMain_BoxIndex.h"

#include <cmath>

namespace kestrane {

namespace {

constexpr int kMostColumns = 1024;  // cells per side at most, whatever the number of boxes
// A box covering more cells than this share of the grid (and more than kFewCells) is offered to
// every query instead: a few boxes about the whole job must not fill every cell.
constexpr double kWideShare = 0.125;
constexpr long kFewCells = 64;

bool finite_box(const BoxIndex::Box& b) {
  return std::isfinite(b.minx) && std::isfinite(b.miny) && std::isfinite(b.maxx) && std::isfinite(b.maxy);
}

bool empty_box(const BoxIndex::Box& b) { return b.minx > b.maxx || b.miny > b.maxy; }

}  // namespace

BoxIndex::BoxIndex(const std::vector<Box>& boxes) : seen_(boxes.size(), 0u) {
  bool any = false;
  std::size_t gridded = 0;
  for (const Box& b : boxes) {
    if (empty_box(b) || !finite_box(b)) continue;
    if (!any) {
      x0_ = b.minx;
      y0_ = b.miny;
      x1_ = b.maxx;
      y1_ = b.maxy;
      any = true;
    }
    x0_ = std::min(x0_, b.minx);
    y0_ = std::min(y0_, b.miny);
    x1_ = std::max(x1_, b.maxx);
    y1_ = std::max(y1_, b.maxy);
    ++gridded;
  }
  for (std::uint32_t id = 0; id < boxes.size(); ++id) {
    if (!empty_box(boxes[id]) && !finite_box(boxes[id])) everywhere_.push_back(id);
  }
  if (!any) return;

  const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(gridded))));
  columns_ = rows_ = std::clamp(side, 1, kMostColumns);
  // A grid of no extent (or one too large for a double's steps) is one cell wide.
  cellw_ = (x1_ - x0_) / columns_;
  cellh_ = (y1_ - y0_) / rows_;
  if (!(cellw_ > 0.0) || !std::isfinite(cellw_)) cellw_ = 1.0;
  if (!(cellh_ > 0.0) || !std::isfinite(cellh_)) cellh_ = 1.0;

  const std::size_t cells = static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_);
  const long wide = std::max(kFewCells, static_cast<long>(kWideShare * static_cast<double>(cells)));
  std::vector<std::uint32_t> count(cells + 1, 0u);
  std::vector<char> inside(boxes.size(), 0);
  for (std::uint32_t id = 0; id < boxes.size(); ++id) {
    const Box& b = boxes[id];
    if (empty_box(b) || !finite_box(b)) continue;
    int cx0, cy0, cx1, cy1;
    cells_of(b.minx, b.miny, b.maxx, b.maxy, cx0, cy0, cx1, cy1);
    if (static_cast<long>(cx1 - cx0 + 1) * static_cast<long>(cy1 - cy0 + 1) > wide) {
      everywhere_.push_back(id);
      continue;
    }
    inside[id] = 1;
    for (int y = cy0; y <= cy1; ++y)
      for (int x = cx0; x <= cx1; ++x) ++count[static_cast<std::size_t>(y) * columns_ + x];
  }
  start_.assign(cells + 1, 0u);
  for (std::size_t c = 0; c < cells; ++c) start_[c + 1] = start_[c] + count[c];
  ids_.resize(start_[cells]);
  std::vector<std::uint32_t> fill(start_.begin(), start_.end() - 1);
  for (std::uint32_t id = 0; id < boxes.size(); ++id) {
    if (!inside[id]) continue;
    const Box& b = boxes[id];
    int cx0, cy0, cx1, cy1;
    cells_of(b.minx, b.miny, b.maxx, b.maxy, cx0, cy0, cx1, cy1);
    for (int y = cy0; y <= cy1; ++y)
      for (int x = cx0; x <= cx1; ++x) ids_[fill[static_cast<std::size_t>(y) * columns_ + x]++] = id;
  }
  std::sort(everywhere_.begin(), everywhere_.end());
}

// Cell numbers grow with the coordinate (each step of the arithmetic keeps the order), so a box
// and a query that share a point share that point's cell.
int BoxIndex::cell_x(double x) const {
  const double c = std::floor((x - x0_) / cellw_);
  return c < 0.0 ? 0 : c >= columns_ ? columns_ - 1 : static_cast<int>(c);
}

int BoxIndex::cell_y(double y) const {
  const double c = std::floor((y - y0_) / cellh_);
  return c < 0.0 ? 0 : c >= rows_ ? rows_ - 1 : static_cast<int>(c);
}

bool BoxIndex::cells_of(double minx, double miny, double maxx, double maxy, int& x0, int& y0, int& x1,
                        int& y1) const {
  // Written so that a coordinate that is no number fails the test.
  if (!(maxx >= x0_ && minx <= x1_ && maxy >= y0_ && miny <= y1_)) return false;
  if (!(minx <= maxx && miny <= maxy)) return false;
  x0 = cell_x(minx);
  x1 = cell_x(maxx);
  y0 = cell_y(miny);
  y1 = cell_y(maxy);
  return true;
}

}  // namespace kestrane
