// The report's graphics binding: antialiased metafile drawing through the platform player, and
// pictures that keep their loaded bytes.
#include "report/KesGdiPlus.h"

#include <filesystem>

#include "platform/Files.h"

namespace kes {

// Plays metafiles into bitmaps through one shared binding, and loads, converts and saves pictures.
// Drawing goes from DrawEmfGdip, which takes the lock and makes the binding a full one, to the
// platform player. A picture holds a decoded image beside the bytes it came from. Saving prefers
// those bytes and encodes the image otherwise, except for JPEG pictures, which are encoded on each
// save.
std::unique_ptr<TGDIPlus> Gdip;

namespace {

// Recursive because DrawEmfGdip holds the lock while ExpectGDIPlusFull takes it again; a plain
// mutex would deadlock there.
std::recursive_mutex& GdipCS() {
  static std::recursive_mutex cs;
  return cs;
}

struct GdipGuard {
  GdipGuard() { GdipLock(); }
  ~GdipGuard() { GdipUnlock(); }
};

// A bare cast, so both enumerations must keep their formats in the same order.
platform::TPictureFormat FormatOf(TGDIPPictureType t) { return static_cast<platform::TPictureFormat>(t); }

void WriteAll(TStream& Stream, const std::string& bytes) {
  if (!bytes.empty() && Stream.Write(bytes.data(), static_cast<ptrdiff_t>(bytes.size())) !=
                            static_cast<ptrdiff_t>(bytes.size()))
    throw platform::EInvalidGraphic("The picture could not be written to its stream");
}

}  // namespace

void GdipLock() { GdipCS().lock(); }
void GdipUnlock() { GdipCS().unlock(); }

void TGDIPlus::DrawAntiAliased(const platform::TMetafile& Source, platform::TBitmap& Dest, platform::TRect R,
                               TSmoothingMode, TTextRenderingHint) {
  R.Right -= 1;
  R.Bottom -= 1;
  platform::PlayMetafile(Source, Dest, R, platform::TPlayOptions{false});
}

void TGDIPlusFull::DrawAntiAliased(const platform::TMetafile& Source, platform::TBitmap& Dest, platform::TRect R,
                                   TSmoothingMode aSmoothing, TTextRenderingHint aTextRendering) {
  // Either argument is enough: smNone with the default trhClearTypeGridFit still plays smoothly.
  const bool smooth = aSmoothing == smAntiAlias || aSmoothing == smHighQuality ||
                      aTextRendering == trhAntiAlias || aTextRendering == trhAntiAliasGridFit ||
                      aTextRendering == trhClearTypeGridFit;
  platform::PlayMetafile(Source, Dest, R, platform::TPlayOptions{smooth});
}

void ExpectGDIPlusFull(bool ForceInternalAntiAliased, bool ForceInternalAntiAliasedFontFallBack) {
  GdipGuard lock;
  // Replacing a base binding destroys it, so a pointer taken from Gdip earlier must not outlive
  // this call.
  if (Gdip && dynamic_cast<TGDIPlusFull*>(Gdip.get()) == nullptr) Gdip.reset();
  if (!Gdip) Gdip = std::make_unique<TGDIPlusFull>();
  auto& full = static_cast<TGDIPlusFull&>(*Gdip);
  full.ForceInternalConvertToEmfPlus = ForceInternalAntiAliased;
  full.ForceUseDrawString = ForceInternalAntiAliasedFontFallBack;
}

void DrawEmfGdip(platform::TBitmap& aHDC, const platform::TMetafile& Source, const platform::TRect& R,
                 bool ForceInternalAntiAliased, bool ForceInternalAntiAliasedFontFallBack) {
  // Held across both calls, so no other thread using the lock can swap the binding between set-up
  // and drawing.
  GdipGuard lock;
  ExpectGDIPlusFull(ForceInternalAntiAliased, ForceInternalAntiAliasedFontFallBack);
  Gdip->DrawAntiAliased(Source, aHDC, R, smAntiAlias, trhClearTypeGridFit);
}

// ---- pictures ---------------------------------------------------------------------------------

void TKesPicture::ImageSet() {
  // Must run after fImage changes, since size and content flag are cached copies.
  fWidth = fImage.Width();
  fHeight = fImage.Height();
  fHasContent = fWidth != 0 && fHeight != 0;
}

void TKesPicture::Clear() {
  fImage.Clear();
  fLoaded.clear();
  fAssignedFromBitmap = false;
  fHasContent = false;
  fWidth = fHeight = 0;
}

void TKesPicture::LoadFromStream(TStream& Stream) {
  Clear();
  std::string bytes;
  char buf[65536];
  ptrdiff_t n;
  while ((n = Stream.Read(buf, sizeof buf)) > 0) bytes.append(buf, static_cast<std::size_t>(n));
  if (!fImage.Decode(bytes)) return;
  fLoaded = std::move(bytes);
  ImageSet();
  // SaveToStream tests fLoaded before fHasContent, so a decoded picture with a zero side must drop
  // its bytes too.
  if (!fHasContent) Clear();
}

void TKesPicture::LoadFromFile(const std::string& FileName) {
  std::error_code ec;
  // The error_code form makes a failed lookup answer false instead of throwing.
  if (!std::filesystem::is_regular_file(FileName, ec)) {
    Clear();
    return;
  }
  TRawByteStringStream s(platform::ReadAllBytes(FileName));
  LoadFromStream(s);
}

TGDIPPictureType TKesPicture::GetImageFormat() const {
  const auto f = fImage.Format();
  return f == platform::TPictureFormat::Unknown || fAssignedFromBitmap ? gptBMP : static_cast<TGDIPPictureType>(f);
}

void TKesPicture::SaveToStream(TStream& Stream) const {
  // The loaded bytes win over SaveFormat: a TPngImage loaded from a GIF writes GIF.
  if (!fLoaded.empty() && !fAssignedFromBitmap) {
    WriteAll(Stream, fLoaded);
    return;
  }
  if (!fHasContent) return;
  WriteAll(Stream, fImage.Encode(FormatOf(SaveFormat()), 80));
}

void TJpegImage::SaveToStream(TStream& Stream) const {
  if (Empty()) return;
  // SaveAs is non-const only for its resolution step, which the default of 0 skips, so this object
  // stays unchanged.
  const_cast<TJpegImage*>(this)->SaveAs(Stream, gptJPG, CompressionQuality);
}

void TKesPicture::SaveAs(TStream& Stream, TGDIPPictureType Format, int CompressionQuality, int IfBitmapSetResolution) {
  if (IfBitmapSetResolution != 0 && fAssignedFromBitmap) BitmapSetResolution(IfBitmapSetResolution);
  int tiff = platform::kTiffLzw;
  // CompressionQuality doubles as the TIFF compression; the default 80 lies outside 2..6 and so
  // gives LZW.
  if (Format == gptTIF && CompressionQuality >= platform::kTiffLzw && CompressionQuality <= platform::kTiffNone)
    tiff = CompressionQuality;
  WriteAll(Stream, fImage.Encode(FormatOf(Format), Format == gptJPG ? CompressionQuality : -1, tiff));
}

void TKesPicture::Assign(const TKesPicture& Source) {
  if (&Source == this) return;
  // Only the contents are copied; the target's class still decides its SaveFormat.
  fImage = Source.fImage;
  fLoaded = Source.fLoaded;
  fAssignedFromBitmap = Source.fAssignedFromBitmap;
  ImageSet();
}

void TKesPicture::Assign(const platform::TBitmap& Source) {
  Clear();
  fImage.FromBitmap(Source);
  // Set after Clear, which resets it.
  fAssignedFromBitmap = true;
  ImageSet();
}

void TKesPicture::Draw(platform::TCanvas& Canvas, const platform::TRect& Rect) const {
  if (fHasContent) fImage.Draw(Canvas, Rect);
}

// Leaves fLoaded alone, so a loaded picture saved from its bytes keeps its old resolution.
void TKesPicture::BitmapSetResolution(double DPI) { fImage.SetResolution(DPI, DPI); }

}  // namespace kes
