// The view of the job: the off-screen picture of the drawing surface and its painting.
#pragma once

namespace kestrane {

// Gives the drawing surface a new picture of its current size.
void initgraph();

}  // namespace kestrane
