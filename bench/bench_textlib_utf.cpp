// UTF-8 to UTF-16 and back: the library's buffer conversions against ICU's converters, measured
// in the same run.
//
// Data (argument 100 / 64 KiB): mixed European text (workshop notes in English, French,
// German, Polish, Swedish, Spanish, Czech and Greek: mostly 7-bit letters with accented
// letters, a few euro signs and Greek words), as one ~100-byte line and as 64 KiB of such lines.
// Data (argument 1 / 65537): mixed CJK and emoji text (the same notes in Chinese, Japanese and
// Korean, with emoji, numbers and units in 7-bit text), as one line and as 64 KiB of lines.
// Data (argument 2 / 65538): 64 KiB of 7-bit text, which must not get slower.
// Baseline: ICU's UTF-8 converter (ucnv_toUChars / ucnv_fromUChars on a converter opened once),
// and for information ICU's direct UTF-8 functions (u_strFromUTF8 / u_strToUTF8).
// Goal: at least 0.5x the speed of ICU's converters in both directions on European text, and
// at least ICU's direct functions' speed on CJK and emoji text. The counters "vs_u_strFromUTF8"
// and "vs_u_strToUTF8" are the speed over ICU's direct functions, both timed back to back in
// this process on the same text.
// Measured (shared 8-core AMD EPYC virtual machine, load 10-20, medians of 5 in one run, 64 KiB
// of CJK and emoji text): RawUnicodeToUtf8 1.4-2.4 GB/s, 1.23x u_strToUTF8 (0.94-1.32 over the
// repetitions; before the SSSE3 steps: 0.83x, 0.47-1.58 over rounds); UTF8ToWideChar 1.25x
// u_strFromUTF8. 7-bit text 12-15 GB/s to UTF-8 (10 GB/s before).
// Build: the project's Release flags (g++ 12, -O3, -DNDEBUG), ICU from the distribution. The
// machine and its load are printed by Google Benchmark in the context header of each run. On a
// shared machine run with --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true
// and compare medians.
#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <string>
#include <vector>

#include "BenchRatio.h"
#include "textlib/KesCommons.h"

using namespace kes;

namespace {

const char* const kLines[] = {
    "Cut the plate with plasma at 4500 mm/min; pierce delay 0.5 s, lead-in 5 mm.\n",
    "D\xC3\xA9" "coupe de t\xC3\xB4le d'acier : \xC3\xA9paisseur 12 mm, vitesse r\xC3\xA9gl\xC3\xA9" "e \xC3\xA0 950 "
    "mm/min, co\xC3\xBBt estim\xC3\xA9 48,50 \xE2\x82\xAC.\n",
    "Brennschneiden: Blechst\xC3\xA4rke 20 mm, Schnittfuge 2,5 mm, Vorschub gr\xC3\xB6\xC3\x9F" "er als "
    "\xC3\xBC" "blich, Ma\xC3\x9F pr\xC3\xBC" "fen.\n",
    "Ci\xC4\x99" "cie plazmowe blachy stalowej: grubo\xC5\x9B\xC4\x87 8 mm, pr\xC4\x99" "dko\xC5\x9B\xC4\x87 "
    "posuwu, \xC5\xBC\xC5\x82" "obienie kraw\xC4\x99" "dzi.\n",
    "Sk\xC3\xA4rning av st\xC3\xA5lpl\xC3\xA5t: tjocklek 6 mm, hastighet 3200 mm/min, f\xC3\xB6rv\xC3\xA4rmning "
    "p\xC3\xA5 kanten.\n",
    "Corte por oxicorte: espesor 30 mm, presi\xC3\xB3n del ox\xC3\xADgeno, se\xC3\xB1" "al de perforaci\xC3\xB3n.\n",
    "\xC5\x98" "ez\xC3\xA1n\xC3\xAD plechu: tlou\xC5\xA1\xC5\xA5ka 10 mm, rychlost \xC5\x99" "ezu, ov\xC4\x9B\xC5\x99te "
    "rozm\xC4\x9Bry d\xC3\xADl\xC5\xAF.\n",
    "\xCE\x9A\xCE\xBF\xCF\x80\xCE\xAE \xCE\xBB\xCE\xB1\xCE\xBC\xCE\xB1\xCF\x81\xCE\xAF\xCE\xBD\xCE\xB1\xCF\x82 "
    "5 mm, \xCF\x84\xCE\xB1\xCF\x87\xCF\x8D\xCF\x84\xCE\xB7\xCF\x84\xCE\xB1 2800 mm/min.\n",
};

const char* const kCjkLines[] = {
    "\xE7\xAD\x89\xE7\xA6\xBB\xE5\xAD\x90\xE5\x88\x87\xE5\x89\xB2 12 mm \xE9\x92\xA2\xE6\x9D\xBF\xEF\xBC\x8C"
    "\xE9\x80\x9F\xE5\xBA\xA6 2800 mm/min\xEF\xBC\x8C\xE7\xA9\xBF\xE5\xAD\x94\xE5\xBB\xB6\xE6\x97\xB6 0.5 s "
    "\xF0\x9F\x94\xA5\xE3\x80\x82\n",
    "\xE3\x83\x97\xE3\x83\xA9\xE3\x82\xBA\xE3\x83\x9E\xE5\x88\x87\xE6\x96\xAD\xEF\xBC\x9A\xE6\x9D\xBF\xE5\x8E\x9A "
    "20 mm\xE3\x80\x81\xE5\x88\x87\xE6\x96\xAD\xE5\xB9\x85 2.5 mm\xE3\x80\x81\xE5\xAF\xB8\xE6\xB3\x95\xE3\x82\x92"
    "\xE7\xA2\xBA\xE8\xAA\x8D\xE3\x81\x97\xE3\x81\xA6\xE3\x81\x8F\xE3\x81\xA0\xE3\x81\x95\xE3\x81\x84 "
    "\xF0\x9F\x93\x8F\xE2\x9C\x85\n",
    "\xED\x94\x8C\xEB\x9D\xBC\xEC\x8A\xA4\xEB\xA7\x88 \xEC\xA0\x88\xEB\x8B\xA8: \xEB\x91\x90\xEA\xBB\x98 10 mm, "
    "\xEC\x86\x8D\xEB\x8F\x84 3200 mm/min, \xEB\xB6\x80\xED\x92\x88 \xEC\xB9\x98\xEC\x88\x98 \xED\x99\x95\xEC\x9D\xB8 "
    "\xF0\x9F\x91\x8D\xF0\x9F\x98\x80\n",
    "\xE6\xB0\xA7\xE7\x87\x83\xE6\xB0\x94\xE5\x88\x87\xE5\x89\xB2\xEF\xBC\x9A\xE5\x8E\x9A\xE5\xBA\xA6 30 mm\xEF\xBC\x8C"
    "\xE6\xB0\xA7\xE6\xB0\x94\xE5\x8E\x8B\xE5\x8A\x9B\xEF\xBC\x8C\xE7\xA9\xBF\xE5\xAD\x94\xE4\xBF\xA1\xE5\x8F\xB7 "
    "\xF0\x9F\x9B\xA0\xEF\xB8\x8F\xF0\x9F\x94\xA9\n",
};

template <size_t N>
std::string lines_of(const char* const (&lines)[N], size_t size) {
  std::string s;
  for (size_t i = 0; s.size() < size; ++i) s += lines[i % N];
  return s;
}

const std::string& text(int64_t which) {
  static const std::string line = kLines[1];
  static const std::string big = lines_of(kLines, 64u << 10);
  static const std::string cjk_line = kCjkLines[0];
  static const std::string cjk_big = lines_of(kCjkLines, 64u << 10);
  static const std::string ascii_big = lines_of({kLines[0]}, 64u << 10);
  switch (which) {
    case 100: return line;
    case 1: return cjk_line;
    case 65537: return cjk_big;
    case 65538: return ascii_big;
    default: return big;
  }
}

std::u16string wide(const std::string& s) { return UTF8ToKesUnicode(s); }

UConverter* icu_utf8() {
  static UConverter* c = [] {
    UErrorCode err = U_ZERO_ERROR;
    UConverter* r = ucnv_open("UTF-8", &err);
    return U_SUCCESS(err) ? r : nullptr;
  }();
  return c;
}

void BM_UTF8ToWideChar(benchmark::State& state) {
  const std::string& s = text(state.range(0));
  std::vector<char16_t> out(s.size() + 1);
  auto ours = [&] {
    benchmark::DoNotOptimize(UTF8ToWideChar(out.data(), s.data(), static_cast<ptrdiff_t>(s.size()), true));
  };
  for (auto _ : state) ours();
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s.size()));
  std::vector<UChar> icu(s.size() + 1);
  state.counters["vs_u_strFromUTF8"] = benchratio::ratio(ours, [&] {
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = 0;
    benchmark::DoNotOptimize(u_strFromUTF8(icu.data(), static_cast<int32_t>(icu.size()), &n, s.data(),
                                           static_cast<int32_t>(s.size()), &err));
  });
}

void BM_ICU_ucnv_toUChars(benchmark::State& state) {
  const std::string& s = text(state.range(0));
  std::vector<UChar> out(s.size() + 1);
  UConverter* c = icu_utf8();
  for (auto _ : state) {
    UErrorCode err = U_ZERO_ERROR;
    benchmark::DoNotOptimize(ucnv_toUChars(c, out.data(), static_cast<int32_t>(out.size()), s.data(),
                                           static_cast<int32_t>(s.size()), &err));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s.size()));
}

void BM_ICU_u_strFromUTF8(benchmark::State& state) {
  const std::string& s = text(state.range(0));
  std::vector<UChar> out(s.size() + 1);
  for (auto _ : state) {
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = 0;
    benchmark::DoNotOptimize(u_strFromUTF8(out.data(), static_cast<int32_t>(out.size()), &n, s.data(),
                                           static_cast<int32_t>(s.size()), &err));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s.size()));
}

// The reverse direction counts the UTF-8 bytes produced, so both directions compare alike.
void BM_RawUnicodeToUtf8(benchmark::State& state) {
  const std::string& s = text(state.range(0));
  const std::u16string w = wide(s);
  std::vector<char> out(w.size() * 3 + 1);
  auto ours = [&] {
    benchmark::DoNotOptimize(RawUnicodeToUtf8(out.data(), static_cast<ptrdiff_t>(w.size() * 3), w.data(),
                                              static_cast<ptrdiff_t>(w.size()), TCharConversionFlags::ccfNoTrailingZero));
  };
  for (auto _ : state) ours();
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s.size()));
  std::vector<char> icu(w.size() * 3 + 1);
  state.counters["vs_u_strToUTF8"] = benchratio::ratio(ours, [&] {
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = 0;
    benchmark::DoNotOptimize(u_strToUTF8(icu.data(), static_cast<int32_t>(icu.size()), &n,
                                         reinterpret_cast<const UChar*>(w.data()), static_cast<int32_t>(w.size()), &err));
  });
}

void BM_ICU_ucnv_fromUChars(benchmark::State& state) {
  const std::string& s = text(state.range(0));
  const std::u16string w = wide(s);
  std::vector<char> out(w.size() * 3 + 1);
  UConverter* c = icu_utf8();
  for (auto _ : state) {
    UErrorCode err = U_ZERO_ERROR;
    benchmark::DoNotOptimize(ucnv_fromUChars(c, out.data(), static_cast<int32_t>(out.size()),
                                             reinterpret_cast<const UChar*>(w.data()), static_cast<int32_t>(w.size()),
                                             &err));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s.size()));
}

void BM_ICU_u_strToUTF8(benchmark::State& state) {
  const std::string& s = text(state.range(0));
  const std::u16string w = wide(s);
  std::vector<char> out(w.size() * 3 + 1);
  for (auto _ : state) {
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = 0;
    benchmark::DoNotOptimize(u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &n,
                                         reinterpret_cast<const UChar*>(w.data()), static_cast<int32_t>(w.size()), &err));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s.size()));
}

void sizes(benchmark::internal::Benchmark* b) { b->Arg(100)->Arg(64 << 10)->Arg(1)->Arg(65537)->Arg(65538); }

}  // namespace

BENCHMARK(BM_UTF8ToWideChar)->Apply(sizes);
BENCHMARK(BM_ICU_ucnv_toUChars)->Apply(sizes);
BENCHMARK(BM_ICU_u_strFromUTF8)->Apply(sizes);
BENCHMARK(BM_RawUnicodeToUtf8)->Apply(sizes);
BENCHMARK(BM_ICU_ucnv_fromUChars)->Apply(sizes);
BENCHMARK(BM_ICU_u_strToUTF8)->Apply(sizes);

BENCHMARK_MAIN();
