// Helpers the report engine's files share, and the door its tests use into the engine.
#pragma once
#include <string>

#include "report/KesGdiPages.h"

namespace kes {

namespace gdipages_internal {

// a x b / c rounded to the nearest integer (halves away from zero); -1 when c is 0.
int MulDiv(int a, int b, int c);

// The private comments by which a page metafile carries outline entries, bookmarks and links to
// the PDF export: first byte the kind (0 outline, 1 bookmark, 2 link, 3 link without border),
// then for an outline the level byte and the UTF-8 title, for a bookmark the UTF-8 name, for a
// link the rectangle as four little-endian signed 32-bit values (left, top, right, bottom, page
// px) and the UTF-8 name.
void WriteOutlineComment(platform::TMetafileCanvas& canvas, const RawUTF8& title, int level);
void WriteBookmarkComment(platform::TMetafileCanvas& canvas, const RawUTF8& name);
void WriteLinkComment(platform::TMetafileCanvas& canvas, const RawUTF8& name, const platform::TRect& r, bool noBorder);

}  // namespace gdipages_internal

// Tests reach the engine's state through this door.
struct GDIPagesTestAccess {
  static std::vector<TGDIPageContent>& Pages(TGDIPages& r) { return r.fPages; }
  static int FooterHeight(const TGDIPages& r) { return r.fFooterHeight; }
  static bool HeaderDone(const TGDIPages& r) { return r.fHeaderDone; }
  static void SetCurrentYPos(TGDIPages& r, int px) { r.fCurrentYPos = px; }
  static int ForcedLeftOffset(const TGDIPages& r) { return r.fForcedLeftOffset; }
};

}  // namespace kes
