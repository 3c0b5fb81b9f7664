// Sustained segment rate through the whole host side: the library queues a chain of line segments, starts it
// with the feeder (cycle count 0: the group collects while held), and the feeder hands every segment to the
// driver, which posts them two slots at a time into the simulated card. Measured: segments per second from
// the first queued move until the feeder has ended; beside it the rate at which the card's DSP consumes such
// segments (100 pulses at 60000 pulses/s, at the card's time scale).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

#include "library/conti_feeder.h"
#include "platform/card/card_test_interface.h"
#include "platform/card/pci_card.h"
#include "platform/machine/machine.h"
#include "ro730.h"
#include "tests/platform/machine/support/fast_card.h"

namespace ro730 {
namespace {

constexpr double kTimeScale = 50.0;

void Quiet(const char*) {}

bool WaitIdle(card::CardTestInterface& test) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < end) {
    if (test.ReadWord(900) == 0xFFFF && (test.ReadWord(782) & 1) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

void BM_LibraryFeederDriverChain(benchmark::State& state) {
  const int segments = static_cast<int>(state.range(0));
  machine::SetCardFactory(machine::testing::FastCardFactory(kTimeScale));
  machine::InstallMachine();
  machine::ShutDown();
  machine::Boot();
  std::uint16_t count = 0;
  if (ro730_scan(&count, nullptr) != SUCCESS_NO_ERROR || ro730_open(0) != SUCCESS_NO_ERROR) {
    state.SkipWithError("no card");
    return;
  }
  library::SetFeederConsole(Quiet);
  const std::shared_ptr<card::PciCard> booted = machine::testing::LastFastCard();
  if (booted == nullptr) {
    state.SkipWithError("no card");
    return;
  }
  card::CardTestInterface test(*booted);
  std::int64_t fed = 0;
  for (auto _ : state) {
    if (ro730_conti_interp_config(0, 1, 0x03, 0, 0) != SUCCESS_NO_ERROR) {
      state.SkipWithError("config");
      break;
    }
    for (int i = 0; i < segments; ++i) ro730_t_line2_move(0, 1, 2, 2000, 60000, 2000000, 2000000, 100, 0, 1);
    ro730_conti_interp_start_all(0, 2000, 0, 0);
    library::WaitFeedersEnded(0, std::chrono::seconds(60));
    fed += segments;
    state.PauseTiming();
    WaitIdle(test);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(fed);
  state.counters["dsp_segments_per_s"] = 60000.0 / 100.0 * kTimeScale;
  library::SetFeederConsole(nullptr);
  ro730_close(0);
}
BENCHMARK(BM_LibraryFeederDriverChain)->Arg(500)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ro730

BENCHMARK_MAIN();
