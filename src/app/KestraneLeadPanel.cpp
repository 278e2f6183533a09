// The lead panel and the window's small displays.
#include "app/KestraneLeadPanel.h"

#include "app/KestraneForm.h"

namespace kestrane {

using namespace platform;

void setprocesscolors() {
  TShape* const swatches[processslots] = {form1->Cb1, form1->Cb2,  form1->Cb3,  form1->Cb4, form1->Cb5,
                                          form1->Cb6, form1->Cb7,  form1->Cb8,  form1->Cb9, form1->Cb10,
                                          form1->Cb11, form1->Cb12, form1->Cb13};
  for (int i = 1; i <= processslots; ++i) {
    swatches[i - 1]->Brush.Color = static_cast<TColor>(processcolor[i]);
    swatches[i - 1]->Shape = stRoundRect;
  }
}

}  // namespace kestrane
