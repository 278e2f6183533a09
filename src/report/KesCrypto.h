// MD5 (RFC 1321) and the RC4 stream cipher, as the PDF standard security handler uses them for
// key derivation and enciphering. Both are broken as cryptography: they serve the file format,
// not secrecy.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "textlib/KesTypes.h"

namespace kes {

// A bad argument of a cipher; the message is the exact text of the raiser.
class EKesCrypto : public EKesException {
 public:
  using EKesException::EKesException;
  const char* ClassName() const override { return "EKesCrypto"; }
};

using TMD5Digest = std::array<uint8_t, 16>;

// One 64-byte block into the four chaining values (the block read as 16 little-endian words).
void MD5Transform(uint32_t (&buf)[4], const uint32_t (&in)[16]);

// The MD5 state: the block being filled, the byte count and the chaining values. Init, then
// Update any number of times, then Final (or Finalize, leaving the digest in buf).
struct TMD5 {
  uint32_t in_[16];   // the 64-byte block being filled
  uint32_t bytes[2];  // bytes hashed so far, low half first
  uint32_t buf[4];    // the chaining values; the digest after Finalize

  void Init();
  void Update(const void* buffer, size_t length);
  // Pads, hashes the last block(s) and leaves the digest in buf.
  void Finalize();
  void Final(TMD5Digest& digest);
  TMD5Digest Final() {
    TMD5Digest d;
    Final(d);
    return d;
  }
  // Init, Update and Final over one whole buffer.
  void Full(const void* buffer, size_t length, TMD5Digest& digest);
};

TMD5Digest MD5Buf(const void* buffer, size_t length);

// RC4: the 256-entry permutation and its two indexes.
struct TRC4 {
  uint32_t state[256];
  uint8_t currI, currJ;

  // The key schedule over the key bytes repeated; EKesCrypto "TRC4.Init(invalid aKeyLen=<n>)"
  // for a length of 0 or below.
  void Init(const void* key, ptrdiff_t keylength);
  // Xors the key stream with count bytes of source into destination, which may be the same
  // buffer; the state continues.
  void EncryptBuffer(const void* source, void* destination, size_t count);
};

// Bytes from the operating system's random source (getrandom); raises EKesCrypto when it fails.
void SystemRandomBytes(void* dest, size_t count);

}  // namespace kes
