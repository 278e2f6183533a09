// The cut order of the job: every contour to be cut gets its running cut number.
#pragma once

namespace kestrane {

// Numbers the contours of the job in their cutting order (`cutnr`).
void setcutnr();

}  // namespace kestrane
