// Power requests of a card: system requests lead to device requests on the card's own stack; a device that
// goes down turns the card's interrupt off, one that comes back to D0 turns it on.
#include "platform/kernel/diagnostics.h"
#include "platform/kernel/pnp.h"
#include "sources/driver/device_extension.h"
#include "sources/driver/words.h"

namespace ro730::driver {
namespace {

using kernel::NtStatus;

constexpr std::int64_t kDevicePowerWait = 10'000'000'000;

struct DevicePowerWait {
  kernel::KernelEvent done{kernel::EventType::kNotification, false};
  NtStatus status = kernel::kStatusSuccess;
};

void DevicePowerDone(kernel::DeviceObject*, std::uint8_t, int, void* context, const kernel::IoStatusBlock& io) {
  auto* wait = static_cast<DevicePowerWait*>(context);
  // The status is stored before the event is set, because the waiting thread reads it as soon as
  // it wakes.
  wait->status = io.status;
  wait->done.Set();
}

// Used where a completion routine asks for device power: it must not block, so nobody waits for
// this result.
void DevicePowerDoneUnwaited(kernel::DeviceObject*, std::uint8_t, int, void*, const kernel::IoStatusBlock&) {}

// The interrupt is turned on only on a real change to D0 and only for a started card, whose ports
// are known. The comparison needs the old state, so the new one is stored afterwards.
void RecordDeviceState(DeviceExtension* ext, int state) {
  if (state != ext->power_state.load() && state == kernel::kDeviceD0 && ext->started) {
    ext->card.dpram.WriteRegister(reg::kInterruptEnable, 1);
  }
  ext->power_state = state;
  kernel::SetPowerState(ext->self, static_cast<kernel::DevicePowerState>(state));
}

// Gives the device state a request leads to. A system request maps the working state to D0 and any
// other to D3.
int TargetState(const kernel::IoStackLocation* location) {
  if (location->power.type == kernel::PowerType::kDevice) return location->power.state;
  return location->power.state == kernel::kSystemWorking ? kernel::kDeviceD0 : kernel::kDeviceD3;
}

// Powering up is finished here, after the lower drivers are done, because the card's registers
// cannot be used earlier. A system request only asks for a device request, which comes back
// through DispatchPower and records the new state itself.
NtStatus PowerUpDone(kernel::DeviceObject* device, kernel::Irp* irp, void*) {
  DeviceExtension* ext = Extension(device);
  const kernel::IoStackLocation* location = kernel::CurrentStackLocation(irp);
  if (kernel::IsSuccess(irp->io_status.status)) {
    if (location->power.type == kernel::PowerType::kDevice) {
      RecordDeviceState(ext, location->power.state);
    } else {
      const auto state = location->power.state == kernel::kSystemWorking ? kernel::kDeviceD0 : kernel::kDeviceD3;
      kernel::RequestPowerIrp(ext->pdo, kernel::kPowerSet, state, DevicePowerDoneUnwaited, nullptr);
    }
  }
  kernel::StartNextPowerIrp(irp);
  IoDecrement(ext);
  return kernel::kStatusSuccess;
}

bool IsHibernateOrShutdown(kernel::PowerAction action) {
  return action == kernel::PowerAction::kHibernate || action == kernel::PowerAction::kShutdown ||
         action == kernel::PowerAction::kShutdownReset || action == kernel::PowerAction::kShutdownOff;
}

NtStatus PassPowerDown(DeviceExtension* ext, kernel::Irp* irp) {
  // The next power request must be released while the current stack location is still this
  // driver's, hence before the skip.
  kernel::StartNextPowerIrp(irp);
  kernel::SkipCurrentStackLocation(irp);
  return kernel::PowerCallDriver(ext->lower, irp);
}

// Takes over the caller's reference and drops it on each path, either here or in PowerUpDone.
NtStatus SetPower(DeviceExtension* ext, kernel::Irp* irp) {
  const kernel::IoStackLocation* location = kernel::CurrentStackLocation(irp);
  const int target = TargetState(location);
  const int current = ext->power_state.load();
  // Device states are ordered from D0 upwards, so a smaller number means more power.
  if (target < current) {
    kernel::CopyCurrentStackLocationToNext(irp);
    kernel::SetCompletionRoutine(irp, PowerUpDone, nullptr);
    return kernel::PowerCallDriver(ext->lower, irp);  // PowerUpDone drops the reference
  }
  NtStatus status;
  if (target > current) {
    if (location->power.type == kernel::PowerType::kDevice) {
      if (target == kernel::kDeviceD3 || IsHibernateOrShutdown(location->power.action)) {
        kernel::DebugPrint("RO730: Device power down\r\n");
        // The interrupt is turned off before the request goes down, while the card still has power
        // and its registers answer.
        ext->card.dpram.WriteRegister(reg::kInterruptEnable, 0);
      }
      RecordDeviceState(ext, target);
      status = PassPowerDown(ext, irp);
    } else {
      // The system request is held until the card's own device request has finished, and that
      // nested request does the power-down work. If it fails or takes longer than 10 seconds, the
      // system request is completed with the error and is not passed down.
      DevicePowerWait wait;
      kernel::RequestPowerIrp(ext->pdo, kernel::kPowerSet, static_cast<kernel::DevicePowerState>(target),
                              DevicePowerDone, &wait);
      if (wait.done.Wait(kDevicePowerWait) != kernel::kStatusSuccess) wait.status = kernel::kStatusIoDeviceError;
      if (!kernel::IsSuccess(wait.status)) {
        kernel::StartNextPowerIrp(irp);
        status = CompleteIrp(irp, wait.status);
      } else {
        status = PassPowerDown(ext, irp);
      }
    }
  } else {
    status = PassPowerDown(ext, irp);
  }
  IoDecrement(ext);
  return status;
}

}  // namespace

NtStatus DispatchPower(kernel::DeviceObject* device, kernel::Irp* irp) {
  DeviceExtension* ext = Extension(device);
  if (!IoIncrement(ext)) {
    // Even a refused power request has to release the next one, or later power requests would stay
    // queued.
    kernel::StartNextPowerIrp(irp);
    return CompleteIrp(irp, kernel::kStatusDeletePending);
  }
  const kernel::IoStackLocation* location = kernel::CurrentStackLocation(irp);
  NtStatus status;
  switch (location->minor) {
    case kernel::kPowerSet:
      // SetPower drops the reference itself, so the IoDecrement below is bypassed.
      return SetPower(ext, irp);
    case kernel::kPowerQuery:
      // Of the device states only D0 and D3 are accepted; a query for a system state is passed
      // down unchecked.
      if (location->power.type == kernel::PowerType::kDevice && location->power.state != kernel::kDeviceD0 &&
          location->power.state != kernel::kDeviceD3) {
        kernel::StartNextPowerIrp(irp);
        status = CompleteIrp(irp, kernel::kStatusPowerStateInvalid);
      } else {
        status = PassPowerDown(ext, irp);
      }
      break;
    default:
      status = PassPowerDown(ext, irp);
      break;
  }
  IoDecrement(ext);
  return status;
}

}  // namespace ro730::driver
