// The plate extents: the box about every plate contour of the job.
#pragma once

namespace kestrane {

// Union of the boxes of every plate contour; with no plate the lows stay at +`maxfloat` and the
// highs at -`maxfloat`, so that every other contour lies off the plate.
extern double plateminx, plateminy, platemaxx, platemaxy;

// Computes the plate extents from the contour list.
void getplateminmax();

}  // namespace kestrane
