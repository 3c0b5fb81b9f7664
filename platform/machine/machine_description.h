// The machine the platform boots: which cards sit on the simulated PCI bus and how each is set up.
//
// The description is an INI file (env RO730_MACHINE names it; without it the built-in default holds: one card,
// switch number 0, six axes, the card's default versions):
//
//   [Machine]                 ; optional
//   TimeScale = 1.0           ; DSP time per real time, > 0; a card may override it
//   InterruptLine = 11        ; 1..255, shared by every card
//   MailboxService = immediate ; or "period": the DSP serves the mailbox once per DSP period
//   [Card0]                   ; Card<k>: bus position k (0..15), one section per card, cards in k order
//   SwitchNumber = 0          ; 0..15; two cards may share one (a fault the library must report)
//   PCBVersion = 1.2          ; major 0..3 '.' minor 1..4
//   PLDVersion = 2.3          ; major 0..15 '.' minor 0..15
//   DSPVersion = 0x1130       ; 16-bit, decimal or 0x hex
//   FPGAVersion = 0x0210
//   InputModules = 8, 9       ; remote-I/O input module addresses 8..15
//   OutputModules = 0, 1      ; remote-I/O output groups 0..7
//   Faults = dsp_not_ready    ; comma-separated names from KnownFaults()
//   [Card0.Axis3]             ; axis 0..5 of that card
//   PlantTimeConstant = 4     ; ticks, > 0
//   HomePosition = -10000     ; pulses, mechanical frame
//   LimitPlus = 10000000
//   LimitMinus = -10000000    ; below LimitPlus
//   InitialPosition = 0.0
//
// Contract: every key of a card or axis section is also kept as text (keys in lower case) so that the card
// model can read settings this file does not type. A value that does not parse or lies out of range, an unknown
// section or fault, and a card section twice over reject the whole description with an error that names the
// file, the section, the key and the value.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ro730::machine {

struct Version {
  std::uint8_t major = 0;
  std::uint8_t minor = 0;
  bool operator==(const Version&) const = default;
};

enum class MailboxService { kImmediate, kPerPeriod };

using RawValues = std::map<std::string, std::string>;  // lower-case key -> value text

struct AxisDescription {
  double plant_time_constant = 4.0;
  std::int32_t home_position = -10000;
  std::int32_t limit_plus = 10000000;
  std::int32_t limit_minus = -10000000;
  double initial_position = 0.0;
  RawValues raw;
};

inline constexpr int kAxesPerCard = 6;
inline constexpr int kMaxCards = 16;

struct CardDescription {
  int bus_position = 0;
  std::uint8_t switch_number = 0;
  Version pcb{1, 2};
  Version pld{2, 3};
  std::uint16_t dsp_version = 0x1130;
  std::uint16_t fpga_version = 0x0210;
  double time_scale = 1.0;
  std::uint8_t interrupt_line = 11;
  MailboxService mailbox_service = MailboxService::kImmediate;
  std::vector<int> input_modules{8, 9};
  std::vector<int> output_modules{0, 1};
  std::set<std::string> faults;
  std::array<AxisDescription, kAxesPerCard> axes;
  RawValues raw;

  bool HasFault(const std::string& name) const { return faults.count(name) != 0; }
  // The text of a key of the card's section (any case), if present.
  std::optional<std::string> Raw(const std::string& key) const;
};

struct MachineDescription {
  std::string source;  // file it came from; "built-in default" otherwise
  std::vector<CardDescription> cards;
};

// The fault names a description may set (the card and the kernel act on them).
const std::set<std::string>& KnownFaults();

MachineDescription DefaultMachineDescription();

// Reads the file; nullopt with `error` set when it cannot be read or is not valid.
std::optional<MachineDescription> ParseMachineDescription(const std::string& path, std::string* error);

// The file named by RO730_MACHINE, else the default.
std::optional<MachineDescription> LoadMachineDescription(std::string* error);

}  // namespace ro730::machine
