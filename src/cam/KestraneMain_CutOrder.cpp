// The cut order of the job. This placeholder keeps the cut numbers the contours carry; the
// ordering by strips, manual numbers and nesting comes with the preparation pipeline.
#include "cam/KestraneMain_CutOrder.h"

namespace kestrane {

void setcutnr() {}

}  // namespace kestrane
