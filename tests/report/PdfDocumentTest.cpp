// The PDF document: skeleton, pages, page-by-page saving, cross-reference table, trailer,
// information, outline, bookmarks and links; every file written is judged by outside readers.
#include <gtest/gtest.h>

#include <charconv>
#include <ctime>
#include <map>
#include <regex>
#include <string>

#include "PdfTestSupport.h"
#include "report/KesPdf.h"

namespace kes {
namespace {

using testing::CheckWithOutsideReaders;
using testing::Inflate;

// Seventeen bytes with no line end, and the one-page test expects exactly that number as the
// stream's Length, so a change here must be carried over to the literals there.
constexpr const char* kLine = "0 0 m 100 100 l S";

// The byte offset of each "N 0 obj" in the file.
std::map<int, size_t> ObjectOffsets(const std::string& pdf) {
  // Keyed by object number. The position is that of the second group, the number itself, because
  // the match may begin at the line feed before it and a cross-reference row must point at the
  // first digit.
  std::map<int, size_t> r;
  const std::regex obj("(^|\n)(\\d+) 0 obj\n");
  for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), obj); it != std::sregex_iterator(); ++it)
    r[std::stoi((*it)[2])] = static_cast<size_t>(it->position(2));
  return r;
}

// The value of object n, between "obj\n" and "\nendobj".
std::string ObjectBody(const std::string& pdf, int n) {
  // The search includes the line feed before the number, so asking for object 6 does not stop
  // inside "16 0 obj". An object without a header of its own, such as one held in an object
  // stream, gives an empty string.
  const std::string head = std::to_string(n) + " 0 obj\n";
  size_t at = pdf.find("\n" + head);
  if (at == std::string::npos) return {};
  at += 1 + head.size();
  return pdf.substr(at, pdf.find("\nendobj\n", at) - at);
}

// The file the report engine's calls make: outline on, information set, one page at a time
// flushed as soon as it is drawn.
std::string ReportLikeFile(int pages, const std::string& title = "Job report") {
  // The settings and the information are made before the direct save begins. From there each page
  // goes through the same three steps: add it, draw on its canvas, flush it. The end call then
  // writes what could not be known earlier, such as the page tree's Kids and Count.
  TPdfDocument doc(true);
  // An explicit false gives the header 1.4. A document on which this is not called at all comes
  // out as 1.3, which ManyPagesWithLongCompressedContent checks.
  doc.SetGeneratePDF15File(false);
  doc.Info()->SetTitle(title);
  doc.Info()->SetCreator("Kestrane");
  doc.Info()->SetAuthor("");
  doc.Info()->SetSubject("Plate 1");
  doc.Info()->SetKeywords("cut");
  THeapMemoryStream out;
  doc.SaveToStreamDirectBegin(&out);
  for (int i = 0; i < pages; ++i) {
    doc.AddPage();
    doc.Canvas()->Contents()->Writer().Add(kLine);
    doc.SaveToStreamDirectPageFlush();
  }
  doc.SaveToStreamDirectEnd();
  return std::string(static_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size()));
}

// Pins the classic layout byte by byte for a file of six objects: 1 catalog, 2 outline root, 3
// information, 4 page tree, 5 page, 6 content. Object numbers are given out in that order, while
// the order in the file differs.
TEST(PdfDocument, OnePageFileLayout) {
  const std::string pdf = ReportLikeFile(1);
  // The header is 15 bytes: 9 for the version line, then a percent sign, four bytes above 127 and
  // a line feed. The first object therefore starts at offset 15.
  EXPECT_EQ(pdf.substr(0, 15), "%PDF-1.4\n%\xE4\xE5\xE6\xF0\n");
  // The content stream is written as soon as its page is flushed: right after the header.
  EXPECT_EQ(pdf.compare(15, 11, "6 0 obj\n<</"), 0) << pdf.substr(0, 40);
  const auto offsets = ObjectOffsets(pdf);
  // An assertion rather than an expectation, since the at() calls below throw when a number is
  // missing.
  ASSERT_EQ(offsets.size(), 6u);
  EXPECT_LT(offsets.at(6), offsets.at(1));
  EXPECT_EQ(ObjectBody(pdf, 6), "<</Length 17>>\nstream\n0 0 m 100 100 l S\nendstream");
  EXPECT_EQ(ObjectBody(pdf, 1), "<</Type/Catalog/PageLayout/SinglePage/Outlines 2 0 R/Pages 4 0 R>>");
  EXPECT_EQ(ObjectBody(pdf, 2), "<</Type/Outlines/Count 0>>") << "no title: an empty outline root";
  EXPECT_EQ(ObjectBody(pdf, 4), "<</Type/Pages/Kids[5 0 R]/Count 1>>");
  EXPECT_EQ(ObjectBody(pdf, 5),
            "<</MediaBox[0 0 595 842]/Type/Page/Parent 4 0 R/Resources<</Font<<>>/XObject<<>>"
            "/ProcSet[/PDF/Text/ImageC]>>/Contents 6 0 R>>");
  // The information keys in the order they were set; an empty setting is an empty string.
  const std::regex infoKeys("<</Producer\\(Kestrane PDF engine 1\\.0\\)/CreationDate\\(D:\\d{14}Z\\)"
                        "/Title\\(Job report\\)/Creator\\(Kestrane\\)/Author\\(\\)/Subject\\(Plate 1\\)"
                        "/Keywords\\(cut\\)/ModDate\\(D:\\d{14}Z\\)>>");
  EXPECT_TRUE(std::regex_match(ObjectBody(pdf, 3), infoKeys)) << ObjectBody(pdf, 3);

  // Cross-reference table: header line, 20-byte rows, every offset on its "N 0 obj".
  const size_t xref = pdf.rfind("xref\n0 7\n");
  // The match is 9 bytes long, 5 for the keyword line and 4 for "0 7" with its line feed, so the
  // rows start at xref + 9. The 7 counts the six objects and the free entry 0.
  ASSERT_NE(xref, std::string::npos);
  EXPECT_EQ(pdf.substr(xref + 9, 20), "0000000000 65535 f \n");
  for (int n = 1; n <= 6; ++n) {
    SCOPED_TRACE(n);
    // Row n starts 20 * n bytes after the first row. Row 6 covers xref + 129 to xref + 148, and
    // the trailer follows at xref + 149.
    const std::string row = pdf.substr(xref + 9 + 20 * static_cast<size_t>(n), 20);
    // Ten digits of offset come first, then these ten bytes. The space before the line feed is
    // what brings the row to the fixed 20 bytes by which readers jump to an entry.
    EXPECT_EQ(row.substr(10), " 00000 n \n");
    EXPECT_EQ(std::stoul(row.substr(0, 10)), offsets.at(n));
  }
  // The trailer keeps "Size" first, updated where it stands (issue 24).
  const std::string tail = pdf.substr(xref + 9 + 20 * 7);
  EXPECT_EQ(tail, "trailer\n<</Size 7/Root 1 0 R/Info 3 0 R>>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
  std::string info;
  CheckWithOutsideReaders(pdf, "one-page.pdf", &info);
  // The text is looked at only when the check filled it in; the byte comparisons above hold
  // without any outside tool.
  if (!info.empty()) {
    EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
    EXPECT_NE(info.find("595 x 842 pts (A4)"), std::string::npos) << info;
    EXPECT_NE(info.find("Title:           Job report"), std::string::npos) << info;
  }
}

// Page sizes change on the way through the loop. A default applies to the pages added after it, so
// pages 1 to 5 are A4, 6 to 8 Letter, 9 to 11 are 300 x 200, and page 12 is 1000 x 200.
TEST(PdfDocument, ManyPagesWithLongCompressedContent) {
  TPdfDocument doc(true);
  THeapMemoryStream out;
  doc.SaveToStreamDirectBegin(&out);
  std::string content;
  // Three hundred lines are long enough for the stream to be compressed, whereas the 17 bytes of
  // the one-page test are written without a filter.
  for (int i = 0; i < 300; ++i)
    content += std::to_string(i) + " " + std::to_string(i * 2) + " m " + std::to_string(500 - i) + " 800 l S\n";
  for (int p = 0; p < 12; ++p) {
    if (p == 5) doc.SetDefaultPaperSize(psLetter);
    if (p == 8) {
      doc.SetDefaultPageWidth(300);
      doc.SetDefaultPageHeight(200);
    }
    TPdfPage* page = doc.AddPage();
    // Set on the page itself and only for its width, so the height still comes from the default of
    // 200.
    if (p == 11) page->SetPageWidth(1000);
    doc.Canvas()->Contents()->Writer().Add(content);
    // The flag alternates, false for page 1, true for page 2 and so on, so one file goes through
    // both forms of the flush.
    doc.SaveToStreamDirectPageFlush(p % 2 == 1);
  }
  // Setting width and height by hand takes the place of the Letter format chosen earlier; the
  // paper size must not go on reading as Letter.
  EXPECT_EQ(doc.DefaultPaperSize(), psUserDefined);
  doc.SaveToStreamDirectEnd();
  const std::string pdf(static_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size()));
  EXPECT_EQ(pdf.substr(0, 9), "%PDF-1.3\n") << "no format asked for: PDF 1.3";
  const std::string first = ObjectBody(pdf, 6);
  const size_t s = first.find(">>\nstream\n");
  ASSERT_NE(first.find("/Filter/FlateDecode"), std::string::npos);
  // Both ">>\nstream\n" and "\nendstream" are 10 bytes long. The compressed data starts at s + 10,
  // and the two tens taken off the size leave out the opening and the closing marker.
  EXPECT_EQ(Inflate(first.substr(s + 10, first.size() - s - 10 - 10)), content);
  std::string info;
  CheckWithOutsideReaders(pdf, "many-pages.pdf", &info);
  if (!info.empty()) {
    EXPECT_NE(info.find("Pages:           12"), std::string::npos) << info;
  }
  if (testing::HaveTool("pdfinfo")) {
    const std::string path = testing::WriteTempFile(pdf, "many-pages.pdf");
    // Without a page range pdfinfo gives the size of the first page alone; the range makes it
    // print one line for each page. Its pages count from 1, so p == 5 is "Page 6".
    const auto sizes = testing::RunTool("pdfinfo -f 1 -l 12 '" + path + "'").output;
    EXPECT_NE(sizes.find("Page    6 size:  612 x 792 pts (letter)"), std::string::npos) << sizes;
    EXPECT_NE(sizes.find("Page    9 size:  300 x 200 pts"), std::string::npos) << sizes;
    EXPECT_NE(sizes.find("Page   12 size:  1000 x 200 pts"), std::string::npos) << sizes;
  }
}

// Saves in one call instead of page by page, in the PDF 1.5 form, where a cross-reference stream
// replaces the table and the trailer, and small dictionaries move into a compressed object stream.
TEST(PdfDocument, WholeSaveAndFormats) {
  TPdfDocument doc;
  THeapMemoryStream out;
  EXPECT_THROW(doc.SaveToStream(&out), EPdfInvalidOperation) << "no page yet";
  // The call is repeated because EXPECT_THROW does not show the message. The same document and
  // stream are used again below, so a refused save must leave the document usable and write
  // nothing: the header is later expected at offset 0.
  try {
    doc.SaveToStream(&out);
  } catch (const EPdfInvalidOperation& e) {
    EXPECT_STREQ(e.what(), "GetPage");
  }
  doc.SetGeneratePDF15File(true);
  doc.Info()->SetTitle("Preis 5 \xE2\x82\xAC, \xC3\x84rger");
  doc.AddPage();
  doc.Canvas()->Contents()->Writer().Add(kLine);
  // The date handed to the save becomes the ModDate, which makes the text expected below
  // predictable.
  doc.SaveToStream(&out, EncodeDateKes(2024, 1, 1));
  const std::string pdf(static_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size()));
  EXPECT_EQ(pdf.substr(0, 15), "%PDF-1.5\n%\xF1\xF2\xF3\xF4\n");
  // Without outline: 1 catalog, 2 information, 3 page tree, 4 page, 5 content, 6 the
  // cross-reference stream of PDF 1.5 and 7 the object stream holding the four dictionaries.
  // Written: 5, then 7, then 6 last.
  const auto offsets = ObjectOffsets(pdf);
  // Objects 1 to 4 have no "N 0 obj" line of their own since they are held inside object 7, so a
  // scan of the file finds just 5, 6 and 7.
  ASSERT_EQ(offsets.size(), 3u);
  EXPECT_LT(offsets.at(5), offsets.at(7));
  EXPECT_LT(offsets.at(7), offsets.at(6));
  const std::string objstm = ObjectBody(pdf, 7);
  const size_t data = objstm.find(">>\nstream\n") + 10;
  // The data runs from after the stream marker to before "\nendstream". It is compressed, so the
  // dictionaries can be searched only after inflating it.
  const std::string held = Inflate(objstm.substr(data, objstm.size() - data - std::string("\nendstream").size()));
  EXPECT_NE(held.find("/ModDate(D:20240101000000Z)"), std::string::npos) << held;
  EXPECT_NE(held.find("<</Type/Catalog/PageLayout/SinglePage/Pages 3 0 R>>"), std::string::npos) << held;
  // The line feed in front matters: "startxref\n" also ends in "xref\n" and is still present in
  // this form of the file.
  EXPECT_EQ(pdf.find("\nxref\n"), std::string::npos);
  EXPECT_EQ(pdf.find("trailer"), std::string::npos);
  // The cross-reference stream: the trailer's keys in its dictionary, one 4-byte row per
  // object (type 2, the object stream, the index in it; or type 1, a 2-byte offset,
  // generation), and startxref pointing at it.
  const std::string xref = ObjectBody(pdf, 6);
  // The widths 1 + 2 + 1 make a row of 4 bytes, and seven objects plus entry 0 make 8 rows, hence
  // Size 8 and Length 32. So short a stream is left uncompressed and can be read directly.
  const std::string head = "<</Length 32/Type/XRef/W[1 2 1]/Size 8/Root 1 0 R/Info 2 0 R>>\nstream\n";
  ASSERT_EQ(xref.substr(0, head.size()), head) << xref;
  const std::string rows = xref.substr(head.size(), 32);
  // The length is passed because the row starts with zero bytes, at which a plain C string would
  // end. Type 0 marks the free entry.
  EXPECT_EQ(rows.substr(0, 4), std::string("\0\0\0\xFF", 4));
  for (int n = 1; n <= 7; ++n) {
    SCOPED_TRACE(n);
    const std::string row = rows.substr(4 * static_cast<size_t>(n), 4);
    // The field is stored high byte first. Bytes 01 F0 give 1 * 256 + 240 = 496. The casts to
    // uint8_t are needed because char may be signed, and F0 would then count as -16.
    const size_t field = static_cast<size_t>(static_cast<uint8_t>(row[1]) << 8 | static_cast<uint8_t>(row[2]));
    if (n <= 4) {
      EXPECT_EQ(row[0], 2);
      EXPECT_EQ(field, 7u);
      // The objects lie in the object stream in the order of their numbers, so object 1 has index
      // 0 and object 4 has index 3.
      EXPECT_EQ(row[3], n - 1);
    } else {
      EXPECT_EQ(row[0], 1);
      // Covers object 6 as well: the cross-reference stream has a row for itself, holding its own
      // offset.
      EXPECT_EQ(field, offsets.at(n));
      EXPECT_EQ(row[3], 0);
    }
  }
  const std::string tail = "endobj\n\nstartxref\n" + std::to_string(offsets.at(6)) + "\n%%EOF\n";
  EXPECT_EQ(pdf.substr(pdf.size() - tail.size()), tail);
  std::string info;
  CheckWithOutsideReaders(pdf, "whole.pdf", &info);
  if (!info.empty()) {
    EXPECT_NE(info.find("Title:           Preis 5 \xE2\x82\xAC, \xC3\x84rger\n"), std::string::npos) << info;
  }
}

// Pages of hard-to-compress numbers push the offsets past what two bytes can hold, and the many
// pages and outline entries make enough rows for the cross-reference stream to be compressed too.
TEST(PdfDocument, LargePdf15FileWithCompressedCrossReferenceStream) {
  // Beyond 60,000 bytes the offsets take three bytes; the rows are Flate-compressed.
  TPdfDocument doc(true);
  doc.SetGeneratePDF15File(true);
  THeapMemoryStream out;
  doc.SaveToStreamDirectBegin(&out);
  uint32_t seed = 7;
  // A repeatable pseudo-random sequence of numbers from 0 to 511; the unsigned product wraps,
  // which is well defined. Seed 7 becomes 3429651764, shifted right by 20 bits that is 3270, and
  // its low nine bits are 198, the first number written.
  auto next = [&] { return (seed = seed * 1103515245 + 12345) >> 20 & 511; };
  for (int p = 0; p < 40; ++p) {
    doc.AddPage();
    doc.CreateOutline("Page " + std::to_string(p + 1), 1, 800);
    TPdfWrite& w = doc.Canvas()->Contents()->Writer();
    // Forty pages of 400 lines with four numbers each are 64,000 numbers. At nine random bits
    // apiece they hold about 72,000 bytes of information, so the file stays above the limit even
    // though its contents are compressed.
    for (int i = 0; i < 400; ++i)
      w.AddWithSpace(static_cast<int32_t>(next())).AddWithSpace(static_cast<int32_t>(next())).Add("m ")
          .AddWithSpace(static_cast<int32_t>(next())).AddWithSpace(static_cast<int32_t>(next())).Add("l S\n");
    doc.SaveToStreamDirectPageFlush();
  }
  doc.SaveToStreamDirectEnd();
  const std::string pdf(static_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size()));
  ASSERT_GT(pdf.size(), 60000u);
  // The middle width is now 3, and a filter stands between the widths and the size, where the
  // small file of the test before has none.
  EXPECT_NE(pdf.find("/Type/XRef/W[1 3 1]/Filter/FlateDecode/Size "), std::string::npos);
  std::string info;
  CheckWithOutsideReaders(pdf, "large-pdf15.pdf", &info);
  if (!info.empty()) {
    EXPECT_NE(info.find("Pages:           40"), std::string::npos) << info;
    EXPECT_NE(info.find("PDF version:     1.5"), std::string::npos) << info;
  }
}

TEST(PdfDocument, CreationDateIsTheRealUtcTime) {
  // The date is marked "Z", so it must be UTC, not the local time (issue 24).
  const std::time_t before = std::time(nullptr);
  TPdfDocument doc;
  const std::time_t after = std::time(nullptr);
  const TDateTime created = doc.Info()->GetCreationDate();
  // A TDateTime counts days, and 25569 is 1970-01-01, so 25569.5 becomes 43200 seconds. The second
  // of slack below and above allows for a date kept in whole seconds.
  const double unix = (created - 25569.0) * 86400.0;
  EXPECT_GE(unix, static_cast<double>(before) - 1);
  EXPECT_LE(unix, static_cast<double>(after) + 1);
}

// The getters must return what the setters took, in UTF-8, even for a title that mixes a German
// and a Cyrillic letter. A text that was not set reads as empty.
TEST(PdfDocument, InformationReadsBack) {
  TPdfDocument doc;
  doc.Info()->SetTitle("T\xC3\xA4tel \xD0\x94");
  // A quarter of a day is 06:00, so the time has to survive along with the date. The tolerance of
  // 1e-8 days is just under a millisecond.
  doc.Info()->SetModDate(EncodeDateKes(2025, 5, 6) + 0.25);
  EXPECT_EQ(doc.Info()->GetTitle(), "T\xC3\xA4tel \xD0\x94");
  EXPECT_EQ(doc.Info()->GetAuthor(), "");
  EXPECT_EQ(doc.Info()->GetProducer(), "Kestrane PDF engine 1.0");
  EXPECT_NEAR(doc.Info()->GetModDate(), EncodeDateKes(2025, 5, 6) + 0.25, 1e-8);
  // Written straight into the dictionary, past the setter. A date that cannot be parsed reads as 0
  // and raises nothing.
  doc.Info()->Data()->AddItemText("ModDate", "D:garbage");
  EXPECT_EQ(doc.Info()->GetModDate(), 0);
}

// Each case gets a fresh document and stream, makes its wrong call and compares the message word
// for word. Some cases first do a step correctly, so that only the intended mistake is left to be
// reported.
TEST(PdfDocument, MisuseRaisesItsMessage) {
  const struct {
    const char* caption;
    std::function<void(TPdfDocument&, THeapMemoryStream&)> call;
    const char* message;
  } cases[] = {
      {"begin twice",
       [](TPdfDocument& d, THeapMemoryStream& s) {
         d.SaveToStreamDirectBegin(&s);
         d.SaveToStreamDirectBegin(&s);
       },
       "SaveToStreamDirectBegin called twice"},
      {"flush without file", [](TPdfDocument& d, THeapMemoryStream&) { d.SaveToStreamDirectPageFlush(); },
       "SaveToStreamDirectPageFlush"},
      {"flush without page",
       [](TPdfDocument& d, THeapMemoryStream& s) {
         // The file is open here, so the missing page is the only mistake. The message is the same
         // as for a flush without a file.
         d.SaveToStreamDirectBegin(&s);
         d.SaveToStreamDirectPageFlush();
       },
       "SaveToStreamDirectPageFlush"},
      {"end without file", [](TPdfDocument& d, THeapMemoryStream&) { d.SaveToStreamDirectEnd(); },
       "SaveToStreamDirectEnd"},
      {"bookmark without page", [](TPdfDocument& d, THeapMemoryStream&) { d.CreateBookMark(10, "a"); },
       "TPdfDocument.Document is null"},
      {"outline destination without page",
       [](TPdfDocument& d, THeapMemoryStream&) { d.CreateOutline("x", 1, 10); }, "TPdfDocument.Document is null"},
      {"destination without page", [](TPdfDocument& d, THeapMemoryStream&) { TPdfDestination dest(&d); }, "GetPage"},
      {"zoom below 0",
       [](TPdfDocument& d, THeapMemoryStream&) {
         // The page has to come first: without one the constructor of the destination already
         // fails with "GetPage", and the zoom would not be reached.
         d.AddPage();
         TPdfDestination(&d).SetZoom(-0.5f);
       },
       "Zoom<0"},
      {"zoom above 10",
       [](TPdfDocument& d, THeapMemoryStream&) {
         d.AddPage();
         TPdfDestination(&d).SetZoom(10.5f);
       },
       "Zoom>10"},
      {"void bookmark",
       [](TPdfDocument& d, THeapMemoryStream&) {
         d.AddPage();
         d.CreateBookMark(10, "");
       },
       "Duplicated or void bookmark name \"\""},
      {"bookmark twice",
       [](TPdfDocument& d, THeapMemoryStream&) {
         d.AddPage();
         d.CreateBookMark(10, "Part 1");
         d.CreateBookMark(20, "Part 1");
       },
       "Duplicated or void bookmark name \"Part 1\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    // The outline is asked for because CreateOutline returns null on a document without one, and
    // the outline case needs the call that fails.
    TPdfDocument doc(true);
    THeapMemoryStream s;
    try {
      c.call(doc, s);
      // Reached only when the call returned normally. Without this line a misuse that goes
      // unnoticed would pass.
      ADD_FAILURE() << "no error";
    } catch (const EKesException& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(PdfDocument, FailedWriteClosesTheFile) {
  struct TFullDisk : TFakeWriterStream {
    // Accepts no byte, whatever the size asked for, as a full disk would.
    ptrdiff_t Write(const void*, ptrdiff_t) override { return 0; }
  } full;
  TPdfDocument doc;
  doc.SaveToStreamDirectBegin(&full);
  doc.AddPage();
  // Begin and AddPage stand outside the expectation, so the failure has to surface here, at the
  // end call, and not earlier.
  EXPECT_THROW(doc.SaveToStreamDirectEnd(), EStreamError);
  EXPECT_FALSE(doc.FileOpen()) << "the writer is freed even after an error";
  // The document can be restarted and written again.
  doc.NewDoc();
  THeapMemoryStream out;
  doc.AddPage();
  doc.SaveToStream(&out);
  CheckWithOutsideReaders(std::string(static_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size())),
                          "restarted.pdf");
}

// The level of a new entry is compared with the entries before it to find its parent. The tree is
// checked twice, first through the pointers in memory and then in the dictionaries written.
TEST(PdfOutline, LevelsMakeTheTree) {
  TPdfDocument doc(true);
  THeapMemoryStream out;
  doc.SaveToStreamDirectBegin(&out);
  doc.AddPage();
  doc.Canvas()->Contents()->Writer().Add(kLine);
  // Levels 1, 2, 2, 1: two top entries, two children under the first.
  TPdfOutlineEntry* a = doc.CreateOutline("Parts", 1, 800.7);
  TPdfOutlineEntry* a1 = doc.CreateOutline("Part 1", 2, 700);
  // The letter and the sign arrive as two UTF-8 bytes each and are written as the single bytes C4
  // and B1. The parentheses get a backslash, since a bare one could end the string early.
  TPdfOutlineEntry* a2 = doc.CreateOutline("\xC3\x84rmel (\xC2\xB1)", 2, 600);
  TPdfOutlineEntry* b = doc.CreateOutline("Totals", 1, 100);
  doc.SaveToStreamDirectPageFlush();
  doc.AddPage();
  // Level 3 after level 1 nests directly; level 2 after it climbs to the top entry.
  TPdfOutlineEntry* b1 = doc.CreateOutline("Deep", 3, 50);
  TPdfOutlineEntry* b2 = doc.CreateOutline("Mid", 2, 40);
  doc.SaveToStreamDirectPageFlush();
  EXPECT_EQ(a->Parent(), doc.OutlineRoot());
  EXPECT_EQ(a1->Parent(), a);
  EXPECT_EQ(a2->Parent(), a);
  EXPECT_EQ(b->Parent(), doc.OutlineRoot());
  EXPECT_EQ(b1->Parent(), b);
  EXPECT_EQ(b2->Parent(), b);
  EXPECT_EQ(a->Next(), b);
  EXPECT_EQ(b->Prev(), a);
  // The root counts the entries of every level: two at the top, two under "Parts" and two under
  // "Totals". The last two were added after the first page was flushed, so the root can only be
  // written at the end.
  EXPECT_EQ(doc.OutlineRoot()->Count(), 6);
  doc.SaveToStreamDirectEnd();
  const std::string pdf(static_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size()));
  // Works after the save as well, because the document keeps the entries and their dictionaries.
  const auto n = [](TPdfOutlineEntry* e) { return std::to_string(e->Data()->ObjectNumber()); };
  // "Last" is the last entry of the top level, not the last one made: "Deep" and "Mid" came later
  // but hang under "Totals".
  EXPECT_EQ(ObjectBody(pdf, 2), "<</Type/Outlines/Count 6/First " + n(a) + " 0 R/Last " + n(b) + " 0 R>>");
  // Entries are never opened: a parent shows its count negated; the destination is [page /XYZ 0 top 0].
  EXPECT_EQ(ObjectBody(pdf, a->Data()->ObjectNumber()),
            "<</Parent 2 0 R/Count -2/Title(Parts)/Dest[5 0 R/XYZ 0 800 0]/First " + n(a1) + " 0 R/Last " + n(a2) +
                " 0 R/Next " + n(b) + " 0 R>>");
  // An entry without children still writes its Count, as 0, but no First or Last. As the last
  // child it has a Prev and no Next.
  EXPECT_EQ(ObjectBody(pdf, a2->Data()->ObjectNumber()),
            "<</Parent " + n(a) + " 0 R/Count 0/Title(\xC4rmel \\(\xB1\\))/Dest[5 0 R/XYZ 0 600 0]/Prev " + n(a1) +
                " 0 R>>");
  CheckWithOutsideReaders(pdf, "outline.pdf");
  if (testing::HaveTool("mutool")) {
    const std::string path = testing::WriteTempFile(pdf, "outline.pdf");
    const auto r = testing::RunTool("mutool show '" + path + "' outline");
    EXPECT_NE(r.output.find("Parts"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Deep"), std::string::npos) << r.output;
  }
}

TEST(PdfOutline, LowerLevelFirstClimbsToTheRoot) {
  TPdfDocument doc(true);
  doc.AddPage();
  // Level 2 with no level 1 before it hangs on the root. The level 1 entry after it becomes its
  // sibling and does not take it over as a child.
  TPdfOutlineEntry* two = doc.CreateOutline("two", 2, 10);
  TPdfOutlineEntry* one = doc.CreateOutline("one", 1, 20);
  EXPECT_EQ(two->Parent(), doc.OutlineRoot());
  EXPECT_EQ(one->Parent(), doc.OutlineRoot());
  EXPECT_EQ(two->Next(), one);
  TPdfDocument plain(false);
  plain.AddPage();
  EXPECT_EQ(plain.CreateOutline("x", 1, 10), nullptr) << "no outline asked for";
}

TEST(PdfLinks, BookmarksLinksAndDestinations) {
  TPdfDocument doc;
  THeapMemoryStream out;
  doc.SaveToStreamDirectBegin(&out);
  doc.AddPage();
  doc.Canvas()->Contents()->Writer().Add(kLine);
  // A link made before its bookmark waits for it; one after finds it at once.
  TPdfDictionary* early = doc.CreateLink({10, 800, 200, 780}, "totals", abDashed, 2);
  // No bookmark of this name is ever made. The link is still written and still listed with its
  // page, only without a destination, and the save raises nothing.
  TPdfDictionary* never = doc.CreateLink({10, 700, 200, 680}, "nowhere");
  // The page is flushed while its first link has no target yet. The link's dictionary must stay
  // open past this point, because its destination is expected in the file below.
  doc.SaveToStreamDirectPageFlush();
  doc.AddPage();
  doc.CreateBookMark(500, "totals");
  TPdfDictionary* late = doc.CreateLink({10, 400, 200, 380}, "totals");
  doc.SaveToStreamDirectPageFlush();
  doc.SaveToStreamDirectEnd();
  const std::string pdf(static_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size()));
  // The destination names the page that holds the bookmark, which is the second one for both
  // links, not the page the link lies on.
  const std::string page2 = std::to_string(doc.RawPages()[1]->ObjectNumber());
  EXPECT_EQ(ObjectBody(pdf, early->ObjectNumber()),
            "<</Type/Annot/Subtype/Link/F 4/BS<</S/D/W 2>>/Rect[10 800 200 780]/Dest[" + page2 + " 0 R/XYZ 0 500 0]>>");
  EXPECT_EQ(ObjectBody(pdf, late->ObjectNumber()),
            "<</Type/Annot/Subtype/Link/F 4/Rect[10 400 200 380]/Dest[" + page2 + " 0 R/XYZ 0 500 0]>>");
  EXPECT_EQ(ObjectBody(pdf, never->ObjectNumber()).find("/Dest"), std::string::npos);
  // The links are listed in the order they were made, as references. The late one is absent since
  // it belongs to page 2.
  EXPECT_NE(ObjectBody(pdf, doc.RawPages()[0]->ObjectNumber())
                .find("/Annots[" + std::to_string(early->ObjectNumber()) + " 0 R " +
                      std::to_string(never->ObjectNumber()) + " 0 R]"),
            std::string::npos);
  CheckWithOutsideReaders(pdf, "links.pdf");
}

TEST(PdfLinks, DestinationForms) {
  TPdfDocument doc;
  doc.AddPage();
  // Every case sets the same fields, and each type writes only those it uses. The page is object
  // 4, after catalog, information and page tree, as no outline was asked for. FitR writes left,
  // bottom, right, top, hence 10 30 20 -1.
  const struct {
    TPdfDestinationType type;
    const char* written;
  } cases[] = {
      {dtXYZ, "[4 0 R/XYZ 10 -1 2.5]"}, {dtFit, "[4 0 R/Fit]"},       {dtFitH, "[4 0 R/FitH -1]"},
      {dtFitV, "[4 0 R/FitV 10]"},      {dtFitR, "[4 0 R/FitR 10 30 20 -1]"}, {dtFitB, "[4 0 R/FitB]"},
      {dtFitBH, "[4 0 R/FitBH -1]"},    {dtFitBV, "[4 0 R/FitBV 10]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    TPdfDestination d(&doc);
    d.FType = c.type;
    d.SetLeft(10);
    d.SetTop(-50);
    d.SetRight(20);
    d.SetBottom(30);
    d.SetZoom(2.5f);
    // Element 1 is the top, set to -50 above.
    EXPECT_EQ(d.GetElement(1), -1) << "a negative value is kept as -1";
    THeapMemoryStream m;
    TPdfWrite w(&doc, &m);
    TPdfArray* a = d.GetValue();
    a->WriteTo(w);
    // The array returned by GetValue belongs to the caller.
    delete a;
    EXPECT_EQ(testing::Written(w), c.written);
  }
}

TEST(PdfDocument, PdfAParts) {
  // The third argument asks for PDF/A, and the header is then expected as 1.4 although no format
  // was set.
  TPdfDocument doc(false, 0, true);
  doc.Info()->SetTitle("A & <B>");
  doc.Info()->SetCreator("Kestrane");
  THeapMemoryStream out;
  // In a direct save the date is given at the start; it reappears as the ModifyDate of the XMP
  // packet.
  doc.SaveToStreamDirectBegin(&out, EncodeDateKes(2024, 1, 1));
  doc.AddPage();
  doc.Canvas()->Contents()->Writer().Add(kLine);
  doc.SaveToStreamDirectPageFlush();
  doc.SaveToStreamDirectEnd();
  const std::string pdf(static_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size()));
  EXPECT_EQ(pdf.substr(0, 8), "%PDF-1.4");
  const std::string catalog = ObjectBody(pdf, 1);
  EXPECT_NE(catalog.find("/OutputIntents[<</Type/OutputIntent/S/GTS_PDFA1/OutputConditionIdentifier(sRGB)"),
            std::string::npos)
      << catalog;
  EXPECT_NE(catalog.find("/MarkInfo <</Marked true>>/StructTreeRoot<<>>"), std::string::npos) << catalog;
  // The XMP packet is stored plain, with the texts escaped for XML.
  const size_t xmp = pdf.find("<?xpacket begin=");
  ASSERT_NE(xmp, std::string::npos);
  EXPECT_NE(pdf.find("<rdf:li xml:lang=\"x-default\">A &amp; &lt;B&gt;</rdf:li>", xmp), std::string::npos);
  EXPECT_NE(pdf.find("<xmp:ModifyDate>2024-01-01T00:00:00Z</xmp:ModifyDate>", xmp), std::string::npos);
  EXPECT_NE(pdf.find("<pdfaid:part>1</pdfaid:part>\n<pdfaid:conformance>B</pdfaid:conformance>", xmp),
            std::string::npos);
  // The dictionary closes right after its type, with no filter, which is why the packet can be
  // found in the raw bytes.
  EXPECT_NE(pdf.find("/Subtype/XML/Type/Metadata>>\nstream\n<?xpacket"), std::string::npos);
  // The file identifier: the same 32 lower-case hexadecimal digits twice.
  EXPECT_TRUE(std::regex_search(pdf, std::regex("/ID\\[<([0-9a-f]{32})> <\\1>\\]>>\nstartxref")));
  // The ICC profile is a well-formed version 2 display profile of its announced size.
  const std::vector<uint8_t>& icc = SRGBIccProfile();
  ASSERT_GE(icc.size(), 128u);
  // The first four bytes hold the profile's size, high byte first: 00 00 02 04 would mean 516
  // bytes.
  EXPECT_EQ(size_t(icc[0]) << 24 | size_t(icc[1]) << 16 | size_t(icc[2]) << 8 | icc[3], icc.size());
  EXPECT_EQ(std::string(icc.begin() + 36, icc.begin() + 40), "acsp");
  EXPECT_EQ(std::string(icc.begin() + 12, icc.begin() + 20), "mntrRGB ");
  CheckWithOutsideReaders(pdf, "pdfa.pdf");
  if (testing::HaveTool("pdfinfo")) {
    const std::string path = testing::WriteTempFile(pdf, "pdfa.pdf");
    const auto r = testing::RunTool("pdfinfo -meta '" + path + "'");
    EXPECT_NE(r.output.find("pdfaid:part"), std::string::npos) << r.output;
  }
}

TEST(PdfDocument, IccProfileIsSrgb) {
  // LittleCMS converts colours through our profile into its own built-in sRGB: every colour
  // must come back as it went in.
  if (!testing::HaveTool("transicc")) GTEST_SKIP() << "transicc is not installed (Debian package liblcms2-utils)";
  const std::vector<uint8_t>& icc = SRGBIccProfile();
  const std::string path = testing::WriteTempFile(std::string(icc.begin(), icc.end()), "srgb.icc");
  // The colours go in through the pipe, one per line. The doubled backslashes leave "\n" for the
  // shell's printf to turn into line feeds.
  const auto r = testing::RunTool("printf '128 64 200\\n255 255 255\\n0 0 0\\n10 250 3\\n' | transicc -i '" + path +
                                  "' -o '*sRGB' -t 1 -n");
  ASSERT_EQ(r.status, 0) << r.output;
  const std::regex row("(-?[0-9.]+) (-?[0-9.]+) (-?[0-9.]+) *\n");
  const double expected[4][3] = {{128, 64, 200}, {255, 255, 255}, {0, 0, 0}, {10, 250, 3}};
  int n = 0;
  for (auto it = std::sregex_iterator(r.output.begin(), r.output.end(), row); it != std::sregex_iterator(); ++it, ++n) {
    // Stops before a fifth row would read past the table of four expected colours.
    ASSERT_LT(n, 4) << r.output;
    for (int c = 0; c < 3; ++c) {
      // from_chars reads "." whatever the locale.
      const std::string text = (*it)[c + 1];
      // A text that cannot be parsed leaves -1, which is more than 0.5 away from every expected
      // value, so it shows up as a failure.
      double v = -1;
      std::from_chars(text.data(), text.data() + text.size(), v);
      EXPECT_NEAR(v, expected[n][c], 0.5) << r.output;
    }
  }
  // Without this count, output with no matching row would skip the loop and pass.
  EXPECT_EQ(n, 4) << r.output;
}

}  // namespace
}  // namespace kes
