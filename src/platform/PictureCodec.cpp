// Picture files through Qt's image reader and writer (TIFF through the image-formats plugin).
#include "platform/PictureCodec.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <cmath>

namespace platform {

namespace {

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

TPictureFormat FormatOf(const QByteArray& name) {
  for (TPictureFormat f : {TPictureFormat::Gif, TPictureFormat::Png, TPictureFormat::Jpeg, TPictureFormat::Bmp,
                           TPictureFormat::Tiff})
    if (name == QtName(f)) return f;
  return TPictureFormat::Unknown;
}

}  // namespace

TPictureImage::TPictureImage() : image_(std::make_unique<QImage>()) {}
TPictureImage::~TPictureImage() = default;
TPictureImage::TPictureImage(const TPictureImage& other)
    : image_(std::make_unique<QImage>(*other.image_)), format_(other.format_) {}
TPictureImage& TPictureImage::operator=(const TPictureImage& other) {
  *image_ = *other.image_;
  format_ = other.format_;
  return *this;
}

bool TPictureImage::Decode(const std::string& bytes) {
  Clear();
  QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const QByteArray name = reader.format();
  QImage img;
  if (!reader.read(&img) || img.isNull()) return false;
  *image_ = std::move(img);
  format_ = FormatOf(name);
  return true;
}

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

void TPictureImage::SetResolution(double dpiX, double dpiY) {
  image_->setDotsPerMeterX(static_cast<int>(std::lround(dpiX / 0.0254)));
  image_->setDotsPerMeterY(static_cast<int>(std::lround(dpiY / 0.0254)));
}

std::string TPictureImage::Encode(TPictureFormat format, int quality, int tiffCompression) const {
  if (image_->isNull()) throw EInvalidGraphic("The picture is empty");
  const char* name = QtName(format == TPictureFormat::Unknown ? TPictureFormat::Bmp : format);
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, name);
  if (format == TPictureFormat::Jpeg && quality >= 0) writer.setQuality(std::min(quality, 100));
  // Qt's TIFF writer knows no compression (0) and LZW (1) only.
  if (format == TPictureFormat::Tiff) writer.setCompression(tiffCompression == kTiffNone ? 0 : 1);
  if (!writer.write(*image_))
    throw EInvalidGraphic("The picture cannot be written as " + std::string(name) + ": " +
                          writer.errorString().toStdString());
  return std::string(data.constData(), static_cast<std::size_t>(data.size()));
}

void TPictureImage::Draw(TCanvas& canvas, const TRect& r) const {
  if (image_->isNull() || canvas.Image() == nullptr) return;
  QPainter p(canvas.Image());
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(QRectF(r.Left, r.Top, r.Width(), r.Height()), *image_);
}

}  // namespace platform
