// CRC-32C, Hash32, xxHash32 and the random generators.
#include <gtest/gtest.h>
#include <xxhash.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "textlib/KesCommons.h"

using namespace kes;

namespace {

constexpr char kCheck[] = "123456789";
constexpr uint32_t kCheckCrc = 0xE3069283u;

// Bit-at-a-time CRC-32C: the definition both table and instruction forms must meet.
uint32_t crc32c_bitwise(uint32_t crc, const uint8_t* p, size_t n) {
  crc = ~crc;
  while (n--) {
    crc ^= *p++;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ ((crc & 1) ? 0x82F63B78u : 0);
  }
  return ~crc;
}

struct CrcForm {
  const char* name;
  THasher fn;
};
const CrcForm kForms[] = {{"table", &crc32cfast}, {"sse42", &crc32csse42}, {"selected", crc32c}};

}  // namespace

TEST(Crc32c, CheckValueInEveryFormAndEverySplit) {
  for (const auto& f : kForms) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(kCheckCrc, f.fn(0, kCheck, 9));
    for (size_t split = 0; split <= 9; ++split)
      EXPECT_EQ(kCheckCrc, f.fn(f.fn(0, kCheck, split), kCheck + split, 9 - split)) << split;
    EXPECT_EQ(0u, f.fn(0, nullptr, 5));
    EXPECT_EQ(0x1234u, f.fn(0x1234, kCheck, 0));
  }
}

TEST(Crc32c, FormsAgreeWithTheDefinitionAtEveryLengthAndAlignment) {
  std::mt19937 rng(11);
  std::vector<uint8_t> buf(600);
  for (auto& b : buf) b = static_cast<uint8_t>(rng());
  for (size_t off = 0; off < 8; ++off)
    for (size_t n = 0; n < 300; n += (n < 40 ? 1 : 13)) {
      const uint32_t ref = crc32c_bitwise(0x5A5A5A5A, buf.data() + off, n);
      ASSERT_EQ(ref, crc32cfast(0x5A5A5A5A, buf.data() + off, n)) << off << " " << n;
      ASSERT_EQ(ref, crc32csse42(0x5A5A5A5A, buf.data() + off, n)) << off << " " << n;
    }
}

// Long inputs run as three interleaved chains joined by shift tables: lengths around the round
// sizes (3 x 256 and 3 x 8192 bytes) and random lengths up to several long rounds, at every
// alignment, must give the table form's value, also when continued from a non-zero CRC.
TEST(Crc32c, InterleavedChainsAgreeWithTheTableFormOnLongInputs) {
  std::mt19937 rng(29);
  std::vector<uint8_t> buf(100000);
  for (auto& b : buf) b = static_cast<uint8_t>(rng());
  std::vector<size_t> lengths = {767, 768, 769, 1535, 1536, 1537, 24575, 24576, 24577, 24576 + 768, 49152 + 1537};
  for (int k = 0; k < 60; ++k) lengths.push_back(rng() % 90000);
  for (const size_t n : lengths) {
    const size_t off = rng() % 8;
    const uint32_t seed = static_cast<uint32_t>(rng());
    SCOPED_TRACE(testing::Message() << "length " << n << " offset " << off);
    ASSERT_EQ(crc32cfast(seed, buf.data() + off, n), crc32csse42(seed, buf.data() + off, n));
  }
  EXPECT_EQ(crc32c_bitwise(0, buf.data() + 3, 24576 + 769), crc32csse42(0, buf.data() + 3, 24576 + 769));
}

TEST(Crc32cBy4, FormsAgreeAndMatchTheInstructionCheck) {
  EXPECT_EQ(0xDD45AAB8u, crc32cBy4fast(0, 1));
  EXPECT_EQ(0xDD45AAB8u, crc32cBy4SSE42(0, 1));
  std::mt19937 rng(3);
  for (int i = 0; i < 10000; ++i) {
    const uint32_t c = rng(), v = rng();
    ASSERT_EQ(crc32cBy4fast(c, v), crc32cBy4SSE42(c, v));
  }
  // One 4-byte step equals the buffer CRC without its inversions.
  const uint32_t v = 0x04030201u;
  EXPECT_EQ(~crc32cfast(0, &v, 4), crc32cBy4fast(0xFFFFFFFFu, v));
}

TEST(CrcBlock, FormsAgreeOverManyBlocks) {
  std::mt19937 rng(9);
  std::vector<TBlock128> data(37);
  for (auto& b : data)
    for (auto& c : b) c = rng();
  TBlock128 a = {1, 2, 3, 4}, b = a, c = a, d = a;
  crcblockNoSSE42(&a, &data[0]);
  crcblockSSE42(&b, &data[0]);
  EXPECT_EQ(a, b);
  crcblocksfast(&c, data.data(), 37);
  crcblockssse42(&d, data.data(), 37);
  EXPECT_EQ(c, d);
  TBlock128 e = {1, 2, 3, 4};
  crcblocksfast(&e, data.data(), 0);
  crcblockssse42(&e, data.data(), -1);
  EXPECT_EQ((TBlock128{1, 2, 3, 4}), e);
}

TEST(Crc32cUTF8ToHex, EightUpperCaseDigits) {
  EXPECT_EQ("00000000", crc32cUTF8ToHex(""));
  EXPECT_EQ("E3069283", crc32cUTF8ToHex(kCheck));
}

TEST(Hash32, PublishedVectors) {
  const uint8_t one[4] = {1, 0, 0, 0};
  const uint8_t five[1] = {5};
  EXPECT_EQ(0u, Hash32(nullptr, 10));
  EXPECT_EQ(131073u, Hash32(one, 4));
  EXPECT_EQ(327685u, Hash32(five, 1));
  // 20 bytes: one 16-byte group, one word, and no tail; 23 bytes adds a 3-byte tail.
  std::vector<uint8_t> b(23);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i + 1);
  auto ref = [&](size_t len) {
    uint32_t s1 = 0, s2 = 0;
    size_t i = 0;
    for (; i + 4 <= len; i += 4) {
      uint32_t w;
      std::memcpy(&w, &b[i], 4);
      s1 += w;
      s2 += s1;
    }
    uint32_t tail = 0;
    for (size_t k = 0; i + k < len; ++k) tail |= uint32_t(b[i + k]) << (8 * k);
    s1 += tail;
    s2 += s1;
    return s1 ^ (s2 << 16);
  };
  for (size_t len = 1; len <= 23; ++len) EXPECT_EQ(ref(len), Hash32(b.data(), static_cast<ptrdiff_t>(len))) << len;
}

TEST(XxHash32, MatchesTheReferenceImplementation) {
  EXPECT_EQ(0x02CC5D05u, xxHash32(0, "", 0));
  EXPECT_EQ(0x02CC5D05u, xxHash32(0, nullptr, 0));
  std::mt19937 rng(21);
  std::vector<uint8_t> buf(1100);
  for (auto& b : buf) b = static_cast<uint8_t>(rng());
  for (size_t n = 0; n < 1100; n += (n < 70 ? 1 : 37))
    for (uint32_t seed : {0u, 1u, 0x9E3779B9u}) {
      const size_t off = n % 5;
      ASSERT_EQ(XXH32(buf.data() + off, n, seed), xxHash32(seed, buf.data() + off, n)) << n << " " << seed;
    }
}

TEST(DefaultHasher, IsTheCrcInstructionWhenPresentElseXxHash) {
  if (CpuFeatures.has(cfSSE42)) {
    EXPECT_EQ(crc32c, DefaultHasher);
  } else {
    EXPECT_EQ(&xxHash32, DefaultHasher);
  }
}

TEST(TLecuyer, SeedsOnFirstDrawAndEvery65536Draws) {
  TLecuyer g;
  g.Next();
  EXPECT_GT(g.rs1, 1u);
  EXPECT_GT(g.rs2, 7u);
  EXPECT_GT(g.rs3, 15u);
  EXPECT_NE(0u, g.seedcount & 0xFFFF);
  // Draw until the low 16 bits wrap: the next draw seeds again and starts counting from 1.
  while ((g.seedcount & 0xFFFF) != 0) g.Next();
  g.Next();
  EXPECT_GE(g.seedcount & 0xFFFF, 1u);
  EXPECT_LE(g.seedcount & 0xFFFF, 16u);  // 1 plus up to 15 warm-up draws
}

TEST(TLecuyer, TwoFreshGeneratorsDiffer) {
  TLecuyer a, b;
  bool differ = false;
  for (int i = 0; i < 4; ++i) differ |= a.Next() != b.Next();
  EXPECT_TRUE(differ);
}

namespace {

// Seeds a fresh generator with the system's noise held still, the processor's random instruction
// left out, and answers its first draws.
std::vector<uint32_t> draws_after_seed(const std::string& entropy, bool withEntropy = true) {
  const TLecuyerNoise saved = LecuyerNoise;
  const TIntelCpuFeatures features = CpuFeatures;
  LecuyerNoise = {[](TBlock128& crc) { crc = {1, 2, 3, 4}; }, [](TBlock128& time) { time = {5, 6, 7, 8}; }};
  CpuFeatures.exclude(cfRAND);
  TLecuyer g;
  g.Seed(withEntropy ? reinterpret_cast<const uint8_t*>(entropy.data()) : nullptr,
         static_cast<ptrdiff_t>(entropy.size()));
  std::vector<uint32_t> r;
  for (int i = 0; i < 8; ++i) r.push_back(g.Next());
  LecuyerNoise = saved;
  CpuFeatures = features;
  return r;
}

}  // namespace

// The entropy buffer is mixed into the seed: with the rest of the noise fixed, the same buffer
// gives the same draws and another buffer others; byte i goes into byte i mod 16 of the working
// value, so a buffer whose second 16 bytes repeat its first cancels out. (Bytes 12 to 15 fall in
// the fourth lane, which only counts the warm-up draws: these buffers differ in their first.)
TEST(TLecuyer, SeedMixesTheEntropyBuffer) {
  const std::string a = "A entropy buffer", b = "B entropy buffer";
  EXPECT_EQ(draws_after_seed(a), draws_after_seed(a));
  EXPECT_NE(draws_after_seed(a), draws_after_seed(b));
  EXPECT_NE(draws_after_seed(a), draws_after_seed("", false));
  EXPECT_EQ(draws_after_seed("", false), draws_after_seed(a + a)) << "folded onto itself";
  EXPECT_EQ(draws_after_seed(a), draws_after_seed(a + b + b));
  EXPECT_EQ(draws_after_seed(""), draws_after_seed("", false)) << "an empty buffer adds nothing";
}

TEST(FillZero, ClearsAll32Bytes) {
  THash256 d;
  d.fill(0xA5);
  FillZero(d);
  EXPECT_EQ(THash256{}, d);
}

// A processor whose random instruction answers 0 every time is treated as having none.
TEST(Random32, BrokenInstructionFallsBackToTheGenerator) {
  const TIntelCpuFeatures saved = CpuFeatures;
  const TRdRand32 savedRd = RdRand32;
  static int calls;
  calls = 0;
  RdRand32 = [] { ++calls; return 0u; };
  CpuFeatures.include(cfRAND);
  Random32();
  EXPECT_FALSE(CpuFeatures.has(cfRAND));
  const int after = calls;
  Random32();
  EXPECT_EQ(after, calls);  // no longer asked
  RdRand32 = savedRd;
  CpuFeatures = saved;
}

TEST(FillRandom, MixesIntoTheBuffer) {
  std::vector<uint32_t> buf(16, 0x12345678u);
  FillRandom(buf.data(), 0);
  EXPECT_EQ(std::vector<uint32_t>(16, 0x12345678u), buf);
  for (bool gsl : {false, true}) {
    std::vector<uint32_t> b(16, 0x12345678u);
    FillRandom(b.data(), 16, gsl);
    const auto first = b;
    FillRandom(b.data(), 16, gsl);
    EXPECT_NE(std::vector<uint32_t>(16, 0x12345678u), b);
    EXPECT_NE(first, b);
  }
}
