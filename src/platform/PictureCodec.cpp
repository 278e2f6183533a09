// Picture files through Qt's image reader and writer (TIFF through the image-formats plugin);
// GIF is written through giflib, the picture reduced to a palette of at most 256 colours.
#include "platform/PictureCodec.h"

#include <gif_lib.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace platform {

namespace {

// These names serve both directions: FormatOf compares them with what Qt's reader reports, and
// Encode hands them to Qt's writer.
const char* QtName(TPictureFormat f) {
  switch (f) {
    case TPictureFormat::Gif: return "gif";
    case TPictureFormat::Png: return "png";
    case TPictureFormat::Jpeg: return "jpeg";
    case TPictureFormat::Bmp: return "bmp";
    case TPictureFormat::Tiff: return "tiff";
    default: return "";
  }
}

// A picture Qt can read in a format outside these five, such as PPM, yields Unknown; Encode writes
// Unknown as BMP.
TPictureFormat FormatOf(const QByteArray& name) {
  for (TPictureFormat f : {TPictureFormat::Gif, TPictureFormat::Png, TPictureFormat::Jpeg, TPictureFormat::Bmp,
                           TPictureFormat::Tiff})
    if (name == QtName(f)) return f;
  return TPictureFormat::Unknown;
}

// Colours a GIF palette holds (its colour table has 2^n entries, n from 1 to 8).
constexpr int kGifPaletteSize = 256;
// A pixel whose alpha lies below this is written as the transparent palette entry.
constexpr int kGifOpaqueAlpha = 128;

// The write callback of giflib: UserData is the string EncodeGif passes to EGifOpen, so it must
// live until the file is closed. A return value other than the count asked for counts as a write
// error.
int GifWrite(GifFileType* gif, const GifByteType* data, int count) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(count));
  return count;
}

// The picture as palette indices: its own colours when they fit into the palette (one entry kept
// for transparency when a pixel is transparent), else a median-cut reduction to 256 colours.
struct GifPicture {
  // At most 256 entries, so that an index fits into one byte.
  std::vector<GifColorType> palette;
  // One index per pixel, rows top to bottom without padding: the pixel at x, y is at y * width +
  // x.
  std::vector<GifByteType> indices;
  // Index of the transparent entry in the palette, or giflib's constant for none.
  int transparent = NO_TRANSPARENT_COLOR;
};

// Tries the exact palette first by counting distinct colours, and turns to giflib's quantizer only
// when they do not fit.
GifPicture ReduceToPalette(const QImage& source) {
  // In this format each row can be read as QRgb values with plain, not premultiplied, colour
  // channels.
  const QImage img = source.convertToFormat(QImage::Format_ARGB32);
  const int w = img.width(), h = img.height();
  // Widened before multiplying: 50000 by 50000 pixels is 2500000000, beyond a 32-bit int.
  const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  GifPicture out;
  out.indices.resize(n);
  bool hasTransparent = false;
  // Each colour with its palette index, given out in order of first appearance: 0, 1, 2 and so on.
  std::unordered_map<QRgb, int> colours;
  bool exact = true;
  for (int y = 0; y < h && exact; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      if (qAlpha(row[x]) < kGifOpaqueAlpha) {
        hasTransparent = true;
        continue;
      }
      // Alpha is forced to full so that pixels differing only in alpha share an entry: 0xC8102030
      // and 0xFF102030 both become 0xFF102030. The lookup below must build its key the same way.
      const QRgb c = row[x] | 0xFF000000u;
      if (colours.emplace(c, static_cast<int>(colours.size())).second &&
          static_cast<int>(colours.size()) + (hasTransparent ? 1 : 0) > kGifPaletteSize) {
        exact = false;
        break;
      }
    }
  }
  // The check in the loop runs only when a new colour is added. With 256 colours found and the
  // first transparent pixel after them, the total becomes 257 without that check running, so it is
  // repeated here.
  if (exact && static_cast<int>(colours.size()) + (hasTransparent ? 1 : 0) > kGifPaletteSize) exact = false;
  if (exact) {
    out.palette.resize(colours.size());
    // The map iterates in no particular order, so each colour is placed by its stored index.
    for (const auto& [c, i] : colours)
      out.palette[static_cast<std::size_t>(i)] = {static_cast<GifByteType>(qRed(c)), static_cast<GifByteType>(qGreen(c)),
                                                  static_cast<GifByteType>(qBlue(c))};
    // The transparent entry comes after the colours, so their indices stay valid: with 3 colours
    // it gets index 3. Its black is only a filler.
    if (hasTransparent) {
      out.transparent = static_cast<int>(out.palette.size());
      out.palette.push_back({0, 0, 0});
    }
    // The exact case has scanned every pixel, so at() finds each opaque colour.
    for (int y = 0; y < h; ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
      for (int x = 0; x < w; ++x)
        out.indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] =
            static_cast<GifByteType>(qAlpha(row[x]) < kGifOpaqueAlpha ? out.transparent
                                                                       : colours.at(row[x] | 0xFF000000u));
    }
    return out;
  }
  // More colours than the palette holds: median cut over the opaque colours (one entry fewer
  // when a transparent entry is needed).
  std::vector<GifByteType> red(n), green(n), blue(n);
  // The quantizer takes the three channels as separate arrays in the same pixel order as the
  // indices.
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
      red[i] = static_cast<GifByteType>(qRed(row[x]));
      green[i] = static_cast<GifByteType>(qGreen(row[x]));
      blue[i] = static_cast<GifByteType>(qBlue(row[x]));
    }
  }
  int size = hasTransparent ? kGifPaletteSize - 1 : kGifPaletteSize;
  // The quantizer writes into this storage, so it needs its full size before the call.
  out.palette.resize(kGifPaletteSize);
  if (GifQuantizeBuffer(static_cast<unsigned>(w), static_cast<unsigned>(h), &size, red.data(), green.data(),
                        blue.data(), out.indices.data(), out.palette.data()) != GIF_OK)
    throw EInvalidGraphic("The picture cannot be reduced to a GIF palette");
  // The call sets size to the number of entries it really made, which may be lower than asked.
  out.palette.resize(static_cast<std::size_t>(size));
  if (hasTransparent) {
    out.transparent = size;
    out.palette.push_back({0, 0, 0});
    for (int y = 0; y < h; ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
      for (int x = 0; x < w; ++x)
        if (qAlpha(row[x]) < kGifOpaqueAlpha)
          out.indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] =
              static_cast<GifByteType>(out.transparent);
    }
  }
  return out;
}

// A GIF file of the picture: one image, the global colour table padded to a power of two, and a
// graphic control extension naming the transparent entry when there is one (GIF89a).
std::string EncodeGif(const QImage& image) {
  const GifPicture pic = ReduceToPalette(image);
  // The smallest n from 1 to 8 whose 2^n entries hold the palette: 5 colours give 3 bits and 8
  // entries, a single colour still gives 1 bit and 2 entries.
  int bits = 1;
  while ((1 << bits) < static_cast<int>(pic.palette.size())) ++bits;
  std::vector<GifColorType> table(pic.palette);
  // GifMakeMapObject accepts only a power of two as its count, hence the black padding; no pixel
  // refers to it.
  table.resize(static_cast<std::size_t>(1) << bits, GifColorType{0, 0, 0});
  std::string bytes;
  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, GifWrite, &error);
  if (gif == nullptr) throw EInvalidGraphic(std::string("The picture cannot be written as gif: ") + GifErrorString(error));
  ColorMapObject* map = GifMakeMapObject(1 << bits, table.data());
  // Never returns. The error code is read first because closing frees gif.
  auto fail = [&]() {
    const int code = gif->Error;
    GifFreeMapObject(map);
    EGifCloseFile(gif, &error);
    throw EInvalidGraphic(std::string("The picture cannot be written as gif: ") + GifErrorString(code));
  };
  if (map == nullptr) fail();
  // Must precede the screen descriptor, since that call writes the version header.
  EGifSetGifVersion(gif, pic.transparent != NO_TRANSPARENT_COLOR);
  const int w = image.width(), h = image.height();
  // giflib keeps its own copy of the map, so this function still has to free map.
  if (EGifPutScreenDesc(gif, w, h, bits, 0, map) != GIF_OK) fail();
  if (pic.transparent != NO_TRANSPARENT_COLOR) {
    // No delay and no wait for user input. The extension applies to the image that follows, so it
    // has to be written before the image descriptor.
    GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, pic.transparent};
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) != GIF_OK) fail();
  }
  // Not interlaced, and without a local colour table, so the indices refer to the global one.
  if (EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) != GIF_OK) fail();
  // EGifPutLine takes a writable buffer and may alter it, so each row is copied out of the
  // constant picture.
  std::vector<GifPixelType> line(static_cast<std::size_t>(w));
  for (int y = 0; y < h; ++y) {
    std::copy_n(pic.indices.begin() + static_cast<std::ptrdiff_t>(y) * w, w, line.begin());
    if (EGifPutLine(gif, line.data(), w) != GIF_OK) fail();
  }
  GifFreeMapObject(map);
  map = nullptr;
  // Closing writes the trailer and frees gif even on failure, so fail() must not be used here;
  // bytes is complete only after this call.
  if (EGifCloseFile(gif, &error) != GIF_OK)
    throw EInvalidGraphic(std::string("The picture cannot be written as gif: ") + GifErrorString(error));
  return bytes;
}

}  // namespace

// image_ always points to a QImage; an empty picture is a null QImage, not a null pointer, so the
// other methods dereference it unchecked.
TPictureImage::TPictureImage() : image_(std::make_unique<QImage>()) {}
TPictureImage::~TPictureImage() = default;
// The unique_ptr rules out a default copy, so the QImage itself is copied. Its pixels are shared
// by Qt until one side changes them.
TPictureImage::TPictureImage(const TPictureImage& other)
    : image_(std::make_unique<QImage>(*other.image_)), format_(other.format_) {}
TPictureImage& TPictureImage::operator=(const TPictureImage& other) {
  *image_ = *other.image_;
  format_ = other.format_;
  return *this;
}

// Clearing first means a failed read leaves no earlier picture behind.
bool TPictureImage::Decode(const std::string& bytes) {
  Clear();
  QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // Asked before reading, because the reader no longer reports a format once the image has been
  // read.
  const QByteArray name = reader.format();
  QImage img;
  // Takes one image: of an animation or a multi-page file, the first.
  if (!reader.read(&img) || img.isNull()) return false;
  *image_ = std::move(img);
  format_ = FormatOf(name);
  return true;
}

// The deep copy keeps later drawing on the bitmap out of this picture.
void TPictureImage::FromBitmap(const TBitmap& bitmap) {
  *image_ = bitmap.Image().copy();
  format_ = TPictureFormat::Bmp;
}

void TPictureImage::Clear() {
  *image_ = QImage();
  format_ = TPictureFormat::Unknown;
}

bool TPictureImage::Empty() const { return image_->isNull(); }
int TPictureImage::Width() const { return image_->width(); }
int TPictureImage::Height() const { return image_->height(); }

// Qt stores whole dots per metre, and an inch is 0.0254 m: 96 dpi gives 3779.53, rounded to 3780.
// Decode and FromBitmap replace the image, so call this after them.
void TPictureImage::SetResolution(double dpiX, double dpiY) {
  image_->setDotsPerMeterX(static_cast<int>(std::lround(dpiX / 0.0254)));
  image_->setDotsPerMeterY(static_cast<int>(std::lround(dpiY / 0.0254)));
}

std::string TPictureImage::Encode(TPictureFormat format, int quality, int tiffCompression) const {
  if (image_->isNull()) throw EInvalidGraphic("The picture is empty");
  // GIF leaves before Qt's writer is involved; quality and tiffCompression have no effect on it.
  if (format == TPictureFormat::Gif) return EncodeGif(*image_);
  const char* name = QtName(format == TPictureFormat::Unknown ? TPictureFormat::Bmp : format);
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, name);
  // Values above 100 are capped; a negative one leaves the writer's default in place.
  if (format == TPictureFormat::Jpeg && quality >= 0) writer.setQuality(std::min(quality, 100));
  // Qt's TIFF writer knows no compression (0) and LZW (1) only.
  if (format == TPictureFormat::Tiff) writer.setCompression(tiffCompression == kTiffNone ? 0 : 1);
  if (!writer.write(*image_))
    throw EInvalidGraphic("The picture cannot be written as " + std::string(name) + ": " +
                          writer.errorString().toStdString());
  // The size is passed explicitly because image data contains zero bytes.
  return std::string(data.constData(), static_cast<std::size_t>(data.size()));
}

// Does nothing without a picture or a canvas image. The proportions follow the box: 100 by 50
// pixels drawn into 80 by 80 are stretched in height.
void TPictureImage::Draw(TCanvas& canvas, const TRect& r) const {
  if (image_->isNull() || canvas.Image() == nullptr) return;
  QPainter p(canvas.Image());
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(QRectF(r.Left, r.Top, r.Width(), r.Height()), *image_);
}

}  // namespace platform
