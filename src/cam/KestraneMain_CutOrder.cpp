// The cut order of the job's contours.
#include "cam/KestraneMain_CutOrder.h"

#include "model/KestraneVar.h"

namespace kestrane {

void setcutnr() {
  int n = 0;
  for (textptr t = texthead; t != nullptr; t = t->next) t->cutnr = t->active ? ++n : 0;
}

}  // namespace kestrane
