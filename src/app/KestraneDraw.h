// The view of the job: the off-screen picture of the drawing surface and its painting.
#pragma once
#include "model/KestraneVar.h"

namespace kestrane {

// Gives the drawing surface a new picture of its current size.
void initgraph();

// Draws t's leads and records its lead-in start (`leadinstartx`, `leadinstarty`), its lead-out
// end and `data.leadstartang`.
void drawleadin(textptr t);

}  // namespace kestrane
