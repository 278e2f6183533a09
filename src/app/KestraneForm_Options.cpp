// The advanced settings, the job parameters of the start menu, the reduction panel with its
// reload command and the hint panel.
#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

#include "app/KestraneDraw.h"
#include "app/KestraneForm.h"
#include "app/KestraneForm_Panels.h"
#include "app/KestraneKeyCommands.h"
#include "app/KestraneLeadPanel.h"
#include "cam/KestraneMain.h"
#include "cam/KestraneMain_LeadPlace.h"
#include "cam/KestraneMain_Leads.h"
#include "cam/KestraneMain_Plate.h"
#include "cam/KestraneMain_Tec.h"
#include "cam/KestraneMain_Transform.h"
#include "model/KestraneTool.h"
#include "model/KestraneTool_Select.h"
#include "model/KestraneVar.h"
#include "platform/Forms.h"

namespace kestrane {

using namespace platform;

// Reads a typed decimal with either separator: "2,5" and "2.5" both give 2.5. Blanks at the ends
// are ignored, and a minus counts only as the first character. `value` is written only on success,
// so a caller can keep its old setting when the answer is false.
bool panelnumber(const std::string& text, double& value) {
  std::size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  std::string s = text.substr(b, e - b);
  // Checking the characters by hand keeps out forms that the number parser would take, such as
  // "1e5". A grouped number like "1.000,5" passes this loop but falls at the separator count.
  int separators = 0, digits = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char& c = s[i];
    if (c == ',' || c == '.') {
      c = '.';
      ++separators;
    } else if (c >= '0' && c <= '9') {
      ++digits;
    } else if (!(c == '-' && i == 0)) {
      return false;
    }
  }
  // At least one digit also means that `s` is not empty, which the call of back() below relies on.
  if (digits == 0 || separators > 1) return false;
  if (s.back() == '.') s.pop_back();  // "2." while the user types the decimals
  double v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // A run of digits too long for a double is refused here, although each of its characters was
  // allowed.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

// Stricter than panelnumber: the whole trimmed text must be an int, so " +12 " gives 12, while
// "12.5", an empty text or a number beyond the int range raises EConvertError.
int panelinteger(const std::string& text) {
  std::size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  const char* first = text.data() + b;
  const char* last = text.data() + e;
  // from_chars knows no leading plus, so it is stepped over first. A lone "+" then leaves nothing
  // to read and ends in the error.
  if (first != last && *first == '+') ++first;
  int v = 0;
  const auto r = std::from_chars(first, last, v);
  if (first == last || r.ec != std::errc() || r.ptr != last)
    throw EConvertError("'" + text + "' is not a valid integer value");
  return v;
}

namespace {

// Inside and outside contours keep separate lead positions; insideflag, set by the two picture
// buttons, picks the one that changes.
void setleadpos(int angle) {
  if (insideflag)
    ileadpos = angle;
  else
    oleadpos = angle;
  setleadposdisplay(angle);
}

// Brings a new lead group into force after a change of the job parameters.
void applyleadgroup() {
  // Callers set currentlead first. The lead data of that group must be in place before the
  // positions are snapped, and the picture comes last.
  setallleadsdata();
  snapallleadposition();
  Draw();
}

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
int rounded(double v) { return static_cast<int>(std::lround(v)); }

// The two plate-size texts last refused, so that leaving a field does not tell again what Enter
// has just told (Enter gives the keys back to the drawing, which leaves the field).
std::string refusedplatesize;

// The plate size from the two fields, whole numbers; a text that is none raises the conversion
// error and the plate stays as it was. A side of zero or less in `zerofield` becomes 1 with a
// beep.
void takeplatesize(TEdit* zerofield, bool leaving = false) {
  Tform1& f = *form1;
  // The line break keeps different pairs apart: "12" with "3" must not look the same as "1" with
  // "23".
  const std::string texts = f.PlateEditX->Text() + '\n' + f.PlateEditY->Text();
  if (leaving && texts == refusedplatesize) return;
  int x = 0, y = 0;
  try {
    // Both texts are converted before platedata is touched, so a good X with a bad Y changes
    // neither side.
    x = panelinteger(f.PlateEditX->Text());
    y = panelinteger(f.PlateEditY->Text());
  } catch (const EConvertError&) {
    refusedplatesize = texts;
    throw;
  }
  // After a good size the memory is emptied, so the same bad text entered later is reported again,
  // even on leaving the field.
  refusedplatesize.clear();
  platedata.dx = x;
  platedata.dy = y;
  TEdit* fields[2] = {f.PlateEditX, f.PlateEditY};
  double* sides[2] = {&platedata.dx, &platedata.dy};
  for (int k = 0; k < 2; ++k) {
    // A null `zerofield` checks both sides, otherwise just the named one. With "0" in that field,
    // the field and the plate side both become 1 before the plate is rebuilt.
    if ((zerofield == nullptr || zerofield == fields[k]) && *sides[k] <= 0) {
      fields[k]->Text = "1";
      *sides[k] = 1.0;
      Beep();
    }
  }
  newplate();
  zoomplate();
}

// A comma jumps to the other plate field and is swallowed. Enter passes through unchanged because
// the callers test for it afterwards; any other character that is not a digit or backspace is
// cleared, a minus sign included.
void platekey(TEdit* other, char& Key) {
  if (Key == ',') {
    other->SetFocus();
    Key = 0;
    return;
  }
  if (Key == '\b' || Key == '\r' || (Key >= '0' && Key <= '9')) return;
  Key = 0;
}

// Remembers where inside the panel it was gripped. The grip point and `dragg` are shared by the
// reduction and hint panels, and each panel's mouse-up handler ends the drag.
void panelgrab(TMouseButton Button, int X, int Y) {
  if (Button != mbLeft) return;
  dragx = X;
  dragy = Y;
  dragg = true;
}

void panelmove(TControl* panel, int X, int Y) {
  if (!dragg) return;
  // X counts from the panel's own edge, so the grip point stays fixed: gripped at 10 with the
  // pointer now at 14, the panel moves 4 to the right and the pointer is at 10 again.
  panel->Left = panel->Left() + X - dragx;
  panel->Top = panel->Top() + Y - dragy;
}

}  // namespace

// ----- lead positions and the inside/outside choice
void Tform1::Lpos0Click(TObject*) { setleadpos(0); }
void Tform1::Lpos45Click(TObject*) { setleadpos(45); }
void Tform1::Lpos90Click(TObject*) { setleadpos(90); }
void Tform1::Lpos135Click(TObject*) { setleadpos(135); }
void Tform1::Lpos180Click(TObject*) { setleadpos(180); }
void Tform1::Lpos225Click(TObject*) { setleadpos(225); }
void Tform1::Lpos270Click(TObject*) { setleadpos(270); }
void Tform1::Lpos315Click(TObject*) { setleadpos(315); }
void Tform1::LposDefaultClick(TObject*) { setleadpos(999); }

// The two flags are kept opposite by this handler and its twin. The display then shows the
// position stored for the chosen side, so switching back and forth loses neither.
void Tform1::InsidebtnClick(TObject*) {
  insideflag = true;
  outsideflag = false;
  Outsidebtn->Picture.Assign(*Outsideblue->Picture.Bitmap);
  Insidebtn->Picture.Assign(*Insidered->Picture.Bitmap);
  setleadposdisplay(ileadpos);
}

void Tform1::OutsidebtnClick(TObject*) {
  insideflag = false;
  outsideflag = true;
  Outsidebtn->Picture.Assign(*Outsidered->Picture.Bitmap);
  Insidebtn->Picture.Assign(*Insideblue->Picture.Bitmap);
  setleadposdisplay(oleadpos);
}

// ----- plate origin, cut direction and the colour swatches
void Tform1::PlateOriginImageMouseDown(TObject*, TMouseButton Button, TShiftState, int, int) {
  if (Button == mbRight) {
    Displayhint(49);
    return;
  }
  if (Button != mbLeft) return;
  // Left clicks run through 7, 9, 3, 1, 5 and back to 7; a value outside this ring enters it at 1.
  switch (plateorigin) {
    case 7: plateorigin = 9; break;
    case 9: plateorigin = 3; break;
    case 3: plateorigin = 1; break;
    case 1: plateorigin = 5; break;
    case 5: plateorigin = 7; break;
    default: plateorigin = 1; break;
  }
  setorigindisplay(plateorigin);
}

void Tform1::CutDirImageDblClick(TObject*) {
  // Steps from 0 up to 8 and then back to 0; a negative value also restarts at 0, so the picture
  // index stays within 0 to 8.
  cutdirection = cutdirection >= 8 || cutdirection < 0 ? 0 : cutdirection + 1;
  CutDirImages->GetBitmap(cutdirection, CutDirImage->Picture.Bitmap);
  CutDirImage->Invalidate();
}

void Tform1::CbMouseDown(TObject* Sender, TMouseButton Button, TShiftState, int, int) {
  if (Button != mbLeft) {
    Displayhint(55);
    return;
  }
  TShape* const swatches[13] = {Cb1, Cb2, Cb3, Cb4, Cb5, Cb6, Cb7, Cb8, Cb9, Cb10, Cb11, Cb12, Cb13};
  for (int i = 0; i < 13; ++i) {
    if (swatches[i] != Sender) continue;
    // Colour slots count from 1 while the array counts from 0. With selectcolorflag on, the next
    // left press on the drawing goes to doselectcolor, and both panels are hidden to leave the
    // drawing free for it.
    selectedprocesscolor = i + 1;
    swatches[i]->Shape = stCircle;
    selectcolorflag = true;
    SetupGb->Visible = false;
    Advancedpanel->Visible = false;
  }
}

// ----- numeric settings
// The three settings react to the user's typing; the settings store fills them itself.
void Tform1::EditprecisionChange(TObject*) {
  double v = 0;
  if (!Editprecision->Modified()) return;
  // An empty field or a lone "-" holds no digit and is refused, so deleting the last digit brings
  // the value in force straight back.
  if (panelnumber(Editprecision->Text(), v))
    precision = v;
  else  // refilled with the value in force, in as many decimals as it needs
    Editprecision->Text = leadpanelnumber(precision);
}

void Tform1::EditstripChange(TObject*) {
  double v = 0;
  if (!Editstrip->Modified()) return;
  if (!panelnumber(Editstrip->Text(), v)) Editstrip->Text = std::to_string(rounded(stripval));
}

void Tform1::EditPartDistChange(TObject*) {
  double v = 0;
  if (!EditPartDist->Modified()) return;
  // The accepted distance is also what ReloadBtnClick uses for the margin around the parts.
  if (panelnumber(EditPartDist->Text(), v))
    partdist = v;
  else
    EditPartDist->Text = leadpanelnumber(partdist);
}

void Tform1::NumKeyPress(TObject*, char& Key) {
  // Comma and point both pass, since panelnumber reads either.
  if (Key == '\b' || Key == ',' || Key == '.' || (Key >= '0' && Key <= '9')) return;
  Key = 0;
}

void Tform1::AskCncNameCBClick(TObject*) {
  CncNameEdit->Visible = !AskCncNameCB->Checked();
  CNCNameLbl->Visible = !AskCncNameCB->Checked();
}

void Tform1::RbInsideClick(TObject*) {
  if (RbInside->Checked()) editpathtype = ptinside;
}

void Tform1::RbOutsideClick(TObject*) {
  if (RbOutside->Checked()) editpathtype = ptoutside;
}

// ----- start-menu parameters
void Tform1::ThicknessKeyPress(TObject*, char& Key) {
  if (Key == '\b' || (Key >= '0' && Key <= '9')) return;
  // A second point is refused, and a comma always is.
  if (Key == '.' && Thickness->Text().find('.') == std::string::npos) return;
  Key = 0;
}

void Tform1::ThicknessChange(TObject*) {
  double v = 0;
  // Typing "0.5" passes through "0" and "0.", which both count as no thickness; the lead group
  // arrives with the last digit. Text filled in by the program takes the other branch too, so it
  // leaves partready false and the group at 0.
  if (Thickness->Modified() && panelnumber(Thickness->Text(), v) && v != 0) {
    getleadsminmax();
    currentlead = minlead;
  } else {
    partready = false;
    currentlead = 0;
  }
  applyleadgroup();
}

void Tform1::MaterialChange(TObject*) {
  // The process types must be fetched for the new material before ProcessChange works out the lead
  // range.
  getallprocesstypes(Material->Text());
  ProcessChange(this);
}

void Tform1::ProcessChange(TObject*) {
  // minlead is read right after this call, which brings the range up to date.
  getleadsminmax();
  currentlead = minlead;
  applyleadgroup();
}

void Tform1::MaterialCloseUp(TObject*) {
  Thickness->SetFocus();
  // The caret goes behind the last digit, so typing continues the thickness already there.
  Thickness->SelStart = static_cast<int>(Thickness->Text().size());
}
void Tform1::ProcessCloseUp(TObject* Sender) { MaterialCloseUp(Sender); }
// Dropping every typed character leaves the process to be chosen from the list.
void Tform1::ProcessKeyPress(TObject*, char& Key) { Key = 0; }

void Tform1::PlateEditXKeyPress(TObject*, char& Key) {
  platekey(PlateEditY, Key);
  // platekey has cleared a comma or a refused character by now, so only Enter goes further. An
  // empty X is refilled from the plate in force, while an empty Y still stops the change.
  if (Key != '\r') return;
  if (PlateEditX->Text().empty()) PlateEditX->Text = std::to_string(rounded(platedata.dx));
  if (PlateEditX->Text().empty() || PlateEditY->Text().empty()) return;
  takeplatesize(PlateEditX);
}

void Tform1::PlateEditYKeyPress(TObject*, char& Key) {
  platekey(PlateEditX, Key);
  if (Key != '\r') return;
  if (PlateEditY->Text().empty()) PlateEditY->Text = std::to_string(rounded(platedata.dy));
  if (PlateEditX->Text().empty()) return;
  takeplatesize(PlateEditY);
}

void Tform1::PlateEditXExit(TObject*) {
  // One empty field resets both. On a 3000 by 1500 plate, typing 2000 for X and leaving Y empty
  // brings back 3000 and 1500, not a mixture.
  if (PlateEditX->Text().empty() || PlateEditY->Text().empty()) {
    PlateEditX->Text = std::to_string(rounded(platedata.dx));
    PlateEditY->Text = std::to_string(rounded(platedata.dy));
  }
  takeplatesize(PlateEditX, true);
}

void Tform1::PlateEditYExit(TObject*) {
  if (PlateEditX->Text().empty() || PlateEditY->Text().empty()) {
    PlateEditX->Text = std::to_string(rounded(platedata.dx));
    PlateEditY->Text = std::to_string(rounded(platedata.dy));
  }
  takeplatesize(PlateEditY, true);
}

// ----- reduction panel
void Tform1::ReduceEditKeyPress(TObject*, char& Key) {
  if (Key == ',') Key = '.';
  // Enter reloads the drawing at once, just like the button.
  if (Key == '\r') {
    Key = 0;
    ReloadBtnClick(this);
    return;
  }
  if (Key == '\b' || Key == '.' || (Key >= '0' && Key <= '9')) return;
  Key = 0;
}

void Tform1::ReloadBtnClick(TObject*) {
  // The very file the job was read from; a drawing that is gone or gives nothing now leaves the
  // job as it was.
  unselectall();
  // The button is hidden while the drawing is read and returns whether or not the reading gave a
  // job.
  ReloadBtn->Visible = false;
  const bool read = readdrawingagain(openeddrawing());
  ReloadBtn->Visible = true;
  if (!read) {
    Draw();
    return;
  }
  platedefined = false;

  // Finds the lower left corner of all contours together, the plate included, and takes the plate
  // size from the extent of a plate contour if the drawing has one.
  double minx = kFarthest, miny = kFarthest;
  bool plated = false;
  for (textptr t = texthead; t != nullptr; t = t->next) {
    minx = std::min(minx, t->minx);
    miny = std::min(miny, t->miny);
    if (t->process == plate) {
      platedata.dx = t->maxx - t->minx;
      platedata.dy = t->maxy - t->miny;
      plated = true;
      getplatedata();
    }
  }
  if (texthead != nullptr) {
    // Everything moves by the same corner, but parts get the margin on top. With minx 100 and a
    // margin of 10, a plate starting at 100 lands on 0 and a part starting at 120 lands on 30.
    const double margin = partdist * imperial;
    for (textptr t = texthead; t != nullptr; t = t->next) {
      textptr target = t;
      if (t->process == plate)
        offset_textptr(target, -minx, -miny);
      else
        offset_textptr(target, margin - minx, margin - miny);
    }
  }
  // Without a plate contour in the drawing, the plate is made from the plate data instead.
  if (!plated) {
    platedefined = false;
    getplatedata();
    newplate();
  }
  CncNameEdit->Text = filename;
  Draw();
}

void Tform1::ReducePanelMouseDown(TObject*, TMouseButton Button, TShiftState, int X, int Y) {
  panelgrab(Button, X, Y);
}
void Tform1::ReducePanelMouseMove(TObject*, TShiftState, int X, int Y) { panelmove(ReducePanel, X, Y); }
void Tform1::ReducePanelMouseUp(TObject*, TMouseButton, TShiftState, int, int) { dragg = false; }

// ----- hint panel
void Tform1::HintClick(TObject*) { HintPanel->Visible = false; }
// Keys typed into the help text are dropped; Esc goes on to the window, which hides the panel.
void Tform1::HintKeyDown(TObject*, Word& Key, TShiftState) {
  if (Key != VK_ESCAPE) Key = 0;
}
void Tform1::HintMouseDown(TObject*, TMouseButton, TShiftState, int, int) { HintPanel->Visible = false; }
void Tform1::HintPanelMouseDown(TObject*, TMouseButton Button, TShiftState, int X, int Y) {
  panelgrab(Button, X, Y);
}
void Tform1::HintPanelMouseMove(TObject*, TShiftState, int X, int Y) { panelmove(HintPanel, X, Y); }
void Tform1::HintPanelMouseUp(TObject*, TMouseButton, TShiftState, int, int) { dragg = false; }

// Marking the event as handled ends it here, so the control's default response does not follow.
void Tform1::Ishandled(TObject*, TPoint, bool& Handled) { Handled = true; }

}  // namespace kestrane
