// Integers, floats, currency and hexadecimal as text; SameValue; FormatUTF8.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "textlib/KesCommons.h"

using namespace kes;

TEST(StrInt32, WritesBackwardsAndReturnsTheFirstCharacter) {
  // The smallest value is written as -2147483647 - 1 because the literal 2147483648 does not fit
  // an int. Its magnitude has no positive int32_t either, so a writer that simply negates its
  // input would overflow on this row.
  struct Case { int32_t v; const char* text; } cases[] = {
      {-5, "-5"}, {7, "7"}, {0, "0"}, {10, "10"}, {99, "99"}, {100, "100"}, {-1000, "-1000"},
      {2147483647, "2147483647"}, {-2147483647 - 1, "-2147483648"}};
  for (auto c : cases) {
    char buf[24];
    char* end = buf + sizeof buf;
    // The digits are laid down from the end towards the front, so the text runs from the returned
    // pointer up to end. No terminator is relied on, which is why the string is built from two
    // pointers.
    char* p = StrInt32(end, c.v);
    EXPECT_EQ(c.text, std::string(p, end)) << c.v;
    EXPECT_EQ(c.text, Int32ToUtf8(c.v));
  }
  char buf[24];
  char* end = buf + sizeof buf;
  // This is the longest case, with 20 digits in a 24-byte buffer. The next one, 2 to the power 32,
  // is the first value that no longer fits 32 bits.
  EXPECT_EQ("18446744073709551615", std::string(StrUInt64(end, ~0ull), end));
  EXPECT_EQ("4294967296", std::string(StrUInt64(end, 4294967296ull), end));
  EXPECT_EQ("100000000000", std::string(StrUInt64(end, 100000000000ull), end));
}

TEST(Int32ToUtf8, ReusesTheResultVariable) {
  // The variable starts longer than any result, so leftover characters would show if a writer
  // overwrote the text without setting its length.
  RawUTF8 r = "a much longer text than any number";
  Int32ToUtf8(-42, r);
  EXPECT_EQ("-42", r);
  UInt32ToUtf8(999, r);
  EXPECT_EQ("999", r);
  UInt32ToUtf8(4294967295u, r);
  EXPECT_EQ("4294967295", r);
  UInt64ToUtf8(12345678901234ull, r);
  EXPECT_EQ("12345678901234", r);
  EXPECT_EQ("-7", IntToString(-7));
}

// Amounts are whole numbers of ten-thousandths. The decimals are dropped when all four are zero,
// cut to two when the last two are zero, and otherwise kept: 120000 gives "12", 125000 gives
// "12.50" and 121230 gives "12.1230".
TEST(Curr64ToStr, DecimalsShortened) {
  struct Case { int64_t v; const char* text; } cases[] = {
      {120000, "12"}, {125000, "12.50"}, {121230, "12.1230"}, {-5, "-0.0005"}, {0, "0"},
      {5, "0.0005"}, {-31400, "-3.14"}, {9999, "0.9999"}, {10000, "1"},
      {std::numeric_limits<int64_t>::min(), "-922337203685477.5808"}};
  for (auto c : cases) {
    EXPECT_EQ(c.text, Curr64ToStr(c.v)) << c.v;
    char buf[32];
    // Curr64ToPChar returns the number of characters written, and the text is taken by that length
    // rather than up to a terminator.
    EXPECT_EQ(std::string(c.text), std::string(buf, static_cast<size_t>(Curr64ToPChar(c.v, buf))));
  }
  char buf[32];
  char* end = buf + sizeof buf;
  // StrCurr64 fills the buffer backwards like StrInt32 and does not shorten: 125000 keeps all four
  // decimals here.
  EXPECT_EQ("12.5000", std::string(StrCurr64(end, 125000), end));
}

TEST(StrToCurr64, ParsesUpToFourDecimals) {
  // Decimals after the fourth are cut, not rounded: -12.34567 gives -123456, where rounding would
  // give -123457. Spaces may stand before and after the sign, and reading stops at the first other
  // character, so "7.25 mm" is 72500 and "x12" is 0.
  struct Case { const char* text; int64_t v; } cases[] = {
      {"  -12.34567", -123456}, {"12", 120000}, {"12.", 120000}, {".5", 5000}, {"+ 3.1", 31000},
      {"x12", 0}, {"", 0}, {"7.25 mm", 72500},
      // The smallest amount: its magnitude does not fit a positive value (issue 9).
      {"-922337203685477.5808", std::numeric_limits<int64_t>::min()}};
  for (auto c : cases) EXPECT_EQ(c.v, StrToCurr64(c.text)) << c.text;
  EXPECT_EQ(0, StrToCurr64(nullptr));
  bool nodec = false;
  // When the caller passes the flag, a text without a decimal point comes back unscaled: "42"
  // gives 42 and true, not 420000. The flag is also cleared when there is a point, so one variable
  // can serve several calls.
  EXPECT_EQ(42, StrToCurr64("42", &nodec));
  EXPECT_TRUE(nodec);
  EXPECT_EQ(425000, StrToCurr64("42.5", &nodec));
  EXPECT_FALSE(nodec);
}

TEST(SameValue, ToleranceAndNotANumber) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A tolerance of 0 selects a default that grows with the values: 1e7 is ignored beside 1e20,
  // while near zero 1e-13 is ignored and 1e-11 is not. Subtracting equal infinities gives NaN, so
  // a test on the difference alone would fail the last row.
  struct Case { const char* caption; double a, b, prec; bool same; } cases[] = {
      {"1 and 1+1e-13", 1.0, 1.0 + 1e-13, 0, true},
      {"1e20 and 1e20+1e7", 1e20, 1e20 + 1e7, 0, true},
      {"0 and 1e-11", 0, 1e-11, 0, false},
      {"0 and 1e-13", 0, 1e-13, 0, true},
      {"explicit tolerance", 1.0, 1.05, 0.1, true},
      {"outside explicit tolerance", 1.0, 1.2, 0.1, false},
      // A not-a-number value equals nothing.
      {"NaN and 1", nan, 1.0, 0, false},
      {"1 and NaN", 1.0, nan, 0, false},
      {"NaN and NaN", nan, nan, 0, false},
      {"equal infinities", INFINITY, INFINITY, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(c.same, SameValue(c.a, c.b, c.prec));
  }
}

TEST(DoubleToShort, GeneralFormat) {
  // At most 15 significant digits are written, so a third ends after fifteen 3s. The text stays
  // plain for 123456789012345 and 0.00001, and takes an exponent at 1E15, which would need 16
  // digits, and at 1.5E-7.
  struct Case { double v; const char* text; } cases[] = {
      {1.5, "1.5"}, {-0.25, "-0.25"}, {0.1, "0.1"}, {100, "100"}, {123456.789, "123456.789"},
      {1e20, "1E20"}, {1.5e-7, "1.5E-7"}, {0.00001, "0.00001"}, {1.0 / 3, "0.333333333333333"},
      {123456789012345.0, "123456789012345"}, {1e15, "1E15"}, {NAN, "NAN"}, {-INFINITY, "-INF"}};
  for (auto c : cases) {
    std::string s;
    DoubleToShort(s, c.v);
    EXPECT_EQ(c.text, s) << c.v;
  }
  RawUTF8 r;
  DoubleToStr(0.0, r);
  EXPECT_EQ("0", r);
}

TEST(FloatStringNoExp, TrimsAndRounds) {
  // The precision counts digits from the start of the text, a leading zero included, but not the
  // sign or the point. "-0.0004" at 3 therefore keeps 0.00 and becomes "0", losing its sign too. A
  // carry can lengthen the integer part, as "999.5" does in becoming "1000". A text with an
  // exponent comes back unchanged.
  struct Case { const char* in; int prec; const char* out; } cases[] = {
      {"1.500000000000000", 15, "1.5"},
      {"0.9996", 3, "1"},
      {"9.9996", 4, "10"},
      {"-0.000000000000000", 15, "0"},
      {"12.3466", 4, "12.35"},
      {"1.5E20", 15, "1.5E20"},
      // A first dropped 5 rounded nothing, the "-" counted as a digit and a text whose integer
      // part filled the precision was cut at the point unrounded (issue 13).
      {"12.3456", 4, "12.35"},
      {"10.000328063964950", 15, "10.000328063965"},
      {"-32743112677785.601562500000000", 15, "-32743112677785.6"},
      {"-327431126777856.7", 15, "-327431126777857"},
      {"999.5", 3, "1000"},
      {"-99.96", 3, "-100"},
      {"123456789.5", 3, "123456790"},  // digits before the point are never cut
      {"-0.0004", 3, "0"},
      {"7", 3, "7"},
  };
  for (auto c : cases) {
    std::string s = c.in;
    // The text is edited in place and the new length is returned, so only the first n characters
    // of s are the result.
    const int n = FloatStringNoExp(s, c.prec);
    EXPECT_EQ(c.out, s.substr(0, static_cast<size_t>(n))) << c.in;
  }
  std::string s;
  DoubleToShortNoExp(s, 1e20);
  EXPECT_EQ("100000000000000000000", s);
  DoubleToShortNoExp(s, 0.1);
  EXPECT_EQ("0.1", s);
  // Rounded once, from the value itself; the fixed text is never cut short (issue 13).
  DoubleToShortNoExp(s, 10.00032806396495);
  EXPECT_EQ("10.000328063965", s);
  DoubleToShortNoExp(s, -32743112677785.6);
  EXPECT_EQ("-32743112677785.6", s);
  // The sum is stored as 0.30000000000000004, and the difference lies beyond the fifteenth digit,
  // so it must vanish from the text.
  DoubleToShortNoExp(s, 0.1 + 0.2);
  EXPECT_EQ("0.3", s);
  DoubleToShortNoExp(s, -6.86e302);
  // The length is one sign plus 303 digits. The digits after the leading 686 and its zeros belong
  // to the exact value of the double, which is why they are not all zero, and reading the text
  // back must give the same double.
  ASSERT_EQ(s.size(), 304u);
  EXPECT_EQ("-686000000000000034828652", s.substr(0, 25));
  EXPECT_EQ(-6.86e302, std::strtod(s.c_str(), nullptr));
}

// Beyond the currency range the parser wrapped ("1000000000000000" gave a negative amount; issue
// 13): it saturates at the range's ends, never changing the sign.
TEST(StrToCurr64, SaturatesOutOfRange) {
  constexpr int64_t hi = INT64_MAX, lo = INT64_MIN;
  // The range is not symmetric: .5808 fits only with a minus sign. The digits of
  // 184467440737095516.16 without the point are 2 to the power 64, which would wrap to 0 in a
  // 64-bit accumulator, so a check on the final value alone would miss it.
  struct Case { const char* text; int64_t v; } cases[] = {
      {"922337203685477.5807", hi},
      {"922337203685477.5808", hi},
      {"-922337203685477.5808", lo},
      {"-922337203685477.5809", lo},
      {"1000000000000000", hi},
      {"-1000000000000000", lo},
      {"99999999999999999999999999.5", hi},
      {"-18446744073709551616", lo},
      {"184467440737095516.16", hi},
  };
  for (auto c : cases) EXPECT_EQ(c.v, StrToCurr64(c.text)) << c.text;
  bool nodec = false;
  // With the flag passed and no point in the text the value is unscaled, so the limit applies to
  // the integer itself: 9223372036854775808 is one too many, while 9223372036854775807 on a later
  // line just fits.
  EXPECT_EQ(hi, StrToCurr64("9223372036854775808", &nodec));
  EXPECT_TRUE(nodec);
  EXPECT_EQ(hi, StrToCurr64("9223372036854775807", &nodec));
  EXPECT_EQ(lo, StrToCurr64("-9223372036854775808", &nodec));
  EXPECT_EQ(lo, StrToCurr64("-99999999999999999999", &nodec));
}

TEST(DoubleToJSON, SpecialValues) {
  std::string tmp;
  EXPECT_EQ(JSON_NAN[fnNegInf], DoubleToJSON(tmp, -INFINITY, false));
  EXPECT_EQ(JSON_NAN[fnInf], DoubleToJSON(tmp, INFINITY, true));
  EXPECT_EQ(JSON_NAN[fnNan], DoubleToJSON(tmp, NAN, false));
  // Zero yields the same text as the fnNumber entry of the table that also holds the quoted names
  // for the infinities.
  EXPECT_EQ(JSON_NAN[fnNumber], DoubleToJSON(tmp, 0.0, false));
  EXPECT_EQ("\"-Infinity\"", JSON_NAN[fnNegInf]);
  EXPECT_EQ("2.5", DoubleToJSON(tmp, 2.5, false));
}

TEST(Hexadecimal, Writers) {
  EXPECT_EQ("00001a2b", CardinalToHexLower(0x1A2B));
  EXPECT_EQ("00001A2B", CardinalToHex(0x1A2B));
  EXPECT_EQ("DEADBEEF", CardinalToHexShort(0xDEADBEEF));
  const uint8_t bin[3] = {0x01, 0xAB, 0xF0};
  // Each byte gives two characters and there is no room for a terminator, so the results are read
  // by length.
  char hex[6];
  BinToHex(bin, hex, 3);
  EXPECT_EQ("01ABF0", std::string(hex, 6));
  // The display form starts from the last byte, which shows a little-endian number in reading
  // order: 01 AB F0 becomes F0AB01.
  BinToHexDisplay(bin, hex, 3);
  EXPECT_EQ("F0AB01", std::string(hex, 6));
  RawUTF8 r;
  BinToHexLower(bin, 3, r);
  EXPECT_EQ("01abf0", r);
  BinToHexDisplayLower(nullptr, hex, 3);  // nothing happens
  EXPECT_EQ(0x78563412u, bswap32(0x12345678u));
  TDiv100Rec d;
  Div100(12345, d);
  EXPECT_EQ(123u, d.D);
  EXPECT_EQ(45u, d.M);
}

namespace {
// An object argument is printed through this virtual ClassName, so the expected text is "TPlate"
// rather than the C++ name.
struct Plate : TKesObject {
  const char* ClassName() const override { return "TPlate"; }
};
}  // namespace

TEST(FormatUTF8, Patterns) {
  const std::string empty;
  const std::u16string wide = u"\u00E9t\u00E9";
  Plate plate;
  // Each percent takes the next argument, even one that prints nothing, such as an empty string, a
  // nil object or an unknown kind. Once the arguments run out, the next percent is dropped and
  // what follows is copied as it stands: "%=% %%" with 1 and 2 gives "1=2 %". With no arguments at
  // all the pattern is returned whole.
  struct Case { const char* caption; RawUTF8 got, want; } cases[] = {
      {"surplus percent dropped", FormatUTF8("%-%", {1}), "1-"},
      {"empty argument, surplus argument", FormatUTF8("a%b", {empty, 2}), "ab"},
      {"percent alone", FormatUTF8("%", {5}), "5"},
      {"no arguments", FormatUTF8("50%", {}), "50%"},
      {"rest verbatim", FormatUTF8("%=% %%", {1, 2}), "1=2 %"},
      {"kinds", FormatUTF8("% % % % % %", {true, 'c', 2.5, -7, 1234567890123ll, TCurr64{125000}}),
       "1 c 2.5 -7 1234567890123 12.50"},
      {"texts", FormatUTF8("%|%|%", {"pchar", std::string("ansi"), wide}), "pchar|ansi|\xC3\xA9t\xC3\xA9"},
      {"object and class", FormatUTF8("%.Create(%)", {static_cast<const TKesObject*>(&plate), TKesClass{"TFoo"}}),
       "TPlate.Create(TFoo)"},
      {"nil object", FormatUTF8("[%]", {static_cast<const TKesObject*>(nullptr)}), "[]"},
      {"pointer", FormatUTF8("%", {static_cast<const void*>(nullptr), 1}), "0000000000000000"},
      {"unknown kind", FormatUTF8("<%>", {TVarRec::OfKind(40, nullptr)}), "<>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(c.want, c.got);
  }
}

TEST(FormatUTF8, ThirtyOneArgumentsWorkThirtyTwoRaise) {
  std::vector<TVarRec> args;
  RawUTF8 pattern, want;
  for (int i = 0; i < 31; ++i) {
    args.emplace_back(i);
    pattern += "%,";
    want += std::to_string(i) + ",";
  }
  EXPECT_EQ(want, FormatUTF8(pattern, TVarRecs(args)));
  // This adds the 32nd argument. The limit named in the message is the first count refused, so 31
  // is the most that can be passed.
  args.emplace_back(31);
  pattern += "%";
  try {
    FormatUTF8(pattern, TVarRecs(args));
    FAIL();
  } catch (const EKesException& e) {
    EXPECT_STREQ("FormatUTF8: too many args (max=32)!", e.what());
  }
}

TEST(FormatString, ConvertsToTheSystemCodePage) {
  const std::vector<TVarRec> args = {TVarRec("\xE2\x82\xAC")};
  AnsiString s;
  // The euro sign takes three bytes in UTF-8 and one, 0x80, in the result. The later call has no
  // arguments but must convert the fixed text as well, turning the two bytes of the accented
  // letter into 0xE9.
  FormatString("% 5", TVarRecs(args), s);
  EXPECT_EQ("\x80 5", s);
  FormatString("caf\xC3\xA9", {}, s);
  EXPECT_EQ("caf\xE9", s);
}

TEST(EKesException, CreateUTF8) {
  const EKesException e = EKesException::CreateUTF8("bad % at %", {"kerf", 3});
  EXPECT_STREQ("bad kerf at 3", e.what());
  EXPECT_STREQ("EKesException", e.ClassName());
}

// Numbers written by the library keep "." under a comma-decimal locale.
TEST(DoubleToShort, IgnoresTheLocale) {
  // setlocale returns a pointer to storage that a later call may overwrite, so the name is copied
  // before the locale is changed.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr && std::setlocale(LC_NUMERIC, "sv_SE.UTF-8") == nullptr)
    GTEST_SKIP() << "no comma-decimal locale installed";
  std::string s, t;
  DoubleToShort(s, 2.5);
  DoubleToShortNoExp(t, 0.125);
  const RawUTF8 f = FormatUTF8("%", {1.75});
  // The locale belongs to the whole process, so it is put back as soon as the texts are made and
  // before they are checked.
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ("2.5", s);
  EXPECT_EQ("0.125", t);
  EXPECT_EQ("1.75", f);
}
