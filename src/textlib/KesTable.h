// The library's second unit: UTF-8 validity checks and the marker of dates in JSON text.
#pragma once

#include <cstddef>
#include <string_view>

namespace kes {

// The UTF-8 form of U+FFF1 that marks a date in JSON text.
constexpr std::string_view JSON_SQLDATE_MAGIC_TEXT = "\xEF\xBF\xB1";

// True when every byte of 128 or more is a lead byte with a known count of continuation bytes
// (UTF8_EXTRABYTES), each in 0x80..0xBF; nullptr is valid. The first form stops at the zero
// byte; the length form also rejects a zero byte and a sequence cut by the end.
bool IsValidUTF8Pas(const char* source);
bool IsValidUTF8LenPas(const char* source, ptrdiff_t sourcelen);

using TIsValidUTF8 = bool (*)(const char* source);
using TIsValidUTF8Len = bool (*)(const char* source, ptrdiff_t sourcelen);
// The checkers in use.
extern TIsValidUTF8 DoIsValidUTF8;
extern TIsValidUTF8Len DoIsValidUTF8Len;

}  // namespace kes
