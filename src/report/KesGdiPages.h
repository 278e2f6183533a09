// The report engine `TGDIPages`: page store, page geometry, layout state, text, titles, pictures,
// tab stops and tables, recorded page by page as metafiles and kept compressed.
//
// Conventions: lengths that callers hand in and get back are whole millimetres ("mm"); inside,
// everything is in device pixels of the page ("px") at `fPrinterPxPerInch`, the origin at the
// top-left corner of the physical sheet, y growing downwards. Geometry is 32-bit integer arithmetic
// with truncating division: mm to px = ppi x mm x 10 div 254, px to mm = px x 254 div (ppi x 10).
// Texts drawn are UTF-16; the plain page text is ANSI (the system code page); names of bookmarks,
// links and outline entries are UTF-8.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/CheckedArray.h"
#include "platform/Graphics.h"
#include "platform/Metafile.h"
#include "report/KesPdf_Security.h"
#include "textlib/KesTypes.h"

class QMenu;
class QWidget;

namespace kes {

// ---------------------------------------------------------------- constants

// The flags word of one formatted line: bits 0-7 font size in points, bits 8-9 alignment, 1024
// bold, 2048 underline, 4096 italic, 16384 double rule, 32768 single rule, bits 16-31 an x
// position in mm plus 2. 0 leaves the current font and alignment as they are.
constexpr int FORMAT_DEFAULT = 0;
constexpr int FORMAT_SIZE_MASK = 255;
constexpr int FORMAT_ALIGN_MASK = 768;
constexpr int FORMAT_LEFT = 0;
constexpr int FORMAT_RIGHT = 256;
constexpr int FORMAT_CENTER = 512;
constexpr int FORMAT_JUSTIFIED = 768;
constexpr int FORMAT_BOLD = 1024;
constexpr int FORMAT_UNDERLINE = 2048;
constexpr int FORMAT_ITALIC = 4096;
constexpr int FORMAT_DOUBLELINE = 16384;
constexpr int FORMAT_SINGLELINE = 32768;
constexpr int FORMAT_LINES = FORMAT_DOUBLELINE | FORMAT_SINGLELINE;
constexpr int FORMAT_XPOS_MASK = static_cast<int>(0xFFFF0000u);

// Grey border around the preview page, screen px.
constexpr int GRAY_MARGIN = 10;
// Zoom values that fit the page width or the whole page into the preview.
constexpr int PAGE_WIDTH = -1;
constexpr int PAGE_FIT = -2;
// Percent added or taken by one keyboard zoom step.
constexpr int ZOOMSTEP = 20;
// Number of tab stops.
constexpr int MAXTABS = 20;
// A TAB whose next stop lies this close to the right limit (px) does not jump.
constexpr int MIN_CHAR_WIDTH_PX = 5;
// Longest prefix one fit-count measurement considers.
constexpr int kMaxFitChars = 1024;
// Screen resolution the report lays out at without a printer (a setting, never the display's).
constexpr int kReportScreenPxPerInch = 96;
// The colour value that means "no background" for a table row (0x1FFFFFFF).
constexpr platform::TColor clNone = 0x1FFFFFFFu;

// ---------------------------------------------------------------- types

enum TLineSpacing { lsSingle, lsOneAndHalf, lsDouble };
enum TTextAlign { taLeft, taRight, taCenter, taJustified };
enum TColAlign { caLeft = 0, caRight = 1, caCenter = 2, caCurrency = 3 };
enum TPrinterOrientation { poPortrait = 0, poLandscape = 1 };
enum TBiDiMode { bdLeftToRight = 0, bdRightToLeft = 1 };
enum TZoomStatus { zsPercent = 0, zsPageFit = 1, zsPageWidth = 2 };

// A misuse of the engine (margins that leave no room, tab stops out of order); the message is the
// user-facing text.
class EGDIPages : public EKesException {
 public:
  using EKesException::EKesException;
  const char* ClassName() const override { return "EGDIPages"; }
};

// One stored page.
struct TGDIPageContent {
  // The page's metafile bytes packed by CompressKesLZ.
  RawByteString MetaFileCompressed;
  // The page's plain text, ANSI, lines ended by CR LF.
  RawByteString Text;
  // Sheet size, margins (each from its own sheet edge) and unprintable offset, px, in force when
  // the page was finished.
  platform::TPoint SizePx;
  platform::TRect MarginPx;
  platform::TPoint OffsetPx;
  // The resolution the page was recorded at: a turn of the orientation or an override changes
  // it for the pages that follow only.
  platform::TPoint PxPerInch;
};

// One layout snapshot of the stack kept by SaveLayout / RestoreSavedLayout.
struct TSavedState {
  std::string FontName;
  platform::TColor FontColor = platform::clBlack;
  int Flags = 0;          // size, alignment and style as a flags word
  int LeftMargin = 0;     // px
  int RightMargin = 0;    // px
  TBiDiMode BiDiMode = bdLeftToRight;
  friend bool operator==(const TSavedState&, const TSavedState&) = default;
};

class TGDIPages;
class TGDIPagesPreview;
class TStream;

// The kinds of preview buttons, in the order of the top-level menu items (their tags negated).
enum TGdiPagePreviewButton {
  rNone = 0,
  rNextPage,
  rPreviousPage,
  rGotoPage,
  rZoom,
  rBookmarks,
  rPageAsText,
  rPrint,
  rExportPDF,
  rClose
};
// A set of button kinds: bit k for kind k.
using TGdiPagePreviewButtons = unsigned;
constexpr TGdiPagePreviewButtons PreviewButtonSet(TGdiPagePreviewButton b) { return 1u << b; }
// rNextPage .. rClose.
constexpr TGdiPagePreviewButtons kAllPreviewButtons = 0x3FEu;

// One item of the preview's popup menu (and of a window button's menu).
struct TGdiPagesMenuItem {
  TGdiPagesMenuItem() = default;
  TGdiPagesMenuItem(std::string caption, int tag, bool enabled = true, std::vector<TGdiPagesMenuItem> items = {})
      : Caption(std::move(caption)), Tag(tag), Enabled(enabled), Items(std::move(items)) {}
  std::string Caption;
  // What the item asks the dispatcher for (PopupMenuItemClick).
  int Tag = 0;
  bool Enabled = true;
  std::vector<TGdiPagesMenuItem> Items;
  // Hidden items (the close command, commands whose window button is hidden) are not shown.
  bool Visible = true;
  // Index of the item's picture in the menu's image list; -1: none.
  int ImageIndex = -1;
  // Runs instead of the dispatcher when set.
  std::function<void(const TGdiPagesMenuItem& Sender)> OnClick;
};

// Makes the popup menus the preview shows (a menu of the caller's own class); the caller's
// menu is filled and shown as the preview's own.
using TPopupMenuClass = std::function<std::unique_ptr<QMenu>(QWidget* Parent)>;

// One header or footer line: a text or, when built with IsText False, a single or double rule.
struct THeaderFooter {
  THeaderFooter(TGDIPages& Report, bool doubleline, const std::u16string& aText, bool IsText);
  std::u16string Text;
  TSavedState State;
};

// One table column, px from the sheet's left edge; a column with ColLeft >= ColRight is skipped.
struct TColRec {
  int ColLeft = 0;
  int ColRight = 0;
  TColAlign ColAlign = caLeft;
  bool ColBold = false;
  friend bool operator==(const TColRec&, const TColRec&) = default;
};

// One table header row: a text per column and the flags word of its font.
struct TColumnHeader {
  std::vector<std::u16string> headers;
  int flags = 0;
};

// Where a bookmark, outline entry or link points: 1-based page, rectangle in page px (for an
// outline entry (0, y, 0, level)), and the rectangle on the preview surface (screen px).
struct TGDIPagereference {
  int Page = 0;
  platform::TRect Rect;
  platform::TRect Preview;
};

// Names (UTF-8) with their references, in the order added; owns the references.
class TGDIPageReferences {
 public:
  struct Entry {
    RawUTF8 Name;
    TGDIPagereference Ref;
  };
  // Index of the first entry named `name`, letter case ignored (ASCII) when `ignoreCase`; -1 if none.
  int IndexOf(const RawUTF8& name, bool ignoreCase = true) const;
  void Add(const RawUTF8& name, const TGDIPagereference& ref) { items_.push_back({name, ref}); }
  int Count() const { return static_cast<int>(items_.size()); }
  Entry& operator[](int i) { return items_.at(static_cast<std::size_t>(i)); }
  const Entry& operator[](int i) const { return items_.at(static_cast<std::size_t>(i)); }
  void Clear() { items_.clear(); }

 private:
  std::vector<Entry> items_;
};

// ---------------------------------------------------------------- the engine

// Records a report page by page. A caller begins a document, writes lines, titles, pictures and
// table rows from top to bottom and ends the document; the engine breaks pages, draws footers,
// records every page as a metafile in device px and keeps finished pages compressed.
class TGDIPages {
 public:
  TGDIPages();
  virtual ~TGDIPages();
  TGDIPages(const TGDIPages&) = delete;
  TGDIPages& operator=(const TGDIPages&) = delete;

  // ---- document lifecycle
  void BeginDoc();
  void EndDoc();
  // Finishes the current page (drawing its header first if need be) and starts the next.
  void NewPage(bool ForceEndGroup = false);
  void NewLine();
  void NewHalfLine();
  // Forgets the document: pages, references, header and footer lines, columns, tab stops.
  virtual void Clear();

  // ---- layout state
  virtual void SaveLayout();
  virtual void RestoreSavedLayout();
  TSavedState GetSavedState() const;
  void SetSavedState(const TSavedState& State);
  void SetTextAlign(TTextAlign Value) { fAlign = Value; }
  TTextAlign TextAlign() const { return fAlign; }
  // The flags word of the current font and alignment; applying one.
  int TextFormatsToFlags() const;
  void SetFontWithFlags(int Flags);
  // The report's font (name, size in points, colour, style); every output uses it as it is then.
  platform::TFont Font;
  TLineSpacing LineSpacing = lsSingle;
  TBiDiMode BiDiMode() const { return fBiDiMode; }
  void SetBiDiMode(TBiDiMode Value) { fBiDiMode = Value; }
  int HangIndent() const { return fHangIndent; }
  void SetHangIndent(int mm) { fHangIndent = mm; }

  // ---- geometry (mm unless said otherwise)
  void SetPageMargins(const platform::TRect& mm);
  platform::TRect PageMargins() const { return PrinterToMM(fPageMarginsPx); }
  int LeftMargin() const;
  int RightMarginPos() const;
  platform::TPoint PaperSize() const;
  int GetYPos() const;
  void SetYPos(int mm);
  int GetLineHeightMm();
  int PageCount() const { return static_cast<int>(fPages.size()); }
  TPrinterOrientation GetOrientation() const;
  void SetOrientation(TPrinterOrientation Value);
  int MmToPrinterPxX(int mm) const;
  int MmToPrinterPxY(int mm) const;
  int PrinterPxToMmX(int px) const;
  int PrinterPxToMmY(int px) const;
  platform::TRect MmToPrinter(const platform::TRect& R) const;
  platform::TRect PrinterToMM(const platform::TRect& R) const;
  // Line height in px for the current font and spacing (single while drawing header or footer).
  int GetLineHeight();
  bool HasSpaceForLines(int Count);
  bool HasSpaceFor(int mm);

  // ---- header and footer lines
  void AddTextToFooter(const std::u16string& s);
  void AddTextToFooterAt(const std::u16string& s, int XPos);
  void AddLineToFooter(bool doubleline);
  void ClearHeaders() { fHeaderLines.clear(); }
  void ClearFooters() { fFooterLines.clear(); }

  // ---- page store (0-based index)
  // The page's metafile, restored into the one cached metafile the engine owns (overwritten by
  // the next call). An index outside the store answers the empty metafile. A page whose stored
  // bytes cannot be restored answers the empty metafile too and raises EGDIPages saying which.
  const platform::TMetafile& GetMetaFileForPage(int Index);
  void SetMetaFileForPage(int Index, const platform::TMetafile& MetaFile);
  const TGDIPageContent& PageContent(int Index) const { return fPages.at(static_cast<std::size_t>(Index)); }
  // The resolution page Index was recorded at; the report's for a page that holds none.
  platform::TPoint PagePxPerInch(int Index) const;

  // ---- text
  // A paragraph in the current font and alignment; without a new line the next text goes on after it.
  void DrawTextW(const std::u16string& s, bool withNewLine = true);
  // A bold title one fifth larger, with an optional rule below, outline entry, bookmark and link.
  void DrawTitle(const std::u16string& s, bool DrawBottomLine = false, int OutlineLevel = 0,
                 const RawUTF8& aBookmark = {}, const RawUTF8& aLink = {}, bool aLinkNoBorder = false);
  // s on the current line at XPos mm, without advancing.
  void DrawTextAt(std::u16string s, int XPos, const RawUTF8& aLink = {}, bool CheckPageNumber = false,
                  bool aLinkNoBorder = false);
  // A rule across the text limits on the current line, then a new line.
  void DrawLine(bool doubleline = false);
  // The flags of a title in the current state.
  int TitleFlags() const;

  // ---- pictures
  // A bitmap bLeft mm right of the left margin (MaxInt: centred), bWidth mm wide, with an optional
  // legend below. A missing or empty picture is ignored.
  void DrawBMP(const platform::TBitmap* bmp, int bLeft, int bWidth, const std::u16string& Legend = {});
  // A metafile picture the same way.
  void DrawGraphic(const platform::TMetafile* graph, int bLeft, int bWidth, const std::u16string& Legend = {});
  // Pictures stretched into a rectangle in mm.
  void DrawBMP(const platform::TRect& rec, const platform::TBitmap& bmp);
  void DrawMeta(const platform::TRect& rec, const platform::TMetafile& metafile);

  // ---- tab stops (mm)
  void SetTabStops(const std::vector<int>& tabs);
  int TabCount() const { return fTabCount; }
  int TabStopPx(int i) const { return fTab[i]; }

  // ---- tables
  void AddColumns(const std::vector<int>& PercentWidth, TColAlign align = caLeft);
  void AddColumnHeaders(const std::vector<std::u16string>& headers, bool WithBottomGrayLine = false,
                        bool BoldFont = false, int RowLineHeight = 0, int flags = 0);
  void DrawTextAcrossCols(const std::vector<std::u16string>& StringArray, platform::TColor BackgroundColor = clNone);
  void DrawTextAcrossCols(const std::vector<std::u16string>& StringArray, const std::vector<RawUTF8>& LinkArray,
                          platform::TColor BackgroundColor = clNone);
  // Draws the header rows now (a table's first row draws them otherwise), so that a table with
  // no rows still shows its header; nothing without header rows or columns.
  void PrintColumnHeaders();
  TColRec GetColumnRec(int index) const;
  int ColumnCount() const { return static_cast<int>(fColumns.size()); }
  void ClearColumns();
  void ClearColumnHeaders();
  void SetColumnAlign(int index, TColAlign align);
  void SetColumnBold(int index);
  bool WordWrapLeftCols = false;
  bool NegsToParenthesesInCurrCols = false;

  // ---- bookmarks, outline and links
  virtual bool AddBookMark(const RawUTF8& aBookmarkName, int aYPosition = 0);
  virtual void AddOutline(const RawUTF8& aTitle, int aLevel, int aYPosition = 0, int aPageNumber = 0);
  virtual void AddLink(const RawUTF8& aBookmarkName, const platform::TRect& aRect, int aPageNumber = 0,
                       bool aNoBorder = false);
  const TGDIPageReferences& Bookmarks() const { return fBookmarks; }
  const TGDIPageReferences& Links() const { return fLinks; }
  const TGDIPageReferences& Outline() const { return fOutline; }

  // ---- options and events
  // Report title: print job name, PDF title, default PDF file name.
  std::string Caption;
  bool UseOutlines = true;
  bool ForceScreenResolution = false;
  bool ForcePrintAsBitmap = false;
  bool ForceNoAntiAliased = false;
  bool ForceInternalAntiAliased = true;
  bool ForceInternalAntiAliasedFontFallBack = false;
  bool ForceCopyTextAsWholeContent = false;
  // Overrides applied at every new page; (-1, -1) and a margin rectangle with left and top -1 mean unset.
  platform::TPoint CustomPxPerInch{-1, -1};
  platform::TPoint CustomPageSize{-1, -1};
  platform::TPoint CustomNonPrintableOffset{-1, -1};
  platform::TRect CustomPageMargins{-1, -1, -1, -1};
  // Optional conversion of every output text.
  std::function<std::u16string(const std::u16string&)> OnStringToUnicode;
  std::function<void(TGDIPages&, int PageCount)> OnNewPage;
  std::function<void(TGDIPages&)> OnStartPageHeader, OnEndPageHeader, OnStartPageFooter, OnEndPageFooter,
      OnStartColumnHeader, OnEndColumnHeader, OnDocumentProduced;

  // ---- state read by callers and the preview
  bool HasPrinterInstalled() const { return fHasPrinterInstalled; }
  const std::string& CurrentPrinter() const { return fCurrentPrinter; }
  platform::TPoint PrinterPxPerInch() const { return fPrinterPxPerInch; }
  platform::TPoint PhysicalSizePx() const { return fPhysicalSizePx; }
  platform::TPoint PhysicalOffsetPx() const { return fPhysicalOffsetPx; }
  const platform::TRect& PageMarginsPx() const { return fPageMarginsPx; }
  int CurrentYPosPx() const { return fCurrentYPos; }
  int DefaultLineWidth() const { return fDefaultLineWidth; }
  int VirtualPageNum() const { return fVirtualPageNum; }
  bool Recording() const { return fCanvas != nullptr; }
  // The plain text of the page being recorded.
  const RawByteString& CanvasText() const { return fCanvasText; }

  // ================================================================ preview
  // The preview control and its window: zoom, the page shown, bookmarks and positions, the
  // popup menu and the commands, defined in KesGdiPages_Preview*.cpp. The engine itself calls
  // only the two hooks at the end of this part, PreviewDocumentStarted and
  // PreviewDocumentFinished (KesGdiPages_PreviewState.cpp).
 public:
  int fCurrPreviewPage = 0;
  int fZoom = 100;
  TZoomStatus fZoomStatus = zsPercent;
  bool fZoomIn = false;
  int fLinksCurrent = -1;
  platform::TPoint fButtonDown{-1, 0};
  std::function<void(TGDIPages&)> OnPreviewPageChanged;
  std::function<void(TGDIPages&, int Zoom, TZoomStatus Status)> OnZoomChanged;

  // Zoom: a percentage 10..200, PAGE_WIDTH or PAGE_FIT; other values are ignored.
  void SetZoom(int Value);
  int Zoom() const { return fZoom; }
  void SetZoomStatus(TZoomStatus Value);
  TZoomStatus ZoomStatus() const { return fZoomStatus; }
  // Shows page Value (clamped to 1 .. page count).
  void SetPage(int Value);
  int Page() const { return fCurrPreviewPage; }
  // Shows the page of a bookmark at its position; false when there is no such bookmark.
  virtual bool GotoBookmark(const RawUTF8& aBookmarkName);
  // Shows page aPage scrolled to aYPos (page px).
  void GotoPosition(int aPage, int aYPos);
  // Px of the page shown to screen px at the current zoom, at that page's own resolution (the
  // report's when no page is shown).
  int PrinterPxToScreenPxX(int px) const;
  int PrinterPxToScreenPxY(int px) const;
  // The scroll bars' line step, screen px: one line at the report's current resolution.
  int LineStepScreenPx();
  // The preview control (a widget of its own, made on first use) and whether it exists.
  TGDIPagesPreview& Preview();
  bool HasPreview() const { return fPreview != nullptr; }

  // Shows the modal preview window with the buttons of the set (TGdiPagePreviewButton bits).
  void ShowPreviewForm(TGdiPagePreviewButtons VisibleButtons = kAllPreviewButtons);
  // Runs the command of a menu tag (a window button when fromButton).
  void PopupMenuItemClick(int Tag, bool fromButton = false);
  // Runs the command of a menu item: OnPopupMenuClick first, when assigned, for an item whose
  // tag is 0 or a page number above the page count; then the command of its tag.
  void PopupMenuItemClick(const TGdiPagesMenuItem& Sender, bool fromButton = false);
  // Refreshes the popup menu before it opens: the nine commands as they stand now (items a
  // hook added are dropped), then OnPopupMenuPopup, which may add its own (NewPopupMenuItem).
  void PopupMenuPopup();
  // Adds an item under ParentMenu (an item of PopupMenu()), or at the top; its clicks go to
  // OnClick, else to the dispatcher. Nothing before the first EndDoc (null then). The item
  // stays where it is until another one is added beside it or the menu is refreshed.
  TGdiPagesMenuItem* NewPopupMenuItem(const std::string& aCaption, int Tag = 0, TGdiPagesMenuItem* ParentMenu = nullptr,
                                      std::function<void(const TGdiPagesMenuItem&)> OnClick = {},
                                      int ImageIndex = -1);
  // The popup menu as last refreshed; empty before the first EndDoc.
  std::vector<TGdiPagesMenuItem>& PopupMenu() { return fPopupMenu; }
  // Optional hooks of the popup menu; unassigned in the job report.
  std::function<void(TGDIPages& Sender)> OnPopupMenuPopup;
  std::function<void(const TGdiPagesMenuItem& Sender)> OnPopupMenuClick;
  // The class of the popup menus the preview creates; unset: plain menus.
  TPopupMenuClass PopupMenuClass;
  // Prints pages PrintFrom .. PrintTo (1-based; PrintTo 0: to the end); both -1 ask the user,
  // and every choice of the print dialog is used (printer or file, copies, page list, odd or
  // even pages, sides, paper, orientation). False when the user cancelled. Raises "No printer
  // driver is currently installed." without a printer, and the job's reason when it fails.
  bool PrintPages(int PrintFrom = -1, int PrintTo = -1);
  // Writes the report as a PDF file (an empty name asks the user), then opens it when asked.
  bool ExportPDF(const std::string& aPdfFileName, bool ShowErrorOnScreen = true, bool LaunchAfter = true);
  // Writes the report as PDF into aDest; false on any failure, its reason then in
  // ExportPDFError.
  bool ExportPDFStream(TStream& aDest);
  // Why the last ExportPDFStream failed; empty after a success.
  const std::string& ExportPDFError() const { return fExportPDFError; }
  // The file the export's save dialog proposes, folder and name; when empty, the cleaned
  // Caption in the current folder.
  std::string ExportPDFFileName;
  // A picture stretched over the whole of every exported page, under its content; none by
  // default.
  std::shared_ptr<const platform::TBitmap> ExportPDFBackground;
  // The document title of the export: the trimmed Caption, else the first title the report drew.
  std::string ReportTitle() const;
  // The name of the print job: Caption, else ExportPDFApplication, else the application's title.
  std::string PrintJobTitle() const;

  // PDF export settings; the job report keeps the defaults.
  std::string ExportPDFApplication, ExportPDFAuthor, ExportPDFSubject, ExportPDFKeywords;
  bool ExportPDFEmbeddedTTF = false;
  bool ExportPDFA1 = false;
  bool ExportPDFUseUniscribe = false;
  bool ExportPDFUseFontFallBack = true;
  std::string ExportPDFFontFallBackName;
  bool ExportPDFGeneratePDF15File = false;
  int ExportPDFForceJPEGCompression = 0;
  // Encryption of the exported file (elNone: none). Passwords are UTF-8 and may only hold
  // characters of Windows-1252; an empty owner password gives each file a random one.
  TPdfEncryptionLevel ExportPDFEncryptionLevel = elNone;
  std::string ExportPDFEncryptionUserPassword;
  std::string ExportPDFEncryptionOwnerPassword;
  TPdfEncryptionPermissions ExportPDFEncryptionPermissions = PDF_PERMISSION_ALL;

 private:
  struct TPreviewDeleter {
    void operator()(TGDIPagesPreview* p) const;
  };
  std::unique_ptr<TGDIPagesPreview, TPreviewDeleter> fPreview;

 protected:
  // BeginDoc: re-applies the zoom for the current zoom status.
  void PreviewDocumentStarted();
  // EndDoc: shows page 1, repaints, builds the popup menu.
  void PreviewDocumentFinished();
  // ================================================================ end of preview

 protected:
  virtual void NewPageInternal();
  virtual void CheckHeaderDone();
  // One formatted line (text, rule or positioned text) with the page-number token replaced.
  void PrintFormattedLine(std::u16string s, int flags, const RawUTF8& aBookmark = {}, const RawUTF8& aLink = {},
                          bool withNewLine = true, bool aLinkNoBorder = false);
  void GetTextLimitsPx(int& LeftOffset, int& RightOffset) const;
  // Before every output: header drawn, and a new page when one more line does not fit.
  void CheckYPos();

 private:
  friend struct GDIPagesTestAccess;
  friend struct THeaderFooter;

  // Printer parameters (or A4 at screen resolution) into the geometry fields.
  void GetPrinterParams();
  void SetAnyCustomPagePx();
  // After the resolution changed from `before` (a turn of the orientation exchanges the axes'),
  // the lengths laid out in px keep their size on paper: the margins, the margins held by the
  // layout stack and by the header and footer lines, the footer block, the tab stops and the table
  // columns. Nothing changes at an unchanged resolution.
  void KeepLengthsOnPaper(platform::TPoint before);
  void FlushPageContent();
  // Footer and header of the current page.
  void DoHeader();
  void DoFooter();
  void DoHeaderFooterInternal(const std::vector<std::unique_ptr<THeaderFooter>>& list);
  void CalcFooterGap();
  void EndGroup() {}
  int SingleLineHeight();
  // The page's canvas with the font, pen and colours of the current state selected.
  platform::TMetafileCanvas& Canvas();
  void SelectFont();
  void SelectPen(platform::TColor color, int width);
  void SetBkModeTransparent();
  platform::TLogFont LogFontOf(const platform::TFont& f) const;
  // Text of the current font measured on the page canvas (or the screen without a page).
  int TextWidth(const std::u16string& s);
  std::vector<std::int32_t> Advances(const std::u16string& s);
  int FitCount(const std::u16string& s, int width);
  platform::TTextMetrics Metrics();
  void TextOut(int x, int y, const std::u16string& s, std::uint32_t options = 0, const platform::TRect* clip = nullptr,
               int justifyExtra = 0);
  std::u16string InternalUnicodeString(const std::u16string& s);
  void AddCanvasText(const std::u16string& s);
  RawByteString AnsiOf(const std::u16string& s) const;

  // Text layout steps.
  void TrimLine(std::u16string& ls, std::u16string& rs, int LineWidthInPxls);
  void LeftOrJustifiedWrap(const std::u16string& s, bool withNewLine);
  void RightOrCenterWrap(std::u16string s);
  void HandleTabsAndPrint(const std::u16string& leftstring, std::u16string& rightstring, int leftOffset,
                          int rightOffset);
  void LineInternal(int start, int finish, bool doubleline);
  void LineInternal(int aty, int start, int finish, bool doubleline);
  void DrawGraphicInternal(const platform::TBitmap* bmp, const platform::TMetafile* mf, int bLeft, int bWidth,
                           const std::u16string& Legend);
  int WrapText(std::u16string s, int MaxWidth, std::vector<std::u16string>& Lines);

  // Page being recorded.
  std::unique_ptr<platform::TMetafileCanvas> fCanvas;
  std::optional<platform::TMetafile> fCurrentMetaFile;
  RawByteString fCanvasText;
  std::vector<TGDIPageContent> fPages;
  std::vector<std::unique_ptr<THeaderFooter>> fHeaderLines, fFooterLines;
  std::vector<TColRec> fColumns;
  std::vector<TColumnHeader> fColumnHeaderList;
  // What the page canvas has selected, so that a record is written only on a change.
  std::optional<platform::TLogFont> fCanvasFont;
  std::uint32_t fCanvasFontHandle = 0;
  std::optional<std::pair<platform::TColor, int>> fCanvasPen;
  std::uint32_t fCanvasPenHandle = 0;
  std::optional<platform::TColor> fCanvasTextColor;
  bool fCanvasTransparent = false;
  platform::TColor fPenColor = platform::clBlack;

  int fTabCount = 0;
  std::string fCurrentPrinter;
  TPrinterOrientation fOrientation = poPortrait;
  int fDefaultLineWidth = 0;
  int fVirtualPageNum = 0;
  int fLineHeight = 0;
  // The font the cached line height was measured with.
  std::optional<platform::TFont> fLineHeightFont;
  int fLineHeightPpi = 0;
  int fCurrentYPos = 0;
  int fCurrentTextTop = 0;
  int fCurrentTextPage = 0;
  int fHeaderHeight = 0;
  int fHangIndent = 0;
  TTextAlign fAlign = taLeft;
  TBiDiMode fBiDiMode = bdLeftToRight;
  platform::TRect fPageMarginsPx;
  bool fHasPrinterInstalled = false;
  platform::TPoint fPrinterPxPerInch;
  platform::TPoint fPhysicalSizePx;
  platform::TPoint fPhysicalOffsetPx;
  bool fHeaderDone = false;
  int fFooterHeight = 0;
  int fFooterGap = 0;
  bool fInHeaderOrFooter = false;
  bool fColumnHeaderPrinted = false;
  bool fColumnHeaderPrintedAtLeastOnce = false;
  bool fDrawTextAcrossColsDrawingHeader = false;
  bool fColumnsWithBottomGrayLine = false;
  int fColumnsRowLineHeight = 0;
  std::vector<TSavedState> fSaved;
  platform::Array<int, 0, MAXTABS - 1> fTab{};
  platform::TMetafile fMetaFileForPage;
  TGDIPageReferences fBookmarks, fLinks, fOutline;
  // The popup menu (made by EndDoc, refreshed by PopupMenuPopup) and whether it exists.
  std::vector<TGdiPagesMenuItem> fPopupMenu;
  bool fHasPopupMenu = false;
  // The first title drawn (UTF-8), and why the last export failed.
  std::string fFirstTitle, fExportPDFError;
  int fForcedLeftOffset = -1;
  // The last text measured, its font and advances: a line is measured to fit, to place and to
  // draw, with the same text each time.
  std::u16string fMeasuredText;
  platform::TLogFont fMeasuredFont;
  std::vector<std::int32_t> fMeasuredAdvances;
};

// Contrasting text colour for a background: black when R x 2 + G x 3 + B x 2 >= 600, else white.
platform::TColor clAlways(platform::TColor BackgroundColor);

}  // namespace kes
