// The preparation pipeline and the cut order in their least form: every step of the preparation
// in its order, and a cut order that cuts the inner contours before the part outlines.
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
  setcutnr();
  window().set_caption(WinLabel::Status, "");
}

void setcutnr() {
  for (textptr t = texthead; t != nullptr; t = t->next) {
    t->cutnr = 0;
    t->used = false;
    t->active = !t->lead.ignore;
  }
  int cnr = 0;
  const auto cuttable = [](textptr t) {
    return t->active && t->process != plate && t->process != scrapcutline && t->process != noprocess;
  };
  for (textptr t = texthead; t != nullptr; t = t->next)
    if (cuttable(t) && t->ctype != ptoutside) t->cutnr = ++cnr;
  for (textptr t = texthead; t != nullptr; t = t->next)
    if (cuttable(t) && t->ctype == ptoutside) t->cutnr = ++cnr;
}

}  // namespace kestrane
