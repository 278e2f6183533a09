// Fonts carried in the PDF: faces reduced to the glyphs a file draws, faces taken out of font
// collections, and text outside code page 1252 that every reader draws with the right glyphs;
// the files are judged by poppler, ghostscript, mupdf and qpdf.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "GdiPagesTestSupport.h"
#include "PdfTestSupport.h"
#include "platform/Files.h"
#include "report/KesGdiPages_Preview_internal.h"
#include "report/KesPdf.h"
#include "report/KesPdf_internal.h"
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

// Each font pdffonts lists: "name|kind|emb|sub", e.g. "ABCDEF+Tahoma|CID TrueType|yes|yes".
std::vector<std::string> ListedFonts(const std::string& path) {
  const std::string out = RunTool("pdffonts '" + path + "'").output;
  std::vector<std::string> fonts;
  const std::regex row("\n(\\S+) +(CID TrueType|TrueType|Type 1) +\\S+ +(yes|no) +(yes|no) +(yes|no)");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), row); it != std::sregex_iterator(); ++it)
    fonts.push_back((*it)[1].str() + "|" + (*it)[2].str() + "|" + (*it)[3].str() + "|" + (*it)[4].str());
  return fonts;
}

// Every font listed is a reduced face carried in the file, named with a subset prefix, both
// fonts of a pair (the string font and its Unicode companion) with the same one; `names` are the
// names after the prefixes, in the order listed.
void ExpectSubsetPairs(const std::vector<std::string>& fonts, const std::vector<std::string>& names) {
  ASSERT_EQ(fonts.size(), 2 * names.size()) << ::testing::PrintToString(fonts);
  const std::regex listed("([A-P]{6})\\+(.+)\\|(TrueType|CID TrueType)\\|yes\\|yes");
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::smatch a, b;
    ASSERT_TRUE(std::regex_match(fonts[2 * i], a, listed)) << fonts[2 * i];
    ASSERT_TRUE(std::regex_match(fonts[2 * i + 1], b, listed)) << fonts[2 * i + 1];
    EXPECT_EQ(a[2], names[i]);
    EXPECT_EQ(a[3], "TrueType");
    EXPECT_EQ(b[3], "CID TrueType");
    EXPECT_EQ(a[1], b[1]) << "one prefix for the pair";
    EXPECT_EQ(a[2], b[2]);
  }
}

// Poppler and ghostscript draw the first page alike, with ink on it; poppler has nothing to say.
void ExpectReadersDrawAlike(const std::string& path) {
  std::string popplerSays;
  const auto poppler = testing::RenderFirstPage(path, false, 100, &popplerSays);
  const auto gs = testing::RenderFirstPage(path, true, 100);
  EXPECT_EQ(popplerSays, "");
  EXPECT_GT(testing::Ink(poppler), 0.0005);
  EXPECT_GT(testing::Ink(gs), 0.0005);
  EXPECT_LT(testing::InkDisagreement(poppler, gs), 0.05);
}

// Regression (issue 57): without embedding, text outside code page 1252 carried glyph numbers of
// DejaVu Sans under the name Tahoma, which ghostscript drew as other letters ("· ˜˙ˆ ˜ +PPLRNOA").
TEST(PdfFontEmbed, TextOutsideCodePage1252ReadsTheSameInEveryReader) {
  if (!HaveTool("pdffonts") || !HaveTool("pdftoppm") || !HaveTool("pdftotext") || !HaveTool("gs"))
    GTEST_SKIP() << "poppler-utils and ghostscript are needed";
  testing::ScopedPrinter printer(testing::Printer600());
  const std::u16string text = u"\u041F\u0440\u0438\u0432\u0435\u0442 \u043C\u0438\u0440 \u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC";
  TGDIPages r;
  r.BeginDoc();
  r.DrawTitle(text, true);
  r.Font.Size = 20;
  r.DrawTextW(u"Plate: " + text);
  r.EndDoc();
  THeapMemoryStream out;
  ASSERT_TRUE(r.ExportPDFStream(out)) << r.ExportPDFError();
  const std::string pdf = testing::Bytes(out);
  testing::CheckWithOutsideReaders(pdf, "unicode.pdf");
  const std::string path = WriteTempFile(pdf, "unicode2.pdf");
  ExpectSubsetPairs(ListedFonts(path), {"Tahoma,Bold", "Tahoma"});
  const std::string words = RunTool("pdftotext '" + path + "' -").output;
  for (const char* line : {"Привет мир Ελληνικά", "Plate: Привет мир Ελληνικά"})
    EXPECT_NE(words.find(line), std::string::npos) << words;
  ExpectReadersDrawAlike(path);
}

// With embedding asked for (or PDF/A), a face travels reduced to what the file draws, a face of a
// font collection too.
TEST(PdfFontEmbed, EmbeddedFacesAreReducedLoneOrInACollection) {
  if (!HaveTool("pdffonts") || !HaveTool("pdftoppm") || !HaveTool("pdftotext") || !HaveTool("gs"))
    GTEST_SKIP() << "poppler-utils and ghostscript are needed";
  struct Case {
    const char* caption;
    const char* face;
    const char* name;  // the base font name after the prefix
    std::u16string text;
    const char* words;
    bool pdfa;
  };
  const Case cases[] = {
      {"a lone face", "Arial", "Arial", u"Gr\u00F6\u00DFe \u03A9\u03BC\u03AD\u03B3\u03B1", "Größe Ωμέγα", false},
      {"a lone face under PDF/A", "Times New Roman", "TimesNewRoman", u"Kurs \u00FCber \u03A9", "Kurs über Ω", true},
      {"a face of a collection", "WenQuanYi Micro Hei", "WenQuanYiMicroHei", u"\u4E2D\u6587 Gr\u00F6\u00DFe", "中文 Größe", false},
      {"the second face of a collection, PDF/A", "WenQuanYi Micro Hei Mono", "WenQuanYiMicroHeiMono", u"\u4E2D\u6587 abc",
       "中文 abc", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    TPdfDocument doc(false, 0, c.pdfa);
    if (doc.GetTrueTypeFontIndex(c.face) < 0) {
      std::printf("[  SKIPPED ] %s: the face %s is not installed (Debian packages fonts-liberation2, fonts-wqy-microhei)\n",
                  c.caption, c.face);
      continue;
    }
    doc.fEmbeddedTTF = true;
    doc.AddPage();
    TPdfCanvas& canvas = *doc.Canvas();
    ASSERT_NE(canvas.SetFont(c.face, 24, TPdfFontStyles::None), nullptr);
    TPdfWrite& w = canvas.Contents()->Writer();
    w.Add("BT 72 720 Td\n").AddUnicodeHexText(c.text.c_str(), false, canvas).Add("ET\n");
    THeapMemoryStream out;
    doc.SaveToStream(&out);
    const std::string pdf = testing::Bytes(out);
    EXPECT_LT(pdf.size(), 150000u) << "reduced, not whole";
    testing::CheckWithOutsideReaders(pdf, "embedded.pdf");
    const std::string path = WriteTempFile(pdf, "embedded2.pdf");
    ExpectSubsetPairs(ListedFonts(path), {c.name});
    EXPECT_NE(RunTool("pdftotext '" + path + "' -").output.find(c.words), std::string::npos);
    ExpectReadersDrawAlike(path);
  }
}

// Only the tables a reduced face needs travel; a font with fewer of them keeps all its tables.
TEST(PdfFontEmbed, ReducedFontKeepsTheSubsetTables) {
  TPdfDocument doc;
  if (doc.GetTrueTypeFontIndex("Arial") < 0) GTEST_SKIP() << "fonts-liberation2 is needed";
  const auto face = doc.FontFace(doc.GetTrueTypeFontIndex("Arial"), TPdfFontStyles::None);
  const std::string reduced = ReduceTTF(face->FileBytes());
  std::vector<std::string> tags;
  for (const platform::TFontTable& t : platform::ReadFontTables(reduced)) tags.push_back(t.Tag);
  EXPECT_EQ(tags, (std::vector<std::string>{"cmap", "cvt ", "fpgm", "glyf", "head", "hhea", "hmtx", "loca", "maxp",
                                            "prep"}));
  EXPECT_EQ(ReduceTTF(reduced), reduced) << "reducing twice changes nothing";
  // Without its hinting tables only seven are left: the font stays as it is.
  std::vector<platform::TFontTable> unhinted;
  for (platform::TFontTable& t : platform::ReadFontTables(face->FileBytes()))
    if (t.Tag != "cvt " && t.Tag != "fpgm" && t.Tag != "prep") unhinted.push_back(std::move(t));
  const std::string plain = platform::WriteFontFile(unhinted);
  EXPECT_EQ(ReduceTTF(plain), plain);
  EXPECT_THROW(ReduceTTF("no font"), platform::EFontFileError);
}

}  // namespace
}  // namespace kes