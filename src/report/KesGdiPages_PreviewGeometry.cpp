// The preview's arithmetic: surface placement, zoom rules, arrows, menus, tags and print boxes.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "report/KesGdiPages_Preview_internal.h"
#include "textlib/KesCommons_Strings.h"

namespace kes::preview {

// Turns page, printer and client sizes into the preview's rectangles, scroll positions, zooms,
// menu entries and print boxes. The functions keep no state between calls; MenuItems alone reads
// the engine, and the rest work from their arguments. Sizes go through printer px, screen px,
// inches or millimetres, and a zero resolution or size is mostly answered with an empty result
// instead of a division. Menu tags are a contract between two places: MenuItems and GotoPageItems
// write them and CommandForTag decodes them, so their ranges must change together.
int PrinterPxToScreenPx(int px, int screenPpi, int zoom, int ppi) {
  if (ppi == 0) return 0;
  // 64-bit products: a large page at 200 % on a fine printer passes 2^31 before the division.
  return static_cast<int>(static_cast<std::int64_t>(px) * screenPpi * zoom / (static_cast<std::int64_t>(ppi) * 100));
}

// A surface smaller than the client is centred by half the spare room; a larger one has its spare
// room cut to 0, so it starts at the client's edge and moves by the scroll position alone.
TRect SurfaceBounds(int clientWidth, int clientHeight, int pageWidth, int pageHeight, int scrollX, int scrollY) {
  const int w = pageWidth + 2 * GRAY_MARGIN;
  const int h = pageHeight + 2 * GRAY_MARGIN;
  const int left = std::max((clientWidth - w) / 2, 0) - scrollX;
  const int top = std::max((clientHeight - h) / 2, 0) - scrollY;
  return {left, top, left + w, top + h};
}

// Maps sheet px to surface px in proportion to the page area inside the margins, so no resolution
// or zoom is needed. A link starting halfway across the sheet starts halfway across the page area,
// plus the left margin.
TRect LinkPreviewRect(const TRect& pageRect, int surfaceWidth, int surfaceHeight, TPoint sheet) {
  if (sheet.X == 0 || sheet.Y == 0) return {};
  // The 64-bit width and height carry the products below, which are formed before the division to
  // keep precision.
  const std::int64_t w = surfaceWidth - 2 * GRAY_MARGIN;
  const std::int64_t h = surfaceHeight - 2 * GRAY_MARGIN;
  auto x = [&](int v) { return static_cast<int>(w * v / sheet.X) + GRAY_MARGIN; };
  auto y = [&](int v) { return static_cast<int>(h * v / sheet.Y) + GRAY_MARGIN; };
  return {x(pageRect.Left), y(pageRect.Top), x(pageRect.Right), y(pageRect.Bottom)};
}

bool ZoomAccepted(int value) {
  return value == PAGE_WIDTH || value == PAGE_FIT || (value >= kMinZoom && value <= kMaxZoom);
}

// Gives the percentage at which the page fills the client's width (X) and height (Y), margins
// taken off first. Truncation keeps the page from coming out larger than the room.
TPoint FitZooms(int clientWidth, int clientHeight, TPoint pagePx, TPoint ppi, int screenPpi) {
  if (pagePx.X == 0 || pagePx.Y == 0 || screenPpi == 0) return {};
  // The products in 32 bits as the layout was made, the divisions in floating point.
  const std::int32_t ax = static_cast<std::int32_t>((clientWidth - 2 * GRAY_MARGIN) * ppi.X * 100);
  const std::int32_t ay = static_cast<std::int32_t>((clientHeight - 2 * GRAY_MARGIN) * ppi.Y * 100);
  return {static_cast<int>(std::trunc(static_cast<double>(ax) / pagePx.X / screenPpi)),
          static_cast<int>(std::trunc(static_cast<double>(ay) / pagePx.Y / screenPpi))};
}

// The smaller of the two percentages shows the whole page. A client smaller than its margins gives
// a negative fit, which the lower bound catches.
int PageFitZoom(const TPoint& fit) { return std::max(std::min(fit.X, fit.Y), kMinZoom); }

int PageWidthZoom(const TPoint& fit) { return std::max(fit.X, 1); }

// Zooming in goes to the next multiple of ZOOMSTEP strictly above: from 2 steps, or anything
// between 2 and 3, to 3 steps. Zooming out from exactly 3 steps gives 2. At the limits the zoom
// comes back unchanged.
int SteppedZoom(int zoom, bool zoomIn) {
  if (zoomIn && zoom < kMaxZoom) return ((zoom + ZOOMSTEP) / ZOOMSTEP) * ZOOMSTEP;
  if (!zoomIn && zoom > ZOOMSTEP) return ((zoom - ZOOMSTEP) / ZOOMSTEP) * ZOOMSTEP;
  return zoom;
}

// Keeps the spot under the mouse roughly in view after a zoom. The mouse's place on the page
// becomes a whole percentage, then the same percentage of the scroll travel: halfway over the
// page, with range 1200 and client 800, gives 50 * 400 / 100 = 200.
int ZoomScrollPosition(int mouse, int surfaceOrigin, int pageScreenSize, int range, int client) {
  if (pageScreenSize <= 0) return 0;
  // Over the margins the raw share falls outside 0 to 100, so it is clamped to the page's edges.
  const int share = std::min(std::max((mouse - surfaceOrigin - GRAY_MARGIN) * 100 / pageScreenSize, 0), 100);
  return std::max(share * (range - client) / 100, 0);
}

// X = 0 stands for no arrow, and ArrowHit relies on it. The added 1 keeps a real spot off 0 when
// the page's left edge is at 0.
TPoint LeftArrowSpot(const TRect& r, bool hasPrevious) {
  if (!hasPrevious) return {0, 0};
  return {r.Left + 1, r.Top + 1};
}

TPoint RightArrowSpot(const TRect& r, bool hasNext) {
  if (!hasNext) return {0, 0};
  return {r.Right - kArrowSpotWidth, r.Top + 1};
}

// The hot spot is half open: its left and top px belong to it, the px at full width or height do
// not.
bool ArrowHit(const TPoint& spot, int x, int y) {
  if (spot.X == 0) return false;
  const int dx = x - spot.X;
  const int dy = y - spot.Y;
  return dx >= 0 && dx < kArrowSpotWidth && dy >= 0 && dy < kArrowSpotHeight;
}

// Returns the tip and two wings, each headSize to the side of a point headSize behind the tip.
// From (0,0) to (10,0) with size 4 that is (10,0), (6,-4) and (6,4).
std::array<TPoint, 3> ArrowHead(TPoint from, TPoint to, int headSize) {
  const double dx = to.X - from.X;
  const double dy = to.Y - from.Y;
  const double len = std::hypot(dx, dy);
  // A line of no length has no direction; the zero vector puts all three points on the tip.
  const double ux = len > 0 ? dx / len : 0;
  const double uy = len > 0 ? dy / len : 0;
  // The normal (u.y, -u.x).
  const double nx = uy;
  const double ny = -ux;
  auto r = [](double v) { return static_cast<int>(std::lround(v)); };
  const TPoint base{to.X - r(headSize * ux), to.Y - r(headSize * uy)};
  return {to, TPoint{base.X + r(headSize * nx), base.Y + r(headSize * ny)},
          TPoint{base.X - r(headSize * nx), base.Y - r(headSize * ny)}};
}

// Gives the scroll position that keeps the grabbed point under the mouse, or -1 when there is
// nothing to scroll: out of range, or already there.
int DragScrollPosition(int downX, int downScroll, int x, int current, int range) {
  // Snaps down to the grid on both sides of 0, so -1 goes to -kDragGrid. Plain integer division
  // would round towards 0 and make the cell around 0 twice as wide.
  const int snapped = x >= 0 ? x - x % kDragGrid : -((-x + kDragGrid - 1) / kDragGrid) * kDragGrid;
  const int pos = downX + downScroll - snapped;
  if (pos < 0 || pos == current || pos >= range) return -1;
  return pos;
}

std::vector<TMenuEntry> GotoPageItems(int pageCount, int shownPage) {
  auto page = [&](int p) { return TMenuEntry{"Page " + std::to_string(p), p, p != shownPage, {}}; };
  std::vector<TMenuEntry> items;
  if (pageCount <= kPagesPerGroup) {
    for (int p = 1; p <= pageCount; ++p) items.push_back(page(p));
    return items;
  }
  // The test on the group's first page stops an empty group from appearing when the page count is
  // an exact multiple of the group size.
  for (int g = 0; kPagesPerGroup * g + 1 <= pageCount; ++g) {
    const int first = kPagesPerGroup * g + 1;
    const int last = kPagesPerGroup * g + kPagesPerGroup;
    // The tag -800 lies in none of CommandForTag's ranges, so choosing the group itself does
    // nothing. The caption names the full group even if the document ends inside it.
    TMenuEntry group{"Pages " + std::to_string(first) + " to " + std::to_string(last), -800, true, {}};
    for (int p = first; p <= std::min(last, pageCount); ++p) group.Items.push_back(page(p));
    items.push_back(std::move(group));
  }
  return items;
}

// Gives each entry the index of the nearest earlier entry with a lower level, or -1 at the top.
// Levels 0, 1, 2, 1 give parents -1, 0, 1, 0: the last entry climbs from entry 2 past entry 1 to
// entry 0.
std::vector<int> OutlineParents(const std::vector<int>& levels) {
  std::vector<int> parents(levels.size(), -1);
  for (std::size_t i = 0; i < levels.size(); ++i) {
    int item = static_cast<int>(i) - 1;  // the item added last
    while (item >= 0 && levels[static_cast<std::size_t>(item)] >= levels[i]) item = parents[static_cast<std::size_t>(item)];
    parents[i] = item;
  }
  return parents;
}

TPreviewCommand CommandForTag(int tag, int pageCount, bool fromButton) {
  using K = TPreviewCommand;
  switch (tag) {
    case 0: return {K::None, 0};
    case -1: return {K::NextPage, 0};
    case -2: return {K::PreviousPage, 0};
    // These three only open a submenu: a window button has to pop it up, while in the menu the
    // submenu opens by itself.
    case -3:
    case -4:
    case -5: return {fromButton ? K::ButtonMenu : K::None, 0};
    case -6: return {K::PageAsText, 0};
    case -7: return {K::Print, 0};
    case -8: return {K::ExportPdf, 0};
    case -9: return {K::Close, 0};
    default: break;
  }
  // -1075 gives zoom 75. The range starts above -1000 so that -998 and -999 come out as -2 and -1,
  // the fit entries; SetZoom rejects values it does not accept.
  if (tag <= -991 && tag >= -1999) return {K::Zoom, -tag - 1000};
  // -2000 is outline entry 0. The caller still has to check the index against the outline's count.
  if (tag <= -2000 && tag >= -4000) return {K::Outline, -tag - 2000};
  if (tag > 0 && tag <= pageCount) return {K::GotoPage, tag};
  return {K::None, 0};
}

// Stacks the buttons from y = 48. A hidden button gets a place but takes no room, so with the
// first one hidden the second also stands at 48 instead of 100.
std::array<TButtonPlace, 9> PreviewButtonPlaces(TGdiPagePreviewButtons visible) {
  std::array<TButtonPlace, 9> places{};
  int y = 48;
  for (int kind = rNextPage; kind <= rClose; ++kind) {
    TButtonPlace& p = places[static_cast<std::size_t>(kind - 1)];
    p.Top = y;
    p.Visible = (visible & PreviewButtonSet(static_cast<TGdiPagePreviewButton>(kind))) != 0;
    int advance = 48;
    switch (kind) {
      case rNextPage:
      case rPreviousPage:
      case rClose: p.Height = 48; advance = 52; break;
      case rPrint: p.Height = 60; advance = 64; break;
      case rPageAsText: p.Height = 32; advance = 36; break;
      default: p.Height = 32; advance = 48; break;
    }
    if (p.Visible) y += advance;
  }
  return places;
}

// Keeps the paper's proportions: 210 x 297 mm at height 1000 gives 707 + 192 = 899.
int PreviewWindowWidth(int windowHeight, TPoint paperMm) {
  const int paperHeight = paperMm.Y == 0 ? 1 : paperMm.Y;
  return windowHeight * paperMm.X / paperHeight + 192;
}

TPoint PaperMm(TPoint sizePx, TPoint ppi) {
  // Multiplies by 25.4 in whole numbers as 254 / 10 and truncates: 5100 px at 600 per inch is
  // 215.9 mm and gives 215.
  auto mm = [](int px, int dpi) { return dpi == 0 ? 0 : static_cast<int>(std::int64_t(px) * 254 / (std::int64_t(dpi) * 10)); };
  return {mm(sizePx.X, ppi.X), mm(sizePx.Y, ppi.Y)};
}

// The order is the precedence: a forced bitmap wins over screen resolution, and both win over a
// changed printer.
TPrintStretch PrintStretchMode(bool forcePrintAsBitmap, bool forceScreenResolution, bool printerChanged) {
  if (forcePrintAsBitmap) return TPrintStretch::Bitmap;
  if (forceScreenResolution) return TPrintStretch::ScreenResolution;
  if (printerChanged) return TPrintStretch::Stretched;
  return TPrintStretch::Unscaled;
}

TRect PrintDestination(TPrintStretch mode, TPoint offset, TPoint size, TPoint printerSize, TPoint printerOffset) {
  switch (mode) {
    case TPrintStretch::Bitmap:
      return {-offset.X, -offset.Y, printerSize.X - offset.X, printerSize.Y - offset.Y};
    case TPrintStretch::ScreenResolution:
    case TPrintStretch::Stretched:
      // Pages laid out for another device fill this printer's sheet.
      return {-printerOffset.X, -printerOffset.Y, printerSize.X - printerOffset.X, printerSize.Y - printerOffset.Y};
    case TPrintStretch::Unscaled:
      break;
  }
  return {-offset.X, -offset.Y, size.X - offset.X, size.Y - offset.Y};
}

bool SheetIsLandscape(TPoint sizePx, TPoint ppi) {
  // Compares X / ppi.X with Y / ppi.Y by cross-multiplying, since the two resolutions may differ:
  // 4000 x 3000 px at 600 x 300 per inch is upright. A square sheet is not landscape.
  return std::int64_t(sizePx.X) * ppi.Y > std::int64_t(sizePx.Y) * ppi.X;
}

TRect FitOnSheet(TPoint sizePx, TPoint ppi, const TRect& box, TPoint boxPpi) {
  if (sizePx.X <= 0 || sizePx.Y <= 0 || ppi.X <= 0 || ppi.Y <= 0 || boxPpi.X <= 0 || boxPpi.Y <= 0) return box;
  // Both in inches.
  const double pageW = double(sizePx.X) / ppi.X, pageH = double(sizePx.Y) / ppi.Y;
  const double boxW = double(box.Width()) / boxPpi.X, boxH = double(box.Height()) / boxPpi.Y;
  // One scale for both directions keeps the page's shape; the tighter side decides it and the
  // other is centred.
  const double scale = std::min(boxW / pageW, boxH / pageH);
  const int w = static_cast<int>(std::lround(pageW * scale * boxPpi.X));
  const int h = static_cast<int>(std::lround(pageH * scale * boxPpi.Y));
  const int left = box.Left + (box.Width() - w) / 2;
  const int top = box.Top + (box.Height() - h) / 2;
  return {left, top, left + w, top + h};
}

// Turns 1-based page numbers into 0-based indexes, with printTo = 0 meaning the last page. Pages 2
// to 5 of 3 give {1, 2}; first may exceed last, which is an empty range.
std::array<int, 2> PrintRange(int printFrom, int printTo, int pageCount) {
  const int lastIndex = pageCount - 1;
  const int first = std::max(printFrom - 1, 0);
  const int last = printTo == 0 ? lastIndex : std::min(printTo - 1, lastIndex);
  return {first, last};
}

// "Report 1.2 - " becomes "Report 12". A caption made of dropped characters alone gives an empty
// name.
std::string CleanPdfFileName(const std::string& caption) {
  std::string s;
  for (char c : caption)
    if (c != '.' && c != '/' && c != ':' && c != '\\') s += c;
  while (!s.empty() && (s.back() == ' ' || s.back() == '-')) s.pop_back();
  return Trim(s);
}

int PdfPagePoints(int px, int ppi) {
  if (ppi == 0) return 0;
  // Goes through millimetres, at 72 / 25.4 points each: 5100 px at 600 per inch gives 612.
  return static_cast<int>(std::lround(px * 25.4 / ppi * 2.8346456693));
}

std::vector<TMenuEntry> MenuItems(const TGDIPages& fPages, TGdiPagePreviewButtons visible) {
  static const char* const kCaptions[] = {"&Next page", "&Previous page", "&Go to Page...",
                                          "&Zoom...",   "&Bookmarks",     "Copy Page as &Text",
                                          "P&rint",     "PDF &Export",    "&Close"};
  const int page = fPages.Page();
  const int count = fPages.PageCount();
  std::vector<TMenuEntry> items;
  for (int kind = rNextPage; kind <= rClose; ++kind) {
    TMenuEntry e{kCaptions[kind - 1], -kind, true, {}};
    // Hidden entries stay in the list, because callers find a command at index kind - 1.
    e.Visible = (visible & PreviewButtonSet(static_cast<TGdiPagePreviewButton>(kind))) != 0;
    items.push_back(std::move(e));
  }
  items[rNextPage - 1].Enabled = page < count;
  items[rPreviousPage - 1].Enabled = page > 1;
  items[rGotoPage - 1].Enabled = count >= 2;
  items[rGotoPage - 1].Items = GotoPageItems(count, page);
  auto& zoom = items[rZoom - 1].Items;
  zoom.push_back({"Page fit", -998, true, {}});
  zoom.push_back({"Page width", -999, true, {}});
  for (int p : {25, 50, 75, 100, 125, 150, 200}) zoom.push_back({std::to_string(p) + " %", -1000 - p, true, {}});
  const auto& outline = fPages.Outline();
  TMenuEntry& marks = items[rBookmarks - 1];
  marks.Enabled = fPages.UseOutlines && outline.Count() > 0;
  if (marks.Enabled) {
    std::vector<int> levels;
    // The outline keeps an entry's level in its rectangle's Bottom.
    for (int i = 0; i < outline.Count(); ++i) levels.push_back(outline[i].Ref.Rect.Bottom);
    const std::vector<int> parents = OutlineParents(levels);
    // Every entry's path from the top, so it can be found in the nested vectors.
    std::vector<std::vector<std::size_t>> paths(levels.size());
    for (std::size_t i = 0; i < levels.size(); ++i) {
      std::vector<TMenuEntry>* list = &marks.Items;
      std::vector<std::size_t> path;
      if (parents[i] >= 0) {
        path = paths[static_cast<std::size_t>(parents[i])];
        // Walks down by index each time, as a pointer kept from an earlier round would dangle once
        // a push_back moves its vector.
        for (std::size_t k : path) list = &(*list)[k].Items;
      }
      path.push_back(list->size());
      paths[i] = path;
      list->push_back({outline[static_cast<int>(i)].Name, -2000 - static_cast<int>(i), true, {}});
    }
  }
  items[rPrint - 1].Enabled = fPages.HasPrinterInstalled();
  // Hides the entry in the menu only; the window takes its buttons' visibility from
  // PreviewButtonPlaces.
  items[rClose - 1].Visible = false;
  return items;
}


}  // namespace kes::preview
