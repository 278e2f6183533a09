// Numbers and Booleans read from zero-terminated UTF-8 text, without the locale.
//
// Integers accumulate unsigned and never wrap: a value beyond the type's range is reported
// through err, and the forms without err saturate at the range's end. The smallest value of a
// signed type ("-2147483648", "-9223372036854775808") is read exactly.
#pragma once

#include <cstdint>

#include "textlib/KesCommons_Numbers.h"

namespace kes {

// Skips the bytes 1 to 32, reads an optional "-" or "+" (spaces after it skipped), then decimal
// digits up to the first non-digit; the signed value, 0 without digit or for nullptr.
int32_t GetInteger(const char* P);
// The same; err is 0 only when the digits run up to the terminator and the value fits. Else err
// is 1 and the answer is 0 without a digit, or the value read before the character that stopped
// the reading, with its sign (a digit that would leave the range stops it too).
int32_t GetInteger(const char* P, int& err);
// Skips the bytes 1 to 32, then decimal digits; no sign. 0 without digit; saturates.
uint32_t GetCardinal(const char* P);
// "true" and "1" are True, "false" and "0" False, in any letter case; any other text (the empty
// text, nullptr, "2", "no") is not a Boolean: False, with *valid False when asked.
bool GetBoolean(const char* P, bool* valid = nullptr);
// Skips bytes below "!", an optional "-" or "+" followed by spaces, then decimal digits; 0
// without digit; saturates.
void SetInt64(const char* P, int64_t& result);
// The same as an unsigned value: only "+" is taken as sign.
void SetQWord(const char* P, uint64_t& result);
// Reads like SetInt64; err is 0 when the digits run up to the terminator and the value fits.
// Else err is the position of the character that stopped the reading, counted from the first
// character after the sign (1 when the first digit is missing), and the answer is the value read
// before it, with its sign.
int64_t GetInt64(const char* P, int& err);
// Skips spaces, then an optional sign, digits with an optional "." and fraction (at least one
// digit in all), and an optional exponent ("e" or "E", an optional sign, digits). The value is
// the correctly rounded double of the text, the same as std::from_chars gives. err is 0 when
// the text is read up to the terminator; else err is the 1-based position of the first character
// that does not fit and the answer is the mantissa read so far with its sign (no exponent). A
// value beyond the double's range gives err at the number's first character, and infinity or
// zero with the sign. nullptr gives 0 and err 1.
Extended GetExtended(const char* P, int& err);
Extended GetExtended(const char* P);

}  // namespace kes
