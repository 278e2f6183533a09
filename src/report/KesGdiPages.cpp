// The report engine's document lifecycle, page geometry, page store, layout stack, header and
// footer lines, and the page canvas with its selected objects.
#include "report/KesGdiPages.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/Forms.h"
#include "platform/ReportDevice.h"
#include "report/KesGdiPages_internal.h"
#include "textlib/KesCommons_Encoding.h"
#include "textlib/KesCommons_Hash.h"
#include "textlib/KesLZ.h"

namespace kes {

using platform::TPoint;
using platform::TRect;

namespace gdipages_internal {

// Computes a * b / c with a 64-bit product, rounding halves away from zero: 7 * 1 / 2 gives 4 and
// -7 * 1 / 2 gives -4. A divisor of 0 answers -1. A quotient beyond the range of int is not
// detected.
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const long long p = static_cast<long long>(a) * b;
  const long long d = c < 0 ? -static_cast<long long>(c) : c;
  const long long q = ((p < 0 ? -p : p) + d / 2) / d;
  // The division ran on absolute values, so the sign is put back here: negative when exactly one
  // of product and divisor is.
  return static_cast<int>((p < 0) != (c < 0) ? -q : q);
}

}  // namespace gdipages_internal

using gdipages_internal::MulDiv;

// ---------------------------------------------------------------- references

namespace {

// Folds only the ASCII letters, byte by byte. Other UTF-8 characters must match exactly, so an
// accented capital differs from its small form.
bool SameText(const RawUTF8& a, const RawUTF8& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

// A linear search: with duplicate names the lowest index wins, and -1 means not found.
int TGDIPageReferences::IndexOf(const RawUTF8& name, bool ignoreCase) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (ignoreCase ? SameText(items_[i].Name, name) : items_[i].Name == name) return static_cast<int>(i);
  return -1;
}

// Takes a copy of font, alignment and side margins as they are now, so an entry prints on every
// page the way it was added, whatever the report selects later. A rule is marked only in the
// flags; doubleline has no effect on a text entry.
THeaderFooter::THeaderFooter(TGDIPages& Report, bool doubleline, const std::u16string& aText, bool IsText)
    : Text(aText), State(Report.GetSavedState()) {
  if (!IsText) State.Flags |= doubleline ? FORMAT_DOUBLELINE : FORMAT_SINGLELINE;
}

// Chooses the text colour that stands out on the background by a weighted brightness from 0 to
// 1785, red being the low byte. Pure green gives 765 and so black text, pure red 510 and so white;
// greys change over between 85 (595) and 86 (602).
platform::TColor clAlways(platform::TColor BackgroundColor) {
  const platform::TColor c = platform::ColorToRGB(BackgroundColor);
  const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  return r * 2 + g * 3 + b * 2 >= 600 ? platform::clBlack : platform::clWhite;
}

// ---------------------------------------------------------------- lifecycle

TGDIPages::TGDIPages() {
  Font.Name = "Tahoma";
  Font.Size = 12;
  Font.Color = platform::clBlack;
  // Must precede GetPrinterParams, which decides by this flag whether to ask the printer.
  fHasPrinterInstalled = platform::PrinterDriverExists();
  GetPrinterParams();
  SetTabStops({20});
}

// A destructor must not let an exception out, as that would end the process; so whatever Clear
// raises is dropped.
TGDIPages::~TGDIPages() {
  try {
    Clear();
  } catch (...) {
  }
}

// Sets sheet size, offset, resolution and line width from one of three sources: the printer at its
// own resolution, the printer's sheet converted to screen resolution, or A4 at screen resolution.
// A failed query clears fHasPrinterInstalled, so it falls through to A4 and later calls do not ask
// again.
void TGDIPages::GetPrinterParams() {
  constexpr int screen = kReportScreenPxPerInch;
  if (!ForceScreenResolution && fHasPrinterInstalled) {
    try {
      const platform::TPrinterParams p = platform::CurrentPrinterParams(fOrientation == poLandscape);
      fCurrentPrinter = p.Name;
      fPrinterPxPerInch = p.PxPerInch;
      fPhysicalSizePx = p.PhysicalSize;
      fPhysicalOffsetPx = p.PhysicalOffset;
      // 25/2540 inch is a quarter millimetre: at 600 pixels per inch 15000 / 2540 gives 5.
      fDefaultLineWidth = std::max(1, fPrinterPxPerInch.Y * 25 / 2540);
      return;
    } catch (const std::exception&) {
      fHasPrinterInstalled = false;
    }
  }
  bool rescaled = false;
  // Reached with the flag still set only under ForceScreenResolution, since a failed query above
  // has cleared it.
  if (fHasPrinterInstalled) {
    // Laid out at screen resolution on the printer's sheet.
    try {
      const platform::TPrinterParams p = platform::CurrentPrinterParams(fOrientation == poLandscape);
      fCurrentPrinter = p.Name;
      fPhysicalSizePx = {static_cast<int>(std::lround(static_cast<double>(p.PhysicalSize.X) * screen / p.PxPerInch.X)),
                         static_cast<int>(std::lround(static_cast<double>(p.PhysicalSize.Y) * screen / p.PxPerInch.Y))};
      rescaled = true;
    } catch (const std::exception&) {
      fHasPrinterInstalled = false;
    }
  }
  if (!rescaled) {
    // A4: 210 x 297 mm.
    fPhysicalSizePx = {MulDiv(2100, screen, 254), MulDiv(2970, screen, 254)};
    // Only A4 is turned by hand: the printer queries were given the orientation and already answer
    // with the turned sheet.
    if (fOrientation == poLandscape) std::swap(fPhysicalSizePx.X, fPhysicalSizePx.Y);
  }
  // Sizes here are in tenths of a millimetre, with 254 to the inch: an unprintable edge of 6 mm,
  // and below it a line of 0.3 mm.
  fPhysicalOffsetPx = {MulDiv(60, screen, 254), MulDiv(60, screen, 254)};
  fPrinterPxPerInch = {screen, screen};
  fDefaultLineWidth = std::max(1, screen * 3 / 254);
}

// Puts the caller's overrides in force for the page about to open. A pair counts as unset only
// when both values are -1; once one is given, both are taken, so set them together.
// NewPageInternal calls this after the finished page has recorded its own geometry.
void TGDIPages::SetAnyCustomPagePx() {
  if (CustomPageSize.X != -1 || CustomPageSize.Y != -1) fPhysicalSizePx = CustomPageSize;
  if (CustomNonPrintableOffset.X != -1 || CustomNonPrintableOffset.Y != -1) fPhysicalOffsetPx = CustomNonPrintableOffset;
  if (CustomPxPerInch.X != -1 || CustomPxPerInch.Y != -1) {
    const TPoint before = fPrinterPxPerInch;
    fPrinterPxPerInch = CustomPxPerInch;
    // Must come before the custom margins are taken: those are already pixels at the new
    // resolution and would otherwise be scaled as well. On later pages the resolution no longer
    // differs, so nothing is scaled twice.
    if (!(fPrinterPxPerInch == before)) KeepLengthsOnPaper(before);
  }
  // Margins given in px are taken as they stand, at the resolution now in force.
  if (CustomPageMargins.Left != -1 || CustomPageMargins.Top != -1) fPageMarginsPx = CustomPageMargins;
  // A quarter millimetre, and never thinner than one device pixel: a rule of width 0 would vanish
  // from the PDF and from printers that take 0 literally.
  fDefaultLineWidth = std::max(1, fPrinterPxPerInch.Y * 25 / 2540);
}

// Converts every stored pixel length from the old resolution to the one now in force, so that it
// keeps its size on paper: going from 96 to 600, a margin of 38 px becomes 238. A new member that
// holds device pixels across pages has to be added here.
void TGDIPages::KeepLengthsOnPaper(TPoint before) {
  const TPoint now = fPrinterPxPerInch;
  // Without a usable resolution on both sides there is no ratio, and the lengths stay as they are.
  if (before.X <= 0 || before.Y <= 0 || now.X <= 0 || now.Y <= 0) return;
  const auto x = [&](int& px) { px = MulDiv(px, now.X, before.X); };
  const auto y = [&](int& px) { px = MulDiv(px, now.Y, before.Y); };
  x(fPageMarginsPx.Left);
  y(fPageMarginsPx.Top);
  x(fPageMarginsPx.Right);
  y(fPageMarginsPx.Bottom);
  // The margins a restored layout or a header or footer line brings back.
  for (TSavedState& s : fSaved) x(s.LeftMargin), x(s.RightMargin);
  for (const auto* list : {&fHeaderLines, &fFooterLines})
    for (const auto& e : *list) x(e->State.LeftMargin), x(e->State.RightMargin);
  // The footer block is lines of text, whose height follows the vertical resolution.
  y(fFooterHeight);
  // Scaled together with fFooterHeight, as DoFooter places the first footer line by the difference
  // of the two.
  y(fFooterGap);
  // Tab stops and table columns are x positions from the sheet's left edge; unused stops stay 0.
  for (int i = 0; i < MAXTABS; ++i) x(fTab[i]);
  for (TColRec& c : fColumns) x(c.ColLeft), x(c.ColRight);
}

// Drops an open page without finishing it, then all stored pages, headers, footers and saved
// layouts. The Custom settings and the Font stay as they are.
void TGDIPages::Clear() {
  fCanvas.reset();
  fCurrentMetaFile.reset();
  fCanvasFont.reset();
  fCanvasPen.reset();
  fCanvasTextColor.reset();
  fCanvasTransparent = false;
  // Handles belong to the canvas just released; 0 means nothing to delete when the next font or
  // pen is selected.
  fCanvasFontHandle = fCanvasPenHandle = 0;
  fPages.clear();
  fBookmarks.Clear();
  fLinks.Clear();
  fOutline.Clear();
  fFirstTitle.clear();
  ClearHeaders();
  ClearFooters();
  ClearColumns();
  SetTabStops({20});
  fCanvasText.clear();
  fLinksCurrent = -1;
  fSaved.clear();
}

// The order matters: the resolution must be known before the margins are converted from
// millimetres, and both before the first page opens. As Clear empties the header and footer lists,
// their lines have to be added after this call.
void TGDIPages::BeginDoc() {
  Clear();
  GetPrinterParams();
  fHangIndent = 0;
  fAlign = taLeft;
  SetPageMargins({10, 10, 10, 10});
  fVirtualPageNum = 0;
  // Window messages waiting now (a repaint, a posted call) run once before the first page.
  platform::Application->ProcessMessages();
  NewPageInternal();
  PreviewDocumentStarted();
  fButtonDown.X = -1;
}

// Closes the last page with its footer, stores or drops it, and only then tells the listeners.
// From then on no canvas is open, and Canvas raises until a page is opened again.
void TGDIPages::EndDoc() {
  fLinksCurrent = -1;
  EndGroup();
  // Whether anything was written on the last page; its footer alone does not make it worth keeping.
  const bool lastPageWritten = fHeaderDone;
  if (fCanvas) {
    DoFooter();
    fCurrentMetaFile = fCanvas->Finish();
    fCanvas.reset();
  }
  // A document keeps its only page even when blank. From the second page on, a last page on which
  // no header check ever ran is dropped, along with its recording, so that a page break at the
  // very end leaves no empty sheet.
  if (fPages.size() >= 2 && !lastPageWritten) {
    fCurrentMetaFile.reset();
    fPages.pop_back();
  } else {
    FlushPageContent();
  }
  fCurrentMetaFile.reset();
  fCanvasFont.reset();
  fCanvasPen.reset();
  fCanvasTextColor.reset();
  // Called once every page is stored, so a handler can already read them through
  // GetMetaFileForPage.
  if (OnDocumentProduced) OnDocumentProduced(*this);
  PreviewDocumentFinished();
}

void TGDIPages::NewPage(bool ForceEndGroup) {
  if (ForceEndGroup) EndGroup();
  // Draws the header on the page being left even if nothing was written there, so a page left
  // blank on purpose still carries it.
  CheckHeaderDone();
  NewPageInternal();
}

// The old page gets its footer and is stored under the geometry it was drawn with; only then may
// SetAnyCustomPagePx change sizes for the new one. Swapping these steps would record the new size
// for the old page.
void TGDIPages::NewPageInternal() {
  if (fCanvas) {
    DoFooter();
    fCurrentMetaFile = fCanvas->Finish();
    fCanvas.reset();
  }
  FlushPageContent();
  SetAnyCustomPagePx();
  fPages.emplace_back();
  fCanvas = std::make_unique<platform::TMetafileCanvas>(fPhysicalSizePx.X, fPhysicalSizePx.Y, fPrinterPxPerInch.Y);
  // The new canvas has nothing selected. If these caches survived, SelectFont and SelectPen would
  // take the old choice for current and record nothing on this page.
  fCanvasFont.reset();
  fCanvasPen.reset();
  fCanvasTextColor.reset();
  fCanvasTransparent = false;
  fCanvasFontHandle = fCanvasPenHandle = 0;
  fCanvasText.clear();
  ++fVirtualPageNum;
  fCurrentYPos = fPageMarginsPx.Top;
  if (OnNewPage) OnNewPage(*this, PageCount());
  // Cleared after the handler, so a header is still due whatever the handler did. It is drawn by
  // the first CheckHeaderDone, not here, which lets header lines added after the page was opened
  // still appear on it.
  fHeaderDone = false;
  fColumnHeaderPrinted = false;
}

// Copies text and geometry into the last page, and its recording if there is one. Does nothing
// before the first page exists.
void TGDIPages::FlushPageContent() {
  if (fPages.empty()) return;
  TGDIPageContent& page = fPages.back();
  page.Text = fCanvasText;
  page.SizePx = fPhysicalSizePx;
  page.MarginPx = fPageMarginsPx;
  page.OffsetPx = fPhysicalOffsetPx;
  page.PxPerInch = fPrinterPxPerInch;
  if (fCurrentMetaFile) {
    SetMetaFileForPage(PageCount() - 1, *fCurrentMetaFile);
    fCurrentMetaFile.reset();
  }
}

// ---------------------------------------------------------------- page store

TPoint TGDIPages::PagePxPerInch(int Index) const {
  // An index out of range, or a page that has no positive resolution recorded, answers with the
  // resolution now in force, so callers can divide by the result as long as that one is set.
  if (Index < 0 || Index >= PageCount()) return fPrinterPxPerInch;
  const TPoint ppi = fPages[static_cast<std::size_t>(Index)].PxPerInch;
  return ppi.X > 0 && ppi.Y > 0 ? ppi : fPrinterPxPerInch;
}

void TGDIPages::SetMetaFileForPage(int Index, const platform::TMetafile& MetaFile) {
  // An index without a page is ignored without an error.
  if (Index < 0 || Index >= PageCount()) return;
  RawByteString bytes(MetaFile.Bytes.begin(), MetaFile.Bytes.end());
  CompressKesLZ(bytes, true);
  fPages[static_cast<std::size_t>(Index)].MetaFileCompressed = std::move(bytes);
}

namespace {

// The KesLZ container CompressKesLZ makes (KesLZ.h): u32 Hash32 of the plain bytes, u32 Hash32 of
// the block, the block; all little-endian.
constexpr std::size_t kContainerHeader = 8;

std::uint32_t LoadLE32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Unpacks a stored page into plain, reusing its memory: the checks of CompressKesLZ without its
// copies (a page is unpacked once per preview paint, printed page and exported page). False,
// plain emptied, when the container is damaged.
bool UnpackPage(const RawByteString& stored, std::vector<std::uint8_t>& plain) {
  // Each failure returns through a comma expression that empties plain first, so a caller never
  // sees half a page.
  const auto* data = reinterpret_cast<const std::uint8_t*>(stored.data());
  if (stored.size() <= kContainerHeader) return plain.clear(), false;
  const std::uint8_t* block = data + kContainerHeader;
  const auto blockLen = static_cast<ptrdiff_t>(stored.size() - kContainerHeader);
  // Checked before anything is unpacked, so the decompressor is given only a block whose hash
  // matches.
  if (Hash32(block, blockLen) != LoadLE32(data + 4)) return plain.clear(), false;
  const ptrdiff_t n = KesLZdecompressdestlen(block, blockLen);
  // No item gives more than the longest match: a larger length is a lie, not worth the memory.
  // The length header is one u16 below 32768, else two.
  const ptrdiff_t header = n < 32768 ? 2 : 4;
  // Bounds the claimed length before memory is taken for it: a block of 102 bytes with the short
  // header has 100 bytes of items, hence at most 100 * kKesLZMaxMatch bytes of output.
  if (n < 0 || n > (blockLen - header) * kKesLZMaxMatch) return plain.clear(), false;
  plain.resize(static_cast<std::size_t>(n));
  if (n == 0) return true;
  // The length written and the hash of the plain bytes must both agree with what was stored.
  if (KesLZdecompress1(block, blockLen, plain.data()) != n || Hash32(plain.data(), n) != LoadLE32(data))
    return plain.clear(), false;
  return true;
}

}  // namespace

// The result refers to one member that all calls share: the next call overwrites it, so copy what
// must last. It is empty for an index without a page and for a page that has no recording yet;
// damaged data raises EGDIPages.
const platform::TMetafile& TGDIPages::GetMetaFileForPage(int Index) {
  std::vector<std::uint8_t>& plain = fMetaFileForPage.Bytes;
  if (Index < 0 || Index >= PageCount()) return plain.clear(), fMetaFileForPage;
  const RawByteString& stored = fPages[static_cast<std::size_t>(Index)].MetaFileCompressed;
  if (stored.empty()) return plain.clear(), fMetaFileForPage;
  const auto which = [Index] { return "Page " + std::to_string(Index + 1) + " of the report cannot be restored: "; };
  if (!UnpackPage(stored, plain)) throw EGDIPages(which() + "its stored data is damaged");
  try {
    platform::TEmfReader check(plain);
    // The empty body is intended: stepping through all records makes the reader raise on a
    // malformed one here, before anyone plays the page.
    while (check.Next()) {
    }
  } catch (const platform::EMetafileError& e) {
    plain.clear();
    throw EGDIPages(which() + e.what());
  }
  return fMetaFileForPage;
}

// ---------------------------------------------------------------- geometry

void TGDIPages::SetOrientation(TPrinterOrientation Value) {
  // Before the first page only the wish is stored, and GetPrinterParams uses it in BeginDoc. With
  // pages present the open page keeps its shape: size, resolution and offset are swapped into the
  // Custom settings, which the next new page applies.
  if (Value == fOrientation) return;
  fOrientation = Value;
  if (!fPages.empty()) {
    CustomPageSize = {fPhysicalSizePx.Y, fPhysicalSizePx.X};
    CustomPxPerInch = {fPrinterPxPerInch.Y, fPrinterPxPerInch.X};
    CustomNonPrintableOffset = {fPhysicalOffsetPx.Y, fPhysicalOffsetPx.X};
  }
}

// Answers from the sheet in force, not from fOrientation, so a custom size counts and a change
// made during a page shows only on the next one. A square sheet is portrait.
TPrinterOrientation TGDIPages::GetOrientation() const {
  return fPhysicalSizePx.X > fPhysicalSizePx.Y ? poLandscape : poPortrait;
}

// Whole-number arithmetic that cuts off, in both directions, so a round trip can lose a
// millimetre: at 600 pixels per inch 10 mm become 236 px, and 236 px become 9 mm.
int TGDIPages::MmToPrinterPxX(int mm) const { return fPrinterPxPerInch.X * mm * 10 / 254; }
int TGDIPages::MmToPrinterPxY(int mm) const { return fPrinterPxPerInch.Y * mm * 10 / 254; }
int TGDIPages::PrinterPxToMmX(int px) const {
  return fPrinterPxPerInch.X == 0 ? 0 : px * 254 / (fPrinterPxPerInch.X * 10);
}
int TGDIPages::PrinterPxToMmY(int px) const {
  return fPrinterPxPerInch.Y == 0 ? 0 : px * 254 / (fPrinterPxPerInch.Y * 10);
}

TRect TGDIPages::MmToPrinter(const TRect& R) const {
  return {MmToPrinterPxX(R.Left), MmToPrinterPxY(R.Top), MmToPrinterPxX(R.Right), MmToPrinterPxY(R.Bottom)};
}

TRect TGDIPages::PrinterToMM(const TRect& R) const {
  return {PrinterPxToMmX(R.Left), PrinterPxToMmY(R.Top), PrinterPxToMmX(R.Right), PrinterPxToMmY(R.Bottom)};
}

// The four values are distances from their own edges, not corners of a rectangle; RightMarginPos
// subtracts the right one from the sheet width.
void TGDIPages::SetPageMargins(const TRect& mm) {
  fPageMarginsPx = MmToPrinter(mm);
  // Once the header stands, the writing position lies below it and must not jump back to the top.
  if (!fHeaderDone) fCurrentYPos = fPageMarginsPx.Top;
}

int TGDIPages::LeftMargin() const { return PrinterPxToMmX(fPageMarginsPx.Left); }
int TGDIPages::RightMarginPos() const { return PrinterPxToMmX(fPhysicalSizePx.X - fPageMarginsPx.Right); }
TPoint TGDIPages::PaperSize() const { return {PrinterPxToMmX(fPhysicalSizePx.X), PrinterPxToMmY(fPhysicalSizePx.Y)}; }
int TGDIPages::GetYPos() const { return PrinterPxToMmY(fCurrentYPos); }

void TGDIPages::SetYPos(int mm) {
  // The test looks at the old position, not the requested one. The conversion comes after it,
  // since a new page can bring another resolution.
  if (fCurrentYPos >= fPhysicalSizePx.Y) NewPageInternal();
  fCurrentYPos = MmToPrinterPxY(mm);
}

int TGDIPages::GetLineHeightMm() { return PrinterPxToMmY(GetLineHeight()); }

// Font height plus leading, enlarged by an eighth: 40 px give 45. The result is kept until the
// font or the resolution changes; the resolution is part of the test because it is the screen's
// while no page is open.
int TGDIPages::SingleLineHeight() {
  const int ppi = fCanvas ? fPrinterPxPerInch.Y : kReportScreenPxPerInch;
  if (fLineHeight == 0 || !fLineHeightFont || !(*fLineHeightFont == Font) || fLineHeightPpi != ppi) {
    const platform::TTextMetrics tm = Metrics();
    fLineHeight = (tm.Height + tm.ExternalLeading) * 9 >> 3;
    fLineHeightFont = Font;
    fLineHeightPpi = ppi;
  }
  return fLineHeight;
}

int TGDIPages::GetLineHeight() {
  const int single = SingleLineHeight();
  // Headers and footers are set single-spaced, whatever LineSpacing says.
  if (fInHeaderOrFooter) return single;
  switch (LineSpacing) {
    case lsOneAndHalf:
      return single * 3 >> 1;
    case lsDouble:
      return single * 2;
    default:
      return single;
  }
}

bool TGDIPages::HasSpaceForLines(int Count) {
  // Strictly less, with the footer block kept free: on a sheet of 1000 px with a bottom margin of
  // 50 and a footer of 60 the limit is 890, and a 40 px line at 850 no longer fits.
  return Count * GetLineHeight() + fCurrentYPos < fPhysicalSizePx.Y - fPageMarginsPx.Bottom - fFooterHeight;
}

bool TGDIPages::HasSpaceFor(int mm) {
  return MmToPrinterPxY(mm) + fCurrentYPos < fPhysicalSizePx.Y - fPageMarginsPx.Bottom - fFooterHeight;
}

void TGDIPages::CheckYPos() {
  // Header and footer lines must not break the page: a break calls DoFooter, which would lead back
  // here.
  if (fInHeaderOrFooter) return;
  // The header comes before the space test because it moves the writing position down. The test
  // runs once, not in a loop, so a line taller than the sheet cannot open pages for ever.
  CheckHeaderDone();
  if (!HasSpaceForLines(1)) {
    NewPageInternal();
    CheckHeaderDone();
  }
}

void TGDIPages::CheckHeaderDone() {
  if (!fHeaderDone) DoHeader();
}

// The header check comes first, else the line would be added at the top and the header drawn below
// it. No page is broken here; that is left to CheckYPos.
void TGDIPages::NewLine() {
  CheckHeaderDone();
  fCurrentYPos += GetLineHeight();
  fForcedLeftOffset = -1;
}

void TGDIPages::NewHalfLine() {
  CheckHeaderDone();
  fCurrentYPos += GetLineHeight() >> 1;
}

// ---------------------------------------------------------------- layout stack

int TGDIPages::TextFormatsToFlags() const {
  // Packs size, alignment and style into one int for TSavedState. The size is limited to 4 to 255
  // so that it fits one byte; left alignment is the absence of an alignment flag. Of the styles
  // only bold, underline and italic are carried.
  int flags = std::clamp(Font.Size, 4, 255);
  switch (fAlign) {
    case taRight:
      flags |= FORMAT_RIGHT;
      break;
    case taCenter:
      flags |= FORMAT_CENTER;
      break;
    case taJustified:
      flags |= FORMAT_JUSTIFIED;
      break;
    default:
      break;
  }
  if (platform::Contains(Font.Style, platform::fsBold)) flags |= FORMAT_BOLD;
  if (platform::Contains(Font.Style, platform::fsUnderline)) flags |= FORMAT_UNDERLINE;
  if (platform::Contains(Font.Style, platform::fsItalic)) flags |= FORMAT_ITALIC;
  return flags;
}

void TGDIPages::SetFontWithFlags(int Flags) {
  const int size = Flags & FORMAT_SIZE_MASK;
  // A size of 0 in the flags means the current size stays. The style, in contrast, is replaced as
  // a whole.
  if (size != 0 && size != Font.Size) Font.Size = size;
  platform::TFontStyles style = platform::TFontStyles::None;
  if (Flags & FORMAT_BOLD) style |= platform::fsBold;
  if (Flags & FORMAT_UNDERLINE) style |= platform::fsUnderline;
  if (Flags & FORMAT_ITALIC) style |= platform::fsItalic;
  if (style != Font.Style) Font.Style = style;
  switch (Flags & FORMAT_ALIGN_MASK) {
    case FORMAT_RIGHT:
      fAlign = taRight;
      break;
    case FORMAT_CENTER:
      fAlign = taCenter;
      break;
    case FORMAT_JUSTIFIED:
      fAlign = taJustified;
      break;
    default:
      fAlign = taLeft;
  }
}

TSavedState TGDIPages::GetSavedState() const {
  return {Font.Name, Font.Color, TextFormatsToFlags(), fPageMarginsPx.Left, fPageMarginsPx.Right, fBiDiMode};
}

// Restores font, alignment, side margins and text direction. Top and bottom margins, line spacing
// and the writing position are not part of the state, so text printed under a saved layout still
// moves the position on.
void TGDIPages::SetSavedState(const TSavedState& State) {
  SetFontWithFlags(State.Flags);
  Font.Name = State.FontName;
  Font.Color = State.FontColor;
  fPageMarginsPx.Left = State.LeftMargin;
  fPageMarginsPx.Right = State.RightMargin;
  fBiDiMode = State.BiDiMode;
}

void TGDIPages::SaveLayout() { fSaved.push_back(GetSavedState()); }

void TGDIPages::RestoreSavedLayout() {
  if (fSaved.empty()) return;
  // Copied before the pop, which destroys the element that back() refers to.
  const TSavedState top = fSaved.back();
  fSaved.pop_back();
  SetSavedState(top);
}

// ---------------------------------------------------------------- header and footer

namespace {

// Runs `body` between SaveLayout and RestoreSavedLayout with the header-or-footer flag set; the
// flag is cleared and the layout restored even when the body raises.
template <class F>
void InHeaderOrFooter(TGDIPages& r, bool& flag, F body) {
  r.SaveLayout();
  flag = true;
  try {
    body();
  } catch (...) {
    flag = false;
    r.RestoreSavedLayout();
    throw;
  }
  flag = false;
  r.RestoreSavedLayout();
}

}  // namespace

void TGDIPages::DoHeader() {
  // Set before anything is drawn: writing a header line can come back to CheckHeaderDone, as
  // NewLine does, and would otherwise start the header again without end.
  fHeaderDone = true;
  if (fHeaderLines.empty()) return;
  InHeaderOrFooter(*this, fInHeaderOrFooter, [&] {
    if (OnStartPageHeader) OnStartPageHeader(*this);
    Font.Color = platform::clBlack;
    DoHeaderFooterInternal(fHeaderLines);
    if (OnEndPageHeader) OnEndPageHeader(*this);
    // A gap of a quarter line separates header and body; fHeaderHeight includes it and whatever
    // the handlers added. The restored layout leaves the position alone, so the body starts below.
    fCurrentYPos += SingleLineHeight() >> 2;
    fHeaderHeight = fCurrentYPos - fPageMarginsPx.Top;
  });
}

void TGDIPages::DoFooter() {
  if (fFooterLines.empty()) return;
  InHeaderOrFooter(*this, fInHeaderOrFooter, [&] {
    // Places the block so that it ends at the bottom margin: with a sheet of 1000, margin 50, gap
    // 11 and one line of 45 the footer height is 56 and the text starts at 905, ending at 950.
    // Body text stops at 894, which leaves the gap free.
    fCurrentYPos = fPhysicalSizePx.Y + fFooterGap - fPageMarginsPx.Bottom - fFooterHeight;
    if (OnStartPageFooter) OnStartPageFooter(*this);
    DoHeaderFooterInternal(fFooterLines);
    if (OnEndPageFooter) OnEndPageFooter(*this);
  });
}

// Each entry prints under the state it was added with. The outer save keeps the last entry's state
// from leaking to the caller, and it is undone on an exception too, so saves and restores stay
// paired.
void TGDIPages::DoHeaderFooterInternal(const std::vector<std::unique_ptr<THeaderFooter>>& list) {
  SaveLayout();
  try {
    for (const auto& e : list) {
      SetSavedState(e->State);
      PrintFormattedLine(e->Text, e->State.Flags, {}, {}, true, false);
    }
  } catch (...) {
    RestoreSavedLayout();
    throw;
  }
  RestoreSavedLayout();
}

// Runs for the first footer entry only. The gap of a quarter line counts in both values: as part
// of the space the body must leave and as the offset DoFooter adds back.
void TGDIPages::CalcFooterGap() {
  fFooterHeight = SingleLineHeight() >> 2;
  fFooterGap = fFooterHeight;
}

void TGDIPages::AddTextToFooter(const std::u16string& s) {
  if (fFooterLines.empty()) CalcFooterGap();
  fFooterLines.push_back(std::make_unique<THeaderFooter>(*this, false, s, true));
  fFooterHeight += GetLineHeight();
}

void TGDIPages::AddTextToFooterAt(const std::u16string& s, int XPos) {
  if (fFooterLines.empty()) CalcFooterGap();
  auto e = std::make_unique<THeaderFooter>(*this, false, s, true);
  // The position plus 2 goes into the bits from 16 up, so 10 is stored as 12 << 16 = 0xC0000; the
  // shift is unsigned to avoid signed overflow. fFooterHeight does not grow, so such a text
  // reserves no line of its own.
  e->State.Flags = static_cast<int>(static_cast<unsigned>(e->State.Flags) | (static_cast<unsigned>(XPos + 2) << 16));
  fFooterLines.push_back(std::move(e));
}

void TGDIPages::AddLineToFooter(bool doubleline) {
  if (fFooterLines.empty()) CalcFooterGap();
  fFooterLines.push_back(std::make_unique<THeaderFooter>(*this, doubleline, std::u16string(), false));
  fFooterHeight += GetLineHeight();
}

// ---------------------------------------------------------------- page canvas

platform::TLogFont TGDIPages::LogFontOf(const platform::TFont& f) const {
  platform::TLogFont lf;
  const int ppi = fCanvas ? fPrinterPxPerInch.Y : kReportScreenPxPerInch;
  // A negative height asks for the size of the characters without internal leading, as point sizes
  // mean it: 12 points at 600 pixels per inch give -100.
  lf.Height = -MulDiv(f.Size, ppi, 72);
  lf.Weight = platform::Contains(f.Style, platform::fsBold) ? 700 : 400;
  lf.Italic = platform::Contains(f.Style, platform::fsItalic);
  lf.Underline = platform::Contains(f.Style, platform::fsUnderline);
  lf.StrikeOut = platform::Contains(f.Style, platform::fsStrikeOut);
  lf.FaceName = f.Name;
  return lf;
}

platform::TMetafileCanvas& TGDIPages::Canvas() {
  if (!fCanvas) throw EGDIPages("The report has no page open: BeginDoc was not called");
  return *fCanvas;
}

// Records a font only when it differs from the one selected on this page. The new font is selected
// before the old one is deleted, since an object must not be deleted while in use. The colour is
// compared on its own, so a change of colour creates no font.
void TGDIPages::SelectFont() {
  platform::TMetafileCanvas& c = Canvas();
  const platform::TLogFont lf = LogFontOf(Font);
  if (!fCanvasFont || !(*fCanvasFont == lf)) {
    const std::uint32_t h = c.CreateFont(lf);
    c.SelectObject(h);
    if (fCanvasFontHandle) c.DeleteObject(fCanvasFontHandle);
    fCanvasFontHandle = h;
    fCanvasFont = lf;
  }
  const platform::TColor color = platform::ColorToRGB(Font.Color);
  if (!fCanvasTextColor || *fCanvasTextColor != color) {
    c.SetTextColor(color);
    fCanvasTextColor = color;
  }
}

void TGDIPages::SelectPen(platform::TColor color, int width) {
  platform::TMetafileCanvas& c = Canvas();
  // Compared as plain RGB, so a system colour and its equal RGB value share one pen.
  const std::pair<platform::TColor, int> want{platform::ColorToRGB(color), width};
  if (fCanvasPen && *fCanvasPen == want) return;
  const std::uint32_t h = c.CreatePen(platform::PS_SOLID, width, want.first);
  c.SelectObject(h);
  if (fCanvasPenHandle) c.DeleteObject(fCanvasPenHandle);
  fCanvasPenHandle = h;
  fCanvasPen = want;
}

void TGDIPages::SetBkModeTransparent() {
  if (fCanvasTransparent) return;
  Canvas().SetBkMode(platform::TRANSPARENT);
  fCanvasTransparent = true;
}

platform::TTextMetrics TGDIPages::Metrics() { return platform::MeasureFont(LogFontOf(Font)); }

std::vector<std::int32_t> TGDIPages::Advances(const std::u16string& s) {
  const platform::TLogFont lf = LogFontOf(Font);
  // Remembers only the last text measured, which helps when the same string is measured and then
  // drawn. The size test also refuses a result without one advance per UTF-16 unit.
  if (s != fMeasuredText || !(lf == fMeasuredFont) || fMeasuredAdvances.size() != s.size()) {
    fMeasuredAdvances = platform::MeasureAdvances(lf, s);
    fMeasuredText = s;
    fMeasuredFont = lf;
  }
  return fMeasuredAdvances;
}

int TGDIPages::TextWidth(const std::u16string& s) {
  long long w = 0;
  // Measures the text after conversion, as TextOut draws it. The sum is 64 bits wide and held at
  // INT_MAX, so a huge text cannot turn negative.
  for (std::int32_t d : Advances(InternalUnicodeString(s))) w += d;
  return static_cast<int>(std::min<long long>(w, INT_MAX));
}

// Counts the leading UTF-16 units that fit: advances of 10, 10 and 10 in a width of 25 give 2, and
// an exact fit counts. It can answer 0, and never more than kMaxFitChars, so a caller that loops
// must make its own progress.
int TGDIPages::FitCount(const std::u16string& s, int width) {
  const std::u16string head = s.substr(0, std::min<std::size_t>(s.size(), kMaxFitChars));
  long long w = 0;
  int n = 0;
  for (std::int32_t d : Advances(head)) {
    if (w + d > width) break;
    w += d;
    ++n;
  }
  return n;
}

void TGDIPages::TextOut(int x, int y, const std::u16string& s, std::uint32_t options, const TRect* clip,
                        int justifyExtra) {
  // Returns before the canvas is touched, so an empty text records nothing and raises nothing
  // without a page. For any other text SelectFont makes sure that fCanvas exists before it is used
  // below.
  if (s.empty()) return;
  SelectFont();
  // The advances are taken from the converted text, as they must match the drawn units one to one.
  const std::u16string text = InternalUnicodeString(s);
  std::vector<std::int32_t> dx = Advances(text);
  if (justifyExtra > 0) dx = fCanvas->JustifiedAdvances(text, justifyExtra);
  fCanvas->ExtTextOut(x, y, options, clip, text, std::move(dx));
}

std::u16string TGDIPages::InternalUnicodeString(const std::u16string& s) {
  return OnStringToUnicode ? OnStringToUnicode(s) : s;
}

RawByteString TGDIPages::AnsiOf(const std::u16string& s) const {
  // Called for its effect alone, before CurrentAnsiConvert is used; keep the two in this order.
  TKesAnsiConvert::Engine(0);
  return CurrentAnsiConvert->UnicodeBufferToAnsi(s.data(), s.size());
}

// Collects the plain text of the page, one line per call. FlushPageContent stores it with the page
// and NewPageInternal empties it for the next.
void TGDIPages::AddCanvasText(const std::u16string& s) {
  fCanvasText += AnsiOf(s);
  fCanvasText += "\r\n";
}

}  // namespace kes
