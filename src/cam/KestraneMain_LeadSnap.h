// Placing a contour's lead-in point and rebuilding its pre-pierce shape.
#pragma once
#include "model/KestraneVar.h"

namespace kestrane {

// A cut contour that is not open gets its lead-in point towards the configured lead direction,
// snapped to element ends and midpoints (outlines) or as its lead row says (holes), and path
// data for that point; any other contour gets its lead start on its path start.
void snapleadposition(textptr& t);

// Copies the pre-pierce template `ppptr` to the lead-in start of target (nothing without a
// template, for a pre-pierce shape or for a contour that is not cut).
void addprepiercetopath(textptr& target);
// Deletes target's pre-pierce shapes and, for a cut contour whose lead asks for one, adds a new one.
void updateprepierce(textptr& target);

}  // namespace kestrane
