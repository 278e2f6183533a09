// Bitmap pixel formats, palettes and row access for the writers that store pixels (the PDF
// images).
#include <QImage>

#include <algorithm>

#include "platform/Graphics.h"

namespace platform {

namespace {

// Palette sizes of the indexed formats.
constexpr int kMonoColors = 2, kIndexedColors = 256;

// TColor keeps red in its low byte while QRgb keeps it above green and blue, so the channels go
// through by name. TColor 0x0000FF, pure red, becomes QRgb 0xFFFF0000, qRgb setting the alpha to
// opaque.
TColor FromQRgb(QRgb c) { return RGB(qRed(c), qGreen(c), qBlue(c)); }
QRgb ToQRgb(TColor c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

}  // namespace

int TBitmap::PixelBits() const {
  // The format is the painting's.
  PayPainting();
  // A null image has an invalid format, which the switch would count as 32 bits.
  if (image_->isNull()) return 0;
  switch (image_->format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: return 1;
    case QImage::Format_Indexed8: return 8;
    case QImage::Format_RGB888:
    case QImage::Format_BGR888: return 24;
    default: return 32;
  }
}

// A request for 4 bits is stored as 8-bit indexed, so PixelBits answers 8 afterwards; a depth not
// listed becomes 32.
void TBitmap::SetPixelBits(int bits) {
  PayPixels();
  if (image_->isNull() || bits == PixelBits()) return;
  QImage next;
  switch (bits) {
    case 1: next = image_->convertToFormat(QImage::Format_Mono, Qt::ThresholdDither | Qt::AvoidDither); break;
    case 4:
    case 8: next = image_->convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither); break;
    case 24: next = image_->convertToFormat(QImage::Format_RGB888); break;
    default: next = image_->convertToFormat(QImage::Format_RGB32);
  }
  // The converted table can be shorter than the depth allows. A picture of 3 colours gets 253
  // black entries, so that each possible index has a colour.
  if (next.format() == QImage::Format_Mono || next.format() == QImage::Format_Indexed8) {
    QVector<QRgb> table = next.colorTable();
    const int full = next.format() == QImage::Format_Mono ? kMonoColors : kIndexedColors;
    while (table.size() < full) table.push_back(qRgb(0, 0, 0));
    next.setColorTable(table);
  }
  *image_ = std::move(next);
}

std::vector<TColor> TBitmap::Palette() const {
  std::vector<TColor> r;
  if (PixelBits() == 1 || PixelBits() == 8)
    for (const QRgb c : image_->colorTable()) r.push_back(FromQRgb(c));
  return r;
}

// Only the table changes: the pixels keep their indices and so take on the new colours.
void TBitmap::SetPalette(const std::vector<TColor>& colors) {
  if (PixelBits() != 1 && PixelBits() != 8) return;
  QVector<QRgb> table;
  for (const TColor c : colors) table.push_back(ToQRgb(c));
  image_->setColorTable(table);
}

// Answers the row as stored, in the image's own format. The pointer goes into the image, so it
// lasts only until that is changed or replaced.
const std::uint8_t* TBitmap::ScanLine(int y) const {
  PayPixels();
  if (y < 0 || y >= Height()) return nullptr;
  return image_->constScanLine(y);
}

int TBitmap::BytesPerLine() const {
  PayPainting();
  return image_->isNull() ? 0 : static_cast<int>(image_->bytesPerLine());
}

void TBitmap::RgbLine(int y, std::uint8_t* dest) const {
  PayPixels();
  if (y < 0 || y >= Height()) return;
  const int w = Width();
  if (image_->format() == QImage::Format_RGB888) {
    // Copies 3 * w bytes rather than the whole stored row, which may end in padding.
    std::copy_n(image_->constScanLine(y), 3 * w, dest);
    return;
  }
  // Both formats hold one QRgb per pixel; the alpha is dropped, not blended.
  if (image_->format() == QImage::Format_RGB32 || image_->format() == QImage::Format_ARGB32) {
    const auto* row = reinterpret_cast<const QRgb*>(image_->constScanLine(y));
    for (int x = 0; x < w; ++x) {
      *dest++ = static_cast<std::uint8_t>(qRed(row[x]));
      *dest++ = static_cast<std::uint8_t>(qGreen(row[x]));
      *dest++ = static_cast<std::uint8_t>(qBlue(row[x]));
    }
    return;
  }
  // The slow way for the other formats: pixel() looks up palette colours itself.
  for (int x = 0; x < w; ++x) {
    const QRgb c = image_->pixel(x, y);
    *dest++ = static_cast<std::uint8_t>(qRed(c));
    *dest++ = static_cast<std::uint8_t>(qGreen(c));
    *dest++ = static_cast<std::uint8_t>(qBlue(c));
  }
}

void TBitmap::IndexLine(int y, std::uint8_t* dest) const {
  PayPixels();
  if (y < 0 || y >= Height()) return;
  const int w = Width();
  const std::uint8_t* row = image_->constScanLine(y);
  if (image_->format() == QImage::Format_Indexed8) {
    std::copy_n(row, w, dest);
    return;
  }
  // One-bit rows pack eight pixels to a byte, and pixelIndex unpacks them in the format's bit
  // order into one byte each.
  for (int x = 0; x < w; ++x) dest[x] = static_cast<std::uint8_t>(image_->pixelIndex(x, y));
}

}  // namespace platform
