// The preparation of freshly built contours for cutting, as far as the import of drawings needs
// it (no cut order yet).
#include "cam/KestraneMain.h"
#include "model/KestraneWindow.h"

namespace kestrane {

void addcutpath() {
  getleadsminmax();
  getplateminmax();
  makeborders();
  match_inside_outside();
  set_cw_ccw();
  makeprimepaths();
  calcarea();
  getminwidth();
  setallleadsdata();
  kerfall();
  makeborders();
  compborders();
  snapallleadposition();
  setallleadsdata();
  checkleadcollision();
  uppdateallprepierces();
  window().set_caption(WinLabel::Status, "");
}

}  // namespace kestrane
