// PDF images: bitmaps as true-colour, indexed and JPEG images, reuse through the pixel hash,
// colour-key masks, JPEG files kept as they are, and the named image list; files are read back
// by poppler (pdfimages, pdftoppm) and the other outside readers.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "PdfTestSupport.h"
#include "report/KesPdf.h"

namespace kes {
namespace {

using testing::HaveTool;
using testing::RunTool;
using testing::WriteTempFile;

using testing::Bytes;

// A bitmap with a gradient and a diagonal, so that its pixels are not all alike.
void Paint(platform::TBitmap& b) {
  // The diagonal ends with the shorter side, so 200 x 100 gets its last red pixel at (99, 99). The
  // modulo keeps both channels within a byte for bitmaps wider or higher than 256.
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      b.Canvas->SetPixel(x, y, x == y ? platform::clRed : platform::RGB(x % 256, y % 256, 128));
}

std::string Save(TPdfDocument& doc) {
  THeapMemoryStream out;
  doc.SaveToStream(&out);
  return Bytes(out);
}

// The same bitmap is asked for once per page. The calls must give one name and leave one entry in
// the document's list, and the saved file must show three uses of one object.
TEST(PdfImage, OneImageDrawnOnThreePages) {
  TPdfDocument doc;
  doc.SetGeneratePDF15File(false);
  platform::TBitmap b(200, 100);
  Paint(b);
  const TPdfBox at{50, 500, 200, 100};
  for (int page = 0; page < 3; ++page) {
    doc.AddPage();
    EXPECT_EQ(doc.CreateOrGetImage(&b, &at), "KesImg0");
  }
  EXPECT_EQ(doc.XObjectList()->ItemCount(), 1);
  const std::string pdf = Save(doc);
  testing::CheckWithOutsideReaders(pdf, "images.pdf");
  if (!HaveTool("pdfimages")) GTEST_SKIP() << "poppler-utils is not installed";
  const std::string path = WriteTempFile(pdf, "images2.pdf");
  const std::string list = RunTool("pdfimages -list '" + path + "'").output;
  // One row per page, every row the same object, 200 x 100 RGB at 8 bits.
  const std::regex row("\n +(\\d) +\\d+ image +200 +100 +rgb +3 +8 +image +no +(\\d+) +0 ");
  std::vector<std::string> objects;
  // The second group of a row is the image's object number; the first is only the page digit.
  // Equal numbers prove that the pages share one stream and do not hold copies.
  for (auto it = std::sregex_iterator(list.begin(), list.end(), row); it != std::sregex_iterator(); ++it)
    objects.push_back((*it)[2]);
  ASSERT_EQ(objects.size(), 3u) << list;
  EXPECT_EQ(objects[0], objects[1]);
  EXPECT_EQ(objects[1], objects[2]);
  if (HaveTool("pdftoppm")) {
    const testing::ToolResult r = RunTool("pdftoppm -r 20 -png '" + path + "' '" + path + "'");
    // A message printed along with a success status fails the test too.
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(r.output.empty()) << r.output;
  }
}

TEST(PdfImage, ReuseNeedsTheSameSizeAndPixels) {
  TPdfDocument doc;
  doc.AddPage();
  platform::TBitmap a(10, 10), longer(10, 11), other(10, 10);
  Paint(a);
  Paint(other);
  // One pixel off the diagonal is the whole difference between this bitmap and the first, so a
  // match on size alone would wrongly give KesImg0 again.
  other.Canvas->SetPixel(3, 4, platform::clBlue);
  EXPECT_EQ(doc.CreateOrGetImage(&a), "KesImg0");
  EXPECT_EQ(doc.CreateOrGetImage(&longer), "KesImg1");
  EXPECT_EQ(doc.CreateOrGetImage(&other), "KesImg2");
  // Two other images were added since, so the search has to reach past the latest entry.
  EXPECT_EQ(doc.CreateOrGetImage(&a), "KesImg0");
  // No bitmap gives an empty name and uses up no number: the next new image is KesImg3.
  EXPECT_EQ(doc.CreateOrGetImage(nullptr), "");
  // With the flag set the search is skipped, and the same bitmap is stored anew at each call, as 3
  // and then as 4.
  doc.fForceNoBitmapReuse = true;
  EXPECT_EQ(doc.CreateOrGetImage(&a), "KesImg3");
  EXPECT_EQ(doc.CreateOrGetImage(&a), "KesImg4");
}

// The image's dictionary and pixel bytes as written.
struct Written {
  std::string dict, data;
};
// Gets the image through the document's own name lookup and writes it with a separate writer, so
// no whole file has to be saved. The writer must be flushed by Save before the bytes are read.
Written WriteImage(TPdfDocument& doc, const platform::TBitmap& b) {
  const RawUTF8 name = doc.CreateOrGetImage(&b);
  TPdfStream* s = doc.GetXObject(name);
  THeapMemoryStream out;
  TPdfWrite w(&doc, &out);
  s->InternalWriteTo(w);
  w.Save();
  const std::string all = Bytes(out);
  // The marker is 8 characters long, so the data begins at open + 8. The end marker is searched
  // from the back because pixel bytes may happen to contain the same text.
  const size_t open = all.find("\nstream\n");
  return {all.substr(0, open), all.substr(open + 8, all.rfind("\nendstream") - open - 8)};
}

TEST(PdfImage, FormsOfTheImageDictionary) {
  TPdfDocument doc;
  doc.AddPage();
  {
    SCOPED_TRACE("small true-colour image: no filter, red green blue bytes");
    platform::TBitmap b(5, 5);
    b.Canvas->SetPixel(0, 0, platform::RGB(1, 2, 3));
    const Written w = WriteImage(doc, b);
    // 5 x 5 pixels of 3 bytes make 75, so rows are packed without padding. The name is KesImg0
    // because this is the document's first image; the block has to stay first.
    EXPECT_EQ(w.dict,
              "<</Length 75/Type/XObject/Subtype/Image/ColorSpace/DeviceRGB/Width 5/Height 5/BitsPerComponent 8"
              "/Name/KesImg0>>");
    ASSERT_EQ(w.data.size(), 75u);
    // Only the first pixel was set, so the second one shows the white of a fresh bitmap.
    EXPECT_EQ(w.data.substr(0, 6), std::string("\x01\x02\x03\xFF\xFF\xFF", 6));
  }
  {
    SCOPED_TRACE("transparent white: a colour-key mask");
    platform::TBitmap b(20, 20);
    Paint(b);
    // Paint left RGB(0, 19, 128) in this bottom left corner. It becomes white, the colour that the
    // mask below gives as a lowest and highest value for each channel.
    b.Canvas->SetPixel(0, 19, platform::clWhite);
    b.SetPixelBits(24);
    b.Transparent = true;
    const Written w = WriteImage(doc, b);
    EXPECT_NE(w.dict.find("/ColorSpace/DeviceRGB/Mask[255 255 255 255 255 255]/Width 20"), std::string::npos)
        << w.dict;
    EXPECT_NE(w.dict.find("/Filter/FlateDecode"), std::string::npos);
    // 20 x 20 x 3 is 1200 bytes, enough to be compressed, so the size is checked after inflating.
    EXPECT_EQ(testing::Inflate(w.data).size(), 20u * 20 * 3);
  }
  {
    SCOPED_TRACE("8-bit bitmap: indexed with a 256-entry palette");
    platform::TBitmap b(16, 16);
    Paint(b);
    b.SetPixelBits(8);
    ASSERT_EQ(b.Palette().size(), 256u);
    const Written w = WriteImage(doc, b);
    const std::regex palette("/ColorSpace\\[/Indexed/DeviceRGB 255 (<[^>]*>)\\]");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(w.dict, m, palette)) << w.dict;
    // The group includes both angle brackets: 2 + 256 x 7 = 1794, seven characters for each
    // palette entry.
    EXPECT_EQ(m[1].length(), 1794);
    EXPECT_EQ(testing::Inflate(w.data).size(), 16u * 16);
  }
  {
    SCOPED_TRACE("1-bit bitmap: indexed too");
    platform::TBitmap b(8, 8);
    b.Canvas->SetPixel(1, 1, platform::clBlack);
    b.SetPixelBits(1);
    const Written w = WriteImage(doc, b);
    EXPECT_NE(w.dict.find("/Indexed/DeviceRGB 255 <"), std::string::npos);
    // The pixels are widened to one index byte each: 8 x 8 gives 64, where packed bits would give
    // 8. So short a stream is not compressed and can be measured directly.
    EXPECT_EQ(w.data.size(), 64u);
  }
}

TEST(PdfImage, ShortPaletteFailsTheExport) {
  TPdfDocument doc;
  doc.AddPage();
  platform::TBitmap b(4, 4);
  b.SetPixelBits(8);
  // Replaces the palette after the depth is set, leaving 8-bit pixels with two colours instead of
  // the 256 entries that the indexed form writes.
  b.SetPalette({platform::clWhite, platform::clBlack});
  try {
    doc.CreateOrGetImage(&b);
    FAIL() << "a 2-entry palette was taken";
  } catch (const EPdfInvalidValue& e) {
    EXPECT_STREQ(e.what(), "TPdfImage");
  }
  // The refused image must leave no entry behind in the list.
  EXPECT_EQ(doc.XObjectList()->ItemCount(), 0);
}

TEST(PdfImage, JpegDataIsKeptAndItsFrameRead) {
  TPdfDocument doc;
  doc.SetGeneratePDF15File(false);
  doc.AddPage();
  platform::TBitmap b(40, 30);
  Paint(b);
  TJpegImage jpeg;
  jpeg.Assign(b);
  THeapMemoryStream bytes;
  jpeg.SaveAs(bytes, gptJPG, 90);
  TPdfImage* img = TPdfImage::CreateJpegDirect(&doc, bytes, false);
  // The size comes from the JPEG data itself, since the call is given no bitmap.
  EXPECT_EQ(img->PixelWidth(), 40);
  EXPECT_EQ(img->PixelHeight(), 30);
  doc.RegisterXObject(img, "Photo");
  doc.Canvas()->DrawXObject(10, 10, 40, 30, "Photo");
  // The document forcing JPEG compression stores bitmaps as JPEG.
  doc.fForceJPEGCompression = 80;
  // The same pixels now go through the bitmap path, which gives the file a second JPEG beside the
  // one kept as it was.
  const RawUTF8 name = doc.CreateOrGetImage(&b, nullptr);
  doc.Canvas()->DrawXObject(100, 10, 40, 30, name);
  const std::string pdf = Save(doc);
  EXPECT_EQ(pdf.find(Bytes(bytes)) != std::string::npos, true) << "the JPEG bytes are stored unchanged";
  EXPECT_NE(pdf.find("/Width 40/Height 30/ColorSpace/DeviceRGB/BitsPerComponent 8/Name/Photo/Filter/DCTDecode"),
            std::string::npos);
  testing::CheckWithOutsideReaders(pdf, "jpeg.pdf");
  if (HaveTool("pdfimages")) {
    const std::string list = RunTool("pdfimages -list '" + WriteTempFile(pdf, "jpeg2.pdf") + "'").output;
    // pdfimages prints two heading lines before its rows; without them two lines remain, one for
    // each image.
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n') - 2, 2) << list;
    EXPECT_NE(list.find(" jpeg "), std::string::npos) << list;
  }

  THeapMemoryStream junk;
  junk.Write("not a jpeg", 10);
  // Data without a JPEG frame raises no error: the width stays 0 and no Width entry is made. This
  // image is not registered with the document, so the test deletes it.
  TPdfImage* empty = TPdfImage::CreateJpegDirect(&doc, junk, true);
  EXPECT_EQ(empty->PixelWidth(), 0);
  EXPECT_EQ(empty->Attributes()->ValueByName("Width"), nullptr);
  delete empty;
  EXPECT_THROW(TPdfImage::CreateJpegDirect(&doc, std::string("/nonexistent/photo.jpg"), true), platform::EFOpenError);
}

TEST(PdfImage, NameListRefusesDuplicatesAndOtherObjects) {
  TPdfDocument doc;
  struct Case {
    const char* caption;
    std::function<void()> call;
    const char* message;
  };
  // Type and Subtype are the entries that let AddXObject accept an object; the plain stream below
  // has neither and is refused.
  auto image = [&doc] {
    auto* s = new TPdfXObject(&doc, true);
    s->Attributes()->AddItemName("Type", "XObject");
    s->Attributes()->AddItemName("Subtype", "Image");
    return s;
  };
  doc.AddXObject("A", image());
  TPdfXObject* orphan = image();
  TPdfStream* plain = new TPdfStream(&doc, true);
  const Case cases[] = {
      {"nothing", [&] { doc.RegisterXObject(nullptr, "B"); }, "RegisterXObject: no AObject"},
      {"not an XObject", [&] { doc.RegisterXObject(plain, "B"); }, "RegisterXObject: no XObject"},
      {"a used name", [&] { doc.RegisterXObject(orphan, "A"); }, "RegisterXObject: dup name A"},
      {"a used name to add", [&] { doc.AddXObject("A", orphan); }, "AddXObject: dup name A"},
      {"no subtype", [&] { doc.AddXObject("C", plain); }, "AddXObject: invalid TPdfImage C"},
  };
  // The cases share one document and run in order. A missing error is recorded without leaving the
  // loop, so the later cases still run.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.caption);
    try {
      k.call();
      ADD_FAILURE() << "no error";
    } catch (const EPdfInvalidValue& e) {
      EXPECT_STREQ(e.what(), k.message);
    }
  }
  // The orphan was registered by the refused call; the table owns it. The plain stream was not.
  delete plain;
  EXPECT_NE(doc.GetXObject("A"), nullptr);
  // Names are compared with their case.
  EXPECT_EQ(doc.GetXObject("a"), nullptr);
}

}  // namespace
}  // namespace kes
