// Helpers the report engine's files share, and the door its tests use into the engine.
#pragma once
#include <memory>
#include <string>

#include "report/KesGdiPages.h"

namespace kes {

namespace gdipages_internal {

// a x b / c rounded to the nearest integer (halves away from zero); -1 when c is 0.
int MulDiv(int a, int b, int c);

}  // namespace gdipages_internal

// Tests reach the engine's state through this door.
struct GDIPagesTestAccess {
  static std::vector<TGDIPageContent>& Pages(TGDIPages& r) { return r.fPages; }
  static int FooterHeight(const TGDIPages& r) { return r.fFooterHeight; }
  static bool HeaderDone(const TGDIPages& r) { return r.fHeaderDone; }
  static void SetCurrentYPos(TGDIPages& r, int px) { r.fCurrentYPos = px; }
  static int ForcedLeftOffset(const TGDIPages& r) { return r.fForcedLeftOffset; }
  // A header line, which no operation of the engine adds.
  static void AddHeaderLine(TGDIPages& r, const std::u16string& text) {
    r.fHeaderLines.push_back(std::make_unique<THeaderFooter>(r, false, text, true));
  }
};

}  // namespace kes
