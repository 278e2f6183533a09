// One stored page replayed onto the current PDF page by the metafile renderer.
#include "report/KesGdiPages_Preview_internal.h"
#include "report/KesPdf.h"

namespace kes::preview {

void RenderPdfPage(TPdfDocument& doc, const platform::TMetafile& mf, float scaleX, float scaleY) {
  doc.Canvas()->RenderMetaFile(mf, scaleX, scaleY, 0, 0, tpSetTextJustification, 99.0f, 101.0f, tcAlwaysClip);
}

}  // namespace kes::preview
