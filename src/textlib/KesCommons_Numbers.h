// Numbers as text without the locale: integers, floats, currency, hexadecimal, tolerant float
// comparison and the "%" pattern filler FormatUTF8.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "textlib/KesTypes.h"

namespace kes {

// Floating-point values of the widest kind the library formats.
using Extended = long double;

// Significant digits written for double and extended values.
constexpr int DOUBLE_PRECISION = 15;
constexpr int EXTENDED_PRECISION = 18;

// The 100 two-character texts "00" to "99".
extern const char TwoDigitLookup[100][2];
// Two hexadecimal characters of each byte, high nibble first, upper and lower case.
extern const char (&TwoDigitsHex)[256][2];
extern const char (&TwoDigitsHexLower)[256][2];
extern const char HexChars[17];
extern const char HexCharsLower[17];

// The texts "0" to "999", built once; small numbers are answered from here.
const std::array<RawUTF8, 1000>& SmallUInt32UTF8();

enum TFloatNan { fnNumber, fnNan, fnInf, fnNegInf };
// JSON texts of zero and of the special values; the quotes belong to the text.
extern const std::string_view JSON_NAN[4];

// Integer writers: write backwards, ending just before P, and return the first character.
// StrInt32 may also write the byte before a non-negative result: give 12 bytes of room.
char* StrUInt32(char* P, uint32_t val);
char* StrInt32(char* P, int32_t val);
char* StrUInt64(char* P, uint64_t val);

RawUTF8 Int32ToUtf8(int32_t Value);
// Writes into result, reusing its storage.
void Int32ToUtf8(int32_t Value, RawUTF8& result);
void UInt32ToUtf8(uint32_t Value, RawUTF8& result);
void UInt64ToUtf8(uint64_t Value, RawUTF8& result);
AnsiString IntToString(int32_t Value);

// General float text: at most Precision significant digits, trailing zeros removed, "." as
// decimal separator, an "E" exponent where the fixed form would be too long or too small;
// NAN, INF and -INF for the special values. Returns the length written to S.
int ExtendedToShort(std::string& S, Extended Value, int Precision);
int DoubleToShort(std::string& S, double Value);
void ExtendedToStr(Extended Value, int Precision, RawUTF8& result);
void DoubleToStr(double Value, RawUTF8& result);
// Fixed notation without exponent, trimmed to Precision significant digits.
int ExtendedToShortNoExp(std::string& S, Extended Value, int Precision);
int DoubleToShortNoExp(std::string& S, double Value);
// The length of S to keep for Precision significant digits (S may be changed by rounding).
int FloatStringNoExp(std::string& S, int Precision);
// A JSON number: a view of tmp or of one of the JSON_NAN texts.
std::string_view ExtendedToJSON(std::string& tmp, Extended Value, int Precision, bool NoExp);
std::string_view DoubleToJSON(std::string& tmp, double Value, bool NoExp);

// Currency values are 64-bit integers holding the amount times 10,000.
char* StrCurr64(char* P, int64_t Value);
void Curr64ToStr(int64_t Value, RawUTF8& result);
RawUTF8 Curr64ToStr(int64_t Value);
int Curr64ToPChar(int64_t Value, char* Dest);
int64_t StrToCurr64(const char* P, bool* NoDecimal = nullptr);

// Hexadecimal: two characters per byte, high nibble first.
void BinToHex(const void* Bin, char* Hex, ptrdiff_t BinBytes);
void BinToHexLower(const void* Bin, char* Hex, ptrdiff_t BinBytes);
void BinToHexLower(const void* Bin, ptrdiff_t BinBytes, RawUTF8& result);
// Bytes in reverse order, so a little-endian integer reads most significant digit first.
void BinToHexDisplay(const void* Bin, char* Hex, ptrdiff_t BinBytes);
RawUTF8 BinToHexDisplay(const void* Bin, ptrdiff_t BinBytes);
void BinToHexDisplayLower(const void* Bin, char* Hex, ptrdiff_t BinBytes);
RawUTF8 CardinalToHex(uint32_t aCardinal);
RawUTF8 CardinalToHexLower(uint32_t aCardinal);
std::string CardinalToHexShort(uint32_t aCardinal);
// Upper-case digits of the address, as many as a pointer has (16 on 64-bit processors).
void PointerToHex(const void* aPointer, RawUTF8& result);

uint32_t bswap32(uint32_t a);

struct TDiv100Rec {
  uint32_t D, M;
};
void Div100(uint32_t Y, TDiv100Rec& res);

// True when |A - B| <= DoublePrec; a zero DoublePrec becomes 1E-12 times the smaller magnitude
// (at least 1E-12). A not-a-number argument equals nothing.
bool SameValue(double A, double B, double DoublePrec = 0);

// The text of one formatting argument.
struct TTempUTF8 {
  int Len = 0;
  const char* Text = nullptr;
  RawUTF8 TempRawUTF8;
  char Temp[24];
};
int VarRecToTempUTF8(const TVarRec& V, TTempUTF8& Res);
void VarRecToUTF8(const TVarRec& V, RawUTF8& result, bool* wasString = nullptr);

// Most arguments one pattern takes.
constexpr size_t kMaxFormatArgs = 31;

// Fills the pattern: every "%" takes the next argument; once they run out, the rest of the
// pattern after that "%" is copied as it stands. Raises EKesException for 32 or more arguments.
RawUTF8 FormatUTF8(const RawUTF8& Format, std::initializer_list<TVarRec> Args);
RawUTF8 FormatUTF8(const RawUTF8& Format, TVarRecs Args);
void FormatUTF8(const RawUTF8& Format, TVarRecs Args, RawUTF8& result);
// FormatUTF8 whose result is converted to the system code page.
void FormatString(const RawUTF8& Format, TVarRecs Args, AnsiString& result);

}  // namespace kes
