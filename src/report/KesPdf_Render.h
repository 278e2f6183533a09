// Replaying a recorded metafile page onto a PDF page: the renderer's own copy of the device
// context (state stack, object table, mapping, world transform, clip boxes, current position),
// the record dispatch, and the private GDI comments by which a metafile carries outline entries,
// bookmarks, links and JPEG files to the PDF.
//
// Coordinates in the state are the metafile's logical units (y downwards); the canvas converts
// them to PDF points with I2X / I2Y.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Metafile.h"
#include "report/KesPdf.h"

namespace kes {

// ---------------------------------------------------------------- GDI comments

// The first byte of a private GDI comment: what the rest of it carries.
enum TPdfGDIComment : std::uint8_t {
  pgcOutline = 0,       // level byte, UTF-8 title
  pgcBookmark = 1,      // UTF-8 name
  pgcLink = 2,          // rectangle (4 x int32 LE: Left, Top, Right, Bottom), UTF-8 name; bordered
  pgcLinkNoBorder = 3,  // as pgcLink, without a border
  pgcJpegDirect = 4,    // rectangle as above, UTF-8 file name of a JPEG image (read only)
};

// Writers used while a report page is recorded; each writes one GDI comment record.
void GDICommentOutline(platform::TMetafileCanvas& MetaHandle, const RawUTF8& aTitle, int aLevel);
void GDICommentBookmark(platform::TMetafileCanvas& MetaHandle, const RawUTF8& aBookmarkName);
void GDICommentLink(platform::TMetafileCanvas& MetaHandle, const RawUTF8& aBookmarkName, const platform::TRect& aRect,
                    bool NoBorder);

// Resolution assumed when no printer is installed.
constexpr int kDefaultPrinterPxPerInch = 300;
// Pixels per inch of the default printer, or 300 x 300 when there is none.
platform::TPoint CurrentPrinterRes();

// ---------------------------------------------------------------- renderer state

// Stock brush colours (stock brushes 0 to 4: white, light grey, grey, dark grey, black) and stock
// pen colours (stock pens 6 and 7: white, black), as COLORREF 0x00BBGGRR.
constexpr std::array<std::uint32_t, 5> STOCKBRUSHCOLOR = {0xFFFFFF, 0xAAAAAA, 0x808080, 0x666666, 0x000000};
constexpr std::array<std::uint32_t, 2> STOCKPENCOLOR = {0xFFFFFF, 0x000000};

// A font as the renderer keeps it (logical units): orientation in whole degrees, the font's
// ascent and descent, and its cell (height less internal leading).
struct TFontSpec {
  std::int16_t angle = 0;
  std::int16_t ascent = 0;
  std::int16_t descent = 0;
  std::int16_t cell = 0;
};

enum class TPdfEnumObjectKind : std::uint8_t { Free = 0, Pen = 1, Brush = 2, Font = 6 };

// One entry of the metafile's object table.
struct TPdfEnumObject {
  TPdfEnumObjectKind kind = TPdfEnumObjectKind::Free;
  std::uint32_t PenColor = 0;
  std::int32_t PenStyle = 0;
  float PenWidth = 0;
  TFontSpec FontSpec;
  platform::TLogFont LogFont;
  // The text metrics' pitch-and-family byte (bit 0 set: variable pitch).
  std::uint8_t PitchAndFamily = 1;
  std::uint32_t BrushColor = 0;
  bool BrushNull = false;
  std::int32_t BrushStyle = 0;
};

struct TPdfEnumStatePen {
  bool null = false;
  std::uint32_t color = 0;
  std::int32_t style = 0;
  float width = 0;
};

struct TPdfEnumStateBrush {
  bool null = true;
  std::uint32_t color = 0;
  std::int32_t style = 0;
};

struct TPdfEnumStateFont {
  std::uint32_t color = 0;  // text colour
  std::uint32_t align = 0;  // TA_* flags
  std::uint32_t BkMode = platform::OPAQUE;
  std::uint32_t BkColor = 0xFFFFFF;
  TFontSpec spec;
  platform::TLogFont LogFont;
  std::uint8_t PitchAndFamily = 1;
};

// One level of the device-context state.
struct TPdfEnumState {
  platform::TPoint Position;  // current position
  bool Moved = false;         // a move to Position has been written
  TPdfSize WinSize, ViewSize;  // extents
  platform::TPoint WinOrg, ViewOrg;
  platform::TXForm WorldTransform;
  TPdfBox MetaRgn, ClipRgn;
  bool ClipRgnNull = true;
  std::int32_t MappingMode = 1;     // MM_TEXT
  std::int32_t PolyFillMode = 1;    // ALTERNATE
  std::int32_t StretchBltMode = 3;  // COLORONCOLOR
  std::int32_t ArcDirection = 1;    // AD_COUNTERCLOCKWISE
  TPdfEnumStatePen pen;
  TPdfEnumStateBrush brush;
  TPdfEnumStateFont font;
};

// Farthest logical coordinate the renderer converts; coordinates beyond are kept at it.
constexpr int kMaxLogicalCoord = 1 << 30;
// The rectangle with Left <= Right and Top <= Bottom, every coordinate kept within
// kMaxLogicalCoord.
platform::TRect NormalizeRect(const platform::TRect& R);

// Product of two transforms, A applied first.
platform::TXForm CombineTransform(const platform::TXForm& A, const platform::TXForm& B);
// CurrRect narrowed to ClpRect: unchanged when ClpRect has zero width and height; otherwise
// left/top raised to ClpRect's, width/height cut at ClpRect's right/bottom, never below 0.
TPdfBox IntersectClipRect(const TPdfBox& ClpRect, const TPdfBox& CurrRect);

// The enumeration context of one rendered page.
class TPdfEnum {
 public:
  explicit TPdfEnum(TPdfCanvas& ACanvas);

  // Handles one record; raises platform::EMetafileError for a record the state cannot take (a
  // save beyond the stack, a restore with nothing saved, a field outside the record).
  void EnumEMFFunc(const platform::TEmfRecord& R);

  TPdfEnumState& DCur() { return DC[static_cast<std::size_t>(nDC)]; }
  const TPdfEnumState& DCur() const { return DC[static_cast<std::size_t>(nDC)]; }

  // Last values written to the content stream (-1 unknown).
  std::int32_t fStrokeColor = -1, fFillColor = -1, fPenStyle = -1;
  float fPenWidth = -1;
  bool fInLined = false;
  platform::TXForm fInitTransformMatrix;
  TPdfBox fInitMetaRgn;
  TPdfCanvas& Canvas;
  std::vector<TPdfEnumObject> obj;
  std::int32_t nDC = 0;
  std::array<TPdfEnumState, platform::kMetafileStateDepth> DC;

  // Recomputes the canvas mapping from the current state, after combining a new world transform
  // in the given MWT_* mode when NewMatrix is given.
  void ScaleMatrix(const platform::TXForm* NewMatrix, std::uint32_t Mode);
  // The current clip: the clip region when one is set, else the meta region.
  TPdfBox GetClipRect() const;
  void InitMetaRgn(const platform::TRect& Bounds);
  // A logical rectangle (right and bottom exclusive) converted to PDF points and normalized.
  TPdfRect RectOf(const platform::TRect& R) const;
  TPdfBox BoxOf(const platform::TRect& R) const;

  // Writing the colours, pen and brush.
  void SetFillColor(std::uint32_t Color);
  void SetStrokeColor(std::uint32_t Color);
  void NeedPen();
  void NeedBrushAndPen();
  // Paints the shape just outlined with the pen and brush selected (nothing inside a path
  // bracket); EvenOdd fills by the even-odd rule.
  void FlushPenBrush(bool EvenOdd = false);
  void FlushLine();
  void SelectObjectFromIndex(std::uint32_t Index);
  void CreateFont(const platform::TEmfRecord& R);
  void HandleComment(std::uint8_t Kind, const std::uint8_t* P, std::size_t Len);

  // Text output of EXTTEXTOUTA / EXTTEXTOUTW.
  void TextOut(const platform::TEmfRecord& R);

 private:
  void SaveDC(const platform::TEmfRecord& R);
  void RestoreDC(const platform::TEmfRecord& R);
  // "S" with a pen, else "n": the path so far is painted or dropped.
  void StrokeOrEndPath();
  void CloseOff();
  void MoveToCurrent();
  void PolyPoints(const platform::TEmfRecord& R, bool Small, std::vector<platform::TPoint>& Pts) const;
  void PolyPoly(const platform::TEmfRecord& R, bool Small, bool Polygons);
  void PolyDraw(const platform::TEmfRecord& R, bool Small);
  void Gradient(const platform::TEmfRecord& R);
  void DrawBitmap(const platform::TEmfRecord& R, std::uint32_t Type);
  void DrawJpegDirect(const platform::TRect& R, const RawUTF8& FileName);
  void DrawLine(float x1, float y1, float x2, float y2, float Width, std::uint32_t Color);

  // The characters and advances of the text record being written, kept for the next one.
  std::u16string fText;
  std::vector<std::int32_t> fDx;
};

}  // namespace kes
