// The CAM unit: plate handling, transforms and the rest of the preparation of a job.
#include "cam/KestraneMain.h"

namespace kestrane {

void offset_textptr(textptr& target, double dx, double dy) {
  (void)target;
  (void)dx;
  (void)dy;
}

}  // namespace kestrane
