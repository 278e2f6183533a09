// Character classification and conversion tables of the library, and its fixed texts.
#pragma once

#include <cstdint>
#include <string_view>

namespace kes {

// Value of a hexadecimal digit ("0".."9", "A".."F", "a".."f"); 255 for every other byte.
extern const uint8_t (&ConvertHexToBin)[256];
// Value 0..63 of a character of the Base64 alphabet (RFC 4648 section 4), -2 for "=", -1 else.
extern const int8_t (&ConvertBase64ToBin)[256];
// The same for the URL-safe alphabet (RFC 4648 section 5); "=" is not part of it.
extern const int8_t (&ConvertBase64URIToBin)[256];
// The pairs "00".."99" as digit values: entry n holds n div 10 and n mod 10.
extern const uint8_t (&TwoDigitByteLookupW)[100][2];

// How a byte is written inside a JSON string: 0 as it is, 1 end of text (byte 0), 2 as a
// backslash, u, 00 and two hexadecimal digits, else the character written after a backslash.
extern const uint8_t (&JSON_ESCAPE)[256];

// Classes of TEXT_CHARS, one bit each.
enum TTextChar : uint8_t {
  tcNot01013 = 1 << 0,             // every byte but 0, 10 and 13
  tc1013 = 1 << 1,                 // 10 and 13
  tcCtrlNotLF = 1 << 2,            // 1..9, 11, 12, 14..32
  tcCtrlNot0Comma = 1 << 3,        // 1..32 and ";"
  tcWord = 1 << 4,                 // 0-9 A-Z a-z
  tcIdentifierFirstChar = 1 << 5,  // A-Z _ a-z
  tcIdentifier = 1 << 6,           // 0-9 A-Z _ a-z
  tcURIUnreserved = 1 << 7,        // - . 0-9 A-Z _ a-z
};
extern const uint8_t (&TEXT_CHARS)[256];

// Classes of JSON_CHARS, one bit each.
enum TJsonChar : uint8_t {
  jcJsonIdentifierFirstChar = 1 << 0,  // $ 0-9 A-Z _ a-z
  jcJsonIdentifier = 1 << 1,           // . 0-9 A-Z [ ] _ a-z
  jcEndOfJSONField = 1 << 2,           // , : ] }
  jcEndOfJSONFieldOr0 = 1 << 3,        // the same and byte 0
  jcEndOfJSONValueField = 1 << 4,      // 0, tab, LF, CR, space , ] }
  jcDigitChar = 1 << 5,                // + - 0-9
  jcDigitFirstChar = 1 << 6,           // - 0-9
  jcDigitFloatChar = 1 << 7,           // + - . 0-9 E e
};
extern const uint8_t (&JSON_CHARS)[256];

constexpr std::string_view JSON_CONTENT_TYPE_VAR = "application/json; charset=UTF-8";
constexpr std::string_view JSON_CONTENT_TYPE_HEADER_VAR = "Content-Type: application/json; charset=UTF-8";
constexpr std::string_view NULL_STR_VAR = "null";
constexpr std::string_view BOOL_UTF8[2] = {"false", "true"};

}  // namespace kes
