// The plate skeleton in its least form: nothing is written.
#include "model/KestraneOut.h"

namespace kestrane {

void saveplateasremanent(const std::string& name) { (void)name; }

}  // namespace kestrane
