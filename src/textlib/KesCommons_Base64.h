// Base64 (RFC 4648) text of binary data and back, hexadecimal text to bytes, and GUIDs as text.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "textlib/KesTypes.h"

namespace kes {

// The Base64 alphabet of RFC 4648 section 4, and its URL-safe form of section 5 ("-" and "_"
// in place of "+" and "/").
extern const char b64enc[65];
extern const char b64URIenc[65];

// The three bytes EF BF B0 (U+FFF0 in UTF-8), read as a little-endian number, that tag a JSON
// string holding Base64 binary data.
constexpr uint32_t JSON_BASE64_MAGIC = 0xB0BFEF;
// The same three bytes as text.
constexpr char JSON_BASE64_MAGIC_TEXT[4] = "\xEF\xBF\xB0";

// A decoding table: the value 0..63 of each character, negative for every other byte.
using TBase64Dec = int8_t[256];

// Encodes the len div 3 whole 3-byte groups of sp into 4 characters each at rp; the number of
// groups. The caller writes the 1 or 2 remaining bytes and the "=" padding.
int Base64EncodeMain(char* rp, const char* sp, uint32_t len);
// The whole padded Base64 text of the bytes.
RawUTF8 BinToBase64(const void* Data, size_t Len);
// The URL-safe text, without padding.
RawUTF8 BinToBase64URI(const void* Data, size_t Len);

// Decodes len characters without padding: each 4 give 3 bytes, a remainder of 2 gives 1 byte,
// of 3 gives 2, of 1 nothing. False at a character with a negative table value (the bytes of the
// groups before it are written).
bool Base64AnyDecode(const TBase64Dec& decode, const char* sp, char* rp, ptrdiff_t len);
// The byte count of padded Base64 text: 0 when len is 0 or not a multiple of 4; else len div 4
// x 3, less 2 when it ends with "==", less 1 when it ends with one "=". Only "=" pads.
int Base64ToBinLength(const char* sp, ptrdiff_t len);
// Decodes padded Base64 text; on failure (empty text, a length not a multiple of 4, a character
// outside the alphabet, "=" anywhere but the last two places) data is empty and False answered.
bool Base64ToBinSafe(const char* sp, ptrdiff_t len, RawByteString& data);
// Decodes URL-safe Base64 text without padding; on failure (empty text, a length of 4n + 1, a
// character outside the alphabet) data is empty and False answered.
bool Base64uriToBinSafe(const char* sp, ptrdiff_t len, RawByteString& data);
// When the text is longer than 3 bytes and starts with JSON_BASE64_MAGIC, decodes the rest with
// Base64ToBinSafe; else False (Blob then empty).
bool Base64MagicCheckAndDecode(const char* Value, ptrdiff_t ValueLen, RawByteString& Blob);

// Reads 2 x BinBytes hexadecimal characters (either case), the first one the high nibble. Bin is
// written only when every character is valid; a null Bin only validates. A null Hex gives False,
// BinBytes <= 0 True. The first form reads zero-terminated text (the terminator is not a digit,
// so it never reads past it); the second at most HexLen characters.
bool HexToBin(const char* Hex, uint8_t* Bin, int BinBytes);
bool HexToBin(const char* Hex, size_t HexLen, uint8_t* Bin, int BinBytes);
// The same, filling Bin from its last byte backwards (the text shows the most significant byte
// first, as BinToHexDisplay writes it).
bool HexDisplayToBin(const char* Hex, uint8_t* Bin, int BinBytes);
bool HexDisplayToBin(const char* Hex, size_t HexLen, uint8_t* Bin, int BinBytes);

// A GUID in its binary layout: D1 a little-endian 32-bit number, D2 and D3 little-endian 16-bit
// numbers, then 8 bytes in order.
struct TGUID {
  uint32_t D1;
  uint16_t D2;
  uint16_t D3;
  uint8_t D4[8];
  friend bool operator==(const TGUID&, const TGUID&) = default;
};
static_assert(sizeof(TGUID) == 16);
// The binary layout is the memory layout on the little-endian processors the program runs on.
static_assert(std::endian::native == std::endian::little);

// Length of the text form XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX.
constexpr int kGUIDTextLen = 36;

// Writes the 36 upper-case characters of the 16 bytes at guid; the position after them.
char* GUIDToText(char* P, const uint8_t* guid);
char* GUIDToText(char* P, const TGUID& guid);
RawUTF8 GUIDToRawUTF8(const TGUID& guid);
// Reads the 36-character form (digits of either case, "-" exactly at the four separators) of
// zero-terminated text; the position after it, or nullptr at the first invalid character. The
// 16 bytes are written only on success.
const char* TextToGUID(const char* P, uint8_t* guid);
const char* TextToGUID(const char* P, TGUID& guid);

}  // namespace kes
