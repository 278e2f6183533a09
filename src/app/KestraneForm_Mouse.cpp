// The mouse on the drawing surface: press, move, release and double click for the tool that is
// on, the rubber band and the drag of the selection (drawn in not-xor mode, so drawing an outline
// twice gives the picture back), the middle-button pan and the wheel zoom about the pointer.
//
// The modifier keys are taken from each mouse and wheel event: a key released while another
// window had the focus never reaches the main window's key handlers.
#include <cmath>
#include <limits>
#include <vector>

#include "app/KestraneDraw.h"
#include "app/KestraneForm.h"
#include "app/KestraneKeyCommands.h"
#include "app/KestraneLeadPanel.h"
#include "app/KestraneList.h"
#include "cam/KestraneCost.h"
#include "cam/KestraneMain_Chains.h"
#include "cam/KestraneMain_Collision.h"
#include "cam/KestraneMain_Prepare.h"
#include "cam/KestraneMain_LeadPlace.h"
#include "cam/KestraneRemanent.h"
#include "cam/KestraneMain_Transform.h"
#include "model/KestraneTool.h"
#include "model/KestraneTool_Common.h"
#include "model/KestraneTool_Select.h"
#include "platform/Errors.h"
#include "platform/Forms.h"
#include "textlib/KesCommons_Numbers.h"

namespace kestrane {

using namespace platform;

namespace {

// Pixel (X, Y) of the drawing surface in drawing units.
double drawingx(int X) { return (X - xofs) / drzoom; }
double drawingy(int Y) { return -(Y - yofs) / drzoom; }

// Rounds a drawing coordinate to a whole unit; a point beyond the integer range is a range error.
double roundunit(double v) {
  const double r = std::nearbyint(v);
  if (!(r >= std::numeric_limits<int>::min() && r <= std::numeric_limits<int>::max())) throw ERangeError();
  return r;
}

// Draws every contour's working ring with the current pen.
void drawallchains() {
  for (textptr t = texthead; t != nullptr; t = t->next) DrawChain(t->data.chain, false);
}

// The two corners of the rubber band differ in x and in y: a window, not a click.
bool bandiswindow() { return rbstartx != rbendx && rbstarty != rbendy; }

// A click of the erase-part or drag tool picks the contour under the point; with Ctrl alone its
// selection toggles, and once selected it stays the only kind selected.
void pickcontour(double x, double y, TShiftState modifiers) {
  textptr found = nullptr;
  double px = x, py = y;
  if (!find_detail(px, py, found, cselect, false, kFarAway)) return;
  if (modifiers == ssCtrl) {
    form1->PartIdLbl->Visible = false;
    if (selected(found)) {
      unselect(found);
    } else {
      select(found);
      const std::vector<textptr> others = tselected;
      for (textptr t : others)
        if (t != found && t->ctype != found->ctype) unselect(t);
    }
  } else {
    select(found);
  }
}

// Shows the cost data of the part under (X, Y), or of the whole job, beside the pointer; a
// second press hides it.
void showcostpanel(textptr part, int X, int Y) {
  Tform1* f = form1;
  if (f->CostPanel->Visible) {
    f->CostOkBtn->Visible = true;
    f->CostPanel->Visible = false;
    return;
  }
  if (part != nullptr)
    calccostpart(part);
  else
    calccost();
  const int h = f->CostPanel->Height, w = f->CostPanel->Width;
  f->CostPanel->Top = Y + h < f->Image->Height ? Y : Y - h;
  f->CostPanel->Left = X + w + 25 < f->Image->Width ? X + 25 : X - w;
  f->CostOkBtn->Visible = false;
  f->CostPanel->Visible = true;
}

// Opens the lead editor for the selected contour with the smallest lead row.
void openleadeditor() {
  editpathtype = 0;
  textptr best = nullptr;
  int smallest = 9999;
  for (textptr t : tselected)
    if (t->lead->id < smallest) {
      smallest = t->lead->id;
      best = t;
    }
  if (best == nullptr) return;
  Tform1* f = form1;
  dlead = best->lead;
  f->LeadPanelTitle->Caption = getleadpaneltitle(best->lead->id);
  f->LeadPanel->Visible = true;
  f->LeadOkButton->Visible = true;
  f->LeadCancelButton->Visible = true;
  f->NextButton->Visible = false;
  f->PrevButton->Visible = false;
  setleadinfo(dlead);
}

std::string general5(double v) {
  std::string s;
  kes::ExtendedToShort(s, v, 5);
  return s;
}

}  // namespace

void Tform1::ImageMouseDown(TObject*, TMouseButton Button, TShiftState Shift, int X, int Y) {
  // A press on the drawing ends the typing in a field first (the field's exit runs now), so
  // that the keys act on the drawing again.
  givekeystoview();
  functionkey = KeyModifiers(Shift);
  const bool L = Button == mbLeft, R = Button == mbRight, M = Button == mbMiddle;
  // Which buttons are held, and the press point in drawing units.
  if (L) mbleftactive = true;
  if (R) mbrightactive = true;
  xmouse = drawingx(X);
  ymouse = drawingy(Y);
  // Panning starts from a fresh picture with every ring drawn once in black.
  if (M) {
    panflag = true;
    unselectall();
    Draw();
    TCanvas& c = viewcanvas();
    c.Pen.Color = clBlack;
    c.Pen.Mode = pmNotXor;
    drawallchains();
  }
  // The smallest part outline under the pointer, if any.
  textptr part = nullptr;
  find_part(part, roundunit(xmouse), roundunit(ymouse));
  // The drag tool's right button shows or hides the cost of that part (or of the job).
  if (R && texthead != nullptr && dragflag) showcostpanel(part, X, Y);
  // The tools that pick by click or window start their rubber band.
  if (L && (eraseflag || editleadflag || erasepartflag || dragflag)) {
    viewcanvas().Pen.Color = clBlack;
    rbon = true;
    rbstartx = rbendx = xmouse;
    rbstarty = rbendy = ymouse;
    Draw();
  }
  // Renumbering: the left button numbers the part, the right button clears every manual number.
  if (L && renumberflag && part != nullptr) {
    setnextmanualcutnr(part);
    Draw();
  }
  if (R && renumberflag) {
    for (textptr t = texthead; t != nullptr; t = t->next) t->mancutnr = 0;
    setcutnr();
  }
  // Drawing lines: the left button adds a span, the right button ends the run.
  if (L && drawlineflag) dodrawline(xmouse, ymouse);
  if (R && drawlineflag) {
    rbon = false;
    dolinedrawend();
  }
  // The left button's own action of each remaining tool.
  if (L && selectcolorflag) doselectcolor(xmouse, ymouse);
  if (L && makeremanentflag) domakeremanent(X, Y);
  if (L && moveleadflag) dostartofmoveleadin(xmouse, ymouse);
  if (L && dragflag && functionkey != ssCtrl) dostartofdragpart(xmouse, ymouse);
  if (L && editleadflag && !LeadPanel->Visible) doeditlead(xmouse, ymouse);
  // The right button resets the colour slot, drops the open paths or opens the lead editor.
  if (R && selectcolorflag) doresetselectcolor();
  if (R && eraseflag) {
    erase_all_open_chains();
    Draw();
  }
  if (R && editleadflag) openleadeditor();
}

void Tform1::ImageMouseMove(TObject*, TShiftState Shift, int X, int Y) {
  if (X < 0 || Y < 0) return;
  functionkey = KeyModifiers(Shift);
  const double x = drawingx(X), y = drawingy(Y);
  TCanvas& c = viewcanvas();
  Poslbl->Caption = "X: " + general5(x) + "     Y: " + general5(y);
  // The band is drawn once to erase it, moved, and drawn again.
  if (rbon && (drawlineflag || !selectionready)) {
    drawrubberband();
    rbendx = x;
    rbendy = y;
    drawrubberband();
    Image->Invalidate();
  }
  // The lead follows the pointer.
  if (moveleadflag && !tselected.empty()) {
    textptr t = tselected.front();
    double tx = x, ty = y;
    if (t->ctype == ptopen && t->data.chain != nullptr) {
      const chaindata& first = t->data.chain->data;
      const chaindata& last = t->data.chain->prev->data;
      if (dist(xmouse, ymouse, last.xend, last.yend) < dist(xmouse, ymouse, first.xbeg, first.ybeg)) {
        flip_cw_ccw(t);
        tselected.front() = t;
      }
      tx = t->data.chain->data.xbeg;
      ty = t->data.chain->data.ybeg;
    }
    moveleadin(t, tx, ty);
    checkleadin();
  }
  // The grabbed selection follows the pointer.
  if (dragflag && selectionready) {
    if (!mbleftactive) {
      c.Pen.Mode = pmCopy;
      cselect = nullptr;
    }
    if (!tselected.empty()) {
      c.Pen.Mode = pmNotXor;
      c.Pen.Color = clBlack;
      const double dx = x - xmouse, dy = y - ymouse;
      const std::vector<textptr> moving = tselected;
      for (textptr t : moving) {
        DrawChain(t->data.chain, false);
        Image->Invalidate();
        if (functionkey == ssCtrl) {
          if (!bounceback()) offset_textptr(t, dx, dy);
          if (bounceback()) offset_textptr(t, -dx, -dy);
          Screen->Cursor = bouncebackenabled ? crArrow : crDefault;
        } else {
          offset_textptr(t, dx, dy);
        }
        DrawChain(t->data.chain, false);
      }
    }
    xmouse = x;
    ymouse = y;
    const TPoint p = Mouse->CursorPos();
    oldx = p.X;
    oldy = p.Y;
  }
  // The view follows the pointer.
  if (panflag) {
    c.Pen.Mode = pmNotXor;
    c.Pen.Color = clBlack;
    drawallchains();
    xofs += (x - xmouse) * drzoom;
    yofs -= (y - ymouse) * drzoom;
    xmouse = drawingx(X);
    ymouse = drawingy(Y);
    drawallchains();
    Image->Invalidate();
  }
}

void Tform1::ImageMouseUp(TObject*, TMouseButton Button, TShiftState Shift, int X, int Y) {
  functionkey = KeyModifiers(Shift);
  const bool L = Button == mbLeft;
  TCanvas& c = viewcanvas();
  const double x = drawingx(X), y = drawingy(Y);
  const double lastx = xmouse, lasty = ymouse;
  xmouse = x;
  ymouse = y;
  // The band ends: click or window.
  if (rbon) {
    drawrubberband();
    rbendx = x;
    rbendy = y;
    c.Pen.Mode = pmCopy;
    if (eraseflag) {
      if (bandiswindow())
        erase_details(rbstartx, rbstarty, rbendx, rbendy);
      else
        erase_detail(rbstartx, rbstarty);
      Draw();
    }
    if (editleadflag) {
      select_path_window(rbstartx, rbstarty, rbendx, rbendy);
      const std::vector<textptr> chosen = tselected;
      for (textptr t : chosen)
        if (t->process != cut) unselect(t);
      Draw();
    }
    if (L && (erasepartflag || dragflag) && !LeadPanel->Visible) {
      if (rbstartx == rbendx && rbstarty == rbendy) {
        pickcontour(rbstartx, rbstarty, functionkey);
      } else if (bandiswindow()) {
        select_part_window(rbstartx, rbstarty, rbendx, rbendy);
        if (erasepartflag)
          while (!tselected.empty()) {
            textptr t = tselected.front();
            erase_part(t);
          }
      }
      Draw();
    }
  }
  mbleftactive = false;
  mbrightactive = false;
  // The pan's last step.
  if (panflag) {
    panflag = false;
    xofs += (x - lastx) * drzoom;
    yofs -= (y - lasty) * drzoom;
    c.Pen.Mode = pmCopy;
    Draw();
  }
  // A moved lead: pre-pierce shape and chain-cut lines follow.
  if (moveleadflag && !tselected.empty()) {
    textptr t = tselected.front();
    updateprepierce(t);
    if (t->nocutoff && !t->leadoutchain.empty()) {
      t->leadoutchain.front().xbeg = t->leadoutendx;
      t->leadoutchain.front().ybeg = t->leadoutendy;
    }
    if (t->nocuton)
      for (textptr from = texthead; from != nullptr; from = from->next)
        if (from->leadoutchainto == t && !from->leadoutchain.empty()) {
          from->leadoutchain.back().xend = t->leadinstartx;
          from->leadoutchain.back().yend = t->leadinstarty;
        }
    c.Pen.Mode = pmCopy;
    unselect(t);
    cselect = nullptr;
  }
  // A drag ends: the grabbed parts are let go.
  if (dragflag && selectionready) {
    c.Pen.Mode = pmCopy;
    unselectall();
    selectionready = false;
    cselect = nullptr;
    Screen->Cursor = crDefault;
    Draw();
  }
  // The parts the erase-part tool selected go.
  if (erasepartflag)
    while (!tselected.empty()) {
      textptr t = tselected.front();
      erase_part(t);
    }
  // A copy ends the drag tool; the band of the click-or-window tools ends; moved parts and leads
  // are checked again.
  if (dragflag && copyflag) dragflag = false;
  Draw();
  if (eraseflag || editleadflag || erasepartflag || dragflag) rbon = false;
  if (dragflag || moveleadflag) {
    checkleadin();
    Draw();
  }
}

void Tform1::ImageDblClick(TObject*) {
  if (!dragflag) return;
  textptr found = nullptr;
  double px = xmouse, py = ymouse;
  if (!find_detail(px, py, found, cselect, true, kFarAway)) return;
  bouncebackenabled = true;
  select(found);
  if (functionkey == ssShift)
    copypartsy();
  else
    copypartsx();
  Draw();
  unselectall();
  cselect = nullptr;
  bouncebackenabled = false;
  if (numberofpartsexceeded) {
    numberofpartsexceeded = false;
    togglepartlist();
  }
}

void Tform1::FormMouseWheel(TObject*, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled) {
  Handled = true;
  functionkey = KeyModifiers(Shift);
  if (functionkey != ssNone || WheelDelta == 0) return;
  const TPoint p = Image->ScreenToClient(MousePos);
  if (p.X < 0 || p.Y < 0 || p.X > Image->Width || p.Y > Image->Height) return;
  const double factor = WheelDelta > 0 ? 1.5 : 1.0 / 1.5;
  const double zoom = drzoom * factor;
  if (!(zoom <= maxdrzoom && zoom >= mindrzoom)) return;
  // The drawing point under the pointer stays there.
  xofs = p.X - (p.X - xofs) * factor;
  yofs = p.Y - (p.Y - yofs) * factor;
  drzoom = zoom;
  Draw();
  drawrubberband();
}

}  // namespace kestrane
