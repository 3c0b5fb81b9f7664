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

// One data-buffer piece of five values as the host posts it through the ports: reservation, post, seal, the
// mailbox pass inside the sealing write and the flag read back. The firmware updater sends 32768 of them for
// a full DSP image, so this bounds its loading time.
void BM_DataBufferPiece(benchmark::State& state) {
  auto card = ro730::card::MakeCard(ro730::card::CardConfig{});
  auto word = [&](int address, int value) {
    card->PortWrite16(0, 8, static_cast<std::uint16_t>(address / 256));
    if (value >= 0) card->PortWrite16(1, static_cast<std::uint32_t>(address % 256), static_cast<std::uint16_t>(value));
    return card->PortRead16(1, static_cast<std::uint32_t>(address % 256));
  };
  std::uint32_t appended = 0;
  for (auto _ : state) {
    if (appended == 0) {
      // (Re)creates the DSP image buffer, sealed with flag 1 (no seal check), outside the timing.
      state.PauseTiming();
      const int slot = word(770, -1);
      const std::uint16_t init[4] = {2, 0, 0, 0x000A};
      word(32 * slot, 0x10C1);
      for (int i = 0; i < 4; ++i) word(32 * slot + 2 + 2 * i, init[i]);
      word(32 * slot + 30, 1);
      state.ResumeTiming();
    }
    const int slot = word(770, -1);
    word(32 * slot + 30, 0x8002);
    word(32 * slot, 0x10C2);
    const std::uint16_t head[4] = {2, 0, 20, 0};
    for (int i = 0; i < 4; ++i) word(32 * slot + 2 + 2 * i, head[i]);
    for (int i = 4; i < 14; ++i) word(32 * slot + 2 + 2 * i, 0x1234 + i);
    word(32 * slot + 30, 1);
    benchmark::DoNotOptimize(word(32 * slot + 30, -1));
    appended += 20;
    if (appended + 20 > 0xA0000) appended = 0;
  }
}
BENCHMARK(BM_DataBufferPiece);

}  // namespace

BENCHMARK_MAIN();
