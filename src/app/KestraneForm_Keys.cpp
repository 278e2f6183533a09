// The keyboard of the main window: help, the display switches, print, zoom and cost keys, the
// part list, copying and turning the dragged selection, and Esc.
//
// Letter keys are shortcuts only while no text field has the focus: in an edit they are typed.
// A press on the drawing, or Enter or Esc in a field, takes the focus out of the field again.
#include "app/KestraneDraw.h"
#include "app/KestraneForm.h"
#include "app/KestraneLeadPanel.h"
#include "app/KestraneList.h"
#include "app/KestraneReport.h"
#include "cam/KestraneCost.h"
#include "cam/KestraneMain_Chains.h"
#include "cam/KestraneMain_Collision.h"
#include "cam/KestraneMain_Prepare.h"
#include "cam/KestraneMain_LeadPlace.h"
#include "cam/KestraneMain_Transform.h"
#include "model/KestraneTool_Select.h"
#include "platform/Forms.h"

#include <vector>

namespace kestrane {

using namespace platform;

namespace {

// Ctrl with a letter types the letter's place in the alphabet.
constexpr char ctrlkey(char letter) { return static_cast<char>(letter - 'A' + 1); }

// A text field has the focus: typed letters belong to it. The zero-width edit that only takes
// the focus away from the others types nothing.
bool typing(Tform1* f) {
  TWinControl* c = f->ActiveControl;
  if (c == nullptr || c == f->dummysetfocus) return false;
  return dynamic_cast<TEdit*>(c) != nullptr || dynamic_cast<TMemo*>(c) != nullptr ||
         dynamic_cast<TRichEdit*>(c) != nullptr || dynamic_cast<TComboBox*>(c) != nullptr ||
         dynamic_cast<TStringGrid*>(c) != nullptr;
}

// Copies the selection along X or Y; a part copied more often than wanted opens the part list.
void copyselection(bool alongy) {
  bouncebackenabled = true;
  if (alongy) {
    copypartsy();
  } else {
    tempcnt = 0;
    copypartsx();
  }
  bouncebackenabled = true;
  zoomplate();
  if (numberofpartsexceeded) {
    numberofpartsexceeded = false;
    togglepartlist();
  }
}

// Turns (by degrees about the last pointer position) or mirrors each selected part.
void turnselection(char key) {
  double angle = 0.0;
  switch (key) {
    case 'Q': angle = 45.0; break;
    case 'W': angle = -45.0; break;
    case 'A': angle = 5.0; break;
    case 'S': angle = -5.0; break;
    case 'Z': angle = 0.5; break;
    case 'X': angle = -0.5; break;
    default: break;
  }
  TCanvas& c = viewcanvas();
  c.Pen.Mode = pmNotXor;
  c.Pen.Color = clBlack;
  const std::vector<textptr> chosen = tselected;
  for (textptr t : chosen) {
    DrawChain(t->data.chain, false);
    if (key == ' ')
      mirror_textptr(t, (t->minx + t->maxx) / 2);
    else
      rotate_textptr(t, xmouse, ymouse, angle);
  }
  c.Pen.Mode = pmCopy;
  Draw();
}

}  // namespace

void Tform1::FormKeyDown(TObject*, Word& Key, TShiftState Shift) {
  if (Key == VK_F1 && KeyModifiers(Shift) == ssNone) {
    Displayhint(100);
    Key = 0;
    return;
  }
  functionkey = KeyModifiers(Shift);
  if (dragflag && functionkey == ssCtrl) {
    bouncebackenabled = true;
    if (bounceback()) bouncebackenabled = false;
  }
}

void Tform1::FormKeyUp(TObject*, Word& Key, TShiftState) {
  functionkey = ssNone;
  Screen->Cursor = crDefault;
  // Enter and Esc end the typing in a field once the field and the window have had the key.
  if (Key == VK_RETURN || Key == VK_ESCAPE) givekeystoview();
}

void Tform1::givekeystoview() {
  if (typing(this)) dummysetfocus->SetFocus();
}

void Tform1::FormKeyPress(TObject*, char& Key) {
  const bool ctrl = functionkey == ssCtrl;
  const auto toggle = [&Key](TCheckBox* box) {
    box->Checked = !box->Checked;
    Draw();
    Key = 0;
  };
  if (ctrl && Key == ctrlkey('T')) return toggle(Showtraverse);
  if (ctrl && Key == ctrlkey('N')) return toggle(ShowPartNameCB);
  if (ctrl && Key == ctrlkey('C')) return toggle(ShowPartNumberCB);
  if (ctrl && Key == ctrlkey('P')) {
    doprint();
    return;
  }
  if (ctrl && Key == ctrlkey('E')) {
    zoomplate();
    Key = 0;
    return;
  }
  if (ctrl && Key == ctrlkey('S')) {
    calccost();
    CostOkBtn->Visible = false;
    CostPanel->Visible = true;
    Key = 0;
    return;
  }

  if (Key != char(VK_ESCAPE)) {
    if (typing(this)) return;
    const char up = (Key >= 'a' && Key <= 'z') ? static_cast<char>(Key - 'a' + 'A') : Key;
    if (up == 'L' && functionkey == ssNone && !Advancedpanel->Visible) {
      togglepartlist();
    } else if (up == 'C' && dragflag && functionkey == ssNone) {
      copyselection(false);
    } else if (up == 'C' && dragflag && functionkey == ssShift) {
      copyselection(true);
    } else if (dragflag && !tselected.empty() && functionkey == ssNone) {
      switch (up) {
        case ' ': case 'A': case 'Q': case 'S': case 'W': case 'X': case 'Z':
          turnselection(up);
          break;
        default:
          break;
      }
    }
    return;
  }

  // Esc. The help panel goes first, in one press wherever the keys are.
  if (HintPanel->Visible) {
    HintPanel->Visible = false;
    Key = 0;
    return;
  }
  // A window being drawn is given up next: the band goes, the tool stays on. A run of drawn
  // lines stays, with its band: only the right button ends it.
  if (rbon && !drawlineflag) {
    rbon = false;
    unselectall();
    Draw();
    Key = 0;
    return;
  }
  if (SetupGb->Visible) {
    SetupCancelButtonClick(this);
    Key = 0;
    return;
  }
  if (partready) {
    MainMenu->Visible = true;
    CostOkBtn->Visible = true;
    CostPanel->Visible = false;
    unselectall();
    if (SetupGb->Visible)
      SetupCancelButtonClick(this);
    else if (LeadPanel->Visible)
      LeadCancelButtonClick(this);
    match_inside_outside();
    setcutnr();
    checkleadin();
    if (zoomstate == zall) {
      zoomstate = zplate;
      zoomplate();
    } else {
      zoomstate = zall;
      ZoomAll();
    }
    Key = 0;
  } else {
    zoomplate();
  }
  drawrubberband();
}

void Tform1::doprint() {
  TCanvas& c = viewcanvas();
  c.Lock();
  calccost();
  makereport();
  c.Unlock();
}

}  // namespace kestrane
