// One stored page replayed onto the current PDF page. Least form: the metafile-to-PDF renderer
// is not part of this branch yet, so pages come out blank; the export around it is complete.
#include "report/KesGdiPages_Preview_internal.h"
#include "report/KesPdf.h"

namespace kes::preview {

void RenderPdfPage(TPdfDocument& doc, const platform::TMetafile& mf, float scaleX, float scaleY) {
  (void)doc;
  (void)mf;
  (void)scaleX;
  (void)scaleY;
}

}  // namespace kes::preview
