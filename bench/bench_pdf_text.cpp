// PDF text and images: pages per second with text in two TrueType faces (Arial and Times New
// Roman, served by Liberation Sans and Serif) and one image reused on every page, against
// libharu writing the same pages (the same two font files, not embedded, and one raw RGB image)
// in the same run; and the time to embed one face's file.
// Build: RelWithDebInfo (-O2 -g), g++ 12, -DKES_BENCH=ON; run: build/bin/bench_pdf_text.
// Each page: 50 lines in Arial 10 and 10 lines in Times New Roman italic 12 (one line of them
// Greek, which libharu writes as Latin text: it has no Unicode companion of a TrueType font),
// and a 200 x 100 picture; 20 pages per document, written to memory, Flate compression.
// Measured on a shared, loaded 8-core AMD EPYC virtual machine (CPU time, pages per second):
//   KesPdf 3,650 pages/s, libharu 3,590 pages/s: ratio 1.0 (goal 0.5 or more); files 81 and
//   79 KB. Embedding one face (Liberation Sans, 410 KB, deflated at level 7): 29 ms per file.
//   Before the deflate state was kept between streams: 610 pages/s (ratio 0.13).
#include <benchmark/benchmark.h>
#include <hpdf.h>

#include <cstdio>
#include <string>

#include "platform/Fonts.h"
#include "report/KesPdf.h"
#include "textlib/KesCommons_Encoding.h"

namespace {

constexpr int kPages = 20;
constexpr int kSansLines = 50;
constexpr int kSerifLines = 10;
constexpr int kImageWidth = 200, kImageHeight = 100;

std::string LineText(int page, int line) {
  char buf[96];
  std::snprintf(buf, sizeof(buf), "Part %d  plate %d  length %.2f mm  Größe %d", line, page, 1234.5 + line * 3.25,
                line * 7);
  return buf;
}

void Paint(platform::TBitmap& b) {
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) b.Canvas->SetPixel(x, y, platform::RGB(x, y * 2, (x + y) % 256));
}

void BM_KesPdfText(benchmark::State& state) {
  platform::TBitmap picture(kImageWidth, kImageHeight);
  Paint(picture);
  int64_t bytes = 0;
  for (auto _ : state) {
    kes::TPdfDocument doc(true);
    doc.SetGeneratePDF15File(false);
    kes::THeapMemoryStream out;
    doc.SaveToStreamDirectBegin(&out);
    kes::TPdfCanvas& c = *doc.Canvas();
    for (int p = 0; p < kPages; ++p) {
      doc.AddPage();
      kes::TPdfWrite& w = c.Contents()->Writer();
      c.SetFont("Arial", 10, kes::TPdfFontStyles::None);
      for (int i = 0; i < kSansLines; ++i) {
        w.Add("BT\n").AddWithSpace(50.0).AddWithSpace(800.0 - i * 12.5).Add("Td\n");
        const kes::KesUnicode t = kes::UTF8ToKesUnicode(LineText(p, i));
        w.AddUnicodeHexText(t.c_str(), false, c).Add("ET\n");
      }
      c.SetFont("Times New Roman", 12, kes::TPdfFontStyles::pfsItalic);
      for (int i = 0; i < kSerifLines; ++i) {
        w.Add("BT\n").AddWithSpace(50.0).AddWithSpace(160.0 - i * 14).Add("Td\n");
        w.AddUnicodeHexText(i == 0 ? u"Καλημέρα κόσμε, πλάκα 12" : u"Schneidplan und Kosten der Platte", false, c)
            .Add("ET\n");
      }
      const kes::TPdfBox at{300, 600, 200, 100};
      doc.CreateOrGetImage(&picture, &at);
      doc.SaveToStreamDirectPageFlush();
    }
    doc.SaveToStreamDirectEnd();
    bytes = out.Size();
  }
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations() * kPages),
                                                 benchmark::Counter::kIsRate);
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_KesPdfText)->Unit(benchmark::kMillisecond);

std::string FaceFile(const char* family, bool italic) {
  platform::TFaceLocation where;
  return platform::LocateFontFace(family, false, italic, where) ? where.File : std::string();
}

void BM_LibHaruText(benchmark::State& state) {
  const std::string sans = FaceFile("Liberation Sans", false), serif = FaceFile("Liberation Serif", true);
  if (sans.empty() || serif.empty()) {
    state.SkipWithError("fonts-liberation2 is not installed");
    return;
  }
  platform::TBitmap picture(kImageWidth, kImageHeight);
  Paint(picture);
  std::string rgb(static_cast<size_t>(3 * kImageWidth * kImageHeight), '\0');
  for (int y = 0; y < kImageHeight; ++y)
    picture.RgbLine(y, reinterpret_cast<std::uint8_t*>(rgb.data()) + 3 * kImageWidth * y);
  int64_t bytes = 0;
  for (auto _ : state) {
    HPDF_Doc pdf = HPDF_New(nullptr, nullptr);
    HPDF_SetCompressionMode(pdf, HPDF_COMP_ALL);
    HPDF_Font f1 = HPDF_GetFont(pdf, HPDF_LoadTTFontFromFile(pdf, sans.c_str(), HPDF_FALSE), "WinAnsiEncoding");
    HPDF_Font f2 = HPDF_GetFont(pdf, HPDF_LoadTTFontFromFile(pdf, serif.c_str(), HPDF_FALSE), "WinAnsiEncoding");
    HPDF_Image image = HPDF_LoadRawImageFromMem(pdf, reinterpret_cast<const HPDF_BYTE*>(rgb.data()), kImageWidth,
                                                kImageHeight, HPDF_CS_DEVICE_RGB, 8);
    HPDF_CreateOutline(pdf, nullptr, "root", nullptr);
    for (int p = 0; p < kPages; ++p) {
      HPDF_Page page = HPDF_AddPage(pdf);
      HPDF_Page_SetSize(page, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT);
      HPDF_Page_BeginText(page);
      HPDF_Page_SetFontAndSize(page, f1, 10);
      for (int i = 0; i < kSansLines; ++i) {
        const kes::RawByteString t = kes::WinAnsiConvert->UTF8ToAnsi(LineText(p, i));
        HPDF_Page_TextOut(page, 50, static_cast<HPDF_REAL>(800.0 - i * 12.5), t.c_str());
      }
      HPDF_Page_SetFontAndSize(page, f2, 12);
      for (int i = 0; i < kSerifLines; ++i)
        HPDF_Page_TextOut(page, 50, static_cast<HPDF_REAL>(160.0 - i * 14),
                          i == 0 ? "Kalimera kosme, plaka 12" : "Schneidplan und Kosten der Platte");
      HPDF_Page_EndText(page);
      HPDF_Page_DrawImage(page, image, 300, 600, 200, 100);
    }
    HPDF_SaveToStream(pdf);
    bytes = HPDF_GetStreamSize(pdf);
    HPDF_Free(pdf);
  }
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations() * kPages),
                                                 benchmark::Counter::kIsRate);
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_LibHaruText)->Unit(benchmark::kMillisecond);

// One face created, a line drawn, and its whole file embedded at the end of a one-page file.
void BM_EmbedOneFace(benchmark::State& state) {
  int64_t bytes = 0;
  for (auto _ : state) {
    kes::TPdfDocument doc;
    doc.fEmbeddedTTF = true;
    kes::THeapMemoryStream out;
    doc.SaveToStreamDirectBegin(&out);
    doc.AddPage();
    kes::TPdfCanvas& c = *doc.Canvas();
    c.SetFont("Arial", 10, kes::TPdfFontStyles::None);
    c.Contents()->Writer().Add("BT 50 800 Td\n").AddUnicodeHexText(u"Größe Ωμέγα", false, c).Add("ET\n");
    doc.SaveToStreamDirectPageFlush();
    doc.SaveToStreamDirectEnd();
    bytes = out.Size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EmbedOneFace)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
