// MoveFast and FillcharFast against the C library's memmove and memset, measured in the same run.
//
// Data: 64 B, 4 KiB and 1 MiB blocks; the moves copy between two separate 64-byte aligned
// buffers (and, as a second case, shift a block by 8 bytes within one buffer, overlapping), the
// fills set one 64-byte aligned buffer. Each routine is reached through a pointer or a call the
// compiler cannot inline, with the count known only at run time, as the library's callers do.
// Baseline: glibc's memmove and memset (its own processor dispatch picks the widest vectors).
// Goal: within 10 % of the baseline at every size.
// Build: the project's Release flags (g++ 12, -O3, -DNDEBUG). The machine and its load are
// printed by Google Benchmark in the context header of each run. On a shared machine run with
// --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true and compare medians.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "textlib/KesCommons.h"

using namespace kes;

namespace {

// Room for the largest block and the 8-byte shift of the overlapping case.
constexpr size_t kRoom = (1u << 20) + 128;

struct Buffers {
  uint8_t* a;
  uint8_t* b;
  Buffers() {
    a = static_cast<uint8_t*>(std::aligned_alloc(64, kRoom));
    b = static_cast<uint8_t*>(std::aligned_alloc(64, kRoom));
    std::memset(a, 0x5A, kRoom);
    std::memset(b, 0xA5, kRoom);
  }
  ~Buffers() {
    std::free(a);
    std::free(b);
  }
};

Buffers& buffers() {
  static Buffers b;
  return b;
}

// The C library's routines behind pointers, so that no call is turned into inline code.
void* (*volatile c_memmove)(void*, const void*, size_t) = &std::memmove;
void* (*volatile c_memset)(void*, int, size_t) = &std::memset;

void BM_MoveFast(benchmark::State& state) {
  const auto n = static_cast<ptrdiff_t>(state.range(0));
  Buffers& m = buffers();
  for (auto _ : state) {
    MoveFast(m.a, m.b, n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * n);
}

void BM_memmove(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  Buffers& m = buffers();
  auto mv = c_memmove;
  for (auto _ : state) {
    mv(m.b, m.a, n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(n));
}

// Destination 8 bytes above the source in the same buffer: the backward path.
void BM_MoveFast_Overlap(benchmark::State& state) {
  const auto n = static_cast<ptrdiff_t>(state.range(0));
  Buffers& m = buffers();
  for (auto _ : state) {
    MoveFast(m.a, m.a + 8, n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * n);
}

void BM_memmove_Overlap(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  Buffers& m = buffers();
  auto mv = c_memmove;
  for (auto _ : state) {
    mv(m.a + 8, m.a, n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(n));
}

void BM_FillcharFast(benchmark::State& state) {
  const auto n = static_cast<ptrdiff_t>(state.range(0));
  Buffers& m = buffers();
  uint8_t v = 0;
  for (auto _ : state) {
    FillcharFast(m.b, n, v++);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * n);
}

void BM_memset(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  Buffers& m = buffers();
  auto set = c_memset;
  uint8_t v = 0;
  for (auto _ : state) {
    set(m.b, v++, n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(n));
}

void sizes(benchmark::internal::Benchmark* b) { b->Arg(64)->Arg(4 << 10)->Arg(1 << 20); }

}  // namespace

BENCHMARK(BM_MoveFast)->Apply(sizes);
BENCHMARK(BM_memmove)->Apply(sizes);
BENCHMARK(BM_MoveFast_Overlap)->Apply(sizes);
BENCHMARK(BM_memmove_Overlap)->Apply(sizes);
BENCHMARK(BM_FillcharFast)->Apply(sizes);
BENCHMARK(BM_memset)->Apply(sizes);

BENCHMARK_MAIN();
