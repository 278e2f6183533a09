// Integer, unsigned, Boolean and floating-point readers of zero-terminated text.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>

#include "textlib/KesCommons.h"

using namespace kes;

TEST(GetInteger, ReadsSignedValuesAndSaturates) {
  // The two overloads differ on overflow. The plain one saturates, while the one with err keeps
  // the digits read before the one that did not fit: "2147483648" gives 214748364 and 1. Here err
  // is only a 0 or 1 flag, and any trailing character sets it, even a space.
  struct Case { const char* text; int32_t plain; int32_t withErr; int err; } cases[] = {
      {"  -12", -12, -12, 0},
      {"12abc", 12, 12, 1},
      {"abc", 0, 0, 1},
      {"-12x", -12, -12, 1},  // changed: the sign was dropped on error (12)
      {"- 12", -12, -12, 0},
      {"+7", 7, 7, 0},
      {"", 0, 0, 1},
      {"-", 0, 0, 1},
      {"2147483647", 2147483647, 2147483647, 0},
      {"-2147483648", INT32_MIN, INT32_MIN, 0},
      {"2147483648", INT32_MAX, 214748364, 1},   // changed: wrapped to the smallest Integer
      {"4294967296", INT32_MAX, 429496729, 1},   // changed: wrapped to 0
      {"-2147483649", INT32_MIN, -214748364, 1},
      {"99999999999999999999999", INT32_MAX, 999999999, 1},
      {"\t\r\n 5", 5, 5, 0},
      {"12 ", 12, 12, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.plain, GetInteger(c.text));
    // Starting at -1, a value the function never reports, shows up a path that leaves err
    // unwritten.
    int err = -1;
    EXPECT_EQ(c.withErr, GetInteger(c.text, err));
    EXPECT_EQ(c.err, err);
  }
  int err = 0;
  EXPECT_EQ(0, GetInteger(nullptr));
  EXPECT_EQ(0, GetInteger(nullptr, err));
  EXPECT_EQ(1, err);
}

TEST(GetCardinal, TakesNoSignAndSaturates) {
  // A sign is not skipped but stops the reading before any digit, so both "-5" and "+5" give 0.
  // There is no error output, so the caller cannot tell these from a real "0".
  struct Case { const char* text; uint32_t value; } cases[] = {
      {" 42", 42}, {"4294967295", 4294967295u}, {"4294967296", 4294967295u}, {"-5", 0}, {"+5", 0}, {"7x", 7}, {"", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.value, GetCardinal(c.text));
  }
  EXPECT_EQ(0u, GetCardinal(nullptr));
}

TEST(GetBoolean, KnowsOnlyTrueFalseOneAndZero) {
  // The whole text must match, whatever its case: "truex", "tru" and "10" are refused. A refused
  // text returns false as well, so only the valid flag tells it from a real "false".
  struct Case { const char* text; bool value; bool valid; } cases[] = {
      {"true", true, true}, {"TRUE", true, true}, {"1", true, true},
      {"false", false, true}, {"FaLsE", false, true}, {"0", false, true},
      // changed: these were True
      {"", false, false}, {"FALSEHOOD", false, false}, {"no", false, false}, {"2", false, false},
      {"truex", false, false}, {"10", false, false}, {"tru", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The flag starts as the opposite of what is expected, so the test fails if GetBoolean does
    // not write it.
    bool valid = !c.valid;
    EXPECT_EQ(c.value, GetBoolean(c.text, &valid));
    EXPECT_EQ(c.valid, valid);
  }
  bool valid = true;
  EXPECT_FALSE(GetBoolean(nullptr, &valid));
  EXPECT_FALSE(valid);
}

TEST(SetInt64, ReadsTheWholeRangeExactly) {
  // 429496729 is the largest 32-bit value that can still be multiplied by ten without passing
  // 4294967295, so it and its neighbour sit where a reader with a 32-bit stage would have to
  // change over. Spaces are accepted on both sides of the sign.
  struct Case { const char* text; int64_t value; } cases[] = {
      {"-9223372036854775808", INT64_MIN}, {"9223372036854775807", INT64_MAX},
      {"4294967296", 4294967296ll}, {"429496728", 429496728}, {"429496729", 429496729},
      {"9223372036854775808", INT64_MAX},    // changed: wrapped
      {"-9223372036854775809", INT64_MIN},   // changed: wrapped
      {" + 12", 12}, {"x", 0}, {"", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The starting 99 proves that the variable is written even when there is no number to read:
    // "x" and "" must leave 0.
    int64_t v = 99;
    SetInt64(c.text, v);
    EXPECT_EQ(c.value, v);
  }
}

TEST(SetQWord, ReadsUnsignedAndRefusesMinus) {
  // Unlike GetCardinal, this reader accepts a plus sign. A minus gives 0, not the wrapped value of
  // the negated number.
  struct Case { const char* text; uint64_t value; } cases[] = {
      {"18446744073709551615", UINT64_MAX}, {"18446744073709551616", UINT64_MAX}, {"+3", 3}, {"-3", 0}, {" 9x", 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    uint64_t v = 99;
    SetQWord(c.text, v);
    EXPECT_EQ(c.value, v);
  }
}

TEST(GetInt64, ReportsThePositionOfTheStoppingCharacter) {
  // The position is counted from 1 at the first digit and leaves out the sign, so "-12x" reports 3
  // and not 4. On overflow it is the digit that did not fit: the 19th of 9223372036854775808, with
  // the 18 digits before it returned as the value.
  struct Case { const char* text; int64_t value; int err; } cases[] = {
      {"123", 123, 0}, {"12a", 12, 3}, {"a", 0, 1}, {"", 0, 1},
      {"-12x", -12, 3},  // changed: the sign was dropped
      {"-9223372036854775808", INT64_MIN, 0},
      {"9223372036854775808", 922337203685477580, 19},
      {"-9223372036854775809", -922337203685477580, 19},
      {"+", 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    int err = -1;
    EXPECT_EQ(c.value, GetInt64(c.text, err));
    EXPECT_EQ(c.err, err);
  }
}

// The integer readers take up to 18 digits two at a time without a range check and read longer
// runs, or values past the range, again with the checks: every length of digits, with leading
// zeros, a sign and a stopping character, is compared with from_chars on the same digits.
TEST(GetInteger, AgreesWithFromCharsOnEveryDigitCount) {
  std::mt19937_64 rng(4111);
  for (int digits = 1; digits <= 21; ++digits) {
    for (int round = 0; round < 40; ++round) {
      std::string body;
      // The rounds take turns: one in four adds up to three leading zeros, and another uses only
      // nines, the largest value of that length. Otherwise the first digit is 1 to 9, so the
      // number really has the wanted count of digits.
      const int zeros = round % 4 == 1 ? static_cast<int>(rng() % 4) : 0;
      body.append(static_cast<size_t>(zeros), '0');
      for (int k = 0; k < digits; ++k)
        body.push_back(round % 4 == 2 ? '9' : static_cast<char>('0' + (k == 0 ? 1 + rng() % 9 : rng() % 10)));
      for (const char* sign : {"", "-", "+"}) {
        for (const char* tail : {"", "x"}) {
          const std::string text = sign + body + tail;
          SCOPED_TRACE(text);
          const char* d = body.data();
          const char* dend = d + body.size();
          int64_t ref64 = 0;
          int32_t ref32 = 0;
          // std::from_chars accepts a minus but not a plus, so a plus is left out of the reference
          // text.
          const std::string signed_body = (*sign == '-' ? "-" : "") + body;
          const bool fits64 = std::from_chars(signed_body.data(), signed_body.data() + signed_body.size(), ref64).ec ==
                              std::errc();
          const bool fits32 = std::from_chars(signed_body.data(), signed_body.data() + signed_body.size(), ref32).ec ==
                              std::errc();
          int err = -1;
          const int64_t v64 = GetInt64(text.c_str(), err);
          if (fits64) {
            ASSERT_EQ(ref64, v64);
            // Leading zeros count as digits in the position: for "-0012x" the body has four
            // characters and err must be 5.
            ASSERT_EQ(*tail == 0 ? 0 : static_cast<int>(dend - d) + 1, err);
          } else {
            // When the value does not fit 64 bits only the error is required here. The saturated
            // result is checked through SetInt64 below.
            ASSERT_NE(0, err);
          }
          const int32_t v32 = GetInteger(text.c_str(), err);
          if (fits32) {
            ASSERT_EQ(ref32, v32);
            ASSERT_EQ(*tail == 0 ? 0 : 1, err);
            ASSERT_EQ(ref32, GetInteger(text.c_str()));
          } else {
            // The value returned with err set by an overflow is not compared. The overload without
            // err must give the limit on the side of the sign.
            ASSERT_EQ(1, err);
            ASSERT_EQ(*sign == '-' ? INT32_MIN : INT32_MAX, GetInteger(text.c_str()));
          }
          int64_t set = 0;
          SetInt64(text.c_str(), set);
          ASSERT_EQ(fits64 ? ref64 : (*sign == '-' ? INT64_MIN : INT64_MAX), set);
        }
      }
    }
  }
}

TEST(GetExtended, ReadsCorrectlyRoundedValues) {
  // The position counts the sign: "-" reports 2. An exponent without digits is not consumed, so
  // "1.5e+" gives 1.5 and the position of the "e", 4. A result out of range reports where the
  // mantissa starts, 1 or 2 after a minus, and a zero mantissa is never out of range.
  // 9007199254740993 lies halfway between two doubles and goes to the even one, 9007199254740992.
  struct Case { const char* text; double value; int err; } cases[] = {
      {"1.5e3", 1500, 0}, {"-2.50", -2.5, 0}, {"1x", 1, 2}, {".", 0, 1}, {"1.", 1, 0}, {".5", 0.5, 0},
      {"  +3", 3, 0}, {"1e", 1, 2}, {"1.5e+", 1.5, 4}, {"2e3x", 2, 4}, {"", 0, 1}, {"-", 0, 2},
      {"0.1", 0.1, 0}, {"1e-5", 1e-5, 0}, {"4.9e-324", 4.9e-324, 0},
      // changed: a mantissa scaled by a power of ten was not correctly rounded
      {"9007199254740993", 9007199254740992.0, 0},
      {"2.2250738585072011e-308", 2.2250738585072011e-308, 0},
      {"0.30000000000000004", 0.30000000000000004, 0},
      {"123456789012345678901234567890", 123456789012345678901234567890.0, 0},
      // changed: long exponents wrapped
      {"1e4294967297", HUGE_VAL, 1}, {"-1e400", -HUGE_VAL, 2}, {"1e-400", 0, 1}, {"0e99999999999", 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    int err = -1;
    const Extended v = GetExtended(c.text, err);
    EXPECT_EQ(c.value, static_cast<double>(v));
    EXPECT_EQ(c.err, err);
  }
  int err = 0;
  EXPECT_EQ(0, GetExtended(nullptr, err));
  EXPECT_EQ(1, err);
}

// Random decimal texts read exactly as std::from_chars reads them.
// A mantissa of more digits than the double's range holds, with no exponent after it, is read to
// its end and no further (it was read past the text, found by fuzz_numbers).
TEST(GetExtended, MantissaBeyondTheRangeWithoutExponent) {
  // The largest double is about 1.8e308, so integer parts of 320, 350 and 400 digits all exceed it
  // without any exponent.
  for (const std::string& text : {std::string(400, '8'), "-" + std::string(320, '9'), std::string(350, '1') + ".5"}) {
    SCOPED_TRACE(text.substr(0, 12));
    // A copy of its own, so that the sanitizer sees a read past its end.
    const std::unique_ptr<char[]> buf(new char[text.size() + 1]);
    // The extra byte copies the terminator, which becomes the last byte of the allocation.
    std::memcpy(buf.get(), text.c_str(), text.size() + 1);
    int err = 0;
    const double v = static_cast<double>(GetExtended(buf.get(), err));
    EXPECT_EQ(v, text[0] == '-' ? -HUGE_VAL : HUGE_VAL);
    EXPECT_EQ(err, text[0] == '-' ? 2 : 1);
  }
}

TEST(GetExtended, EqualsFromCharsOnRandomTexts) {
  std::mt19937_64 rng(4110);
  for (int i = 0; i < 20000; ++i) {
    char buf[64];
    // The shift leaves 53 random bits, as many as a double's mantissa holds. The exponent runs
    // from -1100 to 899, so the largest value stays below 2 to the power 952 and never becomes
    // infinite, while the smallest reach the subnormal range.
    const double d = std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 2000) - 1100);
    // Between 1 and 20 significant digits are written, so many texts are not the exact value of d.
    // One byte is held back because to_chars writes no terminator and GetExtended needs one.
    const auto r = std::to_chars(buf, buf + sizeof buf - 1, d, std::chars_format::scientific,
                                 static_cast<int>(rng() % 20));
    *r.ptr = 0;
    SCOPED_TRACE(buf);
    double ref = 0;
    const auto fr = std::from_chars(buf, r.ptr, ref);
    int err = -1;
    const double ours = static_cast<double>(GetExtended(buf, err));
    // The reference is what from_chars reads from the same text, not d itself, which a short text
    // does not reproduce. The values must match exactly, with no tolerance.
    if (fr.ec == std::errc()) {
      ASSERT_EQ(0, err);
      ASSERT_EQ(ref, ours);
    } else {
      ASSERT_NE(0, err);
    }
  }
}
