// Opening and importing drawings in their least form: the open dialog, the reader, tracing of
// the loose elements into contours (closed ones are cut) and the new plate; the import adds
// nothing.
#include "app/KestraneDraw.h"
#include "app/KestraneForm.h"
#include "app/KestraneForm_internal.h"
#include "app/KestraneKeyCommands.h"
#include "cam/KestraneMain.h"
#include "model/KestraneTool.h"
#include "model/KestraneTool_Dxf.h"
#include "model/KestraneTool_Select.h"
#include "platform/Files.h"
#include "textlib/KesCommons_Strings.h"

namespace kestrane {

void opendrawing() {
  Tform1& f = *form1;
  if (f.SetupGb->Visible()) return;
  unselectall();
  Draw();
  f.OpenDialog1->FileName.clear();
  f.OpenDialog1->InitialDir = lastusedpath;
  f.OpenDialog1->Title = f.EditRemanentPath->Text();
  f.OpenDialog1->Filter = "DXF|*.dxf;*.DXF;";
  if (!f.OpenDialog1->Execute()) return;
  // The file is read as picked (names are case-sensitive here); the job name is lower-cased.
  const std::string fn = f.OpenDialog1->FileName;
  std::string name = platform::ExtractFileName(fn);
  kes::LowerCaseSelf(name);

  dispose_all();
  dispose_chain(chainhead);
  filename = name;
  if (const std::size_t dot = filename.find(".dxf"); dot != std::string::npos) filename.erase(dot, 4);
  f.CncNameEdit->Text = filename;
  f.MainMenu->Visible = false;
  partready = false;
  f.Thickness->Enabled = true;
  f.Material->Enabled = true;
  f.Process->Enabled = true;
  resetallbuttons();

  read_file(fn);
  while (chainhead != nullptr) {
    textdata start;
    start.chxbeg = start.chxend = chainhead->data.xbeg;
    start.chybeg = start.chyend = chainhead->data.ybeg;
    add_text_ptr(texthead, start);
    make_chain(texthead);
    if (texthead->ctype != ptopen) check_chain(texthead->data.chain);
    if (texthead->ctype == ptclosed) texthead->process = cut;
    texthead->id = filename;
  }
  double dx = 0.0, dy = 0.0;
  if (startshift(texthead, dx, dy)) {
    for (textptr t = texthead; t != nullptr; t = t->next) {
      textptr target = t;
      offset_textptr(target, dx, dy);
    }
    platedefined = false;
    getplatedata();
    newplate();
  }
  zoomplate();
  lastusedpath = platform::ExtractFilePath(f.OpenDialog1->FileName);
}

void importfiles(double x, double y) {
  (void)x;
  (void)y;
}

}  // namespace kestrane
