// Placing a contour's lead-in point and rebuilding its pre-pierce shape.
#include "cam/KestraneMain_LeadSnap.h"

#include "cam/KestraneMain.h"
#include "cam/KestraneMain_internal.h"
#include "model/KestraneTool.h"

namespace kestrane {

void snapleadposition(textptr& t) {
  if (t == nullptr) return;
  if (t->process == cut && t->ctype != ptopen && t->data.chain != nullptr) {
    findleadinpos(t);
    chainptr c = t->data.chain;
    const bool outline = t->ctype == ptoutside;
    // An outline snaps to element ends and midpoints whatever its lead says; other contours follow
    // their two snap flags.
    snap(t->data.xli, t->data.yli, c, outline || t->lead.snapept, outline || t->lead.snapmid);
    // Must come last, so the path data starts from the snapped point.
    setpathdata(t, t->data.xli, t->data.yli);
  } else {
    t->data.xleadstart = t->data.chxbeg;
    t->data.yleadstart = t->data.chybeg;
  }
}

void addprepiercetopath(textptr& target) {
  if (ppptr == nullptr || target == nullptr || target->lead.prepierce || target->process != cut) return;
  textptr pp = internal::duplicate_contour(ppptr);
  pp->cutnr = 0;
  pp->lead.id = target->lead.id;
  pp->parent = target;
  pp->next = texthead;
  texthead = pp;
  // The template's origin lands on the lead-in start first, so the rotation about that same point
  // turns the shape in place.
  offset_textptr(pp, target->leadinstartx, target->leadinstarty);
  rotate_textptr(pp, target->leadinstartx, target->leadinstarty, target->data.leadstartang);
  // Taken along the lead's start angle: a kerf of 2 at angle 0 shifts the shape by 1 in x.
  const double half = target->lead.kerf / 2.0;
  offset_textptr(pp, half * cosinus(target->data.leadstartang), half * sinus(target->data.leadstartang));
  pp->active = true;
}

void updateprepierce(textptr& target) {
  if (target == nullptr) return;
  textptr p = texthead;
  while (p != nullptr) {
    if (p->lead.prepierce && p->parent == target) {
      erase_textptr(p);
    } else {
      p = p->next;
    }
  }
  // Added only after the walk, since the new shape also has target as parent and would match the
  // removal test.
  if (target->process == cut && target->lead.addprepierce) addprepiercetopath(target);
}

}  // namespace kestrane
