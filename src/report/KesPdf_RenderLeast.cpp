// Least forms of the font, text and image routines the renderer calls, until their own branch
// brings them: no measuring (text is never fitted), text as UTF-16 glyph strings, no images.
#include "report/KesPdf.h"

namespace kes {

double TPdfCanvas::UnicodeTextWidth(const char16_t*) { return 0; }

TPdfWrite& TPdfWrite::AddUnicodeHexText(const char16_t* PW, bool, TPdfCanvas*) {
  ptrdiff_t n = 0;
  while (PW[n] != 0) ++n;
  return Add('<').AddUnicodeHex(PW, n).Add("> Tj\n");
}

TPdfWrite& TPdfWrite::AddGlyphs(const uint16_t* Glyphs, int32_t GlyphsCount, TPdfCanvas*, const void*) {
  if (GlyphsCount <= 0) return *this;
  Add('<');
  for (int32_t i = 0; i < GlyphsCount; ++i) AddHex4(Glyphs[i]);
  return Add("> Tj\n");
}

RawUTF8 TPdfDocument::CreateOrGetImage(const platform::TBitmap*, const TPdfBox*, const TPdfBox*) { return {}; }

TPdfImage* TPdfImage::CreateJpegDirect(TPdfDocument*, const std::string& aJpegFileName, bool) {
  throw EPdfInvalidOperation("JPEG images are not written yet: " + aJpegFileName);
}

}  // namespace kes
