// The buffered text writer: buffer and stream handling, numbers, dates, escaped text, and the
// JSON output of variants, arrays, objects and reformatted text.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support/Command.h"
#include "textlib/KesCommons_JsonRead.h"
#include "textlib/KesCommons_Lists.h"
#include "textlib/KesCommons_RawUTF8List.h"
#include "textlib/KesCommons_TextWriter.h"

using namespace kes;

namespace {

// What the calls write through a writer of the given buffer size.
RawUTF8 written(const std::function<void(TTextWriter&)>& calls, int bufSize = 4096) {
  // A small bufSize sends the text out in many flushes; Text() still returns the whole of it,
  // flushed part and buffered part together.
  auto W = TTextWriter::CreateOwnedStream(bufSize);
  calls(*W);
  return W->Text();
}

// The message of the EKesException the call raises, or "(none)".
std::string raised(const std::function<void()>& call) {
  try {
    call();
  } catch (const EKesException& e) {
    return e.Message();
  }
  return "(none)";
}

// A stream that counts what it receives and keeps nothing.
class TCountingStream : public TStream {
 public:
  ptrdiff_t Read(void*, ptrdiff_t) override { return 0; }
  ptrdiff_t Write(const void*, ptrdiff_t Count) override {
    fSize += Count;
    ++fWrites;
    return Count;
  }
  int64_t Seek(int64_t, int) override { return fSize; }
  void SetSize(int64_t NewSize) override { fSize = NewSize; }
  int64_t fSize = 0;
  int fWrites = 0;
};

}  // namespace

TEST(AddCurr64, TrailingZeroDecimalsRemoved) {
  const struct {
    // Four implied decimals: 15000 is 1.5000 and loses its last zeros, 20000 loses the point as
    // well, and -5 needs the zeros after the point, -0.0005. The lowest value is a case of its own
    // because its magnitude does not fit in int64_t.
    int64_t value;
    const char* text;
  } cases[] = {
      {15000, "1.5"},        {20000, "2"},          {125000, "12.5"},     {121230, "12.123"},
      {-5, "-0.0005"},       {0, "0"},              {-31400, "-3.14"},    {10001, "1.0001"},
      {std::numeric_limits<int64_t>::min(), "-922337203685477.5808"},
      {std::numeric_limits<int64_t>::max(), "922337203685477.5807"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(written([&](TTextWriter& W) { W.AddCurr64(c.value); }), c.text);
  }
}

TEST(AddJSONEscape, ShortFormsAndControlCharacters) {
  EXPECT_EQ(written([](TTextWriter& W) { W.AddJSONEscape("a\tb\x01"); }), "a\\tb\\u0001");
  // JSON demands escapes for the quote, the backslash and bytes below 0x20. So 0x1F, which has no
  // short form, becomes a four-digit escape in upper case, while / and 0x7F pass unchanged.
  EXPECT_EQ(written([](TTextWriter& W) { W.AddJSONEscape("\b\f\n\r\"\\/\x1F\x7F"); }),
            "\\b\\f\\n\\r\\\"\\\\/\\u001F\x7F");
}

// Issue 44: a text of known length was cut at its first zero byte.
TEST(AddJSONEscape, ZeroByteOfKnownLengthIsEscaped) {
  // The explicit 3 is needed: built from the literal alone, the string would end before the zero
  // byte.
  const std::string text("a\0b", 3);
  EXPECT_EQ(written([&](TTextWriter& W) { W.AddJSONEscape(text.data(), 3); }), "a\\u0000b");
  EXPECT_EQ(written([&](TTextWriter& W) { W.Add(text, twJSONEscape); }), "a\\u0000b");
  // Without a length the text ends at the zero byte; a length of 0 writes nothing.
  EXPECT_EQ(written([&](TTextWriter& W) { W.AddJSONEscape(text.data()); }), "a");
  EXPECT_EQ(written([&](TTextWriter& W) { W.AddJSONEscape(text.data(), 0); }), "");
}

// Issue 44: invalid UTF-8 went out as it came, making the JSON unreadable.
TEST(AddJSONEscape, InvalidUtf8BecomesReplacementCharacter) {
  const std::string R = "\xEF\xBF\xBD";
  // Bytes that cannot start or go on a valid sequence are replaced one by one, but a cut-off valid
  // beginning is replaced as one. E0 must be followed by A0 to BF, so E0 80 AF gives three marks;
  // E2 82 begins a real character, so it gives one.
  const struct {
    const char* caption;
    std::string input, output;
  } cases[] = {
      {"two, three and four bytes pass", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"a stray continuation byte", "a\x80z", "a" + R + "z"},
      {"an over-long slash", "\xC0\xAF", R + R},
      {"an over-long three-byte form", "\xE0\x80\xAF", R + R + R},
      {"a surrogate in UTF-8", "\xED\xA0\x80", R + R + R},
      {"above U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
      {"bytes that never start a sequence", "\xF5\xFF", R + R},
      {"a sequence cut by the end", "x\xE2\x82", "x" + R},
      {"a sequence cut by ASCII", "\xF0\x9F\x98z", R + "z"},
      {"the last code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(written([&](TTextWriter& W) { W.Add(c.input, twJSONEscape); }), c.output);
  }
}

// Issue 44: lone surrogates of UTF-16 text were encoded as they stood.
TEST(AddJSONEscapeW, UnpairedSurrogatesBecomeReplacementCharacter) {
  // D83D followed by DE00 makes one character of four bytes; in the other order neither half has
  // its partner, so two marks come out. The last case states its length, 3, to carry a zero unit
  // into the string.
  const struct {
    const char* caption;
    std::u16string input;
    std::string output;
  } cases[] = {
      {"a pair", u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
      {"a high surrogate alone", u"a\xD83Dz", "a\xEF\xBF\xBDz"},
      {"a low surrogate alone", u"\xDE00", "\xEF\xBF\xBD"},
      {"a pair in the wrong order", u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"a high surrogate at the end", u"\xD83D", "\xEF\xBF\xBD"},
      {"escapes and a zero unit", std::u16string(u"\"\0\x00E9", 3), "\\\"\\u0000\xC3\xA9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(written([&](TTextWriter& W) { W.AddJSONEscapeW(c.input.data(), static_cast<ptrdiff_t>(c.input.size())); }),
              c.output);
  }
}

TEST(AddJSONEscape, LongTextAcrossManyFlushesMatchesPieceByPiece) {
  // Pieces that escape the same alone as inside a run: every ASCII byte, characters of two to
  // four bytes and a stray continuation byte. Through the smallest buffer, a long run of them
  // must give what the pieces give one by one.
  std::vector<std::string> pieces;
  for (int b = 0; b < 128; ++b) pieces.emplace_back(1, static_cast<char>(b));
  // The three longer pieces are complete characters, so a following 0x80 cannot join them and
  // stays stray in the run as it is alone.
  pieces.insert(pieces.end(), {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\x80"});
  std::string text, expected;
  uint32_t seed = 12345;
  for (int i = 0; i < 20000; ++i) {
    // The fixed seed gives the same text on each run, and unsigned overflow wraps by definition.
    // The low bits of such a generator repeat after few steps, so the pick uses seed >> 8.
    seed = seed * 1103515245u + 12345u;
    const std::string& piece = pieces[(seed >> 8) % pieces.size()];
    text += piece;
    expected += written([&](TTextWriter& W) { W.Add(piece, twJSONEscape); });
  }
  // The run goes through 256 bytes, the pieces each through a fresh writer, so a character or
  // escape damaged at a flush would show up here.
  EXPECT_EQ(written([&](TTextWriter& W) { W.Add(text, twJSONEscape); }, 256), expected);
}

TEST(CancelLastComma, RemovesOnlyATrailingComma) {
  EXPECT_EQ(written([](TTextWriter& W) {
              W.Add(1);
              W.Add(',');
              W.CancelLastComma();
            }),
            "1");
  EXPECT_EQ(written([](TTextWriter& W) {
              W.Add(1);
              W.CancelLastComma();
            }),
            "1");
  EXPECT_EQ(written([](TTextWriter& W) { W.CancelLastComma(); }), "");
}

TEST(AddInteger, LimitsOfEveryWidth) {
  EXPECT_EQ(written([](TTextWriter& W) {
              // The smallest values have no positive counterpart in their own type, so a digit
              // loop that simply negates would overflow: 2147483648 exceeds the int32_t maximum by
              // 1.
              W.Add(std::numeric_limits<int32_t>::min());
              W.Add(' ');
              W.Add(std::numeric_limits<int64_t>::min());
              W.Add(' ');
              W.AddU(std::numeric_limits<uint32_t>::max());
              W.Add(' ');
              W.AddQ(std::numeric_limits<uint64_t>::max());
              W.Add(' ');
              W.Add(0);
            }),
            "-2147483648 -9223372036854775808 4294967295 18446744073709551615 0");
}

// Issue 44: doubles were written with 15 digits, so 0.1 + 0.2 read back as 0.3.
TEST(AddDouble, ShortestTextThatReadsBack) {
  // The finite values get the fewest digits that read back to the same double, so 0.1 stays short
  // while 0.1 + 0.2 needs 17. NaN and the infinities have no JSON number form and go out as quoted
  // strings; -0.0 keeps its sign.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.1 + 0.2, "0.30000000000000004"},
      {0.1, "0.1"},
      {1.0, "1"},
      {-2.5, "-2.5"},
      {1e300, "1e+300"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {0.0, "0"},
      {-0.0, "-0.0"},
      {std::nan(""), "\"NaN\""},
      {std::numeric_limits<double>::infinity(), "\"Infinity\""},
      {-std::numeric_limits<double>::infinity(), "\"-Infinity\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(written([&](TTextWriter& W) { W.AddDouble(c.value); }), c.text);
  }
  // With true the exponent is spelled out in zeros: 1e21 becomes a 1 and 21 zeros.
  EXPECT_EQ(written([](TTextWriter& W) { W.AddDouble(1e21, true); }), "1000000000000000000000");
  EXPECT_EQ(written([](TTextWriter& W) { W.AddDouble(1.5e-5, true); }), "0.000015");
  // Shortest for a float: widened to double first, 0.1f would come out as 0.10000000149011612.
  EXPECT_EQ(written([](TTextWriter& W) { W.AddSingle(0.1f); }), "0.1");
  EXPECT_EQ(written([](TTextWriter& W) { W.Add(Extended(2) / 3, 5); }), "0.66667");
}

TEST(AddDouble, RandomValuesReadBackBitForBit) {
  uint64_t seed = 0x9E3779B97F4A7C15ull;
  auto W = TTextWriter::CreateOwnedStream(256);
  std::vector<double> values;
  for (int i = 0; i < 20000; ++i) {
    // A 64-bit xorshift: these three steps turn a nonzero state into another nonzero one, so the
    // sequence does not get stuck at 0.
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    double d;
    std::memcpy(&d, &seed, sizeof d);
    // NaN and the infinities are written as quoted strings, which from_chars would not read as
    // numbers.
    if (!std::isfinite(d)) continue;
    values.push_back(d);
    // One value in eight takes the form without exponent, so both notations have to read back.
    W->AddDouble(d, (i & 7) == 0);
    W->Add(' ');
  }
  const RawUTF8 text = W->Text();
  const char* p = text.data();
  const char* const end = p + text.size();
  for (double expected : values) {
    double got = 0;
    const auto r = std::from_chars(p, end, got);
    ASSERT_EQ(r.ec, std::errc());
    // Comparing bytes tells -0.0 from 0.0, which == treats as equal.
    ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << std::string(p, r.ptr);
    // r.ptr stands on the space after the number; stepping over it leaves p at the next number, or
    // at end after the last.
    p = r.ptr + 1;
  }
}

TEST(AddDateTime, DatePartTimePartQuotesAndZ) {
  const double day = 45000;  // 2023-03-15
  // The whole part counts days and the fraction is the time of day: 0.25 is 06:00. Adding
  // 0.0000001 of a day is 8.64 ms, shown as .009. A whole part of 0 means no date, so 0.5 gives a
  // time with its T.
  const struct {
    const char* caption;
    double value;
    char quote;
    bool ms;
    TTextWriterOptions options;
    const char* text;
  } cases[] = {
      {"zero without quote writes nothing", 0, 0, false, 0, ""},
      {"zero with quotes", 0, '"', false, 0, "\"\""},
      {"a whole day", day, 0, false, 0, "2023-03-15"},
      {"a time alone", 0.5, 0, false, 0, "T12:00:00"},
      {"both, quoted, with milliseconds", day + 0.25 + 0.0000001, '"', true, 0, "\"2023-03-15T06:00:00.009\""},
      {"with Z", day + 0.5, '"', false, twoDateTimeWithZ, "\"2023-03-15T12:00:00Z\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(written([&](TTextWriter& W) {
                // SetCustomOptions replaces the whole set, so the present options are read and
                // kept beside the new one.
                W.SetCustomOptions(W.CustomOptions() | c.options);
                W.AddDateTime(c.value, 'T', c.quote, c.ms);
              }),
              c.text);
  }
}

TEST(TTextWriter, SetBufferRefusesTinySizes) {
  auto W = TTextWriter::CreateOwnedStream();
  // 16 is refused and 17 accepted, so the limit lies between them. The constructor with a caller's
  // buffer applies the same check, as the last line shows with 8.
  EXPECT_EQ(raised([&] { W->SetBuffer(nullptr, 16); }), "TTextWriter.SetBuffer(size=16)");
  EXPECT_EQ(raised([&] { W->SetBuffer(nullptr, 17); }), "(none)");
  char small[8];
  EXPECT_EQ(raised([&] { TTextWriter w(nullptr, small, 8); }), "TTextWriter.SetBuffer(size=8)");
}

TEST(FlushToStream, BufferGrowsWithTheAmountWritten) {
  TCountingStream s;
  TTextWriter W(&s, 256);
  const std::string chunk(1000, 'x');
  // Doubled while four times its size is less than what went out, up to 48 KiB.
  W.Add(chunk, twNone);
  // 1000 bytes in all are fewer than 4 * 256 = 1024, so the first chunk cannot cause a doubling,
  // although it overflows the buffer.
  EXPECT_EQ(W.BufferSize(), 256);
  for (int i = 0; i < 200; ++i) W.Add(chunk, twNone);
  EXPECT_EQ(W.BufferSize(), 65536);  // 32768 < 49152 was doubled once more, then no further
  // Past 40 MiB flushed, a buffer below 1 MiB becomes 1 MiB.
  const std::string big(1 << 20, 'y');
  for (int i = 0; i < 41; ++i) W.Add(big, twNone);
  EXPECT_EQ(W.BufferSize(), 1 << 20);
  W.FlushFinal();
  EXPECT_EQ(s.fSize, 201 * 1000 + 41 * (1 << 20));
  EXPECT_EQ(W.TextLength(), s.fSize);
}

TEST(FlushToStream, CallersBufferKeptUntilGrowthReplacesIt) {
  TCountingStream s;
  char buf[300];
  TTextWriter W(&s, buf, sizeof buf);
  EXPECT_NE(W.CustomOptions() & twoBufferIsExternal, 0);
  W.Add(std::string(250, 'a'), twNone);
  EXPECT_EQ(W.BufferSize(), 300);
  // Brings the total past 4 * 300 = 1200, so growth moves the writer to a buffer of its own and
  // clears twoBufferIsExternal. Until then buf must stay alive for the writer, which its place
  // before W ensures.
  W.Add(std::string(5000, 'b'), twNone);
  EXPECT_EQ(W.CustomOptions() & twoBufferIsExternal, 0);
  EXPECT_GT(W.BufferSize(), 300);
  W.FlushFinal();
  EXPECT_EQ(s.fSize, 5250);
}

TEST(CreateOwnedStream, StackBufferUpToItsSize) {
  TTextWriterStackBuffer stack;
  auto W = TTextWriter::CreateOwnedStream(stack);
  EXPECT_EQ(W->BufferSize(), kTextWriterStackBufferSize);
  EXPECT_NE(W->CustomOptions() & twoBufferIsExternal, 0);
  W->Add(std::string(20000, 's'), twNone);
  EXPECT_EQ(W->Text(), std::string(20000, 's'));
  TCountingStream s;
  TTextWriter onStack(&s, stack, static_cast<int>(sizeof stack));
  EXPECT_EQ(onStack.BufferSize(), kTextWriterStackBufferSize);
  // Three times the stack buffer does not fit, so the writer gets a buffer of its own and the flag
  // for a caller's buffer stays off.
  auto big = TTextWriter::CreateOwnedStream(stack, 3 * kTextWriterStackBufferSize);
  EXPECT_EQ(big->BufferSize(), 3 * kTextWriterStackBufferSize);
  EXPECT_EQ(big->CustomOptions() & twoBufferIsExternal, 0);
}

TEST(FlushFinal, KeepsTheBufferSize) {
  TCountingStream s;
  TTextWriter W(&s, 256);
  // Called before anything is written, this turns growth off: the 100000 bytes that follow would
  // otherwise double the 256 several times, as in BufferGrowsWithTheAmountWritten.
  W.FlushFinal();
  for (int i = 0; i < 100; ++i) W.Add(std::string(1000, 'x'), twNone);
  EXPECT_EQ(W.BufferSize(), 256);
}

TEST(SetText, FromEveryKindOfStream) {
  // An owned string stream: the text is moved out, and the writer starts again.
  auto W = TTextWriter::CreateOwnedStream(256);
  W->Add(std::string(1000, 'a'), twNone);
  EXPECT_EQ(W->Text(), std::string(1000, 'a'));
  W->Add("b", twNone);
  EXPECT_EQ(W->Text(), "b");

  // A stream that already held text: only what the writer wrote.
  TRawByteStringStream str("prefix:");
  // Puts the writer's start behind the seven bytes of the prefix, so that it appends; Text() then
  // returns what lies from that start on.
  str.Seek(0, soEnd);
  TTextWriter onString(&str, 256);
  onString.Add(123);
  EXPECT_EQ(onString.Text(), "123");
  EXPECT_EQ(str.DataString(), "prefix:123");

  THeapMemoryStream mem;
  mem.Write("xy", 2);
  TTextWriter onMemory(&mem, 256);
  onMemory.Add("[1]", twNone);
  EXPECT_EQ(onMemory.Text(), "[1]");

  // Reformatted on the way out.
  auto R = TTextWriter::CreateOwnedStream();
  R->Add("{\"a\":[1,2],\"b\":{}}", twNone);
  RawUTF8 text;
  R->SetText(text, jsonHumanReadable);
  EXPECT_EQ(text, "{\r\n\t\"a\": [\r\n\t\t1,\r\n\t\t2\r\n\t],\r\n\t\"b\": {}\r\n}");
}

TEST(CancelAll, ForgetsFlushedAndBufferedText) {
  auto W = TTextWriter::CreateOwnedStream(256);
  // Much more than 256 bytes, so part of it already lies in the stream when CancelAll comes;
  // dropping the buffer alone would leave those bytes before "ok".
  W->Add(std::string(2000, 'a'), twNone);
  W->CancelAll();
  W->Add("ok", twNone);
  EXPECT_EQ(W->Text(), "ok");
}

TEST(AddText, KindsAndCodePages) {
  EXPECT_EQ(written([](TTextWriter& W) { W.Add("a\r\nb\tc", twOnSameLine); }), "a  b c");
  EXPECT_EQ(written([](TTextWriter& W) { W.AddNoJSONEscape("\"raw\""); }), "\"raw\"");
  // Windows-1252: the euro sign is byte 0x80.
  EXPECT_EQ(written([](TTextWriter& W) { W.AddAnsiString("\x80\xE9\"", twJSONEscape); }), "\xE2\x82\xAC\xC3\xA9\\\"");
  EXPECT_EQ(written([](TTextWriter& W) { W.AddAnyAnsiString("\xE9", twNone, 65001); }), "\xE9");
  // Code page 1200 is UTF-16, low byte first: the four bytes are the units 0x0041 and 0x00E9. The
  // length is given because two of the bytes are zero.
  EXPECT_EQ(written([](TTextWriter& W) { W.AddAnyAnsiString(std::string("A\0\xE9\0", 4), twNone, 1200); }), "A\xC3\xA9");
  EXPECT_EQ(written([](TTextWriter& W) { W.AddAnyAnsiString("\xC0", twNone, 1251); }), "\xD0\x90");
  EXPECT_EQ(written([](TTextWriter& W) { W.AddAnyAnsiString("\x82\xA0", twNone, 932); }), "\xE3\x81\x82");
  EXPECT_EQ(written([](TTextWriter& W) { W.AddTrimLeftLowerCase("sllInfo"); }), "Info");
  EXPECT_EQ(written([](TTextWriter& W) { W.AddTrimLeftLowerCase("lower"); }), "lower");
  // Empty raw JSON turns into null, as an empty value would break the array or object around it.
  EXPECT_EQ(written([](TTextWriter& W) { W.AddRawJSON(""); }), "null");
}

// Issue 44: field names went out unescaped.
TEST(AddProp, NamesEscapedOrBare) {
  EXPECT_EQ(written([](TTextWriter& W) { W.AddFieldName("a\"b\\c"); }), "\"a\\\"b\\\\c\":");
  EXPECT_EQ(written([](TTextWriter& W) { W.AddFieldName(""); }), "\"\":");
  // Under twoForceJSONExtended a name like name_1 goes out bare, while the space in "two words"
  // forces the quotes back.
  auto ext = [](std::string_view name) {
    return written([&](TTextWriter& W) {
      W.SetCustomOptions(twoForceJSONExtended);
      W.AddFieldName(name);
    });
  };
  EXPECT_EQ(ext("name_1"), "name_1:");
  EXPECT_EQ(ext("two words"), "\"two words\":");
}

TEST(AddHex, OrdersAndCases) {
  const uint8_t bin[] = {0x01, 0xAB, 0x00, 0x00};
  EXPECT_EQ(written([&](TTextWriter& W) { W.AddBinToHex(bin, 4); }), "01AB0000");
  // The Display forms take the bytes from last to first, so a little-endian number reads normally:
  // 01 AB 00 00 is 0x0000AB01. MinChars then drops the leading zero bytes, while AddPointer keeps
  // one byte for 0.
  EXPECT_EQ(written([&](TTextWriter& W) { W.AddBinToHexDisplayLower(bin, 4); }), "0000ab01");
  EXPECT_EQ(written([&](TTextWriter& W) { W.AddBinToHexDisplayQuoted(bin, 2); }), "\"ab01\"");
  EXPECT_EQ(written([&](TTextWriter& W) { W.AddBinToHexDisplayMinChars(bin, 4); }), "ab01");
  EXPECT_EQ(written([&](TTextWriter& W) { W.AddPointer(0); }), "00");
  EXPECT_EQ(written([&](TTextWriter& W) { W.AddByteToHex(0xE5); }), "E5");
  const TGUID g{0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
  EXPECT_EQ(written([&](TTextWriter& W) { W.Add(g); }), "12345678-9ABC-DEF0-0102-030405060708");
}

TEST(WrBase64, MagicPaddingAndLongInput) {
  EXPECT_EQ(written([](TTextWriter& W) { W.WrBase64("", 0, true); }), "null");
  // With true the text gets quotes and the three-byte marker U+FFF0 in front; with false the bare
  // Base64 goes out. One input byte ends in ==, two end in =, three need no padding.
  EXPECT_EQ(written([](TTextWriter& W) { W.WrBase64("a", 1, true); }), "\"\xEF\xBF\xB0YQ==\"");
  EXPECT_EQ(written([](TTextWriter& W) { W.WrBase64("ab", 2, false); }), "YWI=");
  EXPECT_EQ(written([](TTextWriter& W) { W.WrBase64("abc", 3, false); }), "YWJj");
  // Longer than the buffer: encoded in chunks that decode back whole.
  std::string data;
  for (int i = 0; i < 10000; ++i) data += static_cast<char>(i * 31);
  // 10000 bytes give 13336 characters, far beyond 256. Every chunk but the last has to hold a
  // multiple of three bytes, or padding would land in the middle of the text.
  const RawUTF8 text = written([&](TTextWriter& W) { W.WrBase64(data.data(), data.size(), false); }, 256);
  RawByteString back;
  ASSERT_TRUE(Base64ToBinSafe(text.data(), static_cast<ptrdiff_t>(text.size()), back));
  EXPECT_EQ(back, data);
}

TEST(AddFormat, ArgumentsInTheirKind) {
  const std::string quote = "say \"hi\"";
  // Each % takes the next argument in order. Text is escaped but gets no quotes of its own, so
  // they stand in the format; 12 and true go out as JSON literals.
  EXPECT_EQ(written([&](TTextWriter& W) { W.Add("{\"%\":%,\"b\":%}", {quote, 12, true}, twJSONEscape); }),
            "{\"say \\\"hi\\\"\":12,\"b\":true}");
  EXPECT_EQ(written([](TTextWriter& W) { W.Add("%", {5}); }), "5");
  // Out of arguments: that "%" is dropped, the rest stands.
  EXPECT_EQ(written([](TTextWriter& W) { W.Add("%-%-%", {1}); }), "1--%");
  EXPECT_EQ(written([](TTextWriter& W) { W.Add("%|%", {1.5, TCurr64{25000}}); }), "1.5|2.5");
}

TEST(AddVariant, EveryKind) {
  // i, s and inner are read through pointers when the ByRef cases are written, so they must live
  // as long as the table.
  int32_t i = 7;
  RawUTF8 s = "r\"ef";
  TVariant inner(int64_t(-9));
  // Of is given just a type, so the value goes in through the matching field. 200 lies above 127,
  // so a signed reading would give -56.
  TVariant small = TVariant::Of(varByte);
  small.VByte = 200;
  const struct {
    const char* caption;
    TVariant value;
    TTextWriterKind kind;
    const char* text;
  } cases[] = {
      {"empty", TVariant(), twJSONEscape, "null"},
      {"null", TVariant::Null(), twJSONEscape, "null"},
      {"integer", TVariant(int32_t(-3)), twJSONEscape, "-3"},
      {"byte", small, twJSONEscape, "200"},
      {"unsigned 64", TVariant(uint64_t(18446744073709551615ull)), twJSONEscape, "18446744073709551615"},
      {"boolean", TVariant(true), twJSONEscape, "true"},
      {"double", TVariant(0.1 + 0.2), twJSONEscape, "0.30000000000000004"},
      {"currency", TVariant::Currency(15000), twJSONEscape, "1.5"},
      {"date", TVariant::Date(45000.5), twJSONEscape, "\"2023-03-15T12:00:00\""},
      {"string", TVariant("a\"b"), twJSONEscape, "\"a\\\"b\""},
      {"string as is", TVariant("a\"b"), twNone, "a\"b"},
      {"wide string", TVariant(WideString(u"\x00E9\xD800")), twJSONEscape, "\"\xC3\xA9\xEF\xBF\xBD\""},
      {"integer by reference", TVariant::ByRef(varInteger, &i), twJSONEscape, "7"},
      {"string by reference", TVariant::ByRef(varString, &s), twJSONEscape, "\"r\\\"ef\""},
      {"variant by reference", TVariant::ByRef(varVariant, &inner), twJSONEscape, "-9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(written([&](TTextWriter& W) { W.AddVariant(c.value, c.kind); }), c.text);
  }
  // 0x0D is a type the writer has no form for, so it raises and names it in decimal, 13.
  const TVariant odd = TVariant::Of(0x0D);
  EXPECT_EQ(raised([&] { written([&](TTextWriter& W) { W.AddVariant(odd); }); }), "TTextWriter.AddVariant VType=13");
}

TEST(AddVariant, CustomTypeThroughItsRegisteredWriter) {
  constexpr uint16_t kType = varFirstCustom + 40;
  TVariant v = TVariant::Of(kType);
  EXPECT_EQ(raised([&] { written([&](TTextWriter& W) { W.AddVariant(v); }); }),
            "TTextWriter.AddVariant VType=" + std::to_string(kType));
  RegisterTextWriterVariantJSON(kType, [](TTextWriter& W, const TVariant&, TTextWriterKind) { W.AddShort("{\"x\":1}"); });
  EXPECT_EQ(written([&](TTextWriter& W) { W.AddVariant(v); }), "{\"x\":1}");
  // The registry outlives this test, so the entry is taken out again; a null writer removes it and
  // the lookup answers null.
  RegisterTextWriterVariantJSON(kType, nullptr);
  EXPECT_EQ(TextWriterVariantJSON(kType), nullptr);
}

// Issue 44: an exception's message went out unescaped.
TEST(WriteObject, ExceptionsListsAndNull) {
  const EKesException e("bad \"value\"\n");
  EXPECT_EQ(written([&](TTextWriter& W) { W.WriteObject(&e); }), "{\"EKesException\":\"bad \\\"value\\\"\\n\"}");
  EXPECT_EQ(written([](TTextWriter& W) { W.WriteObject(nullptr); }), "null");
  TRawUTF8List list;
  list.Add("one");
  list.Add("t\"wo");
  EXPECT_EQ(written([&](TTextWriter& W) { W.WriteObject(&list); }), "[\"one\",\"t\\\"wo\"]");
  EXPECT_EQ(written([&](TTextWriter& W) { W.WriteObject(&list, woHumanReadable); }),
            "[\r\n\t\"one\",\r\n\t\"t\\\"wo\"\r\n]");
  TKesObjectList objs;
  objs.Add(new EKesException("x"));
  objs.Add(new TRawUTF8List());
  EXPECT_EQ(written([&](TTextWriter& W) { W.WriteObject(&objs); }), "[{\"EKesException\":\"x\"},[]]");
  const TKesObject plain;
  EXPECT_EQ(written([&](TTextWriter& W) { W.WriteObject(&plain); }), "{\"ClassName\":\"TKesObject\"}");
  // The event is asked first.
  EXPECT_EQ(written([&](TTextWriter& W) {
              // Returning true tells WriteObject that the object has been written, so the default
              // text for plain does not follow.
              W.SetOnWriteObject([](TTextWriter& S, const TKesObject*, TTextWriterWriteObjectOptions) {
                S.AddShort("\"mine\"");
                return true;
              });
              W.WriteObject(&plain);
            }),
            "\"mine\"");
}

TEST(AddDynArrayJSON, KnownKindsAndUnsupported) {
  std::vector<int32_t> ints{1, -2, 3};
  std::vector<RawUTF8> texts{"a", "b\"c"};
  std::vector<double> doubles{0.5, std::nan("")};
  TDynArray a1(ints), a2(texts), a3(doubles);
  EXPECT_EQ(written([&](TTextWriter& W) { W.AddDynArrayJSON(a1); }), "[1,-2,3]");
  EXPECT_EQ(written([&](TTextWriter& W) { W.AddDynArrayJSON(a2); }), "[\"a\",\"b\\\"c\"]");
  EXPECT_EQ(written([&](TTextWriter& W) { W.AddDynArrayJSON(a3); }), "[0.5,\"NaN\"]");
  // A count variable bounds the items written.
  int32_t count = 0;
  std::vector<int32_t> spare;
  TDynArray counted(spare, &count);
  const int32_t v = 5;
  counted.Add(&v);
  EXPECT_EQ(written([&](TTextWriter& W) { W.AddDynArrayJSON(counted); }), "[5]");

  struct Odd {
    char c[3];
  };
  std::vector<Odd> odd(2);
  TDynArray a5(odd);
  EXPECT_EQ(raised([&] { written([&](TTextWriter& W) { W.AddDynArrayJSON(a5); }); }), "AddDynArrayJSON unsupported djNone");

  // The refusal rests on the type, not the value: an empty pointer raises as well.
  const std::shared_ptr<TKesObject> ref;
  EXPECT_EQ(raised([&] { written([&](TTextWriter& W) { W.AddTypedJSON(&ref, TypeInfoOf<std::shared_ptr<TKesObject>>()); }); }),
            "AddDynArrayJSON unsupported tkInterface");

  // From the type description: each item by its own description.
  std::vector<RawUTF8> typed{"x", "y"};
  EXPECT_EQ(written([&](TTextWriter& W) { W.AddDynArrayJSON(TypeInfoOf<std::vector<RawUTF8>>(), &typed); }),
            "[\"x\",\"y\"]");
}

TEST(AddDynArrayJSON, RegisteredSerializersComeFirst) {
  std::vector<int32_t> ints{1, 2};
  TDynArray arr(ints);
  TextWriterCustomDynArrayJSON = [](TTextWriter& W, TDynArray& A) {
    W.AddShort("\"custom of ");
    W.Add(A.Count());
    W.Add('"');
    return true;
  };
  EXPECT_EQ(written([&](TTextWriter& W) { W.AddDynArrayJSON(arr); }), "\"custom of 2\"");
  // The hook is a global, so it has to be cleared, or later array tests in this run would get its
  // text.
  TextWriterCustomDynArrayJSON = nullptr;

  TextWriterCustomTypedJSON = [](TTextWriter& W, const void*, const TTypeInfo* T) {
    // False hands the type back to the built-in path, which writes the brackets and the comma
    // around the two items supplied here.
    if (T != TypeInfoOf<TGUID>()) return false;
    W.AddShort("\"guid\"");
    return true;
  };
  std::vector<TGUID> guids(2);
  EXPECT_EQ(written([&](TTextWriter& W) { W.AddTypedJSON(&guids, TypeInfoOf<std::vector<TGUID>>()); }),
            "[\"guid\",\"guid\"]");
  TextWriterCustomTypedJSON = nullptr;
  // Without one, a record goes out as its binary form.
  const RawUTF8 bin = written([&](TTextWriter& W) { W.AddTypedJSON(&guids[0], TypeInfoOf<TGUID>()); });
  EXPECT_EQ(bin.substr(0, 4), "\"\xEF\xBF\xB0");
}

namespace {
enum TLevel : uint8_t { sllNone, sllInfo, sllDebug };
}  // namespace
template <>
struct kes::TypeInfoTraits<TLevel> {
  // names[i] belongs to the value i, so the order must follow TLevel: sllDebug is 2 and finds the
  // third name.
  static constexpr std::string_view names[] = {"sllNone", "sllInfo", "sllDebug"};
  static constexpr TTypeInfo info = EnumTypeInfo<TLevel>("TLevel", names);
};
namespace {
struct TLevels {
  uint8_t bits;
};
}  // namespace
template <>
struct kes::TypeInfoTraits<TLevels> {
  static constexpr TTypeInfo info = SetTypeInfo<TLevels, TLevel>("TLevels");
};

TEST(AddTypedJSON, SimpleKindsEnumerationsAndSets) {
  const int16_t s16 = -5;
  const uint32_t u32 = 4000000000u;
  const float f = 0.25f;
  const RawUTF8 text = "q\"";
  const std::array<int32_t, 3> arr{1, 2, 3};
  const bool yes = true;
  const TLevel lvl = sllDebug;
  // Bits 0 and 2 are set: sllNone and sllDebug. Without options the set goes out as the number 5
  // and lvl as 2.
  const TLevels set{0b101};
  const TLevels full{0b111};
  EXPECT_EQ(written([&](TTextWriter& W) {
              W.AddTypedJSON(&s16, TypeInfoOf<int16_t>());
              W.Add(',');
              W.AddTypedJSON(&u32, TypeInfoOf<uint32_t>());
              W.Add(',');
              W.AddTypedJSON(&f, TypeInfoOf<float>());
              W.Add(',');
              W.AddTypedJSON(&text, TypeInfoOf<RawUTF8>());
              W.Add(',');
              W.AddTypedJSON(&arr, TypeInfoOf<std::array<int32_t, 3>>());
              W.Add(',');
              W.AddTypedJSON(&yes, TypeInfoOf<bool>());
              W.Add(',');
              W.AddTypedJSON(&lvl, TypeInfoOf<TLevel>());
              W.Add(',');
              W.AddTypedJSON(&set, TypeInfoOf<TLevels>());
            }),
            "-5,4000000000,0.25,\"q\\\"\",[1,2,3],true,2,5");
  EXPECT_EQ(written([&](TTextWriter& W) {
              // Now by name: trimming cuts "sll", and the full set, 0b111, shrinks to a star.
              W.SetCustomOptions(twoEnumSetsAsTextInRecord | twoTrimLeftEnumSets | twoFullSetsAsStar);
              W.AddTypedJSON(&lvl, TypeInfoOf<TLevel>());
              W.AddTypedJSON(&set, TypeInfoOf<TLevels>());
              W.AddTypedJSON(&full, TypeInfoOf<TLevels>());
              // This replaces the options above, so the names come out untrimmed again, each with
              // true or false for its bit.
              W.SetCustomOptions(twoEnumSetsAsBooleanInRecord);
              W.AddTypedJSON(&set, TypeInfoOf<TLevels>());
            }),
            "\"Debug\"[\"None\",\"Debug\"][\"*\"]{\"sllNone\":true,\"sllInfo\":false,\"sllDebug\":true}");
}

TEST(AddJSONReformat, FormatsAndMalformedText) {
  // The reader also takes a name in single quotes, a bare name and = for the colon. The output has
  // double quotes and colons; the unquoted styles drop the quotes, except where a name holds a
  // space.
  const char* json = " { \"a\" : [ 1 , \"x\\\"y\" ] , 'b c' : {\"d\":null} , e = true } ";
  // A single-quoted name ends at the next quote; what it holds is escaped.
  EXPECT_EQ(written([](TTextWriter& W) { W.AddJSONReformat("{'a\\b\"':1}", jsonCompact); }), "{\"a\\\\b\\\"\":1}");
  auto reformat = [&](const char* text, TTextWriterJSONFormat f) {
    // ok leaves the lambda by reference, since written returns just the text; a failed call gets a
    // prefix whose first eight characters the cases below compare.
    bool ok = false;
    RawUTF8 out = written([&](TTextWriter& W) { ok = W.AddJSONReformat(text, f); });
    return ok ? out : "(failed) " + out;
  };
  EXPECT_EQ(reformat(json, jsonCompact), "{\"a\":[1,\"x\\\"y\"],\"b c\":{\"d\":null},\"e\":true}");
  EXPECT_EQ(reformat(json, jsonUnquotedPropNameCompact), "{a:[1,\"x\\\"y\"],\"b c\":{d:null},e:true}");
  EXPECT_EQ(reformat(json, jsonHumanReadable),
            "{\r\n\t\"a\": [\r\n\t\t1,\r\n\t\t\"x\\\"y\"\r\n\t],\r\n\t\"b c\": {\r\n\t\t\"d\": null\r\n\t},"
            "\r\n\t\"e\": true\r\n}");
  EXPECT_EQ(reformat("{a:[]}", jsonUnquotedPropName), "{\r\n\ta: []\r\n}");
  for (const char* bad : {"[1,2", "{\"a\" 1}", "{\"a\":1,}", "[\"open]", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(reformat(bad, jsonCompact).substr(0, 8), "(failed)");
  }
  // Nesting is bounded: deep text fails instead of exhausting the stack.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_EQ(reformat(deep.c_str(), jsonCompact).substr(0, 8), "(failed)");
  // The limit itself is still accepted: exactly kJsonMaxDepth levels come through unchanged, as
  // bare nested brackets are already compact.
  const std::string fits = std::string(kJsonMaxDepth, '[') + std::string(kJsonMaxDepth, ']');
  EXPECT_EQ(reformat(fits.c_str(), jsonCompact), fits);
}

TEST(TTextWriterWithEcho, ListenersSeeEveryLine) {
  auto W = TTextWriterWithEcho::CreateOwnedStream(256);
  std::vector<std::string> lines;
  // The listener gets each line without its line ending, so the later change to CRLF shows in the
  // text and not in lines.
  W->EchoAdd([&](TTextWriter&, const RawUTF8& line) {
    lines.push_back(line);
    return true;
  });
  W->AddShort("first");
  W->AddEndOfLine();
  const std::string longLine(1000, 'z');  // flushed in the middle of the line
  W->Add(longLine, twNone);
  W->AddEndOfLine();
  W->SetCustomOptions(W->CustomOptions() | twoEndOfLineCRLF);
  W->AddShort("third");
  W->AddEndOfLine();
  EXPECT_EQ(lines, (std::vector<std::string>{"first", longLine, "third"}));
  EXPECT_EQ(W->Text(), "first\n" + longLine + "\nthird\r\n");
}

TEST(TTextWriter, OnFlushSeesEveryBlock) {
  TCountingStream s;
  TTextWriter W(&s, 256);
  std::string seen;
  // The block's length comes from n, so t need not end in a zero byte; the blocks arrive in order,
  // so joined together they are the text.
  W.SetOnFlushToStream([&](const char* t, ptrdiff_t n) { seen.append(t, static_cast<size_t>(n)); });
  const std::string text(3000, 'k');
  W.Add(text, twNone);
  W.FlushFinal();
  EXPECT_EQ(seen, text);
}

// ---------------------------------------------------------------------------------------------
// Second opinion: Python's json module and jq read every text the writer makes.

namespace {

std::string hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  // unsigned char matters: a plain char can be negative above 0x7F, and c >> 4 would then index
  // before digits.
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Lines for json_check.py: "<kind> <hex of JSON> <hex of what it must hold>"; neither may be
// empty.
class TJsonCheck {
 public:
  void Add(const char* kind, const std::string& json, const std::string& arg) {
    // Hex keeps spaces and line breaks of the data out of the line format, where they separate
    // fields and records.
    fLines += std::string(kind) + ' ' + hex(json) + ' ' + hex(arg) + '\n';
    ++fCount;
  }
  int Count() const { return fCount; }
  std::string Run(const std::string& name) const {
    const std::string path = ::testing::TempDir() + "kes_json_" + name + ".txt";
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // script opens it.
    std::ofstream(path) << fLines;
    return testsupport::run_command("/usr/bin/python3 " KES_SOURCE_DIR "/tests/textlib/json_check.py " + path);
  }

 private:
  std::string fLines;
  int fCount = 0;
};

struct TRandom {
  // Must not be 0: the shifts would then give 0 forever. A fixed start makes a failing case repeat
  // on the next run.
  uint64_t s = 0x2545F4914F6CDD1Dull;
  uint64_t Next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }
};

// A random text: bytes of every value and characters of one to four bytes.
std::string RandomText(TRandom& r) {
  std::string t;
  const uint32_t n = r.Below(40);
  for (uint32_t i = 0; i < n; ++i) {
    switch (r.Below(4)) {
      case 0: t += static_cast<char>(r.Below(256)); break;
      case 1: t += static_cast<char>(r.Below(128)); break;
      case 2: t += "\xC3\xA9\xE2\x82\xAC"; break;
      default: {
        // A code point from U+10000 to U+10FFFF, split into 3, 6, 6 and 6 bits by hand: 0x1F600
        // becomes F0 9F 98 80.
        const uint32_t cp = 0x10000 + r.Below(0x100000);
        t += static_cast<char>(0xF0 | (cp >> 18));
        t += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        t += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        t += static_cast<char>(0x80 | (cp & 0x3F));
      }
    }
  }
  return t;
}

double RandomDouble(TRandom& r) {
  for (;;) {
    // Any 64 bits form some double, so tiny and huge values turn up alike; the bit patterns of NaN
    // and infinity, 1 in 2048, are drawn again.
    const uint64_t bits = r.Next();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    if (std::isfinite(d)) return d;
  }
}

std::string DoubleBytes(double d) { return std::string(reinterpret_cast<const char*>(&d), sizeof d); }

// A Python expression of a text's value and of a double's.
std::string PyText(const std::string& t) { return "b('" + hex(t) + "').decode('utf-8','replace')"; }
// '<d' reads the bytes as little-endian, while DoubleBytes gives them in the machine's own order,
// so the two agree on a little-endian machine.
std::string PyDouble(double d) { return "struct.unpack('<d',b('" + hex(DoubleBytes(d)) + "'))[0]"; }

// Writes a random nested value with W and its Python expression into py.
void RandomTree(TRandom& r, TTextWriter& W, std::string& py, int depth) {
  // From depth 6 on the pick is 2, 3 or 4, the plain values, so the recursion ends; before that,
  // two picks in five open an array or object.
  const uint32_t pick = depth >= 6 ? 2 + r.Below(3) : r.Below(5);
  switch (pick) {
    case 0: {
      W.Add('[');
      py += '[';
      const uint32_t n = r.Below(5);
      for (uint32_t i = 0; i < n; ++i) {
        if (i > 0) {
          W.Add(',');
          py += ',';
        }
        RandomTree(r, W, py, depth + 1);
      }
      W.Add(']');
      py += ']';
      break;
    }
    case 1: {
      W.Add('{');
      py += '{';
      const uint32_t n = r.Below(5);
      for (uint32_t i = 0; i < n; ++i) {
        if (i > 0) {
          W.Add(',');
          py += ',';
        }
        // Distinct names: a number prefix keeps random names apart.
        const std::string name = std::to_string(i) + RandomText(r);
        W.AddFieldName(name);
        py += PyText(name) + ':';
        RandomTree(r, W, py, depth + 1);
      }
      W.Add('}');
      py += '}';
      break;
    }
    case 2: {
      const std::string t = RandomText(r);
      W.Add('"');
      W.Add(t, twJSONEscape);
      W.Add('"');
      py += PyText(t);
      break;
    }
    case 3: {
      const double d = RandomDouble(r);
      W.AddDouble(d);
      py += PyDouble(d);
      break;
    }
    default: {
      const int64_t v = static_cast<int64_t>(r.Next());
      W.Add(v);
      py += std::to_string(v);
    }
  }
}

}  // namespace

TEST(TextWriterOutput, ReadByPythonAndJq) {
  // command -v prints where the program is, or nothing if it is not found, so empty output means
  // skip.
  if (testsupport::run_command("command -v jq").empty() || testsupport::run_command("command -v /usr/bin/python3").empty())
    GTEST_SKIP() << "jq or /usr/bin/python3 is not installed (scripts/install-deps.sh installs them)";
  TJsonCheck check;
  auto quoted = [](const std::string& t) {
    return written([&](TTextWriter& W) {
      W.Add('"');
      W.Add(t, twJSONEscape);
      W.Add('"');
    });
  };
  // Every byte alone, then random texts of all bytes and of characters beyond the BMP.
  for (int b = 0; b < 256; ++b) check.Add("str", quoted(std::string(1, static_cast<char>(b))), std::string(1, static_cast<char>(b)));
  TRandom r;
  for (int i = 0; i < 400; ++i) {
    const std::string t = RandomText(r);
    // An empty text would leave the third field of its line empty, which the format does not
    // allow.
    if (!t.empty()) check.Add("str", quoted(t), t);
  }
  // UTF-16 with surrogates paired and alone.
  for (int i = 0; i < 200; ++i) {
    std::u16string w;
    for (uint32_t n = 1 + r.Below(20); n > 0; --n) {
      const uint32_t pick = r.Below(4);
      // A quarter of the picks come from D800 to DFFF, so lone halves and pairs can both occur; a
      // quarter are ASCII and the rest any unit.
      w += static_cast<char16_t>(pick == 0 ? 0xD800 + r.Below(0x800) : pick == 1 ? r.Below(0x80) : r.Below(0x10000));
    }
    const RawUTF8 json = written([&](TTextWriter& W) {
      W.Add('"');
      W.AddJSONEscapeW(w.data(), static_cast<ptrdiff_t>(w.size()));
      W.Add('"');
    });
    check.Add("wstr", json, std::string(reinterpret_cast<const char*>(w.data()), w.size() * 2));
  }
  // Doubles, both notations, and the special values as their strings.
  const double special[] = {0.0, -0.0, 0.1 + 0.2, 5e-324, std::numeric_limits<double>::max(), -1e-300, 1e22, 123456789.0};
  std::vector<double> doubles(std::begin(special), std::end(special));
  for (int i = 0; i < 2000; ++i) doubles.push_back(RandomDouble(r));
  for (size_t i = 0; i < doubles.size(); ++i) {
    const double d = doubles[i];
    check.Add("num", written([&](TTextWriter& W) { W.AddDouble(d, i % 5 == 0); }), DoubleBytes(d));
  }
  check.Add("str", written([](TTextWriter& W) { W.AddDouble(std::nan("")); }), "NaN");
  check.Add("str", written([](TTextWriter& W) { W.AddDouble(-std::numeric_limits<double>::infinity()); }), "-Infinity");
  // Nested structures, and each again through the JSON formats of AddJSONReformat.
  for (int i = 0; i < 60; ++i) {
    std::string py;
    // RandomTree fills py while written runs, so this line must come before py is handed to check.
    const RawUTF8 json = written([&](TTextWriter& W) { RandomTree(r, W, py, 0); });
    check.Add("tree", json, py);
    for (TTextWriterJSONFormat f : {jsonCompact, jsonHumanReadable}) {
      // c_str() suits a text read up to its zero byte: zero bytes in names and strings went out as
      // escapes, so none can cut json short.
      const RawUTF8 again = written([&](TTextWriter& W) { EXPECT_TRUE(W.AddJSONReformat(json.c_str(), f)); });
      check.Add("same", again, json);
    }
  }
  // Objects and arrays of the library.
  const EKesException e("bad \"\xFF\" value\t");
  check.Add("tree", written([&](TTextWriter& W) { W.WriteObject(&e); }),
            "{'EKesException':" + PyText("bad \"\xFF\" value\t") + "}");
  std::vector<RawUTF8> texts{"a\x01", "\xF0\x9F\x98\x80", ""};
  TDynArray arr(texts);
  check.Add("tree", written([&](TTextWriter& W) { W.AddDynArrayJSON(arr); }),
            "[" + PyText(texts[0]) + "," + PyText(texts[1]) + ",'']");

  // The script has to report as many lines as were added, so a line it skipped would fail the test
  // as well.
  EXPECT_EQ(check.Run("writer"), "ok " + std::to_string(check.Count()) + "\n");
}
