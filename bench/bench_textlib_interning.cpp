// Unique of 1M texts (100k distinct, field-name-like, fixed order) against an
// std::unordered_set<std::string> used the same way (insert answers the stored instance), and
// the same million from 8 threads on one pool (each thread an eighth).
// Goal: 1.0x the set on one thread. The counter "vs_unordered_set" is the speed over the set's,
// both timed back to back in this process; the threaded run reports texts per second.
// Build: RelWithDebInfo (-O2 -g), g++ 12; run: build/bin/bench_textlib_interning.
// Measured on a shared 8-core AMD EPYC virtual machine (load 3-20), two runs of seven and five
// repetitions: one thread 6.6-13M texts/s, 0.80-1.73x the set (medians 1.30 and 1.58); a single
// repetition falls below 1.0 now and then, when other processes crowd the shared cache: a text
// found costs three dependent cache misses here (index slot, view, text) against the set's
// four. Before the hash index kept each slot's code beside its item index and compared
// string_view keys in place: 0.91-1.26x between runs. 8 threads 2.9-6.2M texts/s in real time
// (medians 3.6M at load 20, 5.9M at load 9).
#include <benchmark/benchmark.h>

#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "BenchRatio.h"
#include "textlib/KesCommons.h"

using namespace kes;

namespace {

constexpr size_t kTexts = 1000000, kDistinct = 100000;

const std::vector<std::string>& texts() {
  static const std::vector<std::string> t = [] {
    std::vector<std::string> v;
    v.reserve(kTexts);
    for (size_t i = 0; i < kTexts; ++i) v.push_back("field_" + std::to_string(i * 7919 % kDistinct) + "_name");
    return v;
  }();
  return t;
}

void BM_Unique(benchmark::State& state) {
  const auto& t = texts();
  auto ours = [&] {
    TRawUTF8Interning pool(16);
    for (const auto& s : t) benchmark::DoNotOptimize(&pool.Unique(s));
  };
  auto anchor = [&] {
    std::unordered_set<std::string> set;
    for (const auto& s : t) benchmark::DoNotOptimize(&*set.insert(s).first);
  };
  for (auto _ : state) ours();
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kTexts));
  state.counters["vs_unordered_set"] = benchratio::ratio(ours, anchor);
}

void BM_UniqueEightThreads(benchmark::State& state) {
  const auto& t = texts();
  for (auto _ : state) {
    TRawUTF8Interning pool(64);
    std::vector<std::thread> threads;
    for (size_t k = 0; k < 8; ++k)
      threads.emplace_back([&pool, &t, k] {
        for (size_t i = k; i < kTexts; i += 8) benchmark::DoNotOptimize(&pool.Unique(t[i]));
      });
    for (auto& th : threads) th.join();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kTexts));
}

}  // namespace

BENCHMARK(BM_Unique)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UniqueEightThreads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
