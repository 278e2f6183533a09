// KesLZ compress and decompress speed against LZ4 (the fast-codec baseline) and zlib level 1, on
// the DXF text of the shared drawings, on synthetic report-like pages, and on the job report's
// own pages as the report engine records them (the page store's real use: one block per page);
// the counters give the compressed size as a fraction of the plain size, and
// BM_KesLZOverLZ4JobReport KesLZ's speed over LZ4's on the part list pages, timed back to back.
// Build: RelWithDebInfo (-O2 -g), g++ 12; run: build/bin/bench_textlib_keslz.
// Measured on a shared 8-core AMD EPYC virtual machine under a load of 12 to 18 (other builds):
//   job report, part list pages (8 pages of 18 KB; KesLZ 0.32, LZ4 0.38 of the plain size):
//     decode KesLZ over LZ4 0.66-0.67 in three runs (0.38-0.48 before the decoder ran its
//     unchecked items up to the end of a page); encode 0.85-0.87
//   job report, plate picture page (1.26 MB, mostly white pixels): decode 1.0-1.2x LZ4
//   earlier figures, quiet machine (CPU time, MB/s, size ratio):
//   compress    dxf: KesLZ 690, LZ4 680, zlib-1 165 (ratios 0.195, 0.211, 0.165)
//               report-like pages: KesLZ 1470, LZ4 1670, zlib-1 285 (0.168, 0.183, 0.136)
//   decompress  (medians of 7) dxf: KesLZ 2670 (307 us), LZ4 7700 (107 us), zlib-1 490;
//               report-like pages: KesLZ 5160, LZ4 7300, zlib-1 1070
// KesLZ compresses at LZ4's speed. It decodes the job report's pages at two thirds of LZ4's speed
// and DXF text at 0.35x (the position table bounds it there), 5 times faster than zlib level 1.
// A page of some 20 KB used to spend nearly half its bytes in the checked items: the unchecked
// groups waited for room for 32 longest matches (8.8 KB) before the output's end. Each item
// there now checks its own copy's room, and only the rest of the group that comes too near the
// end goes to the checked items.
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

#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "platform/Graphics.h"
#include "platform/ReportDevice.h"
#include "report/KesGdiPages.h"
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

std::u16string U(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The job report's pages as the page store keeps them, recorded by the report engine the way the
// job report writes them: footer and title, the plate as the drawing view shows it (a plate of
// parts in rows), the material, time and weight tables and the part list of a job of 400 parts
// named as the shared drawings name them, over several pages. Each page is restored from the
// store, so the bytes are the recorded metafile the decoder gives back when a page is shown.
const std::vector<std::string>& job_report_pages() {
  static const std::vector<std::string> pages = [] {
    platform::SetPrinterProvider({[] { return false; }, nullptr});
    platform::TBitmap plate(760, 420);
    platform::TCanvas& c = *plate.Canvas;
    c.Brush.Color = platform::clWhite;
    c.FillRect({0, 0, 760, 420});
    c.Pen.Color = 0x0000FF;
    std::mt19937 rng(7);
    for (int row = 0; row < 6; ++row) {
      for (int col = 0; col < 12; ++col) {
        const int x = 12 + col * 62, y = 12 + row * 68, w = 40 + static_cast<int>(rng() % 16);
        c.Rectangle(x, y, x + w, y + 50);
        c.Ellipse(x + 10, y + 15, x + 26, y + 31);
      }
    }
    kes::TGDIPages r;
    r.BeginDoc();
    r.SaveLayout();
    r.Font.Style = platform::fsItalic;
    r.SetTextAlign(kes::taRight);
    r.AddTextToFooterAt(u"Kestrane", r.RightMarginPos());
    r.DrawTitle(u"PLATE-0412.CNC", true, 0, {}, {});
    r.RestoreSavedLayout();
    r.AddTextToFooter(u"13.12.2026 19:48:32");
    r.NewHalfLine();
    r.DrawBMP(&plate, 1, r.RightMarginPos() - r.LeftMargin(), {});
    r.NewLine();
    r.NewLine();
    const auto table = [&](const std::vector<int>& widths, const std::vector<std::string>& headers,
                           const std::vector<std::vector<std::string>>& rows) {
      r.AddColumns(widths, kes::caLeft);
      std::vector<std::u16string> h;
      for (const std::string& s : headers) h.push_back(U(s));
      r.AddColumnHeaders(h, true, true, 0, 0);
      for (const auto& row : rows) {
        std::vector<std::u16string> cells;
        for (const std::string& s : row) cells.push_back(U(s));
        r.DrawTextAcrossCols(cells, kes::clNone);
      }
    };
    const std::vector<int> four = {20, 20, 20, 20};
    table(four, {"Material", "Thickness", "Platesize", "Process"}, {{"Steel", "10 mm", "3000*1500 mm", "Plasma"}});
    r.NewHalfLine();
    table(four, {"Nr of Cuts", "Cut Time", "Mark Time", "Total Time"}, {{"812", "41.3 min", "2.6 min", "52.0 min"}});
    r.NewHalfLine();
    table(four, {"Wight Brutto", "Wight Netto", "", ""}, {{"278.4 kg", "231.9 kg", "", ""}});
    r.NewLine();
    r.NewLine();
    const char* stems[] = {"flange", "bracket", "gusset", "baseplate", "rib", "cover", "lug", "washer"};
    std::vector<std::vector<std::string>> parts;
    for (int i = 0; i < 400; ++i) {
      const std::string qty = std::to_string(1 + rng() % 24);
      parts.push_back({std::string(stems[rng() % 8]) + "-" + std::to_string(100 + i) + ".dxf", qty,
                       std::to_string(rng() % 2 ? std::stoi(qty) : 0), "", ""});
    }
    table({20, 5, 5, 10, 10}, {"Part", "Qty", "Used", "", ""}, parts);
    r.NewLine();
    r.EndDoc();
    std::vector<std::string> out;
    for (int p = 0; p < r.PageCount(); ++p) {
      kes::RawByteString bytes = r.PageContent(p).MetaFileCompressed;
      kes::CompressKesLZ(bytes, false);
      out.emplace_back(bytes.begin(), bytes.end());
    }
    return out;
  }();
  return pages;
}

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

// The job report's pages of one kind: 0 the pages of the part list (tables of text records), 1 the
// first page, which holds the plate picture (its pixels recorded as they are, mostly white).
std::vector<std::string> pages_of(int kind) {
  const std::vector<std::string>& all = job_report_pages();
  if (kind == 1) return {all.front()};
  return std::vector<std::string>(all.begin() + 1, all.end());
}

// The job report's pages one block each, as the page store compresses and restores them:
// KesLZ against LZ4 on the same pages, MB/s of plain bytes.
template <class F>
void each_page(benchmark::State& state, F fn) {
  const std::vector<std::string> pages = pages_of(static_cast<int>(state.range(0)));
  std::size_t plain = 0;
  for (const std::string& p : pages) plain += p.size();
  std::size_t packed = 0;
  for (auto _ : state) {
    packed = 0;
    for (const std::string& p : pages) packed += fn(p);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(plain));
  state.counters["ratio"] = static_cast<double>(packed) / static_cast<double>(plain);
  state.counters["pages"] = static_cast<double>(pages.size());
  state.counters["KB_per_page"] = static_cast<double>(plain) / 1024.0 / static_cast<double>(pages.size());
  state.SetLabel(state.range(0) == 0 ? "part list pages" : "plate picture page");
}

void BM_KesLZCompressJobReport(benchmark::State& state) {
  std::vector<char> out(1 << 22);
  each_page(state, [&](const std::string& p) {
    return static_cast<std::size_t>(kes::KesLZcompress1(p.data(), static_cast<ptrdiff_t>(p.size()), out.data()));
  });
}

void BM_LZ4CompressJobReport(benchmark::State& state) {
  std::vector<char> out(1 << 22);
  each_page(state, [&](const std::string& p) {
    return static_cast<std::size_t>(LZ4_compress_default(p.data(), out.data(), static_cast<int>(p.size()),
                                                         static_cast<int>(out.size())));
  });
}

void BM_KesLZDecompressJobReport(benchmark::State& state) {
  const std::vector<std::string> pages = pages_of(static_cast<int>(state.range(0)));
  std::vector<std::vector<char>> blocks;
  for (const std::string& p : pages) {
    std::vector<char> b(static_cast<size_t>(kes::KesLZcompressdestlen(static_cast<ptrdiff_t>(p.size()))));
    b.resize(static_cast<size_t>(kes::KesLZcompress1(p.data(), static_cast<ptrdiff_t>(p.size()), b.data())));
    blocks.push_back(std::move(b));
  }
  std::vector<char> out(1 << 22);
  std::size_t k = 0;
  each_page(state, [&](const std::string& p) {
    const std::vector<char>& b = blocks[k++ % blocks.size()];
    benchmark::DoNotOptimize(kes::KesLZdecompress1(b.data(), static_cast<ptrdiff_t>(b.size()), out.data()));
    (void)p;
    return b.size();
  });
}

void BM_LZ4DecompressJobReport(benchmark::State& state) {
  const std::vector<std::string> pages = pages_of(static_cast<int>(state.range(0)));
  std::vector<std::vector<char>> blocks;
  for (const std::string& p : pages) {
    std::vector<char> b(static_cast<size_t>(LZ4_compressBound(static_cast<int>(p.size()))));
    b.resize(static_cast<size_t>(
        LZ4_compress_default(p.data(), b.data(), static_cast<int>(p.size()), static_cast<int>(b.size()))));
    blocks.push_back(std::move(b));
  }
  std::vector<char> out(1 << 22);
  std::size_t k = 0;
  each_page(state, [&](const std::string& p) {
    const std::vector<char>& b = blocks[k++ % blocks.size()];
    benchmark::DoNotOptimize(
        LZ4_decompress_safe(b.data(), out.data(), static_cast<int>(b.size()), static_cast<int>(p.size())));
    return b.size();
  });
}

// KesLZ's speed over LZ4's on the part list pages, both timed back to back (the better of three
// alternating measures of each): decoding and encoding every page once.
void BM_KesLZOverLZ4JobReport(benchmark::State& state) {
  const std::vector<std::string> pages = pages_of(0);
  std::vector<std::vector<char>> kesblocks, lz4blocks;
  for (const std::string& p : pages) {
    std::vector<char> b(static_cast<size_t>(kes::KesLZcompressdestlen(static_cast<ptrdiff_t>(p.size()))));
    b.resize(static_cast<size_t>(kes::KesLZcompress1(p.data(), static_cast<ptrdiff_t>(p.size()), b.data())));
    kesblocks.push_back(std::move(b));
    std::vector<char> l(static_cast<size_t>(LZ4_compressBound(static_cast<int>(p.size()))));
    l.resize(static_cast<size_t>(
        LZ4_compress_default(p.data(), l.data(), static_cast<int>(p.size()), static_cast<int>(l.size()))));
    lz4blocks.push_back(std::move(l));
  }
  std::vector<char> out(1 << 22);
  double decode = 0, encode = 0;
  for (auto _ : state) {
    decode = benchratio::ratio(
        [&] {
          for (const auto& b : kesblocks)
            benchmark::DoNotOptimize(kes::KesLZdecompress1(b.data(), static_cast<ptrdiff_t>(b.size()), out.data()));
        },
        [&] {
          for (std::size_t k = 0; k < lz4blocks.size(); ++k)
            benchmark::DoNotOptimize(LZ4_decompress_safe(lz4blocks[k].data(), out.data(),
                                                         static_cast<int>(lz4blocks[k].size()),
                                                         static_cast<int>(pages[k].size())));
        });
    encode = benchratio::ratio(
        [&] {
          for (const std::string& p : pages)
            benchmark::DoNotOptimize(kes::KesLZcompress1(p.data(), static_cast<ptrdiff_t>(p.size()), out.data()));
        },
        [&] {
          for (const std::string& p : pages)
            benchmark::DoNotOptimize(LZ4_compress_default(p.data(), out.data(), static_cast<int>(p.size()),
                                                          static_cast<int>(out.size())));
        });
  }
  state.counters["decode_vs_lz4"] = decode;
  state.counters["encode_vs_lz4"] = encode;
}

}  // namespace

BENCHMARK(BM_KesLZOverLZ4JobReport)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KesLZCompressJobReport)->Arg(0)->Arg(1);
BENCHMARK(BM_LZ4CompressJobReport)->Arg(0)->Arg(1);
BENCHMARK(BM_KesLZDecompressJobReport)->Arg(0)->Arg(1);
BENCHMARK(BM_LZ4DecompressJobReport)->Arg(0)->Arg(1);
BENCHMARK(BM_KesLZCompress)->Arg(0)->Arg(1);
BENCHMARK(BM_LZ4Compress)->Arg(0)->Arg(1);
BENCHMARK(BM_Zlib1Compress)->Arg(0)->Arg(1);
BENCHMARK(BM_KesLZDecompress)->Arg(0)->Arg(1);
BENCHMARK(BM_LZ4Decompress)->Arg(0)->Arg(1);
BENCHMARK(BM_Zlib1Decompress)->Arg(0)->Arg(1);
int main(int argc, char** argv) {
  // The report engine records pages through Qt's fonts.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  for (const std::string& p : job_report_pages()) std::fprintf(stderr, "job report page: %zu bytes\n", p.size());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
