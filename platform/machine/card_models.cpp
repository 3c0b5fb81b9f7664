/*
 * Turns one card's parsed description into the configuration of the simulated card, and builds a
 * running card from it. Typed fields are copied across, timing and size settings come from the raw
 * key map with a range check, and fault names switch single settings on or override them. The path
 * of the flash file is put together from a state folder and the switch number. Nothing is
 * remembered between calls: apart from the environment lookup, the result depends on the
 * description and on the defaults that CardConfig starts with.
 */
#include "platform/machine/card_models.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/card/pci_card.h"

namespace ro730::machine {
namespace {

// An integer setting from a raw key of the card's section; the fallback when absent or not a number in
// [low, high] (then a line on stderr says so).
long long RawInteger(const CardDescription& description, const char* key, long long low, long long high,
                     long long fallback) {
  const std::optional<std::string> text = description.Raw(key);
  if (!text) return fallback;
  char* end = nullptr;
  // strtoll reports an overflow through errno but does not reset it on success, so an older error
  // has to be wiped first.
  errno = 0;
  // Base 0 takes hexadecimal and octal as well: 0x10 reads as 16 and 010 as 8.
  const long long value = std::strtoll(text->c_str(), &end, 0);
  // Text without digits and text with anything after the number both fail: "20ms" stops at the 'm'
  // and the fallback is used.
  if (end == text->c_str() || *end != '\0' || errno != 0 || value < low || value > high) {
    std::fprintf(stderr, "ro730 machine: card %d: %s = %s is not a number of %lld..%lld; %lld is used\n",
                 description.bus_position, key, text->c_str(), low, high, fallback);
    return fallback;
  }
  return value;
}

constexpr long long kMs = 1'000'000;

// Packs module numbers into one byte, with bit 0 standing for `first`: {8, 10} with first = 8
// gives 0x05. Numbers outside the eight are left out, which also keeps the shift in range.
std::uint8_t ModuleMask(const std::vector<int>& modules, int first) {
  unsigned mask = 0;
  for (int m : modules) {
    if (m >= first && m < first + 8) mask |= 1u << (m - first);
  }
  return static_cast<std::uint8_t>(mask);
}

}  // namespace

std::string StateFolder(const CardDescription& description) {
  // An empty state_folder counts as not set, so the environment is asked next.
  if (std::optional<std::string> folder = description.Raw("state_folder"); folder && !folder->empty()) return *folder;
  const char* env = std::getenv("RO730_STATE_DIR");
  return env ? std::string(env) : std::string();
}

std::string FlashFilePath(const CardDescription& description) {
  std::string folder = StateFolder(description);
  // No folder means no flash file. Otherwise trailing slashes are cut first, so "/tmp/x//" with
  // switch 3 gives "/tmp/x/flash-3.bin".
  if (folder.empty()) return {};
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder + "/flash-" + std::to_string(description.switch_number) + ".bin";
}

card::CardConfig CardConfigFromDescription(const CardDescription& description) {
  card::CardConfig config;
  config.switch_number = description.switch_number;
  config.pcb_major = description.pcb.major;
  config.pcb_minor = description.pcb.minor;
  config.pld_major = description.pld.major;
  config.pld_minor = description.pld.minor;
  config.dsp_version = description.dsp_version;
  config.fpga_version = description.fpga_version;
  config.interrupt_line = description.interrupt_line;
  config.time_scale = description.time_scale;
  config.mailbox_service = description.mailbox_service == MailboxService::kPerPeriod ? card::MailboxService::kPerPeriod
                                                                                     : card::MailboxService::kInWrite;
  for (int a = 0; a < kAxesPerCard; ++a) {
    const AxisDescription& axis = description.axes[static_cast<std::size_t>(a)];
    card::AxisConfig& out = config.axes[static_cast<std::size_t>(a)];
    out.home_position = axis.home_position;
    out.plus_limit_position = axis.limit_plus;
    out.minus_limit_position = axis.limit_minus;
    out.initial_position = axis.initial_position;
    out.plant_time_constant_ticks = axis.plant_time_constant;
    if (description.HasFault("zero_max_speed")) out.max_speed = 0.0f;
  }
  config.flash_path = FlashFilePath(description);
  // The default is passed in as whole milliseconds and scaled back by kMs, so an absent key and a
  // given one take the same path.
  config.dsp_program_ns = RawInteger(description, "dsp_flash_ms", 0, 600000, config.dsp_program_ns / kMs) * kMs;
  config.fpga_program_ns = RawInteger(description, "fpga_flash_ms", 0, 600000, config.fpga_program_ns / kMs) * kMs;
  // A setting of -1 becomes -1,000,000 ns, which is still negative like the -1 that never_ready
  // stores below.
  config.boot_time_ns = RawInteger(description, "boot_ms", -1, 600000, config.boot_time_ns / kMs) * kMs;
  config.mailbox_latency_ns =
      RawInteger(description, "mailbox_latency_ms", 0, 600000, config.mailbox_latency_ns / kMs) * kMs;
  config.watchdog_ns = RawInteger(description, "watchdog_ms", 0, 3600000, config.watchdog_ns / kMs) * kMs;
  config.period_counter_start =
      static_cast<std::uint16_t>(RawInteger(description, "period_counter_start", 0, 0xFFFF, 0));
  config.path_capacity = static_cast<std::size_t>(
      RawInteger(description, "path_buffer_size", 1, 1 << 20, static_cast<long long>(config.path_capacity)));
  config.flash_failure = description.HasFault("flash_failure");
  config.input_modules = ModuleMask(description.input_modules, 8);
  config.output_modules = ModuleMask(description.output_modules, 0);
  config.dsp_not_ready = description.HasFault("dsp_not_ready");
  config.alive_frozen = description.HasFault("alive_frozen");
  // Comes after boot_ms has been read, so the fault wins over a configured boot time.
  if (description.HasFault("never_ready")) config.boot_time_ns = -1;
  return config;
}

std::shared_ptr<kernel::PortDevice> MakeSimulatedCard(const CardDescription& description) {
  // A card on the machine runs by itself: its DSP is stepped in real time (or by the virtual clock in force).
  std::unique_ptr<card::PciCard> made = card::MakeCard(CardConfigFromDescription(description));
  made->StartRunner();
  return made;
}

}  // namespace ro730::machine
