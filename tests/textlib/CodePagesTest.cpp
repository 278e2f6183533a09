// The code-page converters judged against the C library's iconv: pages reached under the names
// it knows, pages whose 7-bit bytes are not ASCII, and the byte answers of the fixed-width pages;
// each kind of converter appending to a text writer.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "textlib/KesCommons.h"
#include "textlib/KesCommons_TextWriter.h"

using namespace kes;

namespace {

// The UTF-16 text of some bytes in the iconv encoding `name`, or nothing when it fails.
std::optional<std::u16string> iconv_decode(const char* name, const std::string& bytes) {
  iconv_t cd = iconv_open("UTF-16LE", name);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::u16string out(bytes.size() * 2 + 8, u'\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inleft = bytes.size();
  char* o = reinterpret_cast<char*>(out.data());
  size_t room = out.size() * 2;
  bool ok = iconv(cd, &in, &inleft, &o, &room) != static_cast<size_t>(-1) &&
            iconv(cd, nullptr, nullptr, &o, &room) != static_cast<size_t>(-1);
  iconv_close(cd);
  if (!ok) return std::nullopt;
  out.resize(static_cast<size_t>(reinterpret_cast<char16_t*>(o) - out.data()));
  return out;
}

// The bytes of one UTF-16 text in the iconv encoding `name`, or nothing when it fails.
std::optional<std::string> iconv_encode(const char* name, const std::u16string& text) {
  iconv_t cd = iconv_open(name, "UTF-16LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(text.size() * 8 + 16, '\0');
  char* in = const_cast<char*>(reinterpret_cast<const char*>(text.data()));
  size_t inleft = text.size() * 2;
  char* o = out.data();
  size_t room = out.size();
  bool ok = iconv(cd, &in, &inleft, &o, &room) != static_cast<size_t>(-1) &&
            iconv(cd, nullptr, nullptr, &o, &room) != static_cast<size_t>(-1);
  iconv_close(cd);
  if (!ok) return std::nullopt;
  out.resize(static_cast<size_t>(o - out.data()));
  return out;
}

std::u16string to_unicode(const TKesAnsiConvert& conv, const std::string& bytes) {
  std::u16string out(bytes.size() + 1, u'\0');
  char16_t* end = conv.AnsiBufferToUnicode(out.data(), bytes.data(), bytes.size(), true);
  out.resize(static_cast<size_t>(end - out.data()));
  return out;
}

std::string to_ansi(const TKesAnsiConvert& conv, const std::u16string& text) {
  std::string out(text.size() * static_cast<size_t>(conv.MaxAnsiBytes()) + 1, '\0');
  char* end = conv.UnicodeBufferToAnsi(out.data(), text.data(), text.size());
  out.resize(static_cast<size_t>(end - out.data()));
  return out;
}

}  // namespace

// The converter copied bytes below 0x80 straight through, which is wrong for pages whose 7-bit
// bytes are not ASCII (issue 13): ISO-2022-JP, UTF-7 and EBCDIC go through the converter whole.
TEST(TKesAnsiConvert, PagesWhoseSevenBitBytesAreNotAscii) {
  struct Case {
    const char* caption;
    uint32_t page;
    const char* iconv_name;
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"ISO-2022-JP kanji", 50220, "ISO-2022-JP", "\x1B$B0!\x1B(B", u"\u4E9C"},
      {"ISO-2022-JP between Latin letters", 50220, "ISO-2022-JP", "a\x1B$B0!\x1B(Bz", u"a\u4E9Cz"},
      {"UTF-7 shifted run", 65000, "UTF-7", "+ZeVnLIqe-", u"\u65E5\u672C\u8A9E"},
      {"UTF-7 plus sign", 65000, "UTF-7", "1+-1", u"1+1"},
      {"EBCDIC 37", 37, "IBM037", "\xC1\x81\xF1\x40", u"Aa1 "},
      {"EBCDIC 500", 500, "IBM500", "\xC1\x4A", u"A["},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    const TKesAnsiConvert& conv = *TKesAnsiConvert::Engine(c.page);
    const auto reference = iconv_decode(c.iconv_name, c.bytes);
    ASSERT_TRUE(reference.has_value());
    EXPECT_EQ(*reference, c.text);
    EXPECT_EQ(to_unicode(conv, c.bytes), c.text);
    // Back to the page and once more to UTF-16: the same text (escapes may be written otherwise).
    const std::string back = to_ansi(conv, c.text);
    EXPECT_EQ(iconv_decode(c.iconv_name, back), c.text);
    EXPECT_EQ(conv.AnsiToUTF8(back), conv.AnsiToUTF8(c.bytes));
  }
  // Text without a high bit still goes through the page.
  const TKesAnsiConvert& ebcdic = *TKesAnsiConvert::Engine(37);
  EXPECT_EQ(to_ansi(ebcdic, u"A"), "\xC1");
  EXPECT_EQ(ebcdic.UTF8ToAnsi("Aa"), "\xC1\x81");
}

// Written to an ISO-2022 page, the shift controls themselves (ESC, SO, SI) and characters the
// page lacks become "?" in the ASCII state: raw, an ESC made the next bytes an escape sequence, and
// a "?" in the shifted state was read back as half of a kanji.
TEST(TKesAnsiConvert, ShiftingPagesKeepWhatTheyCannotCarryOutOfTheShiftSyntax) {
  const TKesAnsiConvert& jis = *TKesAnsiConvert::Engine(50220);
  struct Case {
    const char* caption;
    std::u16string text;
    std::u16string read_back;
  } cases[] = {
      {"ESC before an escape sequence", u"\x1B(B", u"?(B"},
      {"SO and SI", u"a\x0E\x0F" u"b", u"a??b"},
      {"a character the page lacks between kanji", u"\u4E9C\u20AC\u4E9C", u"\u4E9C?\u4E9C"},
      {"a lone surrogate after a kanji", u"\u4E9C\xD800z", u"\u4E9C?z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    const std::string bytes = to_ansi(jis, c.text);
    EXPECT_EQ(to_unicode(jis, bytes), c.read_back);
    EXPECT_EQ(iconv_decode("ISO-2022-JP", bytes), c.read_back);
  }
}

// Pages looked up under names the C library does not know gave "?" for every byte from 0x80
// (issue 13): each byte of these pages decodes as iconv decodes it.
TEST(TKesAnsiConvert, SingleBytePagesAgreeWithIconv) {
  struct Case {
    uint32_t page;
    const char* iconv_name;
  } cases[] = {
      {28591, "ISO-8859-1"},  {28592, "ISO-8859-2"},   {28593, "ISO-8859-3"}, {28594, "ISO-8859-4"},
      {28595, "ISO-8859-5"},  {28596, "ISO-8859-6"},   {28597, "ISO-8859-7"}, {28598, "ISO-8859-8"},
      {28599, "ISO-8859-9"},  {28603, "ISO-8859-13"},  {28605, "ISO-8859-15"}, {20127, "ANSI_X3.4-1968"},
      {20866, "KOI8-R"},      {21866, "KOI8-U"},       {10000, "MACINTOSH"},  {37, "IBM037"},
      {500, "IBM500"},        {437, "IBM437"},         {866, "CP866"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.iconv_name);
    const TKesAnsiConvert& conv = *TKesAnsiConvert::Engine(c.page);
    for (int b = 1; b < 256; ++b) {
      const std::string byte(1, static_cast<char>(b));
      const auto reference = iconv_decode(c.iconv_name, byte);
      const std::u16string expected = reference ? *reference : u"?";
      ASSERT_EQ(to_unicode(conv, byte), expected) << "byte " << b;
      if (reference && reference->size() == 1) {
        const auto bytes = iconv_encode(c.iconv_name, *reference);
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(to_ansi(conv, *reference), *bytes) << "byte " << b;
      }
    }
  }
}

// WideCharToAnsiChar and IsValidAnsiU8Bit answered c itself for a code point below 256 whenever
// byte c held any character below 256, so on 1257 U+00BF came out as byte 0xBF, which is U+00E6
// (issue 13). Every code point below 256 is judged against iconv: the byte iconv writes for it
// alone, or -1 when it writes none; bytes the page leaves undefined stand for the C1 control of
// the same value, as the converter's table says.
TEST(TKesAnsiFixedWidth, ByteAnswersFollowThePage) {
  for (uint32_t cp = 1250; cp <= 1258; ++cp) {
    SCOPED_TRACE(cp);
    const std::string name = "CP" + std::to_string(cp);
    auto* conv = dynamic_cast<TKesAnsiFixedWidth*>(TKesAnsiConvert::Engine(cp));
    ASSERT_NE(conv, nullptr);
    for (uint32_t c = 1; c < 256; ++c) {
      int expected = -1;
      const auto bytes = iconv_encode(name.c_str(), std::u16string(1, static_cast<char16_t>(c)));
      if (bytes && bytes->size() == 1) {
        expected = static_cast<uint8_t>((*bytes)[0]);
      } else if (c >= 0x80 && !iconv_decode(name.c_str(), std::string(1, static_cast<char>(c))) &&
                 conv->AnsiToWide()[c] == c) {
        expected = static_cast<int>(c);
      }
      EXPECT_EQ(conv->WideCharToAnsiChar(c), expected) << "U+" << std::hex << c;
      char utf8[8] = {};
      UCS4ToUTF8(c, utf8);
      EXPECT_EQ(conv->IsValidAnsiU8Bit(utf8), expected >= 0) << "U+" << std::hex << c;
      if (expected >= 0) {
        EXPECT_EQ(conv->AnsiToWide()[static_cast<size_t>(expected)], c) << "U+" << std::hex << c;
      }
    }
  }
}

// Each converter appends its page's text to a writer in the kind asked for; the writer's
// AddAnyAnsiString goes through it.
TEST(InternalAppendUTF8, EveryKindOfConverterAppendsToTheWriter) {
  const struct {
    uint32_t page;
    const char* converter;
    std::string text;
    TTextWriterKind kind;
    std::string expected;
  } cases[] = {
      {1252, "TKesAnsiFixedWidth", "\x80\xE9\"", twJSONEscape, "\xE2\x82\xAC\xC3\xA9\\\""},
      {1252, "TKesAnsiFixedWidth", "a\r\nb", twOnSameLine, "a  b"},
      {1251, "TKesAnsiFixedWidth", "\xC0", twNone, "\xD0\x90"},
      {65001, "TKesAnsiUTF8", "a\"\xC3\xA9", twNone, "a\"\xC3\xA9"},
      {65001, "TKesAnsiUTF8", "a\"\xE9", twJSONEscape, "a\\\"\xEF\xBF\xBD"},
      {1200, "TKesAnsiUTF16", std::string("A\0\"\0", 4), twJSONEscape, "A\\\""},
      // An unpaired surrogate: U+FFFD, and the text after it is kept.
      {1200, "TKesAnsiUTF16", std::string("A\0\x00\xD8" "B\0", 6), twNone, "A\xEF\xBF\xBD" "B"},
      {932, "TKesAnsiConvert", "\x82\xA0\"", twJSONEscape, "\xE3\x81\x82\\\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.page) + " " + c.text);
    TKesAnsiConvert* engine = TKesAnsiConvert::Engine(c.page);
    EXPECT_STREQ(c.converter, engine->ClassName());
    auto W = TTextWriter::CreateOwnedStream();
    engine->InternalAppendUTF8(c.text.data(), c.text.size(), *W, c.kind);
    EXPECT_EQ(c.expected, W->Text());
    W->AddAnyAnsiString(c.text, c.kind, c.page);
    EXPECT_EQ(c.expected, W->Text());
  }
}
