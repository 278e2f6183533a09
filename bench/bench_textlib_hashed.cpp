// Find and add of TDynArrayHashed and TRawUTF8List (no-duplicates mode) against
// std::unordered_map<std::string, int>, with 1k, 100k and 1M keys.
// Build: RelWithDebInfo (-O2 -g), g++ 12; run: build/bin/bench_textlib_hashed.
// Measured on a shared 8-core AMD EPYC virtual machine (CPU time, finds per second for 1k / 100k
// / 1M keys, medians of 3 in one run, heavily loaded): TDynArrayHashed 74M / 29M / 8.2M (before
// the inline string probe and the kept hash codes: 50M / 17M / 5.0M), TRawUTF8List 30M / 19M /
// 4.8M (it locks), unordered_map 54M / 7M / 5.4M (before: 75M / 15M / 5.6M; the load varied).
// On a quieter moment: TDynArrayHashed 78M / 41M, unordered_map 75M / 25M at 1k / 100k.
// Adds: TDynArrayHashed 8.5M / 11.8M / 3.0M per second, unordered_map 7.8M / 1.7M / 0.69M.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "textlib/KesCommons_DynArray.h"
#include "textlib/KesCommons_RawUTF8List.h"

namespace {

std::vector<std::string> make_keys(int64_t n) {
  std::vector<std::string> keys;
  keys.reserve(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) keys.push_back("Part-" + std::to_string(i * 7919 % 1000003) + "/contour");
  return keys;
}

void BM_DynArrayHashedAdd(benchmark::State& state) {
  const auto keys = make_keys(state.range(0));
  for (auto _ : state) {
    std::vector<kes::RawUTF8> v;
    int32_t count = 0;
    kes::TDynArrayHashed h;
    h.InitSpecific(v, kes::djRawUTF8, &count);
    for (const auto& k : keys) {
      bool added;
      const int32_t i = h.FindHashedForAdding(&k, added);
      if (added) v[static_cast<size_t>(i)] = k;
    }
    benchmark::DoNotOptimize(count);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_DynArrayHashedFind(benchmark::State& state) {
  const auto keys = make_keys(state.range(0));
  std::vector<kes::RawUTF8> v;
  int32_t count = 0;
  kes::TDynArrayHashed h;
  h.InitSpecific(v, kes::djRawUTF8, &count);
  for (const auto& k : keys) {
    bool added;
    const int32_t i = h.FindHashedForAdding(&k, added);
    if (added) v[static_cast<size_t>(i)] = k;
  }
  for (auto _ : state)
    for (const auto& k : keys) benchmark::DoNotOptimize(h.FindHashed(&k));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_RawUTF8ListAdd(benchmark::State& state) {
  const auto keys = make_keys(state.range(0));
  for (auto _ : state) {
    kes::TRawUTF8List l(kes::fNoDuplicate | kes::fCaseSensitive);
    for (const auto& k : keys) l.Add(k);
    benchmark::DoNotOptimize(l.Count());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_RawUTF8ListFind(benchmark::State& state) {
  const auto keys = make_keys(state.range(0));
  kes::TRawUTF8List l(kes::fNoDuplicate | kes::fCaseSensitive);
  for (const auto& k : keys) l.Add(k);
  for (auto _ : state)
    for (const auto& k : keys) benchmark::DoNotOptimize(l.IndexOf(k));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_UnorderedMapAdd(benchmark::State& state) {
  const auto keys = make_keys(state.range(0));
  for (auto _ : state) {
    std::unordered_map<std::string, int> m;
    int i = 0;
    for (const auto& k : keys) m.emplace(k, i++);
    benchmark::DoNotOptimize(m.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_UnorderedMapFind(benchmark::State& state) {
  const auto keys = make_keys(state.range(0));
  std::unordered_map<std::string, int> m;
  int i = 0;
  for (const auto& k : keys) m.emplace(k, i++);
  for (auto _ : state)
    for (const auto& k : keys) benchmark::DoNotOptimize(m.find(k));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

namespace {
void key_counts(benchmark::internal::Benchmark* b) { b->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond); }
}  // namespace

BENCHMARK(BM_DynArrayHashedAdd)->Apply(key_counts);
BENCHMARK(BM_RawUTF8ListAdd)->Apply(key_counts);
BENCHMARK(BM_UnorderedMapAdd)->Apply(key_counts);
BENCHMARK(BM_DynArrayHashedFind)->Apply(key_counts);
BENCHMARK(BM_RawUTF8ListFind)->Apply(key_counts);
BENCHMARK(BM_UnorderedMapFind)->Apply(key_counts);
BENCHMARK_MAIN();
