// Helpers of the CAM unit shared by its files and its tests.
#pragma once
#include <vector>

#include "model/KestraneVar.h"

namespace kestrane::internal {

// A new contour record, not in any list, with every field of src, its own copies of both rings
// and of the border.
textptr duplicate_contour(textptr src);

// The collision test of part a, as it lies, against contour b, each with its holes: their bump
// borders meet, neither lying in a hole of the other.
bool parts_collide(textptr a, textptr b);

// t followed by every contour that travels with it: its holes and inner paths (kind other than
// outline) and pre-pierce shapes, and theirs in turn; parts lying in its holes are not included.
// Each contour comes once, even in a broken parent chain.
std::vector<textptr> family_of(textptr t);

// The plate contours of `texthead`, in list order.
std::vector<textptr> plate_contours();
// Sets the plate extents (plateminx .. platemaxy) to the box around `plates`; with none, the
// empty extent (maxfloat, -maxfloat).
void plate_extents_of(const std::vector<textptr>& plates);
// The plate extents step by step: empty, then widened by one plate contour's box at a time.
void empty_plate_extents();
void take_plate_extent(double minx, double miny, double maxx, double maxy);
void take_plate_extent(textptr t);
// Sets the first strip of the cut order from the plate extents and `cutdirection`.
void strip_from_plate_extents();

}  // namespace kestrane::internal
