// The common pattern of the routines that turn one request into exactly one DSP command: clear the last
// interrupt code, the busy test, the axis word, one further check, one reserved slot, the sealed post and the
// answer {1, slot}. A routine is a row of data (OneCommandRoutine); the families keep their rows in tables.
//
// Contract:
// - RunOneCommandRoutine() runs the steps in this order and refuses only before the reservation, so a refused
//   request leaves the mailbox untouched; the clearing of the last interrupt code happens first, refused or
//   not.
// - The busy test refuses with the row's busy word only when the axis's group runs continuous interpolation;
//   any other outcome of it (an axis in no group included) lets the routine go on.
// - The words posted come from the request unchanged; the driver checks no forwarded value.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sources/driver/card_context.h"
#include "sources/driver/dsp_commands.h"
#include "sources/driver/request_block.h"

namespace ro730::driver {

// Where a routine's parameter words come from.
enum class WordSource : std::uint8_t {
  kParams,          // P0 .. P(n-1) = params[0 .. n-1]
  kAxisThenParams,  // P0 = the axis index of params[0], P1 .. P(n-1) = params[1 .. n-1]
  kAxisZeroParam1,  // P0 = the axis index, P1 = 0, P2 = params[1] (servo on through the axis output)
};

// The check a routine runs after the axis word and before the reservation.
enum class FurtherCheck : std::uint8_t {
  kNone,
  kAxisMoving,      // the axis's busy word (1804 + 40a) reads 1
  kCompareTrigger,  // the axis's compare trigger is active (bit 14 of 1828 + 40a)
};

struct OneCommandRoutine {
  std::uint16_t function;  // request function number
  const char* request;     // request name without RO730_IOCTL_
  const char* routine;
  std::uint16_t code;      // DSP command
  WordSource source;
  int words;               // parameter words posted (0..14)
  std::uint16_t busy_word; // 0: no busy test
  FurtherCheck further;
  std::uint16_t further_word;  // the refusal of the further check
  bool clears;             // sets the card's last interrupt code to 0 first
};

// True when every routine posts as many words as its DSP command takes; each family checks its table with it
// at compile time. (The commands are compared by value, not through FindDspCommand's pointer: the
// undefined-behaviour sanitizer makes pointer tests non-constant.)
template <std::size_t N>
constexpr bool WordCountsMatchTheCommands(const OneCommandRoutine (&routines)[N]) {
  for (const OneCommandRoutine& r : routines) {
    bool found = false;
    for (const DspCommand& c : kDspCommands) {
      if (c.code == r.code) found = c.words == r.words;
    }
    if (!found) return false;
  }
  return true;
}

std::uint16_t RunOneCommandRoutine(CardContext& card, const OneCommandRoutine& routine,
                                   const std::uint16_t* params, Answer* answer);

}  // namespace ro730::driver
