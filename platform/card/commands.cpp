// The DSP's command table and its handlers.
#include "platform/card/commands.h"

#include <algorithm>
#include <cmath>

#include "platform/card/dsp.h"
#include "platform/card/move_commands.h"

namespace ro730::card {

std::uint16_t IoStatusWord(const AxisState& ax, bool moving);
bool SignalActive(const AxisState& ax, int signal, bool moving);

// The handlers share one signature so that kTable can point to them: each reads its parameters
// from the command's words and answers a result code. They make all their checks before the first
// change, so a refused command leaves the Dsp as it was; keep this order when adding one. F(i) and
// I(i) read a 32-bit value that starts at word i, so the next parameter lies two words on.
struct Commands {
  static int Nop(Dsp&, Command&) { return result::kOk; }

  // --- Card-level and system commands ---------------------------------------------------------------
  static int SetServoPeriod(Dsp& d, Command& c) {
    if (c.p[0] < 3) return result::kNotAllowed;
    d.servo_period_ = c.p[0];
    return result::kOk;
  }
  static int SetCtrlPeriodMult(Dsp& d, Command& c) {
    // Zero is accepted here; TicksPerControlPeriod counts it as 1.
    d.ctrl_mult_ = c.p[0];
    return result::kOk;
  }
  static int IntFactorPrepare(Dsp& d, Command&) {
    // The suspension lasts until IntFactorDefault or a SetIntFactor with selector 0xFD; selector
    // 0xFE leaves it in place.
    d.int_factor_suspended_ = true;
    return result::kOk;
  }
  static int IntFactorDefault(Dsp& d, Command&) {
    d.system_mask_ = 0x0040;
    d.int_factor_ = 0;
    d.int_factor_suspended_ = false;
    return result::kOk;
  }
  static int SetIntFactor(Dsp& d, Command& c) {
    // P0 selects the target. 0xFE replaces the whole system mask, while 0xFD replaces the factor,
    // cut to its low 11 bits (0xFFFF becomes 0x07FF), and ends the suspension.
    if (c.p[0] == 0xFE) {
      d.system_mask_ = c.p[1];
    } else if (c.p[0] == 0xFD) {
      d.int_factor_ = static_cast<std::uint16_t>(c.p[1] & 0x07FF);
      d.int_factor_suspended_ = false;
    } else {
      return result::kNotAllowed;
    }
    return result::kOk;
  }
  static int SetGeneralOutput(Dsp& d, Command& c) {
    if (c.p[0] > 2) return result::kNotAllowed;
    // Outputs 0, 1 and 2 are bits 0x1, 0x2 and 0x4. Any nonzero P1 switches the output on.
    const std::uint16_t bit = static_cast<std::uint16_t>(1u << c.p[0]);
    d.general_outputs_ = static_cast<std::uint16_t>(c.p[1] ? d.general_outputs_ | bit : d.general_outputs_ & ~bit);
    return result::kOk;
  }
  // Accepts a command without changing any DSP state.
  static int StoreOnly(Dsp&, Command&) { return result::kOk; }
  // Only the range is checked; the filter value has no effect on the DSP state. SetIoFilter works
  // the same way.
  static int SetDiFilter(Dsp&, Command& c) { return c.p[0] > 15 ? result::kNotAllowed : result::kOk; }

  // --- Groups ---------------------------------------------------------------------------------------
  static int GroupSetup(Dsp& d, Command& c) {
    const int g = c.p[0];
    const int n = c.p[1];
    // The bound on n also keeps the loop below from reading beyond the axis words.
    if (g >= kAxes || n > kAxes) return result::kGroupOutOfRange;
    std::vector<int> members;
    for (int i = 0; i < n; ++i) {
      const int a = c.p[2 + i];
      // An axis must exist on this card and may appear only once in the list.
      if (a >= d.AxisCount() || std::find(members.begin(), members.end(), a) != members.end()) {
        return result::kGroupOutOfRange;
      }
      members.push_back(a);
    }
    std::sort(members.begin(), members.end());
    // An empty list is a request to dissolve the group, not an error. It has to be handled before
    // members.front(), which needs at least one member.
    if (n == 0) {
      d.DissolveGroup(g, true);
      return result::kOk;
    }
    // A group carries the number of its lowest axis: axes 3 and 1 sort to 1, 3 and can only form
    // group 1. The host may therefore list them in any order.
    if (members.front() != g) return result::kGroupOutOfRange;
    // Each member leaves its present group; a group that loses a member is dissolved.
    for (int a : members) {
      // A negative group number means that the axis is in no group.
      if (d.axes_[a].group >= 0) d.DissolveGroup(d.axes_[a].group, true);
    }
    if (!d.groups_[g].members.empty()) d.DissolveGroup(g, true);
    d.groups_[g].members = members;
    for (int a : members) d.axes_[a].group = g;
    return result::kOk;
  }
  static int GroupRelease(Dsp& d, Command& c) {
    if (c.p[0] >= kAxes) return result::kGroupOutOfRange;
    d.DissolveGroup(c.p[0], true);
    return result::kOk;
  }

  // --- Axis configuration ---------------------------------------------------------------------------
  static int SetPulseMode(Dsp& d, Command& c) {
    if (c.p[1] > 4) return result::kNotAllowed;
    d.axes_[c.p[0]].pulse_mode = c.p[1];
    return result::kOk;
  }
  static int SetEncoderMode(Dsp& d, Command& c) {
    if (c.p[1] < 1 || c.p[1] > 4) return result::kNotAllowed;
    d.axes_[c.p[0]].enc_mode = c.p[1];
    return result::kOk;
  }
  static int SetIoFilter(Dsp&, Command& c) { return c.p[1] > 11 ? result::kNotAllowed : result::kOk; }
  static int SetCtrlParam(Dsp& d, Command& c) {
    if (c.p[1] > 9) return result::kNotAllowed;
    const float v = c.F(2);
    // A NaN or an infinity would spread through every later calculation that uses the parameter.
    if (!std::isfinite(v)) return result::kNotAllowed;
    d.axes_[c.p[0]].ctrl_param[c.p[1]] = v;
    return result::kOk;
  }
  static int SetMechParam(Dsp& d, Command& c) {
    if (c.p[1] > 4) return result::kNotAllowed;
    const float v = c.F(2);
    if (!std::isfinite(v)) return result::kSpeedValue;
    // Parameter 0 is the maximum speed and must be above zero; the other parameters may be zero or
    // negative.
    if (c.p[1] == 0 && !(v > 0)) return result::kSpeedValue;
    d.axes_[c.p[0]].mech_param[c.p[1]] = v;
    return result::kOk;
  }
  static int SetCtrlMode(Dsp& d, Command& c) {
    const std::uint16_t mode = c.p[1];
    if (mode != 1 && mode != 2 && mode != 11 && mode != 21) return result::kControlMode;
    // The mode can change only while the axis has state code 0. An unknown mode is reported first,
    // even on an axis in use.
    if (d.axes_[c.p[0]].state_code != 0) return result::kAxisInUse;
    d.axes_[c.p[0]].ctrl_mode = mode;
    return result::kOk;
  }
  static int PosFeedbackSource(Dsp& d, Command& c) {
    if (c.p[1] != 1 && c.p[1] != 2) return result::kNotAllowed;
    AxisState& ax = d.axes_[c.p[0]];
    // Keep the published position where it is.
    const double before = (ax.pos_src == 1 ? ax.x : ax.c) + ax.pos_offset;
    ax.pos_src = c.p[1];
    // The offset takes up the difference between the two sources. With x = 100, c = 130 and no
    // offset, going from source 1 to source 2 gives 100 - 130 = -30, and the published position
    // stays 130 - 30 = 100.
    ax.pos_offset = before - (ax.pos_src == 1 ? ax.x : ax.c);
    return result::kOk;
  }
  static int SpeedFeedbackSource(Dsp& d, Command& c) {
    if (c.p[1] != 1 && c.p[1] != 2) return result::kNotAllowed;
    d.axes_[c.p[0]].speed_src = c.p[1];
    return result::kOk;
  }

  // --- Inputs and outputs ---------------------------------------------------------------------------
  static int SetInputLogic(Dsp& d, Command& c) {
    if (c.p[1] > 15) return result::kNotAllowed;
    AxisState& ax = d.axes_[c.p[0]];
    const std::uint16_t bit = static_cast<std::uint16_t>(1u << c.p[1]);
    // Only bit 0 of P2 counts here, so a P2 of 2 clears the logic bit. SetInputEnable instead
    // takes any nonzero P2 as on.
    ax.input_logic = static_cast<std::uint16_t>((c.p[2] & 1) ? ax.input_logic | bit : ax.input_logic & ~bit);
    return result::kOk;
  }
  static int SetInputEnable(Dsp& d, Command& c) {
    if (c.p[1] > 15) return result::kNotAllowed;
    AxisState& ax = d.axes_[c.p[0]];
    const std::uint16_t bit = static_cast<std::uint16_t>(1u << c.p[1]);
    ax.input_enable = static_cast<std::uint16_t>(c.p[2] ? ax.input_enable | bit : ax.input_enable & ~bit);
    // The full word is kept beside the single enable bit, which only records whether it was
    // nonzero.
    ax.enable_word[c.p[1]] = c.p[2];
    return result::kOk;
  }
  static int SetAxisOutput(Dsp& d, Command& c) {
    AxisState& ax = d.axes_[c.p[0]];
    if (c.p[1] > 2) return result::kOk;  // other selectors are stored only
    // Selectors 0, 1 and 2 are output bits 0x1000, 0x2000 and 0x4000.
    const std::uint16_t bit = static_cast<std::uint16_t>(0x1000u << c.p[1]);
    // Read before the output changes, because the actions below run on the rising edge only.
    // Sending "on" again does nothing more until the output has been switched off.
    const bool was = ax.outputs & bit;
    ax.outputs = static_cast<std::uint16_t>(c.p[2] ? ax.outputs | bit : ax.outputs & ~bit);
    if (c.p[2] && !was && c.p[1] == 1) {  // ERC: the plant takes the command position
      ax.x = ax.c;
      ax.w = 0;
      ax.sum = 0;
    }
    if (c.p[2] && !was && c.p[1] == 2) ax.alarm_latched = false;  // alarm reset
    return result::kOk;
  }

  static int SetPulseDirection(Dsp& d, Command& c) {
    AxisState& ax = d.axes_[c.p[0]];
    // Bit 1 of pulse_levels has two writers, divided by pulse mode: this command in modes other
    // than 0, SetPulseLevel's P2 in mode 0. In mode 0 this command answers OK and changes nothing.
    if (ax.pulse_mode != 0) {
      ax.pulse_levels = static_cast<std::uint16_t>((ax.pulse_levels & ~2u) | ((c.p[1] & 1u) << 1));
    }
    return result::kOk;
  }
  static int SetPulseLevel(Dsp& d, Command& c) {
    AxisState& ax = d.axes_[c.p[0]];
    ax.pulse_levels = static_cast<std::uint16_t>((ax.pulse_levels & ~1u) | (c.p[1] & 1u));
    if (ax.pulse_mode == 0) {
      ax.pulse_levels = static_cast<std::uint16_t>((ax.pulse_levels & ~2u) | ((c.p[2] & 1u) << 1));
    }
    return result::kOk;
  }
  static int SetSoftLimit(Dsp& d, Command& c) {
    if (c.p[1] > 2 || (c.p[2] != 1 && c.p[2] != 2)) return result::kNotAllowed;
    const float first = c.F(3), second = c.F(5);
    if (!std::isfinite(first) || !std::isfinite(second)) return result::kNotAllowed;
    AxisState& ax = d.axes_[c.p[0]];
    ax.softlimit_mode = c.p[1];
    ax.softlimit_source = c.p[2];
    // The host may send the two limits in either order: 500 and -200 give minus -200 and plus 500.
    ax.softlimit_minus = std::min(first, second);
    ax.softlimit_plus = std::max(first, second);
    // A limit reached under the old settings says nothing about the new ones.
    ax.softlimit_reached = 0;
    return result::kOk;
  }
  static int SetBlending(Dsp& d, Command& c) {
    d.axes_[c.p[0]].blending = c.p[1];
    return result::kOk;
  }

  // --- Remote-I/O bus -----------------------------------------------------------------------------
  static int SetBusOutput(Dsp& d, Command& c) {
    if (c.p[0] > 7) return result::kNotAllowed;
    d.output_image_[c.p[0]] = c.p[1];
    return result::kOk;
  }
  static int SetBusSpeed(Dsp& d, Command& c) {
    if (c.p[0] > 1) return result::kNotAllowed;
    d.bus_speed_ = c.p[0];
    return result::kOk;
  }

  // Writes the bus speed into the flash information block; the slot stays posted for the save time.
  static int SaveBusSpeed(Dsp& d, Command& c) {
    // The block is read, changed and written back whole, so its other fields keep their values.
    FlashInfo info = d.flash_.Info();
    info.bus_speed = d.bus_speed_;
    d.flash_.SetInfo(info);
    // The work can finish after this handler has returned, so the lambda holds the Dsp and nothing
    // of the Command. The kLongCommand answer tells the caller that the result comes later.
    d.StartLongWork(c, 50'000'000, false, [&d] {
      d.SaveFlash();
      return result::kOk;
    });
    return result::kLongCommand;
  }

  // Answers seven 32-bit flash words from byte address P0-P1 in the slot (bytes beyond the flash read 0xFF).
  static int FlashRead(Dsp& d, Command& c) {
    // The cast to unsigned comes before the widening, so an address from 0x80000000 up is not
    // sign-extended. The 64-bit sum also can't wrap: 0xFFFFFFFC + 4 lies beyond the flash instead
    // of at its start.
    const std::uint64_t base = static_cast<std::uint32_t>(c.I(0));
    // The seven words fill slot words 0 to 13 and so overwrite the address in P0-P1, which is why
    // it is read first.
    for (int i = 0; i < 7; ++i) {
      d.mem_.Write32(SlotWordAddr(c.slot, 2 * i), d.flash_.Word(base + 4u * static_cast<unsigned>(i)));
    }
    return result::kOk;
  }

  // --- Manual pulse generator ---------------------------------------------------------------------
  static int MpgConfigB(Dsp& d, Command& c) {
    if (c.p[3] > 1 || c.p[4] > 2) return result::kNotAllowed;
    d.mpg_configured_ = true;
    d.mpg_gain_code_ = c.p[3];
    d.mpg_axis_code_ = c.p[4];
    // Bit 1 of mpg_word is set on all axes here, while bit 0 is switched for one axis at a time by
    // SetMpg.
    for (AxisState& ax : d.axes_) ax.mpg_word = static_cast<std::uint16_t>(ax.mpg_word | 2);
    return result::kOk;
  }
  static int SetMpg(Dsp& d, Command& c) {
    AxisState& ax = d.axes_[c.p[0]];
    // Switching on needs an idle axis, an earlier MpgConfigB and no emergency stop, tested in that
    // order, so the first obstacle decides the answer. Any P1 other than 1 switches off, which is
    // allowed in every state and drops the pulses still pending.
    if (c.p[1] == 1) {
      if (ax.state_code != 0) return result::kAxisInUse;
      if (!d.mpg_configured_) return result::kNotAllowed;
      if (d.global_inputs_ & 0x8000) return result::kInhibitEmg;
      const float ratio = c.F(2), speed = c.F(4);
      if (!std::isfinite(ratio) || !std::isfinite(speed) || speed < 0) return result::kSpeedValue;
      ax.mpg_word = static_cast<std::uint16_t>(ax.mpg_word | 1);
      ax.mpg_ratio = ratio;
      // A received 50 becomes 100000.
      ax.mpg_speed = speed * 2000.0;  // the host sends the speed divided by 2000
    } else {
      ax.mpg_word = static_cast<std::uint16_t>(ax.mpg_word & ~1u);
      ax.mpg_pending = 0;
    }
    return result::kOk;
  }

  static int MpgAxisMask(Dsp& d, Command& c) {
    d.mpg_axis_mask_ = c.p[0];
    return result::kOk;
  }
  static int MpgGain(Dsp& d, Command& c) {
    d.mpg_gain_ = c.p[0];
    return result::kOk;
  }

  // --- Compare trigger and latch --------------------------------------------------------------------
  static int CompareStart(Dsp& d, Command& c) {
    d.axes_[c.p[0]].cmp_value = c.I(1);
    return result::kOk;
  }
  static int CompareInterval(Dsp& d, Command& c) {
    AxisState& ax = d.axes_[c.p[0]];
    // P2 is read as signed, so 0xFFFF is a pitch of -1.
    ax.cmp_pitch = static_cast<std::int16_t>(c.p[2]);
    // Bit 8 of cmp_config belongs to this command and the other bits to CompareConfig. Each keeps
    // the other's part, so the two can be sent in either order.
    ax.cmp_config = static_cast<std::uint16_t>((ax.cmp_config & ~0x100u) | ((c.p[1] & 1u) << 8));
    return result::kOk;
  }
  static int CompareConfig(Dsp& d, Command& c) {
    AxisState& ax = d.axes_[c.p[0]];
    // P1 = 1, P2 = 1 and P3 = 3 give 0x1 + 0x2 + 0x30 = 0x33, plus bit 8 as CompareInterval left
    // it.
    ax.cmp_config = static_cast<std::uint16_t>((ax.cmp_config & 0x100) | (c.p[1] ? 1 : 0) | ((c.p[2] & 1) << 1) |
                                               ((c.p[3] & 0xF) << 4));
    ax.cmp_status = c.p[1] ? 0x4000 : 0;
    // Taking the present source value as the previous one keeps the next comparison from starting
    // at a value left from before this configuration.
    ax.cmp_prev = d.CompareSource(ax);
    return result::kOk;
  }
  static int LatchConfig(Dsp& d, Command& c) {
    AxisState& ax = d.axes_[c.p[0]];
    ax.latch_word = static_cast<std::uint16_t>((c.p[1] ? 1 : 0) | ((c.p[2] & 1) << 1));
    return result::kOk;
  }
  // Hands the latch FIFO over in the slot's words and empties it: P1 count, P2-P3 value 1, P4.. up to five
  // latched counters as f32, oldest first.
  static int BufferLatch(Dsp& d, Command& c) {
    AxisState& ax = d.axes_[c.p[0]];
    const int count = static_cast<int>(ax.latch_fifo.size());
    d.mem_.Write16(SlotWordAddr(c.slot, 1), static_cast<std::uint16_t>(count));
    // Value 1: the stream value running at the newest latch, else the newest latched counter.
    d.mem_.WriteI32(SlotWordAddr(c.slot, 2), ax.latch_stream_index >= 0 ? static_cast<std::int32_t>(ax.latch_stream_index)
                                             : count                    ? ax.latch_fifo.back()
                                                                        : ax.latched);
    // Unused places are filled with 0, so nothing from the slot's earlier contents looks like a
    // latch. An f32 holds whole numbers exactly only up to 16777216; larger counters may be
    // rounded here, but not in the 32-bit P2-P3.
    for (int i = 0; i < 5; ++i) {
      const float v = i < count ? static_cast<float>(ax.latch_fifo[static_cast<std::size_t>(i)]) : 0.0f;
      d.mem_.WriteF32(SlotWordAddr(c.slot, 4 + 2 * i), v);
    }
    ax.latch_fifo.clear();
    return result::kOk;
  }

  // --- Host-side direct control -------------------------------------------------------------------
  static int TicksPerControlPeriod(const Dsp& d) { return std::max<int>(d.ctrl_mult_, 1); }
  static int DirectDda(Dsp& d, Command& c) {
    AxisState& ax = d.axes_[c.p[0]];
    // Direct steps are accepted in control mode 11 only; SetTargetRealPos asks for mode 21 in the
    // same way.
    if (ax.ctrl_mode != 11) return result::kControlMode;
    // P1 is a signed distance: 0xFFF6 means -10.
    ax.direct_left = static_cast<std::int16_t>(c.p[1]);  // a newer value replaces what is left
    ax.direct_ticks = TicksPerControlPeriod(d);
    return result::kOk;
  }
  // The place of a value follows from the axis number and not from its rank in the mask: axis 0 is
  // always in P1-P2 and axis 3 in P7-P8, whichever other axes are chosen.
  static std::int32_t RealValue(const Command& c, int axis) { return c.I(1 + 2 * axis); }
  static int SetCurrentRealPos(Dsp& d, Command& c) {
    // P0 is a mask of axes (0x05 is axes 0 and 2). The first pass only checks, so that one busy
    // axis refuses the command before any other axis has changed.
    for (int a = 0; a < d.AxisCount(); ++a) {
      if ((c.p[0] >> a & 1) && d.axes_[a].state_code != 0) return result::kAxisInUse;
    }
    for (int a = 0; a < d.AxisCount(); ++a) {
      if (!(c.p[0] >> a & 1)) continue;
      AxisState& ax = d.axes_[a];
      ax.direct_left = 0;
      ax.direct_ticks = 0;
      // Only the offset changes, not the command position itself: with c = 1000 and a new value of
      // 200 it becomes -800, and c + offset reads 200.
      ax.cmd_offset = RealValue(c, a) - ax.c;
    }
    return result::kOk;
  }
  static int SetTargetRealPos(Dsp& d, Command& c) {
    for (int a = 0; a < d.AxisCount(); ++a) {
      if ((c.p[0] >> a & 1) && d.axes_[a].ctrl_mode != 21) return result::kControlMode;
    }
    for (int a = 0; a < d.AxisCount(); ++a) {
      if (!(c.p[0] >> a & 1)) continue;
      AxisState& ax = d.axes_[a];
      // The target is first brought back into the frame of c. With c = 1000, an offset of -800 and
      // a target of 500, the distance is 500 + 800 - 1000 = 300.
      ax.direct_left = (RealValue(c, a) - ax.cmd_offset) - ax.c;
      ax.direct_ticks = TicksPerControlPeriod(d);
      ax.target = RealValue(c, a);
    }
    return result::kOk;
  }
  static int StopRealAxes(Dsp& d, Command& c) {
    // No control mode or state is checked, so a stop is never refused. Only the direct distance is
    // dropped; other motion is not touched here.
    for (int a = 0; a < kAxes; ++a) {
      if (!(c.p[0] >> a & 1)) continue;
      d.axes_[a].direct_left = 0;
      d.axes_[a].direct_ticks = 0;
    }
    return result::kOk;
  }

  // --- Counters ---------------------------------------------------------------------------------------
  static int SetEncoderCounter(Dsp& d, Command& c) {
    AxisState& ax = d.axes_[c.p[0]];
    // The position is rounded first so that the offset is a whole number: setting 0 at x = 12.6
    // gives -13.
    ax.enc_offset = static_cast<double>(c.I(1)) - std::round(ax.x);
    return result::kOk;
  }
  static int SetCommandCounter(Dsp& d, Command& c) {
    AxisState& ax = d.axes_[c.p[0]];
    const float v = c.F(1);
    if (!std::isfinite(v)) return result::kNotAllowed;
    // The counter and the target move by the same shift, so the distance between them is kept.
    // With c = 1000, an offset of -800 and a target of 500, setting 0 shifts by -200: the offset
    // becomes -1000, the target 300, and 300 still remain.
    const double shift = static_cast<double>(v) - (ax.c + ax.cmd_offset);
    ax.cmd_offset += shift;
    ax.target = static_cast<std::int32_t>(std::lround(ax.target + shift));
    return result::kOk;
  }
  static int SetEncoderRing(Dsp& d, Command& c) {
    const std::int32_t length = c.I(1);
    // Lengths below 2, negative ones included, are stored as 0 and not refused.
    d.axes_[c.p[0]].ring_length = length >= 2 ? length : 0;
    return result::kOk;
  }
  static int SetPosition(Dsp& d, Command& c) {
    AxisState& ax = d.axes_[c.p[0]];
    const float v = c.F(1);
    if (!std::isfinite(v)) return result::kNotAllowed;
    // The offset is taken against the source now selected: setting 0 with x = 250 on source 1
    // gives -250. PosFeedbackSource recalculates it when the source changes.
    ax.pos_offset = static_cast<double>(v) - (ax.pos_src == 1 ? ax.x : ax.c);
    return result::kOk;
  }
};

namespace {

// Each row gives the code, the name, a flag and the handler. The handlers in Commands that use P0
// as an axis index without checking it all have the flag set, so a new one of that kind needs it
// too. The rows are not in strict code order, which the linear search in FindCommand allows.
const CommandEntry kTable[] = {
    {0x1000, "DSP_CMD_NOP", false, &Commands::Nop},
    {0x1003, "DSP_CMD_SET_DI_FILTER", false, &Commands::SetDiFilter},
    {0x1004, "DSP_CMD_SET_GDO", false, &Commands::SetGeneralOutput},
    {0x1006, "DSP_CMD_MPG_CARD_SETUP", false, &Commands::StoreOnly},
    {0x1009, "DSP_CMD_SET_SERVO_PERIOD", false, &Commands::SetServoPeriod},
    {0x1011, "DSP_CMD_SET_PULSE_MODE", true, &Commands::SetPulseMode},
    {0x1012, "DSP_CMD_SET_PULSE_DIRECTION", true, &Commands::SetPulseDirection},
    {0x1013, "DSP_CMD_SET_PULSE_LEVEL", true, &Commands::SetPulseLevel},
    {0x1016, "DSP_CMD_SET_AXIS_OUTPUT", true, &Commands::SetAxisOutput},
    {0x1018, "DSP_CMD_SET_AXIS_IO_FILTER", true, &Commands::SetIoFilter},
    {0x101B, "DSP_CMD_SET_ENC_CFG", true, &Commands::SetEncoderMode},
    {0x101D, "DSP_CMD_SET_ENC_COUNTER", true, &Commands::SetEncoderCounter},
    {0x101E, "DSP_CMD_SET_ENC_VRING", true, &Commands::SetEncoderRing},
    {0x101F, "DSP_CMD_AXIS_101F", true, &Commands::StoreOnly},
    {0x1021, "DSP_CMD_SET_INPUT_LOGIC", true, &Commands::SetInputLogic},
    {0x1022, "DSP_CMD_SET_INPUT_ENABLE", true, &Commands::SetInputEnable},
    {0x1023, "DSP_CMD_SET_SOFTLIMIT", true, &Commands::SetSoftLimit},
    {0x1026, "DSP_CMD_SET_CMD_COUNTER", true, &Commands::SetCommandCounter},
    {0x1027, "DSP_CMD_SET_POSITION", true, &Commands::SetPosition},
    {0x1031, "DSP_CMD_GROUP_SETUP", false, &Commands::GroupSetup},
    {0x1032, "DSP_CMD_GROUP_RELEASE", false, &Commands::GroupRelease},
    {0x1041, "DSP_CMD_SET_CTRL_MODE", true, &Commands::SetCtrlMode},
    {0x1042, "DSP_CMD_SET_CTRL_PARAM", true, &Commands::SetCtrlParam},
    {0x1043, "DSP_CMD_POS_FEEDBACK_SRC", true, &Commands::PosFeedbackSource},
    {0x1044, "DSP_CMD_SPEED_FEEDBACK_SRC", true, &Commands::SpeedFeedbackSource},
    {0x1046, "DSP_CMD_SET_MECH_PARAM", true, &Commands::SetMechParam},
    {0x1051, "DSP_CMD_INT_FACTOR_PREPARE", false, &Commands::IntFactorPrepare},
    {0x1052, "DSP_CMD_INT_FACTOR_DEFAULT", false, &Commands::IntFactorDefault},
    {0x1053, "DSP_CMD_SET_INT_FACTOR", false, &Commands::SetIntFactor},
    {0x1061, "DSP_CMD_DIVOD_1061", false, &BufferCommands::Rescan},
    {0x1062, "DSP_CMD_SET_DIVOD_DO", false, &Commands::SetBusOutput},
    {0x1063, "DSP_CMD_SET_DIVOD_SPEED", false, &Commands::SetBusSpeed},
    {0x1064, "DSP_CMD_SAVE_DIVOD_SPEED", false, &Commands::SaveBusSpeed},
    {0x1072, "DSP_CMD_SET_HOME_CFG", true, &HomingCommands::SetHomeConfig},
    {0x1073, "DSP_CMD_HOME_START", true, &HomingCommands::HomeStart},
    {0x1086, "DSP_CMD_T_CHANGE_V", true, &MoveCommands::ChangeSpeed},
    {0x1087, "DSP_CMD_CHANGE_P", true, &MoveCommands::ChangePosition},
    {0x1091, "DSP_CMD_ABS_MOVE", true, &MoveCommands::LineMove},
    {0x1093, "DSP_CMD_ABS_HELICAL", true, &MoveCommands::HelixMove},
    {0x1095, "DSP_CMD_MOVE", true, &MoveCommands::LineMove},
    {0x1097, "DSP_CMD_HELICAL", true, &MoveCommands::HelixMove},
    {0x1099, "DSP_CMD_VELOCITY", true, &MoveCommands::VelocityMove},
    {0x109B, "DSP_CMD_ABS_ARC", true, &MoveCommands::ArcMove},
    {0x109D, "DSP_CMD_ARC", true, &MoveCommands::ArcMove},
    {0x10A2, "DSP_CMD_CMPTRIG_CONFIG", true, &Commands::CompareConfig},
    {0x10A3, "DSP_CMD_CMPTRIG_START", true, &Commands::CompareStart},
    {0x10A4, "DSP_CMD_CMPTRIG_INTERVAL", true, &Commands::CompareInterval},
    {0x10A7, "DSP_CMD_LATCH_CONFIG", true, &Commands::LatchConfig},
    {0x10A8, "DSP_CMD_BUFFER_LATCH", true, &Commands::BufferLatch},
    {0x10C1, "DSP_CMD_BUFFER_INITIAL", false, &BufferCommands::Initial},
    {0x10C2, "DSP_CMD_BUFFER_CONTINUE", false, &BufferCommands::Continue},
    {0x10C3, "DSP_CMD_BUFFER_REINIT", false, &BufferCommands::Reinit},
    {0x10C4, "DSP_CMD_BUFFER_RELEASE", false, &BufferCommands::Release},
    {0x10C5, "DSP_CMD_BUFFER_PAUSE", false, &BufferCommands::Pause},
    {0x10C6, "DSP_CMD_BUFFER_START", false, &BufferCommands::Start},
    {0x10C7, "DSP_CMD_BUFFER_RUN_ALL", false, &BufferCommands::RunAll},
    {0x10AA, "DSP_CMD_MPG_10AA", false, &Commands::StoreOnly},
    {0x10AB, "DSP_CMD_MPG_CONFIG_A", false, &Commands::StoreOnly},
    {0x10AC, "DSP_CMD_MPG_CONFIG_B", false, &Commands::MpgConfigB},
    {0x10AD, "DSP_CMD_MPG_CONFIG_C", false, &Commands::MpgAxisMask},
    {0x10AE, "DSP_CMD_MPG_CONFIG_D", false, &Commands::MpgGain},
    {0x10AF, "DSP_CMD_SET_MPG", true, &Commands::SetMpg},
    {0x10D7, "DSP_CMD_PATH_DO", false, &PathCommands::Record},
    {0x10D8, "DSP_CMD_FOLLOWING_MOVE_PATH_WAIT", false, &PathCommands::Record},
    {0x10D9, "DSP_CMD_FOLLOWING_MOVE_CONFIG", false, &PathCommands::Record},
    {0x10E2, "DSP_CMD_DRV_HOLD", false, &MoveCommands::Hold},
    {0x10E3, "DSP_CMD_DRV_START", false, &MoveCommands::DriveStart},
    {0x10E4, "DSP_CMD_STOP_MODE0", false, &MoveCommands::StopDecelerating},
    {0x10E5, "DSP_CMD_STOP_MODE1", false, &MoveCommands::StopImmediate},
    {0x10E7, "DSP_CMD_CONTI_INTERP_CONFIG", false, &PathCommands::ContiConfig},
    {0x10E8, "DSP_CMD_CONTI_INTERP_END", false, &PathCommands::ContiEnd},
    {0x10E9, "DSP_CMD_DIRECT_DDA", true, &Commands::DirectDda},
    {0x10EA, "DSP_CMD_SET_CURRENT_REAL_POS", false, &Commands::SetCurrentRealPos},
    {0x10EB, "DSP_CMD_SET_TARGET_REAL_POS", false, &Commands::SetTargetRealPos},
    {0x10EC, "DSP_CMD_STOP_REAL_AXES", false, &Commands::StopRealAxes},
    {0x10ED, "DSP_CMD_SET_CTRL_PERIOD_MULT", false, &Commands::SetCtrlPeriodMult},
    {0x10EE, "DSP_CMD_SET_BLENDING_LENGTH", true, &Commands::SetBlending},
    {0x10F4, "DSP_CMD_FLASH_READ", false, &Commands::FlashRead},
};

}  // namespace

// Returns null for an unknown code. The first match wins, so a second row with the same code would
// never be reached. The pointer leads into the static table and stays valid for the whole run.
const CommandEntry* FindCommand(std::uint16_t code) {
  for (const CommandEntry& e : kTable) {
    if (e.code == code) return &e;
  }
  return nullptr;
}

// Gives the whole table for walking through; count is written without a check and must not be
// null.
const CommandEntry* CommandTable(int* count) {
  *count = static_cast<int>(sizeof kTable / sizeof kTable[0]);
  return kTable;
}

}  // namespace ro730::card
