#include "platform/machine/card_models.h"

#include "platform/card/pci_card.h"

namespace ro730::machine {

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
  config.dsp_not_ready = description.HasFault("dsp_not_ready");
  config.alive_frozen = description.HasFault("alive_frozen");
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
