// Decoding and encoding of picture files (GIF, PNG, JPEG, BMP, TIFF) for the report's picture
// classes, and drawing a decoded picture onto a canvas.
#pragma once
#include <memory>
#include <string>

#include "platform/Graphics.h"

namespace platform {

// File formats in the order of the report's picture types.
enum class TPictureFormat : std::uint8_t { Gif, Png, Jpeg, Bmp, Tiff, Unknown };

// TIFF compressions a picture may be written with (the encoder parameter values 2 to 6).
constexpr int kTiffLzw = 2, kTiffCcitt3 = 3, kTiffCcitt4 = 4, kTiffRle = 5, kTiffNone = 6;

// Decoded pixels of a picture, with the format the bytes were in.
class TPictureImage {
 public:
  TPictureImage();
  ~TPictureImage();
  TPictureImage(const TPictureImage& other);
  TPictureImage& operator=(const TPictureImage& other);

  // Reads picture bytes (format by content); false, and the image emptied, when they are none.
  bool Decode(const std::string& bytes);
  // Takes the pixels of a bitmap (format Bmp).
  void FromBitmap(const TBitmap& bitmap);
  void Clear();
  bool Empty() const;
  int Width() const;
  int Height() const;
  TPictureFormat Format() const { return format_; }
  // Dots per inch stored with the pixels (written by formats that keep it).
  void SetResolution(double dpiX, double dpiY);
  // The picture in `format`: JPEG at `quality` (0-100, < 0 the writer's default); TIFF with
  // `tiffCompression` (kTiffNone, else LZW: the other compressions have no writer here); GIF
  // with the picture's own colours when at most 256 (255 beside transparent pixels), else
  // reduced to 256 by median cut, pixels with alpha below half written transparent.
  // Raises EInvalidGraphic when the picture is empty or the format cannot be written.
  std::string Encode(TPictureFormat format, int quality = -1, int tiffCompression = kTiffLzw) const;
  // Scaled into the box, smoothly.
  void Draw(TCanvas& canvas, const TRect& r) const;

 private:
  std::unique_ptr<QImage> image_;
  TPictureFormat format_ = TPictureFormat::Unknown;
};

}  // namespace platform
