// Colours, pens, brushes, fonts, the drawing canvas over a 32-bit picture, and bitmaps.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Errors.h"

class QImage;

namespace platform {

// A colour as Windows keeps it: 0x00BBGGRR, red in the low byte. Values with the high byte 0xFF
// name a system colour (clBtnFace ...), resolved by ColorToRGB before any pixel is touched.
using TColor = std::uint32_t;

constexpr TColor RGB(int r, int g, int b) {
  return static_cast<TColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

// What a pixel read outside the picture answers (-1 as a 32-bit value).
constexpr TColor CLR_INVALID = 0xFFFFFFFFu;

constexpr TColor clBlack = RGB(0, 0, 0);
constexpr TColor clMaroon = RGB(128, 0, 0);
constexpr TColor clGreen = RGB(0, 128, 0);
constexpr TColor clOlive = RGB(128, 128, 0);
constexpr TColor clNavy = RGB(0, 0, 128);
constexpr TColor clPurple = RGB(128, 0, 128);
constexpr TColor clTeal = RGB(0, 128, 128);
constexpr TColor clGray = RGB(128, 128, 128);
constexpr TColor clSilver = RGB(192, 192, 192);
constexpr TColor clRed = RGB(255, 0, 0);
constexpr TColor clLime = RGB(0, 255, 0);
constexpr TColor clYellow = RGB(255, 255, 0);
constexpr TColor clBlue = RGB(0, 0, 255);
constexpr TColor clFuchsia = RGB(255, 0, 255);
constexpr TColor clAqua = RGB(0, 255, 255);
constexpr TColor clWhite = RGB(255, 255, 255);
// The fill colour the remnant tool paints and then searches for (0xF0CAA6).
constexpr TColor clSkyBlue = RGB(166, 202, 240);

// System colours: the high byte 0xFF marks one, the low byte is its index.
constexpr TColor clSystemColor = 0xFF000000u;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clInfoBk = clSystemColor | 24;

// The plain RGB value of a colour: system colours resolve to this system's look, others pass.
TColor ColorToRGB(TColor color);

// A pixel position; y grows downwards on screen.
struct TPoint {
  int X = 0;
  int Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

// A box of pixels; Right and Bottom lie just outside it, as for every GDI box.
struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

// Font styles as a set: Font.Style = fsBold | fsUnderline.
enum class TFontStyles : unsigned { None = 0, Bold = 1, Italic = 2, Underline = 4, StrikeOut = 8 };
constexpr TFontStyles operator|(TFontStyles a, TFontStyles b) {
  return static_cast<TFontStyles>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr TFontStyles operator&(TFontStyles a, TFontStyles b) {
  return static_cast<TFontStyles>(static_cast<unsigned>(a) & static_cast<unsigned>(b));
}
constexpr TFontStyles operator-(TFontStyles a, TFontStyles b) {
  return static_cast<TFontStyles>(static_cast<unsigned>(a) & ~static_cast<unsigned>(b));
}
inline TFontStyles& operator|=(TFontStyles& a, TFontStyles b) { return a = a | b; }
// True when every style of `flag` is in `set` (the set's "in").
constexpr bool Contains(TFontStyles set, TFontStyles flag) { return (set & flag) == flag; }
constexpr TFontStyles fsBold = TFontStyles::Bold;
constexpr TFontStyles fsItalic = TFontStyles::Italic;
constexpr TFontStyles fsUnderline = TFontStyles::Underline;
constexpr TFontStyles fsStrikeOut = TFontStyles::StrikeOut;

// A text font. Size is in points at 96 pixels per inch (8 points are 11 pixels of em height).
// Windows face names map onto the installed metric-compatible faces (Arial -> Liberation Sans).
struct TFont {
  std::string Name = "MS Sans Serif";
  int Size = 8;
  TColor Color = clWindowText;
  TFontStyles Style = TFontStyles::None;
  // Em height in pixels for Size.
  int PixelHeight() const;
  friend bool operator==(const TFont&, const TFont&) = default;
};

enum TPenStyle : std::uint8_t { psSolid, psDash, psDot, psDashDot, psClear };

// How pen (and shape interior) pixels combine with the picture, on the 24 RGB bits:
// copy: pen; xor: picture xor pen; not-xor: not (picture xor pen). Xor and not-xor drawn twice
// give the picture back exactly.
enum TPenMode : std::uint8_t { pmCopy, pmNotXor, pmXor };

struct TPen {
  TColor Color = clBlack;
  int Width = 1;
  TPenStyle Style = psSolid;
  TPenMode Mode = pmCopy;
  friend bool operator==(const TPen&, const TPen&) = default;
};

enum TBrushStyle : std::uint8_t { bsSolid, bsClear };

struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = bsSolid;
  friend bool operator==(const TBrush&, const TBrush&) = default;
};

// Border: fill outwards until the given colour; surface: fill the connected area of that colour.
enum TFillStyle : std::uint8_t { fsSurface, fsBorder };

// A picture that cannot be read or written (missing file, unknown or damaged format).
class EInvalidGraphic : public Exception {
 public:
  explicit EInvalidGraphic(const std::string& message) : Exception(message) {}
};

class TBitmap;

// One text of a run of labels (TCanvas::TextOuts): its cell's top-left corner, the text, its
// colour and the colour of its cell.
struct TTextLabel {
  int X = 0, Y = 0;
  std::string Text;
  TColor Color = clBlack;
  TColor Background = clWhite;
};

// One straight stroke of a line call: its end pixels and the pen it was drawn with.
struct TStroke {
  TPoint From, To;
  TPen Pen;
};

// Drawing on a 32-bit picture the way GDI draws: no antialiasing; a line leaves out its last
// pixel; boxes exclude their right and bottom edges; arcs run counter-clockwise as seen on
// screen. Pixel coordinates outside the picture are clipped, never an error.
class TCanvas {
 public:
  // Draws on `image` (owned elsewhere, 32-bit RGB); a null image makes every call a no-op.
  explicit TCanvas(QImage* image = nullptr);
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  TPen Pen;
  TBrush Brush;
  TFont Font;
  // Called after every drawing call, so a control showing the picture can repaint.
  std::function<void()> OnChange;
  // When set, told of every straight stroke the line calls draw (LineTo, Polyline, PolyPolyline,
  // a box's outline edges, an arc's pixel path step by step), before it is drawn; for measuring a
  // picture against its bare strokes.
  std::function<void(const TStroke&)> OnStroke;

  // The picture drawn on; points elsewhere when the owner replaces it. A bitmap's picture is
  // asked for with its pixels made.
  void SetImage(QImage* image) { image_ = image; }
  QImage* Image() const;

  void MoveTo(int x, int y);
  // A line from the pen position to (x, y) without its last pixel; the pen moves to (x, y).
  void LineTo(int x, int y);
  TPoint PenPos() const { return penPos_; }

  // Outline with the pen on the box (Right/Bottom excluded), inside filled with the brush.
  void Rectangle(int x1, int y1, int x2, int y2);
  void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
  // The box filled with the brush; the pen and the pen mode take no part.
  void FillRect(const TRect& r);
  // The ellipse inscribed in the box, outlined with the pen and filled with the brush.
  void Ellipse(int x1, int y1, int x2, int y2);
  void Ellipse(const TRect& r) { Ellipse(r.Left, r.Top, r.Right, r.Bottom); }
  // The part of the box's ellipse from its radial through (x3, y3) counter-clockwise to the
  // radial through (x4, y4); equal radials give the whole ellipse.
  void Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
  // Closed outline through the points, inside (alternate rule) filled with the brush.
  void Polygon(const std::vector<TPoint>& points);
  // Connected lines through the points, the last point left out; the pen position is unchanged.
  void Polyline(const std::vector<TPoint>& points) { Polyline(points.data(), points.size()); }
  void Polyline(const TPoint* points, std::size_t count);
  // Polyline for each run of counts[i] consecutive points in turn; the pen position is unchanged.
  // Counts beyond the points given end the drawing there.
  void PolyPolyline(const std::vector<TPoint>& points, const std::vector<int>& counts);
  // Fills with the brush colour from (x, y): in fsBorder mode up to pixels of `color`, in
  // fsSurface mode over the connected pixels of `color` (4-connected in both).
  void FloodFill(int x, int y, TColor color, TFillStyle style);
  // Every pixel of colour `from` inside the box (Right/Bottom excluded) turns to `to`.
  void ReplaceColor(const TRect& r, TColor from, TColor to);

  // Pixel access: a read outside the picture answers CLR_INVALID, a write there is ignored.
  class PixelRef {
   public:
    PixelRef(TCanvas& canvas, int x, int y) : canvas_(canvas), x_(x), y_(y) {}
    operator TColor() const { return canvas_.GetPixel(x_, y_); }
    PixelRef& operator=(TColor color) {
      canvas_.SetPixel(x_, y_, color);
      return *this;
    }
    PixelRef& operator=(const PixelRef& other) { return *this = static_cast<TColor>(other); }

   private:
    TCanvas& canvas_;
    int x_, y_;
  };
  PixelRef Pixels(int x, int y) { return PixelRef(*this, x, y); }
  TColor Pixels(int x, int y) const { return GetPixel(x, y); }
  TColor GetPixel(int x, int y) const;
  void SetPixel(int x, int y, TColor color);

  // Text with its cell's top-left corner at (x, y) in the font's colour; a solid brush first
  // fills the text's cell. The pen position moves to the end of the text.
  void TextOut(int x, int y, const std::string& text);
  // Text at (x, y) clipped to the box; a solid brush first fills the box.
  void TextRect(const TRect& r, int x, int y, const std::string& text);
  // The labels in the canvas's font, each drawn as TextOut draws it with the font in its Color
  // and a solid brush of its Background, one after the other. Afterwards the font colour, the
  // brush and the pen position are as the last TextOut leaves them.
  void TextOuts(const std::vector<TTextLabel>& labels);
  int TextWidth(const std::string& text) const;
  int TextHeight(const std::string& text) const;

  // The bitmap with its top-left at (x, y); a Transparent bitmap leaves its transparent colour out.
  void Draw(int x, int y, const TBitmap& bitmap);
  // The bitmap scaled onto the box.
  void StretchDraw(const TRect& r, const TBitmap& bitmap);
  // The `source` box of another canvas (or this one) copied, scaled if need be, onto `dest`.
  void CopyRect(const TRect& dest, const TCanvas& canvas, const TRect& source);

  // Size of the picture in pixels (0 without one).
  int Width() const;
  int Height() const;

  // The class library locks a canvas against other threads while it is in use; the program runs
  // on one thread, so a lock only counts (the print command locks the view's canvas).
  void Lock() { ++lockCount_; }
  void Unlock() {
    if (lockCount_ > 0) --lockCount_;
  }
  int LockCount() const { return lockCount_; }

 private:
  friend class TBitmap;
  void Changed();
  // The picture to draw on, made 32-bit RGB with its owed pixels made; null when there is none.
  QImage* Target();
  // A box with Right/Bottom excluded about to be written pixel for pixel: where it covers the
  // whole picture, pixels still owed need not be made first.
  void Covering(int x1, int y1, int x2, int y2);
  QImage* image_;
  // The bitmap this canvas belongs to (null for a picture owned elsewhere).
  const TBitmap* owner_ = nullptr;
  TPoint penPos_;
  int lockCount_ = 0;
};

// An off-screen picture with its canvas; 32-bit RGB. A new bitmap is 0 x 0; growing it keeps
// the old pixels and paints the new area white. A picture that is all white after a size
// change owes its pixels: they are written when first read or drawn on, and not at all when
// the first drawing fills the whole picture (a window's picture sized twice before it is shown
// and then cleared by its first repaint is written once). A bitmap can also owe a whole
// painting (PaintLater): its size is known at once, its pixels are painted when first needed.
struct PixelBlock;
struct LatePainting;

class TBitmap {
  std::unique_ptr<QImage> image_;
  std::unique_ptr<TCanvas> canvas_;
  // The memory of a large picture's pixels, mapped by the bitmap itself (see SetSize); shared
  // with the picture, which keeps it as long as the picture or a copy of it lives.
  std::shared_ptr<PixelBlock> block_;
  // Set while the pixels are all white but not yet written (image_ holds the size and memory).
  mutable bool owed_ = false;
  // The transparent colour set, if any.
  std::optional<TColor> fixedTransparent_;
  // Set while the pixels are owed to a painting (image_ is then empty); shared with the bitmaps
  // assigned from this one, so that the painting runs once for all of them.
  mutable std::shared_ptr<LatePainting> late_;
  // Writes the owed pixels: the painting owed, or white.
  void PayPixels() const;
  void PayPainting() const;
  friend class TCanvas;

 public:
  TBitmap();
  TBitmap(int width, int height);
  ~TBitmap();
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  // Draws on this bitmap; always the same canvas for the bitmap's life.
  TCanvas* const Canvas;
  // Draw leaves out the pixels of TransparentColor() when set.
  bool Transparent = false;

  int Width() const;
  int Height() const;
  void SetWidth(int width) { SetSize(width, Height()); }
  void SetHeight(int height) { SetSize(Width(), height); }
  // A large picture's pixels live in memory of the bitmap's own, taken in whole 2 MB pages, and
  // a size change that fits in that memory keeps it (a window's picture follows the window).
  void SetSize(int width, int height);
  // The colour Draw leaves out when Transparent: the one set by SetTransparentColor, else the
  // bottom-left pixel.
  TColor TransparentColor() const;
  void SetTransparentColor(TColor color) { fixedTransparent_ = color; }
  // Copies another bitmap's pixels, size and transparency. The pixels are shared until either
  // bitmap is drawn on; a painting the other bitmap still owes is shared too, not run.
  void Assign(const TBitmap& other);
  // Gives the bitmap the size width x height at once and leaves its pixels to `paint`, which is
  // called with a new, empty bitmap when the pixels are first needed (shown, read, drawn on,
  // converted, saved; not for the size) and must paint a picture of exactly that size there.
  // The pixels are the painting's; Transparent stays this bitmap's own. An exception from the
  // painting reaches the caller that needed the pixels and leaves the painting owed. A size of 0
  // empties the bitmap and drops the painting.
  void PaintLater(int width, int height, std::function<void(TBitmap&)> paint);

  // Reads a BMP or PNG file (by content, whatever its extension). A missing file raises
  // EFOpenError, one that is no readable picture EInvalidGraphic; the bitmap is then unchanged.
  void LoadFromFile(const std::string& path);
  // Writes BMP, or PNG when the extension is ".png" (any case), replacing the file safely
  // (WriteAllBytes); EFCreateError on failure or for an empty bitmap, the old file kept.
  void SaveToFile(const std::string& path) const;

  // Pixel formats in bits per pixel: 1, 4 and 8 keep palette indices (4 is stored as 8), 24 and
  // 32 colours; 0 for an empty bitmap. Drawing on the canvas needs 24 or 32 bits per pixel.
  int PixelBits() const;
  // Converts the pixels: to 1, 4 or 8 bits the colours become palette indices (a new palette
  // of up to 2 or 256 colours, padded with black to its full size); to 24 or 32 bits colours.
  void SetPixelBits(int bits);
  // The palette of a 1- or 8-bit bitmap, empty for the others.
  std::vector<TColor> Palette() const;
  // Replaces the palette of a 1- or 8-bit bitmap (no-op for the others).
  void SetPalette(const std::vector<TColor>& colors);
  // Stored bytes of row y (0 is the top row), BytesPerLine() of them: 32-bit rows rounded up to
  // a multiple of 4 bytes. nullptr outside the picture.
  const std::uint8_t* ScanLine(int y) const;
  int BytesPerLine() const;
  // Row y as red, green, blue bytes per pixel (3 x Width() bytes into dest).
  void RgbLine(int y, std::uint8_t* dest) const;
  // Row y of a 1- or 8-bit bitmap as one palette index byte per pixel (Width() bytes into dest).
  void IndexLine(int y, std::uint8_t* dest) const;

  // The pixels, for the controls that show them.
  QImage& Image() {
    PayPixels();
    return *image_;
  }
  const QImage& Image() const {
    PayPixels();
    return *image_;
  }
};

}  // namespace platform
