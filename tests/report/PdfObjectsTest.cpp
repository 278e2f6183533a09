// The PDF object model and the buffered writer: the exact forms of numbers, strings, names,
// arrays, dictionaries and streams, and the PDF date texts.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <iomanip>
#include <random>
#include <string>
#include <vector>

#include "PdfTestSupport.h"
#include "report/KesPdf.h"
#include "textlib/KesCommons_Dates.h"

namespace kes {
namespace {

using testing::Inflate;
using testing::Written;

// What a writer call chain writes.
std::string Out(const std::function<void(TPdfWrite&)>& f) {
  // The writer has no document here, so the text depends only on the calls made in f.
  THeapMemoryStream m;
  TPdfWrite w(nullptr, &m);
  f(w);
  return Written(w);
}

// Takes ownership: the object is deleted after writing, so a caller must not use it again. WriteTo
// gives the form an object has inside another one, which for a numbered object is a reference.
std::string Value(TPdfObject* o) {
  const std::string s = Out([&](TPdfWrite& w) { o->WriteTo(w); });
  delete o;
  return s;
}

TEST(PdfWrite, Reals) {
  // Both calls round to two decimals and drop trailing zeros, but they differ for a small negative
  // value: -0.004 keeps its sign with Add and loses it with AddWithSpace.
  const struct {
    double value;
    const char* add;
    const char* withSpace;
  } cases[] = {
      {12, "12", "12 "},       {12.5, "12.5", "12.5 "}, {12.25, "12.25", "12.25 "}, {0.333, "0.33", "0.33 "},
      {-7.1, "-7.1", "-7.1 "}, {2.0, "2", "2 "},        {0.004, "0", "0 "},         {-0.004, "-0", "0 "},
      {1e9, "1000000000", "1000000000 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Out([&](TPdfWrite& w) { w.Add(c.value); }), c.add);
    EXPECT_EQ(Out([&](TPdfWrite& w) { w.AddWithSpace(c.value); }), c.withSpace);
  }
  // With an explicit number of decimals the trailing zeros stay.
  EXPECT_EQ(Out([](TPdfWrite& w) { w.AddWithSpace(1.5, 6); }), "1.500000 ");
  // A value without a PDF form never reaches the file as "nan" or "inf".
  for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    // The pieces are "0", a blank, "0 " and "0.00 ": the form with a fixed number of decimals
    // keeps its zeros for such values as well.
    EXPECT_EQ(Out([&](TPdfWrite& w) { w.Add(bad).Add(' ').AddWithSpace(bad).AddWithSpace(bad, 2); }), "0 0 0.00 ");
  }
}

// The two-decimal form is written by a quick path for ordinary magnitudes: it must give the
// digits of std::to_chars's correctly rounded fixed form for every value, exact ties (x.125,
// x.375: halves go to the even digit) and neighbours of ties included, and at the quick path's
// limits.
TEST(PdfWrite, RealsAgreeWithTheGeneralFormatter) {
  const auto reference = [](double v) {
    // The largest double has 309 digits before the point; with a sign, the point and two decimals,
    // 400 characters are ample.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::fixed, 2);
    std::string s(buf, r.ptr);
    // Trims as the writer does: "12.00" loses three characters and becomes "12", "12.50" loses one
    // and becomes "12.5", and "12.25" stays.
    if (s.size() >= 2 && s.back() == '0') s.resize(s.size() - (s[s.size() - 2] == '0' ? 3 : 1));
    return s;
  };
  std::vector<double> values = {0.125, 0.375, 0.625, 0.875, -0.125, 2.675, 1.005, 0.995, 99.995, 0.0, -0.0,
                                1e-300, -1e-300, 0.005, 0.015, 1e15, -1e15, 999999999999999.9, 1e15 + 2, 4.2e17,
                                std::nextafter(0.005, 1.0), std::nextafter(0.005, 0.0), 65535.995, -3.5e-5};
  // The fixed seed gives the same values on each run, so a mismatch can be reproduced.
  std::mt19937_64 rng(45);
  for (int i = 0; i < 20000; ++i) {
    values.push_back(std::uniform_real_distribution<double>(-5000, 5000)(rng));
    // Halfway between two hundredths: 12 gives 12.5 / 100 = 0.125. The cast to a signed type comes
    // before the subtraction, which would wrap around in the unsigned type. Most such values have
    // no exact binary form, so the neighbours on both sides are tried as well.
    const double tie = (static_cast<double>(static_cast<int64_t>(rng() % 2000001) - 1000000) + 0.5) / 100;
    values.push_back(tie);
    values.push_back(std::nextafter(tie, 1e300));
    values.push_back(std::nextafter(tie, -1e300));
    // Eighths are exact in binary, so odd numerators give true ties: 1 / 8 = 0.125 must become
    // 0.12, and 3 / 8 = 0.375 must become 0.38.
    values.push_back(std::ldexp(static_cast<double>(static_cast<int64_t>(rng() % 200001) - 100000), -3));
    // Random bits reach magnitudes that the ranges above do not. Infinities and NaN are left out
    // because the writer gives 0 for them, unlike the reference.
    const uint64_t bits = rng();
    double any;
    std::memcpy(&any, &bits, sizeof any);
    if (std::isfinite(any)) values.push_back(any);
  }
  for (double v : values) {
    const std::string got = Out([&](TPdfWrite& w) { w.Add(v); });
    // Seventeen digits identify a double exactly, so the reported value can be copied into a test.
    if (got != reference(v)) ADD_FAILURE() << std::setprecision(17) << v << ": " << got << " instead of " << reference(v);
  }
}

TEST(PdfWrite, IntegersAndPaddedNumbers) {
  EXPECT_EQ(Out([](TPdfWrite& w) { w.Add(7).Add(' ').Add(42).Add(' ').Add(999).Add(' ').Add(-12345); }),
            "7 42 999 -12345");
  EXPECT_EQ(Out([](TPdfWrite& w) { w.AddWithSpace(6).AddWithSpace(0).Add('R'); }), "6 0 R");
  // The second argument is the width, filled with zeros and followed by a blank, as in the ten and
  // five digit fields of a cross-reference entry. A negative value is written as zeros.
  EXPECT_EQ(Out([](TPdfWrite& w) { w.Add(17, 10).Add(65535, 5).Add(-3, 4); }), "0000000017 65535 0000 ");
  // The binary form puts the highest byte first.
  EXPECT_EQ(Out([](TPdfWrite& w) { w.AddHex4(0x3B1).AddIntegerBin(0x0102A3, 3); }), std::string("03B1\x01\x02\xA3"));
}

TEST(PdfWrite, StringEscapes) {
  // The length is given because the text holds a NUL, at which a plain literal would end. The NUL
  // comes out as three octal digits, while the byte E9 passes unchanged.
  const std::string raw("a(b)c\\d\ne\rf\tg\bh\fi\0j\xE9", 20);
  EXPECT_EQ(Out([&](TPdfWrite& w) { w.AddEscape(raw.data(), static_cast<ptrdiff_t>(raw.size())); }),
            "a\\(b\\)c\\\\d\\ne\\rf\\tg\\bh\\fi\\000j\xE9");
  EXPECT_EQ(Value(new TPdfText("(x)")), "(\\(x\\))");
  EXPECT_EQ(Value(new TPdfClearText("a\nb", 3)), "(a\\nb)");
  EXPECT_EQ(Value(new TPdfRawText("<</Marked true>>")), "<</Marked true>>");
}

TEST(PdfWrite, TextsInWindows1252OrUtf16) {
  // Latin-1 letters stay single bytes; a Greek letter makes the whole text UTF-16 with its byte
  // order mark. So does the euro sign: a reader takes byte 128 of a literal string as a bullet,
  // not as the euro of Windows-1252 (issue 24).
  EXPECT_EQ(Value(new TPdfTextUTF8("Caf\xC3\xA9 \xC3\xBF")), "(Caf\xE9 \xFF)");
  EXPECT_EQ(Value(new TPdfTextUTF8("5 \xE2\x82\xAC")), "<FEFF0035002020AC>");
  // A NUL also moves the text to UTF-16, although its code is below 256.
  EXPECT_EQ(Value(new TPdfTextUTF8(std::string("a\0b", 3))), "<FEFF006100000062>");
  EXPECT_EQ(Value(new TPdfTextUTF8("\xCE\xB1=1")), "<FEFF03B1003D0031>");
  EXPECT_EQ(Value(new TPdfTextUTF8("\xF0\x9F\x98\x80")), "<FEFFD83DDE00>") << "a surrogate pair";
  // This class takes single-byte text, so the letters pass through and only the parentheses are
  // escaped.
  EXPECT_EQ(Value(new TPdfTextString("Gr\xFC\xDF (1)")), "(Gr\xFC\xDF \\(1\\))");
  EXPECT_EQ(Value(new TPdfTextUTF8("")), "()");
  TPdfTextString s("\xE4\xF6");
  EXPECT_EQ(s.GetValue(), "\xE4\xF6");
}

TEST(PdfWrite, NameEscapes) {
  const struct {
    const char* caption;
    std::string name;
    const char* written;
  } cases[] = {
      {"plain", "Helvetica", "/Helvetica"},
      {"delimiters", "a#b%c(d)e/f<g>h[i]j{k}", "/a#23b#25c#28d#29e#2Ff#3Cg#3Eh#5Bi#5Dj#7Bk#7D"},
      {"control and high bytes", "x\x01\x1F\x7F\xFF", "/x#01#1F#7F#FF"},
      // A blank or a NUL would end the name early: both are escaped (issue 24).
      {"blank and NUL", std::string("a b\0c", 5), "/a#20b#00c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    // The number sign starts an escape in a PDF name, so it has to be escaped itself, as #23.
    EXPECT_EQ(Value(new TPdfName(c.name)), c.written);
  }
}

TEST(PdfWrite, UnicodeHexAndColours) {
  const std::u16string w = u"A\u03A9";
  // The length counts UTF-16 units, not bytes.
  EXPECT_EQ(Out([&](TPdfWrite& wr) { wr.AddUnicodeHex(w.data(), 2); }), "004103A9");
  EXPECT_EQ(Out([](TPdfWrite& wr) { wr.AddToUnicodeHex("A\x80"); }), "004120AC") << "the euro sign of 1252";
  // Red is in the lowest byte of the colour. In 0x808000 below, green and blue are 128, and 128 /
  // 255 = 0.502 is written as 0.5.
  EXPECT_EQ(Out([](TPdfWrite& wr) { wr.AddColorStr(0x0000FF); }), "1 0 0 ");
  EXPECT_EQ(Out([](TPdfWrite& wr) { wr.AddColorStr(0x808000); }), "0 0.5 0.5 ");
  // Two pixels of four bytes in blue, green, red order; the 9 is the fourth byte, which must be
  // skipped.
  const unsigned char bgr[] = {1, 2, 3, 9, 4, 5, 6, 9};
  EXPECT_EQ(Out([&](TPdfWrite& wr) { wr.AddRGB(bgr, 4, 2); }), "\x03\x02\x01\x06\x05\x04");
}

TEST(PdfWrite, LongOutputCrossesTheBufferIntact) {
  // Escapes, names and blocks of every size around the 512-byte buffer reach the stream whole
  // and in order, and Position counts every byte.
  std::string expected;
  THeapMemoryStream m;
  TPdfWrite w(nullptr, &m);
  // The sizes run from 1 to 1185, so pieces start at shifting places in the buffer and the longer
  // ones exceed it. Escapes double the length and name escapes triple it.
  for (int n = 1; n < 1200; n += 37) {
    const std::string block(static_cast<size_t>(n), 'k');
    w.Add(block);
    expected += block;
    const std::string esc(static_cast<size_t>(n), '(');
    w.AddEscape(esc.data(), n);
    for (int i = 0; i < n; ++i) expected += "\\(";
    w.AddEscapeName(std::string(static_cast<size_t>(n), '#'));
    for (int i = 0; i < n; ++i) expected += "#23";
    w.AddWithSpace(n).Add(n * 0.5);
    // The half comes from a fresh writer, so this test checks order and completeness and leaves
    // the number format to the tests above.
    expected += std::to_string(n) + " " + Out([&](TPdfWrite& x) { x.Add(n * 0.5); });
    // Position must be right while bytes are still waiting in the buffer, before anything is
    // flushed.
    ASSERT_EQ(w.Position(), static_cast<int64_t>(expected.size()));
  }
  EXPECT_EQ(Written(w), expected);
}

TEST(PdfWrite, FailingDestinationRaises) {
  // A stream that takes nothing (a full disk): the error reaches the caller.
  struct TFullDisk : TFakeWriterStream {
    ptrdiff_t Write(const void*, ptrdiff_t) override { return 0; }
  } full;
  TPdfWrite w(nullptr, &full);
  // Three bytes fit in the buffer, so no error arises yet; it comes with Save.
  w.Add("abc");
  EXPECT_THROW(w.Save(), EStreamError);
  // 2000 bytes exceed the buffer, so Add itself has to write and raises without a Save.
  EXPECT_THROW(w.Add(std::string(2000, 'x')), EStreamError);
}

TEST(PdfObject, ArraysAndDictionaries) {
  // The table numbers objects from 1 in the order they are added, so the fillers between them give
  // ref3 the number 3 and ref5 the number 5.
  TPdfXref xref;
  auto* ref3 = new TPdfNull();
  auto* ref5 = new TPdfNull();
  xref.AddObject(new TPdfNull());
  xref.AddObject(new TPdfNull());
  xref.AddObject(ref3);
  xref.AddObject(new TPdfNull());
  xref.AddObject(ref5);
  EXPECT_EQ(Value(new TPdfArray()), "[]");
  EXPECT_EQ(Value(new TPdfDictionary()), "<<>>");
  EXPECT_EQ(Value(TPdfArray::CreateNames(nullptr, {"PDF", "Text", "ImageC"})), "[/PDF/Text/ImageC]");
  EXPECT_EQ(Value(new TPdfArray(nullptr, {0, 0, 595, 842})), "[0 0 595 842]");
  EXPECT_EQ(Value(TPdfArray::CreateReals(nullptr, {1.5, -2, 0.001})), "[1.5 -2 0]");
  auto* refs = new TPdfArray(&xref);
  refs->AddItem(ref3);
  refs->AddItem(ref5);
  EXPECT_EQ(refs->Items(0), ref3) << "a reference is resolved through the table";
  // Deleting the array leaves the two numbered objects alive in the table; ref3 is used again
  // below.
  EXPECT_EQ(Value(refs), "[3 0 R 5 0 R]");

  auto* a = new TPdfArray();
  auto* n = new TPdfNumber(7);
  EXPECT_EQ(a->AddItem(n), 0);
  EXPECT_EQ(a->AddItem(new TPdfName("X")), 1);
  // A repeated object returns its old index, and the next new item gets 2, not 3.
  EXPECT_EQ(a->AddItem(n), 0) << "the same object twice is one item";
  EXPECT_EQ(a->AddItem(new TPdfText("s")), 2);
  EXPECT_EQ(Value(a), "[7/X(s)]");

  auto* d = new TPdfDictionary(&xref);
  d->AddItemName("Type", "Page");
  d->AddItem("Parent", ref3);
  d->AddItem("Count", 1);
  d->AddItem("Kids", new TPdfArray());
  // A second value under a key replaces the first and moves to the end: the text below has Count
  // after Kids.
  d->AddItem("Count", 2);
  auto* kept = new TPdfText("same");
  d->AddItem("Same", kept);
  d->AddItem("Same", kept);  // stored again under its key: kept, not freed
  // The last argument hides the entry, which is then absent from the written text.
  d->AddItem("Hidden", new TPdfNumber(9), true);
  EXPECT_EQ(d->TypeOf(), "Page");
  EXPECT_EQ(d->ValueByName("Parent"), ref3);
  EXPECT_EQ(d->ValueByName("count"), nullptr) << "keys are case-sensitive";
  EXPECT_EQ(d->ValueAs<TPdfNumber>("Count")->Value(), 2);
  EXPECT_EQ(Value(d), "<</Type/Page/Parent 3 0 R/Kids[]/Count 2/Same(same)>>");
  TPdfDictionary e;
  EXPECT_THROW(e.AddItem("Key", nullptr), EPdfInvalidValue);
}

TEST(PdfObject, IndirectObjectsAndTheirMisuse) {
  TPdfXref xref;
  auto* direct = new TPdfNumber(1);
  // An object without a number cannot be written as an indirect one; the table has to take it
  // first.
  EXPECT_THROW(Out([&](TPdfWrite& w) { direct->WriteValueTo(w); }), EPdfInvalidOperation);
  xref.AddObject(direct);
  ASSERT_EQ(direct->ObjectNumber(), 1);
  // WriteValueTo gives the full definition and WriteTo only a reference to it, so the order of
  // registering and writing matters.
  EXPECT_EQ(Out([&](TPdfWrite& w) { direct->WriteValueTo(w); }), "1 0 obj\n1\nendobj\n");
  EXPECT_EQ(Out([&](TPdfWrite& w) { direct->WriteTo(w); }), "1 0 R");
  EXPECT_THROW(xref.AddObject(direct), EPdfInvalidOperation) << "registered twice";
  EXPECT_THROW(xref.AddObject(nullptr), EPdfInvalidOperation);
  EXPECT_EQ(xref.GetObject(1), direct);
  EXPECT_EQ(xref.GetObject(2), nullptr);
  // A number outside the table gives null, not an error.
  EXPECT_EQ(xref.GetObject(-1), nullptr);
}

// The stream of a document (so compression is on) with n bytes of content.
std::string StreamOf(TPdfDocument& doc, size_t n) {
  // The stream is not deleted here: made with a document, it gets a number in that document's
  // table.
  auto* s = new TPdfStream(&doc);
  std::string content;
  // The seven-letter cycle compresses well and can be rebuilt by the caller for comparison.
  for (size_t i = 0; i < n; ++i) content += static_cast<char>('a' + i % 7);
  s->Writer().Add(content);
  return Out([&](TPdfWrite& w) { s->WriteValueTo(w); });
}

TEST(PdfStream, CompressedFrom100Bytes) {
  TPdfDocument doc;
  const std::string s99 = StreamOf(doc, 99);
  EXPECT_EQ(s99.find("/Filter"), std::string::npos);
  EXPECT_NE(s99.find("<</Length 99>>\nstream\nabcdefg"), std::string::npos) << s99;
  EXPECT_NE(s99.find("\nendstream\nendobj\n"), std::string::npos);

  const std::string s100 = StreamOf(doc, 100);
  const size_t len = s100.find("/Length ");
  const size_t filter = s100.find("/Filter/FlateDecode>>\nstream\n");
  ASSERT_NE(len, std::string::npos);
  ASSERT_NE(filter, std::string::npos) << s100;
  // The conversion stops at the slash of the next key, so only the digits after "/Length " are
  // read.
  const size_t packedLen = std::stoul(s100.substr(len + 8));
  // The filter text with its line ends is 29 characters long, which puts start on the first packed
  // byte. The end marker compared below is 11 characters long.
  const size_t start = filter + 29;
  ASSERT_EQ(s100.compare(start + packedLen, 11, "\nendstream\n"), 0) << "/Length is the compressed length";
  std::string plain;
  for (size_t i = 0; i < 100; ++i) plain += static_cast<char>('a' + i % 7);
  EXPECT_EQ(Inflate(s100.substr(start, packedLen)), plain);
}

TEST(PdfStream, ContentIsGoneOnceWritten) {
  TPdfDocument doc;
  // Without compression /Length is the plain size, so it can be compared directly.
  doc.FCompressionMethod = cmNone;
  auto* s = new TPdfStream(&doc);
  // 700 bytes exceed the writer's buffer, so the content lies partly in the stream and partly in
  // the buffer, and both must be emptied by the writing.
  s->Writer().Add(std::string(700, 'x'));
  EXPECT_NE(Out([&](TPdfWrite& w) { s->WriteValueTo(w); }).find("<</Length 700>>"), std::string::npos);
  s->Writer().Add("0 0 m");
  // Length 5 shows that nothing of the first 700 bytes is left.
  EXPECT_NE(Out([&](TPdfWrite& w) { s->WriteValueTo(w); }).find("<</Length 5>>\nstream\n0 0 m\nendstream"),
            std::string::npos);
}

TEST(PdfStream, WritingRecordsTheObjectForEncryption) {
  TPdfDocument doc;
  auto* s = new TPdfStream(&doc);
  THeapMemoryStream m;
  TPdfWrite w(&doc, &m);
  s->WriteValueTo(w);
  // The number must be set by the writing itself, since nothing else in the test touches the
  // document's field.
  EXPECT_EQ(doc.fCurrentObjectNumber, s->ObjectNumber());
}

TEST(PdfDate, TextAndBack) {
  EXPECT_EQ(_DateTimeToPdfDate(EncodeDateKes(2024, 1, 1)), "D:20240101000000Z");
  const TDateTime t = EncodeDateKes(2026, 12, 31) + (23 * 3600 + 59 * 60 + 58) / 86400.0;
  EXPECT_EQ(_DateTimeToPdfDate(t), "D:20261231235958Z");
  // The tolerance of 1e-8 day is just under a millisecond.
  EXPECT_NEAR(_PdfDateToDateTime("D:20261231235958Z"), t, 1e-8);
  // The zone offset is not applied: noon at +01'00' is read as noon.
  EXPECT_NEAR(_PdfDateToDateTime("D:20240229120000+01'00'"), EncodeDateKes(2024, 2, 29) + 0.5, 1e-8);
  // A time a hair below midnight rounds to the next day's 00:00:00, not to the same day's.
  EXPECT_EQ(_DateTimeToPdfDate(EncodeDateKes(2024, 1, 1) - 1e-10), "D:20240101000000Z");
  // In order: one digit short, hour 24, minute 60, second 60, month 13, a leap day in a common
  // year, and a letter among the digits. All raise the same message.
  for (const char* bad : {"D:2024010100000", "D:20240101240000Z", "D:20240101006000Z", "D:20240101000060Z",
                          "D:20241301000000Z", "D:20230229000000Z", "D:2024x101000000Z"}) {
    SCOPED_TRACE(bad);
    try {
      _PdfDateToDateTime(bad);
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
      EXPECT_STREQ(e.what(), "Invalid argument to date encode");
    }
  }
  // The highest 32-bit value would come out as -1 if it passed through a signed type.
  EXPECT_EQ(UInt32ToPDFString(4294967295u), "4294967295");
}

}  // namespace
}  // namespace kes
