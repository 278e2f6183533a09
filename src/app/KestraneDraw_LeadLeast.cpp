// The lead points a drawn lead records, in their plain form: the lead-in start on the scrap side
// of the lead-in point, its direction, and the lead-out end. Nothing is painted.
#include "app/KestraneDraw.h"
#include "model/KestraneTool.h"

namespace kestrane {

void drawleadin(textptr t) {
  if (t == nullptr || t->data.chain == nullptr) return;
  textdata& p = t->data;
  if (t->ctype == ptopen || t->process != cut || t->lead.litype == leadnone) {
    p.xli = p.chain->data.xbeg;
    p.yli = p.chain->data.ybeg;
    t->leadinstartx = p.xli;
    t->leadinstarty = p.yli;
    if (t->ctype == ptopen || t->process != cut) {
      t->leadoutendx = p.chain->prev->data.xend;
      t->leadoutendy = p.chain->prev->data.yend;
      return;
    }
  } else {
    // The lead start lies on the scrap side, away from the material.
    p.leadstartang = add_ang(p.leadang, 180.0);
    const double len = t->lead.litype == leadline && t->lead.lilinelen > 0.0 ? t->lead.lilinelen : 0.0;
    t->leadinstartx = len > 0.0 ? p.xli + len * cosinus(p.leadstartang) : p.xleadstart;
    t->leadinstarty = len > 0.0 ? p.yli + len * sinus(p.leadstartang) : p.yleadstart;
  }
  t->leadoutendx = p.xlo;
  t->leadoutendy = p.ylo;
}

}  // namespace kestrane
