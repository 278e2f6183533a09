// Remnant tracing in its least form: no outline is traced.
#include "cam/KestraneMain.h"

namespace kestrane {

void makeremanent(int x, int y) {
  (void)x;
  (void)y;
  remanentarea.clear();
}

}  // namespace kestrane
