// Text encodings: UTF-8/UTF-16 primitives, the shared code-page converters and the scratch
// buffer used by conversions.
#include "textlib/KesCommons_Encoding.h"

#include <iconv.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "textlib/KesCommons_Low.h"
#include "textlib/KesCommons_Numbers.h"
#include "textlib/KesCommons_TextWriter.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KES_UTF16_SSSE3 1
#endif

namespace kes {

uint32_t GetACP() { return kSystemCodePage; }

const uint16_t WinAnsiUnicodeChars[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The UTF-8 tables, defined once: the lookups below and the rest of the library share them.
constexpr uint8_t UTF8_EXTRABYTES[256] = {
#define R16(x) x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x
    R16(0), R16(0), R16(0), R16(0), R16(0), R16(0), R16(0), R16(0),
    R16(0), R16(0), R16(0), R16(0),
    R16(1), R16(1), R16(2), 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 0, 0
#undef R16
};

constexpr uint8_t UTF8_FIRSTBYTE[7] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};

namespace {

constexpr uint32_t extra_offset(int n) {
  uint32_t v = static_cast<uint32_t>(static_cast<uint64_t>(UTF8_FIRSTBYTE[n + 1]) << (6 * n));
  for (int k = 0; k < n; ++k) v += 0x80u << (6 * k);
  return v;
}

// Little-endian loads and stores, as the word tricks of the fast paths read bytes.
static_assert(std::endian::native == std::endian::little, "the UTF fast paths read words little-endian");
inline uint32_t ld4(const void* p) { uint32_t v; std::memcpy(&v, p, 4); return v; }
inline void st16(uint8_t* p, uint32_t v) {
  const uint16_t h = static_cast<uint16_t>(v);
  std::memcpy(p, &h, 2);
}
inline void st32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline void st64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

// A UTF-16 unit of U+0800..U+FFFF outside the surrogates: three UTF-8 bytes.
inline bool is_three_byte_unit(uint32_t c) { return c >= 0x800 && c - 0xD800 >= 0x800; }
// Its three bytes, lead byte lowest.
inline uint32_t three_bytes(uint32_t c) {
  return 0x8080E0 | (c >> 12) | (((c >> 6) & 0x3F) << 8) | ((c & 0x3F) << 16);
}

inline bool is_high_surrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool is_low_surrogate(uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

constexpr uint32_t kReplacementChar = 0xFFFD;

// Writes the 2..4 bytes of a code point of 0x80..0x10FFFF.
inline int put_utf8(uint8_t* d, uint32_t c) {
  if (c < 0x800) {
    d[0] = static_cast<uint8_t>(0xC0 | (c >> 6));
    d[1] = static_cast<uint8_t>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    d[0] = static_cast<uint8_t>(0xE0 | (c >> 12));
    d[1] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
    d[2] = static_cast<uint8_t>(0x80 | (c & 0x3F));
    return 3;
  }
  d[0] = static_cast<uint8_t>(0xF0 | (c >> 18));
  d[1] = static_cast<uint8_t>(0x80 | ((c >> 12) & 0x3F));
  d[2] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
  d[3] = static_cast<uint8_t>(0x80 | (c & 0x3F));
  return 4;
}

inline int utf8_len(uint32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// Decodes one multi-byte sequence starting at the lead byte *s (s < end). Returns false at a
// stray continuation byte, 0xFE/0xFF, a sequence cut by the end, or a bad continuation byte.
inline bool decode_sequence(const uint8_t*& s, const uint8_t* end, uint32_t& value, int& n) {
  const uint32_t c = *s;
  n = UTF8_EXTRABYTES[c];
  if (n == 0 || end - s - 1 < n) return false;
  uint32_t v = c;
  const uint8_t* p = s + 1;
  for (int i = 0; i < n; ++i, ++p) {
    if ((*p & 0xC0) != 0x80) return false;
    v = (v << 6) + *p;
  }
  value = v - UTF8_EXTRA[n].offset;
  s = p;
  return true;
}

}  // namespace

const TUTF8Extra UTF8_EXTRA[7] = {
    {0, 0x10000},
    {extra_offset(1), 0x80},
    {extra_offset(2), 0x800},
    {extra_offset(3), 0x10000},
    {extra_offset(4), 0x200000},
    {extra_offset(5), 0x4000000},
    {0, 0x4000000},
};

// ---------------------------------------------------------------------------------------------
// TKesTempBuffer

// Requests up to this many bytes are served from the inline room.
constexpr ptrdiff_t kTempInline = 4096 - 16;

void* TKesTempBuffer::Init(ptrdiff_t SourceLen) {
  Done();
  len = SourceLen;
  if (len <= 0) {
    buf = nullptr;
  } else if (len <= kTempInline) {
    buf = tmp;
  } else {
    buf = std::malloc(static_cast<size_t>(len) + 16);
    if (buf == nullptr) throw std::bad_alloc();
  }
  return buf;
}

void* TKesTempBuffer::Init(const void* Source, ptrdiff_t SourceLen) {
  Init(SourceLen);
  if (Source != nullptr && len > 0) {
    MoveFast(Source, buf, len);
    std::memset(static_cast<uint8_t*>(buf) + len, 0, 4);
  }
  return buf;
}

void TKesTempBuffer::Done(const void* EndBuf, RawUTF8& Dest) {
  if (EndBuf == nullptr || buf == nullptr)
    Dest.clear();
  else
    Dest.assign(static_cast<const char*>(buf),
                static_cast<size_t>(static_cast<const char*>(EndBuf) - static_cast<const char*>(buf)));
  Done();
}

void TKesTempBuffer::Done() {
  if (buf != nullptr && buf != tmp) std::free(buf);
  buf = nullptr;
}

void FastSetString(RawUTF8& s, const void* p, ptrdiff_t len) {
  if (len <= 0)
    s.clear();
  else if (p == nullptr)
    s.assign(static_cast<size_t>(len), '\0');
  else
    s.assign(static_cast<const char*>(p), static_cast<size_t>(len));
}

void FastSetStringCP(RawByteString& s, const void* p, ptrdiff_t len, uint32_t codepage) {
  (void)codepage;
  FastSetString(s, p, len);
}

// ---------------------------------------------------------------------------------------------
// UTF-8 / UTF-16 primitives

int UTF8ToWideChar(char16_t* dest, const char* source, ptrdiff_t sourceBytes, bool NoTrailingZero) {
  if (dest == nullptr) return 0;
  char16_t* d = dest;
  if (source != nullptr) {
    if (sourceBytes == 0) sourceBytes = static_cast<ptrdiff_t>(StrLen(source));
    auto s = reinterpret_cast<const uint8_t*>(source);
    const uint8_t* const end = s + sourceBytes;
    while (s < end) {
#if defined(__SSE2__)
      // Runs of 7-bit text are widened 16 bytes per step. Sixteen units fit: up to here no
      // byte gave more than one unit, so the output lags the input by at least the 16 bytes
      // read here.
      while (end - s >= 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        if (_mm_movemask_epi8(b) != 0) break;
        const __m128i z = _mm_setzero_si128();
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi8(b, z));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 8), _mm_unpackhi_epi8(b, z));
        s += 16;
        d += 16;
      }
      if (end - s >= 16) {
        // The 7-bit bytes before the first other one are kept; the rest is decoded below.
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i z = _mm_setzero_si128();
        const int ascii = __builtin_ctz(static_cast<unsigned>(_mm_movemask_epi8(b)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi8(b, z));
        if (ascii > 8) _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 8), _mm_unpackhi_epi8(b, z));
        s += ascii;
        d += ascii;
      }
      if (s >= end) break;
#endif
      // Runs of well-formed 2-, 3- and 4-byte sequences, read as one little-endian word with
      // the lead byte lowest. Anything else (7-bit text, over-long forms, code points beyond
      // Unicode, bad continuation bytes) goes on to the general step below.
      while (end - s >= 4) {
        const uint32_t w = ld4(s);
        if ((w & 0xC0E0) == 0x80C0 && (w & 0x1E) != 0) {  // 110xxxxx 10xxxxxx, not C0/C1
          *d++ = static_cast<char16_t>(((w & 0x1F) << 6) | ((w >> 8) & 0x3F));
          s += 2;
          continue;
        }
        if ((w & 0xC0C0F0) == 0x8080E0) {  // 1110xxxx 10xxxxxx 10xxxxxx
          const uint32_t v = ((w & 0x0F) << 12) | ((w >> 2) & 0xFC0) | ((w >> 16) & 0x3F);
          if (v < 0x800) break;
          *d++ = static_cast<char16_t>(v);
          s += 3;
          continue;
        }
        if ((w & 0xC0C0C0F8) == 0x808080F0) {  // 11110xxx and three continuation bytes
          const uint32_t v =
              ((w & 0x07) << 18) | ((w & 0x3F00) << 4) | ((w >> 10) & 0xFC0) | ((w >> 24) & 0x3F);
          if (v - 0x10000 >= 0x100000) break;
          d[0] = static_cast<char16_t>(0xD800 + ((v - 0x10000) >> 10));
          d[1] = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
          d += 2;
          s += 4;
          continue;
        }
        break;
      }
      if (s >= end) break;
      if (*s < 0x80) {
        *d++ = *s++;
        continue;
      }
      uint32_t v;
      int n;
      if (!decode_sequence(s, end, v, n)) break;
      if (v < UTF8_EXTRA[n].minimum) {
        // Over-long form: the conversion ends before it.
        s -= n + 1;
        break;
      }
      if (v <= 0xFFFF) {
        *d++ = static_cast<char16_t>(v);
      } else if (v <= 0x10FFFF) {
        v -= 0x10000;
        *d++ = static_cast<char16_t>(0xD800 + (v >> 10));
        *d++ = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
      } else {
        // Beyond Unicode: replaced, never folded into a surrogate pair.
        *d++ = static_cast<char16_t>(kReplacementChar);
      }
    }
  }
  if (!NoTrailingZero) *d = 0;
  return static_cast<int>((d - dest) * 2);
}

RawUnicode Utf8DecodeToRawUnicode(const char* P, ptrdiff_t L) {
  if (P == nullptr) return {};
  if (L == 0) L = static_cast<ptrdiff_t>(StrLen(P));
  if (L == 0) return {};
  std::u16string tmp(static_cast<size_t>(L) + 1, u'\0');
  const int bytes = UTF8ToWideChar(tmp.data(), P, L, false);
  RawUnicode r(static_cast<size_t>(bytes) + 1, '\0');
  std::memcpy(r.data(), tmp.data(), static_cast<size_t>(bytes));
  return r;
}

int Utf8DecodeToRawUnicodeUI(const RawUTF8& S, RawUnicode& Dest) {
  if (S.empty()) {
    Dest.clear();
    return 0;
  }
  std::u16string tmp(S.size() + 1, u'\0');
  const int bytes = UTF8ToWideChar(tmp.data(), S.data(), static_cast<ptrdiff_t>(S.size()), false);
  Dest.assign(2 * S.size() + 2, '\0');
  std::memcpy(Dest.data(), tmp.data(), static_cast<size_t>(bytes));
  return bytes;
}

RawUnicode Utf8DecodeToRawUnicodeUI(const RawUTF8& S, int* DestLen) {
  RawUnicode r;
  const int n = Utf8DecodeToRawUnicodeUI(S, r);
  if (DestLen) *DestLen = n;
  return r;
}

namespace {

// Converts the code point at s (one unit, or a surrogate pair in either order) and moves both
// on; false, moving nothing, when the room is short or an unmatched surrogate ends the text
// (unless the flags ask for U+FFFD in its place).
inline bool utf16_one_to_utf8(const char16_t*& s, const char16_t* send, uint8_t*& d, const uint8_t* dend,
                              TCharConversionFlags Flags) {
  uint32_t c = *s;
  if (c < 0x80) {
    if (d >= dend) return false;
    *d++ = static_cast<uint8_t>(c);
    ++s;
    return true;
  }
  int units = 1;
  if (is_high_surrogate(c) || is_low_surrogate(c)) {
    const uint32_t next = s + 1 < send ? static_cast<uint32_t>(s[1]) : 0u;
    if (is_high_surrogate(c) && is_low_surrogate(next)) {
      c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
      units = 2;
    } else if (is_low_surrogate(c) && is_high_surrogate(next)) {
      // A reversed pair is accepted as if in the usual order.
      c = 0x10000 + ((next - 0xD800) << 10) + (c - 0xDC00);
      units = 2;
    } else if (Flags & TCharConversionFlags::ccfReplacementCharacterForUnmatchedSurrogate) {
      c = kReplacementChar;
    } else {
      return false;
    }
  }
  const int n = utf8_len(c);
  if (dend - d < n) return false;
  d += put_utf8(d, c);
  s += units;
  return true;
}

#if defined(KES_UTF16_SSSE3)
// UTF-16 to UTF-8 eight units a step with the byte shuffle of SSSE3, for text of any mix of
// one-, two- and three-byte units (Latin, Greek, CJK, digits and spaces between). Each unit
// becomes its 1 to 3 bytes in a 32-bit lane; a table indexed by the lengths of four units gives
// the shuffle that packs their bytes together.
struct Utf16PackTable {
  alignas(16) uint8_t shuffle[256][16] = {};
  uint8_t length[256] = {};
  // Index: bit j (0..3) set when unit j takes two bytes or more, bit 4 + j when it takes three.
  constexpr Utf16PackTable() {
    for (int i = 0; i < 256; ++i) {
      int pos = 0;
      bool valid = true;
      for (int j = 0; j < 4; ++j) {
        const int two = (i >> j) & 1, three = (i >> (4 + j)) & 1;
        if (three && !two) valid = false;
        for (int b = 0; b < 1 + two + three; ++b) shuffle[i][pos++ & 15] = static_cast<uint8_t>(4 * j + b);
      }
      for (int k = pos; k < 16; ++k) shuffle[i][k] = 0x80;  // a set top bit gives a zero byte
      length[i] = valid ? static_cast<uint8_t>(pos) : 0;
    }
  }
};
constexpr Utf16PackTable kUtf16Pack;

#endif

}  // namespace

#if defined(KES_UTF16_SSSE3)
// Whole steps of eight units while the room holds 28 bytes (the second store of a step writes
// 16 bytes from up to 12 bytes in) and a step holds no surrogate; four units are still taken
// when only the second half of a step holds one. Stops before the step or half with a
// surrogate, for the caller to convert that code point its own way.
__attribute__((target("ssse3"))) void Utf16ToUtf8BlocksSSSE3(const char16_t*& src, const char16_t* send, uint8_t*& dst,
                                                             const uint8_t* dend) {
  const char16_t* s = src;
  uint8_t* d = dst;
  const __m128i zero = _mm_setzero_si128();
  while (send - s >= 8 && dend - d >= 28) {
    const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(u, _mm_set1_epi16(static_cast<short>(0xFF80))), zero);
    const __m128i below800 = _mm_cmpeq_epi16(_mm_and_si128(u, _mm_set1_epi16(static_cast<short>(0xF800))), zero);
    const __m128i surrogate = _mm_cmpeq_epi16(_mm_and_si128(u, _mm_set1_epi16(static_cast<short>(0xF800))),
                                              _mm_set1_epi16(static_cast<short>(0xD800)));
    const unsigned sur = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(surrogate, zero)));
    const unsigned two = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(ascii, zero))) ^ 0xFF;
    if (two == 0) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(u, u));
      s += 8;
      d += 8;
      // A run of 7-bit text: sixteen units a step.
      while (send - s >= 16 && dend - d >= 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 8));
        const __m128i high = _mm_and_si128(_mm_or_si128(a, b), _mm_set1_epi16(static_cast<short>(0xFF80)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, zero)) != 0xFFFF) break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(a, b));
        s += 16;
        d += 16;
      }
      continue;
    }
    if ((sur & 0xF) != 0) break;
    const unsigned three = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(below800, zero))) ^ 0xFF;
    // The bytes of every unit as if it took three, two or one, then chosen by its length.
    const __m128i low6 = _mm_or_si128(_mm_and_si128(u, _mm_set1_epi16(0x3F)), _mm_set1_epi16(0x80));
    const __m128i mid6 =
        _mm_or_si128(_mm_and_si128(_mm_srli_epi16(u, 6), _mm_set1_epi16(0x3F)), _mm_set1_epi16(0x80));
    const __m128i lead3 = _mm_or_si128(_mm_srli_epi16(u, 12), _mm_set1_epi16(0xE0));
    const __m128i lead2 = _mm_or_si128(_mm_srli_epi16(u, 6), _mm_set1_epi16(0xC0));
    const __m128i b0 = _mm_or_si128(_mm_and_si128(ascii, u),
                                    _mm_andnot_si128(ascii, _mm_or_si128(_mm_and_si128(below800, lead2),
                                                                         _mm_andnot_si128(below800, lead3))));
    const __m128i b1 = _mm_or_si128(_mm_and_si128(below800, low6), _mm_andnot_si128(below800, mid6));
    const __m128i b01 = _mm_or_si128(b0, _mm_slli_epi16(b1, 8));
    const unsigned i0 = (two & 0xF) | (three & 0xF) << 4;
    const __m128i lanes0 = _mm_unpacklo_epi16(b01, low6);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                     _mm_shuffle_epi8(lanes0, _mm_load_si128(reinterpret_cast<const __m128i*>(kUtf16Pack.shuffle[i0]))));
    d += kUtf16Pack.length[i0];
    s += 4;
    if ((sur & 0xF0) != 0) break;
    const unsigned i1 = (two >> 4) | (three & 0xF0);
    const __m128i lanes1 = _mm_unpackhi_epi16(b01, low6);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                     _mm_shuffle_epi8(lanes1, _mm_load_si128(reinterpret_cast<const __m128i*>(kUtf16Pack.shuffle[i1]))));
    d += kUtf16Pack.length[i1];
    s += 4;
  }
  src = s;
  dst = d;
}
#endif

int RawUnicodeToUtf8(char* Dest, ptrdiff_t DestLen, const char16_t* Source, ptrdiff_t SourceLen,
                     TCharConversionFlags Flags) {
  if (Dest == nullptr || Source == nullptr) return 0;
  auto d = reinterpret_cast<uint8_t*>(Dest);
  uint8_t* const dend = d + (DestLen > 0 ? DestLen : 0);
  const char16_t* s = Source;
  const char16_t* const send = s + (SourceLen > 0 ? SourceLen : 0);
  if (const TUtf16ToUtf8Blocks blocks = Utf16ToUtf8Blocks) {
    // Steps of eight units; each surrogate pair, and the tail of the text, one code point at a
    // time.
    while (s < send) {
      blocks(s, send, d, dend);
      if (s >= send || !utf16_one_to_utf8(s, send, d, dend, Flags)) break;
    }
    if (!(Flags & TCharConversionFlags::ccfNoTrailingZero)) *d = 0;
    return static_cast<int>(d - reinterpret_cast<uint8_t*>(Dest));
  }
  while (s < send) {
#if defined(__SSE2__)
    // Runs of 7-bit code units are narrowed 8 per step.
    while (send - s >= 8 && dend - d >= 8) {
      const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
      const unsigned ascii = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_cmpeq_epi16(_mm_and_si128(u, _mm_set1_epi16(static_cast<short>(0xFF80))), _mm_setzero_si128())));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(u, u));
      if (ascii != 0xFFFF) {
        // The 7-bit units before the first other one are kept (two mask bits per unit).
        const int n = __builtin_ctz(~ascii) >> 1;
        s += n;
        d += n;
        break;
      }
      s += 8;
      d += 8;
    }
    if (s >= send) break;
#endif
    // Runs of units that take two or three bytes, and of well-formed surrogate pairs, while
    // the room holds two of the longest forms. Stores may write bytes past the sequence: the
    // next one overwrites them, and the room covers them.
    while (send - s >= 2 && dend - d >= 8) {
      uint32_t c = s[0];
      if (is_three_byte_unit(c)) {
        // Ideographs come in runs: four, then two per step while the next ones are alike.
        uint32_t c1 = s[1];
        if (is_three_byte_unit(c1)) {
          while (send - s >= 4 && dend - d >= 14) {
            const uint32_t c2 = s[2], c3 = s[3];
            if (!is_three_byte_unit(c2) || !is_three_byte_unit(c3)) break;
            st64(d, three_bytes(c) | (static_cast<uint64_t>(three_bytes(c1)) << 24));
            st64(d + 6, three_bytes(c2) | (static_cast<uint64_t>(three_bytes(c3)) << 24));
            d += 12;
            s += 4;
            if (send - s < 2) break;
            c = s[0];
            c1 = s[1];
            if (!is_three_byte_unit(c) || !is_three_byte_unit(c1)) break;
          }
          if (send - s < 2 || dend - d < 8 || !is_three_byte_unit(c) || !is_three_byte_unit(c1)) continue;
          st64(d, three_bytes(c) | (static_cast<uint64_t>(three_bytes(c1)) << 24));
          d += 6;
          s += 2;
          continue;
        }
        st64(d, three_bytes(c));
        d += 3;
        ++s;
        continue;
      }
      if (c < 0x80) {
        // A single 7-bit unit (a space, a digit) stays in the run; two go back to the wide steps.
        if (s[1] < 0x80) break;
        *d++ = static_cast<uint8_t>(c);
        ++s;
        continue;
      }
      if (c < 0x800) {
        st16(d, 0x80C0 | (c >> 6) | ((c & 0x3F) << 8));
        d += 2;
        ++s;
        continue;
      }
      const uint32_t next = s[1];
      if (c >= 0xDC00 || next - 0xDC00 >= 0x400) break;
      const uint32_t v = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
      st32(d, 0x808080F0 | (v >> 18) | (((v >> 12) & 0x3F) << 8) | (((v >> 6) & 0x3F) << 16) | ((v & 0x3F) << 24));
      d += 4;
      s += 2;
    }
    if (s >= send || !utf16_one_to_utf8(s, send, d, dend, Flags)) break;
  }
  if (!(Flags & TCharConversionFlags::ccfNoTrailingZero)) *d = 0;
  return static_cast<int>(d - reinterpret_cast<uint8_t*>(Dest));
}

void RawUnicodeToUtf8(const char16_t* WideChar, ptrdiff_t WideCharCount, RawUTF8& result,
                      TCharConversionFlags Flags) {
  if (WideChar == nullptr || WideCharCount <= 0) {
    result.clear();
    return;
  }
  TKesTempBuffer tmp;
  auto buf = static_cast<char*>(tmp.Init(WideCharCount * 3 + 1));
  const int n = RawUnicodeToUtf8(buf, WideCharCount * 3, WideChar, WideCharCount,
                                 Flags | TCharConversionFlags::ccfNoTrailingZero);
  tmp.Done(buf + n, result);
}

int UTF16CharToUtf8(char* Dest, const char16_t*& Source, const char16_t* SourceEnd) {
  uint32_t c = *Source++;
  if (c < 0x80) {
    *Dest = static_cast<char>(c);
    return 1;
  }
  if (is_high_surrogate(c) || is_low_surrogate(c)) {
    const uint32_t next = Source < SourceEnd ? static_cast<uint32_t>(*Source) : 0u;
    if (is_high_surrogate(c) && is_low_surrogate(next)) {
      c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
      ++Source;
    } else if (is_low_surrogate(c) && is_high_surrogate(next)) {
      c = 0x10000 + ((next - 0xD800) << 10) + (c - 0xDC00);
      ++Source;
    } else {
      c = kReplacementChar;
    }
  }
  return put_utf8(reinterpret_cast<uint8_t*>(Dest), c);
}

int UCS4ToUTF8(uint32_t ucs4, char* Dest) {
  if (ucs4 < 0x80) {
    *Dest = static_cast<char>(ucs4);
    return 1;
  }
  if (ucs4 > 0x10FFFF) ucs4 = kReplacementChar;
  return put_utf8(reinterpret_cast<uint8_t*>(Dest), ucs4);
}

void UTF8ToKesUnicode(const char* Text, ptrdiff_t Len, KesUnicode& result) {
  if (Text == nullptr || Len <= 0) {
    result.clear();
    return;
  }
  result.assign(static_cast<size_t>(Len) + 1, u'\0');
  const int bytes = UTF8ToWideChar(result.data(), Text, Len, true);
  result.resize(static_cast<size_t>(bytes / 2));
}

void UTF8ToWideString(const char* Text, ptrdiff_t Len, WideString& result) {
  UTF8ToKesUnicode(Text, Len, result);
}

KesUnicode UTF8ToKesUnicode(const RawUTF8& Text) {
  KesUnicode r;
  UTF8ToKesUnicode(Text.data(), static_cast<ptrdiff_t>(Text.size()), r);
  return r;
}

void UTF8ToKesUnicode(const RawUTF8& Text, KesUnicode& result) {
  UTF8ToKesUnicode(Text.data(), static_cast<ptrdiff_t>(Text.size()), result);
}

void UTF8DecodeToString(const char* P, ptrdiff_t L, AnsiString& result) {
  TKesAnsiConvert::Engine(0);
  CurrentAnsiConvert->UTF8BufferToAnsi(P, L > 0 ? static_cast<size_t>(L) : 0, result);
}

WinAnsiString StringToWinAnsi(const AnsiString& Text) {
  TKesAnsiConvert::Engine(0);
  return WinAnsiConvert->AnsiToAnsi(CurrentAnsiConvert, Text);
}

int CodePageToCharSet(uint32_t CodePage) {
  switch (CodePage) {
    case 874: return 222;   // Thai
    case 932: return 128;   // Shift-JIS
    case 936: return 134;   // GB 2312
    case 949: return 129;   // Hangul
    case 1250: return 238;  // East European
    case 1251: return 204;  // Russian
    case 1253: return 161;  // Greek
    case 1254: return 162;  // Turkish
    case 1255: return 177;  // Hebrew
    case 1256: return 178;  // Arabic
    case 1257: return 186;  // Baltic
    case 1258: return 163;  // Vietnamese
    default: return 0;      // ANSI
  }
}

// ---------------------------------------------------------------------------------------------
// The C library's code-page service stands in for the operating system's

namespace {

class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

// The iconv name of a Windows code page: its own name where the C library knows the page by
// one, else "CP<n>" or "WINDOWS-<n>".
std::string page_name(uint32_t cp, int form) {
  switch (cp) {
    case 37: return "IBM037";
    case 500: return "IBM500";
    case 870: return "IBM870";
    case 875: return "IBM875";
    case 1026: return "IBM1026";
    case 1047: return "IBM1047";
    case 10000: return "MACINTOSH";
    case 10007: return "MAC-CYRILLIC";
    case 10017: return "MACUKRAINIAN";
    case 20127: return "ANSI_X3.4-1968";
    case 20273: return "IBM273";
    case 20277: return "IBM277";
    case 20278: return "IBM278";
    case 20280: return "IBM280";
    case 20284: return "IBM284";
    case 20285: return "IBM285";
    case 20290: return "IBM290";
    case 20297: return "IBM297";
    case 20420: return "IBM420";
    case 20423: return "IBM423";
    case 20424: return "IBM424";
    case 20866: return "KOI8-R";
    case 20871: return "IBM871";
    case 20880: return "IBM880";
    case 20905: return "IBM905";
    case 20932: return "EUC-JP";
    case 21866: return "KOI8-U";
    case 28591: return "ISO-8859-1";
    case 28592: return "ISO-8859-2";
    case 28593: return "ISO-8859-3";
    case 28594: return "ISO-8859-4";
    case 28595: return "ISO-8859-5";
    case 28596: return "ISO-8859-6";
    case 28597: return "ISO-8859-7";
    case 28598: return "ISO-8859-8";
    case 28599: return "ISO-8859-9";
    case 28603: return "ISO-8859-13";
    case 28605: return "ISO-8859-15";
    case 50220: return "ISO-2022-JP";
    case 50225: return "ISO-2022-KR";
    case 50227: return "ISO-2022-CN";
    case 51949: return "EUC-KR";
    case 54936: return "GB18030";
    case 65000: return "UTF-7";
    default: break;
  }
  if (cp >= 1140 && cp <= 1149) return "IBM" + std::to_string(cp);
  return (form == 0 ? "CP" : "WINDOWS-") + std::to_string(cp);
}

// Opens the conversion for a Windows code page under either of its iconv names.
bool open_page(std::unique_ptr<Iconv>& cv, uint32_t cp, bool toPage) {
  for (int form = 0; form < 2; ++form) {
    const std::string name = page_name(cp, form);
    cv = toPage ? std::make_unique<Iconv>(name.c_str(), "UTF-16LE")
                : std::make_unique<Iconv>("UTF-16LE", name.c_str());
    if (cv->ok()) return true;
  }
  return false;
}

// Whether the page is one of the ISO-2022 family, whose text shifts between character sets with
// ESC sequences and SO/SI.
bool shift_controls_are_syntax(uint32_t cp) { return cp >= 50220 && cp <= 50229; }

// Whether every byte below 0x80 of the page is the ASCII character of the same value, both
// ways, so that 7-bit text may be copied without the converter. Not so for EBCDIC, UTF-7 and the
// ISO-2022 pages, whose 7-bit bytes shift or mean other characters. A page the C library cannot
// convert counts as ASCII (its 7-bit text passes, the rest becomes "?").
bool seven_bit_is_ascii(uint32_t cp) {
  std::unique_ptr<Iconv> in, out;
  if (!open_page(in, cp, false) || !open_page(out, cp, true)) return true;
  for (int b = 0; b < 0x80; ++b) {
    char byte = static_cast<char>(b);
    char16_t unit = 0;
    char* src = &byte;
    size_t srcleft = 1;
    char* dst = reinterpret_cast<char*>(&unit);
    size_t room = 2;
    iconv(in->get(), nullptr, nullptr, nullptr, nullptr);
    if (iconv(in->get(), &src, &srcleft, &dst, &room) == static_cast<size_t>(-1) || room != 0 ||
        unit != static_cast<char16_t>(b))
      return false;
    char back[16];
    unit = static_cast<char16_t>(b);
    src = reinterpret_cast<char*>(&unit);
    srcleft = 2;
    dst = back;
    room = sizeof back;
    iconv(out->get(), nullptr, nullptr, nullptr, nullptr);
    if (iconv(out->get(), &src, &srcleft, &dst, &room) == static_cast<size_t>(-1) ||
        iconv(out->get(), nullptr, nullptr, &dst, &room) == static_cast<size_t>(-1) || dst != back + 1 ||
        back[0] != static_cast<char>(b))
      return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TKesAnsiConvert

TKesAnsiConvert::TKesAnsiConvert(uint32_t aCodePage) : fCodePage(aCodePage) {
  // The pages with classes of their own (fixed-width, UTF-8, UTF-16) never ask.
  fSevenBitAscii = aCodePage == 1200 || aCodePage == 65001 || aCodePage == 819 ||
                   (aCodePage >= 1250 && aCodePage <= 1258) || aCodePage == 65535 || seven_bit_is_ascii(aCodePage);
}

char16_t* TKesAnsiConvert::AnsiBufferToUnicode(char16_t* Dest, const char* Source, size_t SourceChars,
                                               bool NoTrailingZero) const {
  auto s = reinterpret_cast<const uint8_t*>(Source);
  const uint8_t* const end = s + SourceChars;
  while (fSevenBitAscii && s < end && *s < 0x80) *Dest++ = *s++;
  if (s < end) {
    std::unique_ptr<Iconv> cv;
    const bool ok = open_page(cv, fCodePage, false);
    size_t room = static_cast<size_t>(end - s) * 2;
    while (s < end) {
      if (!ok) {
        // A page the system cannot convert: 7-bit text passes, the rest becomes "?".
        *Dest++ = *s < 0x80 ? *s : u'?';
        ++s;
        continue;
      }
      char* in = const_cast<char*>(reinterpret_cast<const char*>(s));
      size_t inleft = static_cast<size_t>(end - s);
      char* out = reinterpret_cast<char*>(Dest);
      const size_t r = iconv(cv->get(), &in, &inleft, &out, &room);
      Dest = reinterpret_cast<char16_t*>(out);
      s = reinterpret_cast<const uint8_t*>(in);
      if (r != static_cast<size_t>(-1)) break;
      if (errno == E2BIG || room < 2) break;
      // An invalid or cut sequence: one "?" for its first byte.
      *Dest++ = u'?';
      room -= 2;
      ++s;
    }
  }
  if (!NoTrailingZero) *Dest = 0;
  return Dest;
}

char* TKesAnsiConvert::AnsiBufferToUTF8(char* Dest, const char* Source, size_t SourceChars,
                                        bool NoTrailingZero) const {
  auto s = reinterpret_cast<const uint8_t*>(Source);
  const uint8_t* const end = s + SourceChars;
  while (fSevenBitAscii && s < end && *s < 0x80) *Dest++ = static_cast<char>(*s++);
  if (s < end) {
    const size_t rest = static_cast<size_t>(end - s);
    TKesTempBuffer tmp;
    auto wide = static_cast<char16_t*>(tmp.Init(static_cast<ptrdiff_t>(rest * 2 + 2)));
    char16_t* wend = AnsiBufferToUnicode(wide, reinterpret_cast<const char*>(s), rest, true);
    Dest += RawUnicodeToUtf8(Dest, static_cast<ptrdiff_t>(rest * 3), wide, wend - wide,
                             TCharConversionFlags::ccfNoTrailingZero);
  }
  if (!NoTrailingZero) *Dest = 0;
  return Dest;
}

RawUnicode TKesAnsiConvert::AnsiToRawUnicode(const char* Source, size_t SourceChars) const {
  if (Source == nullptr || SourceChars == 0) return {};
  std::u16string tmp(SourceChars + 1, u'\0');
  char16_t* end = AnsiBufferToUnicode(tmp.data(), Source, SourceChars, false);
  const size_t bytes = static_cast<size_t>(end - tmp.data()) * 2;
  RawUnicode r(bytes + 1, '\0');
  std::memcpy(r.data(), tmp.data(), bytes);
  return r;
}

RawUTF8 TKesAnsiConvert::AnsiToUTF8(const RawByteString& AnsiText) const {
  return AnsiBufferToRawUTF8(AnsiText.data(), AnsiText.size());
}

void TKesAnsiConvert::InternalAppendUTF8(const char* Source, size_t SourceChars, TTextWriter& DestTextWriter,
                                         TTextWriterKind Escape) const {
  if (Source == nullptr || SourceChars == 0) return;
  TKesTempBuffer tmp;
  auto buf = static_cast<char*>(tmp.Init(static_cast<ptrdiff_t>(SourceChars * 3 + 1)));
  const char* end = AnsiBufferToUTF8(buf, Source, SourceChars);
  DestTextWriter.Add(buf, end - buf, Escape);
}

RawUTF8 TKesAnsiConvert::AnsiBufferToRawUTF8(const char* Source, size_t SourceChars) const {
  RawUTF8 r;
  if (Source == nullptr || SourceChars == 0) return r;
  TKesTempBuffer tmp;
  auto buf = static_cast<char*>(tmp.Init(static_cast<ptrdiff_t>(SourceChars * 3)));
  char* end = AnsiBufferToUTF8(buf, Source, SourceChars, true);
  tmp.Done(end, r);
  return r;
}

char* TKesAnsiConvert::UnicodeBufferToAnsi(char* Dest, const char16_t* Source, size_t SourceChars) const {
  const char16_t* s = Source;
  const char16_t* const end = s + SourceChars;
  while (fSevenBitAscii && s < end && *s < 0x80) *Dest++ = static_cast<char>(*s++);
  if (s < end) {
    std::unique_ptr<Iconv> cv;
    const bool ok = open_page(cv, fCodePage, true);
    const bool shifting = shift_controls_are_syntax(fCodePage);
    // Room for every unit at its widest, plus one return to ASCII per "?" on a shifting page.
    size_t room = static_cast<size_t>(end - s) * static_cast<size_t>(fMaxAnsiBytes);
    while (s < end) {
      if (!ok) {
        *Dest++ = *s < 0x80 ? static_cast<char>(*s) : '?';
        ++s;
        continue;
      }
      // On an ISO-2022 page ESC, SO and SI are the shift syntax itself: written as they are they
      // would change the meaning of what follows, so the page lacks them like any other character.
      const char16_t* stop = end;
      if (shifting)
        stop = std::find_if(s, end, [](char16_t u) { return u == 0x1B || u == 0x0E || u == 0x0F; });
      char* in = const_cast<char*>(reinterpret_cast<const char*>(s));
      size_t inleft = static_cast<size_t>(stop - s) * 2;
      const size_t r = iconv(cv->get(), &in, &inleft, &Dest, &room);
      s = reinterpret_cast<const char16_t*>(in);
      if (r != static_cast<size_t>(-1) && s == end) break;
      if (r == static_cast<size_t>(-1) && (errno == E2BIG || room == 0)) break;
      // A character the page lacks (or a lone surrogate): one "?", written in the page's ASCII
      // state so that a shifted page does not read it as half of a double-byte character.
      if (iconv(cv->get(), nullptr, nullptr, &Dest, &room) == static_cast<size_t>(-1) || room == 0) break;
      *Dest++ = '?';
      --room;
      s += (is_high_surrogate(*s) && s + 1 < end && is_low_surrogate(s[1])) ? 2 : 1;
    }
    if (ok) {
      // Flush the shift state of stateful pages.
      size_t r = iconv(cv->get(), nullptr, nullptr, &Dest, &room);
      (void)r;
    }
  }
  return Dest;
}

RawByteString TKesAnsiConvert::UnicodeBufferToAnsi(const char16_t* Source, size_t SourceChars) const {
  RawByteString r;
  if (Source == nullptr || SourceChars == 0) return r;
  TKesTempBuffer tmp;
  auto buf = static_cast<char*>(tmp.Init(static_cast<ptrdiff_t>((SourceChars + 1) * static_cast<size_t>(fMaxAnsiBytes))));
  char* end = UnicodeBufferToAnsi(buf, Source, SourceChars);
  tmp.Done(end, r);
  return r;
}

char* TKesAnsiConvert::UTF8BufferToAnsi(char* Dest, const char* Source, size_t SourceChars) const {
  if (Source == nullptr || SourceChars == 0) return Dest;
  TKesTempBuffer tmp;
  auto wide = static_cast<char16_t*>(tmp.Init(static_cast<ptrdiff_t>((SourceChars + 1) * 2)));
  const int bytes = UTF8ToWideChar(wide, Source, static_cast<ptrdiff_t>(SourceChars), false);
  return UnicodeBufferToAnsi(Dest, wide, static_cast<size_t>(bytes / 2));
}

void TKesAnsiConvert::UTF8BufferToAnsi(const char* Source, size_t SourceChars, RawByteString& result) const {
  if (Source == nullptr || SourceChars == 0) {
    result.clear();
    return;
  }
  // Each source byte gives at most one code unit, each unit at most MaxAnsiBytes bytes.
  TKesTempBuffer tmp;
  auto buf = static_cast<char*>(tmp.Init(static_cast<ptrdiff_t>((SourceChars + 1) * static_cast<size_t>(fMaxAnsiBytes))));
  char* end = UTF8BufferToAnsi(buf, Source, SourceChars);
  tmp.Done(end, result);
}

RawByteString TKesAnsiConvert::UTF8ToAnsi(const RawUTF8& UTF8) const {
  RawByteString r;
  UTF8BufferToAnsi(UTF8.data(), UTF8.size(), r);
  return r;
}

RawByteString TKesAnsiConvert::AnsiToAnsi(const TKesAnsiConvert* From, const RawByteString& Source) const {
  if (From == this) return Source;
  return AnsiToAnsi(From, Source.data(), Source.size());
}

RawByteString TKesAnsiConvert::AnsiToAnsi(const TKesAnsiConvert* From, const char* Source,
                                          size_t SourceChars) const {
  if (Source == nullptr || SourceChars == 0) return {};
  if (From == this) return RawByteString(Source, SourceChars);
  std::u16string wide(SourceChars + 1, u'\0');
  char16_t* end = From->AnsiBufferToUnicode(wide.data(), Source, SourceChars, true);
  return UnicodeBufferToAnsi(wide.data(), static_cast<size_t>(end - wide.data()));
}

// ---------------------------------------------------------------------------------------------
// Shared converters

TKesAnsiConvert* CurrentAnsiConvert = nullptr;
TKesAnsiFixedWidth* WinAnsiConvert = nullptr;
TKesAnsiUTF8* UTF8AnsiConvert = nullptr;

namespace {

bool is_fixed_width_page(uint32_t cp) { return cp == 819 || (cp >= 1250 && cp <= 1258) || cp == 65535; }

// Every converter ever made, in creation order; they live until the process ends.
struct ConvertList {
  std::recursive_mutex lock;
  std::vector<std::unique_ptr<TKesAnsiConvert>> items;
};

ConvertList& convert_list() {
  static ConvertList* list = new ConvertList;  // never freed: converters outlive static destructors
  return *list;
}

TKesAnsiConvert* find_or_create(uint32_t aCodePage) {
  ConvertList& l = convert_list();
  for (auto& c : l.items)
    if (c->CodePage() == aCodePage) return c.get();
  std::unique_ptr<TKesAnsiConvert> c;
  if (is_fixed_width_page(aCodePage))
    c = std::make_unique<TKesAnsiFixedWidth>(aCodePage);
  else if (aCodePage == 1200)
    c = std::make_unique<TKesAnsiUTF16>(aCodePage);
  else if (aCodePage == 65001)
    c = std::make_unique<TKesAnsiUTF8>(aCodePage);
  else
    c = std::make_unique<TKesAnsiConvert>(aCodePage);
  l.items.push_back(std::move(c));
  return l.items.back().get();
}

}  // namespace

TKesAnsiConvert* TKesAnsiConvert::Engine(uint32_t aCodePage) {
  ConvertList& l = convert_list();
  std::lock_guard<std::recursive_mutex> guard(l.lock);
  if (CurrentAnsiConvert == nullptr) {
    CurrentAnsiConvert = find_or_create(GetACP());
    WinAnsiConvert = static_cast<TKesAnsiFixedWidth*>(find_or_create(1252));
    UTF8AnsiConvert = static_cast<TKesAnsiUTF8*>(find_or_create(65001));
  }
  if (aCodePage == 0) return CurrentAnsiConvert;
  return find_or_create(aCodePage);
}

// ---------------------------------------------------------------------------------------------
// TKesAnsiFixedWidth

void TKesAnsiFixedWidth::InternalAppendUTF8(const char* Source, size_t SourceChars, TTextWriter& DestTextWriter,
                                            TTextWriterKind Escape) const {
  DestTextWriter.InternalAddFixedAnsi(Source, static_cast<ptrdiff_t>(SourceChars), fAnsiToWide.data(), Escape);
}

TKesAnsiFixedWidth::TKesAnsiFixedWidth(uint32_t aCodePage) : TKesAnsiConvert(aCodePage) {
  if (!is_fixed_width_page(aCodePage))
    throw EKesException::CreateUTF8("%.Create - Invalid code page %", {static_cast<const TKesObject*>(this),
                                                                        aCodePage});
  fAnsiToWide.resize(256);
  for (int i = 0; i < 256; ++i) fAnsiToWide[i] = static_cast<uint16_t>(i);
  if (aCodePage == 1252) {
    for (int i = 0; i < 32; ++i) fAnsiToWide[128 + i] = WinAnsiUnicodeChars[i];
  } else if (aCodePage >= 1250 && aCodePage <= 1258) {
    for (int i = 0; i < 128; ++i) fAnsiToWide[128 + i] = WinCodePageHighHalf[aCodePage - 1250][i];
  }
  fWideToAnsi.assign(65536, '?');
  for (int i = 0; i < 127; ++i) fWideToAnsi[i] = static_cast<uint8_t>(i);
  for (int i = 127; i < 256; ++i)
    if (fAnsiToWide[i] != 0 && fAnsiToWide[i] != '?') fWideToAnsi[fAnsiToWide[i]] = static_cast<uint8_t>(i);
  fAnsiCharShift = 0;
  fMaxAnsiBytes = 1;
}

char16_t* TKesAnsiFixedWidth::AnsiBufferToUnicode(char16_t* Dest, const char* Source, size_t SourceChars,
                                                  bool NoTrailingZero) const {
  auto s = reinterpret_cast<const uint8_t*>(Source);
  const uint16_t* t = fAnsiToWide.data();
  for (size_t i = 0; i < SourceChars; ++i) Dest[i] = t[s[i]];
  Dest += SourceChars;
  if (!NoTrailingZero) *Dest = 0;
  return Dest;
}

char* TKesAnsiFixedWidth::AnsiBufferToUTF8(char* Dest, const char* Source, size_t SourceChars,
                                           bool NoTrailingZero) const {
  if (Dest == nullptr) return nullptr;
  auto s = reinterpret_cast<const uint8_t*>(Source);
  const uint8_t* const end = s + SourceChars;
  auto d = reinterpret_cast<uint8_t*>(Dest);
  while (s < end) {
    if (end - s >= 4 && (ld4(s) & 0x80808080u) == 0) {
      std::memcpy(d, s, 4);
      s += 4;
      d += 4;
      continue;
    }
    const uint32_t b = *s++;
    if (b < 0x80) {
      *d++ = static_cast<uint8_t>(b);
      continue;
    }
    const uint32_t c = fAnsiToWide[b];
    if (c < 0x80)
      *d++ = static_cast<uint8_t>(c);
    else
      d += put_utf8(d, c);
  }
  if (!NoTrailingZero) *d = 0;
  return reinterpret_cast<char*>(d);
}

RawUnicode TKesAnsiFixedWidth::AnsiToRawUnicode(const char* Source, size_t SourceChars) const {
  if (Source == nullptr || SourceChars == 0) return {};
  RawUnicode r(2 * SourceChars + 1, '\0');
  auto s = reinterpret_cast<const uint8_t*>(Source);
  for (size_t i = 0; i < SourceChars; ++i) {
    const uint16_t w = fAnsiToWide[s[i]];
    std::memcpy(r.data() + 2 * i, &w, 2);
  }
  return r;
}

char* TKesAnsiFixedWidth::UnicodeBufferToAnsi(char* Dest, const char16_t* Source, size_t SourceChars) const {
  const uint8_t* t = fWideToAnsi.data();
  for (size_t i = 0; i < SourceChars; ++i) Dest[i] = static_cast<char>(t[Source[i]]);
  return Dest + SourceChars;
}

char* TKesAnsiFixedWidth::UTF8BufferToAnsi(char* Dest, const char* Source, size_t SourceChars) const {
  if (Source == nullptr || SourceChars == 0) return Dest;
  auto s = reinterpret_cast<const uint8_t*>(Source);
  const uint8_t* const end = s + SourceChars;
  while (s < end) {
    if (end - s >= 4 && (ld4(s) & 0x80808080u) == 0) {
      std::memcpy(Dest, s, 4);
      s += 4;
      Dest += 4;
      continue;
    }
    if (*s < 0x80) {
      *Dest++ = static_cast<char>(*s++);
      continue;
    }
    uint32_t v;
    int n;
    if (!decode_sequence(s, end, v, n)) break;
    // No over-long test here: such a form gives the value it encodes.
    *Dest++ = v <= 0xFFFF ? static_cast<char>(fWideToAnsi[v]) : '?';
  }
  return Dest;
}

int TKesAnsiFixedWidth::WideCharToAnsiChar(uint32_t wc) const {
  if (wc > 0xFFFF) return -1;
  const uint8_t b = fWideToAnsi[wc];
  // "?" stands for every code unit the page lacks, and for itself.
  if (b == '?' && wc != '?') return -1;
  return b;
}

bool TKesAnsiFixedWidth::IsValidAnsiU8Bit(const char* UTF8Text) const {
  if (UTF8Text == nullptr) return true;
  auto s = reinterpret_cast<const uint8_t*>(UTF8Text);
  while (*s != 0) {
    const uint32_t c = *s;
    if (c < 0x80) {
      ++s;
      continue;
    }
    const int n = UTF8_EXTRABYTES[c];
    if (UTF8_EXTRA[n].minimum > 0xFFFF) return false;
    uint32_t v = c;
    ++s;
    for (int i = 0; i < n; ++i, ++s) {
      // The terminator is not a continuation byte, so this never reads past it.
      if ((*s & 0xC0) != 0x80) return false;
      v = (v << 6) + *s;
    }
    v -= UTF8_EXTRA[n].offset;
    // Code points below 256 that the page holds, at whatever byte.
    if (v > 255 || WideCharToAnsiChar(v) < 0) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// TKesAnsiUTF8

TKesAnsiUTF8::TKesAnsiUTF8(uint32_t aCodePage) : TKesAnsiConvert(aCodePage) {
  if (aCodePage != 65001)
    throw EKesException::CreateUTF8("%.Create(%)", {static_cast<const TKesObject*>(this), aCodePage});
  fMaxAnsiBytes = 3;
}

char16_t* TKesAnsiUTF8::AnsiBufferToUnicode(char16_t* Dest, const char* Source, size_t SourceChars,
                                            bool NoTrailingZero) const {
  if (Source == nullptr || SourceChars == 0) {
    if (!NoTrailingZero) *Dest = 0;
    return Dest;
  }
  return Dest + UTF8ToWideChar(Dest, Source, static_cast<ptrdiff_t>(SourceChars), NoTrailingZero) / 2;
}

char* TKesAnsiUTF8::AnsiBufferToUTF8(char* Dest, const char* Source, size_t SourceChars,
                                     bool NoTrailingZero) const {
  MoveFast(Source, Dest, static_cast<ptrdiff_t>(SourceChars));
  Dest += SourceChars;
  if (!NoTrailingZero) *Dest = 0;
  return Dest;
}

RawUnicode TKesAnsiUTF8::AnsiToRawUnicode(const char* Source, size_t SourceChars) const {
  if (Source == nullptr || SourceChars == 0) return {};
  return Utf8DecodeToRawUnicode(Source, static_cast<ptrdiff_t>(SourceChars));
}

RawUTF8 TKesAnsiUTF8::AnsiToUTF8(const RawByteString& AnsiText) const { return AnsiText; }

void TKesAnsiUTF8::InternalAppendUTF8(const char* Source, size_t SourceChars, TTextWriter& DestTextWriter,
                                      TTextWriterKind Escape) const {
  DestTextWriter.Add(Source, static_cast<ptrdiff_t>(SourceChars), Escape);
}

RawUTF8 TKesAnsiUTF8::AnsiBufferToRawUTF8(const char* Source, size_t SourceChars) const {
  if (Source == nullptr) return {};
  return RawUTF8(Source, SourceChars);
}

char* TKesAnsiUTF8::UnicodeBufferToUTF8(char* Dest, size_t DestChars, const char16_t* Source,
                                        size_t SourceChars) const {
  return Dest + RawUnicodeToUtf8(Dest, static_cast<ptrdiff_t>(DestChars), Source,
                                 static_cast<ptrdiff_t>(SourceChars), TCharConversionFlags::ccfNoTrailingZero);
}

char* TKesAnsiUTF8::UnicodeBufferToAnsi(char* Dest, const char16_t* Source, size_t SourceChars) const {
  return UnicodeBufferToUTF8(Dest, SourceChars, Source, SourceChars);
}

RawByteString TKesAnsiUTF8::UnicodeBufferToAnsi(const char16_t* Source, size_t SourceChars) const {
  RawByteString r;
  if (Source == nullptr || SourceChars == 0) return r;
  TKesTempBuffer tmp;
  auto buf = static_cast<char*>(tmp.Init(static_cast<ptrdiff_t>(SourceChars * 3)));
  char* end = UnicodeBufferToUTF8(buf, SourceChars * 3, Source, SourceChars);
  tmp.Done(end, r);
  return r;
}

char* TKesAnsiUTF8::UTF8BufferToAnsi(char* Dest, const char* Source, size_t SourceChars) const {
  if (Source == nullptr || SourceChars == 0) return Dest;
  MoveFast(Source, Dest, static_cast<ptrdiff_t>(SourceChars));
  return Dest + SourceChars;
}

void TKesAnsiUTF8::UTF8BufferToAnsi(const char* Source, size_t SourceChars, RawByteString& result) const {
  if (Source == nullptr)
    result.clear();
  else
    result.assign(Source, SourceChars);
}

RawByteString TKesAnsiUTF8::UTF8ToAnsi(const RawUTF8& UTF8) const { return UTF8; }

// ---------------------------------------------------------------------------------------------
// TKesAnsiUTF16

TKesAnsiUTF16::TKesAnsiUTF16(uint32_t aCodePage) : TKesAnsiConvert(aCodePage) {
  if (aCodePage != 1200)
    throw EKesException::CreateUTF8("%.Create(%)", {static_cast<const TKesObject*>(this), aCodePage});
  fMaxAnsiBytes = 2;
}

char16_t* TKesAnsiUTF16::AnsiBufferToUnicode(char16_t* Dest, const char* Source, size_t SourceChars,
                                             bool NoTrailingZero) const {
  // Whole code units only: an odd last byte is half a unit and is dropped, so the end stays on
  // a code unit.
  const size_t units = SourceChars / 2;
  if (units > 0) MoveFast(Source, Dest, static_cast<ptrdiff_t>(units * 2));
  Dest += units;
  if (!NoTrailingZero) *Dest = 0;
  return Dest;
}

void TKesAnsiUTF16::InternalAppendUTF8(const char* Source, size_t SourceChars, TTextWriter& DestTextWriter,
                                       TTextWriterKind Escape) const {
  const size_t units = SourceChars / 2;
  if (Source == nullptr || units == 0) return;
  // The 8-bit text may lie at any address: its code units are taken into aligned room first.
  std::u16string wide(units, u'\0');
  std::memcpy(wide.data(), Source, units * 2);
  DestTextWriter.AddW(wide.data(), static_cast<ptrdiff_t>(units), Escape);
}

char* TKesAnsiUTF16::AnsiBufferToUTF8(char* Dest, const char* Source, size_t SourceChars,
                                      bool NoTrailingZero) const {
  // The 8-bit text may lie at any address: take its code units into aligned room first.
  const size_t units = SourceChars / 2;
  std::u16string wide(units, u'\0');
  if (units > 0) std::memcpy(wide.data(), Source, units * 2);
  return Dest + RawUnicodeToUtf8(Dest, static_cast<ptrdiff_t>(units * 3), wide.data(),
                                 static_cast<ptrdiff_t>(units), NOTRAILING[NoTrailingZero]);
}

RawUnicode TKesAnsiUTF16::AnsiToRawUnicode(const char* Source, size_t SourceChars) const {
  if (Source == nullptr || SourceChars == 0) return {};
  return RawUnicode(Source, SourceChars);
}

char* TKesAnsiUTF16::UnicodeBufferToAnsi(char* Dest, const char16_t* Source, size_t SourceChars) const {
  if (SourceChars > 0) MoveFast(Source, Dest, static_cast<ptrdiff_t>(SourceChars * 2));
  return Dest + SourceChars * 2;
}

char* TKesAnsiUTF16::UTF8BufferToAnsi(char* Dest, const char* Source, size_t SourceChars) const {
  if (Source == nullptr || SourceChars == 0) return Dest;
  std::u16string wide(SourceChars + 1, u'\0');
  const int bytes = UTF8ToWideChar(wide.data(), Source, static_cast<ptrdiff_t>(SourceChars), true);
  std::memcpy(Dest, wide.data(), static_cast<size_t>(bytes));
  return Dest + bytes;
}

}  // namespace kes
