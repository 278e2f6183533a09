// PDF security and object streams: MD5 and RC4 throughput against OpenSSL's libcrypto, and a
// 200-page report exported plain (PDF 1.4), encrypted (RC4 128-bit, revision 3) and as PDF 1.5
// with an object stream, against libharu writing the same text lines with HPDF_ENCRYPT_R3 and a
// 16-byte key; the PDF 1.5 file's size against what `qpdf --object-streams=generate` makes of
// the PDF 1.4 file.
// Build: RelWithDebInfo (-O2 -g), g++ 12, -DKES_BENCH=ON; run with QT_QPA_PLATFORM=offscreen:
//   build/bin/bench_pdf_security
// The ratios printed after the runs compare CPU times per iteration of the same run (median of
// the repetitions; the exports and libharu repeat 7 times, the machine being shared). Goals:
// MD5 at least 0.5x libcrypto, RC4 at least 0.7x; encryption adds at most 15 % to the export;
// the encrypted export at least 0.5x libharu's pages per second; the PDF 1.5 file at most 1.05x
// qpdf's.
// Workloads: 1 MiB of random bytes per MD5 / RC4 call; a text report of 200 pages (lines of
// about 70 characters, no printer: A4 at 96 dpi, fonts not embedded).
// Measured on a shared 8-core virtual machine under a load of 7 to 21 (CPU time; each number
// the median over six runs of the runs' medians, 7 repetitions each):
//   MD5 0.89x libcrypto, RC4 1.29x; export 200 pages plain 18.4 ms, encrypted 20.3 ms (1.02x),
//   PDF 1.5 18.6 ms; libharu R3 15.9 ms; the encrypted export runs at 0.89x libharu (goal
//   0.5x). The same runs of the export before its replay was reworked (a page unpacked into
//   the reused metafile without copies, record fields and advances read in one pass, ASCII
//   widths and bytes taken directly, reals written from their exact hundredfold): plain 24.2 ms,
//   encrypted 29.2 ms, 0.58x (3 repetitions per run then). libharu's time is mostly the
//   kernel's work on fresh memory pages and swings with the machine's load (12 to 20 ms, up to
//   100 ms in some runs), and the ratio with it: run the comparison a few times. What is left
//   of the export: zlib's level-7 deflate of the content streams about a quarter, unpacking the
//   pages (KesLZ decoding and its two checksums) about a tenth, the rest the text records'
//   replay; RC4 and MD5 about 1 %. PDF 1.5 file 101,131 bytes, 0.996x qpdf's 101,533 (PDF 1.4
//   file 138,497).
#include <benchmark/benchmark.h>
#include <hpdf.h>

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>
#include <openssl/rc4.h>

#include <QGuiApplication>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "BenchStats.h"
#include "platform/ReportDevice.h"
#include "report/KesCrypto.h"
#include "report/KesGdiPages.h"
#include "textlib/KesLZ.h"

namespace {

constexpr size_t kCipherBytes = 1 << 20;
constexpr int kPages = 200;

const std::vector<uint8_t>& Data() {
  static const std::vector<uint8_t> d = [] {
    std::vector<uint8_t> v(kCipherBytes);
    std::mt19937 rng(45);
    for (uint8_t& b : v) b = static_cast<uint8_t>(rng());
    return v;
  }();
  return d;
}

void BM_MD5_Kes(benchmark::State& state) {
  kes::TMD5Digest d{};
  for (auto _ : state) {
    d = kes::MD5Buf(Data().data(), Data().size());
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kCipherBytes));
}
BENCHMARK(BM_MD5_Kes)->Repetitions(3)->Unit(benchmark::kMicrosecond);

void BM_MD5_Libcrypto(benchmark::State& state) {
  unsigned char d[MD5_DIGEST_LENGTH];
  for (auto _ : state) {
    MD5(Data().data(), Data().size(), d);
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kCipherBytes));
}
BENCHMARK(BM_MD5_Libcrypto)->Repetitions(3)->Unit(benchmark::kMicrosecond);

void BM_RC4_Kes(benchmark::State& state) {
  std::vector<uint8_t> out(kCipherBytes);
  const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  kes::TRC4 rc4;
  rc4.Init(key, 16);
  for (auto _ : state) {
    rc4.EncryptBuffer(Data().data(), out.data(), out.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kCipherBytes));
}
BENCHMARK(BM_RC4_Kes)->Repetitions(3)->Unit(benchmark::kMicrosecond);

void BM_RC4_Libcrypto(benchmark::State& state) {
  std::vector<uint8_t> out(kCipherBytes);
  const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  RC4_KEY rc4;
  RC4_set_key(&rc4, 16, key);
  for (auto _ : state) {
    RC4(&rc4, out.size(), Data().data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kCipherBytes));
}
BENCHMARK(BM_RC4_Libcrypto)->Repetitions(3)->Unit(benchmark::kMicrosecond);

std::string LineText(int i) {
  return "Line " + std::to_string(i) + ": contour 12 of part BRACKET-7, lead 4.0 mm, time 00:01:12";
}

// The report, made once: lines until it holds kPages pages; the lines per page are counted for
// libharu's pages.
struct Report {
  kes::TGDIPages r;
  int lines = 0;
  Report() {
    platform::SetPrinterProvider({[] { return false; }, nullptr});
    r.BeginDoc();
    for (; r.PageCount() < kPages || lines == 0; ++lines) {
      const std::string t = LineText(lines);
      r.DrawTextW(std::u16string(t.begin(), t.end()));
    }
    r.EndDoc();
  }
};

Report& TheReport() {
  static Report r;
  return r;
}

enum Kind { kPlain, kEncrypted, kPdf15 };

std::string Export(Kind kind) {
  kes::TGDIPages& r = TheReport().r;
  r.ExportPDFEncryptionLevel = kind == kEncrypted ? kes::elRC4_128 : kes::elNone;
  r.ExportPDFEncryptionUserPassword = "user";
  r.ExportPDFEncryptionOwnerPassword = "owner";
  r.ExportPDFGeneratePDF15File = kind == kPdf15;
  kes::TRawByteStringStream out;
  if (!r.ExportPDFStream(out)) std::fprintf(stderr, "export failed\n");
  return out.DataString();
}

void BM_Export(benchmark::State& state) {
  TheReport();
  size_t bytes = 0;
  for (auto _ : state) bytes = Export(static_cast<Kind>(state.range(0))).size();
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations() * kPages),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Export)->Arg(kPlain)->Arg(kEncrypted)->Arg(kPdf15)->Repetitions(7)->Unit(benchmark::kMillisecond);

void BM_LibHaruR3(benchmark::State& state) {
  const int perPage = TheReport().lines / kPages + 1;
  size_t bytes = 0;
  for (auto _ : state) {
    HPDF_Doc pdf = HPDF_New(nullptr, nullptr);
    HPDF_SetCompressionMode(pdf, HPDF_COMP_ALL);
    HPDF_SetPassword(pdf, "owner", "user");
    HPDF_SetEncryptionMode(pdf, HPDF_ENCRYPT_R3, 16);
    HPDF_Font font = HPDF_GetFont(pdf, "Helvetica", "WinAnsiEncoding");
    for (int p = 0, line = 0; p < kPages; ++p) {
      HPDF_Page page = HPDF_AddPage(pdf);
      HPDF_Page_SetSize(page, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT);
      HPDF_Page_BeginText(page);
      HPDF_Page_SetFontAndSize(page, font, 12);
      for (int i = 0; i < perPage; ++i, ++line)
        HPDF_Page_TextOut(page, 50, static_cast<HPDF_REAL>(800.0 - i * 14.0), LineText(line).c_str());
      HPDF_Page_EndText(page);
    }
    HPDF_SaveToStream(pdf);
    bytes = HPDF_GetStreamSize(pdf);
    HPDF_Free(pdf);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations() * kPages),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LibHaruR3)->Repetitions(7)->Unit(benchmark::kMillisecond);

void PrintRatio(const char* name, const std::vector<double>& over, const std::vector<double>& under,
                const char* goal) {
  if (over.empty() || under.empty()) return;
  std::printf("%s: %.2f%s\n", name, benchstats::median(over) / benchstats::median(under), goal);
}

// The PDF 1.5 file's size against qpdf's object streams made from the PDF 1.4 file.
void PrintSizeRatio() {
  const std::string pdf14 = Export(kPlain), pdf15 = Export(kPdf15);
  const std::string in = "/tmp/kes_bench_pdfsec_14.pdf", out = "/tmp/kes_bench_pdfsec_qpdf.pdf";
  if (std::FILE* f = std::fopen(in.c_str(), "wb")) {
    std::fwrite(pdf14.data(), 1, pdf14.size(), f);
    std::fclose(f);
  }
  const std::string cmd = "qpdf --object-streams=generate " + in + " " + out + " 2>/dev/null";
  if (std::system(cmd.c_str()) == 0) {
    std::FILE* f = std::fopen(out.c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    const long qpdfSize = std::ftell(f);
    std::fclose(f);
    std::printf("PDF 1.5 size / qpdf --object-streams=generate: %.3f (%zu / %ld bytes; PDF 1.4 file %zu; goal "
                "at most 1.05)\n",
                static_cast<double>(pdf15.size()) / static_cast<double>(qpdfSize), pdf15.size(), qpdfSize,
                pdf14.size());
  }
  std::remove(in.c_str());
  std::remove(out.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchstats::Recorder reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Time ratios: anchor over ours is our speed as a fraction of the anchor's.
  PrintRatio("MD5 speed / libcrypto", reporter.times("BM_MD5_Libcrypto/"), reporter.times("BM_MD5_Kes/"),
             " (goal: at least 0.5)");
  PrintRatio("RC4 speed / libcrypto", reporter.times("BM_RC4_Libcrypto/"), reporter.times("BM_RC4_Kes/"),
             " (goal: at least 0.7)");
  PrintRatio("encrypted (R3) / plain export time", reporter.times("BM_Export/1"), reporter.times("BM_Export/0"),
             " (goal: at most 1.15)");
  PrintRatio("PDF 1.5 / plain export time", reporter.times("BM_Export/2"), reporter.times("BM_Export/0"), "");
  PrintRatio("encrypted export speed / libharu R3", reporter.times("BM_LibHaruR3/"), reporter.times("BM_Export/1"),
             " (goal: at least 0.5)");
  PrintSizeRatio();
  benchmark::Shutdown();
  return 0;
}
