// Base64 encoding and decoding, hexadecimal text to bytes, GUID text.
#include "textlib/KesCommons_Base64.h"

#include <array>
#include <cstring>

#include "textlib/KesCommons_Numbers.h"
#include "textlib/KesCommons_Tables.h"

namespace kes {

// Turns bytes into Base64, hexadecimal and GUID text and back. Encoding goes through encode, which
// sizes the string, fills the whole 3-byte groups from a pair table and leaves the last 1 or 2
// bytes to encode_tail. The checked decoders size their output first, then run decode_fast, which
// hands the end of the text to Base64AnyDecode, and they empty the output when either fails. The
// hexadecimal and GUID readers validate the whole text before they write a byte.
const char b64enc[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char b64URIenc[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

namespace {

// The two characters of every 12-bit group, so that 3 bytes are written with two look-ups.
using PairTable = std::array<std::array<char, 2>, 4096>;

constexpr PairTable make_pairs(const char* alphabet) {
  PairTable t{};
  for (int i = 0; i < 4096; ++i) {
    t[i][0] = alphabet[i >> 6];
    t[i][1] = alphabet[i & 63];
  }
  return t;
}

// The literal repeats b64enc because that array is const but not constexpr, so it cannot be read
// at compile time. The two must stay identical: encode takes whole groups from this table and the
// tail from the array.
constexpr PairTable kPairs = make_pairs("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
constexpr PairTable kPairsURI = make_pairs("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_");

// Each group becomes a 24-bit number whose two 12-bit halves index the table. Bytes 4D 61 6E give
// halves 0x4D6 and 0x16E, so "TW" and "Fu".
size_t encode_groups(char* rp, const uint8_t* sp, size_t groups, const PairTable& pairs) {
  for (size_t g = 0; g < groups; ++g, sp += 3, rp += 4) {
    const uint32_t v = (uint32_t{sp[0]} << 16) | (uint32_t{sp[1]} << 8) | sp[2];
    std::memcpy(rp, pairs[v >> 12].data(), 2);
    std::memcpy(rp + 2, pairs[v & 0xFFF].data(), 2);
  }
  return groups;
}

// Writes the 1 or 2 remaining bytes; with padding they take 4 characters, else 2 or 3.
char* encode_tail(char* rp, const uint8_t* sp, size_t rest, const char* alphabet, bool pad) {
  if (rest == 0) return rp;
  // Missing bytes count as zero bits. The single byte 4D gives indexes 19 and 16, so "TQ", or
  // "TQ==" with padding.
  const uint32_t v = (uint32_t{sp[0]} << 16) | (rest == 2 ? uint32_t{sp[1]} << 8 : 0);
  *rp++ = alphabet[v >> 18];
  *rp++ = alphabet[(v >> 12) & 63];
  if (rest == 2) {
    *rp++ = alphabet[(v >> 6) & 63];
  } else if (pad) {
    *rp++ = '=';
  }
  if (pad) *rp++ = '=';
  return rp;
}

RawUTF8 encode(const void* Data, size_t Len, const char* alphabet, const PairTable& pairs, bool pad) {
  RawUTF8 r;
  if (Data == nullptr || Len == 0) return r;
  const size_t groups = Len / 3, rest = Len % 3;
  // The size must match exactly what the two writers below produce, as neither checks bounds. For
  // 4 bytes it is 8 characters with padding and 6 without.
  r.resize(groups * 4 + (rest == 0 ? 0 : pad ? 4 : rest + 1));
  auto* sp = static_cast<const uint8_t*>(Data);
  encode_groups(r.data(), sp, groups, pairs);
  encode_tail(r.data() + groups * 4, sp + groups * 3, rest, alphabet, pad);
  return r;
}

// Decoding tables with each character's value already in place for its position in a group of
// four (shifted by 18, 12, 6, 0); any byte outside the alphabet sets the top byte, so one test
// checks a whole group.
struct ShiftedTables {
  uint32_t t[4][256];
};

// Everything starts as invalid, then the alphabet's entries are overwritten. The largest valid
// entry is 63 << 18, which stays below the top byte, so OR-ing valid entries can never look like
// an error.
constexpr ShiftedTables make_shifted(std::string_view alphabet) {
  ShiftedTables r{};
  for (int k = 0; k < 4; ++k)
    for (int c = 0; c < 256; ++c) r.t[k][c] = 0xFF000000u;
  for (size_t i = 0; i < alphabet.size(); ++i)
    for (int k = 0; k < 4; ++k) r.t[k][static_cast<uint8_t>(alphabet[i])] = static_cast<uint32_t>(i) << (18 - 6 * k);
  return r;
}

// Must accept the same characters as the byte table passed along with it, since decode_fast reads
// the last characters of a text through that one.
constexpr ShiftedTables kDec = make_shifted("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
constexpr ShiftedTables kDecURI = make_shifted("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_");

// Decodes the whole groups of len characters through the shifted tables, then the remainder
// through the byte table; false at a character outside the alphabet.
bool decode_fast(const ShiftedTables& d, const TBase64Dec& dec, const char* sp, char* rp, ptrdiff_t len) {
  auto* s = reinterpret_cast<const uint8_t*>(sp);
  auto* r = reinterpret_cast<uint8_t*>(rp);
  // While another group follows, 4 bytes are stored at once (the fourth is overwritten next).
  for (; len >= 8; len -= 4, s += 4, r += 3) {
    const uint32_t x = d.t[0][s[0]] | d.t[1][s[1]] | d.t[2][s[2]] | d.t[3][s[3]];
    if ((x & 0xFF000000u) != 0) return false;
    // The shift and swap put the first decoded byte at the lowest address on a little-endian
    // processor. The fourth byte stored is zero and still inside the output, because at least 4
    // more characters follow.
    const uint32_t be = __builtin_bswap32(x << 8);
    std::memcpy(r, &be, 4);
  }
  // Between 4 and 7 characters are left here for longer texts, and this call writes only the exact
  // bytes they stand for.
  return Base64AnyDecode(dec, reinterpret_cast<const char*>(s), reinterpret_cast<char*>(r), len);
}

bool hex_valid(const char* Hex, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (ConvertHexToBin[static_cast<uint8_t>(Hex[i])] > 15) return false;
  return true;
}

uint8_t hex_byte(const char* h) {
  return static_cast<uint8_t>((ConvertHexToBin[static_cast<uint8_t>(h[0])] << 4) |
                              ConvertHexToBin[static_cast<uint8_t>(h[1])]);
}

// The number of characters of zero-terminated text up to max, without reading past its end.
size_t bounded_len(const char* s, size_t max) {
  const void* z = std::memchr(s, 0, max);
  return z == nullptr ? max : static_cast<size_t>(static_cast<const char*>(z) - s);
}

// Characters beyond the 2 x BinBytes needed are ignored. With display set, "0102" is stored as 02
// 01. Callers have already dealt with BinBytes <= 0, so the conversion to size_t cannot wrap.
bool hex_to_bin(const char* Hex, size_t HexLen, uint8_t* Bin, int BinBytes, bool display) {
  if (Hex == nullptr) return false;
  const size_t n = static_cast<size_t>(BinBytes) * 2;
  if (HexLen < n || !hex_valid(Hex, n)) return false;
  if (Bin == nullptr) return true;
  for (int i = 0; i < BinBytes; ++i) Bin[display ? BinBytes - 1 - i : i] = hex_byte(Hex + 2 * i);
  return true;
}

// Offsets in the 36-character text of the 16 bytes of the binary layout.
constexpr int kGuidTextPos[16] = {6, 4, 2, 0, 11, 9, 16, 14, 19, 21, 24, 26, 28, 30, 32, 34};
constexpr int kGuidDashPos[4] = {8, 13, 18, 23};

}  // namespace

int Base64EncodeMain(char* rp, const char* sp, uint32_t len) {
  return static_cast<int>(encode_groups(rp, reinterpret_cast<const uint8_t*>(sp), len / 3, kPairs));
}

RawUTF8 BinToBase64(const void* Data, size_t Len) { return encode(Data, Len, b64enc, kPairs, true); }

RawUTF8 BinToBase64URI(const void* Data, size_t Len) { return encode(Data, Len, b64URIenc, kPairsURI, false); }

bool Base64AnyDecode(const TBase64Dec& decode, const char* sp, char* rp, ptrdiff_t len) {
  auto* s = reinterpret_cast<const uint8_t*>(sp);
  auto* r = reinterpret_cast<uint8_t*>(rp);
  for (; len >= 4; len -= 4, s += 4, r += 3) {
    const int a = decode[s[0]], b = decode[s[1]], c = decode[s[2]], d = decode[s[3]];
    // The values are signed, so one negative value makes the whole OR negative.
    if ((a | b | c | d) < 0) return false;
    const uint32_t v = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6) | uint32_t(d);
    r[0] = static_cast<uint8_t>(v >> 16);
    r[1] = static_cast<uint8_t>(v >> 8);
    r[2] = static_cast<uint8_t>(v);
  }
  if (len >= 2) {
    const int a = decode[s[0]], b = decode[s[1]];
    // The third character is read only when it exists. Bits left over below the last whole byte
    // are dropped, so "TR" decodes to 4D just as "TQ" does.
    const int c = len == 3 ? decode[s[2]] : 0;
    if ((a | b | c) < 0) return false;
    const uint32_t v = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6);
    r[0] = static_cast<uint8_t>(v >> 16);
    if (len == 3) r[1] = static_cast<uint8_t>(v >> 8);
  }
  return true;
}

int Base64ToBinLength(const char* sp, ptrdiff_t len) {
  if (sp == nullptr || len <= 0 || (len & 3) != 0) return 0;
  int n = static_cast<int>(len / 4 * 3);
  // The length is at least 4 here, so both positions exist. "TQ==" gives 3 - 2 = 1 byte.
  if (sp[len - 1] == '=') n -= sp[len - 2] == '=' ? 2 : 1;
  return n;
}

// The output is cleared before the text is read, so sp must not point into data.
bool Base64ToBinSafe(const char* sp, ptrdiff_t len, RawByteString& data) {
  data.clear();
  const int n = Base64ToBinLength(sp, len);
  if (n <= 0) return false;
  // The characters without padding: the table answers -2 for any "=" left among them.
  const ptrdiff_t chars = len - (sp[len - 1] != '=' ? 0 : sp[len - 2] == '=' ? 2 : 1);
  data.resize(static_cast<size_t>(n));
  if (decode_fast(kDec, ConvertBase64ToBin, sp, data.data(), chars)) return true;
  data.clear();
  return false;
}

bool Base64uriToBinSafe(const char* sp, ptrdiff_t len, RawByteString& data) {
  data.clear();
  if (sp == nullptr || len <= 0 || (len & 3) == 1) return false;
  // A remainder of 2 characters adds 1 byte and one of 3 adds 2, so 6 characters give 4 bytes. A
  // remainder of 1 was refused above, as Base64AnyDecode would silently skip it.
  data.resize(static_cast<size_t>(len / 4 * 3 + ((len & 3) == 0 ? 0 : (len & 3) - 1)));
  if (decode_fast(kDecURI, ConvertBase64URIToBin, sp, data.data(), len)) return true;
  data.clear();
  return false;
}

bool Base64MagicCheckAndDecode(const char* Value, ptrdiff_t ValueLen, RawByteString& Blob) {
  // The length test comes first, so memcmp never reads beyond a short value.
  if (Value == nullptr || ValueLen <= 3 || std::memcmp(Value, JSON_BASE64_MAGIC_TEXT, 3) != 0) {
    Blob.clear();
    return false;
  }
  return Base64ToBinSafe(Value + 3, ValueLen - 3, Blob);
}

bool HexToBin(const char* Hex, uint8_t* Bin, int BinBytes) {
  if (BinBytes <= 0) return true;
  // Tested before the length is measured, because memchr must not be given a null pointer.
  if (Hex == nullptr) return false;
  return hex_to_bin(Hex, bounded_len(Hex, static_cast<size_t>(BinBytes) * 2), Bin, BinBytes, false);
}

bool HexToBin(const char* Hex, size_t HexLen, uint8_t* Bin, int BinBytes) {
  if (BinBytes <= 0) return true;
  return hex_to_bin(Hex, HexLen, Bin, BinBytes, false);
}

bool HexDisplayToBin(const char* Hex, uint8_t* Bin, int BinBytes) {
  if (BinBytes <= 0) return true;
  if (Hex == nullptr) return false;
  return hex_to_bin(Hex, bounded_len(Hex, static_cast<size_t>(BinBytes) * 2), Bin, BinBytes, true);
}

bool HexDisplayToBin(const char* Hex, size_t HexLen, uint8_t* Bin, int BinBytes) {
  if (BinBytes <= 0) return true;
  return hex_to_bin(Hex, HexLen, Bin, BinBytes, true);
}

// Writes exactly 36 characters and no terminator, so the caller provides the room and ends the
// text itself.
char* GUIDToText(char* P, const uint8_t* guid) {
  for (int i = 0; i < 16; ++i) std::memcpy(P + kGuidTextPos[i], TwoDigitsHex[guid[i]], 2);
  for (int d : kGuidDashPos) P[d] = '-';
  return P + kGUIDTextLen;
}

char* GUIDToText(char* P, const TGUID& guid) { return GUIDToText(P, reinterpret_cast<const uint8_t*>(&guid)); }

RawUTF8 GUIDToRawUTF8(const TGUID& guid) {
  RawUTF8 r(kGUIDTextLen, '\0');
  GUIDToText(r.data(), guid);
  return r;
}

// Text after the 36th character is not examined; a caller that needs an exact match checks what
// the returned pointer points at.
const char* TextToGUID(const char* P, uint8_t* guid) {
  if (P == nullptr) return nullptr;
  // Every position is checked in text order, so reading stops at the terminator.
  for (int i = 0; i < kGUIDTextLen; ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? P[i] != '-' : ConvertHexToBin[static_cast<uint8_t>(P[i])] > 15) return nullptr;
  }
  // The position table undoes the byte order of the first three fields: text starting "00112233"
  // is stored as 33 22 11 00.
  for (int i = 0; i < 16; ++i) guid[i] = hex_byte(P + kGuidTextPos[i]);
  return P + kGUIDTextLen;
}

// TGUID is 16 bytes in the same layout, so its memory is filled directly and stays unchanged on
// failure.
const char* TextToGUID(const char* P, TGUID& guid) { return TextToGUID(P, reinterpret_cast<uint8_t*>(&guid)); }

}  // namespace kes
