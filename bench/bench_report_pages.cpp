// Report engine: recording and compressing pages, and what 1,000 stored pages cost in memory.
//
// Workloads: a text report of 100 pages (lines of about 70 characters, Tahoma 12 mapped to
// Liberation Sans, no printer: A4 at 96 dpi); the job report's shape (a title with rule and
// outline entry, a 1000 x 700 plate picture, four tables of 8 rows) on one page; a text report of
// 1,000 pages. Baseline in the same run: the same 100 pages of lines drawn straight onto the
// metafile recorder and packed with KesLZ, without the engine's layout (what recording and
// compressing cost on their own).
// Counters: time_per_page (CPU seconds per page), stored_KB_per_page (compressed page bytes),
// maxrss_MB (the process's peak resident size after the run).
// Build: RelWithDebInfo (-O2 -g), g++ 12; run with QT_QPA_PLATFORM=offscreen:
//   build/bin/bench_report_pages
// Measured on a shared 8-core virtual machine under a load of about 17 (CPU time per page, median
// of 3, stored size per page):
//   text report 100 pages   0.44 ms, 2.2 KB   (baseline record + pack 0.20 ms, 2.2 KB)
//   job report page with plate picture 31 ms at low load, 62 ms at load 17; 77 KB (mostly the
//   1000 x 700 picture's pixels, recorded uncompressed and then packed)
//   1,000 pages: 2.0 MB stored, peak resident size 54 MB (Qt and the fonts included)
// The engine measures a line once (the last measurement is kept for placing and drawing it); the
// rest of its cost over the baseline is wrapping, the font and colour bookkeeping and the page text.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QGuiApplication>
#include <cstdlib>
#include <string>

#include "platform/Metafile.h"
#include "platform/ReportDevice.h"
#include "report/KesGdiPages.h"
#include "textlib/KesLZ.h"

namespace {

using kes::TGDIPages;

std::u16string LineText(int i) {
  const std::string s = "Line " + std::to_string(i) + ": contour 12 of part BRACKET-7, lead 4.0 mm, time 00:01:12";
  return std::u16string(s.begin(), s.end());
}

double max_rss_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;
}

// Writes lines until the report holds `pages` pages.
void WriteTextReport(TGDIPages& r, int pages) {
  r.BeginDoc();
  for (int i = 0; r.PageCount() < pages || i == 0; ++i) r.DrawTextW(LineText(i));
  r.EndDoc();
}

double StoredKB(const TGDIPages& r) {
  double bytes = 0;
  for (int p = 0; p < r.PageCount(); ++p) bytes += static_cast<double>(r.PageContent(p).MetaFileCompressed.size());
  return bytes / 1024.0;
}

void SetPerPage(benchmark::State& state, double pages, double storedKB) {
  state.counters["time_per_page"] =
      benchmark::Counter(pages, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["stored_KB_per_page"] = storedKB / pages;
  state.counters["maxrss_MB"] = max_rss_mb();
}

void BM_TextReport100Pages(benchmark::State& state) {
  platform::SetPrinterProvider({[] { return false; }, nullptr});
  double kb = 0;
  for (auto _ : state) {
    TGDIPages r;
    WriteTextReport(r, 100);
    kb = StoredKB(r);
    benchmark::DoNotOptimize(kb);
  }
  SetPerPage(state, 100, kb);
}
BENCHMARK(BM_TextReport100Pages)->Unit(benchmark::kMillisecond);

// Baseline: the lines of the 100-page report drawn on the recorder and packed, no layout.
void BM_BaselineRecordAndPack100Pages(benchmark::State& state) {
  platform::TLogFont font;
  font.FaceName = "Tahoma";
  font.Height = -16;
  TGDIPages probe;
  probe.BeginDoc();
  const int lh = probe.GetLineHeight();
  const int perPage = (1123 - 2 * 37) / lh;
  double kb = 0;
  for (auto _ : state) {
    kb = 0;
    int line = 0;
    for (int p = 0; p < 100; ++p) {
      platform::TMetafileCanvas c(794, 1123, 96);
      c.SelectObject(c.CreateFont(font));
      for (int i = 0; i < perPage; ++i, ++line) c.ExtTextOut(37, 37 + i * lh, 0, nullptr, LineText(line));
      const platform::TMetafile mf = c.Finish();
      kes::RawByteString bytes(mf.Bytes.begin(), mf.Bytes.end());
      kes::CompressKesLZ(bytes, true);
      kb += static_cast<double>(bytes.size()) / 1024.0;
    }
  }
  SetPerPage(state, 100, kb);
}
BENCHMARK(BM_BaselineRecordAndPack100Pages)->Unit(benchmark::kMillisecond);

void BM_JobReportWithPlatePicture(benchmark::State& state) {
  platform::SetPrinterProvider({[] { return false; }, nullptr});
  platform::TBitmap plate(1000, 700);
  plate.Canvas->Brush.Color = platform::clWhite;
  plate.Canvas->FillRect({0, 0, 1000, 700});
  for (int i = 0; i < 60; ++i) plate.Canvas->Ellipse(20 + i * 16, 40 + (i % 7) * 80, 80 + i * 16, 100 + (i % 7) * 80);
  double kb = 0;
  for (auto _ : state) {
    TGDIPages r;
    r.BeginDoc();
    r.AddTextToFooter(u"12.12.2026 10:00");
    r.DrawTitle(u"PLATE.CNC", true, 0);
    r.NewHalfLine();
    r.DrawBMP(&plate, 1, r.RightMarginPos() - r.LeftMargin());
    r.NewLine();
    r.NewLine();
    for (int t = 0; t < 4; ++t) {
      r.AddColumns(t == 3 ? std::vector<int>{20, 5, 5, 10, 10} : std::vector<int>{20, 20, 20, 20});
      r.AddColumnHeaders({u"Name", u"Value", u"", u"Unit", u""}, true, true);
      for (int i = 0; i < 8; ++i) r.DrawTextAcrossCols({u"Cutting length", u"12345.6", u"", u"mm", u"x"});
      r.NewHalfLine();
    }
    r.EndDoc();
    kb = StoredKB(r);
  }
  SetPerPage(state, 1, kb);
}
BENCHMARK(BM_JobReportWithPlatePicture)->Unit(benchmark::kMillisecond);

// One run: 1,000 pages kept compressed; the peak resident size says what they cost.
void BM_TextReport1000PagesMemory(benchmark::State& state) {
  platform::SetPrinterProvider({[] { return false; }, nullptr});
  double kb = 0;
  for (auto _ : state) {
    TGDIPages r;
    WriteTextReport(r, 1000);
    kb = StoredKB(r);
  }
  SetPerPage(state, 1000, kb);
  state.counters["stored_MB"] = kb / 1024.0;
}
BENCHMARK(BM_TextReport1000PagesMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
