// CRC-32C in portable and SSE4.2 forms, the Hash32 checksum, xxHash32 and random numbers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "textlib/KesTypes.h"

namespace kes {

// Four 32-bit lanes of a 128-bit block.
using TBlock128 = std::array<uint32_t, 4>;

// 128 bits seen as four 32-bit values (c0..c3 = c[0]..c[3]).
struct THash128Rec {
  uint32_t c[4];
};

using THash256 = std::array<uint8_t, 32>;

// Reflected CRC-32C (Castagnoli) polynomial.
constexpr uint32_t kCrc32cPoly = 0x82F63B78u;

// Slicing-by-8 tables: table 0 is the byte table, table k the CRC of a byte followed by k
// zero bytes. Built at compile time.
extern const uint32_t (&crc32ctab)[8][256];

// CRC-32C of len bytes continuing from crc (0 to start); a nullptr buf or zero len gives crc.
using THasher = uint32_t (*)(uint32_t crc, const void* buf, size_t len);
// One 32-bit CRC-32C step without the inversions (the processor's 32-bit CRC32 instruction).
using TCrc32cBy4 = uint32_t (*)(uint32_t crc, uint32_t value);
// Four independent lanes: crc128[i] := crc32cBy4(crc128[i], data128[i]).
using TCrcBlock = void (*)(TBlock128* crc128, const TBlock128* data128);
// crcblock over count consecutive 16-byte blocks into the same four lanes.
using TCrcBlocks = void (*)(TBlock128* crc128, const TBlock128* data128, ptrdiff_t count);

// Routine references, chosen at library start-up (portable forms until then).
extern THasher crc32c;
extern TCrc32cBy4 crc32cBy4;
extern TCrcBlock crcblock;
extern TCrcBlocks crcblocks;
extern THasher DefaultHasher;

uint32_t crc32cfast(uint32_t crc, const void* buf, size_t len);
uint32_t crc32csse42(uint32_t crc, const void* buf, size_t len);
uint32_t crc32cBy4fast(uint32_t crc, uint32_t value);
uint32_t crc32cBy4SSE42(uint32_t crc, uint32_t value);
void crcblockNoSSE42(TBlock128* crc128, const TBlock128* data128);
void crcblockSSE42(TBlock128* crc128, const TBlock128* data128);
void crcblocksfast(TBlock128* crc128, const TBlock128* data128, ptrdiff_t count);
void crcblockssse42(TBlock128* crc128, const TBlock128* data128, ptrdiff_t count);

// Eight upper-case hexadecimal digits of the CRC-32C of the text.
RawUTF8 crc32cUTF8ToHex(const RawUTF8& str);

// Two running sums over little-endian 32-bit words: s1 xor (s2 shl 16); nullptr gives 0.
uint32_t Hash32(const void* Data, ptrdiff_t Len);

// The published XXH32 hash of len bytes with crc as seed.
uint32_t xxHash32(uint32_t crc, const void* P, size_t len);

void FillZero(THash256& dig);

// One value of the processor's random instruction, success flag not looked at (0 where the
// processor has none). A routine reference so that a faulty instruction can be stood in for.
using TRdRand32 = uint32_t (*)();
extern TRdRand32 RdRand32;
uint32_t RdRand32Instruction();

// Where a seeding takes its noise: the first content of its 128-bit working value (the system's
// entropy, zero when that cannot be read) and the time block of each round (the performance
// counter, then the clock in milliseconds xor the thread). Routine references, so that a test can
// hold them still.
struct TLecuyerNoise {
  void (*Start)(TBlock128& crc);
  void (*Time)(TBlock128& time);
};
extern TLecuyerNoise LecuyerNoise;

// L'Ecuyer's maximally equidistributed combined Tausworthe generator (taus88), one per thread,
// seeded on its first draw and again every 65,536 draws. Seed mixes the entropy bytes into the
// working value (byte i into byte i mod 16) after each round's time and program blocks.
struct TLecuyer {
  uint32_t rs1 = 0, rs2 = 0, rs3 = 0;
  uint32_t seedcount = 0;
  void Seed(const uint8_t* entropy, ptrdiff_t entropylen);
  uint32_t Next();
};

// The calling thread's generator.
TLecuyer& ThreadLecuyer();

uint32_t Random32();
// Mixes random values into Count 32-bit entries of Dest (exclusive or, not overwritten).
void FillRandom(uint32_t* Dest, ptrdiff_t CardinalCount, bool ForceGsl = false);

}  // namespace kes
