// Numbers as text without the locale: integers, floats, currency, hexadecimal, tolerant float
// comparison and the "%" pattern filler FormatUTF8.
#include "textlib/KesCommons_Numbers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstring>

#include "textlib/KesCommons_Encoding.h"
#include "textlib/KesCommons_Low.h"

namespace kes {

namespace {

// Turns numbers into locale-independent text, reads currency text back, and fills "%" patterns
// from typed arguments. The integer and currency writers work backwards from the end of a caller's
// buffer, two digits per table lookup, and return the first character; wrappers copy the finished
// range into a string. Floats go through std::to_chars and are then reshaped into short, fixed or
// JSON text. Patterns take two passes: parsing records a pointer and length for each piece, then
// the total sizes the result and the pieces are copied. Pieces may point into the format or the
// arguments, which must stay unchanged until then.
struct DigitTables {
  char two[100][2];
  char hex[256][2];
  char hexlow[256][2];
};

// Evaluated at compile time, so the tables are ready before any static initializer runs.
constexpr DigitTables make_digit_tables() {
  DigitTables t{};
  for (int i = 0; i < 100; ++i) {
    t.two[i][0] = static_cast<char>('0' + i / 10);
    t.two[i][1] = static_cast<char>('0' + i % 10);
  }
  constexpr char up[] = "0123456789ABCDEF";
  constexpr char low[] = "0123456789abcdef";
  for (int i = 0; i < 256; ++i) {
    t.hex[i][0] = up[i >> 4];
    t.hex[i][1] = up[i & 15];
    t.hexlow[i][0] = low[i >> 4];
    t.hexlow[i][1] = low[i & 15];
  }
  return t;
}

constexpr DigitTables kDigits = make_digit_tables();

inline void put2(char* p, const char (&two)[2]) {
  p[0] = two[0];
  p[1] = two[1];
}

}  // namespace

// Each entry is the macro argument turned into text, which keeps the leading zero: KES_D(07) gives
// the characters 0 and 7. Entries have no terminator.
const char TwoDigitLookup[100][2] = {
#define KES_D(a) {#a[0], #a[1]}
    KES_D(00), KES_D(01), KES_D(02), KES_D(03), KES_D(04), KES_D(05), KES_D(06), KES_D(07), KES_D(08), KES_D(09),
    KES_D(10), KES_D(11), KES_D(12), KES_D(13), KES_D(14), KES_D(15), KES_D(16), KES_D(17), KES_D(18), KES_D(19),
    KES_D(20), KES_D(21), KES_D(22), KES_D(23), KES_D(24), KES_D(25), KES_D(26), KES_D(27), KES_D(28), KES_D(29),
    KES_D(30), KES_D(31), KES_D(32), KES_D(33), KES_D(34), KES_D(35), KES_D(36), KES_D(37), KES_D(38), KES_D(39),
    KES_D(40), KES_D(41), KES_D(42), KES_D(43), KES_D(44), KES_D(45), KES_D(46), KES_D(47), KES_D(48), KES_D(49),
    KES_D(50), KES_D(51), KES_D(52), KES_D(53), KES_D(54), KES_D(55), KES_D(56), KES_D(57), KES_D(58), KES_D(59),
    KES_D(60), KES_D(61), KES_D(62), KES_D(63), KES_D(64), KES_D(65), KES_D(66), KES_D(67), KES_D(68), KES_D(69),
    KES_D(70), KES_D(71), KES_D(72), KES_D(73), KES_D(74), KES_D(75), KES_D(76), KES_D(77), KES_D(78), KES_D(79),
    KES_D(80), KES_D(81), KES_D(82), KES_D(83), KES_D(84), KES_D(85), KES_D(86), KES_D(87), KES_D(88), KES_D(89),
    KES_D(90), KES_D(91), KES_D(92), KES_D(93), KES_D(94), KES_D(95), KES_D(96), KES_D(97), KES_D(98), KES_D(99),
#undef KES_D
};

const char HexChars[17] = "0123456789ABCDEF";
const char HexCharsLower[17] = "0123456789abcdef";
const char (&TwoDigitsHex)[256][2] = kDigits.hex;
const char (&TwoDigitsHexLower)[256][2] = kDigits.hexlow;

// Indexed by the fn kinds used in ExtendedToJSON; the non-finite entries carry their own quotes
// because JSON has no number literals for them.
const std::string_view JSON_NAN[4] = {"0", "\"NaN\"", "\"Infinity\"", "\"-Infinity\""};

const std::array<RawUTF8, 1000>& SmallUInt32UTF8() {
  // Built on the first call, with the initialization guarded by the language, and kept until
  // program exit, which lets VarRecToTempUTF8 hand out pointers into it.
  static const std::array<RawUTF8, 1000> t = [] {
    std::array<RawUTF8, 1000> r;
    for (int i = 0; i < 1000; ++i) r[i] = std::to_string(i);
    return r;
  }();
  return t;
}

// ---------------------------------------------------------------------------------------------
// Integers

char* StrUInt32(char* P, uint32_t val) {
  if (val < 10) {
    *--P = static_cast<char>('0' + val);
    return P;
  }
  // P is one past the last free character, and no terminator is written. For 12345 the loop stores
  // 45, then 23, leaving 1 for the code after it.
  while (val >= 100) {
    const uint32_t q = val / 100;
    P -= 2;
    put2(P, TwoDigitLookup[val - q * 100]);
    val = q;
  }
  if (val < 10) {
    *--P = static_cast<char>('0' + val);
  } else {
    P -= 2;
    put2(P, TwoDigitLookup[val]);
  }
  return P;
}

char* StrInt32(char* P, int32_t val) {
  // Negated as unsigned because -2147483648 has no positive int32_t; the subtraction gives
  // 2147483648.
  const uint32_t mag = val < 0 ? 0u - static_cast<uint32_t>(val) : static_cast<uint32_t>(val);
  P = StrUInt32(P, mag);
  if (val < 0) *--P = '-';
  return P;
}

char* StrUInt64(char* P, uint64_t val) {
  // Only the part above 32 bits needs 64-bit division; once the rest fits, StrUInt32 puts the
  // remaining digits to the left.
  while (val > 0xFFFFFFFFu) {
    const uint64_t q = val / 100;
    P -= 2;
    put2(P, TwoDigitLookup[val - q * 100]);
    val = q;
  }
  return StrUInt32(P, static_cast<uint32_t>(val));
}

void Int32ToUtf8(int32_t Value, RawUTF8& result) {
  char tmp[24];
  char* end = tmp + sizeof tmp;
  char* p = StrInt32(end, Value);
  result.assign(p, static_cast<size_t>(end - p));
}

RawUTF8 Int32ToUtf8(int32_t Value) {
  RawUTF8 r;
  Int32ToUtf8(Value, r);
  return r;
}

void UInt32ToUtf8(uint32_t Value, RawUTF8& result) {
  if (Value < 1000) {
    result = SmallUInt32UTF8()[Value];
    return;
  }
  char tmp[24];
  char* p = StrUInt32(tmp + sizeof tmp, Value);
  result.assign(p, static_cast<size_t>(tmp + sizeof tmp - p));
}

void UInt64ToUtf8(uint64_t Value, RawUTF8& result) {
  if (Value < 1000) {
    result = SmallUInt32UTF8()[Value];
    return;
  }
  // A uint64_t has at most twenty digits, so 24 characters are enough.
  char tmp[24];
  char* p = StrUInt64(tmp + sizeof tmp, Value);
  result.assign(p, static_cast<size_t>(tmp + sizeof tmp - p));
}

AnsiString IntToString(int32_t Value) { return Int32ToUtf8(Value); }

// ---------------------------------------------------------------------------------------------
// Floats

namespace {

// Decimal digits and exponent of Value rounded to Precision significant digits:
// Value = 0.d1d2d3... * 10^(exp + 1), digits without trailing zeros.
void decimal_digits(Extended Value, int Precision, std::string& digits, int& exp) {
  char buf[128];
  // One digit stands before the point, hence Precision - 1 after it. 1234.5 at precision 6 gives
  // 1.23450e+03, so digits become 12345 and exp 3.
  auto res = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::scientific, Precision - 1);
  std::string_view t(buf, static_cast<size_t>(res.ptr - buf));
  if (!t.empty() && t[0] == '-') t.remove_prefix(1);
  const size_t e = t.find('e');
  digits.clear();
  for (size_t i = 0; i < e; ++i)
    if (t[i] != '.') digits += t[i];
  int x = 0;
  // std::from_chars rejects a plus sign but reads a minus, so only the plus is stepped over.
  std::from_chars(t.data() + e + 1 + (t[e + 1] == '+' ? 1 : 0), t.data() + t.size(), x);
  exp = x;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
}

bool special_text(Extended Value, std::string& S) {
  if (std::isnan(Value)) {
    S = "NAN";
    return true;
  }
  if (std::isinf(Value)) {
    S = Value < 0 ? "-INF" : "INF";
    return true;
  }
  return false;
}

}  // namespace

int ExtendedToShort(std::string& S, Extended Value, int Precision) {
  // decimal_digits asks for Precision - 1 decimals, so at least one digit is required.
  if (Precision < 1) Precision = 1;
  if (Precision > EXTENDED_PRECISION) Precision = EXTENDED_PRECISION;
  if (special_text(Value, S)) return static_cast<int>(S.size());
  if (Value == 0) {
    S.assign(1, '0');
    return 1;
  }
  std::string digits;
  int exp = 0;
  decimal_digits(Value, Precision, digits, exp);
  S.clear();
  if (std::signbit(Value)) S += '-';
  const int n = static_cast<int>(digits.size());
  // exp is the power of ten of the first digit. At precision 15, 1e15 becomes 1E15 and 0.000001
  // becomes 1E-6, while 0.00001 has exp -5 and stays 0.00001.
  if (exp >= Precision || exp < -5) {
    // Scientific: d.dddE+x
    S += digits[0];
    if (n > 1) {
      S += '.';
      S.append(digits, 1, std::string::npos);
    }
    S += 'E';
    if (exp < 0) S += '-';
    S += std::to_string(exp < 0 ? -exp : exp);
  } else if (exp < 0) {
    S += "0.";
    // The first digit sits at place -exp after the point: exp -3 puts two zeros before it, giving
    // 0.00125 for the digits 125.
    S.append(static_cast<size_t>(-exp - 1), '0');
    S += digits;
  } else {
    // Without a fraction the number is padded: digits 12 with exp 3 need two zeros to read 1200.
    // Otherwise the point goes after exp + 1 digits, so 12345 with exp 3 reads 1234.5.
    if (n <= exp + 1) {
      S += digits;
      S.append(static_cast<size_t>(exp + 1 - n), '0');
    } else {
      S.append(digits, 0, static_cast<size_t>(exp + 1));
      S += '.';
      S.append(digits, static_cast<size_t>(exp + 1), std::string::npos);
    }
  }
  return static_cast<int>(S.size());
}

int DoubleToShort(std::string& S, double Value) { return ExtendedToShort(S, Value, DOUBLE_PRECISION); }

void ExtendedToStr(Extended Value, int Precision, RawUTF8& result) {
  if (Value == 0) {
    result = SmallUInt32UTF8()[0];
    return;
  }
  ExtendedToShort(result, Value, Precision);
}

void DoubleToStr(double Value, RawUTF8& result) { ExtendedToStr(Value, DOUBLE_PRECISION, result); }

int FloatStringNoExp(std::string& S, int Precision) {
  if (S.empty()) return 0;
  // Scientific text is left alone.
  if (S.find_first_of("Ee", 1) != std::string::npos) return static_cast<int>(S.size());
  const std::size_t point = S.find('.');
  if (point != std::string::npos) {
    // Digits are counted without the sign; digits before the point are never cut, so the
    // precision leaves that many decimals at most.
    const std::size_t first = S[0] == '-' ? 1 : 0;
    const std::size_t whole = point - first;
    // For 123.456 at precision 5, whole is 3 and keep is 2; the dropped 6 then turns 123.45 into
    // 123.46.
    const std::size_t keep = Precision > 0 && static_cast<std::size_t>(Precision) > whole
                                 ? static_cast<std::size_t>(Precision) - whole
                                 : 0;
    if (point + 1 + keep < S.size()) {
      const char dropped = S[point + 1 + keep];
      S.resize(keep == 0 ? point : point + 1 + keep);
      // Half up: the text's first dropped digit decides, and 5 carries.
      if (dropped >= '5' && dropped <= '9') {
        std::size_t i = S.size();
        bool carry = true;
        while (carry && i > first) {
          char& c = S[--i];
          if (c == '.') continue;
          if (c == '9') {
            c = '0';
          } else if (c >= '0' && c <= '8') {
            ++c;
            carry = false;
          } else {
            carry = false;  // not a number's text: the walk ends
          }
        }
        // The carry passed the first digit: 9.99 became 0.0 and reads 10.0.
        if (carry) S.insert(first, 1, '1');
      }
    }
    // Zeros are cut only behind a point; 100 would otherwise shrink to 1.
    if (S.find('.') != std::string::npos) {
      while (S.back() == '0') S.pop_back();
      if (S.back() == '.') S.pop_back();
    }
  }
  // A negative value can round to nothing: -0.4 at precision 1 is cut to -0.
  if (S == "-0") S = "0";
  return static_cast<int>(S.size());
}

int ExtendedToShortNoExp(std::string& S, Extended Value, int Precision) {
  if (special_text(Value, S)) return static_cast<int>(S.size());
  // Room for the fixed text of any long double: up to 4,933 digits before the point.
  std::array<char, 5200> buf;
  // This first pass mainly serves to count the digits before the point, after any rounding; the
  // second writes the final text.
  auto res = std::to_chars(buf.data(), buf.data() + buf.size(), Value, std::chars_format::fixed, Precision);
  if (res.ec != std::errc()) {
    // Only values far beyond any drawing size get here: keep the general form.
    return ExtendedToShort(S, Value, Precision);
  }
  // Rounded once, from the value itself, to as many decimals as the digits before the point
  // leave of the precision; FloatStringNoExp then only trims.
  const char* begin = buf.data();
  const char* dot = std::find(begin, static_cast<const char*>(res.ptr), '.');
  const int whole = static_cast<int>(dot - begin) - (*begin == '-' ? 1 : 0);
  // 1234.5678 at precision 6 has four whole digits and so gets two decimals, 1234.57. A whole part
  // longer than the precision is still written in full, rounded to an integer.
  const int decimals = std::max(0, Precision - whole);
  if (decimals < Precision) {
    res = std::to_chars(buf.data(), buf.data() + buf.size(), Value, std::chars_format::fixed, decimals);
    if (res.ec != std::errc()) return ExtendedToShort(S, Value, Precision);
  }
  S.assign(buf.data(), static_cast<size_t>(res.ptr - buf.data()));
  const int n = FloatStringNoExp(S, Precision);
  S.resize(static_cast<size_t>(n));
  return n;
}

int DoubleToShortNoExp(std::string& S, double Value) {
  return ExtendedToShortNoExp(S, Value, DOUBLE_PRECISION);
}

std::string_view ExtendedToJSON(std::string& tmp, Extended Value, int Precision, bool NoExp) {
  // Negative zero also compares equal and loses its sign. The returned view refers to a constant
  // here but to tmp for ordinary numbers, so tmp must outlive the view and stay unchanged.
  if (Value == 0) return JSON_NAN[fnNumber];
  if (NoExp)
    ExtendedToShortNoExp(tmp, Value, Precision);
  else
    ExtendedToShort(tmp, Value, Precision);
  auto upper = [](const std::string& s) {
    std::string u = s;
    for (char& c : u)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return u;
  };
  const std::string u = upper(tmp);
  if (u == "NAN") return JSON_NAN[fnNan];
  if (u == "INF" || u == "+INF") return JSON_NAN[fnInf];
  if (u == "-INF") return JSON_NAN[fnNegInf];
  return tmp;
}

std::string_view DoubleToJSON(std::string& tmp, double Value, bool NoExp) {
  return ExtendedToJSON(tmp, Value, DOUBLE_PRECISION, NoExp);
}

// ---------------------------------------------------------------------------------------------
// Currency

char* StrCurr64(char* P, int64_t Value) {
  if (Value == 0) {
    *--P = '0';
    return P;
  }
  const bool neg = Value < 0;
  uint64_t mag = neg ? 0u - static_cast<uint64_t>(Value) : static_cast<uint64_t>(Value);
  // Value counts ten-thousandths: -12345 splits into 1 and 2345 and is written as -1.2345. Small
  // amounts keep their zeros, 50 becoming 0.0050.
  const uint32_t frac = static_cast<uint32_t>(mag % 10000);
  mag /= 10000;
  P -= 4;
  put2(P, TwoDigitLookup[frac / 100]);
  put2(P + 2, TwoDigitLookup[frac % 100]);
  *--P = '.';
  P = StrUInt64(P, mag);
  if (neg) *--P = '-';
  return P;
}

int Curr64ToPChar(int64_t Value, char* Dest) {
  char tmp[32];
  char* end = tmp + sizeof tmp;
  char* p = StrCurr64(end, Value);
  ptrdiff_t len = end - p;
  // The length test comes first because zero is written as a single character, and the places
  // before it in tmp are uninitialized.
  if (len > 4 && end[-5] == '.') {
    if (end[-1] == '0' && end[-2] == '0') {
      if (end[-3] == '0' && end[-4] == '0')
        len -= 5;  // 12.0000 -> 12
      else
        len -= 2;  // 12.5000 -> 12.50
    }
  }
  // Dest gets no terminator and must have room for 21 characters, the length of
  // -922337203685477.5808.
  std::memcpy(Dest, p, static_cast<size_t>(len));
  return static_cast<int>(len);
}

void Curr64ToStr(int64_t Value, RawUTF8& result) {
  char tmp[32];
  const int len = Curr64ToPChar(Value, tmp);
  result.assign(tmp, static_cast<size_t>(len));
}

RawUTF8 Curr64ToStr(int64_t Value) {
  RawUTF8 r;
  Curr64ToStr(Value, r);
  return r;
}

int64_t StrToCurr64(const char* P, bool* NoDecimal) {
  // Set before the early exits, so null or non-numeric text reports false with an amount of 0.
  if (NoDecimal) *NoDecimal = false;
  if (P == nullptr) return 0;
  while (*P != 0 && static_cast<unsigned char>(*P) < '!') ++P;
  bool neg = false;
  if (*P == '-') {
    neg = true;
    do ++P; while (*P == ' ');
  } else if (*P == '+') {
    do ++P; while (*P == ' ');
  }
  // Text that starts with neither a digit nor a point is worth 0; whatever follows a number ends
  // the scan and is ignored.
  if (*P != '.' && (*P < '0' || *P > '9')) return 0;
  // Beyond the range the amount saturates at its end of the range, never wraps.
  constexpr uint64_t limit = uint64_t{1} << 63;  // magnitude of the smallest amount
  bool over = false;
  uint64_t value = 0;
  int dec = 0;
  bool point = false;
  for (;; ++P) {
    const char c = *P;
    if (c >= '0' && c <= '9') {
      const uint64_t digit = static_cast<uint64_t>(c - '0');
      // Tests value * 10 + digit against the limit without computing it, as the product could
      // wrap. Once set, over stays set while the scan goes on.
      if (value > (limit - digit) / 10)
        over = true;
      else
        value = value * 10 + digit;
      // Further decimals are dropped, not rounded: 1.23456 gives 12345.
      if (point && ++dec == 4) break;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  uint64_t r = 0;
  // A caller passing NoDecimal gets text without a point unscaled: 12 returns 12 with the flag
  // set, but 120000 when the pointer is null. The flag therefore has to be checked before the
  // result is used as an amount.
  if (NoDecimal != nullptr && !point) {
    *NoDecimal = true;
    r = value;
  } else {
    // dec is 0 to 4 here; 1.5 was read as 15 with one decimal and is multiplied by 1000, giving
    // 15000.
    static constexpr uint64_t scale[5] = {10000, 1000, 100, 10, 1};
    if (value > limit / scale[dec])
      over = true;
    else
      r = value * scale[dec];
  }
  // The negative side reaches one further than the positive, so a magnitude of 2^63 is accepted
  // only with a minus sign.
  if (over || r > limit - (neg ? 0 : 1)) return neg ? INT64_MIN : INT64_MAX;
  // Negated as unsigned: the smallest amount, -922337203685477.5808, has no positive twin.
  return static_cast<int64_t>(neg ? 0 - r : r);
}

// ---------------------------------------------------------------------------------------------
// Hexadecimal

void BinToHex(const void* Bin, char* Hex, ptrdiff_t BinBytes) {
  auto b = static_cast<const uint8_t*>(Bin);
  // Bytes go out in memory order, two characters each, with no terminator, so Hex needs BinBytes *
  // 2 places.
  for (ptrdiff_t i = 0; i < BinBytes; ++i, Hex += 2) put2(Hex, kDigits.hex[b[i]]);
}

void BinToHexLower(const void* Bin, char* Hex, ptrdiff_t BinBytes) {
  auto b = static_cast<const uint8_t*>(Bin);
  for (ptrdiff_t i = 0; i < BinBytes; ++i, Hex += 2) put2(Hex, kDigits.hexlow[b[i]]);
}

void BinToHexLower(const void* Bin, ptrdiff_t BinBytes, RawUTF8& result) {
  result.assign(static_cast<size_t>(BinBytes > 0 ? BinBytes * 2 : 0), '\0');
  if (BinBytes > 0) BinToHexLower(Bin, result.data(), BinBytes);
}

void BinToHexDisplay(const void* Bin, char* Hex, ptrdiff_t BinBytes) {
  auto b = static_cast<const uint8_t*>(Bin);
  // Walks from the last byte to the first, so a little-endian integer reads naturally: 0x12345678
  // lies in memory as 78 56 34 12 and comes out as 12345678.
  for (ptrdiff_t i = BinBytes - 1; i >= 0; --i, Hex += 2) put2(Hex, kDigits.hex[b[i]]);
}

RawUTF8 BinToHexDisplay(const void* Bin, ptrdiff_t BinBytes) {
  RawUTF8 r(static_cast<size_t>(BinBytes > 0 ? BinBytes * 2 : 0), '\0');
  if (BinBytes > 0) BinToHexDisplay(Bin, r.data(), BinBytes);
  return r;
}

void BinToHexDisplayLower(const void* Bin, char* Hex, ptrdiff_t BinBytes) {
  if (Bin == nullptr || Hex == nullptr) return;
  auto b = static_cast<const uint8_t*>(Bin);
  for (ptrdiff_t i = BinBytes - 1; i >= 0; --i, Hex += 2) put2(Hex, kDigits.hexlow[b[i]]);
}

// Keeps leading zeros: 255 gives 000000FF on a little-endian processor.
RawUTF8 CardinalToHex(uint32_t aCardinal) { return BinToHexDisplay(&aCardinal, 4); }

RawUTF8 CardinalToHexLower(uint32_t aCardinal) {
  RawUTF8 r(8, '\0');
  BinToHexDisplayLower(&aCardinal, r.data(), 4);
  return r;
}

std::string CardinalToHexShort(uint32_t aCardinal) { return CardinalToHex(aCardinal); }

void PointerToHex(const void* aPointer, RawUTF8& result) {
  const uintptr_t v = reinterpret_cast<uintptr_t>(aPointer);
  // The width follows the pointer size, 16 digits on a 64-bit platform.
  result = BinToHexDisplay(&v, sizeof v);
}

uint32_t bswap32(uint32_t a) { return __builtin_bswap32(a); }

void Div100(uint32_t Y, TDiv100Rec& res) {
  res.D = Y / 100;
  res.M = Y - res.D * 100;
}

bool SameValue(double A, double B, double DoublePrec) {
  // A not-a-number value equals nothing, itself included.
  if (std::isnan(A) || std::isnan(B)) return false;
  if (DoublePrec == 0) {
    // Zero asks for a tolerance relative to the smaller magnitude, with 1e-12 as the least: two
    // values near 1000000 may differ by about 1e-6, two near 0.001 by 1e-12.
    DoublePrec = 1e-12 * std::min(std::fabs(A), std::fabs(B));
    if (!(DoublePrec >= 1e-12)) DoublePrec = 1e-12;
  }
  if (A == B) return true;  // equal infinities
  const double diff = A < B ? B - A : A - B;
  return diff <= DoublePrec;
}

// ---------------------------------------------------------------------------------------------
// Arguments and patterns

namespace {

void temp_from_owned(TTempUTF8& Res) {
  // Must run after TempRawUTF8 has its final content, as changing the string later could leave
  // Text pointing at released memory.
  Res.Text = Res.TempRawUTF8.data();
  Res.Len = static_cast<int>(Res.TempRawUTF8.size());
}

void temp_from_small(TTempUTF8& Res, uint32_t v) {
  // v must be below 1000; the text belongs to the shared table and nothing is copied.
  const RawUTF8& s = SmallUInt32UTF8()[v];
  Res.Text = s.data();
  Res.Len = static_cast<int>(s.size());
}

void temp_from_range(TTempUTF8& Res, const char* p, const char* end) {
  Res.Text = p;
  Res.Len = static_cast<int>(end - p);
}

void wide_to_temp(const char16_t* p, size_t n, RawUTF8& out) {
  RawUnicodeToUtf8(p, static_cast<ptrdiff_t>(n), out, TCharConversionFlags::ccfNoTrailingZero);
}

size_t wide_len(const char16_t* p) {
  size_t n = 0;
  if (p)
    while (p[n]) ++n;
  return n;
}

}  // namespace

int VarRecToTempUTF8(const TVarRec& V, TTempUTF8& Res) {
  Res.TempRawUTF8.clear();
  Res.Text = Res.Temp;
  Res.Len = 0;
  // The integer writers go backwards from this far end of Temp, so Text may start anywhere inside
  // it. As Text can point into Res itself, a plain copy of a filled Res would still refer to the
  // original's buffer.
  char* const tend = Res.Temp + sizeof Res.Temp;
  switch (V.VType) {
    case vtInteger:
      if (V.VInteger >= 0 && V.VInteger <= 999)
        temp_from_small(Res, static_cast<uint32_t>(V.VInteger));
      else
        temp_from_range(Res, StrInt32(tend, V.VInteger), tend);
      break;
    case vtBoolean:
      temp_from_small(Res, V.VBoolean ? 1 : 0);
      break;
    case vtChar:
      Res.Temp[0] = V.VChar;
      Res.Len = 1;
      break;
    case vtExtended:
      DoubleToStr(V.VExtended, Res.TempRawUTF8);
      temp_from_owned(Res);
      break;
    case vtString:
      // Borrowed, not copied: the argument's string has to stay alive and unchanged while Res is
      // in use.
      Res.Text = V.VString->data();
      Res.Len = static_cast<int>(V.VString->size());
      break;
    case vtPChar:
      if (V.VPChar) {
        Res.Text = V.VPChar;
        Res.Len = static_cast<int>(StrLen(V.VPChar));
      }
      break;
    case vtAnsiString:
      Res.Text = V.VAnsiString->data();
      Res.Len = static_cast<int>(V.VAnsiString->size());
      break;
    case vtObject:
      if (V.VObject) {
        Res.Text = V.VObject->ClassName();
        Res.Len = static_cast<int>(std::strlen(Res.Text));
      }
      break;
    case vtClass:
      if (V.VClassName) {
        Res.Text = V.VClassName;
        Res.Len = static_cast<int>(std::strlen(Res.Text));
      }
      break;
    case vtWideChar:
      wide_to_temp(&V.VWideChar, 1, Res.TempRawUTF8);
      temp_from_owned(Res);
      break;
    case vtPWideChar:
      wide_to_temp(V.VPWideChar, wide_len(V.VPWideChar), Res.TempRawUTF8);
      temp_from_owned(Res);
      break;
    case vtWideString:
      wide_to_temp(V.VWideString->data(), V.VWideString->size(), Res.TempRawUTF8);
      temp_from_owned(Res);
      break;
    case vtCurrency:
      Res.Len = Curr64ToPChar(V.VCurrency, Res.Temp);
      break;
    case vtInt64:
      if (V.VInt64 >= 0 && V.VInt64 <= 999) {
        temp_from_small(Res, static_cast<uint32_t>(V.VInt64));
      } else {
        // Also covers the smallest int64_t, whose magnitude fits only an unsigned value.
        const uint64_t mag = V.VInt64 < 0 ? 0u - static_cast<uint64_t>(V.VInt64) : static_cast<uint64_t>(V.VInt64);
        char* p = StrUInt64(tend, mag);
        if (V.VInt64 < 0) *--p = '-';
        temp_from_range(Res, p, tend);
      }
      break;
    case vtPointer:
    case vtInterface: {
      const uintptr_t v = reinterpret_cast<uintptr_t>(V.VPointer);
      BinToHexDisplayLower(&v, Res.Temp, sizeof v);
      Res.Len = static_cast<int>(sizeof v * 2);
      break;
    }
    default:  // variants and unknown kinds: no text
      break;
  }
  return Res.Len;
}

void VarRecToUTF8(const TVarRec& V, RawUTF8& result, bool* wasString) {
  bool isstr = true;
  switch (V.VType) {
    case vtInteger:
    case vtBoolean:
    case vtExtended:
    case vtInt64:
      isstr = false;
      break;
    case vtCurrency:
      Curr64ToStr(V.VCurrency, result);
      if (wasString) *wasString = false;
      return;
    case vtPointer:
    case vtInterface:
      PointerToHex(V.VPointer, result);
      if (wasString) *wasString = true;
      return;
    default:
      if (V.VType > vtInt64 || V.VType == vtVariant) {
        result.clear();
        if (wasString) *wasString = false;
        return;
      }
      break;
  }
  TTempUTF8 t;
  VarRecToTempUTF8(V, t);
  result.assign(t.Text ? t.Text : "", static_cast<size_t>(t.Len));
  if (wasString) *wasString = isstr;
}

namespace {

// The blocks of a filled pattern: text before each argument, the argument, the tail.
struct TFormatUTF8 {
  // Sum of all block lengths, kept up to date while parsing so that the result can be sized once
  // before Write.
  size_t L = 0;
  size_t n = 0;
  TTempUTF8 blocks[64];

  void add_text(const char* p, size_t len) {
    if (len == 0) return;
    TTempUTF8& b = blocks[n++];
    b.Text = p;
    b.Len = static_cast<int>(len);
    L += len;
  }

  void Parse(const RawUTF8& Format, TVarRecs Args) {
    if (Args.size() > kMaxFormatArgs) throw EKesException("FormatUTF8: too many args (max=32)!");
    const char* f = Format.data();
    const char* const fend = f + Format.size();
    size_t argN = 0;
    while (f < fend) {
      const char* start = f;
      while (f < fend && *f != '%') ++f;
      add_text(start, static_cast<size_t>(f - start));
      if (f == fend) break;
      ++f;  // the "%"
      if (argN == Args.size()) {
        // The arguments are used up: this "%" is dropped and the rest copied as it is. With the
        // single argument 7, a%b%c%d becomes a7bc%d.
        add_text(f, static_cast<size_t>(fend - f));
        break;
      }
      // Filled in place because its text may lie inside the block itself. An argument with empty
      // text does not advance n, so the next piece reuses the block.
      TTempUTF8& b = blocks[n];
      if (VarRecToTempUTF8(Args[argN++], b) > 0) {
        L += static_cast<size_t>(b.Len);
        ++n;
      }
    }
  }

  void Write(char* dest) const {
    for (size_t i = 0; i < n; ++i) {
      // dest must have room for L bytes; no terminator is added.
      std::memcpy(dest, blocks[i].Text, static_cast<size_t>(blocks[i].Len));
      dest += blocks[i].Len;
    }
  }
};

}  // namespace

void FormatUTF8(const RawUTF8& Format, TVarRecs Args, RawUTF8& result) {
  // result is emptied before Format and the arguments' text are read, so neither may refer to it.
  result.clear();
  if (Format.empty() || Args.empty()) {
    // Without arguments the format is returned as it is, percent signs included.
    result = Format;
    return;
  }
  // A lone percent sign skips parsing; Args[0] exists because an empty list has already returned.
  // Further arguments are ignored, as they are in the parsed form once the format ends.
  if (Format == "%") {
    VarRecToUTF8(Args[0], result);
    return;
  }
  TFormatUTF8 f;
  f.Parse(Format, Args);
  if (f.L == 0) return;
  result.resize(f.L);
  f.Write(result.data());
}

RawUTF8 FormatUTF8(const RawUTF8& Format, TVarRecs Args) {
  RawUTF8 r;
  FormatUTF8(Format, Args, r);
  return r;
}

RawUTF8 FormatUTF8(const RawUTF8& Format, std::initializer_list<TVarRec> Args) {
  // The view covers the initializer list's temporary array, which lives until the caller's full
  // expression ends.
  return FormatUTF8(Format, TVarRecs(Args.begin(), Args.size()));
}

void FormatString(const RawUTF8& Format, TVarRecs Args, AnsiString& result) {
  if (Format.empty() || Args.empty()) {
    UTF8DecodeToString(Format.data(), static_cast<ptrdiff_t>(Format.size()), result);
    return;
  }
  TFormatUTF8 f;
  f.Parse(Format, Args);
  RawUTF8 utf8(f.L, '\0');
  f.Write(utf8.data());
  // The pieces are joined as UTF-8 first, then decoded in one call.
  UTF8DecodeToString(utf8.data(), static_cast<ptrdiff_t>(utf8.size()), result);
}

EKesException EKesException::CreateUTF8(const RawUTF8& format, std::initializer_list<TVarRec> args) {
  // Builds the exception and returns it; throwing is left to the caller.
  return EKesException(FormatUTF8(format, args));
}

}  // namespace kes
