// Everything that makes one simulated card differ from another: identity, versions, axes, timing, mailbox
// service, faults present at power-up and the mechanical positions of each axis's switches. The machine builds
// one from its description; tests build one directly. Every field has the default machine's value.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace ro730::card {

// How the DSP serves sealed mailbox slots.
enum class MailboxService {
  kInWrite,    // the sealing port write runs the mailbox pass before it returns (default)
  kPerPeriod,  // slots are taken at DSP periods only; flag-1 NOPs still run inside the write
};

struct AxisConfig {
  double home_position = -10000.0;          // H, mechanical frame, pulses
  double plus_limit_position = 10000000.0;  // x at or beyond: limit plus active
  double minus_limit_position = -10000000.0;
  double initial_position = 0.0;            // mechanical position at power-up
  double plant_time_constant_ticks = 4.0;
  float max_speed = 10000000.0f;            // mechanical parameter 0 at power-up (0 injects "zero maximum speed")
};

struct CardConfig {
  // Identity and versions.
  int switch_number = 0;               // 0..15, stored bit-reversed and inverted in +0
  int pcb_major = 1;                   // 0..3
  int pcb_minor = 2;                   // 1..4
  int pld_major = 2;                   // 0..15
  int pld_minor = 3;                   // 0..15
  std::uint16_t dsp_version = 0x1130;  // DPRAM 768
  std::uint16_t fpga_version = 0x0210; // DPRAM 816
  std::uint16_t vendor_id = 0xFFFE;
  std::uint16_t device_id = 0x0730;
  std::uint32_t bar0_base = 0xE000;    // BAR1 lies at bar0_base + 0x100
  std::uint8_t interrupt_line = 11;

  // Axes and time.
  int axis_count = 6;                        // axes that exist on the card, 1..6
  std::array<AxisConfig, 6> axes{};
  double time_scale = 1.0;                   // DSP periods run this many times faster than real time
  std::int64_t boot_time_ns = 20'000'000;    // after a reset; below 0: never ready again
  std::int64_t runner_wake_ns = 1'000'000;   // how often the real-time runner wakes (it catches up whole periods)
  std::uint16_t period_counter_start = 0;    // 774 after power-up and after every boot

  // Mailbox.
  MailboxService mailbox_service = MailboxService::kInWrite;
  bool check_seal = true;
  std::int64_t mailbox_latency_ns = 0;       // every sealed command waits this DSP time (flag-1 NOPs exempt)
  std::int64_t watchdog_ns = 3'000'000'000;  // a refused slot nobody re-posts is given up after this; 0 = off
  std::size_t path_capacity = 4096;          // items a group's path buffer holds

  // Flash: the file that keeps it across runs (empty: the flash lives in memory only) and the time a
  // programming run of each image takes.
  std::string flash_path;
  std::int64_t dsp_program_ns = 3'000'000'000;
  std::int64_t fpga_program_ns = 500'000'000;

  // Remote-I/O bus: the modules that answer. Bit i of input_modules is the input module at address i + 8;
  // bit g of output_modules the output module of group g.
  std::uint8_t input_modules = 0x03;   // modules 8 and 9
  std::uint8_t output_modules = 0x03;  // groups 0 and 1

  // Faults present at power-up.
  bool dsp_not_ready = false;
  bool alive_frozen = false;
  bool flash_failure = false;  // every programming run answers -2302
};

}  // namespace ro730::card
