// Sustained segment rate of the driver's queue: queueing moves, starting the chain and feeding it two slots
// at a time through the dispatcher on the simulated card (mailbox served in the sealing write), against the
// rate at which the DSP consumes such segments (each one 100 pulses at 60000 pulses/s).
#include <benchmark/benchmark.h>

#include <array>
#include <bit>
#include <cstring>

#include "sources/driver/axis_checks.h"
#include "sources/driver/dispatch_table.h"
#include "tests/sources/driver/support/sim_card_core.h"

namespace ro730::driver {
namespace {

std::uint16_t Send(CardContext& core, std::uint16_t function, const std::array<std::uint16_t, 31>& params) {
  std::uint8_t block[kRequestBlockBytes] = {};
  for (int k = 0; k < 31; ++k) {
    block[6 + 2 * k] = static_cast<std::uint8_t>(params[k]);
    block[7 + 2 * k] = static_cast<std::uint8_t>(params[k] >> 8);
  }
  RunRequest(core, nullptr, RequestCode(function), block);
  return ReadResult(block);
}

void Put(std::array<std::uint16_t, 31>& p, int k, float f) {
  const auto bits = std::bit_cast<std::uint32_t>(f);
  p[k] = static_cast<std::uint16_t>(bits);
  p[k + 1] = static_cast<std::uint16_t>(bits >> 16);
}

void BM_QueueStartAndFeed(benchmark::State& state) {
  const int segments = static_cast<int>(state.range(0));
  testing::SimCardCore on;
  card::CardTestInterface& test = on.test;
  CardContext& core = on.core;
  RefreshGroupTable(core);
  std::array<std::uint16_t, 31> move{};
  move[0] = 0x01;
  move[1] = 0x6565;
  Put(move, 2, 1000);
  Put(move, 4, 60000);
  Put(move, 6, 1000);
  Put(move, 8, 2000000);
  Put(move, 10, 2000000);
  Put(move, 12, 100);
  for (int a = 0; a < 6; ++a) move[24 + a] = a == 0 ? 1 : 0xFF;
  move[30] = 1;
  std::array<std::uint16_t, 31> axis{};
  axis[0] = 0x01;
  std::array<std::uint16_t, 31> start{};
  Put(start, 1, 1000);
  const std::array<std::uint16_t, 31> none{};
  std::int64_t fed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    test.WriteWord(782, 0);
    Send(core, 0x663, axis);
    test.Step(1);
    state.ResumeTiming();
    Send(core, 0x660, axis);
    for (int i = 0; i < segments; ++i) Send(core, 0x616, move);
    Send(core, 0x661, start);
    while (Send(core, 0x662, none) == word::kSuccess) {
    }
    fed += segments;
    state.PauseTiming();
    Send(core, 0x663, axis);
    test.Step(segments * 3);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(fed);
  state.counters["dsp_segments_per_s"] = 60000.0 / 100.0;
}
BENCHMARK(BM_QueueStartAndFeed)->Arg(100)->Arg(1000);

}  // namespace
}  // namespace ro730::driver
BENCHMARK_MAIN();
