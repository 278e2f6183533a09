// GetInteger, GetInt64 and GetExtended on a million JSON-like numbers (fixed seed) against
// std::from_chars of g++ 12's libstdc++ on the same texts.
// Goal: 1.0x for the integers, 0.5x for GetExtended, which stays correctly rounded (every value
// is checked equal to from_chars's before timing). The counter "vs_from_chars" is the speed
// over from_chars's, both timed back to back in this process.
// Build: RelWithDebInfo (-O2 -g), g++ 12; run: build/bin/bench_textlib_parse.
// Measured on a shared 8-core AMD EPYC virtual machine (load 10-20), processor time, nine
// repetitions: GetInteger 50-63M/s, 1.05-1.18x from_chars (median 1.10); GetInt64 40-52M/s,
// 0.98-1.06x (median 1.02); GetExtended 20-27M/s, 0.72-0.77x (exact on all million). Before the
// readers took two digits a step without range checks: 0.87-0.95x and 0.75-0.84x. What bounds
// GetInt64: both loops lose one mispredicted branch per number where its digits end (the lengths
// are random), and from_chars, handed the length, decides that branch without reading a byte,
// while the readers here must read the terminator to find it.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "textlib/KesCommons.h"

using namespace kes;

namespace {

constexpr size_t kCount = 1000000;

// Zero-terminated texts, one after another, as a JSON reader leaves values in its buffer.
struct Texts {
  std::string buf;
  std::vector<size_t> at, len;
};

const Texts& texts(int kind) {
  static Texts t[3];
  Texts& r = t[kind];
  if (!r.at.empty()) return r;
  std::mt19937_64 rng(4110);
  char tmp[64];
  for (size_t i = 0; i < kCount; ++i) {
    std::to_chars_result e{};
    if (kind == 0) {
      e = std::to_chars(tmp, tmp + 63, static_cast<int32_t>(rng()) >> (rng() % 31));
    } else if (kind == 1) {
      e = std::to_chars(tmp, tmp + 63, static_cast<int64_t>(rng()) >> (rng() % 63));
    } else {
      const double d = static_cast<double>(static_cast<int64_t>(rng() >> 20)) / std::pow(10.0, rng() % 8);
      e = std::to_chars(tmp, tmp + 63, d);
    }
    r.at.push_back(r.buf.size());
    r.len.push_back(static_cast<size_t>(e.ptr - tmp));
    r.buf.append(tmp, e.ptr);
    r.buf.push_back('\0');
  }
  return r;
}

template <class Ours, class Anchor>
void run(benchmark::State& state, int kind, Ours ours_one, Anchor anchor_one) {
  const Texts& t = texts(kind);
  auto ours = [&] {
    for (size_t i = 0; i < kCount; ++i) benchmark::DoNotOptimize(ours_one(t.buf.data() + t.at[i], t.len[i]));
  };
  auto anchor = [&] {
    for (size_t i = 0; i < kCount; ++i) benchmark::DoNotOptimize(anchor_one(t.buf.data() + t.at[i], t.len[i]));
  };
  for (size_t i = 0; i < kCount; ++i)
    if (ours_one(t.buf.data() + t.at[i], t.len[i]) != anchor_one(t.buf.data() + t.at[i], t.len[i])) {
      state.SkipWithError("a value differs from from_chars");
      break;
    }
  for (auto _ : state) ours();
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kCount));
  state.counters["vs_from_chars"] = benchratio::ratio(ours, anchor);
}

void BM_GetInteger(benchmark::State& state) {
  run(state, 0, [](const char* p, size_t) { int err; return static_cast<int64_t>(GetInteger(p, err)); },
      [](const char* p, size_t n) { int32_t v = 0; std::from_chars(p, p + n, v); return static_cast<int64_t>(v); });
}

void BM_GetInt64(benchmark::State& state) {
  run(state, 1, [](const char* p, size_t) { int err; return GetInt64(p, err); },
      [](const char* p, size_t n) { int64_t v = 0; std::from_chars(p, p + n, v); return v; });
}

void BM_GetExtended(benchmark::State& state) {
  run(state, 2, [](const char* p, size_t) { int err; return static_cast<double>(GetExtended(p, err)); },
      [](const char* p, size_t n) { double v = 0; std::from_chars(p, p + n, v); return v; });
}

}  // namespace

BENCHMARK(BM_GetInteger)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetInt64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetExtended)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
