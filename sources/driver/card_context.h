// The state of one card that the driver's routines work on: its DPRAM access and mailbox, the copies of the
// DSP's status the checks use, the per-axis sticky flags, the last interrupt, the continuous-interpolation
// queue and the shared status buffer. The driver frame embeds one in each card's device extension; tests
// build one over a port seam of their own.
//
// Contract:
// - Requests use the context one at a time (the card's request mutex). The DPC shares the group table, the
//   axes' group indexes and the queue with requests; both hold `shared_state_lock` while they read or change
//   them. Lock order: request mutex, then shared_state_lock, then the interrupt section; code holding
//   shared_state_lock does not wait.
// - The sticky flags of an axis are atomics because the finish notice writes them as interlocked exchanges.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "sources/driver/card_ports.h"
#include "sources/driver/conti_queue.h"
#include "sources/driver/dpram.h"
#include "sources/driver/mailbox.h"
#include "sources/driver/words.h"

namespace ro730::driver {

struct AxisRecord {
  std::uint16_t group = kNoGroup;  // copy of DPRAM 1798 + 40a
  std::uint16_t input_status = 0;  // 1812 + 40a
  std::uint16_t input_logic = 0;   // 1814 + 40a
  std::uint16_t input_enable = 0;  // 1808 + 40a
  std::atomic<std::int32_t> stopped{0};
  std::atomic<std::int32_t> move_issued{0};
  std::atomic<std::int32_t> homing{0};
  std::atomic<std::int32_t> mpg_configured{0};
  std::int32_t finish_status = 0;  // DRIVE_FINISH_* bits of the last finished motion
  std::int32_t error_flags = 0;
  // Set while the axis's group was seen moving (or a move or homing start finished its command) and its
  // finish status has not been composed yet. One per axis, so that two axes moving at once each get theirs.
  bool motion_seen = false;
};

struct GroupEntry {
  std::uint16_t count = 0;
  std::uint16_t members = 0;  // bit a for member axis a
  std::uint16_t status1 = 0;  // copy of 892 + 24g
  std::uint16_t status2 = 0;  // copy of 894 + 24g
};

struct GlobalCopies {
  std::uint16_t group_state = 0;    // 780
  std::uint16_t busy_groups = 0;    // 782
  std::uint16_t global_status = 0;  // 824, bit 15 emergency stop
};

// Written by the DPC, cleared by requests, read by the snapshot: atomics, since the DPC takes no request mutex.
struct LastInterrupt {
  std::atomic<std::int32_t> flags{0};
  std::atomic<std::int16_t> code{0};
  std::atomic<std::int16_t> slot{-1};  // 0xFFFF
};

struct CardInfo {
  std::uint8_t card_id = 0;
  std::uint8_t pcb_major = 0;
  std::uint8_t pcb_minor = 0;
  std::uint8_t pld_major = 0;
  std::uint8_t pld_minor = 0;
};

// The answer record a routine fills; the dispatcher copies it into the block by the request's rule.
struct Answer {
  std::array<std::int32_t, 20> values{};
  int count = 0;  // for the counted rule: how many values the routine set

  void Posted(std::int32_t mode, std::int32_t a1, std::int32_t a2 = 0) {
    values[0] = mode;
    values[1] = a1;
    values[2] = a2;
  }
};

using SharedStateLock = std::mutex;

class CardContext {
 public:
  explicit CardContext(CardPorts* ports) : dpram(ports), mailbox(&dpram) {}
  CardContext(const CardContext&) = delete;
  CardContext& operator=(const CardContext&) = delete;

  Dpram dpram;
  Mailbox mailbox;
  SharedStateLock shared_state_lock;

  std::array<AxisRecord, kAxes> axes;
  std::array<GroupEntry, kGroups> groups{};
  GlobalCopies global;

  LastInterrupt last_interrupt;
  std::array<std::uint16_t, 6> interrupt_details{};
  CardInfo info;

  ContiQueue queue;
  ContiStaging staging;
  bool event_flag = false;
  std::uint16_t last_direct_period = 0;

  // The shared status buffer (kernel address and size); null when the card runs without one.
  std::uint8_t* shared_buffer = nullptr;
  std::size_t shared_buffer_size = 0;

  // Runs the card initialisation again (the reset finish notice); set by the frame, may be null.
  void (*reinitialise)(void* context) = nullptr;
  void* reinitialise_context = nullptr;
};

}  // namespace ro730::driver
