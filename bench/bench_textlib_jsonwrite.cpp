// Writing a large JSON text with TTextWriter, against RapidJSON's Writer<StringBuffer> writing the
// same records (the anchor), in the same run.
//
// Data: generated records held in memory, written as one ~50 MB JSON array: each record an object
// of an integer, a double, a string with escapes (quotes, a backslash, a line break, a tab, a
// control byte, two- and three-byte characters), a Boolean, null, a nested object of two doubles,
// an array of four integers and an array of two short strings. Both writers produce the whole
// text in memory (ours through its owned string stream, taken out with Text()). The writer checks
// UTF-8 as it escapes; RapidJSON's default writer copies non-ASCII bytes unchecked. Build: the
// project's Release or RelWithDebInfo build (g++ 12); the machine and its load are printed by
// Google Benchmark.
//
// After the runs the speed of TTextWriter over RapidJSON's is printed, measured back to back
// (BenchRatio.h; goal: at least 0.5).
// Suggested run: --benchmark_repetitions=5.
#include <benchmark/benchmark.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "textlib/KesCommons_TextWriter.h"

using namespace kes;

namespace {

constexpr std::size_t kBytes = 50'000'000;

struct Record {
  int64_t id;
  double weight;
  std::string name;
  bool active;
  double x, y;
  int32_t holes[4];
  std::string tags[2];
};

// About 250 bytes of JSON each.
const std::vector<Record>& records() {
  static const std::vector<Record> list = [] {
    std::vector<Record> out;
    const std::size_t count = kBytes / 250;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      Record r;
      r.id = static_cast<int64_t>(i) * 7919;
      r.weight = static_cast<double>(i) * 0.001 + 0.1;
      r.name = "part \"" + std::to_string(i) + "\" C:\\cut\n\tplate \x01 \xC3\xA9t\xC3\xA9 \xE2\x82\xAC";
      r.active = i % 2 == 0;
      r.x = static_cast<double>(i) + 0.5;
      r.y = -static_cast<double>(i) / 3;
      for (int k = 0; k < 4; ++k) r.holes[k] = static_cast<int32_t>(i) + k;
      r.tags[0] = "steel";
      r.tags[1] = "s" + std::to_string(i % 100);
      out.push_back(std::move(r));
    }
    return out;
  }();
  return list;
}

RawUTF8 write_kes() {
  auto W = TTextWriter::CreateOwnedStream(65536);
  W->Add('[');
  bool first = true;
  for (const Record& r : records()) {
    if (!first) W->Add(',');
    first = false;
    W->AddShort("{\"id\":");
    W->Add(r.id);
    W->AddShort(",\"weight\":");
    W->AddDouble(r.weight);
    W->AddShort(",\"name\":\"");
    W->Add(r.name, twJSONEscape);
    W->AddShort("\",\"active\":");
    W->Add(r.active);
    W->AddShort(",\"note\":null,\"box\":{\"x\":");
    W->AddDouble(r.x);
    W->AddShort(",\"y\":");
    W->AddDouble(r.y);
    W->AddShort("},\"holes\":[");
    for (int k = 0; k < 4; ++k) {
      if (k > 0) W->Add(',');
      W->Add(r.holes[k]);
    }
    W->AddShort("],\"tags\":[\"");
    W->Add(r.tags[0], twJSONEscape);
    W->AddShort("\",\"");
    W->Add(r.tags[1], twJSONEscape);
    W->AddShort("\"]}");
  }
  W->Add(']');
  return W->Text();
}

std::size_t write_rapidjson() {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  w.StartArray();
  for (const Record& r : records()) {
    w.StartObject();
    w.Key("id");
    w.Int64(r.id);
    w.Key("weight");
    w.Double(r.weight);
    w.Key("name");
    w.String(r.name.data(), static_cast<rapidjson::SizeType>(r.name.size()));
    w.Key("active");
    w.Bool(r.active);
    w.Key("note");
    w.Null();
    w.Key("box");
    w.StartObject();
    w.Key("x");
    w.Double(r.x);
    w.Key("y");
    w.Double(r.y);
    w.EndObject();
    w.Key("holes");
    w.StartArray();
    for (int k = 0; k < 4; ++k) w.Int(r.holes[k]);
    w.EndArray();
    w.Key("tags");
    w.StartArray();
    w.String(r.tags[0].data(), static_cast<rapidjson::SizeType>(r.tags[0].size()));
    w.String(r.tags[1].data(), static_cast<rapidjson::SizeType>(r.tags[1].size()));
    w.EndArray();
    w.EndObject();
  }
  w.EndArray();
  return buffer.GetSize();
}

void BM_TextWriter(benchmark::State& state) {
  std::size_t size = 0;
  for (auto _ : state) {
    const RawUTF8 text = write_kes();
    size = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_RapidJsonWriter(benchmark::State& state) {
  std::size_t size = 0;
  for (auto _ : state) {
    size = write_rapidjson();
    benchmark::DoNotOptimize(size);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

BENCHMARK(BM_TextWriter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJsonWriter)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::printf("text: %zu bytes (TTextWriter), %zu bytes (RapidJSON)\n", write_kes().size(), write_rapidjson());
  const double r = benchratio::ratio([] { benchmark::DoNotOptimize(write_kes().size()); },
                                     [] { benchmark::DoNotOptimize(write_rapidjson()); });
  std::printf("TTextWriter speed / RapidJSON Writer<StringBuffer>: %.2f (goal at least 0.5)\n", r);
  benchmark::Shutdown();
  return 0;
}
