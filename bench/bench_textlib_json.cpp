// Walking a large JSON text in place with the library's readers, against RapidJSON's in-situ SAX
// reader walking the same text (the anchor), in the same run; simdjson's DOM parse is printed
// as a ceiling, with no goal.
//
// Data: a generated 50 MB array of records, each an object of an integer, a double, a string with
// escapes (quotes, backslashes, \n, \u00e9), a Boolean, null, a nested object of two numbers and
// an array of four numbers. "Walk" reads every property name with GetJSONPropName and every scalar
// with GetJSONField, and descends into the nested object and array the same way; the SAX reader
// gets every value through a handler that counts them. Both work on a fresh copy of the text each
// pass (the copy is not timed: both write into the text). Build: the project's Release or
// RelWithDebInfo build (g++ 12); the machine and its load are printed by Google Benchmark.
//
// After the runs the ratio of the walk to the SAX reader is printed (goal: at most 1.0), from the
// runs' medians and, steadier on a shared machine, from paired rounds: in each round both read
// a fresh copy back to back and their processor times are divided (the median of the rounds'
// ratios, with the lowest and highest; each goes first in every other round; set the count with
// KES_JSON_ROUNDS, default 15).
// Suggested run: --benchmark_repetitions=5.
// Measured (shared 8-core AMD EPYC virtual machine, g++ 12 RelWithDebInfo): paired, 0.78 (0.69-
// 0.90 over 41 rounds) at load 3.5, 0.79-0.96 medians at load 10-22; before the value reader
// took its own byte classes and plain names directly: 1.07-1.27 paired.
#include <benchmark/benchmark.h>
#include <rapidjson/reader.h>
#include <simdjson.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "BenchStats.h"
#include "textlib/KesCommons_JsonRead.h"

using namespace kes;

namespace {

constexpr std::size_t kBytes = 50'000'000;

const std::string& json_text() {
  static const std::string text = [] {
    std::string out = "[";
    out.reserve(kBytes + 1024);
    char line[512];
    for (int i = 0; out.size() < kBytes; ++i) {
      const int n = std::snprintf(line, sizeof line,
                                  "%s{\"id\":%d,\"weight\":%.6f,\"name\":\"part \\\"%d\\\" C:\\\\cut\\n\\u00e9\","
                                  "\"active\":%s,\"note\":null,\"box\":{\"x\":%d.5,\"y\":-%d.25},"
                                  "\"holes\":[%d,%d,%d,%d]}",
                                  i == 0 ? "" : ",", i, i * 0.001, i, i % 2 ? "true" : "false", i, i, i, i + 1,
                                  i + 2, i + 3);
      out.append(line, static_cast<std::size_t>(n));
    }
    out += "]";
    return out;
  }();
  return text;
}

// Walks the value at p, reading names and scalars in place; answers the position after the
// separator that follows it, the separator in `end`. Counts the scalars.
char* walk_value(char* p, char& end, std::size_t& values);

// Walks the items (or properties) of the container whose opening character lies just before p.
char* walk_items(char* p, bool names, std::size_t& values) {
  while (*p == ' ') ++p;
  if (*p == ']' || *p == '}') return p + 1;
  char end = 0;
  for (;;) {
    if (names && GetJSONPropName(p) == nullptr) return nullptr;
    p = walk_value(p, end, values);
    if (p == nullptr || end == ']' || end == '}') return p;
  }
}

char* walk_value(char* p, char& end, std::size_t& values) {
  if (*p == '{' || *p == '[') {
    char* after = walk_items(p + 1, *p == '{', values);
    if (after == nullptr) return nullptr;
    end = *after;
    return after + 1;
  }
  char* next = nullptr;
  GetJSONField(p, next, nullptr, &end, nullptr);
  ++values;
  return next;
}

struct CountingHandler : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, CountingHandler> {
  std::size_t values = 0;
  bool Default() {
    ++values;
    return true;
  }
  bool StartObject() { return true; }
  bool EndObject(rapidjson::SizeType) { return true; }
  bool StartArray() { return true; }
  bool EndArray(rapidjson::SizeType) { return true; }
  bool Key(const char*, rapidjson::SizeType, bool) { return true; }
};

std::size_t walk_once(char* text) {
  std::size_t values = 0;
  char end = 0;
  benchmark::DoNotOptimize(walk_value(text, end, values));
  return values;
}

std::size_t sax_once(char* text) {
  CountingHandler handler;
  rapidjson::InsituStringStream stream(text);
  rapidjson::Reader reader;
  reader.Parse<rapidjson::kParseInsituFlag>(stream, handler);
  return handler.values;
}

// The walk's processor time over the SAX reader's, one ratio per round, sorted.
std::vector<double> paired_ratios(int rounds) {
  const std::string& text = json_text();
  std::vector<char> copy(text.size() + 1);
  std::vector<double> ratios;
  auto timed = [&](std::size_t (*read)(char*), std::size_t& values) {
    std::memcpy(copy.data(), text.c_str(), text.size() + 1);
    const double t0 = benchratio::thread_seconds();
    values = read(copy.data());
    return benchratio::thread_seconds() - t0;
  };
  for (int r = 0; r < rounds; ++r) {
    // Each goes first in every other round.
    std::size_t a = 0, b = 0;
    double walk = 0, sax = 0;
    if (r % 2 == 0) {
      walk = timed(&walk_once, a);
      sax = timed(&sax_once, b);
    } else {
      sax = timed(&sax_once, b);
      walk = timed(&walk_once, a);
    }
    if (a != b) {
      std::printf("the walk met %zu values, the SAX reader %zu\n", a, b);
      return {};
    }
    ratios.push_back(walk / sax);
  }
  std::sort(ratios.begin(), ratios.end());
  return ratios;
}

void BM_WalkInPlace(benchmark::State& state) {
  const std::string& text = json_text();
  std::vector<char> copy(text.size() + 1);
  std::size_t values = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(copy.data(), text.c_str(), text.size() + 1);
    state.ResumeTiming();
    values = walk_once(copy.data());
  }
  state.counters["values"] = static_cast<double>(values);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_RapidJsonInsituSax(benchmark::State& state) {
  const std::string& text = json_text();
  std::vector<char> copy(text.size() + 1);
  std::size_t values = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(copy.data(), text.c_str(), text.size() + 1);
    state.ResumeTiming();
    values = sax_once(copy.data());
  }
  state.counters["values"] = static_cast<double>(values);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_SimdjsonDom(benchmark::State& state) {
  const std::string& text = json_text();
  simdjson::padded_string padded(text);
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element doc;
    benchmark::DoNotOptimize(parser.parse(padded).get(doc));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_WalkInPlace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJsonInsituSax)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimdjsonDom)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchstats::Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  const std::vector<double>& walk = recorder.times("BM_WalkInPlace/");
  const std::vector<double>& sax = recorder.times("BM_RapidJsonInsituSax/");
  if (!walk.empty() && !sax.empty()) {
    std::printf("walk in place / RapidJSON in-situ SAX: %.2f (goal at most 1.0; median of %zu and %zu)\n",
                benchstats::median(walk) / benchstats::median(sax), walk.size(), sax.size());
    const char* env = std::getenv("KES_JSON_ROUNDS");
    const int rounds = env != nullptr ? std::max(1, std::atoi(env)) : 15;
    const std::vector<double> r = paired_ratios(rounds);
    if (!r.empty())
      std::printf("walk in place / RapidJSON in-situ SAX, paired: %.2f (lowest %.2f, highest %.2f over %d rounds)\n",
                  benchstats::median(r), r.front(), r.back(), rounds);
  }
  benchmark::Shutdown();
  return 0;
}
