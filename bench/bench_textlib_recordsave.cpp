// RecordSave of 1M records (two strings, an integer, a double, 4 integers; fixed seed) into one
// buffer, against msgpack-c (Debian libmsgpack-dev) packing the same fields into its sbuffer.
// Goal: at least 1.0x msgpack-c. The counter "vs_msgpack" is the speed over msgpack-c's, both
// timed back to back in this process.
// Build: RelWithDebInfo (-O2 -g), g++ 12; run: build/bin/bench_textlib_recordsave.
// Measured on a shared 8-core AMD EPYC virtual machine (loaded): 0.94-1.33M records/s, 52 bytes
// each, 1.04-1.19x msgpack-c (before a padding-free value was copied in one piece: 0.64x).
#include <benchmark/benchmark.h>
#include <msgpack.h>

#include <random>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "textlib/KesCommons.h"

using namespace kes;

namespace {

struct TBenchRecord {
  RawUTF8 Name;
  RawUTF8 Layer;
  int32_t Id;
  double Length;
  int32_t Counts[4];
};

}  // namespace

template <>
struct kes::TypeInfoTraits<TBenchRecord> {
  static constexpr TFieldInfo fields[] = {KES_FIELD(TBenchRecord, Name), KES_FIELD(TBenchRecord, Layer),
                                          KES_FIELD(TBenchRecord, Id), KES_FIELD(TBenchRecord, Length),
                                          KES_FIELD(TBenchRecord, Counts)};
  static constexpr TTypeInfo info = RecordTypeInfo<TBenchRecord>("TBenchRecord", fields);
};
static_assert(RecordLayoutIsSound(TypeInfoTraits<TBenchRecord>::info));

namespace {

constexpr size_t kRecords = 1000000;

const std::vector<TBenchRecord>& records() {
  static const std::vector<TBenchRecord> r = [] {
    std::mt19937 rng(4109);
    std::vector<TBenchRecord> v(kRecords);
    for (auto& x : v) {
      x.Name = "part-" + std::to_string(rng() % 100000);
      x.Layer = rng() % 2 ? "CUT" : "contour-outer";
      x.Id = static_cast<int32_t>(rng());
      x.Length = rng() / 1000.0;
      for (int32_t& c : x.Counts) c = static_cast<int32_t>(rng() % 1000);
    }
    return v;
  }();
  return r;
}

void BM_RecordSave(benchmark::State& state) {
  const auto& recs = records();
  const TTypeInfo* info = TypeInfoOf<TBenchRecord>();
  std::string out;
  msgpack_sbuffer sbuf;
  msgpack_sbuffer_init(&sbuf);
  msgpack_packer pk;
  msgpack_packer_init(&pk, &sbuf, msgpack_sbuffer_write);
  auto ours = [&] {
    out.clear();
    for (const auto& r : recs) {
      const size_t n = RecordSaveLength(&r, info);
      const size_t at = out.size();
      out.resize(at + n);
      int32_t len;
      RecordSave(&r, out.data() + at, info, len);
    }
    benchmark::DoNotOptimize(out.data());
  };
  auto anchor = [&] {
    msgpack_sbuffer_clear(&sbuf);
    for (const auto& r : recs) {
      msgpack_pack_str(&pk, r.Name.size());
      msgpack_pack_str_body(&pk, r.Name.data(), r.Name.size());
      msgpack_pack_str(&pk, r.Layer.size());
      msgpack_pack_str_body(&pk, r.Layer.data(), r.Layer.size());
      msgpack_pack_int32(&pk, r.Id);
      msgpack_pack_double(&pk, r.Length);
      for (int32_t c : r.Counts) msgpack_pack_int32(&pk, c);
    }
    benchmark::DoNotOptimize(sbuf.data);
  };
  for (auto _ : state) ours();
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kRecords));
  state.counters["bytes_per_record"] = static_cast<double>(out.size()) / kRecords;
  state.counters["vs_msgpack"] = benchratio::ratio(ours, anchor);
  msgpack_sbuffer_destroy(&sbuf);
}

}  // namespace

BENCHMARK(BM_RecordSave)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
