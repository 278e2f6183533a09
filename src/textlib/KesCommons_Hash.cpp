// CRC-32C in portable and SSE4.2 forms, the Hash32 checksum, xxHash32 and random numbers.
#include "textlib/KesCommons_Hash.h"

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <thread>

#include "textlib/KesCommons_Cpu.h"
#include "textlib/KesCommons_Numbers.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KES_X86 1
#endif

namespace kes {

namespace {

// t[k][b] is the effect on the register of byte b followed by k zero bytes, so eight lookups can
// absorb eight bytes at once.
struct CrcTables {
  uint32_t t[8][256];
};

constexpr CrcTables make_crc_tables() {
  CrcTables r{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    // The polynomial is in reflected form, so the register shifts right and bit 0 decides whether
    // the polynomial is folded in.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ ((c & 1) ? kCrc32cPoly : 0);
    r.t[0][i] = c;
  }
  // Each table is the one before it advanced by one more zero byte, so the tables must be filled
  // in rising order of k.
  for (int k = 1; k < 8; ++k)
    for (int i = 0; i < 256; ++i) r.t[k][i] = (r.t[k - 1][i] >> 8) ^ r.t[0][r.t[k - 1][i] & 0xFF];
  return r;
}

alignas(64) constexpr CrcTables kCrc = make_crc_tables();

inline uint32_t ld4(const uint8_t* p) { uint32_t v; std::memcpy(&v, p, 4); return v; }

inline uint32_t rotl32(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }

uint64_t perf_counter() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

uint64_t unix_ms_utc() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME_COARSE, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// 128 bits identifying the program and host, mixed into every seeding.
const TBlock128& program_hash() {
  // Computed once, on the first seeding, and then shared by all threads. Each word takes the
  // previous one as its starting CRC, so r[3] depends on everything before it. Both buffers are
  // read one byte short of their size, and readlink writes no terminator, so its returned count
  // gives the length; a failed call counts as an empty path.
  static const TBlock128 h = [] {
    TBlock128 r{};
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    char exe[4096] = {};
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    const pid_t pid = getpid();
    r[0] = crc32c(0, host, std::strlen(host));
    r[1] = crc32c(r[0], exe, n > 0 ? static_cast<size_t>(n) : 0);
    r[2] = crc32c(r[1], &pid, sizeof pid);
    r[3] = crc32c(r[2], host, std::strlen(host));
    return r;
  }();
  return h;
}

}  // namespace

const uint32_t (&crc32ctab)[8][256] = kCrc.t;

// The register is inverted on entry and again on exit, so a returned value can be passed back as
// crc to continue over the next piece of data. Empty or null input therefore returns crc
// unchanged.
uint32_t crc32cfast(uint32_t crc, const void* buf, size_t len) {
  if (buf == nullptr || len == 0) return crc;
  auto p = static_cast<const uint8_t*>(buf);
  uint32_t r = ~crc;
  const auto& T = kCrc.t;
  // Single bytes are taken until p is a multiple of four, so the word loads in the main loop are
  // aligned.
  while (len > 0 && (reinterpret_cast<uintptr_t>(p) & 3) != 0) {
    r = (r >> 8) ^ T[0][(r ^ *p++) & 0xFF];
    --len;
  }
  while (len >= 8) {
    // The register only overlaps the first four bytes. The lowest byte of x has seven bytes after
    // it in the group and so uses T[7], while the last byte of y has none and uses T[0]. This
    // relies on little-endian loads.
    const uint32_t x = r ^ ld4(p);
    const uint32_t y = ld4(p + 4);
    r = T[7][x & 0xFF] ^ T[6][(x >> 8) & 0xFF] ^ T[5][(x >> 16) & 0xFF] ^ T[4][x >> 24] ^
        T[3][y & 0xFF] ^ T[2][(y >> 8) & 0xFF] ^ T[1][(y >> 16) & 0xFF] ^ T[0][y >> 24];
    p += 8;
    len -= 8;
  }
  while (len-- > 0) r = (r >> 8) ^ T[0][(r ^ *p++) & 0xFF];
  return ~r;
}

// Works on the raw register with no inversion, unlike crc32cfast, so the two cannot be mixed on
// one running value. Zero crc with zero value gives zero.
uint32_t crc32cBy4fast(uint32_t crc, uint32_t value) {
  const uint32_t x = crc ^ value;
  const auto& T = kCrc.t;
  return T[3][x & 0xFF] ^ T[2][(x >> 8) & 0xFF] ^ T[1][(x >> 16) & 0xFF] ^ T[0][x >> 24];
}

#ifdef KES_X86
namespace {

// Three independent crc32 chains hide the instruction's latency (three cycles, one issued per
// cycle). Each block of a round is checksummed from a zero register; the first chain's result
// is then moved past the next block by multiplying it with x^(8*block) modulo the polynomial,
// which a table per byte of the register does in four lookups.
constexpr size_t kLongBlock = 8192;   // bytes per chain in a long round
constexpr size_t kShortBlock = 256;   // bytes per chain in a short round
// Below this many bytes one chain is as fast: the shifts would cost more than they save.
constexpr size_t kInterleaveMin = 3 * kShortBlock;

// a * b modulo the polynomial, both reflected (bit 31 holds x^0).
constexpr uint32_t crc_multiply(uint32_t a, uint32_t b) {
  uint32_t p = 0;
  for (uint32_t m = 1u << 31; m != 0; m >>= 1) {
    if (a & m) p ^= b;
    // Multiplies b by x: in reflected order that is a right shift, and a bit falling off the low
    // end is x^32, which is reduced by the polynomial.
    b = (b & 1) ? (b >> 1) ^ kCrc32cPoly : b >> 1;
  }
  return p;
}

// x^(8*bytes) modulo the polynomial: the operator that appends that many zero bytes.
constexpr uint32_t crc_zeros_operator(size_t bytes) {
  uint32_t result = 1u << 31;  // x^0
  uint32_t square = 1u << 30;  // x^1, squared up to x^(2^k)
  // Square and multiply over the bits of the exponent. For 256 bytes the exponent is 2048, or
  // 2^11: eleven passes only square, and the twelfth multiplies the result by x^2048.
  for (size_t bits = 8 * bytes; bits != 0; bits >>= 1) {
    if (bits & 1) result = crc_multiply(square, result);
    square = crc_multiply(square, square);
  }
  return result;
}

struct CrcShift {
  uint32_t t[4][256];
};

// Table k maps byte k of a register to its share of the shifted register.
constexpr CrcShift make_crc_shift(size_t bytes) {
  CrcShift r{};
  const uint32_t op = crc_zeros_operator(bytes);
  // Multiplication distributes over XOR, so the product for a whole register is the XOR of the
  // products of its four bytes, each kept at its own position.
  for (int k = 0; k < 4; ++k)
    for (uint32_t v = 0; v < 256; ++v) r.t[k][v] = crc_multiply(op, v << (8 * k));
  return r;
}

alignas(64) constexpr CrcShift kShiftLong = make_crc_shift(kLongBlock);
alignas(64) constexpr CrcShift kShiftShort = make_crc_shift(kShortBlock);

inline uint32_t crc_shift(const CrcShift& s, uint32_t r) {
  return s.t[0][r & 0xFF] ^ s.t[1][(r >> 8) & 0xFF] ^ s.t[2][(r >> 16) & 0xFF] ^ s.t[3][r >> 24];
}

// Rounds of three blocks of `block` bytes each while the input lasts; r is the raw register.
template <size_t block>
__attribute__((target("sse4.2"), always_inline)) inline uint64_t crc_rounds(uint64_t r, const uint8_t*& p,
                                                                            size_t& len, const CrcShift& shift) {
  // The block size must be a multiple of 8, because the inner loop steps by 8. p and len are
  // references, so the caller carries on exactly where the last full round ended.
  while (len >= 3 * block) {
    uint64_t r1 = 0, r2 = 0;
    for (size_t i = 0; i < block; i += 8) {
      uint64_t a, b, c;
      std::memcpy(&a, p + i, 8);
      std::memcpy(&b, p + block + i, 8);
      std::memcpy(&c, p + 2 * block + i, 8);
      r = _mm_crc32_u64(r, a);
      r1 = _mm_crc32_u64(r1, b);
      r2 = _mm_crc32_u64(r2, c);
    }
    // The first shift moves r past the second block and adds that block's CRC; the next does the
    // same for the third. The order matters, since the first block has to be moved twice in all.
    r = crc_shift(shift, static_cast<uint32_t>(r)) ^ static_cast<uint32_t>(r1);
    r = crc_shift(shift, static_cast<uint32_t>(r)) ^ static_cast<uint32_t>(r2);
    p += 3 * block;
    len -= 3 * block;
  }
  return r;
}

}  // namespace

// Gives the same result as crc32cfast, including the inversions and the handling of empty input.
// It needs a processor with SSE4.2.
__attribute__((target("sse4.2"))) uint32_t crc32csse42(uint32_t crc, const void* buf, size_t len) {
  if (buf == nullptr || len == 0) return crc;
  auto p = static_cast<const uint8_t*>(buf);
  uint64_t r = ~crc;
  // Long rounds run first, then short ones on what is left. For 25,500 bytes, one long round takes
  // 24,576 and one short round 768; of the remaining 156, four 32-byte steps and three 8-byte
  // steps leave 4 for the tail.
  if (len >= kInterleaveMin) {
    r = crc_rounds<kLongBlock>(r, p, len, kShiftLong);
    r = crc_rounds<kShortBlock>(r, p, len, kShiftShort);
  }
  // Unaligned 8-byte reads cost nothing extra on processors with SSE4.2, while aligning first
  // would put up to seven one-byte steps in front of every short name.
  while (len >= 32) {
    uint64_t a, b, c, d;
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + 8, 8);
    std::memcpy(&c, p + 16, 8);
    std::memcpy(&d, p + 24, 8);
    r = _mm_crc32_u64(r, a);
    r = _mm_crc32_u64(r, b);
    r = _mm_crc32_u64(r, c);
    r = _mm_crc32_u64(r, d);
    p += 32;
    len -= 32;
  }
  while (len >= 8) {
    uint64_t a;
    std::memcpy(&a, p, 8);
    r = _mm_crc32_u64(r, a);
    p += 8;
    len -= 8;
  }
  uint32_t r32 = static_cast<uint32_t>(r);
  // At most seven bytes remain, so the bits of len say directly which of the 4, 2 and 1 byte steps
  // are needed, and len is no longer updated.
  if (len & 4) {
    r32 = _mm_crc32_u32(r32, ld4(p));
    p += 4;
  }
  if (len & 2) {
    uint16_t h;
    std::memcpy(&h, p, 2);
    r32 = _mm_crc32_u16(r32, h);
    p += 2;
  }
  if (len & 1) r32 = _mm_crc32_u8(r32, *p);
  return ~r32;
}

__attribute__((target("sse4.2"))) uint32_t crc32cBy4SSE42(uint32_t crc, uint32_t value) {
  return _mm_crc32_u32(crc, value);
}

__attribute__((target("sse4.2"))) void crcblockSSE42(TBlock128* crc128, const TBlock128* data128) {
  for (int i = 0; i < 4; ++i) (*crc128)[i] = _mm_crc32_u32((*crc128)[i], (*data128)[i]);
}

// The four lanes are independent CRCs held in locals and stored once at the end. The result equals
// crcblockSSE42 applied block by block as long as data128 does not overlap crc128.
__attribute__((target("sse4.2"))) void crcblockssse42(TBlock128* crc128, const TBlock128* data128,
                                                     ptrdiff_t count) {
  if (count <= 0) return;
  uint32_t a = (*crc128)[0], b = (*crc128)[1], c = (*crc128)[2], d = (*crc128)[3];
  for (ptrdiff_t k = 0; k < count; ++k) {
    a = _mm_crc32_u32(a, data128[k][0]);
    b = _mm_crc32_u32(b, data128[k][1]);
    c = _mm_crc32_u32(c, data128[k][2]);
    d = _mm_crc32_u32(d, data128[k][3]);
  }
  *crc128 = {a, b, c, d};
}

__attribute__((target("rdrnd"))) uint32_t RdRand32Instruction() {
  unsigned v = 0;
  _rdrand32_step(&v);
  return v;
}
#else
// Other processors get the portable routines under the same names, so callers need no conditional
// code.
uint32_t crc32csse42(uint32_t crc, const void* buf, size_t len) { return crc32cfast(crc, buf, len); }
uint32_t crc32cBy4SSE42(uint32_t crc, uint32_t value) { return crc32cBy4fast(crc, value); }
void crcblockSSE42(TBlock128* crc128, const TBlock128* data128) { crcblockNoSSE42(crc128, data128); }
void crcblockssse42(TBlock128* crc128, const TBlock128* data128, ptrdiff_t count) {
  crcblocksfast(crc128, data128, count);
}
uint32_t RdRand32Instruction() { return 0; }
#endif

void crcblockNoSSE42(TBlock128* crc128, const TBlock128* data128) {
  for (int i = 0; i < 4; ++i) (*crc128)[i] = crc32cBy4fast((*crc128)[i], (*data128)[i]);
}

void crcblocksfast(TBlock128* crc128, const TBlock128* data128, ptrdiff_t count) {
  for (ptrdiff_t k = 0; k < count; ++k) crcblockNoSSE42(crc128, data128 + k);
}

RawUTF8 crc32cUTF8ToHex(const RawUTF8& str) {
  return CardinalToHex(crc32c(0, str.data(), str.size()));
}

// s1 sums the 32-bit words and s2 sums the running values of s1, which makes word order count. The
// words 1, 2 end with s1 = 3 and s2 = 7, giving 0x70003; the words 2, 1 give 0x80003.
uint32_t Hash32(const void* Data, ptrdiff_t Len) {
  if (Data == nullptr || Len <= 0) return 0;
  auto p = static_cast<const uint8_t*>(Data);
  uint32_t s1 = 0, s2 = 0;
  for (ptrdiff_t n = Len >> 4; n > 0; --n, p += 16) {
    s1 += ld4(p);      s2 += s1;
    s1 += ld4(p + 4);  s2 += s1;
    s1 += ld4(p + 8);  s2 += s1;
    s1 += ld4(p + 12); s2 += s1;
  }
  for (ptrdiff_t n = (Len & 15) >> 2; n > 0; --n, p += 4) {
    s1 += ld4(p);
    s2 += s1;
  }
  switch (Len & 3) {
    case 1: s1 += p[0]; break;
    case 2: s1 += p[0] | (uint32_t(p[1]) << 8); break;
    case 3: s1 += p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16); break;
    default: break;
  }
  s2 += s1;
  return s1 ^ (s2 << 16);
}

uint32_t xxHash32(uint32_t crc, const void* P, size_t len) {
  constexpr uint32_t P1 = 2654435761u, P2 = 2246822519u, P3 = 3266489917u, P4 = 668265263u,
                     P5 = 374761393u;
  auto p = static_cast<const uint8_t*>(P);
  // A null pointer is hashed as empty input, whatever len says; the result still depends on the
  // seed passed in crc.
  if (p == nullptr) len = 0;
  const uint8_t* const end = p + len;
  uint32_t h;
  if (len >= 16) {
    uint32_t v1 = crc + P1 + P2, v2 = crc + P2, v3 = crc, v4 = crc - P1;
    // The last position at which a full 16-byte stripe still fits. With 37 bytes the limit is
    // offset 21, so stripes start at 0 and 16, then one 4-byte word and one single byte follow.
    const uint8_t* const limit = end - 16;
    do {
      v1 = rotl32(v1 + ld4(p) * P2, 13) * P1;
      v2 = rotl32(v2 + ld4(p + 4) * P2, 13) * P1;
      v3 = rotl32(v3 + ld4(p + 8) * P2, 13) * P1;
      v4 = rotl32(v4 + ld4(p + 12) * P2, 13) * P1;
      p += 16;
    } while (p <= limit);
    h = rotl32(v1, 1) + rotl32(v2, 7) + rotl32(v3, 12) + rotl32(v4, 18);
  } else {
    h = crc + P5;
  }
  h += static_cast<uint32_t>(len);
  while (end - p >= 4) {
    h = rotl32(h + ld4(p) * P3, 17) * P4;
    p += 4;
  }
  while (p < end) {
    h = rotl32(h + *p * P5, 11) * P1;
    ++p;
  }
  // Final mixing, which spreads the influence of the last bytes over all 32 bits.
  h ^= h >> 15;
  h *= P2;
  h ^= h >> 13;
  h *= P3;
  h ^= h >> 16;
  return h;
}

void FillZero(THash256& dig) { dig.fill(0); }

// A function pointer, so the source can be replaced; Seed, Random32 and FillRandom all draw
// through it.
TRdRand32 RdRand32 = &RdRand32Instruction;

namespace {

// The working value starts from the operating system's entropy (the clock alone if that fails),
// never from whatever the stack held.
void system_start(TBlock128& crc) {
  crc = {};
  // GRND_NONBLOCK makes the call fail rather than wait when the system's pool is not ready yet. A
  // partial answer is discarded as well.
  if (getrandom(crc.data(), sizeof crc, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof crc)) crc = {};
}

void clock_time(TBlock128& time) {
  const uint64_t tid = std::hash<std::thread::id>{}(std::this_thread::get_id());
  const uint64_t lo = perf_counter();
  // The thread id keeps threads that seed at the same instant apart.
  const uint64_t hi = unix_ms_utc() ^ tid;
  time = {static_cast<uint32_t>(lo), static_cast<uint32_t>(lo >> 32), static_cast<uint32_t>(hi),
          static_cast<uint32_t>(hi >> 32)};
}

}  // namespace

TLecuyerNoise LecuyerNoise = {&system_start, &clock_time};

void TLecuyer::Seed(const uint8_t* entropy, ptrdiff_t entropylen) {
  TBlock128 crc{};
  LecuyerNoise.Start(crc);
  do {
    TBlock128 time{};
    LecuyerNoise.Time(time);
    crcblock(&crc, &time);
    crcblock(&crc, &program_hash());
    if (entropy != nullptr)
      for (ptrdiff_t i = 0; i < entropylen; ++i)
        reinterpret_cast<uint8_t*>(crc.data())[i & 15] ^= entropy[i];
    // New noise is XORed into the present state, so a reseeding builds on the old state instead of
    // replacing it.
    rs1 ^= crc[0];
    rs2 ^= crc[1];
    rs3 ^= crc[2];
    if (CpuFeatures.has(cfRAND)) {
      rs1 ^= RdRand32();
      rs2 ^= RdRand32();
      rs3 ^= RdRand32();
    }
  } while (!(rs1 > 1 && rs2 > 7 && rs3 > 15));
  // Must be set before the calls to Next below, which would otherwise find the low 16 bits zero
  // and call Seed again. Up to 15 values are then thrown away.
  seedcount = 1;
  for (uint32_t i = crc[3] & 15; i > 0; --i) Next();
}

uint32_t TLecuyer::Next() {
  // Reseeds whenever the low 16 bits of seedcount are zero, so one seeding serves at most 65,536
  // numbers.
  if ((seedcount & 0xFFFF) == 0)
    Seed(nullptr, 0);
  else
    ++seedcount;
  // Each step masks off the lowest 1, 3 or 4 bits of its word. A word holding nothing above those
  // bits would collapse to zero and stay there, hence the minimums that Seed insists on.
  rs1 = ((rs1 & ~1u) << 12) ^ (((rs1 << 13) ^ rs1) >> 19);
  rs2 = ((rs2 & ~7u) << 4) ^ (((rs2 << 2) ^ rs2) >> 25);
  rs3 = ((rs3 & ~15u) << 17) ^ (((rs3 << 3) ^ rs3) >> 11);
  return rs1 ^ rs2 ^ rs3;
}

TLecuyer& ThreadLecuyer() {
  // One generator per thread, so no lock is needed; the reference should not be handed to another
  // thread.
  thread_local TLecuyer gen;
  return gen;
}

uint32_t Random32() {
  if (CpuFeatures.has(cfRAND)) {
    const uint32_t r = RdRand32();
    // Both values can occur by chance, so one alone proves nothing; only an identical second draw
    // switches the instruction off.
    if (r != 0 && r != 0xFFFFFFFFu) return r;
    if (RdRand32() != r) return r;
    // An instruction that answers 0 or all ones every time is broken: use the generator.
    CpuFeatures.exclude(cfRAND);
  }
  return ThreadLecuyer().Next();
}

void FillRandom(uint32_t* Dest, ptrdiff_t CardinalCount, bool ForceGsl) {
  if (CardinalCount <= 0 || Dest == nullptr) return;
  const bool rdrand = CpuFeatures.has(cfRAND) && !ForceGsl;
  const uint64_t seed = perf_counter();
  uint32_t c = crc32cBy4(static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32));
  TLecuyer& gen = ThreadLecuyer();
  for (ptrdiff_t i = 0; i < CardinalCount; ++i) {
    if (rdrand)
      c = crc32cBy4(c, RdRand32());
    else
      c ^= gen.Next();
    // The stream is XORed into what Dest already holds, so the buffer must be initialised
    // beforehand. c carries over from one item to the next, so each value also depends on the
    // earlier draws.
    Dest[i] ^= c;
  }
}

}  // namespace kes
