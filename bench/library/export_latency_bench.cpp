// Round-trip latency of the library's exports on the default machine (one simulated card, switch 0, the
// real driver module, real time), each beside the direct cost of the same work:
//   - a getter export (ro730_get_position) against the bare device request it sends, and against reading
//     the value straight out of the card's DPRAM through the card's test interface;
//   - posted setters with their wait: one request (ro730_set_position), and three requests with the finish
//     notice (ro730_set_inp: logic, enable, notice) against the same requests sent bare.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <memory>

#include "library/card_table.h"
#include "library/frame.h"
#include "platform/card/card_test_interface.h"
#include "platform/card/dpram.h"
#include "platform/card/pci_card.h"
#include "platform/machine/card_models.h"
#include "platform/machine/machine.h"
#include "platform/os/device_io.h"
#include "platform/os/process.h"
#include "ro730.h"

namespace {

using namespace ro730;

std::shared_ptr<card::PciCard> g_card;

bool BootAndOpen() {
  os::ShutDownMachine();
  library::ClearCardTable();
  unsetenv("RO730_MACHINE");
  machine::InstallMachine();
  machine::SetCardFactory([](const machine::CardDescription& description) {
    std::shared_ptr<kernel::PortDevice> device = machine::MakeSimulatedCard(description);
    g_card = std::dynamic_pointer_cast<card::PciCard>(device);
    // The machine does not start the DSP itself; it runs in real time.
    if (g_card != nullptr) g_card->StartRunner();
    return device;
  });
  std::uint16_t count = 0;
  return ro730_scan(&count, nullptr) == SUCCESS_NO_ERROR && ro730_open(0) == SUCCESS_NO_ERROR;
}

constexpr std::uint16_t kAxis = 0x02;

void BM_GetPositionExport(benchmark::State& state) {
  std::int32_t position = 0;
  for (auto _ : state) {
    if (ro730_get_position(0, kAxis, &position) != SUCCESS_NO_ERROR) state.SkipWithError("export failed");
    benchmark::DoNotOptimize(position);
  }
}
BENCHMARK(BM_GetPositionExport);

void BM_GetPositionBareRequest(benchmark::State& state) {
  const os::Handle handle = library::HandleOf(0);
  for (auto _ : state) {
    RequestBlock block{};
    block.params[0] = kAxis;
    std::uint32_t returned = 0;
    if (!os::DeviceIoControl(handle, RO730_IOCTL_GET_POSITION, &block, sizeof block, &block, sizeof block,
                             &returned)) {
      state.SkipWithError("request failed");
    }
    benchmark::DoNotOptimize(block);
  }
}
BENCHMARK(BM_GetPositionBareRequest);

void BM_GetPositionFromCardMemory(benchmark::State& state) {
  card::CardTestInterface test(*g_card);
  for (auto _ : state) benchmark::DoNotOptimize(test.ReadF32(card::addr::AxisDword(1, 22)));
}
BENCHMARK(BM_GetPositionFromCardMemory);

void BM_SetPositionExport(benchmark::State& state) {
  std::int32_t i = 0;
  for (auto _ : state) {
    if (ro730_set_position(0, kAxis, ++i & 0xFFFF) != SUCCESS_NO_ERROR) state.SkipWithError("export failed");
  }
}
BENCHMARK(BM_SetPositionExport);

void BM_SetInputWithFinishExport(benchmark::State& state) {
  for (auto _ : state) {
    if (ro730_set_inp(0, kAxis, 1, 0) != SUCCESS_NO_ERROR) state.SkipWithError("export failed");
  }
}
BENCHMARK(BM_SetInputWithFinishExport);

// The three requests of ro730_set_inp, each with one completion poll, and the finish notice, sent bare.
void BM_SetInputWithFinishBareRequests(benchmark::State& state) {
  const os::Handle handle = library::HandleOf(0);
  auto send = [handle](std::uint32_t code, RequestBlock& block) {
    std::uint32_t returned = 0;
    return os::DeviceIoControl(handle, code, &block, sizeof block, &block, sizeof block, &returned);
  };
  auto postAndPoll = [&](std::uint32_t code, std::uint16_t signal, std::uint16_t value) {
    RequestBlock block{};
    block.params[0] = kAxis;
    block.params[1] = signal;
    block.params[2] = value;
    if (!send(code, block) || block.result != RO730KE_Success) return false;
    const PostedAnswer posted = ReadPostedAnswer(block);
    RequestBlock poll{};
    SetSelector(poll, static_cast<std::uint32_t>(posted.waitMode));
    PackInt(posted.value, poll, kDoneCheckValueParam);
    return send(RO730_IOCTL_DONE_CHECK, poll) && poll.result == RO730KE_CommandDone;
  };
  for (auto _ : state) {
    bool ok = postAndPoll(RO730_IOCTL_SET_INPUT_LOGIC, 5, 0) && postAndPoll(RO730_IOCTL_SET_INPUT_ENABLE, 5, 1);
    RequestBlock finish{};
    finish.params[kFinishMaskParam] = kAxis;
    finish.params[kFinishCommandParam] = 0x636;
    ok = ok && send(RO730_IOCTL_RTC_FINISH, finish);
    if (!ok) state.SkipWithError("request failed");
  }
}
BENCHMARK(BM_SetInputWithFinishBareRequests);

}  // namespace

int main(int argc, char** argv) {
  if (!BootAndOpen()) {
    std::fprintf(stderr, "the default machine's card 0 could not be opened\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ro730_close(0);
  os::ShutDownMachine();
  g_card.reset();
  return 0;
}
