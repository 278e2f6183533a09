// KesLZ compress and decompress speed against LZ4 (the fast-codec baseline) and zlib level 1, on
// the DXF text of the shared drawings and on recorded report-like pages; the counters give the
// compressed size as a fraction of the plain size.
// Build: RelWithDebInfo (-O2 -g), g++ 12; run: build/bin/bench_textlib_keslz.
// Measured on a shared 8-core AMD EPYC virtual machine (CPU time, MB/s, size ratio):
//   compress    dxf: KesLZ 690, LZ4 680, zlib-1 165 (ratios 0.195, 0.211, 0.165)
//               report pages: KesLZ 1470, LZ4 1670, zlib-1 285 (0.168, 0.183, 0.136)
//   decompress  (medians of 7) dxf: KesLZ 2670 (307 us), LZ4 7700 (107 us), zlib-1 490;
//               report pages: KesLZ 5160, LZ4 7300, zlib-1 1070
// KesLZ compresses at LZ4's speed. It decodes report pages at 0.7x LZ4's speed and DXF text at
// 0.35x (0.5x is the goal: not met), 5 times faster than zlib level 1.
// The decoder enters a match's position under the slot the match names (no hashing), hashes
// literal positions from the block's bytes, and finds where the next item starts from marks
// of long matches made a group at a time (a bit test and add per item instead of a load).
// Where the DXF time goes (one process alternating the decoders and LZ4, minimum of 40 runs,
// so LZ4 reads as slower than here): 336 us before the last change, 300 us with matches over
// 32 bytes copied to 80 at once after one length test (LZ4 134 us). Without the part of
// matches beyond 32 bytes it takes 235 us: the 5300 such matches (260 KB of the 880 KB)
// cost a mispredicted length test or two each, not their bytes (taking their source from
// another buffer gains 7%). Deferring those tails to the end of the group loses: 3200 of them
// are read by a match soon after and must be copied first. A jump into a run of 16-byte
// steps, fixed copies of 64 or 96 bytes (overlapping stores slow the matches that read them
// back), rep movsb, and one path for every match with its literals before it (no branch on
// the item's kind: 0.28x, also with the waiting literals read from the block) all lost. Each drawing alone decodes at 0.16x (a few KB: the 16 KB table to
// clear) to 0.62x (180 KB); the drawings one after the other run slower than the sum of their
// parts (matches reach back across drawings, beyond LZ4's 64 KB).
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "textlib/KesLZ.h"

namespace {

// Every drawing of the shared folder, one after the other.
const std::string& dxf_text() {
  static const std::string text = [] {
    std::string all;
    for (const auto& e : std::filesystem::directory_iterator(KES_SHARED_DIR "/dxf")) {
      if (!e.is_regular_file()) continue;  // the folder of fault drawings, among others
      std::ifstream f(e.path(), std::ios::binary);
      all.append(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    return all;
  }();
  return text;
}

void put32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }

// Pages as the report engine records them: drawing records of 32-bit fields (type, size,
// coordinates that step down the page) and UTF-16 text runs of a part list.
const std::string& report_pages() {
  static const std::string pages = [] {
    std::string s;
    std::mt19937 rng(5);
    const char* names[] = {"Flange 120x80", "Bracket left", "Bracket right", "Gusset 45", "Base plate"};
    for (int page = 0; page < 40; ++page) {
      put32(s, 1);  // header record
      put32(s, 88);
      for (int k = 0; k < 20; ++k) put32(s, k < 4 ? 2100u * static_cast<uint32_t>(k) : 0u);
      for (int line = 0; line < 60; ++line) {
        const uint32_t y = 300u + static_cast<uint32_t>(line) * 45u;
        put32(s, 84);  // text record
        const std::string name = names[rng() % 5];
        put32(s, static_cast<uint32_t>(76 + name.size() * 2));
        put32(s, 150);
        put32(s, y);
        put32(s, static_cast<uint32_t>(name.size()));
        for (char c : name) {
          s += c;
          s += '\0';
        }
        char qty[16];
        const int n = std::snprintf(qty, sizeof qty, "%u", static_cast<unsigned>(rng() % 40 + 1));
        put32(s, 84);
        put32(s, static_cast<uint32_t>(76 + n * 2));
        put32(s, 1500);
        put32(s, y);
        for (int i = 0; i < n; ++i) {
          s += qty[i];
          s += '\0';
        }
        put32(s, 54);  // rule under the line
        put32(s, 16);
        put32(s, 150);
        put32(s, y + 40);
      }
    }
    return s;
  }();
  return pages;
}

const std::string& input(int which) { return which == 0 ? dxf_text() : report_pages(); }

void set_ratio(benchmark::State& state, size_t plain, size_t packed) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(plain));
  state.counters["ratio"] = static_cast<double>(packed) / static_cast<double>(plain);
  state.SetLabel(state.range(0) == 0 ? "dxf" : "report");
}

void BM_KesLZCompress(benchmark::State& state) {
  const std::string& in = input(static_cast<int>(state.range(0)));
  std::vector<char> out(static_cast<size_t>(kes::KesLZcompressdestlen(static_cast<ptrdiff_t>(in.size()))));
  ptrdiff_t n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(n = kes::KesLZcompress1(in.data(), static_cast<ptrdiff_t>(in.size()), out.data()));
  set_ratio(state, in.size(), static_cast<size_t>(n));
}

void BM_KesLZDecompress(benchmark::State& state) {
  const std::string& in = input(static_cast<int>(state.range(0)));
  std::vector<char> comp(static_cast<size_t>(kes::KesLZcompressdestlen(static_cast<ptrdiff_t>(in.size()))));
  const ptrdiff_t n = kes::KesLZcompress1(in.data(), static_cast<ptrdiff_t>(in.size()), comp.data());
  std::vector<char> out(in.size());
  for (auto _ : state) benchmark::DoNotOptimize(kes::KesLZdecompress1(comp.data(), n, out.data()));
  set_ratio(state, in.size(), static_cast<size_t>(n));
}

void BM_LZ4Compress(benchmark::State& state) {
  const std::string& in = input(static_cast<int>(state.range(0)));
  std::vector<char> out(static_cast<size_t>(LZ4_compressBound(static_cast<int>(in.size()))));
  int n = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(
        n = LZ4_compress_default(in.data(), out.data(), static_cast<int>(in.size()), static_cast<int>(out.size())));
  set_ratio(state, in.size(), static_cast<size_t>(n));
}

void BM_LZ4Decompress(benchmark::State& state) {
  const std::string& in = input(static_cast<int>(state.range(0)));
  std::vector<char> comp(static_cast<size_t>(LZ4_compressBound(static_cast<int>(in.size()))));
  const int n =
      LZ4_compress_default(in.data(), comp.data(), static_cast<int>(in.size()), static_cast<int>(comp.size()));
  std::vector<char> out(in.size());
  for (auto _ : state)
    benchmark::DoNotOptimize(LZ4_decompress_safe(comp.data(), out.data(), n, static_cast<int>(out.size())));
  set_ratio(state, in.size(), static_cast<size_t>(n));
}

void BM_Zlib1Compress(benchmark::State& state) {
  const std::string& in = input(static_cast<int>(state.range(0)));
  std::vector<Bytef> out(compressBound(static_cast<uLong>(in.size())));
  uLongf n = 0;
  for (auto _ : state) {
    n = static_cast<uLongf>(out.size());
    compress2(out.data(), &n, reinterpret_cast<const Bytef*>(in.data()), static_cast<uLong>(in.size()), 1);
  }
  set_ratio(state, in.size(), n);
}

void BM_Zlib1Decompress(benchmark::State& state) {
  const std::string& in = input(static_cast<int>(state.range(0)));
  std::vector<Bytef> comp(compressBound(static_cast<uLong>(in.size())));
  uLongf n = static_cast<uLongf>(comp.size());
  compress2(comp.data(), &n, reinterpret_cast<const Bytef*>(in.data()), static_cast<uLong>(in.size()), 1);
  std::vector<Bytef> out(in.size());
  for (auto _ : state) {
    uLongf m = static_cast<uLongf>(out.size());
    uncompress(out.data(), &m, comp.data(), n);
  }
  set_ratio(state, in.size(), n);
}

}  // namespace

BENCHMARK(BM_KesLZCompress)->Arg(0)->Arg(1);
BENCHMARK(BM_LZ4Compress)->Arg(0)->Arg(1);
BENCHMARK(BM_Zlib1Compress)->Arg(0)->Arg(1);
BENCHMARK(BM_KesLZDecompress)->Arg(0)->Arg(1);
BENCHMARK(BM_LZ4Decompress)->Arg(0)->Arg(1);
BENCHMARK(BM_Zlib1Decompress)->Arg(0)->Arg(1);
BENCHMARK_MAIN();
