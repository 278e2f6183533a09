// Character classification and conversion tables, computed when the program is compiled.
#include "textlib/KesCommons_Tables.h"

#include <array>
#include <string_view>

namespace kes {

namespace {

// Fills byte-indexed lookup tables for hexadecimal, Base64, decimal pairs, JSON escaping and
// character classes at compile time, so converting or classifying a byte is one array read.
// make_tables builds them all in a single Tables value, kTables, and the public names are
// references to its member arrays. Some entries first get a default and are then overwritten, so
// the order of the steps in make_tables matters.
constexpr std::string_view kB64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kB64URI = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }
constexpr bool is_upper(int c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_lower(int c) { return c >= 'a' && c <= 'z'; }
constexpr bool is_alnum(int c) { return is_digit(c) || is_upper(c) || is_lower(c); }

struct Tables {
  uint8_t hex[256]{};
  int8_t b64[256]{};
  int8_t b64uri[256]{};
  uint8_t twodigits[100][2]{};
  uint8_t jsonescape[256]{};
  uint8_t textchars[256]{};
  uint8_t jsonchars[256]{};
};

constexpr Tables make_tables() {
  Tables t{};
  for (int c = 0; c < 256; ++c) {
    t.hex[c] = is_digit(c) ? static_cast<uint8_t>(c - '0')
               : (c >= 'A' && c <= 'F') ? static_cast<uint8_t>(c - 'A' + 10)
               : (c >= 'a' && c <= 'f') ? static_cast<uint8_t>(c - 'a' + 10)
                                        : uint8_t{255};
    // Both Base64 tables start as invalid and the alphabet loops below overwrite 64 entries each,
    // so those loops have to come later. Index 0 is a real value ('A'), which is why an unset
    // entry cannot stay 0.
    t.b64[c] = -1;
    t.b64uri[c] = -1;
  }
  for (size_t i = 0; i < kB64.size(); ++i) t.b64[static_cast<uint8_t>(kB64[i])] = static_cast<int8_t>(i);
  t.b64[static_cast<uint8_t>('=')] = -2;
  for (size_t i = 0; i < kB64URI.size(); ++i) t.b64uri[static_cast<uint8_t>(kB64URI[i])] = static_cast<int8_t>(i);
  for (int n = 0; n < 100; ++n) {
    t.twodigits[n][0] = static_cast<uint8_t>(n / 10);
    t.twodigits[n][1] = static_cast<uint8_t>(n % 10);
  }
  t.jsonescape[0] = 1;
  // The long form is set first, then the lines below give five of these bytes the letter of their
  // short form: byte 10 goes from 2 to 'n', byte 11 stays 2. The letters are printable characters,
  // so they cannot collide with the codes 0 to 2.
  for (int c = 1; c < 32; ++c) t.jsonescape[c] = 2;
  t.jsonescape[8] = 'b';
  t.jsonescape[9] = 't';
  t.jsonescape[10] = 'n';
  t.jsonescape[12] = 'f';
  t.jsonescape[13] = 'r';
  t.jsonescape[static_cast<unsigned char>('\\')] = '\\';
  t.jsonescape[static_cast<unsigned char>('"')] = '"';
  for (int c = 0; c < 256; ++c) {
    // The classes overlap and a byte carries the sum of its bits: '5' gets 1 + 16 + 64 + 128 =
    // 209.
    uint8_t f = 0;
    if (c != 0 && c != 10 && c != 13) f |= tcNot01013;
    if (c == 10 || c == 13) f |= tc1013;
    if (c >= 1 && c <= 32 && c != 10 && c != 13) f |= tcCtrlNotLF;
    if ((c >= 1 && c <= 32) || c == ';') f |= tcCtrlNot0Comma;
    if (is_alnum(c)) f |= tcWord;
    if (is_upper(c) || is_lower(c) || c == '_') f |= tcIdentifierFirstChar;
    if (is_alnum(c) || c == '_') f |= tcIdentifier;
    if (is_alnum(c) || c == '_' || c == '-' || c == '.') f |= tcURIUnreserved;
    t.textchars[c] = f;
    uint8_t j = 0;
    if (is_alnum(c) || c == '_' || c == '$') j |= jcJsonIdentifierFirstChar;
    if (is_alnum(c) || c == '_' || c == '.' || c == '[' || c == ']') j |= jcJsonIdentifier;
    if (c == ',' || c == ':' || c == ']' || c == '}') j |= jcEndOfJSONField | jcEndOfJSONFieldOr0;
    if (c == 0) j |= jcEndOfJSONFieldOr0;
    // The colon is left out here although it ends a field above: ',' gets 4 + 8 + 16 = 28, ':'
    // only 12.
    if (c == 0 || c == 9 || c == 10 || c == 13 || c == ' ' || c == ',' || c == ']' || c == '}')
      j |= jcEndOfJSONValueField;
    if (is_digit(c) || c == '+' || c == '-') j |= jcDigitChar;
    if (is_digit(c) || c == '-') j |= jcDigitFirstChar;
    if (is_digit(c) || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e') j |= jcDigitFloatChar;
    t.jsonchars[c] = j;
  }
  return t;
}

constexpr Tables kTables = make_tables();

}  // namespace

const uint8_t (&ConvertHexToBin)[256] = kTables.hex;
const int8_t (&ConvertBase64ToBin)[256] = kTables.b64;
const int8_t (&ConvertBase64URIToBin)[256] = kTables.b64uri;
const uint8_t (&TwoDigitByteLookupW)[100][2] = kTables.twodigits;
const uint8_t (&JSON_ESCAPE)[256] = kTables.jsonescape;
const uint8_t (&TEXT_CHARS)[256] = kTables.textchars;
const uint8_t (&JSON_CHARS)[256] = kTables.jsonchars;

}  // namespace kes
