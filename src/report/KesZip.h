// The Flate wrapper of the PDF writer: one deflate of a memory block into a stream in zlib
// format (RFC 1950/1951) on the system zlib, the error mapping around it, and our own Adler-32
// and CRC-32 checksums.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include <zlib.h>

#include "textlib/KesLZ.h"
#include "textlib/KesTypes.h"

namespace kes {

// zlib's stream record; StreamInit zero-fills it, so zlib uses its own allocation hooks.
using TZStream = z_stream;

// Size of the output buffer one compression moves its bytes through (128 KB).
constexpr ptrdiff_t kZipTempBufSize = 131072;

// The compression level and form the PDF writer asks for.
constexpr int kPdfCompressionLevel = 7;

// The error of a zlib call that answered a status the caller does not accept.
class EKesZipException : public EKesException {
 public:
  using EKesException::EKesException;
  const char* ClassName() const override { return "EKesZipException"; }
};

void StreamInit(TZStream& Stream);

// True when zlib accepts the stream set-up: deflate (method 8), 15 window bits (zlib header
// and trailer; -15 raw deflate when ZlibFormat is false), memory level 8, default strategy.
// The set-up goes through zlib's own initialisation macro, so any installed zlib works.
bool DeflateInit(TZStream& Stream, int CompressionLevel, bool ZlibFormat);

// The text of a zlib status: "Z_ERRNO" .. "Z_VERSION_ERROR", any other code its digits.
std::string ZLibError(int Code);

// Code when it is one of ValidCodes; Z_MEM_ERROR raises std::bad_alloc; any other raises
// EKesZipException "Error <status> during <Context> process".
int Check(int Code, std::initializer_list<int> ValidCodes, const char* Context);

// Compresses srcLen bytes at src in one pass and appends the compressed bytes to tmp; returns
// the number of compressed bytes (0 when zlib refuses the set-up: nothing is written then).
// The bytes go through one buffer of TempBufSize bytes, at least 128 KB.
int64_t CompressStream(const void* src, int64_t srcLen, TStream* tmp, int CompressionLevel, bool ZlibFormat,
                       ptrdiff_t TempBufSize = 0);

// Adler-32 (RFC 1950) of len bytes continuing from adler (1 to start); nullptr gives 1.
uint32_t adler32(uint32_t adler, const void* buf, size_t len);
// CRC-32 (reflected polynomial 0xEDB88320, pre- and post-inverted) continuing from crc (0 to
// start); nullptr or zero len gives crc.
uint32_t crc32(uint32_t crc, const void* buf, size_t len);

}  // namespace kes
