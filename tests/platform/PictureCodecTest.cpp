// Picture files written by the codec and read back by readers nobody here wrote: Qt's GIF
// reader for the pixels, giflib's own for the palette.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "platform/PictureCodec.h"

namespace platform {
namespace {

// PNG loses neither colour nor alpha, so any difference found later comes from the GIF step. The
// string is built with an explicit length because PNG data contains zero bytes.
std::string PngOf(const QImage& img) {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  img.save(&buffer, "PNG");
  return std::string(data.constData(), static_cast<std::size_t>(data.size()));
}

// Asks the function for the colour of each pixel. All of them must be set, as a new QImage starts
// with undefined contents; ARGB32 keeps the alpha that the transparent cases need.
QImage Picture(int w, int h, const std::function<QRgb(int, int)>& pixel) {
  QImage img(w, h, QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, pixel(x, y));
  return img;
}

// The defaults describe a file without a global table and without transparency. The marker is -1
// because 0 is a valid table entry.
struct GifRead {
  int colours = 0;       // entries of the colour table
  int transparent = -1;  // the transparent entry, -1 for none
};

// The input callback giflib calls, with the string and the position reached in it as user data. It
// hands over what is left when less than n remains: at position 90 of 100 bytes, a request for 20
// gives 10 and the next gives 0. The position cannot pass the size, so the subtraction does not
// wrap.
int ReadBytes(GifFileType* gif, GifByteType* out, int n) {
  auto* in = static_cast<std::pair<const std::string*, std::size_t>*>(gif->UserData);
  const int take = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(n), in->first->size() - in->second));
  std::memcpy(out, in->first->data() + in->second, static_cast<std::size_t>(take));
  in->second += static_cast<std::size_t>(take);
  return take;
}

// giflib reads the whole file; a file it refuses fails the test.
GifRead Slurp(const std::string& bytes) {
  // Holds a pointer to the caller's string, and giflib keeps a pointer to this pair, so both have
  // to live until the file is closed.
  std::pair<const std::string*, std::size_t> in{&bytes, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&in, ReadBytes, &error);
  GifRead r;
  // Without a handle there is nothing to read or close, so the defaults go back to the caller.
  if (gif == nullptr) {
    ADD_FAILURE() << "giflib does not open the file: " << GifErrorString(error);
    return r;
  }
  // A failed read is reported but does not return, so the handle is still closed below.
  if (DGifSlurp(gif) != GIF_OK) ADD_FAILURE() << "giflib does not read the file: " << GifErrorString(gif->Error);
  EXPECT_EQ(gif->ImageCount, 1);
  const ColorMapObject* map = gif->SColorMap;
  if (map != nullptr) r.colours = map->ColorCount;
  GraphicsControlBlock gcb;
  // The control block belongs to an image, so the image count is tested before asking for the
  // first one's.
  if (gif->ImageCount > 0 && DGifSavedExtensionToGCB(gif, 0, &gcb) == GIF_OK) r.transparent = gcb.TransparentColor;
  DGifCloseFile(gif, &error);
  return r;
}

// Each picture goes through PNG into the codec and out as GIF. giflib then judges the structure,
// and Qt the pixels, which are compared with the original picture.
TEST(EncodeGif, ReadsBackAsThePictureReducedToItsPalette) {
  struct Case {
    const char* caption;
    QImage picture;
    int maxDifference;      // per channel; 0 where the palette holds every colour
    double meanDifference;  // per channel and pixel
    bool transparentPixels;
  };
  // The case of 256 colours gives each of its 16 by 16 pixels a different one, filling the table
  // exactly. In the last case one entry has to serve transparency, leaving at most 255 for
  // colours.
  const Case cases[] = {
      {"one pixel", Picture(1, 1, [](int, int) { return qRgb(10, 200, 30); }), 0, 0, false},
      {"four colours in quarters",
       Picture(33, 17, [](int x, int y) {
         return x < 16 ? (y < 8 ? qRgb(255, 0, 0) : qRgb(0, 0, 255)) : (y < 8 ? qRgb(0, 128, 0) : qRgb(250, 250, 250));
       }),
       0, 0, false},
      {"exactly 256 colours", Picture(16, 16, [](int x, int y) { return qRgb(x * 16, y * 16, (x * 16 + y) % 256); }), 0,
       0, false},
      {"transparent pixels beside three colours",
       Picture(20, 10,
               [](int x, int y) {
                 // Every fifth pixel along a row is clear, so transparent and opaque pixels sit
                 // side by side in all three colour bands.
                 if ((x + y) % 5 == 0) return qRgba(0, 0, 0, 0);
                 return x < 7 ? qRgb(1, 2, 3) : x < 14 ? qRgb(200, 100, 50) : qRgb(0, 255, 255);
               }),
       0, 0, true},
      // Smooth gradients of thousands of colours: median cut keeps the pixels near their colours.
      {"more colours than the palette",
       Picture(64, 64, [](int x, int y) { return qRgb(x * 4, y * 4, 128); }), 40, 6, false},
      {"more colours and transparency",
       Picture(64, 64, [](int x, int y) { return y < 4 ? qRgba(0, 0, 0, 0) : qRgb(x * 4, y * 4, (x + y) * 2); }), 64,
       8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    TPictureImage p;
    ASSERT_TRUE(p.Decode(PngOf(c.picture)));
    const std::string gif = p.Encode(TPictureFormat::Gif);
    ASSERT_GE(gif.size(), 6u);
    const GifRead g = Slurp(gif);
    // Transparency needs the graphic control extension of GIF89a.
    EXPECT_EQ(gif.substr(0, 6), c.transparentPixels ? "GIF89a" : "GIF87a");
    EXPECT_LE(g.colours, 256);
    EXPECT_EQ(g.transparent >= 0, c.transparentPixels);

    QImage back;
    ASSERT_TRUE(back.loadFromData(reinterpret_cast<const uchar*>(gif.data()), static_cast<int>(gif.size()), "GIF"));
    ASSERT_EQ(back.size(), c.picture.size());
    back = back.convertToFormat(QImage::Format_ARGB32);
    int worst = 0;
    double sum = 0;
    int counted = 0;
    for (int y = 0; y < back.height(); ++y)
      for (int x = 0; x < back.width(); ++x) {
        const QRgb want = c.picture.pixel(x, y), got = back.pixel(x, y);
        // A clear pixel is compared by its alpha alone, since its colour is not visible, and it is
        // left out of the mean.
        if (qAlpha(want) == 0) {
          EXPECT_EQ(qAlpha(got), 0) << x << "," << y;
          continue;
        }
        ASSERT_EQ(qAlpha(got), 255) << x << "," << y;
        const int dr = std::abs(qRed(want) - qRed(got)), dg = std::abs(qGreen(want) - qGreen(got)),
                  db = std::abs(qBlue(want) - qBlue(got));
        // Tracks the largest difference in a single channel beside the sum over all channels.
        // Differences of 3, 0 and 6 in one pixel give a worst of 6 and a mean of 9 / 3 = 3.
        worst = std::max({worst, dr, dg, db});
        sum += dr + dg + db;
        counted += 3;
      }
    EXPECT_LE(worst, c.maxDifference);
    // The guard avoids dividing by zero when no opaque pixel was compared.
    EXPECT_LE(counted ? sum / counted : 0, c.meanDifference);
    // A decoded GIF is a GIF again.
    TPictureImage q;
    ASSERT_TRUE(q.Decode(gif));
    EXPECT_EQ(q.Format(), TPictureFormat::Gif);
  }
}

// A picture into which nothing was decoded has no pixels to write; the encoder must throw rather
// than return an empty or headerless string.
TEST(EncodeGif, EmptyPictureIsRefused) {
  TPictureImage p;
  EXPECT_THROW(p.Encode(TPictureFormat::Gif), EInvalidGraphic);
}

}  // namespace
}  // namespace platform
