// What a press on the drawing surface does for each drawing tool: grab a part to drag, pick a
// lead to move or edit, number parts by hand, draw lines, pick a process colour. The remnant
// tool's tracing is not here yet: its press only repaints.
#include "app/KestraneDraw.h"
#include "app/KestraneForm.h"
#include "app/KestraneKeyCommands.h"
#include "app/KestraneLeadPanel.h"
#include "cam/KestraneMain_Collision.h"
#include "cam/KestraneMain_Prepare.h"
#include "cam/KestraneMain_LeadPlace.h"
#include "model/KestraneTool_Select.h"

#include <cmath>

namespace kestrane {

using namespace platform;

void setnextmanualcutnr(textptr target) {
  if (target == nullptr || target->ctype != ptoutside || target->process != cut || target->mancutnr != 0) return;
  int largest = 0;
  for (textptr t = texthead; t != nullptr; t = t->next)
    if (t->ctype == ptoutside && t->process == cut && t->mancutnr > largest) largest = t->mancutnr;
  target->mancutnr = largest + 1;
  setcutnr();
}

void dodrawline(double xmouse, double ymouse) {
  if (!rbon) {
    viewcanvas().Pen.Color = clBlack;
    rbon = true;
    rbstartx = rbendx = xmouse;
    rbstarty = rbendy = ymouse;
    unselectall();
  } else {
    lines.push_back(linetype{rbstartx, rbstarty, rbendx, rbendy});
    rbstartx = rbendx;
    rbstarty = rbendy;
    rbendx = xmouse;
    rbendy = ymouse;
  }
  Draw();
}

namespace {

void endcolortool() {
  selectcolorflag = false;
  form1->SetupGb->Visible = true;
  form1->Advancedpanel->Visible = true;
  setprocesscolors();
}

}  // namespace

void doselectcolor(double xmouse, double ymouse) {
  if (find_detail(xmouse, ymouse, cselect)) {
    processcolor[selectedprocesscolor] = cselect->data.color;
    processlayer[selectedprocesscolor] = layername[cselect->data.layernr];
  }
  endcolortool();
}

void doresetselectcolor() {
  processcolor[selectedprocesscolor] = 16315633;
  processlayer[selectedprocesscolor] = "STANDARD";
  endcolortool();
}

void domakeremanent(int, int) { Draw(); }

void dostartofmoveleadin(double xmouse, double ymouse) {
  textptr found = nullptr;
  if (!find_detail(xmouse, ymouse, found, cselect, false, 2 * partdist)) return;
  unselectall();
  Draw();
  select(found);
  if (found->ctype == ptopen) {
    moveleadin(found, found->data.chain->data.xbeg, found->data.chain->data.ybeg);
    Draw();
  } else {
    found->data.chxbeg = xmouse;
    found->data.chybeg = ymouse;
  }
}

void dostartofdragpart(double xmouse, double ymouse) {
  textptr part = nullptr;
  find_part(part, std::round(xmouse), std::round(ymouse));
  if (part == nullptr) return;
  if (part->ctype == ptoutside) select(part);
  if (selected(part)) {
    selectionready = true;
  } else {
    unselectall();
    part = nullptr;
  }
  if (!tselected.empty()) {
    bouncebackenabled = !bounceback();
    Draw();
    TCanvas& c = viewcanvas();
    c.Pen.Color = clBlack;
    if (functionkey == ssShift) c.Pen.Mode = pmNotXor;
    if (part != nullptr) DrawChain(part->data.chain, false);
  }
}

void doeditlead(double xmouse, double ymouse) {
  textptr found = nullptr;
  if (!find_detail(xmouse, ymouse, found, cselect, false, 2 * partdist)) return;
  if (found->process != cut) return;
  if (editpathtype == 0) {
    editpathtype = found->lead.path;
    form1->GbInOut->Enabled = false;
  }
  if (editpathtype == 0 || editpathtype != found->lead.path) {
    Draw();
    return;
  }
  if (editpathtype == 3) form1->RbInside->Checked = true;
  if (editpathtype == 4) form1->RbOutside->Checked = true;
  if (functionkey == ssCtrl) {
    form1->PartIdLbl->Visible = false;
    if (!selected(found)) dlead = found->lead;
    if (selected(found)) {
      unselect(found);
    } else {
      select(found);
      for (textptr t = texthead; t != nullptr; t = t->next)
        if (t != found && selected(t) && t->ctype != found->ctype) unselect(t);
    }
  } else {
    form1->PartIdLbl->Caption = "PartID: " + found->id;
    form1->PartIdLbl->Visible = found->ctype == ptoutside;
    unselectall();
    select(found);
    editpathtype = 0;
    dlead = found->lead;
    form1->LeadPanelTitle->Caption = getleadpaneltitle(found->lead.id);
    form1->LeadPanel->Visible = true;
    form1->LeadOkButton->Visible = true;
    form1->LeadCancelButton->Visible = true;
    form1->NextButton->Visible = false;
    form1->PrevButton->Visible = false;
    setleadinfo(dlead);
  }
  Draw();
}

}  // namespace kestrane
