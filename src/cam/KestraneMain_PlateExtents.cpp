// The plate extents.
#include "cam/KestraneMain_PlateExtents.h"

#include "model/KestraneVar.h"

namespace kestrane {

// Merges the boxes of the plate contours into four shared globals, which do not follow later plate
// changes until getplateminmax runs again.
double plateminx = 0.0, plateminy = 0.0, platemaxx = 0.0, platemaxy = 0.0;

void getplateminmax() {
  // Starting from reversed limits lets the first plate found replace all four values.
  plateminx = plateminy = maxfloat;
  platemaxx = platemaxy = -maxfloat;
  for (textptr t = texthead; t != nullptr; t = t->next) {
    if (t->process != plate) continue;
    if (t->minx < plateminx) plateminx = t->minx;
    if (t->miny < plateminy) plateminy = t->miny;
    if (t->maxx > platemaxx) platemaxx = t->maxx;
    if (t->maxy > platemaxy) platemaxy = t->maxy;
  }
}

}  // namespace kestrane
