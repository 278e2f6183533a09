// Deflate of a memory block into a stream through the system zlib, and the Adler-32 and CRC-32
// checksums.
#include "report/KesZip.h"

#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace kes {

namespace {

// Adler-32 modulus: the largest prime below 65536 (RFC 1950).
constexpr uint32_t kAdlerBase = 65521;
// Most bytes summed before the sums must be reduced so that they cannot overflow 32 bits.
constexpr size_t kAdlerNMax = 5552;
// Reflected CRC-32 polynomial (ISO 3309, RFC 1952).
constexpr uint32_t kCrc32Poly = 0xEDB88320u;

// Slicing-by-8 tables: table 0 is the byte table, table k the CRC of a byte followed by k
// zero bytes.
using TCrc32Tab = std::array<std::array<uint32_t, 256>, 8>;

constexpr TCrc32Tab InitCrc32Tab() {
  TCrc32Tab t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ kCrc32Poly : c >> 1;
    t[0][i] = c;
  }
  for (int k = 1; k < 8; ++k)
    for (uint32_t i = 0; i < 256; ++i) t[k][i] = t[0][t[k - 1][i] & 0xFF] ^ (t[k - 1][i] >> 8);
  return t;
}

constexpr TCrc32Tab crc32tab = InitCrc32Tab();

uint32_t ReadLE32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

void StreamInit(TZStream& Stream) { std::memset(&Stream, 0, sizeof(Stream)); }

bool DeflateInit(TZStream& Stream, int CompressionLevel, bool ZlibFormat) {
  // deflateInit2 is zlib's macro: it passes the installed library's version and record size.
  return deflateInit2(&Stream, CompressionLevel, Z_DEFLATED, ZlibFormat ? MAX_WBITS : -MAX_WBITS, 8,
                      Z_DEFAULT_STRATEGY) >= 0;
}

std::string ZLibError(int Code) {
  switch (Code) {
    case Z_ERRNO: return "Z_ERRNO";
    case Z_STREAM_ERROR: return "Z_STREAM_ERROR";
    case Z_DATA_ERROR: return "Z_DATA_ERROR";
    case Z_MEM_ERROR: return "Z_MEM_ERROR";
    case Z_BUF_ERROR: return "Z_BUF_ERROR";
    case Z_VERSION_ERROR: return "Z_VERSION_ERROR";
    default: return std::to_string(Code);
  }
}

int Check(int Code, std::initializer_list<int> ValidCodes, const char* Context) {
  if (Code == Z_MEM_ERROR) throw std::bad_alloc();
  for (int v : ValidCodes)
    if (v == Code) return Code;
  throw EKesZipException("Error " + ZLibError(Code) + " during " + Context + " process");
}

namespace {

// The deflate state and output buffer of this thread, kept between calls: a report writes one
// stream per page, and a fresh state each time costs more (allocation, first touch of its
// tables) than compressing the page.
struct TDeflateCache {
  TZStream strm{};
  bool ready = false;
  int level = 0;
  bool zlib = false;
  std::unique_ptr<uint8_t[]> buf;
  ~TDeflateCache() {
    if (ready) deflateEnd(&strm);
  }
  // A state for the level and format, reset to the start of a stream; nullptr when zlib
  // cannot make one.
  TZStream* Get(int CompressionLevel, bool ZlibFormat) {
    if (ready && (level != CompressionLevel || zlib != ZlibFormat)) {
      deflateEnd(&strm);
      ready = false;
    }
    if (ready) {
      deflateReset(&strm);
      return &strm;
    }
    StreamInit(strm);
    if (!DeflateInit(strm, CompressionLevel, ZlibFormat)) return nullptr;
    ready = true;
    level = CompressionLevel;
    zlib = ZlibFormat;
    return &strm;
  }
};
thread_local TDeflateCache deflateCache;

}  // namespace

int64_t CompressStream(const void* src, int64_t srcLen, TStream* tmp, int CompressionLevel, bool ZlibFormat,
                       ptrdiff_t TempBufSize) {
  // The output buffer: the asked size when above the default, else the default 128 KB (kept).
  const ptrdiff_t size = TempBufSize > kZipTempBufSize ? TempBufSize : kZipTempBufSize;
  std::unique_ptr<uint8_t[]> own;
  uint8_t* buf;
  if (size == kZipTempBufSize) {
    if (!deflateCache.buf) deflateCache.buf.reset(new uint8_t[static_cast<size_t>(size)]);
    buf = deflateCache.buf.get();
  } else {
    own.reset(new uint8_t[static_cast<size_t>(size)]);
    buf = own.get();
  }
  TZStream* s = deflateCache.Get(CompressionLevel, ZlibFormat);
  if (s == nullptr) return 0;
  TZStream& strm = *s;
  const uint8_t* in = static_cast<const uint8_t*>(src);
  int64_t left = srcLen;
  int code;
  do {
    // avail_in is 32 bits wide: a larger block is handed over in parts, the last with Z_FINISH.
    if (strm.avail_in == 0 && left > 0) {
      const uInt part = left > 0x40000000 ? 0x40000000u : static_cast<uInt>(left);
      strm.next_in = const_cast<Bytef*>(in);
      strm.avail_in = part;
      in += part;
      left -= part;
    }
    strm.next_out = buf;
    strm.avail_out = static_cast<uInt>(size);
    code = Check(deflate(&strm, left > 0 ? Z_NO_FLUSH : Z_FINISH), {Z_OK, Z_STREAM_END, Z_BUF_ERROR},
                 "CompressStream");
    const ptrdiff_t produced = size - static_cast<ptrdiff_t>(strm.avail_out);
    if (produced > 0) tmp->Write(buf, produced);
  } while (code != Z_STREAM_END);
  return static_cast<int64_t>(strm.total_out);
}

uint32_t adler32(uint32_t adler, const void* buf, size_t len) {
  if (buf == nullptr) return 1;
  const uint8_t* p = static_cast<const uint8_t*>(buf);
  uint32_t s1 = adler & 0xFFFF;
  uint32_t s2 = adler >> 16;
  while (len > 0) {
    size_t n = len < kAdlerNMax ? len : kAdlerNMax;
    len -= n;
    while (n >= 16) {
      for (int i = 0; i < 16; ++i) {
        s1 += p[i];
        s2 += s1;
      }
      p += 16;
      n -= 16;
    }
    while (n-- > 0) {
      s1 += *p++;
      s2 += s1;
    }
    s1 %= kAdlerBase;
    s2 %= kAdlerBase;
  }
  return (s2 << 16) | s1;
}

uint32_t crc32(uint32_t crc, const void* buf, size_t len) {
  if (buf == nullptr || len == 0) return crc;
  const uint8_t* p = static_cast<const uint8_t*>(buf);
  crc = ~crc;
  while (len > 0 && (reinterpret_cast<uintptr_t>(p) & 3) != 0) {
    crc = crc32tab[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    --len;
  }
  while (len >= 8) {
    const uint32_t one = ReadLE32(p) ^ crc;
    const uint32_t two = ReadLE32(p + 4);
    crc = crc32tab[7][one & 0xFF] ^ crc32tab[6][(one >> 8) & 0xFF] ^ crc32tab[5][(one >> 16) & 0xFF] ^
          crc32tab[4][one >> 24] ^ crc32tab[3][two & 0xFF] ^ crc32tab[2][(two >> 8) & 0xFF] ^
          crc32tab[1][(two >> 16) & 0xFF] ^ crc32tab[0][two >> 24];
    p += 8;
    len -= 8;
  }
  while (len-- > 0) crc = crc32tab[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

}  // namespace kes
