// What a press on the drawing surface does for the drawing tool that is on: renumbering, drawn
// lines, the colour pick, the remnant, moving a lead, grabbing a part and editing leads.
#include <algorithm>
#include <cmath>

#include "app/KestraneDraw.h"
#include "app/KestraneForm.h"
#include "app/KestraneKeyCommands.h"
#include "app/KestraneLeadPanel.h"
#include "cam/KestraneMain.h"
#include "model/KestraneOut.h"
#include "model/KestraneTool.h"
#include "model/KestraneTool_Select.h"
#include "platform/Dialogs.h"

namespace kestrane {

using namespace platform;

namespace {

// The fill colour of the free plate area the remnant tool traces (sky blue).
constexpr TColor kRemnantFill = static_cast<TColor>(15780518);
// The layer name of an emptied process slot.
constexpr const char* kStandardLayer = "STANDARD";
// Longest layer name a process slot keeps.
constexpr std::size_t kLayerNameMax = 100;

// Holes, open contours and contours of another process fail this test, so they neither receive a
// manual cut number nor count towards the highest one.
bool cutoutline(textptr t) { return t->ctype == ptoutside && t->process == cut; }

// The colour tool is done: the setup panels it hid show again.
void endselectcolor() {
  // The swatches are painted from processcolor, so a caller stores the slot's new colour before it
  // ends the tool.
  setprocesscolors();
  selectcolorflag = false;
  form1->SetupGb->Visible = true;
  form1->Advancedpanel->Visible = true;
}

}  // namespace

// Numbers a cut outline by hand, one press at a time. A mancutnr of 0 means not yet numbered; an
// outline that has a number keeps it. The new number is one above the highest in the chain, so
// gaps stay open: 1, 2 and 5 give 6, and a chain without numbers gives 1.
void setnextmanualcutnr(textptr target) {
  if (target == nullptr || !cutoutline(target) || target->mancutnr != 0) return;
  int last = 0;
  for (textptr t = texthead; t != nullptr; t = t->next)
    if (cutoutline(t)) last = std::max(last, t->mancutnr);
  target->mancutnr = last + 1;
  setcutnr();
  Draw();
}

// The first press sets both ends of the rubber band to the same point. Each later press stores a
// line and starts the next one where it ended, so the lines join up; rbon stays set here.
void dodrawline(double xmouse, double ymouse) {
  if (!rbon) {
    viewcanvas().Pen.Color = clBlack;
    rbon = true;
    rbstartx = rbendx = xmouse;
    rbstarty = rbendy = ymouse;
    unselectall();
  } else {
    // The stored line ends at rbendx, rbendy as they stand on entry; the press position becomes
    // the loose end only afterwards.
    lines.push_back(linetype{rbstartx, rbstarty, rbendx, rbendy});
    rbstartx = rbendx;
    rbstarty = rbendy;
    rbendx = xmouse;
    rbendy = ymouse;
  }
  Draw();
}

// One press ends the tool, hit or miss; a miss leaves the slot's colour and layer as they were.
void doselectcolor(double xmouse, double ymouse) {
  if (find_detail(xmouse, ymouse, cselect)) {
    processcolor[selectedprocesscolor] = cselect->data.color;
    processlayer[selectedprocesscolor] = layername[cselect->data.layernr].substr(0, kLayerNameMax);
  }
  endselectcolor();
  Draw();
}

// Writes the same pair loaddata uses as defaults for an empty slot: the background colour and the
// standard layer.
void doresetselectcolor() {
  processcolor[selectedprocesscolor] = mpbgcolor;
  processlayer[selectedprocesscolor] = kStandardLayer;
  endselectcolor();
  Draw();
}

void domakeremanent(int x, int y) {
  Tform1& f = *form1;
  const bool traverse = f.Showtraverse->Checked();
  // The flood fill works on screen pixels, so drawn traverse lines would act as borders and cut
  // the free area into pieces.
  f.Showtraverse->Checked = false;
  Draw();
  drawbordersremnent();
  TCanvas& c = viewcanvas();
  c.Brush.Color = kRemnantFill;
  c.FloodFill(x, y, c.Pixels(x, y), fsSurface);
  makeremanent(x, y);
  if (remanent != nullptr) {
    f.SaveDialog1->InitialDir = f.EditRemanentPath->Text();
    // With thickness 10.0, material Steel and area 1.5 the proposed name is "10.0 mm Steel 1.5
    // m2".
    f.SaveDialog1->FileName = f.Thickness->Text() + " mm " + f.Material->Text() + " " + remanentarea + " m2";
    f.SaveDialog1->Title = "Save remanent plate";
    f.SaveDialog1->DefaultExt = "DXF";
    f.SaveDialog1->Options = f.SaveDialog1->Options | ofOverwritePrompt;
    if (f.SaveDialog1->Execute())
      WriteAndEraseRemanent(f.SaveDialog1->FileName);
    else
      dispose_chain(remanent);
  }
  // Put back only after tracing; the redraw then also replaces the filled picture.
  f.Showtraverse->Checked = traverse;
  Draw();
}

void dostartofmoveleadin(double xmouse, double ymouse) {
  textptr found = nullptr;
  if (!find_detail(xmouse, ymouse, found, cselect, false, 2.0 * partdist)) return;
  unselectall();
  Draw();
  select(found);
  // An open contour gets its lead at the start of its first chain element at once; for other
  // contours the press point is kept as the start of the move.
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
  find_part(part, std::nearbyint(xmouse), std::nearbyint(ymouse));
  if (part == nullptr) return;
  // A press on a hole or open contour does not select it: unless it was selected already, the
  // whole selection is cleared and no drag starts.
  if (part->ctype == ptoutside) select(part);
  if (selected(part)) {
    selectionready = true;
  } else {
    unselectall();
    part = nullptr;
  }
  if (tselected.empty()) return;
  // A selection that already overlaps another border is dragged without bouncing back.
  bouncebackenabled = !bounceback();
  Draw();
  TCanvas& c = viewcanvas();
  c.Pen.Color = clBlack;
  // In this mode drawing the same outline a second time restores the pixels beneath it.
  if (functionkey == ssShift) c.Pen.Mode = pmNotXor;
  if (part != nullptr) DrawChain(part->data.chain, false);
}

void doeditlead(double xmouse, double ymouse) {
  Tform1& f = *form1;
  textptr found = nullptr;
  if (!find_detail(xmouse, ymouse, found, cselect, false, 2.0 * partdist)) return;
  if (found->process != cut) return;
  // Zero means no lead path is fixed yet. The first contour pressed fixes it, and presses on
  // contours with another path then only redraw.
  if (editpathtype == 0) {
    editpathtype = found->lead->path;
    f.GbInOut->Enabled = false;
  }
  if (editpathtype == 0 || editpathtype != found->lead->path) {
    Draw();
    return;
  }
  if (editpathtype == 3) f.RbInside->Checked = true;
  if (editpathtype == 4) f.RbOutside->Checked = true;
  if (functionkey == ssCtrl) {
    // Group edit: a group holds contours of one kind only.
    f.PartIdLbl->Visible = false;
    // Read before the toggle below: a contour joining the group supplies dlead, one leaving it
    // does not.
    if (!selected(found)) dlead = found->lead;
    if (selected(found))
      unselect(found);
    else
      select(found);
    // The newest contour wins: if it was just added, selected contours of another type drop out.
    if (selected(found))
      for (textptr t = texthead; t != nullptr; t = t->next)
        if (t != found && selected(t) && t->ctype != found->ctype) unselect(t);
  } else {
    f.PartIdLbl->Caption = "PartID: " + found->id;
    f.PartIdLbl->Visible = found->ctype == ptoutside;
    unselectall();
    select(found);
    // A plain press edits one contour and frees the path again, so the next press may take either
    // kind; a Ctrl press keeps it fixed for the group.
    editpathtype = 0;
    dlead = found->lead;
    f.LeadPanelTitle->Caption = getleadpaneltitle(found->lead->id);
    f.LeadPanel->Visible = true;
    f.LeadOkButton->Visible = true;
    f.LeadCancelButton->Visible = true;
    f.NextButton->Visible = false;
    f.PrevButton->Visible = false;
    setleadinfo(dlead);
  }
  Draw();
}

}  // namespace kestrane
