// Enhanced metafiles as bytes of the public EMF format: record types, the bounds-checked record
// reader, the recording canvas with its measuring calls, and the player onto a QPainter.
//
// Conventions: every value is little-endian; a record is Type (u32 at 0), Size (u32 at 4, a
// multiple of 4, header included), then its fields at the offsets noted beside each writer and
// reader below ([MS-EMF] section 2.3). Coordinates are device pixels, y downwards; colours are
// COLORREF values 0x00BBGGRR (platform::TColor).
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Errors.h"
#include "platform/Graphics.h"

class QPainter;
class QRectF;

namespace platform {

// Record types ([MS-EMF] 2.1.1 RecordType enumeration).
namespace emr {
constexpr std::uint32_t HEADER = 1;
constexpr std::uint32_t POLYBEZIER = 2;
constexpr std::uint32_t POLYGON = 3;
constexpr std::uint32_t POLYLINE = 4;
constexpr std::uint32_t SETWINDOWEXTEX = 9;
constexpr std::uint32_t SETWINDOWORGEX = 10;
constexpr std::uint32_t SETVIEWPORTEXTEX = 11;
constexpr std::uint32_t SETVIEWPORTORGEX = 12;
constexpr std::uint32_t EOF_ = 14;
constexpr std::uint32_t SETBKMODE = 18;
constexpr std::uint32_t SETTEXTALIGN = 22;
constexpr std::uint32_t SETTEXTCOLOR = 24;
constexpr std::uint32_t SETBKCOLOR = 25;
constexpr std::uint32_t OFFSETCLIPRGN = 26;
constexpr std::uint32_t MOVETOEX = 27;
constexpr std::uint32_t EXCLUDECLIPRECT = 29;
constexpr std::uint32_t INTERSECTCLIPRECT = 30;
constexpr std::uint32_t SAVEDC = 33;
constexpr std::uint32_t RESTOREDC = 34;
constexpr std::uint32_t SETWORLDTRANSFORM = 35;
constexpr std::uint32_t MODIFYWORLDTRANSFORM = 36;
constexpr std::uint32_t SELECTOBJECT = 37;
constexpr std::uint32_t CREATEPEN = 38;
constexpr std::uint32_t CREATEBRUSHINDIRECT = 39;
constexpr std::uint32_t DELETEOBJECT = 40;
constexpr std::uint32_t SELECTPALETTE = 48;
constexpr std::uint32_t CREATEPALETTE = 49;
constexpr std::uint32_t ELLIPSE = 42;
constexpr std::uint32_t RECTANGLE = 43;
constexpr std::uint32_t ROUNDRECT = 44;
constexpr std::uint32_t LINETO = 54;
constexpr std::uint32_t BEGINPATH = 59;
constexpr std::uint32_t ENDPATH = 60;
constexpr std::uint32_t CLOSEFIGURE = 61;
constexpr std::uint32_t FILLPATH = 62;
constexpr std::uint32_t STROKEANDFILLPATH = 63;
constexpr std::uint32_t STROKEPATH = 64;
constexpr std::uint32_t SELECTCLIPPATH = 67;
constexpr std::uint32_t ABORTPATH = 68;
constexpr std::uint32_t GDICOMMENT = 70;
constexpr std::uint32_t EXTSELECTCLIPRGN = 75;
constexpr std::uint32_t BITBLT = 76;
constexpr std::uint32_t STRETCHBLT = 77;
constexpr std::uint32_t STRETCHDIBITS = 81;
constexpr std::uint32_t EXTCREATEFONTINDIRECTW = 82;
constexpr std::uint32_t CREATEMONOBRUSH = 93;
constexpr std::uint32_t CREATEDIBPATTERNBRUSHPT = 94;
constexpr std::uint32_t EXTCREATEPEN = 95;
constexpr std::uint32_t EXTTEXTOUTW = 84;
constexpr std::uint32_t POLYBEZIER16 = 85;
constexpr std::uint32_t POLYGON16 = 86;
constexpr std::uint32_t POLYLINE16 = 87;
// Records that players read but the recording canvas never writes.
constexpr std::uint32_t POLYBEZIERTO = 5, POLYLINETO = 6, POLYPOLYLINE = 7, POLYPOLYGON = 8, SETBRUSHORGEX = 13,
                        SETPIXELV = 15, SETMAPMODE = 17, SETPOLYFILLMODE = 19, SETROP2 = 20, SETSTRETCHBLTMODE = 21,
                        SETMETARGN = 28, ANGLEARC = 41, ARC = 45, CHORD = 46, PIE = 47, RESIZEPALETTE = 52,
                        ARCTO = 55, POLYDRAW = 56, SETARCDIRECTION = 57, SETMITERLIMIT = 58, FILLRGN = 71,
                        EXTTEXTOUTA = 83, POLYBEZIERTO16 = 88, POLYLINETO16 = 89, POLYPOLYLINE16 = 90,
                        POLYPOLYGON16 = 91, POLYDRAW16 = 92, SETICMMODE = 98, SMALLTEXTOUT = 108, SETLAYOUT = 115,
                        TRANSPARENTBLT = 116, GRADIENTFILL = 118;
}  // namespace emr

// The header's RecordSignature: the bytes " EMF" read as a little-endian u32 ([MS-EMF] 2.2.9).
constexpr std::uint32_t kEmfSignature = 0x464D4520;
// The header's Version field: 0x00010000 ([MS-EMF] 2.2.9).
constexpr std::uint32_t kEmfVersion = 0x00010000;
// Stock objects are selected by index ENHMETA_STOCK_OBJECT | n ([MS-EMF] 2.1.31 StockObject).
constexpr std::uint32_t kStockObject = 0x80000000u;
constexpr std::uint32_t WHITE_BRUSH = kStockObject | 0;
constexpr std::uint32_t BLACK_BRUSH = kStockObject | 4;
constexpr std::uint32_t NULL_BRUSH = kStockObject | 5;
constexpr std::uint32_t WHITE_PEN = kStockObject | 6;
constexpr std::uint32_t BLACK_PEN = kStockObject | 7;
constexpr std::uint32_t NULL_PEN = kStockObject | 8;
// Pen styles of LogPen ([MS-EMF] 2.2.19, PenStyle enumeration of [MS-WMF] 2.1.1.23).
constexpr std::uint32_t PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4,
                        PS_NULL = 5;
// Brush styles of LogBrush ([MS-WMF] 2.1.1.4).
constexpr std::uint32_t BS_SOLID = 0, BS_NULL = 1;
// Background modes ([MS-EMF] 2.1.4).
constexpr std::uint32_t TRANSPARENT = 1, OPAQUE = 2;
// Text alignment bits ([MS-WMF] 2.1.2.3 TextAlignmentMode): vertical TOP 0, BOTTOM 8, BASELINE
// 24; horizontal LEFT 0, RIGHT 2, CENTER 6; UPDATECP 1.
constexpr std::uint32_t TA_TOP = 0, TA_UPDATECP = 1, TA_RIGHT = 2, TA_CENTER = 6, TA_BOTTOM = 8,
                        TA_BASELINE = 24;
// ExtTextOut options ([MS-EMF] 2.1.11): OPAQUE 2, CLIPPED 4, GLYPH_INDEX 16.
constexpr std::uint32_t ETO_OPAQUE = 2, ETO_CLIPPED = 4, ETO_GLYPH_INDEX = 16;
// Raster operation PATCOPY ([MS-WMF] 2.1.1.31), used by FillRect as a pattern blit.
constexpr std::uint32_t PATCOPY = 0x00F00021;
// MODIFYWORLDTRANSFORM modes ([MS-EMF] 2.1.24): identity 1, left multiply 2, right 3, set 4.
constexpr std::uint32_t MWT_IDENTITY = 1, MWT_LEFTMULTIPLY = 2, MWT_RIGHTMULTIPLY = 3, MWT_SET = 4;

// Largest metafile the reader takes (a report page is a few hundred kilobytes at most).
constexpr std::size_t kMaxMetafileBytes = 256u << 20;
// Largest object table a header may ask for (the header's Handles field is 16 bits).
constexpr std::uint32_t kMaxMetafileHandles = 0xFFFF;
// Depth of a player's state stack: the starting state and 31 saved ones. A deeper save ends the
// replay with an error.
constexpr int kMetafileStateDepth = 32;

// A metafile that cannot be read: the message says which record and why.
class EMetafileError : public Exception {
 public:
  explicit EMetafileError(const std::string& message) : Exception(message) {}
};

// The affine transform of an XFORM ([MS-EMF] 2.2.28): x' = M11 x + M21 y + Dx, y' = M12 x + M22 y + Dy.
struct TXForm {
  float M11 = 1, M12 = 0, M21 = 0, M22 = 1, Dx = 0, Dy = 0;
  friend bool operator==(const TXForm&, const TXForm&) = default;
};

// A logical font as EMR_EXTCREATEFONTINDIRECTW carries it (LogFont, [MS-EMF] 2.2.13).
// Height < 0 is the em height in pixels, > 0 the cell height; Escapement in tenths of a degree.
struct TLogFont {
  std::int32_t Height = 0;
  std::int32_t Width = 0;
  std::int32_t Escapement = 0;
  std::int32_t Orientation = 0;
  std::int32_t Weight = 400;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
  std::uint8_t CharSet = 0;
  std::string FaceName = "Arial";  // UTF-8 here, UTF-16 in the record (32 units at most)
  friend bool operator==(const TLogFont&, const TLogFont&) = default;
};

// One record of a metafile: a view into the metafile's bytes; every read is checked against the
// record's own size and raises EMetafileError outside it.
class TEmfRecord {
 public:
  TEmfRecord(const std::uint8_t* data, std::uint32_t size, std::size_t offset)
      : data_(data), size_(size), offset_(offset) {}
  std::uint32_t Type() const { return U32(0); }
  std::uint32_t Size() const { return size_; }
  // Where the record starts in the metafile.
  std::size_t Offset() const { return offset_; }
  const std::uint8_t* Data() const { return data_; }
  // Inline: the renderer reads every field of every record through here.
  std::uint32_t U32(std::size_t at) const {
    if (at > size_ || size_ - at < 4) TooShort();
    const std::uint8_t* p = data_ + at;
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
  }
  std::int32_t I32(std::size_t at) const { return static_cast<std::int32_t>(U32(at)); }
  std::int16_t I16(std::size_t at) const;
  std::uint16_t U16(std::size_t at) const { return static_cast<std::uint16_t>(I16(at)); }
  std::uint8_t U8(std::size_t at) const;
  float F32(std::size_t at) const;
  TRect Rect(std::size_t at) const { return {I32(at), I32(at + 4), I32(at + 8), I32(at + 12)}; }
  TPoint Point(std::size_t at) const { return {I32(at), I32(at + 4)}; }
  TXForm XForm(std::size_t at) const;
  TLogFont LogFont(std::size_t at) const;
  // `count` elements of `width` bytes at `at`, all inside the record (else EMetafileError).
  void Need(std::size_t at, std::size_t count, std::size_t width) const;
  // The UTF-16 text of EXTTEXTOUTW: `chars` units at record offset `at`.
  std::u16string Utf16(std::size_t at, std::size_t chars) const;

 private:
  // Raises EMetafileError: a field reaches past the record's end.
  [[noreturn]] void TooShort() const;

  const std::uint8_t* data_;
  std::uint32_t size_;
  std::size_t offset_;
};

// Walks the records of a metafile. The first record must be EMR_HEADER with the " EMF" signature;
// a record whose size is below 8, not a multiple of 4 or reaches past the end raises
// EMetafileError; EMR_EOF ends the walk (bytes after it are ignored), as does the end of the bytes.
class TEmfReader {
 public:
  TEmfReader(const std::uint8_t* data, std::size_t size);
  explicit TEmfReader(const std::vector<std::uint8_t>& bytes) : TEmfReader(bytes.data(), bytes.size()) {}
  // The next record, or nothing after EMR_EOF or at the end.
  std::optional<TEmfRecord> Next();
  // Header fields ([MS-EMF] 2.2.9): Bounds at 8, Frame (0.01 mm) at 24, Handles at 56,
  // Device size in pixels at 72, in millimetres at 80.
  TRect Bounds() const { return bounds_; }
  TRect Frame() const { return frame_; }
  std::uint32_t Handles() const { return handles_; }
  TPoint DevicePixels() const { return device_; }
  TPoint DeviceMillimeters() const { return millimeters_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  bool done_ = false;
  TRect bounds_, frame_;
  std::uint32_t handles_ = 0;
  TPoint device_, millimeters_;
};

// A recorded page: the EMF bytes, complete with header and EMR_EOF.
struct TMetafile {
  std::vector<std::uint8_t> Bytes;
  bool Empty() const { return Bytes.empty(); }
  // Width and height in pixels from the header's inclusive bounds (0 when empty or unreadable).
  int Width() const;
  int Height() const;
  // Writes the bytes as an .emf file (WriteAllBytes); EFCreateError on failure.
  void SaveToFile(const std::string& path) const;
  // Reads an .emf file; EFOpenError when missing, EMetafileError when it holds no metafile.
  void LoadFromFile(const std::string& path);
};

// Text metrics of a logical font at the recording resolution, in pixels, as GDI answers
// GetTextMetrics: Height = Ascent + Descent.
struct TTextMetrics {
  int Height = 0;
  int Ascent = 0;
  int Descent = 0;
  int ExternalLeading = 0;
  int AveCharWidth = 0;
  int MaxCharWidth = 0;
};

// Records drawing calls as EMF records. Objects (pens, brushes, fonts) get table indexes from 1;
// a deleted object's index is reused. Finish() writes EMR_EOF and fills the header's counts.
class TMetafileCanvas {
 public:
  // A page of `width` x `height` pixels at `dpi` pixels per inch.
  TMetafileCanvas(int width, int height, int dpi = 96);

  // Object creation answers the table index; Select takes it or a stock object.
  std::uint32_t CreatePen(std::uint32_t style, int width, TColor color);
  std::uint32_t CreateBrush(std::uint32_t style, TColor color);
  std::uint32_t CreateFont(const TLogFont& font);
  void SelectObject(std::uint32_t index);
  void DeleteObject(std::uint32_t index);

  void SetTextAlign(std::uint32_t align);
  void SetBkMode(std::uint32_t mode);
  void SetTextColor(TColor color);
  void SetBkColor(TColor color);
  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  void Rectangle(const TRect& r);
  void Ellipse(const TRect& r);
  void Polyline(const std::vector<TPoint>& points);
  void Polygon(const std::vector<TPoint>& points);
  // The box filled with `color`, recorded as a solid brush and a PATCOPY pattern blit (BITBLT
  // without a source bitmap), the brush deleted afterwards.
  void FillRect(const TRect& r, TColor color);
  // Text at (x, y) in the selected font, each character advancing by its `dx` entry (same length
  // as the text's UTF-16 units; empty: the font's own advances are recorded). rclBounds is the
  // text box, never wider than the advances' sum.
  void ExtTextOut(int x, int y, std::uint32_t options, const TRect* clip, const std::u16string& text,
                  std::vector<std::int32_t> dx = {});
  // A 32-bit top-down picture of width x height (BGRA rows) stretched into `dest`.
  void StretchDIBits(const TRect& dest, int width, int height, const std::vector<std::uint32_t>& pixels);
  void SaveDC();
  void RestoreDC(int relative = -1);
  void IntersectClipRect(const TRect& r);
  void SetWorldTransform(const TXForm& x);
  void ModifyWorldTransform(const TXForm& x, std::uint32_t mode);
  void BeginPath();
  void EndPath();
  void CloseFigure();
  void StrokePath();
  void FillPath();
  void StrokeAndFillPath();
  // A GDI comment of free bytes (the PDF writer reads outline, bookmark and link comments).
  void Comment(const std::string& data);
  // Records another metafile's drawing into `dest`, its bounds stretched onto the box and its
  // drawing clipped to it, so its lines and texts stay lines and texts: a world transform maps
  // its coordinates, its objects take free slots of this canvas's table (deleted afterwards
  // when it left them), and the canvas's state is saved before and restored after. Its own
  // world transforms are taken relative to the box; a restore past its own saves is left out.
  // Raises EMetafileError, writing nothing, for a malformed metafile.
  void PlayMetafile(const TMetafile& mf, const TRect& dest);

  // Measuring with the selected font (or `font`): metrics, advances per UTF-16 unit, the sum of
  // the advances, and how many leading units fit into `maxWidth`.
  TTextMetrics TextMetrics() const;
  std::vector<std::int32_t> CharAdvances(const std::u16string& text) const;
  int TextExtent(const std::u16string& text) const;
  int FitCount(const std::u16string& text, int maxWidth) const;
  // Advances with `extra` pixels spread over the spaces (justification); the sum grows by `extra`.
  std::vector<std::int32_t> JustifiedAdvances(const std::u16string& text, int extra) const;
  const TLogFont& SelectedFont() const { return font_; }

  // Ends the recording (EMR_EOF, header counts) and hands the metafile over; the canvas is then
  // empty and records no more.
  TMetafile Finish();

 private:
  std::uint32_t NewHandle();
  void Begin(std::uint32_t type);
  void Put32(std::uint32_t v);
  void PutI(std::int32_t v) { Put32(static_cast<std::uint32_t>(v)); }
  void PutF(float v);
  void PutRect(const TRect& r);
  void End();
  void PolyRecord(std::uint32_t type, const std::vector<TPoint>& points);
  // Appends a record of another metafile as it is.
  void CopyRecord(const TEmfRecord& r);

  std::vector<std::uint8_t> bytes_;
  std::size_t start_ = 0;  // where the record being written starts
  std::uint32_t records_ = 0;
  std::vector<bool> used_;  // table slots in use; slot 0 is the metafile itself
  std::vector<std::optional<TLogFont>> fonts_;  // per slot, the font created there, if a font
  TLogFont font_;  // the selected font
  bool finished_ = false;
};

// Measuring of a logical font at 96 pixels per inch (the same fonts the player draws with).
TTextMetrics MeasureFont(const TLogFont& font);
std::vector<std::int32_t> MeasureAdvances(const TLogFont& font, const std::u16string& text);

// The device-independent bitmap of a bitmap record (BITMAPINFOHEADER at record offset offBmi,
// the bits at offBits; 24 or 32 bits per pixel, uncompressed): its part `src` (clamped to the
// picture), turned upside down when `flip`, copied into `out`. False, `out` unchanged, for any
// other form or an empty part; EMetafileError when the offsets lie outside the record.
bool DibToBitmap(const TEmfRecord& r, std::uint32_t offBmi, std::uint32_t cbBmi, std::uint32_t offBits,
                 std::uint32_t cbBits, const TRect& src, bool flip, TBitmap& out);

// How a metafile is played.
struct TPlayOptions {
  bool Antialiased = true;
};

// Replays the metafile onto `painter`, its header bounds mapped onto `dest`. The painter's state
// is restored afterwards. Raises EMetafileError for a malformed metafile (size, signature, a
// handle outside the table, a state stack deeper than kMetafileStateDepth); what was drawn before
// the bad record stays.
void PlayMetafile(const TMetafile& mf, QPainter& painter, const QRectF& dest, const TPlayOptions& options = {});
// Replays onto the whole of a bitmap (the preview's page picture).
void PlayMetafile(const TMetafile& mf, TBitmap& bitmap, const TRect& dest, const TPlayOptions& options = {});

}  // namespace platform
