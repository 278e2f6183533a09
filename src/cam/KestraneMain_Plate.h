// The plate: the sheet the parts are cut from, kept as a counter-clockwise rectangular contour
// of process `plate` from (0, 0) to (`platedata.dx`, `platedata.dy`), with its extents and the
// first strip of the cut order.
#pragma once
#include "model/KestraneVar.h"

namespace kestrane {

// Union of the extents of every plate contour; +/- `maxfloat` while there is none.
extern double plateminx, plateminy, platemaxx, platemaxy;
// The first strip of the cut order, `stripval` wide, on the side `cutdirection` starts from.
extern double stripminx, stripmaxx, stripminy, stripmaxy;

// Builds the plate contour from `platedata` (its ring, box, proximity circle, border and bump
// border) and puts it at the front of `texthead`. Loose elements waiting in `chainhead` are
// left as they are.
void makeplate();
// Deletes every plate contour and builds the plate anew from `platedata`; `platedefined` is set
// when both sides are non-zero.
void newplate();
// Plate extents and the first strip of the cut order (random order, 8, keeps the strip).
void getplateminmax();

}  // namespace kestrane
