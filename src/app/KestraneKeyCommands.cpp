// Commands and settings of the main window: the settings store, opening drawings and the reset
// of the drawing tools.
#include "app/KestraneKeyCommands.h"

#include "app/KestraneForm.h"
#include "model/KestraneVar.h"
#include "platform/Files.h"

namespace kestrane {

void resetallbuttons() {
  editleadflag = false;
  moveleadflag = false;
  dragflag = false;
  repairflag = false;
  eraseflag = false;
  renumberflag = false;
  copyflag = false;
  selectcolorflag = false;
  makeremanentflag = false;
  erasepartflag = false;
  insertflag = false;
  drawlineflag = false;
  // A band left on would be drawn again by every repaint, with no tool to end it.
  rbon = false;

  struct off {
    platform::TImage* button;
    int picture;
  };
  for (const off& b : {off{form1->EditLeadButton, editleadblue}, off{form1->MoveLeadButton, moveleadblue},
                       off{form1->MakeLeadButton, makeleadblue}, off{form1->EraseButton, eraseblue},
                       off{form1->repairbutton, repairblue}, off{form1->DragButton, dragblue},
                       off{form1->MakeRemanentButton, makeremanentblue},
                       off{form1->Renumberbutton, renumberblue}, off{form1->ErasePartButton, erasepartblue},
                       off{form1->Insertbutton, insertpartblue}, off{form1->DrawLineButton, drawlineblue}}) {
    form1->ButtonImgList->GetBitmap(b.picture, b.button->Picture.Bitmap);
    if (b.button != form1->repairbutton) b.button->Invalidate();
  }
  form1->GbInOut->Visible = false;
  form1->CostPanel->Visible = false;
}

}  // namespace kestrane
