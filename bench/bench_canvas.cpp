// Canvas speed on a full-view repaint: lines, arcs and flood fills on a 1920 x 1080 picture.
//
// Workload: the shapes of a busy job view (4000 thin lines, 1500 arcs of radius 20-600 pixels,
// 200 wide lines, one flood fill of a part covering a third of the view), generated from a
// fixed seed. Baseline in the same run: QPainter drawing the same lines and arcs aliased,
// which is what the canvas would cost if it simply handed everything to Qt.
// Build: RelWithDebInfo (-O2 -g), g++ 12; run with QT_QPA_PLATFORM=offscreen. Figures in the
// report of the change that introduced this file.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <random>

#include "platform/Graphics.h"

using namespace platform;

namespace {

struct Shape {
  int x1, y1, x2, y2;
};

struct Scene {
  std::vector<Shape> lines, arcs, wide;
  Scene() {
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> x(0, 1919), y(0, 1079), len(-200, 200), r(20, 600);
    for (int i = 0; i < 4000; ++i) {
      const int a = x(rng), b = y(rng);
      lines.push_back({a, b, a + len(rng), b + len(rng)});
    }
    for (int i = 0; i < 1500; ++i) {
      const int cx = x(rng), cy = y(rng), rr = r(rng);
      arcs.push_back({cx - rr, cy - rr, cx + rr, cy + rr});
    }
    for (int i = 0; i < 200; ++i) {
      const int a = x(rng), b = y(rng);
      wide.push_back({a, b, a + len(rng), b + len(rng)});
    }
  }
};

const Scene& TheScene() {
  static Scene scene;
  return scene;
}

void BM_CanvasLines(benchmark::State& state) {
  const Scene& s = TheScene();
  TBitmap bmp(1920, 1080);
  TCanvas& cv = *bmp.Canvas;
  cv.Pen.Mode = static_cast<TPenMode>(state.range(0));
  for (auto _ : state) {
    for (const Shape& l : s.lines) {
      cv.MoveTo(l.x1, l.y1);
      cv.LineTo(l.x2, l.y2);
    }
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(s.lines.size()));
}
BENCHMARK(BM_CanvasLines)->Arg(pmCopy)->Arg(pmNotXor);

void BM_QPainterLinesBaseline(benchmark::State& state) {
  const Scene& s = TheScene();
  QImage img(1920, 1080, QImage::Format_RGB32);
  img.fill(Qt::white);
  for (auto _ : state) {
    QPainter p(&img);
    p.setPen(Qt::black);
    for (const Shape& l : s.lines) p.drawLine(l.x1, l.y1, l.x2, l.y2);
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(s.lines.size()));
}
BENCHMARK(BM_QPainterLinesBaseline);

void BM_CanvasArcs(benchmark::State& state) {
  const Scene& s = TheScene();
  TBitmap bmp(1920, 1080);
  TCanvas& cv = *bmp.Canvas;
  for (auto _ : state) {
    for (const Shape& a : s.arcs) {
      const int cx = (a.x1 + a.x2) / 2, cy = (a.y1 + a.y2) / 2;
      cv.Arc(a.x1, a.y1, a.x2, a.y2, a.x2, cy, cx, a.y1);  // a quarter
    }
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(s.arcs.size()));
}
BENCHMARK(BM_CanvasArcs);

void BM_QPainterArcsBaseline(benchmark::State& state) {
  const Scene& s = TheScene();
  QImage img(1920, 1080, QImage::Format_RGB32);
  img.fill(Qt::white);
  for (auto _ : state) {
    QPainter p(&img);
    p.setPen(Qt::black);
    for (const Shape& a : s.arcs) p.drawArc(QRect(a.x1, a.y1, a.x2 - a.x1, a.y2 - a.y1), 0, 90 * 16);
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(s.arcs.size()));
}
BENCHMARK(BM_QPainterArcsBaseline);

void BM_CanvasWideLines(benchmark::State& state) {
  const Scene& s = TheScene();
  TBitmap bmp(1920, 1080);
  TCanvas& cv = *bmp.Canvas;
  cv.Pen.Width = 3;
  cv.Pen.Mode = static_cast<TPenMode>(state.range(0));
  for (auto _ : state) {
    for (const Shape& l : s.wide) {
      cv.MoveTo(l.x1, l.y1);
      cv.LineTo(l.x2, l.y2);
    }
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(s.wide.size()));
}
BENCHMARK(BM_CanvasWideLines)->Arg(pmCopy)->Arg(pmNotXor);

void BM_CanvasFloodFill(benchmark::State& state) {
  TBitmap bmp(1920, 1080);
  TCanvas& cv = *bmp.Canvas;
  for (auto _ : state) {
    state.PauseTiming();
    cv.Brush.Color = clWhite;
    cv.Pen.Color = clBlack;
    cv.Pen.Width = 3;
    cv.Rectangle(0, 0, 1920, 1080);
    cv.Ellipse(300, 100, 1500, 1000);
    cv.Brush.Color = clSilver;
    state.ResumeTiming();
    cv.FloodFill(900, 550, clBlack, fsBorder);
  }
}
BENCHMARK(BM_CanvasFloodFill);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
