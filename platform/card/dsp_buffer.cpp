// Data buffers: creation, pieces, flash programming of the two images, position streams fed one value per
// control period; and the remote-I/O bus cycle.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/card/dsp.h"
#include "platform/card/move_commands.h"

namespace ro730::card {

bool SignalActive(const AxisState& ax, int signal, bool moving);

namespace {

// These numbers serve both as the bit position in input_enable and as the signal argument of
// SignalActive, so the two uses must keep the same numbering.
constexpr int kSigPlusLimit = 0, kSigMinusLimit = 1, kSigAlarm = 4, kSigServoReady = 6;

bool Enabled(const AxisState& ax, int sig) { return (ax.input_enable >> sig) & 1; }

// Reinterprets the 32 stored bits as a float instead of converting the number: 0x3F800000 gives
// 1.0. memcpy does this without breaking the aliasing rules.
float AsFloat(std::uint32_t raw) {
  float f;
  std::memcpy(&f, &raw, sizeof f);
  return f;
}

}  // namespace

// --- Commands ------------------------------------------------------------------------------------------

namespace {

// The buffer a command names by P0 (type) and P1 (axis); FPGA image buffers are always present.
DataBuffer* Find(std::map<std::pair<int, int>, DataBuffer>& buffers, int type, int axis) {
  auto it = buffers.find({type, axis});
  if (it != buffers.end()) return &it->second;
  // A missing buffer of type 1 is made here at full capacity, so even a lookup can add a map
  // entry. Callers check the axis first, because this function would create an entry for whatever
  // number it is given.
  if (type != 1) return nullptr;
  DataBuffer& b = buffers[{type, axis}];
  b.size = BufferCapacity(type);
  return &b;
}

}  // namespace

// Creates or replaces a buffer, dropping the values loaded before. The size is compared unsigned,
// so -1 counts as 4294967295. A buffer whose stream is running is refused, because FeedStreams
// still takes values from it.
int BufferCommands::Initial(Dsp& d, Command& c) {
  const std::uint32_t capacity = BufferCapacity(c.p[0]);
  if (capacity == 0) return result::kBufferType;
  if (c.p[1] >= d.AxisCount()) return result::kNotAllowed;
  const std::uint32_t size = static_cast<std::uint32_t>(c.I(2));
  if (size == 0 || size > capacity) return result::kBufferSize;
  auto it = d.buffers_.find({c.p[0], c.p[1]});
  if (it != d.buffers_.end() && it->second.running) return result::kBufferInUse;
  DataBuffer fresh;
  fresh.size = size;
  d.buffers_[{c.p[0], c.p[1]}] = fresh;
  // One byte count serves all buffers: it shows the one that took the latest piece and goes back
  // to 0 whenever any buffer is set up anew.
  d.buffer_bytes_shown_ = 0;
  return result::kOk;
}

// Empties a buffer but keeps the size it was created with. When there is none, it creates one at
// the full capacity of the type, so it also works without an earlier Initial.
int BufferCommands::Reinit(Dsp& d, Command& c) {
  const std::uint32_t capacity = BufferCapacity(c.p[0]);
  if (capacity == 0) return result::kBufferType;
  if (c.p[1] >= d.AxisCount()) return result::kNotAllowed;
  auto it = d.buffers_.find({c.p[0], c.p[1]});
  if (it != d.buffers_.end() && it->second.running) return result::kBufferInUse;
  DataBuffer fresh;
  fresh.size = it != d.buffers_.end() ? it->second.size : capacity;
  d.buffers_[{c.p[0], c.p[1]}] = fresh;
  d.buffer_bytes_shown_ = 0;
  return result::kOk;
}

int BufferCommands::Continue(Dsp& d, Command& c) {
  if (c.p[1] >= d.AxisCount()) return result::kNotAllowed;
  DataBuffer* b = Find(d.buffers_, c.p[0], c.p[1]);
  if (!b) return result::kBufferNotReady;
  const std::uint16_t bytes = c.p[2];
  // The values lie in p[4]..p[13], which holds five words of 32 bits, hence at most 20 bytes. For
  // example, 12 bytes are three values, read from p[4], p[6] and p[8].
  if (bytes == 0 || bytes > 20 || bytes % 4 != 0) return result::kBufferSize;
  if (b->complete || b->running) return result::kBufferInUse;
  // The sum is formed in 64 bits so that it cannot wrap and slip under the size.
  if (static_cast<std::uint64_t>(b->Bytes()) + bytes > b->size) return result::kBufferFull;
  // The raw bits are stored whatever the type; FeedStreams decides later whether a value is an
  // integer or a float.
  for (int i = 0; i < bytes / 4; ++i) b->values.push_back(static_cast<std::uint32_t>(c.I(4 + 2 * i)));
  // A nonzero p[3] marks the last piece. From then on further pieces are refused until the buffer
  // is set up again, and an image can be programmed.
  b->complete = c.p[3] != 0;
  d.buffer_bytes_shown_ = b->Bytes();
  return result::kOk;
}

// Releasing a buffer that does not exist succeeds, so the host may repeat the command. A running
// stream is ended first, while EndStream can still find the buffer.
int BufferCommands::Release(Dsp& d, Command& c) {
  auto it = d.buffers_.find({c.p[0], c.p[1]});
  if (it == d.buffers_.end()) return result::kOk;
  if (it->second.running && c.p[1] < kAxes) d.EndStream(c.p[1]);
  d.buffers_.erase(it);
  return result::kOk;
}

int BufferCommands::Pause(Dsp& d, Command& c) {
  auto it = d.buffers_.find({c.p[0], c.p[1]});
  if (it == d.buffers_.end() || !it->second.running || c.p[1] >= kAxes) return result::kOk;
  d.EndStream(c.p[1]);  // the next start with restart 0 goes on from the value it stopped at
  return result::kOk;
}

namespace {

// Whether axis `a` may start a stream of `type`: it leads or belongs to a group without other motion, no
// inhibit is active and it is not in MPG mode.
int StreamChecks(Dsp& d, int a, int type) {
  // Limits are not checked here, since the direction of travel is known only once a value has been
  // taken; FeedStreams checks them. A stream of the same type already running on the axis does not
  // block a new start.
  AxisState& ax = d.Axis(a);
  if (ax.group < 0) return result::kDimension;
  if (d.GlobalInputs() & 0x8000) return result::kInhibitEmg;
  if (Enabled(ax, kSigAlarm) && SignalActive(ax, kSigAlarm, false)) return result::kInhibitAlm;
  if (Enabled(ax, kSigServoReady) && !SignalActive(ax, kSigServoReady, false)) return result::kInhibitRdy;
  if (d.Group(ax.group).motion.active) return result::kAxisInUse;
  if (ax.stream_type != 0 && ax.stream_type != type) return result::kAxisInUse;
  if (ax.mpg_word & 1) return result::kNotAllowed;
  return result::kOk;
}

// Values a stream start runs: type 5 counts values, type 3 bytes; 0 runs everything loaded.
bool StreamLength(const DataBuffer& b, int type, std::uint32_t length_word, std::size_t* values) {
  // A length word of 40 means 40 values for type 5 but 10 values for type 3. An empty buffer
  // passes with a length of 0 and gives an end of 0, which FeedStreams handles.
  const std::size_t n = type == 5 ? length_word : length_word / 4;
  if (n > b.values.size()) return false;
  *values = n ? n : b.values.size();
  return true;
}

}  // namespace

static void BeginStream(Dsp& d, int a, int type, DataBuffer& b, bool loop, bool restart, std::uint16_t option,
                        std::size_t end) {
  AxisState& ax = d.Axis(a);
  // start_c is the origin for relative type 5 values. It is taken anew on a restart or when no
  // value has run yet; a resumed stream keeps its old origin and position.
  if (restart || b.current < 0) {
    b.next = 0;
    b.start_c = ax.c;
  }
  // A resumed stream may already stand at or past the new end, for example next 40 with end 30. It
  // then begins again at the first value, with start_c unchanged.
  if (b.next >= end) b.next = 0;
  b.end = end;
  b.loop = loop;
  b.option = option;
  b.running = true;
  ax.stream_type = type;
  ax.stream_left = 0;
  // With no ticks left the axis stands still until the next control period starts and FeedStreams
  // takes the first value.
  ax.stream_ticks = 0;
}

int BufferCommands::Start(Dsp& d, Command& c) {
  const int type = c.p[0];
  const int a = c.p[1];
  if (a >= d.AxisCount()) return result::kNotAllowed;
  DataBuffer* b = Find(d.buffers_, type, a);
  if (!b) return result::kBufferNotReady;
  const std::uint32_t length = c.p[2];
  if (type == 1 || type == 2) {
    if (!b->complete) return result::kBufferNotReady;
    if (length > b->Bytes()) return result::kBufferSize;
    const FlashImage which = type == 2 ? FlashImage::kDsp : FlashImage::kFpga;
    // The work gets its own copy of the bytes, so it does not depend on the buffer once the
    // command has started. A length of 0 takes everything loaded.
    std::vector<std::uint8_t> image = b->ImageBytes(length ? length : b->Bytes());
    d.dsp_state_ = 2;
    d.flash_state_ = 1;
    d.flash_progress_ = 0;
    // The function passed here runs when the programming time is over. Its result then decides the
    // slot: kOk clears the flag, a negative code refuses the command.
    d.StartLongWork(c, type == 2 ? d.config_.dsp_program_ns : d.config_.fpga_program_ns, true,
                    [&d, which, image = std::move(image)] {
                      d.dsp_state_ = 1;
                      // On a simulated failure the flash contents stay as they were, and state 3
                      // is set before the refusal is returned.
                      if (d.faults_.flash_failure) {
                        d.flash_state_ = 3;
                        return result::kBufferInfo;
                      }
                      d.flash_.Program(which, image);
                      d.SaveFlash();
                      d.flash_state_ = 2;
                      d.flash_progress_ = 100;
                      return result::kOk;
                    });
    return result::kLongCommand;
  }
  if (!IsStreamType(type)) return length > b->Bytes() ? result::kBufferSize : result::kOk;  // storage only
  std::size_t end = 0;
  if (!StreamLength(*b, type, length, &end)) return result::kBufferSize;
  if (int rc = StreamChecks(d, a, type)) return rc;
  // Stored only after all checks have passed; RunAll later reuses this length together with the
  // buffer's loop and option.
  b->length_word = length;
  BeginStream(d, a, type, *b, c.p[3] != 0, c.p[4] != 0, c.p[5], end);
  return result::kOk;
}

// Starts the buffers of all axes in the mask from their first value: mask 0x0005 means axes 0 and
// 2. A bit at or above the axis count refuses the whole command, and an empty mask succeeds
// without starting anything.
int BufferCommands::RunAll(Dsp& d, Command& c) {
  const int type = c.p[0];
  if (!IsStreamType(type)) return result::kBufferType;
  const std::uint16_t mask = c.p[1];
  // Every buffer of the mask is checked before any starts, so that they start together or not at all.
  std::vector<std::pair<int, std::size_t>> runs;  // axis, values to run
  for (int a = 0; a < 16; ++a) {
    if (!(mask >> a & 1)) continue;
    DataBuffer* b = a < d.AxisCount() ? Find(d.buffers_, type, a) : nullptr;
    if (!b) return result::kBufferNotReady;
    std::size_t end = 0;
    if (!StreamLength(*b, type, b->length_word, &end)) return result::kBufferSize;
    if (int rc = StreamChecks(d, a, type)) return rc;
    runs.push_back({a, end});
  }
  for (const auto& [a, end] : runs) {
    // Find cannot return null here, because the first loop found each of these buffers and nothing
    // has been erased since.
    DataBuffer& b = *Find(d.buffers_, type, a);
    BeginStream(d, a, type, b, b.loop, true, b.option, end);
  }
  return result::kOk;
}

int BufferCommands::Rescan(Dsp& d, Command&) {
  d.BusCycle();
  return result::kOk;
}

// --- Streams ---------------------------------------------------------------------------------------------

void Dsp::EndStream(int a) {
  AxisState& ax = axes_[a];
  // The buffer is looked up by stream_type, so its running mark must be cleared before stream_type
  // is. The buffer's position and origin stay for a later resume, and the command c stays where it
  // is.
  if (ax.stream_type) {
    auto it = buffers_.find({ax.stream_type, a});
    if (it != buffers_.end()) it->second.running = false;
  }
  ax.stream_type = 0;
  ax.stream_left = 0;
  ax.stream_ticks = 0;
}

// At each control period's start a running stream takes its next value and spreads the command's way to it
// over the period; inhibits (emergency stop, alarm, servo ready, a limit in the direction of travel) end it.
void Dsp::FeedStreams(bool period_start) {
  const bool estop = (global_inputs_ & 0x8000) != 0;
  for (int a = 0; a < kAxes; ++a) {
    AxisState& ax = axes_[a];
    if (!ax.stream_type) continue;
    auto it = buffers_.find({ax.stream_type, a});
    // Catches a buffer that was removed or stopped while the axis still counts as streaming.
    if (it == buffers_.end() || !it->second.running) {
      EndStream(a);
      continue;
    }
    DataBuffer& b = it->second;
    if (period_start) {
      // A stream that does not loop ends here, one period after its last value was taken, so that
      // value has had all its ticks. The test for an end of 0 keeps a looping empty buffer from
      // reading values[0].
      if (b.next >= b.end) {
        if (!b.loop || b.end == 0) {
          EndStream(a);
          continue;
        }
        b.next = 0;
      }
      const std::uint32_t raw = b.values[b.next];
      double target = 0;
      if (ax.stream_type == 3) {
        const double v = static_cast<std::int32_t>(raw);
        // Option 1 gives positions in the command frame, so the offset is removed to reach the
        // mechanical frame of c. Otherwise each value is an increment: from c = 1000, the values
        // 10 and 20 lead to 1010 and then 1030.
        target = b.option == 1 ? v - ax.cmd_offset : ax.c + v;
      } else {
        const double v = AsFloat(raw);
        // A NaN or infinity would spread into c and stay there, so the stream ends before the
        // value is used.
        if (!std::isfinite(v)) {
          EndStream(a);
          continue;
        }
        // Relative values count from start_c, not from the previous value: with start_c = 1000, 10
        // and 20 lead to 1010 and 1020. A loop does not move this origin.
        target = b.option == 1 ? v - ax.cmd_offset : b.start_c + v;
      }
      ax.stream_left = target - ax.c;
      ax.stream_ticks = std::max<int>(ctrl_mult_, 1);
      ax.target = static_cast<std::int32_t>(std::lround(target + ax.cmd_offset));
      b.current = static_cast<std::int64_t>(b.next);
      ++b.next;
    }
    // A remaining way of 0 picks the minus limit, but the test of stream_left below then ignores
    // it, so an axis standing on a limit may hold its position.
    const int sig = ax.stream_left > 0 ? kSigPlusLimit : kSigMinusLimit;
    const bool blocked = estop || (Enabled(ax, kSigAlarm) && SignalActive(ax, kSigAlarm, true)) ||
                         (Enabled(ax, kSigServoReady) && !SignalActive(ax, kSigServoReady, true)) ||
                         (ax.stream_left != 0 && Enabled(ax, sig) && SignalActive(ax, sig, true));
    if (blocked) {
      EndStream(a);
      continue;
    }
    if (ax.stream_ticks <= 0) continue;
    // Dividing what is left by the ticks left gives equal steps: 100 over 4 ticks is 25, then 75 /
    // 3 = 25. The last tick divides by 1 and takes the whole rest, so no rounding remainder is
    // carried over.
    const double step = ax.stream_left / ax.stream_ticks;
    ax.c += step;
    ax.stream_left -= step;
    --ax.stream_ticks;
  }
}

// --- Remote-I/O bus --------------------------------------------------------------------------------------

void Dsp::BusCycle() {
  if (bus_error_) {
    scan_word_ = 0;  // nothing answers; the input words keep their last values
    return;
  }
  scan_word_ = input_present_;
  // Bit i stands for input module 8 + i. An absent module reads as 0, unlike during a bus error.
  for (int i = 0; i < 8; ++i) input_words_[i] = (input_present_ >> i & 1) ? module_inputs_[i] : 0;
  for (int g = 0; g < 8; ++g) {
    // Only modules that are present take over the output image; during a bus error they hold their
    // last word.
    if (output_present_ >> g & 1) module_outputs_[g] = output_image_[g];
  }
}

void Dsp::SetInputModulePresent(int module, bool present) {
  if (module < 8 || module > 15) return;
  // Module 10 becomes bit 2, mask 0x04. The scan word and input words follow at the next bus
  // cycle.
  const std::uint8_t bit = static_cast<std::uint8_t>(1u << (module - 8));
  input_present_ = static_cast<std::uint8_t>(present ? input_present_ | bit : input_present_ & ~bit);
}

void Dsp::SetOutputModulePresent(int group, bool present) {
  if (group < 0 || group > 7) return;
  const std::uint8_t bit = static_cast<std::uint8_t>(1u << group);
  output_present_ = static_cast<std::uint8_t>(present ? output_present_ | bit : output_present_ & ~bit);
  // A removed module loses its word at once, so one plugged in again holds 0 until a bus cycle
  // writes the image to it.
  if (!present) module_outputs_[group] = 0;
}

void Dsp::SetModuleInputs(int module, std::uint16_t bits) {
  if (module < 8 || module > 15) return;
  // The levels are kept even while the module is absent and show up at the first working bus cycle
  // after it is present.
  module_inputs_[module - 8] = bits;
}

std::optional<std::uint16_t> Dsp::OutputModule(int group) const {
  // The range is checked before the shift, so a negative or too large group never becomes a shift
  // count.
  if (group < 0 || group > 7 || !(output_present_ >> group & 1)) return std::nullopt;
  return module_outputs_[group];
}

void Dsp::SetBusError(bool on) { bus_error_ = on; }

}  // namespace ro730::card
