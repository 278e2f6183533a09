// The help texts of the main window: a right-button press on a control shows the control's
// numbered block of the hint file; F1 shows block 100.
#include <initializer_list>

#include "app/KestraneForm.h"
#include "app/KestraneForm_Panels.h"
#include "app/KestraneLeadPanel.h"

namespace kestrane {

using namespace platform;

namespace {

enum class press {
  right,      // the right button shows the block; the context menu is suppressed
  menu,       // the context-menu request shows the block
  selectleft, // as right, and a left press selects the edit's text
  selectall,  // as right, and every press selects the edit's text
  menuselect  // as menu, and every press selects the edit's text
};

void help(Tform1* f, TControl* c, int n, press how = press::right) {
  auto* edit = dynamic_cast<TEdit*>(c);
  const bool menu = how == press::menu || how == press::menuselect;
  const TMouseEvent previous = c->OnMouseDown;
  c->OnMouseDown = [previous, n, how, menu, edit](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    if (edit != nullptr &&
        (how == press::selectall || how == press::menuselect || (how == press::selectleft && b == mbLeft)))
      edit->SelectAll();
    if (b == mbRight && !menu) Displayhint(n);
    if (previous) previous(s, b, sh, x, y);
  };
  if (menu)
    c->OnContextPopup = [n](TObject*, TPoint, bool& handled) {
      Displayhint(n);
      handled = true;
    };
  else
    c->OnContextPopup = [f](TObject* s, TPoint p, bool& handled) { f->Ishandled(s, p, handled); };
}

void help(Tform1* f, std::initializer_list<TControl*> cs, int n, press how = press::right) {
  for (TControl* c : cs) help(f, c, n, how);
}

}  // namespace

void wirehelp(Tform1* f) {
  help(f, {f->Advancedpanel, f->GbLeadPos}, 0);
  help(f, f->EditLeadButton, 1);
  help(f, f->MoveLeadButton, 2);
  help(f, f->DragButton, 3);
  help(f, f->MakeRemanentButton, 4);
  help(f, f->DrawLineButton, 5);
  help(f, f->CNCbutton, 6);
  help(f, f->ErasePartButton, 7);
  help(f, f->Insertbutton, 8);
  help(f, f->Renumberbutton, 9);
  help(f, f->OpenFileButton, 10);
  help(f, f->Savebtn, 11);
  help(f, f->SetupButton, 12);
  help(f, f->EraseButton, 13);
  help(f, f->EraseAllBtn, 14);
  help(f, f->repairbutton, 15);
  help(f, f->MakeLeadButton, 16);
  help(f, {f->PlateEditX, f->PlateEditY}, 17, press::selectleft);
  help(f, f->Thickness, 18, press::selectleft);
  help(f, f->Material, 19, press::menu);
  help(f, f->Process, 20, press::menu);
  help(f, {f->SpeedGB, f->UseDynSpeed}, 21);
  help(f, {f->Speed85radiusEdit, f->Speed65radiusEdit, f->Speed50radiusEdit}, 21, press::menu);
  help(f, {f->GroupBox6, f->CbThcLock}, 22);
  help(f, f->CbNoRetract, 23);
  help(f, {f->CbSnapMid, f->CbSnapEpt, f->CbSnapCenter}, 25);
  help(f, f->LeadSpeedPct, 25, press::menuselect);
  help(f, f->LeadSpeed, 26, press::selectall);
  help(f, f->CBIgnore, 27);
  help(f, f->CBPrePierce, 28);
  help(f, f->CBCentrummark, 29);
  help(f, f->LeadKerf, 30, press::selectall);
  help(f, f->OvercutEdit, 31, press::selectall);
  help(f, {f->LIPIC, f->LOPIC}, 32);
  help(f, {f->LI1Button, f->LI2Button, f->LI3Button, f->LO1Button, f->LO2Button}, 33);
  help(f, {f->LiLineLenEdit, f->LiLineAngEdit, f->LiArcRadiusEdit, f->LiArcAngEdit, f->LoLineLenEdit,
        f->LoLineAngEdit, f->LoArcRadiusEdit, f->LoArcAngEdit},
       34, press::selectall);
  help(f, {f->PrevButton, f->NextButton}, 35);
  help(f, f->EditTecfileBtn, 36);
  help(f, f->ShowPartNameCB, 37);
  help(f, f->ShowPartNumberCB, 38);
  help(f, f->Load2DXFCB, 39);
  help(f, f->SavePlateSkeletonCB, 40);
  help(f, f->AskCncNameCB, 41);
  help(f, f->KerfCleanupCB, 42);
  help(f, f->RemoveDuplicates, 43);
  help(f, {f->CopyXplusCB, f->CopyYplusCB}, 44);
  help(f, f->LoadAsPlateCB, 45);
  help(f, {f->Insidebtn, f->Outsidebtn}, 46);
  help(f, f->Editprecision, 47);
  help(f, f->UseReduceCB, 48);
  // 49 (the plate origin) and 55 (the swatches) come from the controls' own press handlers
  help(f, f->Returntoref, 50);
  help(f, f->CutDirImage, 51);
  help(f, f->Showtraverse, 52);
  help(f, f->DomarkingfirstCb, 53);
  help(f, f->Editstrip, 54);
  help(f, f->Ignorelayer, 56);
  help(f, {f->EditMaxspeed, f->EditPlasmaUD, f->EditGasUD, f->EditMark1UD, f->EditMark2UD, f->EditPlasmaInitTime,
        f->EditGasInitTime, f->EditMark1InitTime, f->EditMark2InitTime},
       57);
  help(f, {f->EditInputPath, f->EditOutputPath, f->EditRemanentPath}, 59);
  help(f, f->EditPartDist, 60);
  help(f, f->DirectoryButton, 61);
  help(f, f->MaxLineAngEdit, 62, press::menu);
  help(f, f->FitPrecisionEdit, 63, press::menu);
  help(f, f->MaxLineLenEdit, 64, press::menu);
  help(f, f->MinArcDistEdit, 65, press::menu);
  help(f, f->MinBulgeEdit, 66, press::menu);
  help(f, f->Showlistcb, 68);

  // F1 without a modifier; every other key goes on to the window's own key handler.
  const TKeyEvent keys = f->OnKeyDown;
  f->OnKeyDown = [keys](TObject* s, Word& key, TShiftState shift) {
    if (key == VK_F1 && shift == ssNone) {
      Displayhint(100);
      key = 0;
      return;
    }
    if (keys) keys(s, key, shift);
  };
}

}  // namespace kestrane
