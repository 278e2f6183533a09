// Helpers of the CAM unit shared by its files and its tests.
#pragma once
#include <string>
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

// t is a pre-pierce shape: its lead is pre-pierced and it serves the contour in `parent`. Inline,
// the parent asked first: the passes over every contour of a job ask it of each.
inline bool prepierce_shape(const texttype& t) { return t.parent != nullptr && t.parent != &t && t.lead->prepierce; }

// A contour as the status line names it: "part 2 (bracket)" for a part outline (its `idnr`, and
// its `id` when it has one), "a hole of part 2 (bracket)", "a path of part 2 (bracket)", "the
// pre-pierce shape of part 2 (bracket)"; a contour outside every part goes by where it lies,
// "a hole at (12.5, 40)".
std::string contourname(const texttype& t);
// "caption: a, b, c, d, e and 3 more": the first five names.
std::string namedlist(const std::string& caption, const std::vector<std::string>& names);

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
