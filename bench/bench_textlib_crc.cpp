// CRC-32C: the library's forms against a plain one-stream SSE4.2 crc32 loop and the classic
// byte-at-a-time table, measured in the same run; Hash32 and xxHash32 beside them.
//
// Data: 1 MiB of pseudo-random bytes (a fixed seed), starting 64-byte aligned, and a 61-byte
// piece at an odd address for the short names the library hashes.
// Baseline: `crc32_u64` over 8-byte words in one dependent chain, then single bytes.
// Goal: crc32csse42 at least 0.8x the baseline on 1 MiB, and far above the byte table.
// Build: the project's Release flags (g++ 12, -O3, -DNDEBUG). The machine and its load are
// printed by Google Benchmark in the context header of each run. On a shared machine run with
// --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true and compare medians.
#include <benchmark/benchmark.h>

#include <immintrin.h>

#include <cstdlib>
#include <cstring>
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

void BM_crc32csse42(benchmark::State& s) { run(s, [](uint32_t c, const uint8_t* p, size_t n) { return crc32csse42(c, p, n); }); }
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
BENCHMARK(BM_crc32cfast)->Apply(sizes);
BENCHMARK(BM_byte_table)->Apply(sizes);
BENCHMARK(BM_crc32c_selected)->Arg(kMiB);
BENCHMARK(BM_Hash32)->Arg(kMiB);
BENCHMARK(BM_xxHash32)->Arg(kMiB);

BENCHMARK_MAIN();
