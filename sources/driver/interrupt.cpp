// The card's interrupt: the service routine claims it, copies the DSP's cause and detail words, acknowledges
// both sources and queues the DPC; the DPC records the DSP's report or answers its NOP request.
#include <mutex>

#include "platform/kernel/objects.h"
#include "sources/driver/conti_queue.h"
#include "sources/driver/device_extension.h"

namespace ro730::driver {
namespace {

constexpr std::uint16_t kNopRequestCode = 0xF82D;

}  // namespace

bool InterruptService(kernel::InterruptObject*, void* context) {
  auto* ext = static_cast<DeviceExtension*>(context);
  Dpram& dpram = ext->card.dpram;
  if ((dpram.ReadRegister(reg::kInterruptEnable) & 0xFF) == 0) return false;
  const std::uint16_t status = dpram.ReadRegister(reg::kInterruptStatus) & 0x81;
  if (status == 0) return false;
  std::int16_t cause = 0;
  if (status & 0x01) {
    const std::uint16_t page = dpram.ReadRegister(reg::kPage);
    cause = static_cast<std::int16_t>(dpram.ReadWord(addr::kInterruptCause));
    for (int i = 0; i < 6; ++i) ext->card.interrupt_details[i] = dpram.ReadWord(addr::kInterruptDetail + 2 * i, false);
    dpram.WriteWord(addr::kInterruptCause, 0, false);
    dpram.WriteRegister(reg::kPage, page);
  }
  // The line is level-triggered: the second source is acknowledged here, or it would stay asserted until the
  // DPC runs and the service routine would be entered again and again.
  if (status & 0x80) dpram.WriteRegister(reg::kInterruptAck, 0x80);
  const std::uint32_t value = status | (static_cast<std::uint32_t>(static_cast<std::uint16_t>(cause)) << 16);
  kernel::RequestDpc(ext->self, nullptr, value);
  return true;
}

void DpcForIsr(kernel::DeviceObject* device, kernel::Irp*, std::uintptr_t value) {
  DeviceExtension* ext = Extension(device);
  CardContext& card = ext->card;
  const std::uint16_t status = static_cast<std::uint16_t>(value & 0xFFFF);
  const auto cause = static_cast<std::int16_t>((value >> 16) & 0xFFFF);
  if (status & 0x01) {
    std::uint16_t details[6] = {};
    int slot = 0;
    bool nop_request = false;
    card.dpram.Synchronize([&] {
      for (int i = 0; i < 6; ++i) details[i] = card.interrupt_details[i];
      slot = card.dpram.ReadWord(addr::kCurrentSlot);
      nop_request = details[0] == kNopRequestCode;
      // The NOP goes only into a free slot: a slot a request has reserved or posted is left alone.
      if (nop_request && IsSlotNumber(slot) && card.dpram.ReadWord(addr::SlotFlag(slot)) == 0) {
        card.dpram.WriteWord(addr::Slot(slot), dsp::kNop);
        card.dpram.WriteWord(addr::SlotFlag(slot), 1, false);
      }
    });
    if (!nop_request) {
      card.last_interrupt.flags = status;
      card.last_interrupt.code = static_cast<std::int16_t>(details[0]);
      card.last_interrupt.slot = static_cast<std::int16_t>(slot);
    }
  }
  if (cause > 0) {
    std::lock_guard<SharedStateLock> lock(card.shared_state_lock);
    EndFinishedGroupsLocked(card);
  }
}

}  // namespace ro730::driver
