// What the report engine asks of its preview when a document starts and ends. These least forms
// keep the engine complete without the preview; the preview control replaces this file.
#include "report/KesGdiPages.h"

namespace kes {

void TGDIPages::PreviewDocumentStarted() {}

void TGDIPages::PreviewDocumentFinished() {
  fCurrPreviewPage = 1;
  if (OnPreviewPageChanged) OnPreviewPageChanged(*this);
}

}  // namespace kes
