// The part-list window `TForm3` (`Form3`): wanted and placed quantities of the job's parts.
#include "app/KestraneList.h"

#include "model/KestraneVar.h"

namespace kestrane {

TForm3* Form3 = nullptr;

TForm3::TForm3(platform::TComponent* owner) : TForm(owner) {
  Name = "Form3";
  Caption = "Part List";
  ClientWidth = 381;
  ClientHeight = 461;
  Color = static_cast<platform::TColor>(mpbgcolor);
  Font.Name = "Tahoma";
  Font.Size = 8;
}

}  // namespace kestrane
