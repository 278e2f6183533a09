// The PDF standard security handler and the PDF 1.5 object stream, judged by qpdf, poppler and
// mupdf on files the report export and the document write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "GdiPagesTestSupport.h"
#include "PdfTestSupport.h"
#include "report/KesGdiPages.h"
#include "report/KesPdf.h"
#include "report/KesPdf_internal.h"
#include "textlib/KesLZ.h"

namespace kes {
namespace {

using testing::CheckWithOutsideReaders;
using testing::HaveTool;
using testing::RunTool;
using testing::WriteTempFile;

// A report of `pages` pages, each with a title (an outline entry) and a few lines.
std::unique_ptr<TGDIPages> MakeReport(int pages) {
  auto r = std::make_unique<TGDIPages>();
  r->BeginDoc();
  for (int p = 1; p <= pages; ++p) {
    // The euro sign lies outside Latin-1, so the titles also carry a character that a plain byte
    // copy would damage.
    r->DrawTitle(u"Chapter " + testing::U(std::to_string(p)) + u" \u20AC", true, 0);
    for (int i = 0; i < 5; ++i) r->DrawTextW(u"Line of page " + testing::U(std::to_string(p)));
    // The break goes between pages and not after the last one: two pages need one NewPage, and a
    // break too many would change the page count.
    if (p < pages) r->NewPage();
  }
  r->EndDoc();
  return r;
}

// Exports the report with whatever options it holds at that moment, so one report can be exported
// again after its options change. A failed export marks the test as failed but still returns the
// bytes written so far.
std::string Export(TGDIPages& r) {
  TRawByteStringStream out;
  EXPECT_TRUE(r.ExportPDFStream(out));
  return out.DataString();
}

// Single quotes keep a password such as "Owner 1" one shell word and an empty password an empty
// argument. The string must not hold a single quote itself.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// The text of every page as pdftotext reads it with that user password ("" for none).
std::string PdfText(const std::string& path, const std::string& password) {
  // Without a password the option is left out altogether, so the plain file is read as a reader
  // with no password would read it.
  const std::string pw = password.empty() ? "" : " -upw " + Quote(password);
  // The "-" sends the text to standard output. RunTool mixes in standard error and the status is
  // dropped here, so a reader's complaint shows up as a difference in the text.
  return RunTool("pdftotext" + pw + " " + Quote(path) + " -").output;
}

// The bytes of the literal string after key in the file (escapes kept), up to the ")" that ends it.
std::string RawLiteral(const std::string& pdf, const std::string& key) {
  // The "(" is part of the search, so a longer key that merely begins with the same letters does
  // not match.
  size_t at = pdf.find(key + "(");
  if (at == std::string::npos) return {};
  at += key.size() + 1;
  // A backslash steps over the byte after it, so an escaped ")" does not end the string: from
  // "a\)b)" the four bytes "a\)b" come back. Enciphered bytes may well contain such an escape.
  size_t end = at;
  while (end < pdf.size() && pdf[end] != ')') end += pdf[end] == '\\' ? 2 : 1;
  // When the literal is cut off right after a backslash, end can lie one past the file; substr
  // clips the length, so that does no harm.
  return pdf.substr(at, end - at);
}

class PdfSecurity : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the tests of this fixture can call the
    // four tools without asking again.
    if (!HaveTool("qpdf") || !HaveTool("pdftotext") || !HaveTool("pdfinfo") || !HaveTool("mutool"))
      GTEST_SKIP() << "qpdf, poppler-utils or mupdf-tools is not installed";
  }
  // As a member it is constructed before SetUp and lives until the test ends, so it is in place
  // while the body builds and exports its reports.
  testing::ScopedPrinter printer_{testing::Printer600()};
};

// Exports one report under seven combinations of level, passwords and permissions and lets qpdf,
// poppler and mupdf judge each file. The plain export made first is the reference for the text.
TEST_F(PdfSecurity, QpdfReadsLevelPasswordsAndPermissions) {
  const TPdfEncryptionPermissions none{};
  const TPdfEncryptionPermissions some{epPrinting, epContentCopy};
  const std::string forty(40, 'x');
  const struct {
    const char* caption;
    TPdfEncryptionLevel level;
    std::string user, owner;
    TPdfEncryptionPermissions permissions;
    // /R is 2 for 40-bit and 3 for 128-bit keys. /P is a signed 32-bit mask: -4 has just the two
    // lowest bits clear. With no permission it is -64 at revision 2 and -3904 at revision 3, which
    // clears four more bits. Printing adds 4 and copying 16, hence -64 + 20 = -44 and -3904 + 20 =
    // -3884.
    const char* r;
    const char* p;
  } cases[] = {
      {"40-bit, all, both passwords", elRC4_40, "user", "owner", PDF_PERMISSION_ALL, "2", "-4"},
      {"128-bit, all, both passwords", elRC4_128, "user", "owner", PDF_PERMISSION_ALL, "3", "-4"},
      {"40-bit, none, empty user", elRC4_40, "", "owner", none, "2", "-64"},
      {"128-bit, none, empty user", elRC4_128, "", "owner", none, "3", "-3904"},
      {"40-bit, some, 40-character user", elRC4_40, forty, "Owner 1", some, "2", "-44"},
      {"128-bit, some, 40-character user", elRC4_128, forty, "Owner 1", some, "3", "-3884"},
      {"128-bit, no owner given", elRC4_128, "u", "", PDF_PERMISSION_ALL, "3", "-4"},
  };
  auto report = MakeReport(2);
  report->Caption = "Cut list 12";
  // This export has to come before the loop, because the encryption options set there stay on the
  // report.
  const std::string plainText = PdfText(WriteTempFile(Export(*report), "plain.pdf"), "");
  // An assertion, not an expectation: if the reference text were empty or an error message, the
  // comparisons in the loop would prove nothing.
  ASSERT_NE(plainText.find("Line of page 2"), std::string::npos) << plainText;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    // The same report serves all cases, so the four options are set anew each time; one left out
    // would carry over from the case before.
    report->ExportPDFEncryptionLevel = c.level;
    report->ExportPDFEncryptionUserPassword = c.user;
    report->ExportPDFEncryptionOwnerPassword = c.owner;
    report->ExportPDFEncryptionPermissions = c.permissions;
    const std::string path = WriteTempFile(Export(*report), "encrypted.pdf");
    // A password of 32 characters or more counts by its first 32 bytes.
    const std::string user = c.user.substr(0, 32);
    // Without a given owner password the export makes up its own, which the test cannot know, so
    // the owner checks are left out for that case.
    if (!c.owner.empty()) {
      const auto owner = RunTool("qpdf --password=" + Quote(c.owner) + " --show-encryption " + Quote(path));
      EXPECT_EQ(owner.status, 0) << owner.output;
      EXPECT_NE(owner.output.find("R = " + std::string(c.r) + "\n"), std::string::npos) << owner.output;
      // The line end belongs to the pattern: "P = -4" alone would also be found in "P = -44".
      EXPECT_NE(owner.output.find("P = " + std::string(c.p) + "\n"), std::string::npos) << owner.output;
      EXPECT_NE(owner.output.find("Supplied password is owner password"), std::string::npos) << owner.output;
      // In these revisions /O holds the padded user password enciphered under the owner password,
      // so qpdf can recover it. For the 40-character password it shows the 32 characters that
      // count.
      EXPECT_NE(owner.output.find("User password = " + user + "\n"), std::string::npos) << owner.output;
    }
    const auto asUser = RunTool("qpdf --password=" + Quote(user) + " --show-encryption " + Quote(path));
    EXPECT_EQ(asUser.status, 0) << asUser.output;
    EXPECT_NE(asUser.output.find("Supplied password is user password"), std::string::npos) << asUser.output;
    // Showing the encryption needs just the dictionary; the check also deciphers and parses the
    // contents. qpdf can finish with mere warnings, so the output is searched as well.
    const auto check = RunTool("qpdf --password=" + Quote(user) + " --check " + Quote(path));
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
    // An empty user password is no barrier to opening the file, so the wrong password is tried
    // where there is something to refuse.
    if (!c.user.empty()) {
      const auto wrong = RunTool("qpdf --password=wrong --check " + Quote(path));
      EXPECT_NE(wrong.status, 0) << wrong.output;
      EXPECT_NE(wrong.output.find("invalid password"), std::string::npos) << wrong.output;
    }
    // Deciphered, the file passes every reader; read with the user password it shows the same
    // text and title as the plain export.
    const std::string clear = path + ".clear.pdf";
    const auto decrypt = RunTool("qpdf --password=" + Quote(user) + " --decrypt " + Quote(path) + " " + Quote(clear));
    EXPECT_EQ(decrypt.status, 0) << decrypt.output;
    std::FILE* f = std::fopen(clear.c_str(), "rb");
    // The assertion leaves the test at once, since reading from a null file would crash.
    ASSERT_NE(f, nullptr);
    std::string bytes;
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof(buf), f)) > 0;) bytes.append(buf, n);
    std::fclose(f);
    // The outside readers are called without a password, so they get the deciphered bytes. The
    // helper writes its own temporary copy of them.
    CheckWithOutsideReaders(bytes, "deciphered.pdf");
    EXPECT_EQ(PdfText(path, user), plainText);
    const auto info = RunTool("pdfinfo -upw " + Quote(user) + " " + Quote(path));
    // pdfinfo pads its labels to a fixed column, so the spaces are part of the expected text. The
    // title is the report's Caption.
    EXPECT_NE(info.output.find("Title:           Cut list 12\n"), std::string::npos) << info.output;
    const auto draw = RunTool("mutool draw -p " + Quote(user) + " -F txt -o - " + Quote(path));
    EXPECT_EQ(draw.status, 0) << draw.output;
    EXPECT_NE(draw.output.find("Line of page 2"), std::string::npos) << draw.output;
    std::remove(clear.c_str());
    std::remove(path.c_str());
  }
}

TEST_F(PdfSecurity, WithoutEncryptionNoHandlerAndNoEncryptEntry) {
  // For elNone the factory answers null even though passwords are given; no handler object stands
  // for "not encrypted".
  EXPECT_EQ(TPdfEncryption::New(elNone, "user", "owner"), nullptr);
  auto report = MakeReport(1);
  const std::string pdf = Export(*report);
  EXPECT_EQ(pdf.find("/Encrypt"), std::string::npos);
  EXPECT_EQ(pdf.find("/ID"), std::string::npos);
  EXPECT_EQ(pdf.substr(0, 8), "%PDF-1.4");
}

TEST_F(PdfSecurity, ExportWithoutOwnerPasswordGivesEachFileItsOwn) {
  // A fixed default owner password would lift the restrictions of every file: /O, which
  // depends only on the two passwords, must differ between two exports.
  auto report = MakeReport(1);
  // The owner password is left empty on purpose; the level and the user password stay the same for
  // both exports, so a difference in /O can come only from the owner password.
  report->ExportPDFEncryptionLevel = elRC4_128;
  report->ExportPDFEncryptionUserPassword = "user";
  const std::string a = RawLiteral(Export(*report), "/O"), b = RawLiteral(Export(*report), "/O");
  // A missing /O gives an empty string, which would also differ from a found one, so the first
  // literal must be shown to exist.
  EXPECT_FALSE(a.empty());
  EXPECT_NE(a, b);
  report->ExportPDFEncryptionOwnerPassword = "fixed";
  // The counterpart: with both passwords fixed, /O is computed without any random part and repeats
  // from export to export. This shows that the difference above came from the generated password.
  EXPECT_EQ(RawLiteral(Export(*report), "/O"), RawLiteral(Export(*report), "/O"));
}

TEST(PdfEncryption, RefusesWhatItCannotHonour) {
  const struct {
    const char* caption;
    // The constructions are wrapped in functions so that they run inside the try block below and
    // not while the table is being built.
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {"empty owner password", [] { TPdfEncryption::New(elRC4_40, "user", ""); },
       "TPdfEncryptionRC4MD5 expect a non void owner password"},
      // Windows-1252 has no Greek or Cyrillic letters: "?" in their place would make a password
      // anyone can type.
      {"Greek user password", [] { TPdfEncryption::New(elRC4_128, "\xCE\xB1\xCE\xB2\xCE\xB3", "owner"); },
       "A PDF password can only hold characters of the Windows-1252 code page"},
      {"Cyrillic owner password", [] { TPdfEncryption::New(elRC4_128, "", "\xD0\xBF\xD0\xB0\xD1\x80"); },
       "A PDF password can only hold characters of the Windows-1252 code page"},
      {"PDF/A with encryption", [] { TPdfDocument doc(false, 0, true, TPdfEncryption::New(elRC4_40, "", "o")); },
       "PDF/A not allowed when encryption is enabled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    try {
      c.call();
      // Reached only when the call returns normally; without it a password that was silently
      // accepted would pass the test.
      ADD_FAILURE() << "no exception";
    } catch (const EKesException& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  // Latin-1 letters and the euro sign exist in the code page.
  EXPECT_NE(TPdfEncryption::New(elRC4_40, "\xC3\xA4rger \xE2\x82\xAC", "owner"), nullptr);
}

// The same refusal seen from the report: the export answers false and lets no exception out, as
// one leaving the body would fail the test.
TEST(PdfEncryption, ExportRefusesAGreekPassword) {
  testing::ScopedPrinter printer{testing::Printer600()};
  auto report = MakeReport(1);
  report->ExportPDFEncryptionLevel = elRC4_40;
  report->ExportPDFEncryptionOwnerPassword = "\xCE\xB1\xCE\xB2";
  TRawByteStringStream out;
  EXPECT_FALSE(report->ExportPDFStream(out));
}

TEST(PdfEncryption, StringsOfOneObjectShareTheKeyStreamStart) {
  TPdfDocument doc(false, 0, false, TPdfEncryption::New(elRC4_128, "user", "owner"));
  // The handler is used through the document that holds it, because its key depends on that
  // document's current object number and file identifier.
  TPdfEncryption& e = *doc.Encryption();
  const std::string text = "same text";
  auto encode = [&](int32_t object) {
    doc.fCurrentObjectNumber = object;
    // RC4 is a stream cipher, so the output is exactly as long as the input and the buffer can be
    // sized beforehand.
    std::string out(text.size(), '\0');
    e.EncodeBuffer(text.data(), out.data(), text.size());
    return out;
  };
  const std::string first = encode(5);
  // Equal plain text makes the keys visible: two results can differ only if the key stream
  // differs.
  EXPECT_NE(first, text);
  EXPECT_EQ(encode(5), first) << "each string starts the object's key stream anew";
  EXPECT_NE(encode(6), first) << "another object has another key";
  // A restarted document has a new file identifier, so a new file key: the key prepared for
  // object 5 before must not be used again.
  encode(5);
  doc.NewDoc();
  EXPECT_NE(encode(5), first);
}

// A Greek title and an outline entry outside PDFDocEncoding are UTF-16 strings; in an encrypted
// file they are enciphered like every other string, and readers show them unchanged.
TEST_F(PdfSecurity, UnicodeTitleAndOutlineReadBackFromAnEncryptedFile) {
  // Both key lengths are run, since they derive the object keys with different sizes.
  for (TPdfEncryptionLevel level : {elRC4_40, elRC4_128}) {
    SCOPED_TRACE(level);
    TPdfDocument doc(true, 0, false, TPdfEncryption::New(level, "user", "owner"));
    doc.Info()->Data()->AddItemTextUTF8("Title", "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1 12");
    doc.AddPage();
    doc.Canvas()->Contents()->Writer().Add("0 0 m 100 100 l S");
    doc.CreateOutline("Kosten \xE2\x82\xAC", 1, 800);
    THeapMemoryStream out;
    doc.SaveToStream(&out);
    const std::string path = WriteTempFile(testing::Bytes(out), "greek.pdf");
    const auto info = RunTool("pdfinfo -upw user " + Quote(path));
    EXPECT_NE(info.output.find("Title:           \xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1 12\n"),
              std::string::npos)
        << info.output;
    // pdfinfo does not print outlines, so qpdf's JSON is used to read the entry back as UTF-8.
    const auto outline = RunTool("qpdf --password=user --json --json-key=outlines " + Quote(path));
    EXPECT_NE(outline.output.find("\"title\": \"Kosten \xE2\x82\xAC\""), std::string::npos) << outline.output;
    const auto check = RunTool("qpdf --password=user --check " + Quote(path));
    EXPECT_EQ(check.status, 0) << check.output;
    std::remove(path.c_str());
  }
}

TEST_F(PdfSecurity, Pdf15WithEncryptionHasACrossReferenceStreamButNoObjectStream) {
  auto report = MakeReport(2);
  report->ExportPDFGeneratePDF15File = true;
  report->ExportPDFEncryptionLevel = elRC4_128;
  report->ExportPDFEncryptionUserPassword = "user";
  report->ExportPDFEncryptionOwnerPassword = "owner";
  const std::string pdf = Export(*report);
  EXPECT_EQ(pdf.substr(0, 8), "%PDF-1.5");
  // Encryption covers strings and stream data, not dictionary names, and the cross-reference
  // stream itself stays unenciphered. So these names can be searched for in the raw bytes.
  EXPECT_NE(pdf.find("/Type/XRef"), std::string::npos);
  EXPECT_EQ(pdf.find("/ObjStm"), std::string::npos);
  EXPECT_NE(pdf.find("/Encrypt "), std::string::npos);
  const std::string path = WriteTempFile(pdf, "pdf15-encrypted.pdf");
  const auto check = RunTool("qpdf --password=user --check " + Quote(path));
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
  const std::string clear = path + ".clear.pdf";
  EXPECT_EQ(RunTool("qpdf --password=user --decrypt " + Quote(path) + " " + Quote(clear)).status, 0);
  // The deciphered copy needs no password, and text from the second page shows that its content
  // stream survived.
  EXPECT_NE(PdfText(clear, "").find("Line of page 2"), std::string::npos);
  std::remove(clear.c_str());
  std::remove(path.c_str());
}

TEST_F(PdfSecurity, Pdf15ObjectStreamHoldsEveryDictionary) {
  auto report = MakeReport(2);
  // The PDF 1.4 text is taken before the option is switched on, as both exports use the same
  // report.
  const std::string text14 = PdfText(WriteTempFile(Export(*report), "plain14.pdf"), "");
  report->ExportPDFGeneratePDF15File = true;
  const std::string pdf = Export(*report);
  const std::string path = WriteTempFile(pdf, "objstm.pdf");
  std::string info;
  CheckWithOutsideReaders(pdf, "objstm.pdf", &info);
  EXPECT_EQ(PdfText(path, ""), text14);
  // 1 catalog, 2 outline root, 3 information, 4 page tree, 5 first page: dictionaries, held in
  // the object stream in that order; 6, the first page's content, is written on its own.
  const auto xref = RunTool("qpdf --show-xref " + Quote(path));
  // Matches rows such as "5/0: compressed; stream = 12, index = 4".
  const std::regex compressed("(\\d+)/0: compressed; stream = (\\d+), index = (\\d+)");
  std::smatch m;
  std::string stream;
  for (int n = 1; n <= 5; ++n) {
    SCOPED_TRACE(n);
    // The rows come in ascending order, so the first "1/0: " belongs to object 1 and not to 11.
    // The string runs on to the end of the listing, which is why the object number found is
    // compared too: if row n were uncompressed, the search would slip to a later row.
    const std::string line = xref.output.substr(xref.output.find(std::to_string(n) + "/0: "));
    ASSERT_TRUE(std::regex_search(line, m, compressed)) << xref.output;
    EXPECT_EQ(m[1], std::to_string(n));
    EXPECT_EQ(m[3], std::to_string(n - 1));
    // Copied into a string, because the match points into line, which is gone after this pass. The
    // first pass sets the stream number and the others must agree with it.
    if (stream.empty()) stream = m[2];
    EXPECT_EQ(m[2], stream);
  }
  EXPECT_NE(xref.output.find("6/0: uncompressed; offset = "), std::string::npos) << xref.output;
  // The index: /N pairs of object number and offset, /First bytes long, the first object at 0.
  const auto dict = RunTool("qpdf --show-object=" + stream + " " + Quote(path));
  EXPECT_NE(dict.output.find("/Type /ObjStm"), std::string::npos) << dict.output;
  std::smatch nm, fm;
  ASSERT_TRUE(std::regex_search(dict.output, nm, std::regex("/N (\\d+)"))) << dict.output;
  ASSERT_TRUE(std::regex_search(dict.output, fm, std::regex("/First (\\d+)"))) << dict.output;
  const size_t count = std::stoul(nm[1]), first = std::stoul(fm[1]);
  size_t compressedRows = 0;
  // The colon and space before the word keep "uncompressed" rows out of the count.
  for (size_t at = 0; (at = xref.output.find(": compressed;", at)) != std::string::npos; ++at) ++compressedRows;
  EXPECT_EQ(count, compressedRows);
  const auto obj = RunTool("qpdf --show-object=" + stream + " --filtered-stream-data " + Quote(path));
  // Stops here if the data is no longer than its index, as the cuts below rely on bytes beyond it.
  ASSERT_GT(obj.output.size(), first);
  const std::string index = obj.output.substr(0, first);
  EXPECT_EQ(index.substr(0, 4), "1 0 ") << index;
  EXPECT_EQ(index.back(), ' ');
  // A pair such as "1 0 " has one space after each number, so count pairs hold 2 * count spaces.
  EXPECT_EQ(static_cast<size_t>(std::count(index.begin(), index.end(), ' ')), 2 * count) << index;
  EXPECT_EQ(obj.output.substr(first, 2), "<<") << "the first object starts right after the index";
  std::remove(path.c_str());
}

TEST(PdfObjectStream, IndexGivesEachObjectsOffsetAfterTheIndex) {
  TPdfDocument doc;
  // Without compression the stream's bytes can be compared literally, and /Length is the plain
  // size.
  doc.FCompressionMethod = cmNone;
  auto* stream = new TPdfObjectStream(&doc);  // owned by the document's table
  // Values of 10, 7 and 12 bytes.
  std::vector<TPdfRawText*> values = {new TPdfRawText("(abcdefgh)"), new TPdfRawText("[1 2 3]"),
                                      new TPdfRawText("<</Bcdefgh>>")};
  for (size_t i = 0; i < values.size(); ++i) {
    // The table gives the value its object number, which the index needs; AddObject of the stream
    // then answers the value's position in it, from 0.
    doc.Xref()->AddObject(values[i]);
    EXPECT_EQ(stream->AddObject(values[i]), static_cast<int32_t>(i));
  }
  EXPECT_EQ(stream->ObjectCount(), 3);
  THeapMemoryStream out;
  TPdfWrite w(&doc, &out);
  stream->InternalWriteTo(w);
  const std::string n = std::to_string(values[0]->ObjectNumber());
  // Offsets count from the end of the index: 0, then 10, then 10 + 7 = 17.
  const std::string index = n + " 0 " + std::to_string(values[1]->ObjectNumber()) + " 10 " +
                            std::to_string(values[2]->ObjectNumber()) + " 17 ";
  // The three values make 10 + 7 + 12 = 29 bytes. With one-digit object numbers the index would be
  // 14 bytes, giving /First 14 and /Length 43. The line end before "endstream" is not counted.
  EXPECT_EQ(testing::Written(w), "<</Length " + std::to_string(index.size() + 29) +
                                     "/Type/ObjStm/N 3/First " + std::to_string(index.size()) + ">>\nstream\n" +
                                     index + "(abcdefgh)[1 2 3]<</Bcdefgh>>\nendstream");
}

// /W [1 a b]: a grows with the address of the cross-reference stream (2 bytes up to 59999,
// 4 above 13421771), b with the objects held in the object stream (2 above 254, 3 above 65534).
TEST(PdfObjectStream, FieldWidthsFollowAddressAndObjectCount) {
  if (!HaveTool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  // The skeleton holds four dictionaries: catalog, information, page tree, page.
  const struct {
    const char* caption;
    // Added to the four of the skeleton: 250 gives 254 held objects and 251 gives 255, the step
    // from one byte to two. With 65531 there are 65535, and their uncompressed data also pushes
    // the address past 60000, so a becomes 3 as well.
    int dictionaries;
    size_t contentBytes;
    int a, b;
  } cases[] = {
      {"small", 0, 100, 2, 1},
      {"254 objects held", 250, 100, 2, 1},
      {"255 objects held", 251, 100, 2, 2},
      {"65535 objects held", 65531, 100, 3, 3},
      {"address above 60000", 0, 70000, 3, 1},
      {"address above 13421772", 0, 13500000, 4, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    TPdfDocument doc;
    // Compression would shrink the run of spaces to almost nothing, and the address would not
    // reach the sizes the table asks for.
    doc.FCompressionMethod = cmNone;
    doc.SetGeneratePDF15File(true);
    doc.AddPage();
    // Spaces are mere white space in a content stream, so the page stays valid at any length.
    doc.Canvas()->Contents()->Writer().Add(std::string(c.contentBytes, ' '));
    for (int i = 0; i < c.dictionaries; ++i) {
      auto* d = new TPdfDictionary(doc.Xref());
      // Entering the dictionary in the table makes it an indirect object with its own number, and
      // so one that the object stream can hold.
      doc.Xref()->AddObject(d);
      d->AddItem("K", i);
    }
    THeapMemoryStream out;
    doc.SaveToStream(&out);
    const std::string pdf = testing::Bytes(out);
    const std::string w = "/W[1 " + std::to_string(c.a) + " " + std::to_string(c.b) + "]";
    EXPECT_NE(pdf.find(w), std::string::npos) << "expected " << w << " at " << doc.Trailer()->FXrefAddress
                                              << " with " << doc.Trailer()->ObjectStream()->ObjectCount();
    const std::string path = WriteTempFile(pdf, "widths.pdf");
    // The search above proves the declared widths; qpdf then reads the table through them, so a
    // wrongly packed row would show here.
    const auto check = RunTool("qpdf --check " + Quote(path));
    // The output is cut to 2000 characters, as a broken file with 65535 objects could flood the
    // log.
    EXPECT_EQ(check.status, 0) << check.output.substr(0, 2000);
    EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output.substr(0, 2000);
    std::remove(path.c_str());
  }
}

}  // namespace
}  // namespace kes
