// The continuous-interpolation feeder: a worker thread per started chain that asks the driver for the next
// queued segments (RO730_IOCTL_CONTINUE_START_NEXT) until the driver's list is empty, a request or the DSP
// fails, or a stop clears the feeder's axis mask; it then releases the chain's group and ends.
//
// Contract:
// - Feeders belong to a card. Each card has one stop mask (the axis mask of its running feeders, 0 when
//   none); clearing it makes every feeder of the card end after its current cycle. One library-wide lock
//   guards the masks and the threads; it is held only for single reads and writes, never across a request.
// - StartFeeder() sets the card's mask to args.mask before the thread runs, so the feeder never takes its own
//   start for a stop. When the feeder cannot be started (no memory for its record, no thread) it clears the
//   mask, starts the held group and releases it (the chain is not left held), and answers
//   ERROR_CONTI_INTERP_START; otherwise SUCCESS_NO_ERROR.
// - StopFeederOnAxis() is the stop's part: it clears the card's mask when the stopped axis is one of the
//   feeder's axes, in one lock hold (test and clear together).
// - StopFeeders() clears the card's mask and waits until every feeder of the card has ended and been joined;
//   close runs it before it closes the handle, and the end of the process runs it for every card.
// - The console lines of the feeder go to standard output unless a sink is set.
#pragma once

#include <chrono>
#include <cstdint>

namespace ro730::library {

struct ContiFeederArgs {
  std::uint8_t card = 0;
  std::uint16_t mask = 0;
  std::uint16_t count = 0;  // feed cycles before the held group is started; 0: start when the list is empty
};

std::int16_t StartFeeder(const ContiFeederArgs& args);
void StopFeederOnAxis(std::uint8_t card, std::uint16_t axis);
void StopFeeders(std::uint8_t card);

// The card's stop mask (0: no feeder running).
std::uint16_t FeederAxisMask(std::uint8_t card);
// Waits, within `bound`, until no feeder of the card runs; false when one still runs.
bool WaitFeedersEnded(std::uint8_t card, std::chrono::milliseconds bound);

using FeederConsole = void (*)(const char* line);
// Replaces the console sink (null: standard output).
void SetFeederConsole(FeederConsole sink);

// Test seam: the next start fails as if its record could not be allocated or its thread not created.
enum class FeederStartFault { kNone, kNoMemory, kNoThread };
void FailNextFeederStart(FeederStartFault fault);

}  // namespace ro730::library
