// A card factory for tests and benchmarks that watch a running card through every layer: MakeFastCard()
// makes a simulated card with the description's switch number and DSP version (the rest of the card's
// default configuration), starts its DSP in real time `timeScale` times faster, and keeps it;
// FastCardFactory() is that factory for the machine. LastFastCard() is the card made last (nullptr before
// any). All may be called from any thread.
#pragma once

#include <memory>
#include <mutex>

#include "platform/card/pci_card.h"
#include "platform/kernel/hardware.h"
#include "platform/machine/machine.h"

namespace ro730::machine::testing {

namespace fast_card_internal {
inline std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}
inline std::shared_ptr<card::PciCard>& Last() {
  static std::shared_ptr<card::PciCard> last;
  return last;
}
}  // namespace fast_card_internal

inline std::shared_ptr<kernel::PortDevice> MakeFastCard(const CardDescription& description, double timeScale = 4.0) {
  card::CardConfig config;
  config.switch_number = description.switch_number;
  config.dsp_version = description.dsp_version;
  config.time_scale = timeScale;
  auto device = std::make_shared<card::PciCard>(config);
  device->StartRunner();
  std::lock_guard<std::mutex> lock(fast_card_internal::Lock());
  fast_card_internal::Last() = device;
  return device;
}

inline CardFactory FastCardFactory(double timeScale = 4.0) {
  return [timeScale](const CardDescription& description) { return MakeFastCard(description, timeScale); };
}

inline std::shared_ptr<card::PciCard> LastFastCard() {
  std::lock_guard<std::mutex> lock(fast_card_internal::Lock());
  return fast_card_internal::Last();
}

}  // namespace ro730::machine::testing
