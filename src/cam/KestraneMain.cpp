// The CAM unit: plate handling, transforms and the rest of the preparation of a job.
#include "cam/KestraneMain.h"

namespace kestrane {

void getplatedata() {}

}  // namespace kestrane
