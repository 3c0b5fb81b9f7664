// PnP for one card: start (PCI resources, interrupt, card check, registry card information), stop, removal
// with the wait for running requests, and the card initialisation.
#include <cstring>
#include <mutex>
#include <string>

#include "platform/kernel/diagnostics.h"
#include "platform/kernel/pnp.h"
#include "platform/kernel/registry.h"
#include "platform/kernel/resources.h"
#include "sources/driver/axis_checks.h"
#include "sources/driver/device_extension.h"
#include "sources/driver/words.h"

namespace ro730::driver {
namespace {

using kernel::NtStatus;

constexpr std::uint8_t kErrorLogMajor = 27;
constexpr std::uint32_t kLogDspNotReady = 0xC02A0001;
constexpr std::uint32_t kLogAliveFrozen = 0xC02A0002;
constexpr std::uint32_t kLogCardCheckFailed = 0xC02A0003;
constexpr std::uint32_t kLogInterruptConnect = 0xC02A0004;
// Durations here are in nanoseconds, so the wait for lower drivers is 10 seconds and the wait at
// removal 60 seconds.
constexpr std::int64_t kMillisecond = 1'000'000;
constexpr std::int64_t kLowerWait = 10'000'000'000;
constexpr std::int64_t kRemoveWait = 60'000'000'000;

// Returning more-processing-required stops the completion at this driver. The request then belongs
// to the waiting thread again, and that thread's caller has to complete it.
NtStatus SignalOnCompletion(kernel::DeviceObject*, kernel::Irp*, void* context) {
  static_cast<kernel::KernelEvent*>(context)->Set();
  return kernel::kStatusMoreProcessingRequired;
}

// Passes the request down and waits until the lower drivers have completed it.
NtStatus ForwardAndWait(DeviceExtension* ext, kernel::Irp* irp) {
  kernel::KernelEvent done(kernel::EventType::kNotification, false);
  kernel::CopyCurrentStackLocationToNext(irp);
  kernel::SetCompletionRoutine(irp, SignalOnCompletion, &done);
  kernel::CallDriver(ext->lower, irp);
  if (done.Wait(kLowerWait) != kernel::kStatusSuccess) return kernel::kStatusIoDeviceError;
  // The return value of CallDriver is ignored because it may only say that the request is pending;
  // the final status stands in the request once the event is set.
  return irp->io_status.status;
}

// Skipping the stack location hands the lower driver this request's own parameters and leaves no
// completion routine of this driver behind. The request must not be touched after the call, as it
// may already be completed.
NtStatus PassDown(DeviceExtension* ext, kernel::Irp* irp) {
  kernel::SkipCurrentStackLocation(irp);
  return kernel::CallDriver(ext->lower, irp);
}

NtStatus ReadPciConfig(DeviceExtension* ext, std::uint8_t* config) {
  auto irp = kernel::AllocateIrp(ext->lower->stack_size);
  // A PnP request has to start out as not supported: a bus driver that does not handle it leaves
  // the status alone, and the caller then sees a failure instead of a false success.
  irp->io_status.status = kernel::kStatusNotSupported;
  kernel::IoStackLocation* next = kernel::NextStackLocation(irp.get());
  next->major = kernel::kMajorPnp;
  next->minor = kernel::kPnpReadConfig;
  next->read_config.which_space = kernel::kConfigSpaceWhich;
  next->read_config.buffer = config;
  next->read_config.offset = 0;
  next->read_config.length = 256;
  kernel::CallDriver(ext->lower, irp.get());
  if (irp->done.Wait(kLowerWait) != kernel::kStatusSuccess) return kernel::kStatusIoDeviceError;
  return irp->io_status.status;
}

// CardID: bits 0-3 of the card word in reverse order, inverted.
std::uint8_t CardIdFromWord(std::uint16_t word) {
  // For example, low bits 0001 reverse to 1000 and invert to 7, while low bits 0000 give 15. Bits
  // above bit 3 play no part.
  std::uint8_t reversed = 0;
  for (int i = 0; i < 4; ++i) {
    if (word & (1u << i)) reversed = static_cast<std::uint8_t>(reversed | (1u << (3 - i)));
  }
  return static_cast<std::uint8_t>(~reversed & 0xF);
}

// Fills card.info from two registers before it opens the registry key, so the fields are set even
// if the registry cannot be written. A registry failure ends the routine quietly and does not fail
// the start. Example: card word 0x0050 gives PCB major 1 and minor 1 + 1 = 2, stored as PCBVer
// 0x00010002.
void WriteCardInfoToRegistry(DeviceExtension* ext) {
  const std::uint16_t card_word = ext->card.dpram.ReadRegister(reg::kCardWord);
  const std::uint16_t pld = ext->card.dpram.ReadRegister(reg::kPldVersion);
  CardInfo& info = ext->card.info;
  info.card_id = CardIdFromWord(card_word);
  info.pcb_major = static_cast<std::uint8_t>((card_word >> 4) & 3);
  info.pcb_minor = static_cast<std::uint8_t>(((card_word >> 6) & 3) + 1);
  info.pld_major = static_cast<std::uint8_t>((pld >> 4) & 0xF);
  info.pld_minor = static_cast<std::uint8_t>(pld & 0xF);
  std::string key;
  if (!kernel::IsSuccess(kernel::OpenDeviceRegistryKey(ext->pdo, &key))) return;
  const struct {
    const char* name;
    std::uint32_t value;
  } values[] = {
      {"CardID", info.card_id},
      {"PCBVer", (static_cast<std::uint32_t>(info.pcb_major) << 16) | info.pcb_minor},
      {"PLDVer", (static_cast<std::uint32_t>(info.pld_major) << 16) | info.pld_minor},
      {"DSPVer", ext->card.dpram.SyncReadWord(addr::kDspVersion)},
      {"FPGAVer", ext->card.dpram.SyncReadWord(addr::kFpgaVersion)},
  };
  for (const auto& v : values) {
    if (!kernel::IsSuccess(kernel::Registry().SetDword(key, v.name, v.value))) return;
  }
}

// The DSP check: ready bit, alive word, and a loopback of 24 NOPs through the DSP's current slot.
NtStatus CheckDsp(DeviceExtension* ext) {
  Dpram& dpram = ext->card.dpram;
  if ((dpram.ReadRegister(reg::kDspReady) & 0x80) == 0) {
    LogError(ext, kLogDspNotReady);
    return kernel::kStatusIoDeviceError;
  }
  // The alive word is sampled twice, 2 ms apart; an unchanged value counts as a halted DSP.
  const std::uint16_t alive = dpram.SyncReadWord(addr::kAlive);
  kernel::DelayExecution(2 * kMillisecond);
  if (dpram.SyncReadWord(addr::kAlive) == alive) {
    LogError(ext, kLogAliveFrozen);
    return kernel::kStatusIoDeviceError;
  }
  for (int pass = 0; pass < addr::kSlots; ++pass) {
    int slot = -1;
    // Wait (bounded) until the DSP's current slot is free: a command posted just before (the reset's
    // interrupt factors) must not be overwritten.
    for (int wait = 0; wait < 10; ++wait) {
      bool free = false;
      dpram.Synchronize([&] {
        slot = dpram.ReadWord(addr::kCurrentSlot);
        free = IsSlotNumber(slot) && dpram.ReadWord(addr::SlotFlag(slot)) == 0;
      });
      if (free || !IsSlotNumber(slot)) break;
      kernel::DelayExecution(kMillisecond);
    }
    if (!IsSlotNumber(slot)) return kernel::kStatusIoDeviceError;
    std::uint16_t expected[14];
    // The pass number sits in the high byte, so words left in a slot by an earlier pass cannot
    // match: pass 0 expects 15 down to 2, pass 1 expects 271 down to 258.
    for (int j = 0; j < 14; ++j) expected[j] = static_cast<std::uint16_t>(pass * 256 + 15 - j);
    dpram.Synchronize([&] {
      const std::uint32_t a = addr::Slot(slot);
      dpram.WriteWord(a, dsp::kNop);
      for (int j = 0; j < 14; ++j) dpram.WriteWord(a + 2 + 2 * j, expected[j], false);
      // The flag is written last because a nonzero flag marks the slot as occupied; code and words
      // must be in place before the DSP can see it.
      dpram.WriteWord(a + addr::kFlagOffset, 1, false);
    });
    kernel::DelayExecution(kMillisecond);
    std::uint16_t flag = 1;
    std::uint16_t code = 0;
    std::uint16_t words[14] = {};
    dpram.Synchronize([&] {
      const std::uint32_t a = addr::Slot(slot);
      flag = dpram.ReadWord(a + addr::kFlagOffset);
      code = dpram.ReadWord(a, false);
      for (int j = 0; j < 14; ++j) words[j] = dpram.ReadWord(a + 2 + 2 * j, false);
    });
    // A flag still set after the millisecond means the DSP has not consumed the command. That gets
    // its own status, apart from a slot whose contents came back changed.
    if (flag != 0) return kernel::kStatusInvalidDeviceState;
    if (code != dsp::kNop || std::memcmp(words, expected, sizeof words) != 0) return kernel::kStatusIoDeviceError;
  }
  return kernel::kStatusSuccess;
}

// Length 0 stands for a BAR that was not found, and StartDevice also sets it for one of the first
// two BARs that is not an I/O range, so both cases are refused here.
bool BarsKnown(DeviceExtension* ext) {
  for (int bar = 0; bar < 2; ++bar) {
    if (ext->bars[bar].length == 0) {
      kernel::DebugPrint("RO730: ERROR - BAR %d address not configured, unable to load driver\n", bar);
      return false;
    }
  }
  return true;
}

void DisconnectCard(DeviceExtension* ext) {
  // No interrupt object means the card was never connected or is already disconnected, so repeated
  // calls do nothing and leave the registers alone.
  if (ext->ports.Interrupt() == nullptr) return;
  ext->card.dpram.WriteRegister(reg::kInterruptEnable, 0);
  kernel::InterruptObject* interrupt = ext->ports.Interrupt();
  // The pointer is cleared under request_mutex, so code holding that mutex never picks up an
  // object that is about to be disconnected.
  ext->request_mutex.Acquire();
  ext->ports.SetInterrupt(nullptr);
  ext->request_mutex.Release();
  kernel::DisconnectInterrupt(interrupt);
  // The flush has to follow the disconnect: before it, one more interrupt could still queue a new
  // DPC behind the flush.
  kernel::FlushDpcs(ext->self);
}

// Runs only after the lower drivers have started the device, since it reads configuration space
// and touches registers. It returns a status and leaves completing the request to DispatchPnp.
// Mappings made before a failure stay recorded in ext->bars, where StopDevice finds them.
NtStatus StartDevice(DeviceExtension* ext, kernel::Irp* irp) {
  std::uint8_t config[256] = {};
  NtStatus status = ReadPciConfig(ext, config);
  if (!kernel::IsSuccess(status)) return status;
  const kernel::IoStackLocation* location = kernel::CurrentStackLocation(irp);
  const kernel::ResourceList* raw = location->start.raw;
  const kernel::ResourceList* translated = location->start.translated;
  // A device can be started again after a stop with other resources, so entries from the earlier
  // assignment are dropped first.
  for (BarEntry& bar : ext->bars) bar = BarEntry{};
  bool have_interrupt = false;
  kernel::InterruptConnection connection;
  for (std::size_t i = 0; raw != nullptr && i < raw->descriptors.size(); ++i) {
    const kernel::ResourceDescriptor& r = raw->descriptors[i];
    if (r.type == kernel::ResourceType::kPort || r.type == kernel::ResourceType::kMemory) {
      for (int bar = 0; bar < 6; ++bar) {
        std::uint32_t value;
        std::memcpy(&value, config + 16 + 4 * bar, 4);
        // Descriptors do not say which BAR they belong to, so the address is matched against the
        // six BAR values at offset 16 of configuration space. The low bits are flags and are
        // masked off: 0xE001 has bit 0 set, is an I/O BAR and gives 0xE000; a memory BAR loses its
        // low four bits.
        const std::uint32_t address = (value & 1) ? (value & ~3u) : (value & ~0xFu);
        if (address != static_cast<std::uint32_t>(r.start)) continue;
        BarEntry& entry = ext->bars[bar];
        entry.address = r.start;
        entry.length = r.length;
        entry.is_io = r.type == kernel::ResourceType::kPort;
        if (!entry.is_io) {
          entry.mapped = kernel::MapIoSpace(r.start, r.length);
          if (entry.mapped == nullptr && bar == 0) return kernel::kStatusInsufficientResources;
        }
        break;
      }
    } else if (r.type == kernel::ResourceType::kInterrupt && translated != nullptr &&
               i < translated->descriptors.size()) {
      // The interrupt is connected with the translated values, while BAR matching above needs the
      // raw ones, because configuration space holds bus addresses. Both lists describe the same
      // resource at the same index.
      const kernel::ResourceDescriptor& t = translated->descriptors[i];
      have_interrupt = true;
      connection.vector = t.vector;
      connection.irql = static_cast<std::uint8_t>(t.level);
      connection.synchronize_irql = connection.irql;
      connection.mode = r.flags == kernel::kInterruptLatched ? kernel::InterruptMode::kLatched
                                                               : kernel::InterruptMode::kLevelSensitive;
      connection.affinity = t.affinity;
    }
  }
  // The register block and the DPRAM window must be known I/O BARs before any register is written.
  for (int bar = 0; bar < 2; ++bar) {
    // Port 0 means that no I/O range is known; RemoveDevice tests for it before it writes the
    // reset register.
    ext->ports.SetBar(bar, ext->bars[bar].is_io ? ext->bars[bar].address : 0);
    if (!ext->bars[bar].is_io) ext->bars[bar].length = 0;
  }
  if (!BarsKnown(ext)) return kernel::kStatusInsufficientResources;
  if (!have_interrupt) return kernel::kStatusIoDeviceError;
  // The card's interrupt stays off until the service routine is connected and the interrupt object
  // is stored in ext->ports.
  ext->card.dpram.WriteRegister(reg::kInterruptEnable, 0);
  connection.service = InterruptService;
  connection.context = ext;
  connection.shared = true;
  kernel::InterruptObject* interrupt = nullptr;
  status = kernel::ConnectInterrupt(connection, &interrupt);
  if (!kernel::IsSuccess(status)) {
    LogError(ext, kLogInterruptConnect);
    return kernel::kStatusIoDeviceError;
  }
  ext->request_mutex.Acquire();
  ext->ports.SetInterrupt(interrupt);
  ext->request_mutex.Release();
  ext->card.dpram.WriteRegister(reg::kInterruptEnable, 1);
  status = InitCard(ext);
  if (!kernel::IsSuccess(status)) {
    // From the connect on, a failure must undo the connection, or the service routine would stay
    // attached to a card that did not start.
    DisconnectCard(ext);
    return status;
  }
  WriteCardInfoToRegistry(ext);
  // Only a card that passed every step is marked started and counted. The device interface is
  // enabled last, so applications cannot find the card through it before it is ready.
  ext->started = true;
  ext->counted = true;
  g_started_cards.fetch_add(1);
  kernel::SetDeviceInterfaceState(ext->interface_link, true);
  return kernel::kStatusSuccess;
}

void RemoveDevice(DeviceExtension* ext, kernel::Irp* irp) {
  // The flag goes up before the references are dropped, so new requests are refused while the
  // running ones drain.
  ext->removing = true;
  IoDecrement(ext);  // the remove request's own reference
  IoDecrement(ext);  // the reference held since creation
  ext->remove_event.Wait(kRemoveWait);
  // The DSP is reset while the card's ports still belong to the driver.
  if (ext->ports.Bar(0) != 0) ext->card.dpram.WriteRegister(reg::kDspReset, 0x80);
  StopDevice(ext);
  irp->io_status.status = kernel::kStatusSuccess;
  PassDown(ext, irp);
  FreeCardResources(ext);
  kernel::SetDeviceInterfaceState(ext->interface_link, false);
  // The lower device must stay attached until the remove request has been sent through it, and
  // this driver's own device object is deleted last.
  kernel::DetachDevice(ext->lower);
  kernel::DelayExecution(2000 * kMillisecond);
  // Handles opened before the removal may still send cleanup, close and requests (refused: the removing flag
  // stays set), and the kernel keeps the extension's memory until they are gone. So the extension is not
  // destroyed here; what it holds on the heap is given back.
  {
    std::lock_guard<SharedStateLock> lock(ext->card.shared_state_lock);
    ext->card.queue.FreeAll();
  }
  std::string().swap(ext->interface_link);
  kernel::DeleteDevice(ext->self);
}

}  // namespace

void LogError(DeviceExtension* ext, std::uint32_t code) {
  kernel::ErrorLogEntry entry;
  entry.device = ext->self;
  entry.major_function = kErrorLogMajor;
  entry.error_code = code;
  kernel::WriteErrorLogEntry(entry);
}

// Checks the DSP before it fills the driver's copies of group, axis and global state, so those are
// never read from a card that failed the check.
NtStatus InitCard(DeviceExtension* ext) {
  if (!BarsKnown(ext)) return kernel::kStatusInsufficientResources;
  Dpram& dpram = ext->card.dpram;
  // Read and write back form one synchronised section, so the page register cannot change in
  // between; only bit 7 is cleared.
  dpram.Synchronize([&] {
    const std::uint16_t page = dpram.ReadRegister(reg::kPage);
    if (page & 0x80) dpram.WriteRegister(reg::kPage, static_cast<std::uint16_t>(page & ~0x80));
  });
  const NtStatus status = CheckDsp(ext);
  if (!kernel::IsSuccess(status)) {
    LogError(ext, kLogCardCheckFailed);
    return status;
  }
  RefreshGroupTable(ext->card);
  // 63 is binary 111111, the mask of axes 0 to 5.
  RefreshAxisIoStatus(ext->card, 63);
  RefreshGlobalStatus(ext->card);
  return kernel::kStatusSuccess;
}

// May run more than once for the same card, for example on surprise removal and again on removal,
// so each step checks or clears its own state.
void StopDevice(DeviceExtension* ext) {
  DisconnectCard(ext);
  for (BarEntry& bar : ext->bars) {
    if (bar.mapped != nullptr) kernel::UnmapIoSpace(bar.mapped, bar.length);
    bar.mapped = nullptr;
  }
  ext->started = false;
  // The flag ties one decrement to one successful start; without it a second stop would lower
  // g_started_cards again.
  if (ext->counted) {
    ext->counted = false;
    g_started_cards.fetch_sub(1);
  }
  kernel::SetDeviceInterfaceState(ext->interface_link, false);
}

NtStatus DispatchPnp(kernel::DeviceObject* device, kernel::Irp* irp) {
  DeviceExtension* ext = Extension(device);
  // An accepted request holds a reference until the IoDecrement at the end, which keeps a removal
  // waiting while it runs.
  if (!IoIncrement(ext)) return CompleteIrp(irp, kernel::kStatusDeletePending);
  NtStatus status;
  switch (kernel::CurrentStackLocation(irp)->minor) {
    case kernel::kPnpStartDevice:
      // Start is handled on the way back up: the bus driver has to bring the device up before this
      // driver can use it.
      status = ForwardAndWait(ext, irp);
      if (kernel::IsSuccess(status)) status = StartDevice(ext, irp);
      CompleteIrp(irp, status);
      break;
    case kernel::kPnpStopDevice:
      // The card is stopped before its resources go back to the bus.
      StopDevice(ext);
      irp->io_status.status = kernel::kStatusSuccess;
      status = PassDown(ext, irp);
      break;
    case kernel::kPnpSurpriseRemoval:
      StopDevice(ext);
      irp->io_status.status = kernel::kStatusSuccess;
      status = PassDown(ext, irp);
      break;
    case kernel::kPnpRemoveDevice:
      RemoveDevice(ext, irp);
      // RemoveDevice has already dropped this request's reference and deleted the device, so the
      // IoDecrement below must not be reached.
      return kernel::kStatusSuccess;
    case kernel::kPnpCancelRemoveDevice:
      irp->io_status.status = kernel::kStatusSuccess;
      status = PassDown(ext, irp);
      break;
    default:
      // The status is left as it came, so a request that no driver in the stack handles is still
      // reported as unsupported.
      status = PassDown(ext, irp);
      break;
  }
  IoDecrement(ext);
  return status;
}

}  // namespace ro730::driver
