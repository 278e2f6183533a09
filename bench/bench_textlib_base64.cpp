// Base64 encoding and decoding against OpenSSL's EVP_EncodeBlock / EVP_DecodeBlock (Debian
// libssl-dev), on 1 MiB and on 64 bytes of pseudo-random data (fixed seed).
// Goal: at least 1.0x OpenSSL both ways on 1 MiB. Each benchmark sets the counter "vs_openssl":
// its speed over OpenSSL's on the same input, both timed back to back in this process.
// Build: RelWithDebInfo (-O2 -g), g++ 12; run: build/bin/bench_textlib_base64. The machine is
// printed by Google Benchmark in the context header.
// Measured on a shared 8-core AMD EPYC virtual machine (loaded), processor time: encode 1 MiB
// 2.2-3.4 GB/s, 1.6x OpenSSL; decode 1 MiB 2.5-2.7 GB/s, 1.3-1.5x; on 64 bytes 0.9-1.0x both ways
// (before the group-at-once decoder: decode 1 MiB 0.92x).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstring>
#include <random>
#include <string>

#include "BenchRatio.h"
#include "textlib/KesCommons.h"

using namespace kes;

namespace {

std::string random_bytes(size_t n) {
  std::mt19937 rng(4107);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

void BM_Base64Encode(benchmark::State& state) {
  const std::string data = random_bytes(static_cast<size_t>(state.range(0)));
  std::string out((data.size() + 2) / 3 * 4 + 1, '\0');
  auto ours = [&] {
    const int groups = Base64EncodeMain(out.data(), data.data(), static_cast<uint32_t>(data.size()));
    // The tail of 1 or 2 bytes and its padding, as BinToBase64 writes it.
    const RawUTF8 tail = BinToBase64(data.data() + groups * 3, data.size() - static_cast<size_t>(groups) * 3);
    std::memcpy(out.data() + groups * 4, tail.data(), tail.size());
    benchmark::DoNotOptimize(out.data());
  };
  auto openssl = [&] {
    benchmark::DoNotOptimize(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                             reinterpret_cast<const unsigned char*>(data.data()),
                                             static_cast<int>(data.size())));
  };
  for (auto _ : state) ours();
  state.SetBytesProcessed(state.iterations() * state.range(0));
  state.counters["vs_openssl"] = benchratio::ratio(ours, openssl);
}

void BM_Base64Decode(benchmark::State& state) {
  const std::string data = random_bytes(static_cast<size_t>(state.range(0)));
  const RawUTF8 text = BinToBase64(data.data(), data.size());
  RawByteString back;
  std::string raw(text.size(), '\0');
  auto ours = [&] {
    benchmark::DoNotOptimize(Base64ToBinSafe(text.data(), static_cast<ptrdiff_t>(text.size()), back));
  };
  auto openssl = [&] {
    benchmark::DoNotOptimize(EVP_DecodeBlock(reinterpret_cast<unsigned char*>(raw.data()),
                                             reinterpret_cast<const unsigned char*>(text.data()),
                                             static_cast<int>(text.size())));
  };
  if (!Base64ToBinSafe(text.data(), static_cast<ptrdiff_t>(text.size()), back) || back != data)
    state.SkipWithError("round trip");
  if (EVP_DecodeBlock(reinterpret_cast<unsigned char*>(raw.data()), reinterpret_cast<const unsigned char*>(text.data()),
                      static_cast<int>(text.size())) < static_cast<int>(data.size()))
    state.SkipWithError("OpenSSL refused the text");
  for (auto _ : state) ours();
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  state.counters["vs_openssl"] = benchratio::ratio(ours, openssl);
}

}  // namespace

BENCHMARK(BM_Base64Encode)->Arg(64)->Arg(1 << 20);
BENCHMARK(BM_Base64Decode)->Arg(64)->Arg(1 << 20);
BENCHMARK_MAIN();
