// The card's DSP: a deterministic core that owns the DPRAM's DSP side. Step() is one servo tick (one DSP
// period); MailboxPass() serves the slot ring from 770 in ring order. The core has no lock and no thread: the
// card (pci_card.h) serialises every call under its one lock, and its runner calls Step() in time.
//
// Contract:
// - Everything a command changes in the status area is written before its flag is cleared, and 770 is
//   advanced before the flag is cleared.
// - The DSP never passes a free (0) or reserved (0x8002) slot and never executes a slot whose flag holds its
//   own refusal; it waits there until the host re-posts the slot.
// - Interrupts: the DSP writes detail words 2032..2042 and the cause 2044, then sets its pending bit; while it
//   is set, further interrupts wait in a queue of 16 and are raised at later ticks.
// - Long commands (flash programming, the bus-speed save) keep their slot posted while their work runs in DSP
//   time; the DSP stays on the slot and clears the flag, or writes its refusal, when the work ends.
// - The flash (flash.h) keeps the versions: 768 and 816 are loaded from its information block at every boot,
//   so a programmed image shows its version after the next reset. Data buffers, path buffers, latch FIFOs
//   and streams do not survive a reset.
// - Remote-I/O bus: one bus cycle per tick scans the modules present (776, 784..) and hands the output image
//   (800..) to the output modules present.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/card/card_config.h"
#include "platform/card/data_buffer.h"
#include "platform/card/dpram.h"
#include "platform/card/flash.h"
#include "platform/card/motion.h"

namespace ro730::card {

inline constexpr int kAxes = 6;

// DSP result codes (negative) the card produces.
namespace result {
inline constexpr int kOk = 0;
inline constexpr int kLongCommand = 1;  // handler: the slot stays posted until the work ends
inline constexpr int kKeepPosted = 2;   // handler: not taken yet; the slot stays posted and is tried again
inline constexpr int kPathFull = -1001;
inline constexpr int kRemainStill = -1002;
inline constexpr int kDimension = -1003;
inline constexpr int kSpeedValue = -1004;
inline constexpr int kSmallShape = -1005;
inline constexpr int kAxisInUse = -1007;
inline constexpr int kCrcError = -2002;
inline constexpr int kUnknownCommand = -2003;
inline constexpr int kMultiBlock = -2004;
inline constexpr int kNotAllowed = -2007;
inline constexpr int kInhibitEmg = -2011;
inline constexpr int kInhibitPel = -2013;
inline constexpr int kInhibitMel = -2014;
inline constexpr int kInhibitAlm = -2015;
inline constexpr int kInhibitRdy = -2016;
inline constexpr int kGroupOutOfRange = -2101;
inline constexpr int kGroupInUse = -2104;
inline constexpr int kControlMode = -2201;
inline constexpr int kBufferFull = -2301;
inline constexpr int kBufferInfo = -2302;
inline constexpr int kBufferType = -2303;
inline constexpr int kBufferSize = -2304;
inline constexpr int kBufferInUse = -2305;
inline constexpr int kBufferNotReady = -2306;
inline constexpr int kHomingInProgress = -2601;
}  // namespace result

// One mailbox command as the DSP took it from the ring: the slot, its code and words, and for a two-slot
// command the second slot's code and words.
struct Command {
  int slot = 0;
  std::uint16_t code = 0;
  std::array<std::uint16_t, 14> p{};
  int slot2 = -1;
  std::uint16_t code2 = 0;
  std::array<std::uint16_t, 14> q{};
  bool from_path = false;  // taken from a group's path buffer: run now, never queued again
  int path_group = -1;     // the group whose path buffer it came from

  float F(int i) const;        // f32 in p[i], p[i + 1]
  std::int32_t I(int i) const;  // i32 in p[i], p[i + 1]
  float QF(int i) const;       // f32 in q[i], q[i + 1]
};


// One interrupt as the DSP raises it.
struct Interrupt {
  std::int16_t cause = 0;
  std::array<std::uint16_t, 6> detail{};
};

// Axis inputs that the test interface can force (active state of each signal).
struct AxisInputs {
  bool alarm = false;          // drive alarm (latched until the alarm-reset output)
  bool servo_ready = true;
  bool spare7 = false;
  bool spare9 = false;
  bool latch_scripted = false;  // the test interface drives the latch input; else the index pulse does
  bool stalled = false;         // the plant does not move (x frozen)
  std::uint16_t raw_mask = 0;   // signals 0..9 forced to a raw electrical level
  std::uint16_t raw_levels = 0; // their levels
};

struct AxisState {
  AxisConfig mech;             // switch positions and plant constant
  // Mechanical command c, plant x and velocity w (pulses, pulses per tick), servo loop memory.
  double c = 0, x = 0, w = 0, c_prev = 0, e_prev = 0, sum = 0, x_prev = 0;
  double cmd_offset = 0, enc_offset = 0, pos_offset = 0;
  double cmd_speed = 0, enc_speed = 0, accel = 0, prev_speed = 0;
  std::int32_t target = 0;     // 1028, command frame
  std::array<float, 5> mech_param{};   // by index 0..4
  std::array<float, 10> ctrl_param{};  // by index 0..9
  std::uint16_t ctrl_mode = 1, pulse_mode = 0, enc_mode = 1, speed_src = 2, pos_src = 2;
  std::uint16_t input_logic = 0, input_enable = 0, outputs = 0;  // outputs: 1812 bits 12..14
  std::uint16_t pulse_levels = 0;      // 1810
  std::uint16_t softlimit_mode = 0, softlimit_source = 1, softlimit_reached = 0;  // 1806
  float softlimit_minus = 0, softlimit_plus = 0;  // 1080, 1116
  std::uint16_t home_mode = 0;         // 1816
  bool home_near = false, home_home = false, home_offset_move = false;
  std::uint16_t home_index = 0;
  float home_offset = 0;
  std::uint16_t homing_step = 0;       // 1792
  std::uint16_t mpg_word = 0;          // 1818
  double mpg_ratio = 0, mpg_speed = 0; // pulses per wheel pulse (before the gain), pulses/s
  double mpg_pending = 0;              // pulses still to output
  bool mpg_moving = false;
  double direct_left = 0;              // host direct value still to output in this control period
  int direct_ticks = 0;
  int stream_type = 0;                 // data-buffer stream feeding the command (3 or 5), 0 none
  double stream_left = 0;              // of the stream value in this control period
  int stream_ticks = 0;
  std::int64_t latch_stream_index = -1;  // stream value running at the newest latch, -1 none
  std::uint16_t latch_word = 0;        // 1820
  std::uint16_t cmp_config = 0, cmp_status = 0;  // 1822, 1828
  std::int32_t cmp_value = 0, cmp_fired = 0;     // 1068, 1072
  std::int16_t cmp_pitch = 0;
  double cmp_prev = 0;                 // the compared source at the last tick
  std::int32_t latched = 0;            // 1064
  std::deque<std::int32_t> latch_fifo; // at most five, oldest first
  std::int32_t ring_length = 0;        // 1076
  std::uint16_t blending = 1;          // 1830
  std::array<std::uint16_t, 16> enable_word{};  // the enable word per signal (limits: 1 immediate)
  AxisInputs inputs;
  bool alarm_latched = false;
  int group = 0;               // group number, -1 none
  std::uint16_t state_code = 0;
};

struct GroupState {
  std::vector<int> members;    // ascending; empty = no group
  bool held = false;
  // Continuous interpolation: segments wait in the path buffer as the commands that will run them.
  bool conti = false, end_received = false, aborted = false;
  std::deque<Command> path;
  std::uint16_t status1 = 0, status2 = 0, mode = 0;
  GroupMotion motion;
  // A path record that holds the path: a dwell until `wait_until`, or a wait for a condition.
  bool waiting = false;
  std::uint16_t wait_mode = 0, wait_a = 0, wait_b = 0;
  std::int32_t wait_d = 0;
  std::int64_t wait_until = 0;
  // Conveyor following: member `follow_member` gets `follow_speed` pulses/s on top of its path.
  int follow_member = -1;
  double follow_speed = 0;
};

struct FaultState {
  bool dsp_not_ready = false;
  bool alive_frozen = false;
  bool mailbox_frozen = false;
  bool loopback_ignored = false;
  bool loopback_corrupts = false;
  bool corrupt_next_seal = false;
  bool flash_failure = false;          // programming runs answer -2302
  bool alter_next_word = false;        // the next sealed slot has a word changed after its seal
  int pass_free_slots = 0;             // the DSP moves 770 over this many free slots
  bool stale_next_answer = false;      // the next executed slot's words are overwritten after its flag clears
  std::int64_t mailbox_latency_ns = 0;
  // Refuse the next `refuse_count` commands (negative: every one) with code `refuse_code` (or any code
  // when it is empty), writing `refuse_result` as the flag.
  std::optional<std::uint16_t> refuse_code;
  int refuse_count = 0;
  std::uint16_t refuse_result = 0;
};

// Record of a command the DSP executed or refused.
struct TraceEntry {
  int slot;
  std::uint16_t code;
  int result;
};

class Dsp {
 public:
  explicit Dsp(const CardConfig& config);

  // One servo tick. Advances DSP time by the servo period.
  void Step();
  // Serves the ring from 770 as far as it goes. `from_write` marks a pass run inside a host's flag write.
  void MailboxPass(bool from_write);
  // Host side events.
  void HostWroteSlotFlag(int slot);       // after the host's write landed in the DPRAM
  void HostAcknowledgedInterrupt();      // host wrote 2044
  void Reset();                          // 0x80 written to +6

  bool Ready() const { return !booting_ && !faults_.dsp_not_ready; }
  bool InterruptPending() const { return irq_pending_; }
  std::int64_t PeriodNs() const { return static_cast<std::int64_t>(servo_period_) * 10'000; }
  std::int64_t DspTimeNs() const { return dsp_time_ns_; }

  // Raises (or queues) an interrupt. Safe inside a mailbox pass.
  void RaiseInterrupt(const Interrupt& irq);

  Dpram& Memory() { return mem_; }
  const Dpram& Memory() const { return mem_; }
  FaultState& Faults() { return faults_; }
  AxisState& Axis(int a) { return axes_[a]; }
  GroupState& Group(int g) { return groups_[g]; }
  const std::vector<TraceEntry>& Trace() const { return trace_; }
  const Flash& FlashMemory() const { return flash_; }
  // The last problem writing the flash file, empty when none.
  const std::string& FlashSaveProblem() const { return flash_save_problem_; }
  // A data buffer, nullptr when it does not exist.
  const DataBuffer* Buffer(int type, int axis) const;
  int DroppedInterrupts() const { return dropped_irqs_; }
  std::uint16_t& GlobalInputs() { return global_inputs_; }  // 824 as published (active low, bit 15 e-stop)
  int AxisCount() const { return config_.axis_count; }
  std::size_t PathCapacity() const { return std::max<std::size_t>(config_.path_capacity, 1); }
  void Publish();

  // Continuous interpolation (dsp_path.cpp), run by the tick and by the commands.
  void PathNext(int g);              // the running segment ended: start the next, run dry or leave the mode
  void AbortPath(int g, std::uint8_t reason);
  void LeavePathMode(int g);
  void SegmentQueued(int g) { last_segment_group_ = g; }  // path records follow this group's path
  // Path records (0x10D7..0x10D9): the group a record outside a path joins (-1: it runs at once), and running
  // a record for group g (-1: none) now.
  int PathGroupForRecord() const;
  int RunRecord(int g, const Command& c);
  std::int32_t EncoderCounter(const AxisState& ax) const;
  // Test interface: a NOP request (0xF82D) for the current slot; a group event with an abort reason.
  void RequestNop();
  void InjectGroupEvent(int g, std::uint8_t reason);
  // An active edge of the axis's latch input (test interface).
  void LatchEdge(int axis);
  // A latch edge with the plant at mechanical position x.
  void LatchAt(int axis, double x);
  // Hand-wheel pulses (test interface): every selected axis in MPG mode moves by gain x ratio per pulse.
  void HandWheel(int pulses);
  // Remote-I/O modules (test interface): presence, the inputs an input module (8..15) reads, the word an
  // output module (group 0..7) holds (nullopt when none is there), and the bus error.
  void SetInputModulePresent(int module, bool present);
  void SetOutputModulePresent(int group, bool present);
  void SetModuleInputs(int module, std::uint16_t bits);
  std::optional<std::uint16_t> OutputModule(int group) const;
  void SetBusError(bool on);

 private:
  friend struct Commands;
  friend struct MoveCommands;
  friend struct HomingCommands;
  friend struct PathCommands;
  friend struct BufferCommands;

  // A command that keeps its slot posted while its work runs (flash programming, the bus-speed save).
  struct LongWork {
    int slot = -1;
    Command cmd;
    std::int64_t started_at = 0, done_at = 0;
    bool programming = false;      // shows its progress at 868
    std::function<int()> finish;   // runs when the time is up; a negative result refuses the slot
  };
  void StartLongWork(const Command& cmd, std::int64_t duration_ns, bool programming, std::function<int()> finish);
  void SaveFlash();

  // Data-buffer streams (dsp_buffer.cpp): the next value at each control period's start; ending a stream.
  void FeedStreams(bool period_start);
  void EndStream(int axis);
  // Remote-I/O bus cycle: scan word, input words, output modules.
  void BusCycle();
  // Path waits and dwells that end, and conveyor following, once per tick.
  void PathWaitTick();
  void FollowTick(double dt);
  bool WaitOver(int g) const;
  int last_segment_group_ = -1;  // the group that received the most recent path segment

  void PowerUpImage();
  void FinishBoot();
  void ServeSlot(int slot, bool from_write, bool* stop);
  void Refuse(int slot, const Command& cmd, int code);
  int Execute(Command& cmd);
  void Complete(int slot, int slot2);
  void RaiseNext();
  void TickAxes();
  void MaybeBlend(int g);   // starts the next path segment early when the blending length remains
  void TickCompare(AxisState& ax);
  double CompareSource(const AxisState& ax) const;
  void UpdateGroupWords();
  void WatchdogCheck();

  // Homing (dsp_homing.cpp): crossings and limits each tick, and the next phase when one ends.
  void HomingTick(int g);

  void HomingPhaseEnded(int g);
  void HomingSearch(int g, double speed, double dir);

  // Groups.
  void DissolveGroup(int g, bool report);
  void StopGroupNow(int g, bool report);

  CardConfig config_;
  Dpram mem_;
  std::array<AxisState, kAxes> axes_{};
  std::array<GroupState, kAxes> groups_{};
  FaultState faults_;

  bool booting_ = false;
  std::int64_t boot_left_ns_ = 0;
  std::int64_t dsp_time_ns_ = 0;       // since power-up
  std::int64_t boot_time_ns_ = 0;      // DSP time of the last boot end
  std::uint16_t alive_ = 0, period_counter_ = 0, publications_ = 0;
  int ticks_in_period_ = 0;

  // Configuration words the DSP publishes.
  std::uint16_t int_factor_ = 0, system_mask_ = 0x40, servo_period_ = 100, ctrl_mult_ = 1;
  std::uint16_t last_code_ = 0, last_refusal_ = 0, executed_ = 0;
  std::uint16_t global_inputs_ = 0x7FFF, general_outputs_ = 0;
  std::array<std::uint16_t, 8> output_image_{};
  std::uint16_t bus_speed_ = 0;
  Flash flash_;                        // the information block keeps the versions and the bus speed
  std::string flash_save_problem_;
  std::uint16_t dsp_version_ = 0, fpga_version_ = 0;  // running versions, loaded at every boot
  std::uint16_t dsp_state_ = 1, flash_state_ = 0, flash_progress_ = 0;  // 822, 870, 868
  LongWork long_;
  std::map<std::pair<int, int>, DataBuffer> buffers_;  // by (type, axis)
  std::uint32_t buffer_bytes_shown_ = 0;               // 872/874
  bool period_started_ = false;                        // this tick began a control period

  // Remote-I/O bus.
  std::uint8_t input_present_ = 0, output_present_ = 0;
  std::array<std::uint16_t, 8> module_inputs_{};   // what input module 8 + i reads
  std::array<std::uint16_t, 8> module_outputs_{};  // what output module g holds
  std::array<std::uint16_t, 8> input_words_{};     // 784.. as scanned
  std::uint16_t scan_word_ = 0;
  bool bus_error_ = false;
  bool mpg_configured_ = false;
  std::uint16_t mpg_gain_code_ = 0, mpg_axis_code_ = 0, mpg_axis_mask_ = 0, mpg_gain_ = 1;
  std::uint16_t hand_wheel_ = 0;
  bool int_factor_suspended_ = false;
  std::uint16_t inputs_on_ = 0;  // general inputs 0..10 on at the last tick

  // Interrupts.
  bool irq_pending_ = false;
  std::deque<Interrupt> irq_queue_;
  int dropped_irqs_ = 0;

  // Per-slot bookkeeping: when a refusal was written (watchdog) and when a sealed slot was first seen
  // (mailbox latency).
  std::array<std::int64_t, kSlotCount> refused_at_{};
  std::array<std::int64_t, kSlotCount> seen_at_{};
  std::array<std::uint16_t, kSlotCount> seen_flag_{};

  std::vector<TraceEntry> trace_;
};

}  // namespace ro730::card
