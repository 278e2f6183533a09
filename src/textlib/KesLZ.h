// KesLZ block compression, the hash-guarded container, the compression algorithm registry and
// the byte streams the report engine and the PDF writer move their data through.
//
// A KesLZ block (all values little-endian) is the length header, one u16 holding n when
// n < 32768, else the u16 (n and 0x7FFF) or 0x8000 and the u16 n shr 15; then groups of one u32
// control word and up to 32 items, bit i of the word telling item i (bit 0 first): 0 a literal
// byte, 1 a match. A match is a u16 w: length (w and 15) + 2 (3..17) when w and 15 is not 0, else
// the next byte b gives the length b + 18 (18..273); the source is the slot w shr 4 of a table of
// 4096 earlier output positions that both sides keep alike: every position where an item starts
// enters the slot of its first three bytes v, (v xor (v shr 12)) and 0xFFF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "textlib/KesCommons_Lists.h"
#include "textlib/KesTypes.h"

namespace kes {

// Largest plain length a block header can hold.
constexpr int64_t kKesLZMaxPlain = 0x7FFFFFFF;
// Longest match a block item can copy.
constexpr int kKesLZMaxMatch = 273;

// Worst-case block size of in_len plain bytes: in_len + in_len div 8 + 16.
ptrdiff_t KesLZcompressdestlen(ptrdiff_t in_len);
// The plain length the block's header announces; -1 when in_len bytes cannot hold a header.
ptrdiff_t KesLZdecompressdestlen(const void* in_p, ptrdiff_t in_len);
// Compresses size bytes (below 2^31, the most a header holds) into dst
// (KesLZcompressdestlen(size) bytes of room) and returns the block size. The same input always
// gives the same bytes.
ptrdiff_t KesLZcompress1(const void* src, ptrdiff_t size, void* dst);
// Decodes the block of size bytes into dst, which has room for the header's length: returns
// that length (0 for an empty block), or -1 for a malformed block. Every read stays inside the
// block and every write inside the header's length, whatever the block holds.
ptrdiff_t KesLZdecompress1(const void* src, ptrdiff_t size, void* dst);
// Decodes at most maxDst bytes: returns min(header length, maxDst), 0 when that is not
// positive (nothing decoded), -1 for a malformed block.
ptrdiff_t KesLZdecompress1partial(const void* src, ptrdiff_t size, void* dst, ptrdiff_t maxDst);

// The answer of CompressKesLZ on success.
inline constexpr const char* kKesLZName = "keslz";

// With Compress, replaces Data by its container: u32 Hash32 of the plain bytes, u32 Hash32 of
// the block, the block. Without, replaces a container by its plain bytes. An empty Data stays
// empty. Answers "keslz", or the empty text on failure, when Data is left as it was (a container
// of 8 bytes or less, a hash that does not match, a malformed block).
RawUTF8 CompressKesLZ(RawByteString& Data, bool Compress);

// A compression algorithm. Every instance created registers itself in KesCompressAlgos, which
// owns it; its identifier must be new there.
class TAlgoCompress : public TKesPersistent {
 public:
  TAlgoCompress() = default;
  const char* ClassName() const override { return "TAlgoCompress"; }
  virtual uint8_t AlgoID() const = 0;
  // Checksum of a buffer chained from Previous: crc32c.
  virtual uint32_t AlgoHash(uint32_t Previous, const void* Data, ptrdiff_t DataLen) const;
  virtual ptrdiff_t AlgoCompressDestLen(ptrdiff_t PlainLen) const = 0;
  virtual ptrdiff_t AlgoCompress(const void* Plain, ptrdiff_t PlainLen, void* Comp) const = 0;
  virtual ptrdiff_t AlgoDecompressDestLen(const void* Comp, ptrdiff_t CompLen) const = 0;
  virtual ptrdiff_t AlgoDecompress(const void* Comp, ptrdiff_t CompLen, void* Plain) const = 0;
  virtual ptrdiff_t AlgoDecompressPartial(const void* Comp, ptrdiff_t CompLen, void* Partial, ptrdiff_t PartialLen,
                                          ptrdiff_t PartialLenMax) const = 0;

  // Registers a new instance (owned by KesCompressAlgos from then on) and answers it. An
  // identifier already registered raises EKesException and frees the instance.
  static TAlgoCompress* Register(std::unique_ptr<TAlgoCompress> algo);
  // Identifiers 0 and 1 answer AlgoKesLZ; others the registered instance with that identifier.
  static TAlgoCompress* Algo(uint8_t AlgoID);
};

class TAlgoKesLZ final : public TAlgoCompress {
 public:
  const char* ClassName() const override { return "TAlgoKesLZ"; }
  uint8_t AlgoID() const override { return 1; }
  ptrdiff_t AlgoCompressDestLen(ptrdiff_t PlainLen) const override;
  ptrdiff_t AlgoCompress(const void* Plain, ptrdiff_t PlainLen, void* Comp) const override;
  ptrdiff_t AlgoDecompressDestLen(const void* Comp, ptrdiff_t CompLen) const override;
  ptrdiff_t AlgoDecompress(const void* Comp, ptrdiff_t CompLen, void* Plain) const override;
  ptrdiff_t AlgoDecompressPartial(const void* Comp, ptrdiff_t CompLen, void* Partial, ptrdiff_t PartialLen,
                                  ptrdiff_t PartialLenMax) const override;
};

// Every algorithm registered, in creation order (owning); made by the first registration and
// freed at library shutdown.
extern TKesObjectList* KesCompressAlgos;
// The one KesLZ algorithm, made at library start-up; the first entry of KesCompressAlgos.
extern TAlgoCompress* AlgoKesLZ;

// Origins of TStream::Seek.
enum TSeekOrigin : int { soBeginning = 0, soCurrent = 1, soEnd = 2 };

// An abstract byte stream: read, write, seek and size.
class TStream : public TKesObject {
 public:
  const char* ClassName() const override { return "TStream"; }
  virtual ptrdiff_t Read(void* Buffer, ptrdiff_t Count) = 0;
  virtual ptrdiff_t Write(const void* Buffer, ptrdiff_t Count) = 0;
  virtual int64_t Seek(int64_t Offset, int Origin) = 0;
  virtual void SetSize(int64_t NewSize) = 0;
  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t Pos) { Seek(Pos, soBeginning); }
  int64_t Size();
};

// The error of a stream that cannot get its memory.
class EStreamError : public EKesException {
 public:
  using EKesException::EKesException;
  const char* ClassName() const override { return "EStreamError"; }
};

// A stream over a byte string it holds by value: 0 <= position <= length of the content. A write
// always ends the content at its last byte.
class TRawByteStringStream : public TStream {
 public:
  explicit TRawByteStringStream(RawByteString aString = {}) : fDataString(std::move(aString)) {}
  const char* ClassName() const override { return "TRawByteStringStream"; }
  ptrdiff_t Read(void* Buffer, ptrdiff_t Count) override;
  ptrdiff_t Write(const void* Buffer, ptrdiff_t Count) override;
  // Origin 2 counts Offset back from the end; the answer is clamped to 0..length.
  int64_t Seek(int64_t Offset, int Origin) override;
  void SetSize(int64_t NewSize) override;
  const RawByteString& DataString() const { return fDataString; }
  RawByteString& DataString() { return fDataString; }

 private:
  RawByteString fDataString;
  int64_t fPosition = 0;
};

// A growable memory stream: a memory block, its size, the position and the capacity. Realloc is
// asked for every capacity change and answers the block to use (nullptr for none).
class TMemoryStream : public TStream {
 public:
  ~TMemoryStream() override;
  const char* ClassName() const override { return "TMemoryStream"; }
  ptrdiff_t Read(void* Buffer, ptrdiff_t Count) override;
  ptrdiff_t Write(const void* Buffer, ptrdiff_t Count) override;
  int64_t Seek(int64_t Offset, int Origin) override;
  void SetSize(int64_t NewSize) override;
  void Clear();
  void* Memory() const { return fMemory; }
  int64_t Capacity() const { return fCapacity; }

 protected:
  // Grows in 8 KiB steps as the platform's memory stream does; raises EStreamError without memory.
  virtual void* Realloc(int64_t& NewCapacity);
  void SetCapacity(int64_t NewCapacity);

  void* fMemory = nullptr;
  int64_t fSize = 0;
  int64_t fPosition = 0;
  int64_t fCapacity = 0;
};

// A memory stream that grows in 32 KiB steps and never shrinks until it is emptied.
class THeapMemoryStream : public TMemoryStream {
 public:
  ~THeapMemoryStream() override;
  const char* ClassName() const override { return "THeapMemoryStream"; }
  // A capacity rounded up to the 32 KiB step, in 64 bits (sizes near 2 GB do not wrap).
  static int64_t RoundCapacity(int64_t NewCapacity) {
    return (NewCapacity + (kStep - 1)) & ~(kStep - 1);
  }
  static constexpr int64_t kStep = 32768;

 protected:
  void* Realloc(int64_t& NewCapacity) override;
};

// Capacity step of THeapMemoryStream.
constexpr int64_t kHeapMemoryStreamStep = THeapMemoryStream::kStep;

// A stream that accepts and discards everything.
class TFakeWriterStream : public TStream {
 public:
  const char* ClassName() const override { return "TFakeWriterStream"; }
  ptrdiff_t Read(void*, ptrdiff_t Count) override { return Count; }
  ptrdiff_t Write(const void*, ptrdiff_t Count) override { return Count; }
  int64_t Seek(int64_t Offset, int) override { return Offset; }
  void SetSize(int64_t) override {}
};

}  // namespace kes
