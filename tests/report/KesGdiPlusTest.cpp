// The report's graphics binding: antialiased page drawing and pictures that keep their bytes.
#include <gtest/gtest.h>

#include <QImage>

#include "report/KesGdiPlus.h"

using namespace kes;
using platform::TBitmap;
using platform::TMetafile;
using platform::TMetafileCanvas;
using platform::TRect;

namespace {

// The slope matters: a slanted edge crosses pixels partway, so antialiasing has to leave
// intermediate greys along it, where a horizontal or vertical line could land on whole pixels and
// show none.
TMetafile SlantedLine() {
  TMetafileCanvas c(60, 60);
  c.SelectObject(c.CreatePen(platform::PS_SOLID, 2, platform::clBlack));
  c.MoveTo(0, 5);
  c.LineTo(59, 40);
  return c.Finish();
}

// Tells antialiased drawing from plain drawing. Both bounds are exclusive and keep a margin from
// pure black (0) and pure white (255), so only blended edge pixels count.
int GreyPixels(const TBitmap& b) {
  int n = 0;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      const int g = qGray(b.Image().pixel(x, y));
      n += g > 30 && g < 225;
    }
  return n;
}

std::string PngOf(int w, int h, platform::TColor color) {
  TBitmap b(w, h);
  b.Canvas->Brush.Color = color;
  b.Canvas->FillRect({0, 0, w, h});
  TKesPicture p;
  p.Assign(b);
  TRawByteStringStream s;
  p.SaveAs(s, gptPNG);
  return s.DataString();
}

}  // namespace

TEST(DrawEmfGdip, ReplacesTheBaseBindingAndDrawsAntialiased) {
  // Installs the base binding first, so the later cast to TGDIPlusFull can succeed only if
  // DrawEmfGdip itself swapped the shared Gdip object.
  Gdip = std::make_unique<TGDIPlus>();
  TBitmap plain(60, 60);
  Gdip->DrawAntiAliased(SlantedLine(), plain, {0, 0, 61, 61});
  EXPECT_EQ(GreyPixels(plain), 0);

  TBitmap smooth(60, 60);
  DrawEmfGdip(smooth, SlantedLine(), {0, 0, 60, 60}, true, false);
  auto* full = dynamic_cast<TGDIPlusFull*>(Gdip.get());
  ASSERT_NE(full, nullptr);
  EXPECT_TRUE(full->ForceInternalConvertToEmfPlus);
  EXPECT_FALSE(full->ForceUseDrawString);
  EXPECT_GT(GreyPixels(smooth), 20);
}

TEST(DrawEmfGdip, AMalformedPageEndsWithAnError) {
  TMetafile mf = SlantedLine();
  // A 108-byte header comes first and a record opens with a 4-byte type, so byte 112 is the low
  // byte of the little-endian size. With 3 there, the size leaves remainder 3 when divided by 4,
  // whatever the higher bytes hold.
  mf.Bytes[108 + 4] = 3;  // the first record's size is no multiple of 4
  TBitmap b(60, 60);
  EXPECT_THROW(DrawEmfGdip(b, mf, {0, 0, 60, 60}), platform::EMetafileError);
}

TEST(KesPicture, SavesLoadedBytesUnchangedAndEncodesABitmap) {
  const std::string png = PngOf(7, 5, platform::clRed);
  TRawByteStringStream in(png);
  TPngImage p;
  p.LoadFromStream(in);
  ASSERT_FALSE(p.Empty());
  EXPECT_EQ(p.Width(), 7);
  EXPECT_EQ(p.Height(), 5);
  EXPECT_EQ(p.GetImageFormat(), gptPNG);
  TRawByteStringStream out;
  p.SaveToStream(out);
  // Compares bytes, not pixels: decoding and encoding again could give an equal picture with a
  // different stream.
  EXPECT_EQ(out.DataString(), png);

  TBitmap b(9, 4);
  TJpegImage j;
  // A picture assigned from a bitmap has no loaded bytes to repeat, so this save has to encode.
  j.Assign(b);
  EXPECT_TRUE(j.AssignedFromBitmap());
  TRawByteStringStream jpeg;
  j.SaveToStream(jpeg);
  TRawByteStringStream back(jpeg.DataString());
  TKesPicture q;
  q.LoadFromStream(back);
  EXPECT_EQ(q.GetImageFormat(), gptJPG);
  EXPECT_EQ(q.Width(), 9);
  EXPECT_EQ(q.Height(), 4);
}

TEST(KesPicture, EveryFormatRoundTrips) {
  const std::string png = PngOf(6, 3, platform::clBlue);
  for (TGDIPPictureType t : {gptGIF, gptPNG, gptJPG, gptBMP, gptTIF}) {
    SCOPED_TRACE(int(t));
    TRawByteStringStream in(png);
    TKesPicture p;
    p.LoadFromStream(in);
    TRawByteStringStream out;
    p.SaveAs(out, t, t == gptTIF ? platform::kTiffNone : 80);
    TRawByteStringStream back(out.DataString());
    TKesPicture q;
    q.LoadFromStream(back);
    EXPECT_EQ(q.GetImageFormat(), t);
    EXPECT_EQ(q.Width(), 6);
  }
}

TEST(KesPicture, UnreadableBytesLeaveItEmpty) {
  // The 14 bytes are the 8-byte PNG signature and the 6 letters of "broken": the format is
  // recognisable, but no readable chunk follows.
  TRawByteStringStream in(std::string("\x89PNG\r\n\x1a\nbroken", 14));
  TPngImage p;
  p.LoadFromStream(in);
  EXPECT_TRUE(p.Empty());
  TRawByteStringStream out;
  p.SaveToStream(out);
  EXPECT_TRUE(out.DataString().empty());
  // A file that can't be opened must also leave the picture empty, without an exception.
  p.LoadFromFile("/nonexistent/picture.png");
  EXPECT_TRUE(p.Empty());
}

TEST(KesPicture, DrawsScaledOntoACanvas) {
  TRawByteStringStream in(PngOf(2, 2, platform::clRed));
  TKesPicture p;
  p.LoadFromStream(in);
  TBitmap b(20, 20);
  p.Draw(*b.Canvas, TRect{5, 5, 15, 15});
  // The target rectangle spans 5 to 15 on both axes, so (10, 10) lies inside the scaled picture,
  // while (2, 2) must keep the bitmap's white background.
  EXPECT_EQ(b.Canvas->Pixels(10, 10), platform::clRed);
  EXPECT_EQ(b.Canvas->Pixels(2, 2), platform::clWhite);
}
