// The card's test interface: steps the DSP, reads and writes the DPRAM as the DSP sees it, reads the DSP's
// state, sets inputs and injects faults. Tests and the machine's fault scripts use it; host code (driver,
// library, programs) never does. Every call takes the card's lock and updates the interrupt line after.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/card/pci_card.h"

namespace ro730::card {

class CardTestInterface {
 public:
  explicit CardTestInterface(PciCard& card) : card_(card) {}

  // Steps the DSP by n periods.
  void Step(int n = 1);

  // The flat DPRAM (no page register).
  std::uint16_t ReadWord(int address);
  void WriteWord(int address, std::uint16_t value);
  std::int32_t ReadI32(int address);
  float ReadF32(int address);

  // Runs f on the DSP under the card's lock, for reading or changing its state.
  void WithDsp(const std::function<void(Dsp&)>& f);

  // Faults.
  void SetDspNotReady(bool on);
  void SetAliveFrozen(bool on);
  void SetMailboxFrozen(bool on);
  void SetMailboxLatency(std::int64_t ns);
  void SetLoopbackIgnored(bool on);
  void SetLoopbackCorrupts(bool on);
  void CorruptNextSeal();
  void AlterWordAfterSeal();    // the next sealed slot has P13 changed after the host sealed it
  void PassFreeSlots(int count);  // the DSP moves 770 over the next `count` free slots it stands on
  void StaleNextAnswer();       // the next executed slot's words are overwritten right after its flag clears
  // Refuses the next `count` commands (count < 0: all) with `code` (empty: any code) by writing `result`.
  void RefuseCode(std::optional<std::uint16_t> code, int count, std::uint16_t result);
  void RaiseInterrupt(std::int16_t cause, const std::array<std::uint16_t, 6>& detail);
  void RaiseSecondSource();
  void RequestNop();                                  // 0xF82D for the DSP's current slot
  void InjectGroupEvent(int group, std::uint8_t reason);  // 892/894 bit 0, reason in 894's high byte, cause 1
  void SetRemoved(bool removed);
  void SetFlashFailure(bool on);  // every programming run answers -2302

  // Remote-I/O bus: module presence, the inputs of an input module (8..15), the word an output module
  // (group 0..7) took at the last bus cycle (nullopt when no module is there), the bus error.
  void SetInputModulePresent(int module, bool present);
  void SetOutputModulePresent(int group, bool present);
  void SetModuleInputs(int module, std::uint16_t bits);
  std::optional<std::uint16_t> OutputModule(int group);
  void SetBusError(bool on);

  // Inputs.
  void SetEmergencyStop(bool active);
  void SetGeneralInput(int channel, bool on);  // channels 0..14
  void SetAxisAlarm(int axis, bool active);
  void SetServoReady(int axis, bool ready);
  void HandWheelPulses(int pulses);
  void LatchEdge(int axis);
  void SetSwitchPositions(int axis, double minus_limit, double plus_limit, double home);
  void SetSpareInput(int axis, int signal, bool active);  // signal 7 or 9
  // Forces signal 0..9 of an axis to a raw electrical level (nullopt: back to the modelled state); the DSP
  // takes the signal as active when the level equals its logic bit.
  void SetRawInputLevel(int axis, int signal, std::optional<bool> level);
  void SetPlantStalled(int axis, bool stalled);

  int GuestErrors();
  std::string LastGuestError();

 private:
  PciCard& card_;
};

}  // namespace ro730::card
