// The view of the job: the off-screen picture of the drawing surface and its painting.
#include "app/KestraneDraw.h"

#include "app/KestraneForm.h"
#include "platform/Graphics.h"

namespace kestrane {

void initgraph() {
  platform::TBitmap* b = form1->Image->Picture.Bitmap;
  b->SetSize(form1->Image->Width(), form1->Image->Height());
  b->Canvas->Brush.Color = platform::clWhite;
  b->Canvas->Brush.Style = platform::bsSolid;
  b->Canvas->FillRect({0, 0, b->Width(), b->Height()});
  form1->Image->Invalidate();
}

}  // namespace kestrane
