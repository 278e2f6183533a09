// PDF fonts and text: face choice and substitution, WinAnsi strings and Unicode glyph strings,
// fall-back faces, widths, and the dictionaries written at the end; files are read back by
// poppler (pdffonts, pdftotext) and the other outside readers.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <set>
#include <string>

#include "PdfTestSupport.h"
#include "report/KesPdf.h"
#include "report/KesPdf_internal.h"

namespace kes {
namespace {

using testing::HaveTool;
using testing::RunTool;
using testing::WriteTempFile;

using testing::Bytes;

// A document whose streams stay uncompressed, so that the test reads them in the file.
struct TextDoc {
  TPdfDocument doc;
  TPdfCanvas& c;
  TextDoc() : c(*doc.Canvas()) {
    doc.FCompressionMethod = cmNone;
    doc.SetGeneratePDF15File(false);
    doc.AddPage();
  }
  TPdfWrite& W() { return c.Contents()->Writer(); }
  // One line of text at (x, y).
  void Line(double x, double y, const char16_t* text) {
    W().Add("BT\n").AddWithSpace(x).AddWithSpace(y).Add("Td\n");
    W().AddUnicodeHexText(text, false, c);
    W().Add("ET\n");
  }
  std::string Content() { return testing::Written(W()); }
  std::string Save() {
    THeapMemoryStream out;
    doc.SaveToStream(&out);
    return Bytes(out);
  }
};

bool HaveFace(TPdfDocument& doc, const char* name) { return doc.GetTrueTypeFontIndex(name) >= 0; }

#define REQUIRE_FACES(doc)                                                                          \
  if (!HaveFace(doc, "Arial") || !HaveFace(doc, "DejaVu Sans"))                                     \
  GTEST_SKIP() << "fonts-liberation2 and fonts-dejavu-core are needed (Debian packages)"

TEST(PdfFont, WindowsFacesResolveToTheirStandIns) {
  TextDoc t;
  REQUIRE_FACES(t.doc);
  struct Case {
    const char* caption;
    const char* asked;
    bool fixed;
    const char* face;
  };
  const Case cases[] = {
      {"installed Windows name", "Arial", false, "Arial"},
      {"any case", "times new roman", false, "Times New Roman"},
      {"not installed, Helvetica prefix", "Helvetica Neue", false, "Arial"},
      {"not installed, Courier prefix", "CourierX", false, "Courier New"},
      {"not installed, fixed width", "Consolas", true, "Courier New"},
      {"not installed at all: the fall-back face", "No Such Face", false, "DejaVu Sans"},
      {"Tahoma has a stand-in", "Tahoma", false, "Tahoma"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.caption);
    auto* f = dynamic_cast<TPdfFontTrueType*>(t.c.SetFont(k.asked, 10, TPdfFontStyles::None, -1, -1, k.fixed));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->LogFont().lfFaceName, k.face);
    EXPECT_EQ(t.c.Page()->FFont, f);
  }
  // The same face, style and character set is one font.
  TPdfFont* a = t.c.SetFont("Arial", 10, TPdfFontStyles::pfsBold);
  EXPECT_EQ(t.c.SetFont("ARIAL", 12, TPdfFontStyles::pfsBold), a);
  EXPECT_EQ(a->Name(), "Arial,Bold");
  EXPECT_EQ(t.c.SetFont("Times New Roman", 10, TPdfFontStyles::pfsBold | TPdfFontStyles::pfsItalic)->Name(),
            "TimesNewRoman,BoldItalic");
  // The metafile form finds a registered font of the same weight, slant and face.
  platform::TLogFont lf;
  lf.FaceName = "arial";
  lf.Weight = 700;
  EXPECT_EQ(t.c.SetFont(lf, 9, 1), a);
  EXPECT_EQ(t.c.Page()->FFontSize, 9);
}

TEST(PdfFont, SelectingWritesTfOnceAndChecksTheSize) {
  TextDoc t;
  REQUIRE_FACES(t.doc);
  TPdfFont* f = t.c.SetFont("Arial", 12, TPdfFontStyles::None);
  t.c.SetPDFFont(f, 12);
  EXPECT_EQ(t.Content(), "/F0 12 Tf\n");
  EXPECT_EQ(f->ShortCut(), "F0");
  EXPECT_NE(t.c.PageFontList()->ValueByName("F0"), nullptr);
  EXPECT_THROW(t.c.SetPDFFont(f, 2000.5), EPdfInvalidValue);
  EXPECT_THROW(t.c.SetPDFFont(f, -1), EPdfInvalidValue);
  t.c.SetPDFFont(nullptr, 5);
  EXPECT_EQ(t.Content(), "/F0 12 Tf\n");
}

TEST(PdfFont, WinAnsiRunsAreStringsOtherScriptsGlyphStrings) {
  TextDoc t;
  REQUIRE_FACES(t.doc);
  t.c.SetFont("Arial", 12, TPdfFontStyles::None);
  t.W().AddUnicodeHexText(u"Größe (a\\b)\u00A0x Ωμέγα", true, t.c);
  const std::string ops = t.Content();
  // One string for the code page 1252 run (next-line form first), the no-break space as a
  // blank, then the companion selected and a glyph string.
  EXPECT_EQ(ops.substr(0, ops.find("\n/F1")), "/F0 12 Tf\n(Gr\xF6\xDF" "e \\(a\\\\b\\) x ) '") << ops;
  EXPECT_TRUE(std::regex_search(ops, std::regex("\n/F1 12 Tf\n<([0-9A-F]{4}){5}> Tj\n$"))) << ops;
}

TEST(PdfFont, LongStringRunsCrossTheWriterBufferIntact) {
  // A code page 1252 run is written straight into the writer's 512-byte buffer: runs around
  // its size, with escapes falling on every position of the flush, reach the stream whole.
  TextDoc t;
  REQUIRE_FACES(t.doc);
  t.c.SetFont("Arial", 12, TPdfFontStyles::None);
  std::string expected = "/F0 12 Tf\n";
  for (int n : {1, 255, 508, 509, 510, 511, 512, 513, 1100}) {
    SCOPED_TRACE(n);
    std::u16string text;
    std::string escaped;
    for (int i = 0; i < n; ++i) {
      const char c = "a(b\\c)\xE9"[i % 7];
      text.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
      if (c == '(' || c == ')' || c == '\\') escaped += '\\';
      escaped += c;
    }
    t.W().AddUnicodeHexText(text.c_str(), false, t.c);
    expected += "(" + escaped + ") Tj\n";
  }
  EXPECT_EQ(t.Content(), expected);
}

TEST(PdfFont, MissingGlyphsComeFromTheFallBackFace) {
  TextDoc t;
  REQUIRE_FACES(t.doc);
  t.c.SetFont("Arial", 10, TPdfFontStyles::None);
  // Braille is not in Liberation Sans but in DejaVu Sans.
  t.W().AddUnicodeHexText(u"Ж\u2801Ж", false, t.c);
  const std::string ops = t.Content();
  EXPECT_TRUE(std::regex_search(
      ops, std::regex("/F1 10 Tf\n<[0-9A-F]{4}> Tj\n/F3 10 Tf\n<[0-9A-F]{4}> Tj\n/F1 10 Tf\n<[0-9A-F]{4}> Tj\n$")))
      << ops;
  // Measuring counts the fall-back face's width for the missing character.
  const double w = t.c.UnicodeTextWidth(u"\u2801");
  EXPECT_GT(w, 0);
  EXPECT_NE(w, 6.0);
}

// A face carries its glyphs into the file only when it drew some: a character missing from
// Arial is drawn by the fall-back face, which travels, while Arial, whose text is all code page
// 1252, stays a name.
TEST(PdfFont, OnlyFacesThatDrawGlyphsTravel) {
  TextDoc t;
  REQUIRE_FACES(t.doc);
  t.c.SetFont("Arial", 12, TPdfFontStyles::None);
  t.Line(72, 700, u"abc \u2801 def");
  const std::string pdf = t.Save();
  testing::CheckWithOutsideReaders(pdf, "fallback.pdf");
  if (!HaveTool("pdffonts") || !HaveTool("pdftoppm")) GTEST_SKIP() << "poppler-utils is not installed";
  const std::string path = WriteTempFile(pdf, "fallback2.pdf");
  const std::string fonts = RunTool("pdffonts '" + path + "'").output;
  EXPECT_TRUE(std::regex_search(fonts, std::regex("\nArial +TrueType +WinAnsi +no +no +no"))) << fonts;
  EXPECT_TRUE(std::regex_search(fonts, std::regex("\n[A-P]{6}\\+DejaVuSans +CID TrueType +Identity-H +yes +yes +yes")))
      << fonts;
  EXPECT_EQ(RunTool("pdftoppm -r 30 -png '" + path + "' '" + path + "'").output, "");
}

// Regression (issue 25): widths were scaled by the power of two at or below unitsPerEm.
TEST(PdfFont, WidthsAreAdvanceTimes1000OverUnitsPerEm) {
  TextDoc t;
  REQUIRE_FACES(t.doc);
  auto* f = dynamic_cast<TPdfFontTrueType*>(t.c.SetFont("Arial", 10, TPdfFontStyles::None));
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->Face().UnitsPerEm(), 2048);
  // "A" advances 1366 units: 667 rounded (a shift by 11 would give 666).
  EXPECT_EQ(f->GetWideCharWidth(u'A'), 667);
  EXPECT_EQ(f->GetWideCharWidth(u'\u0410'), 667);  // Cyrillic A, through the character map
  EXPECT_EQ(f->GetWideCharWidth(u' '), 278);
  EXPECT_DOUBLE_EQ(t.c.UnicodeTextWidth(u"A\u0410"), 2 * 667 * 10 / 1000.0);
}

// Text in three scripts and three faces. A face that draws glyph numbers (outside code page 1252)
// travels in the file, reduced to what it draws; with embedding on, every face does.
void FileListsBothFontKindsAndReadsBackTheText(bool embed) {
  TextDoc t;
  REQUIRE_FACES(t.doc);
  t.doc.fEmbeddedTTF = embed;
  t.c.SetFont("Arial", 14, TPdfFontStyles::None);
  t.Line(72, 760, u"Größe 12,5 mm");
  t.Line(72, 740, u"Καλημέρα κόσμε");
  t.Line(72, 720, u"Привет, мир");
  t.c.SetFont("Times New Roman", 12, TPdfFontStyles::pfsItalic);
  t.Line(72, 700, u"Kurs über Ω");
  t.c.SetFont("Courier New", 12, TPdfFontStyles::None);
  t.Line(72, 680, u"Nur Latein: ÄÖÜ");
  const std::string pdf = t.Save();
  testing::CheckWithOutsideReaders(pdf, "fonts.pdf");
  if (!HaveTool("pdffonts") || !HaveTool("pdftotext")) GTEST_SKIP() << "poppler-utils is not installed";
  const std::string path = WriteTempFile(pdf, "fonts2.pdf");
  const std::string fonts = RunTool("pdffonts '" + path + "'").output;
  const std::string subset = "[A-P]{6}\\+";
  EXPECT_TRUE(std::regex_search(fonts, std::regex("\n" + subset + "Arial +TrueType +WinAnsi +yes +yes +no"))) << fonts;
  EXPECT_TRUE(std::regex_search(fonts, std::regex("\n" + subset + "Arial +CID TrueType +Identity-H +yes +yes +yes")))
      << fonts;
  EXPECT_TRUE(std::regex_search(fonts, std::regex("\n" + subset + "TimesNewRoman,Italic +TrueType +WinAnsi +yes +yes")))
      << fonts;
  EXPECT_TRUE(std::regex_search(
      fonts, std::regex("\n" + subset + "TimesNewRoman,Italic +CID TrueType +Identity-H +yes +yes +yes")))
      << fonts;
  EXPECT_TRUE(std::regex_search(fonts, std::regex(embed ? "\n" + subset + "CourierNew +TrueType +WinAnsi +yes +yes +no"
                                                        : std::string("\nCourierNew +TrueType +WinAnsi +no +no +no"))))
      << fonts;
  const std::string text = RunTool("pdftotext -layout '" + path + "' -").output;
  for (const char* line : {"Größe 12,5 mm", "Καλημέρα κόσμε", "Привет, мир", "Kurs über Ω", "Nur Latein: ÄÖÜ"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  if (HaveTool("pdftoppm")) {
    const testing::ToolResult r = RunTool("pdftoppm -r 30 -png '" + path + "' '" + path + "'");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "") << "no glyph is the viewer's guess";
  }
}

TEST(PdfFont, FileListsBothFontKindsAndReadsBackTheText) { FileListsBothFontKindsAndReadsBackTheText(false); }

TEST(PdfFont, EmbeddedFacesRenderWithoutGuessing) { FileListsBothFontKindsAndReadsBackTheText(true); }

TEST(PdfFont, DictionariesWrittenAtTheEnd) {
  TextDoc t;
  REQUIRE_FACES(t.doc);
  t.c.SetFont("Tahoma", 10, TPdfFontStyles::None);
  t.Line(10, 10, u"ace");
  t.c.SetFont("Arial", 10, TPdfFontStyles::pfsItalic);
  t.Line(10, 30, u"Ж");
  const std::string pdf = t.Save();
  // Tahoma: widths only from "a" to "e", the bytes not drawn at 0.
  EXPECT_TRUE(std::regex_search(
      pdf, std::regex("/Type/Font/BaseFont/Tahoma/Subtype/TrueType/Encoding/WinAnsiEncoding/FontDescriptor \\d+ 0 "
                      "R/Name/F0/FirstChar 97/LastChar 101/Widths ?\\[\\d+ 0 \\d+ 0 \\d+ \\]")))
      << pdf;
  // Regression (issue 25): the italic angle is in degrees (Liberation Sans Italic: -12).
  // Arial Italic draws glyph numbers: its face travels reduced, named with a subset prefix.
  EXPECT_TRUE(std::regex_search(pdf, std::regex("/FontName/[A-P]{6}\\+Arial,Italic/Ascent \\d+/CapHeight 666/Descent -\\d+/"
                                                "ItalicAngle -12/StemV 87/Flags 32/FontBBox\\[")))
      << pdf;
  EXPECT_NE(pdf.find("/Subtype/Type0/Encoding/Identity-H"), std::string::npos);
  EXPECT_TRUE(std::regex_search(pdf, std::regex("/Subtype/CIDFontType2/BaseFont/[A-P]{6}\\+Arial,Italic/CIDSystemInfo<<"
                                                "/Supplement 0/Ordering\\(Identity\\)/Registry\\(Adobe\\)>>/DW \\d+"
                                                "/W ?\\[\\d+\\[\\d+\\]\\]")))
      << pdf;
  // Regression (issue 25): the codespace covers every two-byte code, whatever the glyphs.
  EXPECT_NE(pdf.find("1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n1 beginbfchar\n"), std::string::npos);
  EXPECT_TRUE(std::regex_search(pdf, std::regex("<[0-9A-F]{4}> <0416>\nendbfchar\nendcmap")));
}

TEST(PdfFont, ToUnicodeBlocksOf99) {
  TextDoc t;
  REQUIRE_FACES(t.doc);
  t.c.SetFont("Arial", 10, TPdfFontStyles::None);
  std::u16string text;
  for (char16_t c = 0x0400; c < 0x0400 + 250; ++c) text += c;
  t.Line(10, 10, text.c_str());
  auto* w = dynamic_cast<TPdfFontTrueType*>(t.c.Page()->FFont)->WinAnsiFont();
  int withGlyph = 0;
  for (const TUsedWide& e : w->fUsedWide) withGlyph += e.Glyph != 0;
  const std::string pdf = t.Save();
  const std::regex block("\n(\\d+) beginbfchar\n");
  std::vector<int> sizes;
  for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), block); it != std::sregex_iterator(); ++it)
    sizes.push_back(std::stoi((*it)[1]));
  ASSERT_EQ(sizes.size(), 3u);
  EXPECT_LE(sizes[0], 99);
  EXPECT_LE(sizes[2], 52);
  EXPECT_EQ(sizes[0] + sizes[1] + sizes[2], withGlyph);
}

TEST(PdfFont, ShapedGlyphsAreMarkedUsed) {
  TextDoc t;
  REQUIRE_FACES(t.doc);
  auto* f = dynamic_cast<TPdfFontTrueType*>(t.c.SetFont("Arial", 10, TPdfFontStyles::None));
  const uint16_t g = f->Face().GlyphOf(0x0416);
  const uint16_t glyphs[] = {g, g, 0xFFF0};
  TScriptVisAttr attrs[3];
  attrs[1].Bits = 0x40;  // zero width, not diacritic: left out
  t.W().AddGlyphs(glyphs, 3, t.c, attrs);
  char expected[32];
  std::snprintf(expected, sizeof(expected), "/F1 10 Tf\n<%04X0000> Tj\n", g);
  EXPECT_EQ(t.Content(), RawUTF8("/F0 10 Tf\n") + expected);
  EXPECT_EQ(f->fUsedWideChar.Count, 1);
  EXPECT_EQ(f->fUsedWideChar.Values[0], 0x0416);
  t.W().AddGlyphs(glyphs + 1, 1, t.c, attrs + 1);  // nothing left: nothing written
  EXPECT_EQ(t.Content(), RawUTF8("/F0 10 Tf\n") + expected);
}

TEST(PdfFont, FacesOnTheIgnoreListAreNotEmbedded) {
  if (!HaveTool("pdffonts")) GTEST_SKIP() << "poppler-utils is not installed";
  TextDoc t;
  REQUIRE_FACES(t.doc);
  t.doc.fEmbeddedTTF = true;
  t.doc.fEmbeddedTTFIgnore.Add("Times New Roman");
  t.c.SetFont("Arial", 14, TPdfFontStyles::None);
  t.Line(72, 760, u"Embedded");
  t.c.SetFont("Times New Roman", 14, TPdfFontStyles::None);
  t.Line(72, 740, u"Named only");
  const std::string pdf = t.Save();
  testing::CheckWithOutsideReaders(pdf, "ignored.pdf");
  const std::string fonts = RunTool("pdffonts '" + WriteTempFile(pdf, "ignored.pdf") + "'").output;
  EXPECT_TRUE(std::regex_search(fonts, std::regex("\n([A-Z]{6}\\+)?Arial +TrueType +WinAnsi +yes"))) << fonts;
  EXPECT_TRUE(std::regex_search(fonts, std::regex("\nTimesNewRoman +TrueType +WinAnsi +no"))) << fonts;
}

// With no font on the page the text is shown in Helvetica; a character outside code page 1252
// has no place in a font that is not TrueType.
TEST(PdfFont, TextWithoutAnyFontTakesHelvetica) {
  TextDoc t;
  t.W().Add("BT 10 10 Td\n").AddUnicodeHexText(u"a\u0416b", false, t.c).Add("ET\n");
  EXPECT_EQ(t.Content(), "BT 10 10 Td\n/F0 10 Tf\n(a?b) Tj\nET\n");
  EXPECT_EQ(t.doc.FontList().front()->Name(), "Helvetica");
  testing::CheckWithOutsideReaders(t.Save(), "nofont.pdf");
}

}  // namespace
}  // namespace kes

namespace kes {
namespace {

TEST(PdfFont, StandardFontsWhenReplacementIsOn) {
  TextDoc t;
  t.doc.FStandardFontsReplace = true;
  TPdfFont* helvetica = t.c.SetFont("Arial", 10, TPdfFontStyles::pfsBold);
  ASSERT_NE(helvetica, nullptr);
  EXPECT_EQ(helvetica->Name(), "Helvetica-Bold");
  EXPECT_FALSE(helvetica->IsTrueType());
  EXPECT_EQ(t.c.SetFont("helvetica", 10, TPdfFontStyles::pfsBold), helvetica);
  TPdfFont* courier = t.c.SetFont("Courier New", 10, TPdfFontStyles::pfsItalic);
  EXPECT_EQ(courier->Name(), "Courier-Oblique");
  EXPECT_DOUBLE_EQ(t.c.UnicodeTextWidth(u"ab"), 12);
  t.W().Add("BT 10 10 Td\n").AddUnicodeHexText(u"x\u0416", false, t.c).Add("ET\n");
  t.c.SetFont("Times", 12, TPdfFontStyles::None);
  EXPECT_DOUBLE_EQ(t.c.UnicodeTextWidth(u"A"), 722 * 12 / 1000.0);
  t.W().Add("BT 10 30 Td\n").AddUnicodeHexText(u"Größe", false, t.c).Add("ET\n");
  EXPECT_NE(t.Content().find("(x?) Tj\n"), std::string::npos);
  const std::string pdf = t.Save();
  EXPECT_NE(pdf.find("/Type/Font/Subtype/Type1/Encoding/WinAnsiEncoding/FirstChar 32/LastChar 255/BaseFont/Helvetica-Bold"
                     "/Name/F0>>"),
            std::string::npos);
  testing::CheckWithOutsideReaders(pdf, "standard.pdf");
  if (HaveTool("pdftotext")) {
    EXPECT_NE(RunTool("pdftotext '" + WriteTempFile(pdf, "standard2.pdf") + "' -").output.find("Größe"),
              std::string::npos);
  }
}

// The standard faces' widths are the published tables, whatever fonts the machine has.
TEST(PdfFont, StandardFontWidthsAreThePublishedOnes) {
  struct Case {
    const char* caption;
    int font;  // entry of STANDARDFONTS
    int byte;
    int width;
  };
  const Case cases[] = {
      {"Times-Roman space", 0, ' ', 250},      {"Times-Roman A", 0, 'A', 722},
      {"Times-Bold A", 1, 'A', 722},           {"Times-Bold percent", 1, '%', 1000},
      {"Times-Italic A", 2, 'A', 611},         {"Times-Italic plus", 2, '+', 675},
      {"Times-BoldItalic A", 3, 'A', 667},     {"Times-BoldItalic at", 3, '@', 832},
      {"Helvetica space", 4, ' ', 278},        {"Helvetica i", 4, 'i', 222},
      {"Helvetica euro", 4, 0x80, 556},        {"Helvetica em dash", 4, 0x97, 1000},
      {"Helvetica-Bold b", 5, 'b', 611},       {"Helvetica-Oblique as upright", 6, 'i', 222},
      {"Helvetica-BoldOblique as bold", 7, 'b', 611}, {"an unassigned byte shows the bullet", 4, 0x81, 350},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    const int16_t* table = StandardFontWidthArray(c.font);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table[c.byte - 30], c.width);
  }
  EXPECT_EQ(StandardFontWidthArray(0)[0], 891);
  EXPECT_EQ(StandardFontWidthArray(0)[1], -216);
  EXPECT_EQ(StandardFontWidthArray(4)[0], 905);
  EXPECT_EQ(StandardFontWidthArray(4)[1], -212);
  for (int courier = 8; courier < 12; ++courier) EXPECT_EQ(StandardFontWidthArray(courier), nullptr);
}

// Liberation Sans and Serif are drawn to the metrics of Helvetica and Times: every byte agrees
// within rounding, but for five signs Liberation 2 draws at widths of its own.
TEST(PdfFont, StandardFontWidthsAgreeWithTheirMetricTwins) {
  TextDoc t;
  REQUIRE_FACES(t.doc);
  const std::set<int> unassigned = {127, 129, 141, 143, 144, 157};
  const std::set<int> ownWidths = {0xAF, 0xB1, 0xB5, 0xB7, 0xF7};  // macron, plus-minus, micro, middle dot, divide
  for (int font = 0; font < 8; ++font) {
    const char* twin = font < 4 ? "Times New Roman" : "Arial";
    TPdfFontStyles style = TPdfFontStyles::None;
    if (font & 1) style = style | TPdfFontStyles::pfsBold;
    if (font & 2) style = style | TPdfFontStyles::pfsItalic;
    auto* ttf = dynamic_cast<TPdfFontTrueType*>(t.c.SetFont(twin, 10, style));
    ASSERT_NE(ttf, nullptr);
    const int16_t* table = StandardFontWidthArray(font);
    for (int b = 32; b < 256; ++b) {
      if (unassigned.count(b) || ownWidths.count(b)) continue;
      EXPECT_NEAR(table[b - 30], ttf->WinAnsiByteWidth(static_cast<uint8_t>(b)), 1)
          << STANDARDFONTS[font] << " byte " << b;
    }
  }
}

}  // namespace
}  // namespace kes
