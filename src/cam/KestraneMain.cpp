// The CAM unit: plate handling, transforms and the rest of the preparation of a job.
#include "cam/KestraneMain.h"

namespace kestrane {}  // namespace kestrane
