#include "platform/machine/card_models.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/card/pci_card.h"

namespace ro730::machine {
namespace {

// A programming time in milliseconds from a raw key; the default when absent or not a number 0..600000.
std::int64_t ProgramTimeNs(const CardDescription& description, const char* key, std::int64_t fallback) {
  const std::optional<std::string> text = description.Raw(key);
  if (!text) return fallback;
  char* end = nullptr;
  const long ms = std::strtol(text->c_str(), &end, 10);
  if (end == text->c_str() || *end != '\0' || ms < 0 || ms > 600000) {
    std::fprintf(stderr, "ro730 machine: card %d: %s = %s is not a time of 0..600000 ms; %lld ms is used\n",
                 description.bus_position, key, text->c_str(), static_cast<long long>(fallback / 1000000));
    return fallback;
  }
  return static_cast<std::int64_t>(ms) * 1000000;
}

std::uint8_t ModuleMask(const std::vector<int>& modules, int first) {
  unsigned mask = 0;
  for (int m : modules) {
    if (m >= first && m < first + 8) mask |= 1u << (m - first);
  }
  return static_cast<std::uint8_t>(mask);
}

}  // namespace

std::string StateFolder(const CardDescription& description) {
  if (std::optional<std::string> folder = description.Raw("state_folder"); folder && !folder->empty()) return *folder;
  const char* env = std::getenv("RO730_STATE_DIR");
  return env ? std::string(env) : std::string();
}

std::string FlashFilePath(const CardDescription& description) {
  std::string folder = StateFolder(description);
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
  config.mailbox_service = description.mailbox_service == MailboxService::kPerPeriod
                               ? card::MailboxService::kPerPeriod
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
  config.dsp_program_ns = ProgramTimeNs(description, "dsp_flash_ms", config.dsp_program_ns);
  config.fpga_program_ns = ProgramTimeNs(description, "fpga_flash_ms", config.fpga_program_ns);
  config.flash_failure = description.HasFault("flash_failure");
  config.input_modules = ModuleMask(description.input_modules, 8);
  config.output_modules = ModuleMask(description.output_modules, 0);
  config.dsp_not_ready = description.HasFault("dsp_not_ready");
  config.alive_frozen = description.HasFault("alive_frozen");
  if (description.HasFault("never_ready")) config.boot_time_ns = -1;
  return config;
}

std::shared_ptr<kernel::PortDevice> MakeSimulatedCard(const CardDescription& description) {
  return card::MakeCard(CardConfigFromDescription(description));
}

}  // namespace ro730::machine
