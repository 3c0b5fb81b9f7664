// CPU cost of simulated cards stepping in real time: eight cards of six axes, each with its runner thread,
// over a wall interval. The counter cpu_percent is the process CPU time as a share of one core.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/card/dsp.h"
#include "platform/card/pci_card.h"

namespace {

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

void BM_EightCardsRealTime(benchmark::State& state) {
  std::vector<std::unique_ptr<ro730::card::PciCard>> cards;
  for (int k = 0; k < 8; ++k) {
    ro730::card::CardConfig config;
    config.switch_number = k;
    config.bar0_base = 0xE000 + 0x200 * static_cast<std::uint32_t>(k);
    config.runner_wake_ns = state.range(0) * 1'000'000;
    cards.push_back(ro730::card::MakeCard(config));
  }
  for (auto& card : cards) card->StartRunner();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    const double c0 = ProcessCpuSeconds();
    const auto w0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    cpu += ProcessCpuSeconds() - c0;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
  }
  for (auto& card : cards) card->StopRunner();
  state.counters["cpu_percent"] = 100.0 * cpu / wall;
}
BENCHMARK(BM_EightCardsRealTime)->Arg(1)->Arg(2)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

// One DSP period of an idle six-axis card.
void BM_DspStep(benchmark::State& state) {
  ro730::card::Dsp dsp{ro730::card::CardConfig{}};
  for (auto _ : state) dsp.Step();
}
BENCHMARK(BM_DspStep);

}  // namespace

BENCHMARK_MAIN();
