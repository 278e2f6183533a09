// CRC-32C: the library's forms against a plain one-stream SSE4.2 crc32 loop, a three-stream
// crc32 loop and the classic byte-at-a-time table, measured in the same run; Hash32 and
// xxHash32 beside them.
//
// Data: 1 MiB of pseudo-random bytes (a fixed seed), starting 64-byte aligned, and a 61-byte
// piece at an odd address for the short names the library hashes.
// Baselines: `crc32_u64` over 8-byte words in one dependent chain, then single bytes; and the
// instruction's throughput: three chains over the three thirds of the input, run side by side
// and joined once at the end (a bit-wise multiply by x^(8*third) modulo the polynomial).
// Goal: crc32csse42 at least 0.9x the three-chain loop on 1 MiB, and far above the byte table.
// The counter "x3" of BM_crc32csse42/1048576 gives its speed over the three-chain loop's,
// both timed back to back in the same process.
// Build: the project's Release flags (g++ 12, -O3, -DNDEBUG). The machine and its load are
// printed by Google Benchmark in the context header of each run. On a shared machine run with
// --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true and compare medians.
#include <benchmark/benchmark.h>

#include <immintrin.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>

#include "textlib/KesCommons.h"

using namespace kes;

namespace {

constexpr size_t kMiB = 1u << 20;

const uint8_t* data() {
  static uint8_t* d = [] {
    auto p = static_cast<uint8_t*>(std::aligned_alloc(64, kMiB + 64));
    std::mt19937 rng(2024);
    for (size_t i = 0; i < kMiB + 64; ++i) p[i] = static_cast<uint8_t>(rng());
    return p;
  }();
  return d;
}

__attribute__((target("sse4.2"), noinline)) uint32_t plain_sse42(uint32_t crc, const uint8_t* p, size_t n) {
  uint64_t r = ~crc;
  for (; n >= 8; n -= 8, p += 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    r = _mm_crc32_u64(r, w);
  }
  uint32_t r32 = static_cast<uint32_t>(r);
  for (; n > 0; --n) r32 = _mm_crc32_u8(r32, *p++);
  return ~r32;
}

// a * b modulo the reflected polynomial, bit by bit: run once per call, so its speed is no matter.
uint32_t gf_multiply(uint32_t a, uint32_t b) {
  uint32_t p = 0;
  for (uint32_t m = 1u << 31; m != 0; m >>= 1) {
    if (a & m) p ^= b;
    b = (b & 1) ? (b >> 1) ^ 0x82F63B78u : b >> 1;
  }
  return p;
}

// x^(8*bytes) modulo the polynomial.
uint32_t zeros_operator(size_t bytes) {
  uint32_t r = 1u << 31, sq = 1u << 30;
  for (size_t bits = 8 * bytes; bits != 0; bits >>= 1) {
    if (bits & 1) r = gf_multiply(sq, r);
    sq = gf_multiply(sq, sq);
  }
  return r;
}

__attribute__((target("sse4.2"), noinline)) uint32_t three_chains(uint32_t crc, const uint8_t* p, size_t n) {
  const size_t third = n / 24 * 8;
  uint64_t a = ~crc, b = 0, c = 0;
  for (size_t i = 0; i < third; i += 8) {
    uint64_t x, y, z;
    std::memcpy(&x, p + i, 8);
    std::memcpy(&y, p + third + i, 8);
    std::memcpy(&z, p + 2 * third + i, 8);
    a = _mm_crc32_u64(a, x);
    b = _mm_crc32_u64(b, y);
    c = _mm_crc32_u64(c, z);
  }
  const uint32_t op = zeros_operator(third);
  uint32_t r = gf_multiply(op, static_cast<uint32_t>(a)) ^ static_cast<uint32_t>(b);
  r = gf_multiply(op, r) ^ static_cast<uint32_t>(c);
  return plain_sse42(~r, p + 3 * third, n - 3 * third);
}

__attribute__((noinline)) uint32_t byte_table(uint32_t crc, const uint8_t* p, size_t n) {
  uint32_t r = ~crc;
  const uint32_t* t0 = crc32ctab[0];
  while (n--) r = (r >> 8) ^ t0[(r ^ *p++) & 0xFF];
  return ~r;
}

template <typename F>
void run(benchmark::State& state, F f) {
  const size_t n = static_cast<size_t>(state.range(0));
  // Short pieces start at an odd address, as names inside a buffer do.
  const uint8_t* p = data() + (n < 4096 ? 3 : 0);
  for (auto _ : state) benchmark::DoNotOptimize(f(0, p, n));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(n));
}

void BM_three_chain_loop(benchmark::State& s) { run(s, three_chains); }

// Bytes per second of f over the piece, timed for a fifth of a second.
template <typename F>
double rate(F f, const uint8_t* p, size_t n) {
  const auto t0 = std::chrono::steady_clock::now();
  size_t reps = 0;
  do {
    for (int k = 0; k < 64; ++k) benchmark::DoNotOptimize(f(0, p, n));
    reps += 64;
  } while (std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(200));
  return static_cast<double>(reps * n) / std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_crc32csse42(benchmark::State& s) {
  // Both timed back to back here, once per size, so that the ratio comes from one moment.
  static std::map<size_t, double> ratio;
  const size_t n = static_cast<size_t>(s.range(0));
  const uint8_t* p = data() + (n < 4096 ? 3 : 0);
  auto ours = [](uint32_t c, const uint8_t* q, size_t m) { return crc32csse42(c, q, m); };
  if (ours(0, p, n) != three_chains(0, p, n)) s.SkipWithError("three-chain loop disagrees");
  if (n >= kMiB) {
    if (!ratio.count(n)) ratio[n] = rate(ours, p, n) / rate(three_chains, p, n);
    s.counters["x3"] = ratio[n];
  }
  run(s, ours);
}
void BM_plain_sse42_loop(benchmark::State& s) { run(s, plain_sse42); }
void BM_crc32cfast(benchmark::State& s) { run(s, [](uint32_t c, const uint8_t* p, size_t n) { return crc32cfast(c, p, n); }); }
void BM_byte_table(benchmark::State& s) { run(s, byte_table); }
void BM_crc32c_selected(benchmark::State& s) { run(s, [](uint32_t c, const uint8_t* p, size_t n) { return crc32c(c, p, n); }); }
void BM_Hash32(benchmark::State& s) {
  run(s, [](uint32_t, const uint8_t* p, size_t n) { return Hash32(p, static_cast<ptrdiff_t>(n)); });
}
void BM_xxHash32(benchmark::State& s) { run(s, [](uint32_t c, const uint8_t* p, size_t n) { return xxHash32(c, p, n); }); }

void sizes(benchmark::internal::Benchmark* b) { b->Arg(61)->Arg(kMiB); }

}  // namespace

BENCHMARK(BM_crc32csse42)->Apply(sizes);
BENCHMARK(BM_plain_sse42_loop)->Apply(sizes);
BENCHMARK(BM_three_chain_loop)->Arg(kMiB);
BENCHMARK(BM_crc32cfast)->Apply(sizes);
BENCHMARK(BM_byte_table)->Apply(sizes);
BENCHMARK(BM_crc32c_selected)->Arg(kMiB);
BENCHMARK(BM_Hash32)->Arg(kMiB);
BENCHMARK(BM_xxHash32)->Arg(kMiB);

BENCHMARK_MAIN();
