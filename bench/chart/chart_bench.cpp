// Throughput of the chart: adding points and drawing while the range scrolls. The goal is at least
// 100000 points per second plotted and shown (items_per_second of the scrolling case).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

#include <QApplication>

#include "platform/chart/chart.h"

namespace {

QApplication* App() {
  static QApplication* app = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "chart_bench";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return app;
}

void BM_PlotPoints(benchmark::State& state) {
  App();
  ro730::chart::Chart chart;
  chart.resize(600, 400);
  double t = 0;
  for (auto _ : state) {
    for (int e = 0; e < 4; ++e) chart.PlotXY(t, std::sin(t) * 1000 + e, e < chart.ElementCount() ? e : 0);
    t += 0.0025;
  }
  state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_PlotPoints);

// The profile window's pattern: four elements get a point each every tick, the X range scrolls, and
// the chart is drawn once per 25 points per element (a 10 ms tick at 400 points per second and
// element redrawing every 60 ms or so).
void BM_ScrollingPlotAndDraw(benchmark::State& state) {
  App();
  ro730::chart::Chart chart;
  chart.resize(600, 400);
  for (int e = 1; e < 4; ++e) chart.AddElement();
  const int history = static_cast<int>(state.range(0));
  double t = 0;
  for (int i = 0; i < history; ++i, t += 0.0025)
    for (int e = 0; e < 4; ++e) chart.PlotXY(t, std::sin(t) * 1000 + e, e);
  for (auto _ : state) {
    for (int k = 0; k < 25; ++k, t += 0.0025)
      for (int e = 0; e < 4; ++e) chart.PlotXY(t, std::sin(t) * 1000 + e, e);
    chart.SetRange(t - 5, t, -1500, 1500);
    QImage image = chart.Render();
    benchmark::DoNotOptimize(image.constBits());
  }
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_ScrollingPlotAndDraw)->Arg(1000)->Arg(100000)->Arg(1000000);

// Thousands of empty elements (the tuner adds two per tick while moving) must not slow drawing.
void BM_DrawManyEmptyElements(benchmark::State& state) {
  App();
  ro730::chart::Chart chart;
  chart.resize(600, 400);
  for (int e = 1; e < state.range(0); ++e) chart.AddElement();
  for (int i = 0; i < 2000; ++i) chart.PlotXY(i * 0.001, std::sin(i * 0.01), 0);
  chart.SetRange(0, 2, -1, 1);
  for (auto _ : state) {
    QImage image = chart.Render();
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_DrawManyEmptyElements)->Arg(1)->Arg(1000)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
