// The arithmetic of the report preview, printing and PDF export, apart from any window: page
// surface placement, zoom rules, arrow spots, the page menu, the command tags, the print stretch
// modes and the proposed PDF file name. The preview control and its window call these; the tests
// check them directly.
//
// Units: "page px" are device pixels of a stored page (at the page's resolution); "screen px"
// are pixels of the preview at the current zoom; y grows downwards in both.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "platform/Graphics.h"
#include "report/KesGdiPages.h"

namespace kes {
class TPdfDocument;
}

namespace kes::preview {

using platform::TPoint;
using platform::TRect;

// The percentages a zoom may take.
constexpr int kMinZoom = 10;
constexpr int kMaxZoom = 200;
// Width and height of an arrow's hot spot, screen px.
constexpr int kArrowSpotWidth = 10;
constexpr int kArrowSpotHeight = 20;
// Head size of the page-turn arrows, screen px.
constexpr int kArrowHeadSize = 10;
// Drag positions are rounded down to multiples of this, screen px.
constexpr int kDragGrid = 8;
// Pages per group of the "Go to Page..." menu when there are more than this many pages.
constexpr int kPagesPerGroup = 10;

// Page px to screen px at `zoom` percent: px x screenPpi x zoom div (ppi x 100); 0 for ppi 0.
int PrinterPxToScreenPx(int px, int screenPpi, int zoom, int ppi);

// The bounds of the page surface in the control's client area: the page (screen px) plus the
// grey margins, centred when it fits, moved by the scroll positions.
TRect SurfaceBounds(int clientWidth, int clientHeight, int pageWidth, int pageHeight, int scrollX, int scrollY);

// A link's rectangle on the surface, from its page rectangle (page px) on a sheet of `sheet` px.
TRect LinkPreviewRect(const TRect& pageRect, int surfaceWidth, int surfaceHeight, TPoint sheet);

// Whether SetZoom takes the value at all: 10..200, PAGE_WIDTH or PAGE_FIT.
bool ZoomAccepted(int value);

// The percentages that fit the client area across (X) and down (Y), not yet bounded.
TPoint FitZooms(int clientWidth, int clientHeight, TPoint pagePx, TPoint ppi, int screenPpi);
// Page fit: the smaller of the two, at least kMinZoom.
int PageFitZoom(const TPoint& fit);
// Page width: the across value, which may lie below kMinZoom; a client too narrow for any page
// would give 0 or less and is held at 1 %.
int PageWidthZoom(const TPoint& fit);

// The value a zoom step asks SetZoom for: to the next multiple of ZOOMSTEP going in (below
// kMaxZoom), the one before going out (above 2 x ZOOMSTEP ... 0 is refused by SetZoom). The
// current zoom when no step applies.
int SteppedZoom(int zoom, bool zoomIn);

// The scroll position that keeps the point under the mouse in place after a zoom: the mouse's
// share of the page (0..100 %) of the scroll travel (range - client).
int ZoomScrollPosition(int mouse, int surfaceOrigin, int pageScreenSize, int range, int client);

// The top-left corners of the two arrows' hot spots for a page drawn in `r` (the white sheet on
// the surface); x = 0 when the arrow is not shown.
TPoint LeftArrowSpot(const TRect& r, bool hasPrevious);
TPoint RightArrowSpot(const TRect& r, bool hasNext);
// Whether (x, y) on the surface hits the arrow whose hot spot is `spot`.
bool ArrowHit(const TPoint& spot, int x, int y);
// The triangle of an arrow head at `to`: the tip, then the two corners of its base.
std::array<TPoint, 3> ArrowHead(TPoint from, TPoint to, int headSize);

// A drag: the scroll position for the pointer at `x` when the drag started at `downX` with the
// scroll position `downScroll` (all screen px), or -1 when the position must not change
// (negative, unchanged, or not below `range`).
int DragScrollPosition(int downX, int downScroll, int x, int current, int range);

// One entry of the preview's popup menu (and of a window button's menu).
using TMenuEntry = TGdiPagesMenuItem;

// The nine commands of the popup menu for a report as it stands now (page shown, pages,
// outline, printer), those whose window buttons are not in `visible` hidden, and "&Close"
// always hidden.
std::vector<TMenuEntry> MenuItems(const TGDIPages& pages, TGdiPagePreviewButtons visible);

// The sub-items of "Go to Page...": one item per page up to kPagesPerGroup pages, else groups
// of ten (tag -800) holding the pages of their range that exist. The page shown is disabled.
std::vector<TMenuEntry> GotoPageItems(int pageCount, int shownPage);

// For outline entries of the given levels, in order, the index of the entry each one goes under,
// -1 for the top of "&Bookmarks": starting from the entry added last, climb while that entry's
// level is at least the new entry's.
std::vector<int> OutlineParents(const std::vector<int>& levels);

// What a menu tag asks for.
struct TPreviewCommand {
  enum Kind {
    None,        // tag 0, a page group, a button's own menu, or a tag nobody gives
    NextPage,    // -1
    PreviousPage,  // -2
    ButtonMenu,  // -3 .. -5 from a window button: open the button's menu
    PageAsText,  // -6
    Print,       // -7
    ExportPdf,   // -8
    Close,       // -9
    Zoom,        // -991 .. -1999: Value is the SetZoom argument
    Outline,     // -2000 .. -4000: Value is the outline entry's index
    GotoPage,    // a positive page number within the pages: Value
  } kind = None;
  int Value = 0;
};
// The command of `tag` for a report of `pageCount` pages; `fromButton` tells a window button
// from a menu item. Tags -3 .. -5 from a menu item, the page groups (-800) and any other
// negative tag do nothing.
TPreviewCommand CommandForTag(int tag, int pageCount, bool fromButton);

// Where the window's buttons go: for each kind 1..9 (index kind - 1) its top and height, and
// whether it is shown; hidden buttons take no room.
struct TButtonPlace {
  int Top = 0;
  int Height = 32;
  bool Visible = false;
};
std::array<TButtonPlace, 9> PreviewButtonPlaces(TGdiPagePreviewButtons visible);

// Width of the panel holding the buttons, screen px.
constexpr int kPanelWidth = 128;
// The preview window's width for its height and the paper size in mm (a paper height of 0
// counts as 1): room for the page beside the button panel.
int PreviewWindowWidth(int windowHeight, TPoint paperMm);
// A sheet of `sizePx` page px at `ppi` in whole mm (truncated; 0 on an axis without resolution).
TPoint PaperMm(TPoint sizePx, TPoint ppi);

// How a page goes onto the printer.
enum class TPrintStretch {
  Bitmap,            // drawn onto a bitmap of the printer's page, the bitmap then printed
  ScreenResolution,  // stretched into the printer's physical page
  Stretched,         // the printer changed since the pages were laid out: stretched onto its sheet
  Unscaled,          // drawn as recorded
};
TPrintStretch PrintStretchMode(bool forcePrintAsBitmap, bool forceScreenResolution, bool printerChanged);
// The box (printer px, origin at the printable area's corner) a page goes into.
//   offset, size: the page's printable offset and sheet size as recorded (page px);
//   printerSize, printerOffset: the printer's physical page size and unprintable offset.
TRect PrintDestination(TPrintStretch mode, TPoint offset, TPoint size, TPoint printerSize, TPoint printerOffset);
// Whether a sheet of `sizePx` at `ppi` is wider than high, measured in inches: at unequal
// resolutions the px alone can mislead.
bool SheetIsLandscape(TPoint sizePx, TPoint ppi);
// The box (printer px at `boxPpi`) a page of `sizePx` at `ppi` takes when it is scaled to fit
// `box` whole, keeping its proportions, centred: a page turned the other way than the sheet.
TRect FitOnSheet(TPoint sizePx, TPoint ppi, const TRect& box, TPoint boxPpi);
// The 0-based first and last page of a print run of PrintFrom .. PrintTo (1-based; PrintTo 0
// means to the end) over `pageCount` pages. last < first when nothing is to print.
std::array<int, 2> PrintRange(int printFrom, int printTo, int pageCount);

// The file name the save dialog proposes for a report captioned `caption`: every ".", "/", ":"
// and "\" removed, then trailing blanks and "-", then surrounding blanks.
std::string CleanPdfFileName(const std::string& caption);

// Replays a stored page onto the document's current page, page px scaled by scaleX and scaleY
// to the writer's screen px.
void RenderPdfPage(TPdfDocument& doc, const platform::TMetafile& mf, float scaleX, float scaleY);

// A page side in PDF points (72 per inch) for `px` page px at `ppi`.
int PdfPagePoints(int px, int ppi);

}  // namespace kes::preview
