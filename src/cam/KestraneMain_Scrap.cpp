// Scrap cuts and chain cuts drawn with the draw-line tool. This placeholder only ends the run;
// turning the run into a chain cut or a scrap cut comes with the scrap-cut commands.
#include "cam/KestraneMain_Scrap.h"

#include "model/KestraneVar.h"
#include "model/KestraneWindow.h"

namespace kestrane {

void dolinedrawend() {
  lines.clear();
  window().draw();
}

}  // namespace kestrane
