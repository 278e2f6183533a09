// Records written to and read from JSON through a text-defined layout, against RapidJSON doing
// the same work by hand (the anchor), in the same run.
//
// Data: 200,000 generated records (about 30 MB of JSON), each an integer, a double, a string with
// escapes (quotes, a backslash, a line feed, an accented letter), a Boolean, a nested record of
// two doubles, an array of four integers and a 64-bit integer, registered with the definition
// below. Writing: the whole array through TTextWriter (AddDynArrayJSON, the registered layout)
// against RapidJSON's Writer<StringBuffer> called field by field, each
// writing into a buffer kept from pass to pass. Reading: the array into a
// std::vector of the records through the registered reader, in place, against RapidJSON's
// Document::ParseInsitu followed by the copy of each value into the same records. Both readers
// get a fresh copy of the text each pass (not timed: both write into it). Build: the project's
// Release or RelWithDebInfo build (g++ 12); Google Benchmark prints the machine and its load.
//
// After the runs the speed ratios (ours over RapidJSON) are printed; goal for writing: at least
// 0.5. Suggested run: --benchmark_repetitions=5.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BenchStats.h"
#include "textlib/KesCommons_JsonRecords.h"
#include "textlib/KesCommons_TextWriter.h"

using namespace kes;

namespace {

struct TBenchBox {
  double X = 0, Y = 0;
};

struct TBenchRecord {
  int32_t Id = 0;
  double Weight = 0;
  RawUTF8 Name;
  bool Active = false;
  TBenchBox Box;
  std::vector<int32_t> Holes;
  int64_t Stamp = 0;
};

constexpr const char* kDefinition =
    "Id:Integer Weight:Double Name:RawUTF8 Active:Boolean Box:{X,Y:Double} Holes:array of Integer Stamp:Int64";
constexpr int kRecords = 200'000;

}  // namespace

namespace kes {
template <>
struct TypeInfoTraits<TBenchBox> {
  static constexpr TFieldInfo fields[] = {KES_FIELD(TBenchBox, X), KES_FIELD(TBenchBox, Y)};
  static constexpr TTypeInfo info = RecordTypeInfo<TBenchBox>("TBenchBox", fields);
};
template <>
struct TypeInfoTraits<TBenchRecord> {
  static constexpr TFieldInfo fields[] = {KES_FIELD(TBenchRecord, Id),    KES_FIELD(TBenchRecord, Weight),
                                          KES_FIELD(TBenchRecord, Name),  KES_FIELD(TBenchRecord, Active),
                                          KES_FIELD(TBenchRecord, Box),   KES_FIELD(TBenchRecord, Holes),
                                          KES_FIELD(TBenchRecord, Stamp)};
  static constexpr TTypeInfo info = RecordTypeInfo<TBenchRecord>("TBenchRecord", fields);
};
}  // namespace kes

namespace {

const std::vector<TBenchRecord>& records() {
  static const std::vector<TBenchRecord> r = [] {
    TTextWriter::RegisterCustomJSONSerializerFromText(TypeInfoOf<std::vector<TBenchRecord>>(), kDefinition);
    std::vector<TBenchRecord> v(kRecords);
    for (int i = 0; i < kRecords; ++i) {
      TBenchRecord& b = v[static_cast<size_t>(i)];
      b.Id = i;
      b.Weight = i * 0.001 + 0.1;
      b.Name = "part \"" + std::to_string(i) + "\" C:\\cut\n\xC3\xA9";
      b.Active = i % 2 != 0;
      b.Box = {i + 0.5, -i - 0.25};
      b.Holes = {i, i + 1, i + 2, i + 3};
      b.Stamp = 1'700'000'000'000LL + i;
    }
    return v;
  }();
  return r;
}

RawUTF8 write_ours(const std::vector<TBenchRecord>& v) {
  auto W = TTextWriter::CreateOwnedStream(65536);
  W->AddDynArrayJSON(TypeInfoOf<std::vector<TBenchRecord>>(), &v);
  return W->Text();
}

size_t write_rapidjson(const std::vector<TBenchRecord>& v, rapidjson::StringBuffer& out) {
  out.Clear();
  rapidjson::Writer<rapidjson::StringBuffer> w(out);
  w.StartArray();
  for (const TBenchRecord& r : v) {
    w.StartObject();
    w.Key("Id");
    w.Int(r.Id);
    w.Key("Weight");
    w.Double(r.Weight);
    w.Key("Name");
    w.String(r.Name.data(), static_cast<rapidjson::SizeType>(r.Name.size()));
    w.Key("Active");
    w.Bool(r.Active);
    w.Key("Box");
    w.StartObject();
    w.Key("X");
    w.Double(r.Box.X);
    w.Key("Y");
    w.Double(r.Box.Y);
    w.EndObject();
    w.Key("Holes");
    w.StartArray();
    for (int32_t h : r.Holes) w.Int(h);
    w.EndArray();
    w.Key("Stamp");
    w.Int64(r.Stamp);
    w.EndObject();
  }
  w.EndArray();
  return out.GetSize();
}

// Reads the JSON array of records in place with the registered reader.
bool read_ours(char* p, std::vector<TBenchRecord>& v, TDynArrayJSONCustomReader& reader) {
  v.clear();
  if (*p++ != '[') return false;
  char sep = 0;
  do {
    bool valid = false;
    v.emplace_back();
    p = reader(p, &v.back(), valid, &sep);
    if (p == nullptr) return false;
  } while (sep == ',');
  return sep == ']';
}

bool read_rapidjson(char* p, std::vector<TBenchRecord>& v) {
  rapidjson::Document d;
  d.ParseInsitu(p);
  if (d.HasParseError() || !d.IsArray()) return false;
  v.clear();
  v.reserve(d.Size());
  for (const auto& o : d.GetArray()) {
    TBenchRecord& r = v.emplace_back();
    r.Id = o["Id"].GetInt();
    r.Weight = o["Weight"].GetDouble();
    r.Name.assign(o["Name"].GetString(), o["Name"].GetStringLength());
    r.Active = o["Active"].GetBool();
    r.Box.X = o["Box"]["X"].GetDouble();
    r.Box.Y = o["Box"]["Y"].GetDouble();
    for (const auto& h : o["Holes"].GetArray()) r.Holes.push_back(h.GetInt());
    r.Stamp = o["Stamp"].GetInt64();
  }
  return true;
}

void BM_WriteRecords(benchmark::State& state) {
  const auto& v = records();
  // One writer for every pass and repetition: the stream keeps its room, as RapidJSON's buffer
  // does from its first pass on (a fresh 30 MB string costs its page faults first).
  static auto W = TTextWriter::CreateOwnedStream(65536);
  size_t bytes = 0;
  auto pass = [&] {
    W->CancelAll();
    W->AddDynArrayJSON(TypeInfoOf<std::vector<TBenchRecord>>(), &v);
    W->FlushFinal();
  };
  pass();  // untimed: the first pass grows the stream
  for (auto _ : state) {
    pass();
    bytes = static_cast<size_t>(W->TextLength());
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_WriteRapidJson(benchmark::State& state) {
  const auto& v = records();
  static rapidjson::StringBuffer out;
  size_t bytes = write_rapidjson(v, out);  // untimed: the first pass grows the buffer
  for (auto _ : state) {
    bytes = write_rapidjson(v, out);
    benchmark::DoNotOptimize(out.GetString());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_ReadRecords(benchmark::State& state) {
  const RawUTF8 text = write_ours(records());
  TDynArrayJSONCustomReader reader;
  GlobalJSONCustomParsers().RecordSearch(TypeInfoOf<TBenchRecord>(), reader);
  std::vector<char> copy(text.size() + 1);
  std::vector<TBenchRecord> v;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(copy.data(), text.c_str(), text.size() + 1);
    state.ResumeTiming();
    if (!read_ours(copy.data(), v, reader)) state.SkipWithError("read failed");
  }
  state.counters["records"] = static_cast<double>(v.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ReadRapidJson(benchmark::State& state) {
  const RawUTF8 text = write_ours(records());
  std::vector<char> copy(text.size() + 1);
  std::vector<TBenchRecord> v;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(copy.data(), text.c_str(), text.size() + 1);
    state.ResumeTiming();
    if (!read_rapidjson(copy.data(), v)) state.SkipWithError("read failed");
  }
  state.counters["records"] = static_cast<double>(v.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_WriteRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteRapidJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRapidJson)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchstats::Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  auto ratio = [&recorder](const char* ours, const char* anchor, const char* what, const char* goal) {
    const std::vector<double>& o = recorder.times(ours);
    const std::vector<double>& a = recorder.times(anchor);
    if (!o.empty() && !a.empty())
      std::printf("%s, speed of ours / RapidJSON: %.2f (%s; median of %zu and %zu)\n", what,
                  benchstats::median(a) / benchstats::median(o), goal, o.size(), a.size());
  };
  ratio("BM_WriteRecords/", "BM_WriteRapidJson/", "writing records", "goal at least 0.5");
  ratio("BM_ReadRecords/", "BM_ReadRapidJson/", "reading records", "no goal");
  benchmark::Shutdown();
  return 0;
}
