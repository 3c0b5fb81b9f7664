// The DSP's servo tick: safety rules, profile generators, servo loop and plant, then the status area.
#include <algorithm>
#include <cmath>

#include "platform/card/dsp.h"

namespace ro730::card {
namespace {

constexpr int kSigPlusLimit = 0, kSigMinusLimit = 1, kSigHome = 2, kSigNearHome = 3, kSigAlarm = 4,
              kSigInPosition = 5, kSigServoReady = 6, kSigSpare7 = 7, kSigSpare9 = 9;

std::uint16_t ActiveSignals(const AxisState& ax, bool moving) {
  std::uint16_t active = 0;
  auto set = [&](int bit, bool on) {
    if (on) active = static_cast<std::uint16_t>(active | (1u << bit));
  };
  set(kSigPlusLimit, ax.x >= ax.mech.plus_limit_position);
  set(kSigMinusLimit, ax.x <= ax.mech.minus_limit_position);
  set(kSigHome, std::fabs(ax.x - ax.mech.home_position) <= 100.0);
  set(kSigNearHome, std::fabs(ax.x - ax.mech.home_position) <= 3000.0);
  set(kSigAlarm, ax.inputs.alarm || ax.alarm_latched);
  set(kSigInPosition, !moving && std::fabs(ax.c - ax.x) <= ax.mech_param[3]);
  set(kSigServoReady, ax.inputs.servo_ready);
  set(kSigSpare7, ax.inputs.spare7);
  set(kSigSpare9, ax.inputs.spare9);
  return active;
}

}  // namespace

// I/O status word: each signal's level is its logic bit when active and the inverse when not.
std::uint16_t IoStatusWord(const AxisState& ax, bool moving) {
  const std::uint16_t active = ActiveSignals(ax, moving);
  const std::uint16_t levels = static_cast<std::uint16_t>(~(active ^ ax.input_logic) & 0x03FF);
  return static_cast<std::uint16_t>(levels | (ax.outputs & 0x7000));
}

bool SignalActive(const AxisState& ax, int signal, bool moving) {
  return (ActiveSignals(ax, moving) >> signal) & 1;
}

void Dsp::TickAxes() {
  const double dt = static_cast<double>(PeriodNs()) * 1e-9;
  const bool estop = (global_inputs_ & 0x8000) != 0;
  for (int g = 0; g < kAxes; ++g) {
    GroupState& grp = groups_[g];
    GroupMotion& m = grp.motion;
    if (!m.active) continue;
    // Safety: emergency stop, alarm and servo ready stop at once; a limit in the direction of travel stops
    // at once (enable word 1) or decelerating.
    bool stop_now = estop;
    bool stop_decel = false;
    const double v = m.profile.Speed();
    for (std::size_t i = 0; i < m.axes.size(); ++i) {
      const AxisState& ax = axes_[m.axes[i]];
      const std::uint16_t active = ActiveSignals(ax, true);
      auto enabled = [&](int sig) { return (ax.input_enable >> sig) & 1; };
      if (enabled(kSigAlarm) && (active >> kSigAlarm & 1)) stop_now = true;
      if (enabled(kSigServoReady) && !(active >> kSigServoReady & 1)) stop_now = true;
      const double dir = m.unit[i] * (v >= 0 ? 1 : -1);
      for (int sig : {kSigPlusLimit, kSigMinusLimit}) {
        const bool toward = sig == kSigPlusLimit ? dir > 0 : dir < 0;
        if (toward && enabled(sig) && (active >> sig & 1)) {
          if (ax.enable_word[sig] == 1) stop_now = true;
          else stop_decel = true;
        }
      }
    }
    if (stop_now) {
      m = GroupMotion{};
      continue;
    }
    if (stop_decel && !m.stopping) {
      m.stopping = true;
      m.profile.PlanStop(m.dec);
    }
    if (m.zero_length_ticks > 0) {
      --m.zero_length_ticks;
      if (m.zero_length_ticks == 0) m = GroupMotion{};
      continue;
    }
    const bool running = m.profile.Advance(dt);
    const double s = m.profile.Position();
    for (std::size_t i = 0; i < m.axes.size(); ++i) {
      axes_[m.axes[i]].c = m.start[i] + m.unit[i] * s;
    }
    if (!running) {
      if (grp.held && m.stopping) {
        // Held: stand still keeping the motion; drive start resumes it (not yet kept: the remainder).
      }
      m = GroupMotion{};
    }
  }

  for (int a = 0; a < kAxes; ++a) {
    AxisState& ax = axes_[a];
    // Servo loop (gains per tick) and a first-order plant.
    const double e = ax.c - ax.x;
    const double li = ax.ctrl_param[5] > 0 ? ax.ctrl_param[5] : 1e6;
    ax.sum = std::clamp(ax.sum + e, -li, li);
    double u = ax.ctrl_param[0] * (ax.c - ax.c_prev) + 100.0 * ax.ctrl_param[1] * e + 10.0 * ax.ctrl_param[2] * ax.sum +
               100.0 * ax.ctrl_param[3] * (e - ax.e_prev);
    const double lu = ax.ctrl_param[4] > 0 ? ax.ctrl_param[4] : 4.0 * std::max(1.0f, ax.mech_param[0]) * dt;
    u = std::clamp(u, -lu, lu);
    if (!std::isfinite(u)) u = 0;
    if (ax.ctrl_mode == 2) {
      ax.w = u;
    } else {
      const double tau = std::max(1.0, ax.mech.plant_time_constant_ticks);
      ax.w += (u - ax.w) / tau;
    }
    ax.x += ax.w;
    ax.e_prev = e;
    ax.cmd_speed = (ax.c - ax.c_prev) / dt;
    ax.enc_speed = ax.w / dt;
    const double speed = ax.speed_src == 1 ? ax.enc_speed : ax.cmd_speed;
    ax.accel = (std::fabs(speed) - std::fabs(ax.prev_speed)) / dt;
    ax.prev_speed = speed;
    ax.c_prev = ax.c;
    if (ax.mech_param[4] > 0 && std::fabs(ax.c - ax.x) > ax.mech_param[4]) ax.alarm_latched = true;
  }
}

void Dsp::Publish() {
  Dpram& m = mem_;
  m.Write16(addr::kDspVersion, config_.dsp_version);
  m.Write16(addr::kAlive, alive_);
  m.Write16(addr::kPeriodCounter, period_counter_);
  m.Write16(addr::kScanWord, 0x0003);
  std::uint16_t held = 0;
  for (int g = 0; g < kAxes; ++g) {
    if (groups_[g].held) held = static_cast<std::uint16_t>(held | (1u << g));
  }
  m.Write16(addr::kGroupState, held);
  m.Write16(addr::kBusyGroups, 0);
  m.Write16(addr::kFpgaVersion, config_.fpga_version);
  m.Write16(addr::kBusState, 0x0001);
  m.Write16(addr::kDspState, 1);
  m.Write16(addr::kGlobalStatus, static_cast<std::uint16_t>(global_inputs_ | 0x3000));
  m.Write16(addr::kGeneralOutputs, general_outputs_);
  m.Write16(addr::kIntStatus, static_cast<std::uint16_t>(~global_inputs_ & 0x07FF));
  m.Write16(addr::kIntFactor, int_factor_);
  m.Write16(addr::kSystemIntMask, system_mask_);
  m.Write16(addr::kServoPeriod, servo_period_);
  m.Write16(addr::kCtrlPeriodMult, ctrl_mult_);
  m.Write16(addr::kLastCode, last_code_);
  m.Write16(addr::kLastRefusal, last_refusal_);
  m.Write16(addr::kExecutedCount, executed_);
  m.WriteF32(addr::kDspTime, static_cast<float>(static_cast<double>(dsp_time_ns_ - boot_time_ns_) * 1e-9));

  for (int g = 0; g < kAxes; ++g) {
    const GroupState& grp = groups_[g];
    for (int i = 0; i < 6; ++i) {
      const std::uint16_t member =
          i < static_cast<int>(grp.members.size()) ? static_cast<std::uint16_t>(grp.members[i]) : 0xFFFF;
      m.Write16(addr::Group(g, 2 * i), member);
    }
    m.Write16(addr::Group(g, 12), grp.status1);
    m.Write16(addr::Group(g, 14), grp.status2);
    m.Write16(addr::Group(g, 16), 0);
    m.Write16(addr::Group(g, 18), static_cast<std::uint16_t>(grp.mode | (grp.held ? 0x100 : 0)));
    const std::uint16_t code = grp.motion.active ? grp.motion.code : 0;
    m.Write16(addr::Group(g, 20), code ? code : 0xFFFF);
    m.Write16(addr::Group(g, 22), static_cast<std::uint16_t>(grp.members.size()));
    for (int a : grp.members) axes_[a].state_code = code;
  }

  for (int a = 0; a < kAxes; ++a) {
    AxisState& ax = axes_[a];
    if (ax.group < 0) ax.state_code = 0;
    const bool moving = ax.state_code != 0;
    m.Write8(addr::kAxisStateBytes + a, static_cast<std::uint8_t>(ax.state_code));
    m.Write8(addr::kAxisGroupBytes + a, static_cast<std::uint8_t>(ax.group < 0 ? 0xFF : ax.group));
    const double enc = std::round(ax.x) + ax.enc_offset;
    m.WriteI32(addr::AxisDword(a, 0), static_cast<std::int32_t>(enc));
    m.WriteI32(addr::AxisDword(a, 1), ax.target);
    m.WriteF32(addr::AxisDword(a, 2), ax.ctrl_param[8]);
    m.WriteF32(addr::AxisDword(a, 3), ax.ctrl_param[9]);
    m.WriteF32(addr::AxisDword(a, 4), static_cast<float>(ax.speed_src == 1 ? ax.enc_speed : ax.cmd_speed));
    m.WriteF32(addr::AxisDword(a, 5), static_cast<float>(ax.accel));
    m.WriteF32(addr::AxisDword(a, 6), static_cast<float>(ax.c - ax.x));
    m.WriteF32(addr::AxisDword(a, 7), static_cast<float>(ax.enc_speed));
    m.WriteF32(addr::AxisDword(a, 8), static_cast<float>(ax.cmd_speed));
    m.WriteF32(addr::AxisDword(a, 9), static_cast<float>(ax.w));
    m.WriteF32(addr::AxisDword(a, 15), ax.mech_param[0]);
    m.WriteF32(addr::AxisDword(a, 16), ax.mech_param[1]);
    m.WriteF32(addr::AxisDword(a, 17), ax.mech_param[3]);
    m.WriteF32(addr::AxisDword(a, 18), ax.mech_param[2]);
    m.WriteF32(addr::AxisDword(a, 19), ax.mech_param[4]);
    m.WriteF32(addr::AxisDword(a, 20), static_cast<float>(ax.c + ax.cmd_offset));
    m.WriteF32(addr::AxisDword(a, 21), static_cast<float>(ax.x));
    m.WriteF32(addr::AxisDword(a, 22), static_cast<float>((ax.pos_src == 1 ? ax.x : ax.c) + ax.pos_offset));
    for (int i = 0; i < 8; ++i) m.WriteF32(addr::AxisDword(a, 24 + i), ax.ctrl_param[i]);

    m.Write16(addr::AxisWord(a, 1), ax.ctrl_mode);
    m.Write16(addr::AxisWord(a, 2), ax.pulse_mode);
    m.Write16(addr::AxisWord(a, 3), static_cast<std::uint16_t>(ax.group < 0 ? 0xFFFF : ax.group));
    m.Write16(addr::AxisWord(a, 4), ax.state_code);
    m.Write16(addr::AxisWord(a, 5), ax.enc_mode);
    m.Write16(addr::AxisWord(a, 6), moving ? 1 : 0);
    m.Write16(addr::AxisWord(a, 8), ax.input_enable);
    m.Write16(addr::AxisWord(a, 10), IoStatusWord(ax, moving));
    m.Write16(addr::AxisWord(a, 11), ax.input_logic);
    m.Write16(addr::AxisWord(a, 16), ax.speed_src);
    m.Write16(addr::AxisWord(a, 17), ax.pos_src);
    m.Write16(addr::AxisWord(a, 19), 1);
  }
  m.Write16(addr::kPublication, ++publications_);
}

}  // namespace ro730::card
