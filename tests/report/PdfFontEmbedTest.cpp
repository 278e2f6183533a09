// Fonts carried in the PDF: faces reduced to the glyphs a file draws, faces taken out of font
// collections, and text outside code page 1252 that every reader draws with the right glyphs;
// the files are judged by poppler, ghostscript, mupdf and qpdf.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "GdiPagesTestSupport.h"
#include "PdfTestSupport.h"
#include "platform/Files.h"
#include "report/KesGdiPages_Preview_internal.h"
#include "report/KesPdf.h"
#include "textlib/KesCommons_Hash.h"

namespace kes {
namespace {

using testing::HaveTool;
using testing::RunTool;
using testing::WriteTempFile;

// 1 January 2024, for files that must come out the same on every run.
constexpr TDateTime kFixedDate = 45292.0;

// The CRC-32C of the file of a face, 0 when the face is not installed.
uint32_t FaceFileCrc(const char* family, bool bold) {
  platform::TFaceLocation where;
  if (!platform::LocateFontFace(family, bold, false, where)) return 0;
  const std::string bytes = platform::OpenFontFace(where)->FileBytes();
  return crc32c(0, bytes.data(), bytes.size());
}

// A report in the report engine's fonts whose text is all code page 1252, exported as the
// export command does, but uncompressed and with fixed dates so that its bytes can be compared.
std::string LatinReportPdf() {
  testing::ScopedPrinter printer(testing::Printer600());
  TGDIPages r;
  r.BeginDoc();
  r.DrawTitle(u"Job 2.CNC \u2013 Gr\u00F6\u00DFe", true);
  r.DrawTextW(u"Plate 2500 \u00D7 1500 mm, 12,5 kg, \u201Cquoted\u201D \u20AC 3,20 (a\\b)");
  r.AddColumns({20, 10, 10});
  r.AddColumnHeaders({u"Part", u"Qty", u"Weight"}, true);
  r.DrawTextAcrossCols({u"Flansch \u00D8 80", u"4", u"1,25 kg"});
  r.Font.Name = "Arial";
  r.DrawTextW(u"\u00C6r\u00F8 in Arial");
  r.EndDoc();
  TPdfDocument doc(true);
  doc.FCompressionMethod = cmNone;
  doc.SetGeneratePDF15File(false);
  doc.Info()->SetCreationDate(kFixedDate);
  doc.Info()->SetTitle("Job 2.CNC");
  doc.FPrinterPxPerInch = {600, 600};
  THeapMemoryStream out;
  doc.SaveToStreamDirectBegin(&out, kFixedDate);
  for (int i = 0; i < r.PageCount(); ++i) {
    const TGDIPageContent& page = r.PageContent(i);
    doc.SetDefaultPageWidth(static_cast<uint32_t>(preview::PdfPagePoints(page.SizePx.X, 600)));
    doc.SetDefaultPageHeight(static_cast<uint32_t>(preview::PdfPagePoints(page.SizePx.Y, 600)));
    doc.AddPage();
    preview::RenderPdfPage(doc, r.GetMetaFileForPage(i), 96.0f / 600, 96.0f / 600);
    doc.SaveToStreamDirectPageFlush();
  }
  doc.SaveToStreamDirectEnd();
  return testing::Bytes(out);
}

// Regression (issue 57): carrying the faces of text outside code page 1252 must leave every
// other file as it was. The golden file was written by the program before that change, with
// Debian's fonts-dejavu-core 2.37 and fonts-liberation2 2.1.5.
TEST(PdfFontEmbed, LatinReportKeepsItsBytes) {
  constexpr uint32_t kDejaVuSans = 0x9e599a9f, kDejaVuSansBold = 0xb4c7cabb, kLiberationSans = 0x14e78d73;
  if (FaceFileCrc("Tahoma", false) != kDejaVuSans || FaceFileCrc("Tahoma", true) != kDejaVuSansBold ||
      FaceFileCrc("Arial", false) != kLiberationSans)
    GTEST_SKIP() << "the installed DejaVu Sans and Liberation Sans are not those the golden file was written with: "
                 << std::hex << FaceFileCrc("Tahoma", false) << " " << FaceFileCrc("Tahoma", true) << " "
                 << FaceFileCrc("Arial", false);
  const std::string pdf = LatinReportPdf();
  const std::string golden = std::string(KES_SOURCE_DIR) + "/tests/report/golden/latin_report.pdf";
  const std::string expected = platform::FileExists(golden) ? platform::ReadAllBytes(golden) : "";
  if (pdf != expected) {
    const std::string path = WriteTempFile(pdf, "latin_report.pdf");
    ADD_FAILURE() << "the file differs from " << golden << "; written to " << path;
  }
  testing::CheckWithOutsideReaders(pdf, "latin_report_check.pdf");
}

}  // namespace
}  // namespace kes
