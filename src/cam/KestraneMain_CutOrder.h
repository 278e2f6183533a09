// The cut order of the job's contours.
#pragma once

namespace kestrane {

// Numbers the contours to be cut: every active contour gets its running `cutnr` from 1 in the
// order of the contour list; the others get 0.
void setcutnr();

}  // namespace kestrane
