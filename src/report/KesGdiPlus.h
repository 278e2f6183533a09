// The graphics binding of the report: the shared binding `Gdip`, picture classes that load and
// save GIF, PNG, JPEG, BMP and TIFF keeping their loaded bytes, and `DrawEmfGdip`, which draws a
// page metafile antialiased. On this system the binding is the platform layer's own metafile
// player and picture codec; nothing is loaded at run time, so the binding always exists.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Graphics.h"
#include "platform/Metafile.h"
#include "platform/PictureCodec.h"
#include "textlib/KesLZ.h"

namespace kes {

// Smoothing modes and text rendering hints, with the published GDI+ values.
enum TSmoothingMode : int { smDefault = 0, smHighSpeed = 1, smHighQuality = 2, smNone = 3, smAntiAlias = 4 };
enum TTextRenderingHint : int {
  trhDefault = 0,
  trhSingleBitPerPixelGridFit = 1,
  trhSingleBitPerPixel = 2,
  trhAntiAliasGridFit = 3,
  trhAntiAlias = 4,
  trhClearTypeGridFit = 5
};

// The base binding: plays a metafile the plain way (no antialiasing).
class TGDIPlus {
 public:
  TGDIPlus() = default;
  virtual ~TGDIPlus() = default;
  TGDIPlus(const TGDIPlus&) = delete;
  TGDIPlus& operator=(const TGDIPlus&) = delete;
  // Whether the binding can draw: always, the player being part of the program.
  bool Exists() const { return true; }
  // Plays Source into R of Dest: here R's right and bottom are reduced by 1 and the records are
  // replayed without antialiasing. Raises platform::EMetafileError for a malformed metafile.
  virtual void DrawAntiAliased(const platform::TMetafile& Source, platform::TBitmap& Dest, platform::TRect R,
                               TSmoothingMode aSmoothing = smAntiAlias,
                               TTextRenderingHint aTextRendering = trhClearTypeGridFit);
};

// The full binding: antialiased drawing when the smoothing mode asks for it.
class TGDIPlusFull : public TGDIPlus {
 public:
  void DrawAntiAliased(const platform::TMetafile& Source, platform::TBitmap& Dest, platform::TRect R,
                       TSmoothingMode aSmoothing = smAntiAlias,
                       TTextRenderingHint aTextRendering = trhClearTypeGridFit) override;
  // Always our own record converter (there is no other here); kept as a setting of the binding.
  bool ForceInternalConvertToEmfPlus = false;
  // Text above U+05FF laid out as a string; the player draws every text at its recorded advances.
  bool ForceUseDrawString = false;
  bool NativeConvertToEmfPlus() const { return false; }
};

// The one shared binding and its lock (re-entrant for the calling thread).
extern std::unique_ptr<TGDIPlus> Gdip;
void GdipLock();
void GdipUnlock();

// Makes `Gdip` a full binding (replacing a base one) and sets its two flags.
void ExpectGDIPlusFull(bool ForceInternalAntiAliased, bool ForceInternalAntiAliasedFontFallBack);
// Draws a page metafile antialiased into R of the picture (the preview passes True and False).
void DrawEmfGdip(platform::TBitmap& aHDC, const platform::TMetafile& Source, const platform::TRect& R,
                 bool ForceInternalAntiAliased = true, bool ForceInternalAntiAliasedFontFallBack = false);

// Picture file types, in the order of the encoders.
enum TGDIPPictureType { gptGIF, gptPNG, gptJPG, gptBMP, gptTIF };

// A picture that keeps the bytes it was loaded from: saved unchanged, it writes them back as they
// were; assigned from a bitmap, it is encoded.
class TKesPicture {
 public:
  virtual ~TKesPicture() = default;
  // Loads the rest of the stream; an unreadable picture leaves the picture empty.
  void LoadFromStream(TStream& Stream);
  // Loads a file when it exists (else the picture is emptied).
  void LoadFromFile(const std::string& FileName);
  virtual void SaveToStream(TStream& Stream) const;
  // Encodes into Stream in Format: JPEG with CompressionQuality when >= 0, TIFF with the
  // compression CompressionQuality when 2..6 (else LZW); a non-zero IfBitmapSetResolution sets the
  // dots per inch of a picture assigned from a bitmap first. EInvalidGraphic when empty.
  void SaveAs(TStream& Stream, TGDIPPictureType Format, int CompressionQuality = 80,
              int IfBitmapSetResolution = 0);
  void Assign(const TKesPicture& Source);
  void Assign(const platform::TBitmap& Source);
  void Draw(platform::TCanvas& Canvas, const platform::TRect& Rect) const;
  // The format of the loaded bytes (gptBMP when unknown or assigned from a bitmap).
  TGDIPPictureType GetImageFormat() const;
  void BitmapSetResolution(double DPI);
  void Clear();
  int Width() const { return fWidth; }
  int Height() const { return fHeight; }
  bool Empty() const { return !fHasContent; }
  // The bytes the picture was loaded from (empty after Assign from a bitmap).
  const std::string& LoadedBytes() const { return fLoaded; }
  bool AssignedFromBitmap() const { return fAssignedFromBitmap; }

 protected:
  // The format SaveToStream encodes in when there are no loaded bytes to write.
  virtual TGDIPPictureType SaveFormat() const { return GetImageFormat(); }

 private:
  void ImageSet();
  bool fHasContent = false;
  int fHeight = 0;
  int fWidth = 0;
  platform::TPictureImage fImage;
  std::string fLoaded;
  bool fAssignedFromBitmap = false;
};

class TPngImage : public TKesPicture {
 protected:
  TGDIPPictureType SaveFormat() const override { return gptPNG; }
};
class TGifImage : public TKesPicture {
 protected:
  TGDIPPictureType SaveFormat() const override { return gptGIF; }
};
class TTiffImage : public TKesPicture {
 protected:
  TGDIPPictureType SaveFormat() const override { return gptTIF; }
};
class TJpegImage : public TKesPicture {
 public:
  int CompressionQuality = 80;
  void SaveToStream(TStream& Stream) const override;

 protected:
  TGDIPPictureType SaveFormat() const override { return gptJPG; }
};

}  // namespace kes
