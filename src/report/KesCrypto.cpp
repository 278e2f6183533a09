// MD5 after RFC 1321, the RC4 stream cipher, and the unit's start-up: the AES tables and its JSON
// layouts.
#include "report/KesCrypto.h"

#include <sys/random.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <string>

#include "textlib/KesCommons_Startup.h"
#include "textlib/KesCommons_TextWriter.h"

namespace kes {

namespace {

// The 64 steps of RFC 1321 section 3.4: the round function, the word of the block, the sine
// constant and the rotation.
inline uint32_t Rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
// A bitwise choice without a branch: where a bit of x is 1 the result takes y, where it is 0 it
// takes z, since z ^ (y ^ z) = y. G makes the same choice with z as the selector between x and y.
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return y ^ (z & (x ^ y)); }
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

// One step: w gathers the round function, the message word plus constant and itself, is rotated by
// s, then x is added, all modulo 2^32. Only w changes, so the calls below pass a, b, c, d in
// turning order, and each step reads what the previous one wrote.
#define KES_MD5STEP(f, w, x, y, z, data, s) w = Rol(w + f(x, y, z) + (data), s) + x

// The block as little-endian words (the layout MD5Transform reads).
inline void LoadBlock(uint32_t (&dst)[16], const uint8_t* src) {
  // Built by shifts and not by a cast, so src may have any alignment: Update passes the caller's
  // own buffer here. Bytes 01 02 03 04 give 0x04030201.
  for (int i = 0; i < 16; ++i)
    dst[i] = uint32_t(src[4 * i]) | uint32_t(src[4 * i + 1]) << 8 | uint32_t(src[4 * i + 2]) << 16 |
             uint32_t(src[4 * i + 3]) << 24;
}

}  // namespace

// Four rounds of 16 steps, each round reading every word of the block once in its own order: 0, 1,
// 2 and on, then from 1 in steps of 5, from 5 in steps of 3 and from 0 in steps of 7, all modulo
// 16. The steps depend on each other, so none can be moved.
void MD5Transform(uint32_t (&buf)[4], const uint32_t (&in)[16]) {
  uint32_t a = buf[0], b = buf[1], c = buf[2], d = buf[3];
  KES_MD5STEP(F, a, b, c, d, in[0] + 0xd76aa478, 7);
  KES_MD5STEP(F, d, a, b, c, in[1] + 0xe8c7b756, 12);
  KES_MD5STEP(F, c, d, a, b, in[2] + 0x242070db, 17);
  KES_MD5STEP(F, b, c, d, a, in[3] + 0xc1bdceee, 22);
  KES_MD5STEP(F, a, b, c, d, in[4] + 0xf57c0faf, 7);
  KES_MD5STEP(F, d, a, b, c, in[5] + 0x4787c62a, 12);
  KES_MD5STEP(F, c, d, a, b, in[6] + 0xa8304613, 17);
  KES_MD5STEP(F, b, c, d, a, in[7] + 0xfd469501, 22);
  KES_MD5STEP(F, a, b, c, d, in[8] + 0x698098d8, 7);
  KES_MD5STEP(F, d, a, b, c, in[9] + 0x8b44f7af, 12);
  KES_MD5STEP(F, c, d, a, b, in[10] + 0xffff5bb1, 17);
  KES_MD5STEP(F, b, c, d, a, in[11] + 0x895cd7be, 22);
  KES_MD5STEP(F, a, b, c, d, in[12] + 0x6b901122, 7);
  KES_MD5STEP(F, d, a, b, c, in[13] + 0xfd987193, 12);
  KES_MD5STEP(F, c, d, a, b, in[14] + 0xa679438e, 17);
  KES_MD5STEP(F, b, c, d, a, in[15] + 0x49b40821, 22);

  KES_MD5STEP(G, a, b, c, d, in[1] + 0xf61e2562, 5);
  KES_MD5STEP(G, d, a, b, c, in[6] + 0xc040b340, 9);
  KES_MD5STEP(G, c, d, a, b, in[11] + 0x265e5a51, 14);
  KES_MD5STEP(G, b, c, d, a, in[0] + 0xe9b6c7aa, 20);
  KES_MD5STEP(G, a, b, c, d, in[5] + 0xd62f105d, 5);
  KES_MD5STEP(G, d, a, b, c, in[10] + 0x02441453, 9);
  KES_MD5STEP(G, c, d, a, b, in[15] + 0xd8a1e681, 14);
  KES_MD5STEP(G, b, c, d, a, in[4] + 0xe7d3fbc8, 20);
  KES_MD5STEP(G, a, b, c, d, in[9] + 0x21e1cde6, 5);
  KES_MD5STEP(G, d, a, b, c, in[14] + 0xc33707d6, 9);
  KES_MD5STEP(G, c, d, a, b, in[3] + 0xf4d50d87, 14);
  KES_MD5STEP(G, b, c, d, a, in[8] + 0x455a14ed, 20);
  KES_MD5STEP(G, a, b, c, d, in[13] + 0xa9e3e905, 5);
  KES_MD5STEP(G, d, a, b, c, in[2] + 0xfcefa3f8, 9);
  KES_MD5STEP(G, c, d, a, b, in[7] + 0x676f02d9, 14);
  KES_MD5STEP(G, b, c, d, a, in[12] + 0x8d2a4c8a, 20);

  KES_MD5STEP(H, a, b, c, d, in[5] + 0xfffa3942, 4);
  KES_MD5STEP(H, d, a, b, c, in[8] + 0x8771f681, 11);
  KES_MD5STEP(H, c, d, a, b, in[11] + 0x6d9d6122, 16);
  KES_MD5STEP(H, b, c, d, a, in[14] + 0xfde5380c, 23);
  KES_MD5STEP(H, a, b, c, d, in[1] + 0xa4beea44, 4);
  KES_MD5STEP(H, d, a, b, c, in[4] + 0x4bdecfa9, 11);
  KES_MD5STEP(H, c, d, a, b, in[7] + 0xf6bb4b60, 16);
  KES_MD5STEP(H, b, c, d, a, in[10] + 0xbebfbc70, 23);
  KES_MD5STEP(H, a, b, c, d, in[13] + 0x289b7ec6, 4);
  KES_MD5STEP(H, d, a, b, c, in[0] + 0xeaa127fa, 11);
  KES_MD5STEP(H, c, d, a, b, in[3] + 0xd4ef3085, 16);
  KES_MD5STEP(H, b, c, d, a, in[6] + 0x04881d05, 23);
  KES_MD5STEP(H, a, b, c, d, in[9] + 0xd9d4d039, 4);
  KES_MD5STEP(H, d, a, b, c, in[12] + 0xe6db99e5, 11);
  KES_MD5STEP(H, c, d, a, b, in[15] + 0x1fa27cf8, 16);
  KES_MD5STEP(H, b, c, d, a, in[2] + 0xc4ac5665, 23);

  KES_MD5STEP(I, a, b, c, d, in[0] + 0xf4292244, 6);
  KES_MD5STEP(I, d, a, b, c, in[7] + 0x432aff97, 10);
  KES_MD5STEP(I, c, d, a, b, in[14] + 0xab9423a7, 15);
  KES_MD5STEP(I, b, c, d, a, in[5] + 0xfc93a039, 21);
  KES_MD5STEP(I, a, b, c, d, in[12] + 0x655b59c3, 6);
  KES_MD5STEP(I, d, a, b, c, in[3] + 0x8f0ccc92, 10);
  KES_MD5STEP(I, c, d, a, b, in[10] + 0xffeff47d, 15);
  KES_MD5STEP(I, b, c, d, a, in[1] + 0x85845dd1, 21);
  KES_MD5STEP(I, a, b, c, d, in[8] + 0x6fa87e4f, 6);
  KES_MD5STEP(I, d, a, b, c, in[15] + 0xfe2ce6e0, 10);
  KES_MD5STEP(I, c, d, a, b, in[6] + 0xa3014314, 15);
  KES_MD5STEP(I, b, c, d, a, in[13] + 0x4e0811a1, 21);
  KES_MD5STEP(I, a, b, c, d, in[4] + 0xf7537e82, 6);
  KES_MD5STEP(I, d, a, b, c, in[11] + 0xbd3af235, 10);
  KES_MD5STEP(I, c, d, a, b, in[2] + 0x2ad7d2bb, 15);
  KES_MD5STEP(I, b, c, d, a, in[9] + 0xeb86d391, 21);
  // The result is added to the old chaining values, not stored over them. This ties each block to
  // those before it and keeps the steps from simply being run backwards.
  buf[0] += a;
  buf[1] += b;
  buf[2] += c;
  buf[3] += d;
}

#undef KES_MD5STEP

// in_ is not cleared: with a count of 0 no byte of it counts as filled, and Finalize writes the
// padding itself.
void TMD5::Init() {
  // RFC 1321 section 3.3.
  buf[0] = 0x67452301;
  buf[1] = 0xefcdab89;
  buf[2] = 0x98badcfe;
  buf[3] = 0x10325476;
  bytes[0] = bytes[1] = 0;
}

// The fill level of in_ is not stored but derived as the byte count modulo 64. After 100 bytes on
// a fresh state one block has been hashed, 36 bytes wait in in_, and 100 & 63 gives that 36.
void TMD5::Update(const void* buffer, size_t length) {
  const auto* p = static_cast<const uint8_t*>(buffer);
  // Read before the count is advanced below; afterwards it would give the fill level after this
  // call.
  const uint32_t used = bytes[0] & 63;
  const uint64_t total = (uint64_t(bytes[1]) << 32 | bytes[0]) + length;
  bytes[0] = static_cast<uint32_t>(total);
  bytes[1] = static_cast<uint32_t>(total >> 32);
  auto* block = reinterpret_cast<uint8_t*>(in_);
  if (used != 0) {
    const size_t room = 64 - used;
    // Strictly less: data that fills the block exactly goes on to be hashed at once. So in_ holds
    // at most 63 waiting bytes between calls, which Finalize relies on for its 0x80 byte.
    if (length < room) {
      std::memcpy(block + used, p, length);
      return;
    }
    std::memcpy(block + used, p, room);
    uint32_t words[16];
    LoadBlock(words, block);
    MD5Transform(buf, words);
    p += room;
    length -= room;
  }
  // Whole blocks are hashed straight from the caller's buffer, without passing through in_.
  while (length >= 64) {
    uint32_t words[16];
    LoadBlock(words, p);
    MD5Transform(buf, words);
    p += 64;
    length -= 64;
  }
  // The rest starts at the front of in_, which is free here: it was either empty on entry or has
  // just been hashed.
  if (length != 0) std::memcpy(block, p, length);
}

// The byte count is left as it was and the padding is hashed into buf, so a second call would
// change the digest. Call Init before using the state again.
void TMD5::Finalize() {
  // RFC 1321 sections 3.1 and 3.2: a 1 bit, zeros up to 56 bytes of the last block, then the
  // length in bits, low word first.
  auto* block = reinterpret_cast<uint8_t*>(in_);
  uint32_t used = bytes[0] & 63;
  block[used++] = 0x80;
  uint32_t words[16];
  // The length needs the last 8 bytes. After 55 data bytes used is 56 and one block is enough;
  // after 56 it is 57, so this block is filled with zeros and hashed, and the length goes into a
  // further one.
  if (used > 56) {
    std::memset(block + used, 0, 64 - used);
    LoadBlock(words, block);
    MD5Transform(buf, words);
    used = 0;
  }
  std::memset(block + used, 0, 56 - used);
  LoadBlock(words, block);
  // These overwrite whatever LoadBlock read from bytes 56 to 63, which is why the clearing above
  // stops at 56. The count times 8 is spread over two words: the top three bits of the low half
  // move up, so 0x20000000 bytes give the words 0 and 1.
  words[14] = bytes[0] << 3;
  words[15] = bytes[1] << 3 | bytes[0] >> 29;
  MD5Transform(buf, words);
}

// Writes each chaining value lowest byte first, so 0x67452301 would come out as 01 23 45 67 on a
// host of either byte order.
void TMD5::Final(TMD5Digest& digest) {
  Finalize();
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k) digest[size_t(4 * i + k)] = static_cast<uint8_t>(buf[i] >> (8 * k));
  // The state held the data: nothing of it stays behind.
  std::memset(in_, 0, sizeof(in_));
}

void TMD5::Full(const void* buffer, size_t length, TMD5Digest& digest) {
  Init();
  Update(buffer, length);
  Final(digest);
}

TMD5Digest MD5Buf(const void* buffer, size_t length) {
  TMD5 md5;
  TMD5Digest d;
  md5.Full(buffer, length, d);
  return d;
}

void TRC4::Init(const void* key, ptrdiff_t keylength) {
  // The length is signed so that a negative one is caught here; a length of 0 would make the loop
  // below read a key byte that does not exist.
  if (keylength <= 0)
    throw EKesCrypto("TRC4.Init(invalid aKeyLen=" + std::to_string(keylength) + ")");
  const auto* k = static_cast<const uint8_t*>(key);
  for (uint32_t i = 0; i < 256; ++i) state[i] = i;
  uint8_t j = 0;
  ptrdiff_t ki = 0;
  // Starts from the identity and swaps entries, so state stays a permutation of 0 to 255. The key
  // index wraps: with a 5-byte key, step 5 reads k[0] again. Bytes beyond the 256th have no
  // influence.
  for (uint32_t i = 0; i < 256; ++i) {
    const uint32_t t = state[i];
    j = static_cast<uint8_t>(j + t + k[ki]);
    if (++ki == keylength) ki = 0;
    state[i] = state[j];
    state[j] = t;
  }
  // The stream starts at its first byte. Deciphering is the same operation as enciphering, so it
  // needs a fresh Init with the same key.
  currI = 0;
  currJ = 0;
}

void TRC4::EncryptBuffer(const void* source, void* destination, size_t count) {
  const auto* src = static_cast<const uint8_t*>(source);
  auto* dst = static_cast<uint8_t*>(destination);
  // Worked on as locals and stored back at the end, so a buffer handled in several calls gets the
  // same key stream as in one call, wherever it is cut.
  uint8_t i = currI, j = currJ;
  // Gives one key stream byte, held in a 32-bit word whose upper bits are 0 because all entries
  // are below 256. That lets the loop below combine four of them with shifts and ors.
  const auto next = [&]() -> uint32_t {
    i = static_cast<uint8_t>(i + 1);
    const uint32_t ti = state[i];
    j = static_cast<uint8_t>(j + ti);
    const uint32_t tj = state[j];
    state[i] = tj;
    state[j] = ti;
    return state[static_cast<uint8_t>(ti + tj)];
  };
  // Four bytes per step (key stream bytes in memory order), then the rest one by one.
  static_assert(std::endian::native == std::endian::little);
  while (count >= 4) {
    // One call per statement fixes the order: the first key byte lands in the lowest bits, which
    // on a little-endian host meet the first source byte. Several calls within one expression
    // would leave the order open.
    uint32_t k = next();
    k |= next() << 8;
    k |= next() << 16;
    k |= next() << 24;
    uint32_t v;
    // Copied through v, so neither buffer needs alignment. The source word is read before the
    // destination is written, which makes working in place possible.
    std::memcpy(&v, src, 4);
    v ^= k;
    std::memcpy(dst, &v, 4);
    src += 4;
    dst += 4;
    count -= 4;
  }
  while (count-- > 0) *dst++ = static_cast<uint8_t>(*src++ ^ next());
  currI = i;
  currJ = j;
}

void SystemRandomBytes(void* dest, size_t count) {
  auto* p = static_cast<uint8_t*>(dest);
  while (count > 0) {
    // getrandom may deliver fewer bytes than asked for, so the loop advances by what came. When it
    // raises, the front of dest may already be filled.
    const ssize_t n = getrandom(p, count, 0);
    if (n < 0) {
      // A signal interrupted the call before any byte came: ask again, it is not an error.
      if (errno == EINTR) continue;
      throw EKesCrypto("The system's random source cannot be read");
    }
    p += n;
    count -= static_cast<size_t>(n);
  }
}

// ---------------------------------------------------------------------------------------------
// AES tables

std::array<uint8_t, 256> SBox, InvSBox;
// All zero until ComputeAesStaticTables has run; code in a static initializer must not count on
// them.
std::array<uint32_t, 256> Te0, Te1, Te2, Te3, Td0, Td1, Td2, Td3;

// Multiplication and inversion are done by adding and negating logarithms to base 3. The first
// loop fills those tables, the second the substitution and its inverse, the third the column
// tables built from both.
void ComputeAesStaticTables() {
  // Powers of the generator 3 and their logarithms: 3^i for i = 0..254 meets every non-zero
  // element once.
  std::array<uint8_t, 256> pow{}, log{};
  uint8_t x = 1;
  for (int i = 0; i < 255; ++i) {
    pow[static_cast<size_t>(i)] = x;
    log[x] = static_cast<uint8_t>(i);
    // x * 3 = x * 2 + x, x * 2 reduced by 0x11B.
    x = static_cast<uint8_t>(x ^ (x << 1) ^ ((x & 0x80) != 0 ? 0x1B : 0));
  }
  // Needed for the inverse of 1: log[1] is 0, so the look-up below goes to pow[255], which must be
  // 1.
  pow[255] = pow[0];
  // Exponents add modulo 255, the number of non-zero elements: 2 is 3^25 and 3 is 3^1, so mul(2,
  // 3) is pow[26] = 6. Zero has no logarithm (log[0] merely stays 0) and is handled first.
  const auto mul = [&](uint8_t a, uint8_t b) -> uint32_t {
    return a == 0 || b == 0 ? 0 : pow[static_cast<size_t>((log[a] + log[b]) % 255)];
  };
  for (int i = 0; i < 256; ++i) {
    // The multiplicative inverse (0 for 0), then the affine map of FIPS-197 section 5.1.1.
    const uint8_t inv = i == 0 ? 0 : pow[static_cast<size_t>(255 - log[static_cast<size_t>(i)])];
    // The rotations are those of an 8-bit value. For i = 1 the inverse is 1, the five terms give
    // 0x1F, and 0x1F ^ 0x63 = 0x7C.
    const uint8_t s = static_cast<uint8_t>(inv ^ std::rotl(inv, 1) ^ std::rotl(inv, 2) ^ std::rotl(inv, 3) ^
                                           std::rotl(inv, 4) ^ 0x63);
    SBox[static_cast<size_t>(i)] = s;
    InvSBox[s] = static_cast<uint8_t>(i);
  }
  // A loop of its own, because InvSBox is filled in the order of s and is complete only when the
  // loop above has ended.
  for (size_t i = 0; i < 256; ++i) {
    const uint8_t s = SBox[i], t = InvSBox[i];
    // For i = 0, s is 0x63, its double 0xC6 and its triple 0xA5, so e is 0xA56363C6 and Te1[0] is
    // 0x6363C6A5.
    const uint32_t e = mul(s, 2) | uint32_t{s} << 8 | uint32_t{s} << 16 | mul(s, 3) << 24;
    const uint32_t d = mul(t, 14) | mul(t, 9) << 8 | mul(t, 13) << 16 | mul(t, 11) << 24;
    Te0[i] = e;
    Te1[i] = std::rotl(e, 8);
    Te2[i] = std::rotl(e, 16);
    Te3[i] = std::rotl(e, 24);
    Td0[i] = d;
    Td1[i] = std::rotl(d, 8);
    Td2[i] = std::rotl(d, 16);
    Td3[i] = std::rotl(d, 24);
  }
}

// ---------------------------------------------------------------------------------------------
// Start-up

void InitKesCrypto() {
  // A local static runs its initializer once, even with several threads calling; if it raises, the
  // next call tries again. TSignAlgo is registered first, as the definition text of TSignerParams
  // names it.
  static const bool done = [] {
    ComputeAesStaticTables();
    TTextWriter::RegisterCustomJSONSerializerFromTextSimpleType(TypeInfoOf<TSignAlgo>());
    TTextWriter::RegisterCustomJSONSerializerFromText(TypeInfoOf<TSignerParams>(), kSignerParamsDefinition);
    return true;
  }();
  (void)done;
}

namespace {

// Runs the start-up before main, once the base library has started.
[[maybe_unused]] const bool kKesCryptoStarted = (AfterKesCommonsStartup(&InitKesCrypto), true);

}  // namespace

}  // namespace kes
