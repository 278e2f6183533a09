// The post definition file: controller words and machine settings.
#pragma once
#include "model/KestraneVar.h"

namespace kestrane {

}  // namespace kestrane
