// UTF-8/UTF-16 primitives and the code-page converters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#ifdef KES_HAVE_ICU
#include <unicode/ustring.h>
#endif

#include "textlib/KesCommons.h"

using namespace kes;

namespace {

// Decodes with UTF8ToWideChar into a buffer with a canary and returns the code units.
std::u16string decode(const std::string& s, int* bytes = nullptr) {
  // Each UTF-8 byte yields at most one UTF-16 unit, so s.size() units always hold the text, and
  // the spare ones take the terminator. The fill value is not zero, so the check below passes only
  // if the converter wrote the zero itself.
  std::vector<char16_t> buf(s.size() + 2, u'\xBEEF');
  const int n = UTF8ToWideChar(buf.data(), s.data(), static_cast<ptrdiff_t>(s.size()), false);
  if (bytes) *bytes = n;
  EXPECT_EQ(0, buf[static_cast<size_t>(n / 2)]) << "terminator";
  // The converter returns a count of bytes, not units, hence the division by two: "A" gives n = 2
  // and one unit.
  return std::u16string(buf.data(), static_cast<size_t>(n / 2));
}

// Runs RawUnicodeToUtf8 with a room of three bytes per unit, the worst case: one unit needs at
// most 3 bytes, and a surrogate pair needs 4 for two units. The result therefore never ends early
// for lack of room, only because of the input or the flags.
std::string encode(const std::u16string& w, TCharConversionFlags flags = TCharConversionFlags::None) {
  // The two bytes past the room leave a place for the terminator even when the text fills the room
  // completely, as a lone euro sign does with 3 bytes of 3.
  std::vector<char> buf(w.size() * 3 + 2, '\x7F');
  const int n = RawUnicodeToUtf8(buf.data(), static_cast<ptrdiff_t>(w.size() * 3), w.data(),
                                 static_cast<ptrdiff_t>(w.size()), flags);
  EXPECT_EQ(0, buf[static_cast<size_t>(n)]) << "terminator";
  return std::string(buf.data(), static_cast<size_t>(n));
}

const std::string kGrin = "\xF0\x9F\x98\x80";  // U+1F600

}  // namespace

// Malformed input is not an error here: the conversion ends and what came before it is kept. Forms
// that are well built but lie beyond U+10FFFF do not end it; the whole sequence becomes one U+FFFD
// and decoding goes on, so "z" and "!" survive in the last two cases.
TEST(UTF8ToWideChar, DecodesAndStopsAtMalformedInput) {
  struct Case {
    const char* caption;
    std::string in;
    std::u16string out;
  } cases[] = {
      {"ascii", "Hello, plate 12", u"Hello, plate 12"},
      {"long ascii run", std::string(40, 'x') + "\xC3\xA9", std::u16string(40, u'x') + u"\u00E9"},
      {"two and three bytes", "\xC3\xA9\xE2\x82\xAC", u"\u00E9\u20AC"},
      {"four bytes to a pair", kGrin, u"\xD83D\xDE00"},
      {"lead then non-continuation", "A\xC3" "B", u"A"},
      {"over-long two-byte zero", "a\xC0\x80z", u"a"},
      {"stray continuation", "a\x80z", u"a"},
      {"0xFE", "a\xFEz", u"a"},
      {"cut by the end", "ab\xE2\x82", u"ab"},
      {"surrogate code point passes", "\xED\xA0\x80", u"\xD800"},
      {"above U+10FFFF is replaced", "a\xF4\x90\x80\x80z", u"a\uFFFDz"},
      {"five-byte form is replaced", "\xF8\x88\x80\x80\x80!", u"\uFFFD!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(c.out, decode(c.in));
  }
  int bytes = 0;
  // The literal is split because B is a hex digit and would otherwise be read as part of the \xC3
  // escape. Only "A" is decoded, and one unit makes two bytes.
  decode("A\xC3" "B", &bytes);
  EXPECT_EQ(2, bytes);
}

TEST(UTF8ToWideChar, NilArgumentsAndZeroTerminatedSource) {
  // The first units are set to 1 so that a zero found later in buf[0] must have been written by
  // the call.
  char16_t buf[8] = {1, 1, 1, 1};
  EXPECT_EQ(0, UTF8ToWideChar(nullptr, "abc", 3));
  EXPECT_EQ(0, UTF8ToWideChar(buf, nullptr, 3));
  // A null source still terminates the destination, so a caller that ignores the result of 0 reads
  // an empty string.
  EXPECT_EQ(0, buf[0]);
  // A count of 0 does not mean empty input: the source is then read up to its zero byte. Three
  // units give 6 bytes.
  EXPECT_EQ(6, UTF8ToWideChar(buf, "abc", 0));
  EXPECT_EQ(u"abc", std::u16string(buf));
}

TEST(RawUnicodeToUtf8, PairsReversedPairsAndLoneSurrogates) {
  // Worked through: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which takes four UTF-8 bytes. The
  // next line gives the same units in reverse order and expects the same character.
  EXPECT_EQ(kGrin, encode(u"\xD83D\xDE00"));
  EXPECT_EQ(kGrin, encode(u"\xDE00\xD83D"));
  EXPECT_EQ("ab", encode(u"ab\xD800"));
  // Without the replacement flag a lone surrogate ends the conversion, so the "c" after it is lost
  // too.
  EXPECT_EQ("ab", encode(u"ab\xD800" "c"));
  const auto repl = TCharConversionFlags::ccfReplacementCharacterForUnmatchedSurrogate;
  EXPECT_EQ("ab\xEF\xBF\xBD", encode(u"ab\xD800", repl));
  // With the flag only the surrogate itself is replaced; the unit after it is still converted.
  EXPECT_EQ("\xEF\xBF\xBD" "c", encode(u"\xDC00" "c", repl));
  EXPECT_EQ("\xC3\xA9\xE2\x82\xAC" + std::string(20, 'z'), encode(u"\u00E9\u20AC" + std::u16string(20, u'z')));
}

// The lone high surrogate is the very last unit of an exact-size heap block.
TEST(RawUnicodeToUtf8, LoneSurrogateAtTheEndReadsNothingBeyond) {
  // The block holds exactly one unit, so looking ahead for the second half of a pair would leave
  // the allocation, where a memory checker can report it.
  auto src = std::make_unique<char16_t[]>(1);
  src[0] = 0xD83D;
  char out[8] = {};
  EXPECT_EQ(0, RawUnicodeToUtf8(out, 6, src.get(), 1, TCharConversionFlags::None));
  const char16_t* p = src.get();
  // The single-character function takes no flags and gives U+FFFD for the lone surrogate, while
  // the call above stops with 0 bytes. It also moves p past the unit it used, which the next check
  // relies on.
  EXPECT_EQ(3, UTF16CharToUtf8(out, p, src.get() + 1));
  EXPECT_EQ(src.get() + 1, p);
  EXPECT_EQ("\xEF\xBF\xBD", std::string(out, 3));
}

TEST(RawUnicodeToUtf8, RespectsTheRoomAndTheFlags) {
  char out[8];
  // The fill makes untouched bytes recognisable: out[1] must turn to zero below, and out[3] must
  // stay 'Q' in the later call.
  std::memset(out, 'Q', sizeof out);
  // "é" needs 2 bytes: a room of 1 stops before it.
  EXPECT_EQ(1, RawUnicodeToUtf8(out, 2, u"a\u00E9", 2, TCharConversionFlags::None));
  EXPECT_EQ(0, out[1]);
  std::memset(out, 'Q', sizeof out);
  // The text is 1 + 2 = 3 bytes and fills the room exactly. With ccfNoTrailingZero nothing may
  // follow it.
  EXPECT_EQ(3, RawUnicodeToUtf8(out, 3, u"a\u00E9", 2, TCharConversionFlags::ccfNoTrailingZero));
  EXPECT_EQ('Q', out[3]);
  EXPECT_EQ(0, RawUnicodeToUtf8(nullptr, 3, u"a", 1, TCharConversionFlags::None));
}

// Covers each encoded length from one to four bytes. Values above 0x10FFFF give the three bytes of
// U+FFFD instead of a longer form or a failure. The length comes only from the return value, so no
// terminator is assumed.
TEST(UCS4ToUTF8, LengthsAndReplacement) {
  struct Case { uint32_t cp; std::string out; } cases[] = {
      {0x41, "A"}, {0xE9, "\xC3\xA9"}, {0x20AC, "\xE2\x82\xAC"}, {0x1F600, kGrin},
      {0x110000, "\xEF\xBF\xBD"}, {0x7FFFFFFF, "\xEF\xBF\xBD"}};
  for (const auto& c : cases) {
    char buf[8];
    const int n = UCS4ToUTF8(c.cp, buf);
    EXPECT_EQ(c.out, std::string(buf, static_cast<size_t>(n))) << std::hex << c.cp;
  }
}

TEST(Utf8DecodeToRawUnicode, ByteLengthRule) {
  const RawUnicode r = Utf8DecodeToRawUnicode("ab\xC3\xA9", 0);
  ASSERT_EQ(7u, r.size());  // 3 characters: 6 bytes plus one
  EXPECT_EQ(0, r[6]);
  EXPECT_EQ(0, r.c_str()[7]);  // with the string's terminator, a whole zero unit
  // The bytes are copied into real char16_t storage because the string's data is a char buffer,
  // which should not be read through a char16_t pointer.
  char16_t w[3];
  std::memcpy(w, r.data(), 6);
  EXPECT_EQ(u"ab\u00E9", std::u16string(w, 3));
  EXPECT_TRUE(Utf8DecodeToRawUnicode("", 0).empty());

  int len = -1;
  const RawUnicode ui = Utf8DecodeToRawUnicodeUI("abc", &len);
  EXPECT_EQ(6, len);
  // This form differs from the one above: its size includes a whole zero unit (6 + 2 = 8), while
  // len counts the text alone.
  EXPECT_EQ(8u, ui.size());
  EXPECT_TRUE(Utf8DecodeToRawUnicodeUI("", &len).empty());
  // len started this call at 6, so the zero shows that it is also set for empty input.
  EXPECT_EQ(0, len);
}

TEST(UTF8ToKesUnicode, RoundTripOfMixedText) {
  // One to four byte characters are mixed with plain runs, so the conversion has to switch between
  // them in both directions.
  const RawUTF8 text = "Bl\xC3\xA9" "ch 5 mm \xE2\x82\xAC " + kGrin + " \xC5\xBD" "ab";
  const KesUnicode w = UTF8ToKesUnicode(text);
  RawUTF8 back;
  RawUnicodeToUtf8(w.data(), static_cast<ptrdiff_t>(w.size()), back, TCharConversionFlags::ccfNoTrailingZero);
  EXPECT_EQ(text, back);
  // The string starts non-empty to show that a null source clears the destination rather than
  // leaving the old text in it.
  KesUnicode e = u"x";
  UTF8ToKesUnicode(nullptr, 4, e);
  EXPECT_TRUE(e.empty());
}

TEST(WinAnsiConvert, AllBytesRoundTrip) {
  for (uint32_t cp = 1250; cp <= 1258; ++cp) {
    SCOPED_TRACE(cp);
    // The table read further down belongs to the fixed-width class, so the cast also checks that
    // Engine chose that class for each of these pages.
    auto* conv = dynamic_cast<TKesAnsiFixedWidth*>(TKesAnsiConvert::Engine(cp));
    ASSERT_NE(nullptr, conv);
    // All 256 values go in, the zero byte included, so the conversions must work by length and not
    // stop at a terminator.
    std::string all(256, '\0');
    for (int i = 0; i < 256; ++i) all[static_cast<size_t>(i)] = static_cast<char>(i);
    const RawUTF8 utf8 = conv->AnsiToUTF8(all);
    const RawByteString back = conv->UTF8ToAnsi(utf8);
    if (cp == 1252) {
      EXPECT_EQ(all, back);
    } else {
      // Bytes that share a code unit with an earlier byte cannot come back; every other does.
      ASSERT_EQ(all.size(), back.size());
      for (int i = 1; i < 256; ++i) {
        // A table entry of '?' marks a byte that cannot be told apart on the way back: it would
        // return as 0x3F. Byte 0x3F has that entry as well and is skipped with them. The size
        // check above keeps the index into back within range.
        if (conv->AnsiToWide()[static_cast<size_t>(i)] != '?') {
          EXPECT_EQ(static_cast<char>(i), back[static_cast<size_t>(i)]) << i;
        }
      }
    }
  }
}

TEST(WinAnsiConvert, PublishedMappings) {
  TKesAnsiConvert::Engine(0);
  EXPECT_EQ("\x80", WinAnsiConvert->UTF8ToAnsi("\xE2\x82\xAC"));
  // A character the page lacks becomes one '?'. The four-byte character on the next line also
  // gives just one, not one for each surrogate or byte.
  EXPECT_EQ("?", WinAnsiConvert->UTF8ToAnsi("\xD0\x96"));  // Cyrillic Zhe
  EXPECT_EQ("?", WinAnsiConvert->UTF8ToAnsi(kGrin));
  // Unlike UTF8ToWideChar, this path accepts over-long forms: C1 81 gives (1 << 6) | 1 = 0x41.
  EXPECT_EQ("A", WinAnsiConvert->UTF8ToAnsi("\xC1\x81"));  // over-long A
  // A lead byte without its continuation ends the conversion, so "B" is dropped and no '?' is
  // written.
  EXPECT_EQ("x", WinAnsiConvert->UTF8ToAnsi("x\xC3" "B"));
  EXPECT_EQ("\xE9", WinAnsiConvert->UTF8ToAnsi("\xC3\xA9"));
  EXPECT_EQ("\xE2\x82\xAC\xC5\xA0", WinAnsiConvert->AnsiToUTF8("\x80\x8A"));
  // Bytes 0x81 and 0x8D, left undefined by the page, map to themselves.
  EXPECT_EQ("\xC2\x81\xC2\x8D", WinAnsiConvert->AnsiToUTF8("\x81\x8D"));
  const auto cz = TKesAnsiConvert::Engine(1250);
  EXPECT_EQ("\xC5\xA1", cz->AnsiToUTF8("\x9A"));  // š
  EXPECT_EQ("\x9A", cz->UTF8ToAnsi("\xC5\xA1"));
  const auto ru = TKesAnsiConvert::Engine(1251);
  // The same two bytes gave '?' with page 1252 above, so the result depends on the converter's own
  // table.
  EXPECT_EQ("\xC6", ru->UTF8ToAnsi("\xD0\x96"));
}

// The test is whether each code point is at most 255, not whether the page can hold the character:
// the euro fails although 1252 has it at 0x80, and U+0081 passes. Over-long forms count by their
// value, as E0 83 A9 gives (3 << 6) | 0x29 = 0xE9. Malformed sequences fail, while null and empty
// text pass.
TEST(WinAnsiConvert, IsValidAnsiU8Bit) {
  struct Case { const char* caption; const char* text; bool ok; } cases[] = {
      {"nil", nullptr, true},
      {"empty", "", true},
      {"e-acute", "caf\xC3\xA9", true},
      {"euro is above 255", "\xE2\x82\xAC", false},
      {"four-byte character", "\xF0\x9F\x98\x80", false},
      {"stray continuation", "a\x80", false},
      {"undefined 0x81 position", "\xC2\x81", true},
      {"over-long e-acute", "\xE0\x83\xA9", true},
      {"cut by the terminator", "a\xC3", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(c.ok, WinAnsiConvert->IsValidAnsiU8Bit(c.text));
  }
}

TEST(WinAnsiConvert, WideCharToAnsiChar) {
  EXPECT_EQ(128, WinAnsiConvert->WideCharToAnsiChar(0x20AC));
  // -1 means that no byte stands for the unit. U+0080 has none because byte 0x80 is taken by the
  // euro sign, as the line above shows.
  EXPECT_EQ(-1, WinAnsiConvert->WideCharToAnsiChar(0x80));
  EXPECT_EQ(0xE9, WinAnsiConvert->WideCharToAnsiChar(0xE9));
  // The argument can exceed 16 bits. It must be refused and not cut down to its low half, which
  // would be 0.
  EXPECT_EQ(-1, WinAnsiConvert->WideCharToAnsiChar(0x10000));
  EXPECT_EQ(-1, WinAnsiConvert->WideCharToAnsiChar(0x0416));
}

TEST(AnsiToRawUnicode, ThreeBytesGiveSevenBytes) {
  // A Windows page, UTF-8 and an OEM page must all follow the same size rule: two bytes per
  // character plus one zero byte, so 3 * 2 + 1 = 7.
  for (uint32_t cp : {1252u, 65001u, 437u}) {
    const RawUnicode r = TKesAnsiConvert::Engine(cp)->AnsiToRawUnicode("abc", 3);
    ASSERT_EQ(7u, r.size()) << cp;
    EXPECT_EQ(0, r[6]);
  }
  EXPECT_TRUE(WinAnsiConvert->AnsiToRawUnicode("abc", 0).empty());
}

// Pointers are compared, not contents: asking again for a page must return the same object.
// Callers therefore share converters and must not delete what Engine returns. Page 866 shows the
// base class serving a page that has no special class.
TEST(Engine, SharedConverters) {
  EXPECT_EQ(TKesAnsiConvert::Engine(0), TKesAnsiConvert::Engine(GetACP()));
  EXPECT_EQ(TKesAnsiConvert::Engine(0), CurrentAnsiConvert);
  EXPECT_EQ(WinAnsiConvert, TKesAnsiConvert::Engine(1252));
  EXPECT_EQ(UTF8AnsiConvert, TKesAnsiConvert::Engine(65001));
  TKesAnsiConvert* a = TKesAnsiConvert::Engine(866);
  EXPECT_EQ(a, TKesAnsiConvert::Engine(866));
  EXPECT_STREQ("TKesAnsiConvert", a->ClassName());
  EXPECT_STREQ("TKesAnsiFixedWidth", TKesAnsiConvert::Engine(1257)->ClassName());
  EXPECT_STREQ("TKesAnsiUTF16", TKesAnsiConvert::Engine(1200)->ClassName());
}

TEST(Engine, ConstructorsRejectForeignPages) {
  try {
    TKesAnsiFixedWidth bad(437);
    // Reached only if the constructor did not throw. The exact texts are compared because they
    // carry the class name and the refused page.
    FAIL();
  } catch (const EKesException& e) {
    EXPECT_STREQ("TKesAnsiFixedWidth.Create - Invalid code page 437", e.what());
  }
  try {
    TKesAnsiUTF8 bad(1252);
    FAIL();
  } catch (const EKesException& e) {
    EXPECT_STREQ("TKesAnsiUTF8.Create(1252)", e.what());
  }
  EXPECT_THROW(TKesAnsiUTF16(65001), EKesException);
}

TEST(TKesAnsiUTF8, UnicodeBufferToAnsiNeverPassesItsRoom) {
  // The buffer form is not told the size of out. For one source unit, the two bytes of "é" are not
  // written at all: the returned end equals the start and even out[0] keeps its 'Q'.
  char out[4] = {'Q', 'Q', 'Q', 'Q'};
  const char16_t e = 0xE9;
  EXPECT_EQ(out, UTF8AnsiConvert->UnicodeBufferToAnsi(out, &e, 1));
  EXPECT_EQ('Q', out[0]);
  // The string form makes its own room, so nothing is left out: 2 bytes for "é" and 4 for the
  // pair.
  EXPECT_EQ("\xC3\xA9" + kGrin, UTF8AnsiConvert->UnicodeBufferToAnsi(u"\u00E9\xD83D\xDE00", 3));
}

TEST(TKesAnsiUTF16, BytesAreCodeUnits) {
  auto* u16 = TKesAnsiConvert::Engine(1200);
  // The explicit length is needed because the text contains zero bytes. Each unit is stored low
  // byte first, so E9 00 is U+00E9.
  const std::string bytes("a\0\xE9\0", 4);
  EXPECT_EQ("a\xC3\xA9", u16->AnsiToUTF8(bytes));
  EXPECT_EQ(bytes, u16->UTF8ToAnsi("a\xC3\xA9"));
  // An odd address for the 8-bit text is fine.
  std::string shifted = "X" + bytes;
  EXPECT_EQ("a\xC3\xA9", u16->AnsiBufferToRawUTF8(shifted.data() + 1, 4));
  // An odd byte count: the half code unit at the end is dropped, the end stays on a unit.
  char16_t out[4] = {u'Q', u'Q', u'Q', u'Q'};
  // Three bytes hold one whole unit, so the returned end is out + 1, and the terminator goes
  // there.
  EXPECT_EQ(out + 1, u16->AnsiBufferToUnicode(out, "a\0b", 3));
  EXPECT_EQ(u'a', out[0]);
  EXPECT_EQ(0, out[1]);
  // The source converter is the argument and the target is the object it is called on. The
  // incomplete unit is dropped on this path too.
  EXPECT_EQ("a", WinAnsiConvert->AnsiToAnsi(u16, std::string("a\0b", 3)));
}

// A multi-byte page whose characters take more than two bytes: the string forms size their
// room from the page's real maximum, so nothing is cut or written beyond.
TEST(TKesAnsiConvert, MultiBytePagesGetRoomForTheLongestCharacters) {
  auto* gb = TKesAnsiConvert::Engine(54936);  // GB 18030
  const std::u16string w(100, u'\u0080');
  const RawByteString a = gb->UnicodeBufferToAnsi(w.data(), w.size());
  // U+0080 takes four bytes in GB 18030, so 100 characters need 400. A room of two bytes per
  // character would hold only half of them.
  EXPECT_EQ(400u, a.size());
  RawUTF8 utf8;
  for (int i = 0; i < 100; ++i) utf8 += "\xC2\x80";
  EXPECT_EQ(a, gb->UTF8ToAnsi(utf8));
  EXPECT_EQ(utf8, gb->AnsiToUTF8(a));
  auto* sjis = TKesAnsiConvert::Engine(932);
  const RawUTF8 jp = "\xE6\x97\xA5\xE6\x9C\xAC x";  // 日本 x
  EXPECT_EQ(jp, sjis->AnsiToUTF8(sjis->UTF8ToAnsi(jp)));
  EXPECT_EQ("?", sjis->UTF8ToAnsi("\xC5\x91"));  // ő is not in Shift-JIS
}

TEST(CodePageToCharSet, KnownAndOtherPages) {
  EXPECT_EQ(0, CodePageToCharSet(1252));
  EXPECT_EQ(204, CodePageToCharSet(1251));
  // Page 950 gives the same 0 as 1252, so a result of 0 does not identify the page.
  EXPECT_EQ(0, CodePageToCharSet(950));
  EXPECT_EQ(128, CodePageToCharSet(932));
}

TEST(StringToWinAnsi, SystemPageIsWindows1252) {
  // The expectations below hold only with this system page: they convert through it, and the euro
  // is byte 0x80 there.
  EXPECT_EQ(1252u, GetACP());
  EXPECT_EQ("\x80 x", StringToWinAnsi("\x80 x"));
  AnsiString s;
  UTF8DecodeToString("\xE2\x82\xAC", 3, s);
  EXPECT_EQ("\x80", s);
}

TEST(TKesTempBuffer, InlineAndHeapRoom) {
  // Small requests use the tmp array inside the object and larger ones the heap: 4080 bytes still
  // fit in tmp, 5000 do not. The form of Init that takes data also copies it in. Done takes the
  // end of the written text, assigns the part before it to the string and clears buf.
  TKesTempBuffer t;
  EXPECT_EQ(nullptr, t.Init(0));
  EXPECT_EQ(t.tmp, t.Init(4080));
  const std::string src(5000, 'k');
  EXPECT_EQ(0, std::memcmp(t.Init(src.data(), 5000), src.data(), 5000));
  RawUTF8 out;
  t.Init(5000);
  EXPECT_NE(static_cast<void*>(t.tmp), t.buf);
  std::memcpy(t.buf, "xyz", 3);
  t.Done(static_cast<char*>(t.buf) + 3, out);
  EXPECT_EQ("xyz", out);
  EXPECT_EQ(nullptr, t.buf);
}

// ---------------------------------------------------------------------------------------------
// The word-at-a-time and SIMD paths of the UTF-8/UTF-16 conversions against the rules written
// out one code point at a time, and against ICU, on random mixed text.

namespace {

// UTF-8 to UTF-16 by the rules: 5- and 6-byte forms and code points beyond U+10FFFF give
// U+FFFD; a stray or missing continuation byte, an over-long form, 0xFE/0xFF or a cut sequence
// end the conversion.
std::u16string decode_by_rules(const std::string& in) {
  std::u16string out;
  const auto* b = reinterpret_cast<const uint8_t*>(in.data());
  const size_t n = in.size();
  // Indexed by the number of continuation bytes: the smallest code point that really needs that
  // many. A lower value is an over-long form, such as C0 AF, which gives 0x2F where 0x80 is the
  // minimum.
  static constexpr uint32_t kMinimum[6] = {0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
  for (size_t i = 0; i < n;) {
    const uint32_t c = b[i];
    if (c < 0x80) {
      out += static_cast<char16_t>(c);
      ++i;
      continue;
    }
    const int k = c < 0xC0 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : c < 0xF8 ? 3 : c < 0xFC ? 4 : c < 0xFE ? 5 : 0;
    // k is 0 for a stray continuation byte and for 0xFE or 0xFF. Since i < n, the subtraction
    // cannot wrap, and passing this check keeps the reads b[i + j] below inside the text.
    if (k == 0 || n - i - 1 < static_cast<size_t>(k)) break;
    // The mask keeps the payload bits of the lead byte. For E2 82 AC, k = 2 and the mask is 0x0F,
    // so v runs 0x2, 0x82, 0x20AC. Six-byte forms reach 31 bits at most, which still fit.
    uint32_t v = c & (0x3Fu >> k);
    bool ok = true;
    for (int j = 1; j <= k; ++j) {
      if ((b[i + j] & 0xC0) != 0x80) ok = false;
      v = (v << 6) | (b[i + j] & 0x3F);
    }
    if (!ok || v < kMinimum[k]) break;
    // Surrogate values encoded as three bytes pass through unchanged, matching the "surrogate code
    // point passes" case above.
    if (v <= 0xFFFF) {
      out += static_cast<char16_t>(v);
    } else if (v <= 0x10FFFF) {
      // For U+1F600 the offset is 0xF600: its upper bits give 0x3D and so 0xD83D, its low ten bits
      // 0x200 and so 0xDE00.
      out += static_cast<char16_t>(0xD800 + ((v - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((v - 0x10000) & 0x3FF));
    } else {
      out += u'\uFFFD';
    }
    i += static_cast<size_t>(k) + 1;
  }
  return out;
}

// UTF-16 to UTF-8 by the rules, in at most `room` bytes: a pair in either order is one code
// point; a lone surrogate is U+FFFD with `replace`, else it ends the conversion, as does a
// code point that no longer fits.
std::string encode_by_rules(const std::u16string& in, size_t room, bool replace) {
  std::string out;
  for (size_t i = 0; i < in.size();) {
    uint32_t c = in[i];
    size_t units = 1;
    // Zero stands for "no next unit". It is neither a high nor a low surrogate, so a surrogate at
    // the very end counts as lone.
    const uint32_t next = i + 1 < in.size() ? in[i + 1] : 0;
    const auto high = [](uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; };
    const auto low = [](uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; };
    if (high(c) && low(next)) {
      c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
      units = 2;
    } else if (low(c) && high(next)) {
      c = 0x10000 + ((next - 0xD800) << 10) + (c - 0xDC00);
      units = 2;
    } else if (high(c) || low(c)) {
      if (!replace) break;
      // units stays 1, so the unit after a replaced surrogate is examined afresh and may itself
      // start a pair.
      c = 0xFFFD;
    }
    char buf[4];
    const int len = UCS4ToUTF8(c, buf);
    // A code point is written whole or not at all, and the loop ends here even if a later, shorter
    // one would still fit.
    if (out.size() + static_cast<size_t>(len) > room) break;
    out.append(buf, static_cast<size_t>(len));
    i += units;
  }
  return out;
}

// Random text of runs: 7-bit words, accented letters, Greek, CJK, emoji; with `faults`, a few
// malformed pieces go in too.
std::string random_utf8(std::mt19937& rng, bool faults) {
  static const char* const kPieces[] = {
      "plate ", "12.5 mm", "\xC3\xA9", "\xC5\x82", "\xCE\xBB\xCE\xB1", "\xE5\x88\x87\xE5\x89\xB2",
      "\xE9\x8B\xBC\xE6\x9D\xBF", "\xE3\x83\x97\xE3\x83\xA9\xE3\x82\xBA\xE3\x83\x9E", "\xEF\xBC\x8C",
      "\xF0\x9F\x94\xA5", "\xF0\x9F\x98\x80\xF0\x9F\x91\x8D", "\xF4\x8F\xBF\xBF", "\xE2\x82\xAC",
      "\xEF\xBF\xBF", "\xE0\xA0\x80", "\xC2\x80", "\xDF\xBF"};
  static const char* const kFaults[] = {
      "\x80", "\xC3", "\xC0\xAF", "\xC1\xBF", "\xE0\x9F\xBF", "\xED\xA0\x80", "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80",
      "\xF7\xBF\xBF\xBF", "\xF8\x88\x80\x80\x80", "\xFC\x84\x80\x80\x80\x80", "\xFE", "\xFF", "\xE5\x88",
      "\xE5\x28\xB2", "\xF0\x9F\x94"};
  std::string s;
  const int pieces = static_cast<int>(rng() % 80);
  for (int k = 0; k < pieces; ++k) {
    // Runs of up to 23 equal letters let the word-at-a-time paths start and stop at varying
    // positions between the longer characters.
    if (rng() % 4 == 0) s.append(rng() % 24, static_cast<char>('a' + rng() % 26));
    s += kPieces[rng() % std::size(kPieces)];
    // Faults are rare so that much of a text is often converted before one is met. Not all of them
    // end the decoding: ED A0 80 gives a surrogate, and F4 90 80 80 gives U+FFFD.
    if (faults && rng() % 40 == 0) s += kFaults[rng() % std::size(kFaults)];
  }
  return s;
}

std::u16string random_utf16(std::mt19937& rng, bool faults) {
  std::u16string w;
  const int n = static_cast<int>(rng() % 200);
  for (int k = 0; k < n; ++k) {
    // The first five cases give well-formed text only, since cases 2 and 3 leave out the surrogate
    // range. The other three come in with faults. A lone high followed by a lone low forms a
    // normal pair by chance; the other order gives a reversed one.
    switch (rng() % (faults ? 8 : 5)) {
      case 0: w += static_cast<char16_t>(0x20 + rng() % 0x5F); break;
      case 1: w += static_cast<char16_t>(0x80 + rng() % 0x780); break;
      case 2: w += static_cast<char16_t>(0x800 + rng() % (0xD800 - 0x800)); break;
      case 3: w += static_cast<char16_t>(0xE000 + rng() % 0x2000); break;
      case 4:
        w += static_cast<char16_t>(0xD800 + rng() % 0x400);
        w += static_cast<char16_t>(0xDC00 + rng() % 0x400);
        break;
      case 5: w += static_cast<char16_t>(0xD800 + rng() % 0x400); break;  // lone high
      case 6: w += static_cast<char16_t>(0xDC00 + rng() % 0x400); break;  // lone low, or reversed
      default: w += std::u16string(rng() % 20, u'x'); break;
    }
  }
  return w;
}

}  // namespace

TEST(UTF8ToWideChar, AgreesWithTheRulesOnRandomTextAtEveryOffset) {
  // The fixed seed repeats the same sequence of random numbers in every run, so a failing round
  // can be reproduced. Odd rounds include malformed pieces.
  std::mt19937 rng(23);
  for (int round = 0; round < 3000; ++round) {
    const std::string text = random_utf8(rng, round % 2 == 1);
    // Starting inside the text also starts inside sequences, and on odd addresses.
    const size_t from = text.empty() ? 0 : rng() % std::min<size_t>(text.size(), 5);
    const std::string in = text.substr(from);
    SCOPED_TRACE(testing::Message() << "round " << round << " from " << from);
    ASSERT_EQ(decode_by_rules(in), decode(in));
  }
}

// Both ways through: the vector steps the start-up chose for this processor, and none.
TEST(RawUnicodeToUtf8, AgreesWithTheRulesOnRandomTextRoomsAndFlags) {
  // The vector step is a global that other conversions use as well. The destructor puts it back
  // even when a failed ASSERT leaves the test early.
  struct Restore {
    TUtf16ToUtf8Blocks chosen = Utf16ToUtf8Blocks;
    ~Restore() { Utf16ToUtf8Blocks = chosen; }
  } restore;
  for (const TUtf16ToUtf8Blocks blocks : {restore.chosen, TUtf16ToUtf8Blocks{}}) {
    SCOPED_TRACE(blocks != nullptr ? "vector steps" : "no vector steps");
    Utf16ToUtf8Blocks = blocks;
    // Seeded inside the loop, so both ways through get exactly the same texts and rooms.
    std::mt19937 rng(31);
    for (int round = 0; round < 3000; ++round) {
      const std::u16string w = random_utf16(rng, round % 2 == 1);
      // Every third round takes a random room, from 0 to the worst case, so that the conversion is
      // also cut at arbitrary places; the others have room for everything.
      const size_t room = round % 3 == 0 ? rng() % (w.size() * 3 + 1) : w.size() * 3;
      // Together with the parity used for faults, four rounds cover each mix of faulty or clean
      // text with replacing or stopping.
      const bool replace = round % 4 < 2;
      SCOPED_TRACE(testing::Message() << "round " << round << " room " << room << " replace " << replace);
      const auto flags = TCharConversionFlags::ccfNoTrailingZero |
                         (replace ? TCharConversionFlags::ccfReplacementCharacterForUnmatchedSurrogate
                                  : TCharConversionFlags::None);
      std::vector<char> buf(room + 8, '\x7F');
      const int n = RawUnicodeToUtf8(buf.data(), static_cast<ptrdiff_t>(room), w.data(),
                                     static_cast<ptrdiff_t>(w.size()), flags);
      ASSERT_EQ(encode_by_rules(w, room, replace), std::string(buf.data(), static_cast<size_t>(n)));
      // The check starts at the room and not at n: bytes between the two may be used as scratch
      // space, but the eight guard bytes behind the room must stay untouched.
      for (size_t k = room; k < buf.size(); ++k) ASSERT_EQ('\x7F', buf[k]) << "written past the room at " << k;
    }
  }
}

TEST(Utf8Utf16, AgreeWithIcuOnWellFormedRandomText) {
#ifdef KES_HAVE_ICU
  std::mt19937 rng(37);
  for (int round = 0; round < 2000; ++round) {
    // Only well-formed text is compared, because what to do with malformed input is this library's
    // own rule and ICU need not share it.
    const std::string text = random_utf8(rng, false);
    SCOPED_TRACE(testing::Message() << "round " << round);
    std::vector<UChar> icu_wide(text.size() + 1);
    int32_t wn = 0;
    UErrorCode err = U_ZERO_ERROR;
    u_strFromUTF8(icu_wide.data(), static_cast<int32_t>(icu_wide.size()), &wn, text.data(),
                  static_cast<int32_t>(text.size()), &err);
    ASSERT_TRUE(U_SUCCESS(err));
    const std::u16string wide = decode(text);
    ASSERT_EQ(std::u16string(reinterpret_cast<const char16_t*>(icu_wide.data()), static_cast<size_t>(wn)), wide);

    std::vector<char> icu_utf8(wide.size() * 3 + 1);
    int32_t un = 0;
    // ICU functions do nothing when the status passed in already holds an error, so each call
    // starts from a cleared one.
    err = U_ZERO_ERROR;
    u_strToUTF8(icu_utf8.data(), static_cast<int32_t>(icu_utf8.size()), &un,
                reinterpret_cast<const UChar*>(wide.data()), static_cast<int32_t>(wide.size()), &err);
    ASSERT_TRUE(U_SUCCESS(err));
    ASSERT_EQ(std::string(icu_utf8.data(), static_cast<size_t>(un)), encode(wide));
  }
#else
  // Without ICU the test reports itself as skipped, so the absent comparison is not mistaken for a
  // pass.
  GTEST_SKIP() << "ICU (libicu-dev) is not installed: no second opinion on the conversions";
#endif
}
