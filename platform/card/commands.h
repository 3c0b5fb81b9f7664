// The DSP's command table: one entry per mailbox code, with the handler that executes it. A handler returns
// 0 when the command ran, or the negative DSP result with which the slot is refused (then it changed
// nothing). Handlers write every status word they change before they return.
#pragma once

#include <cstdint>

namespace ro730::card {

class Dsp;
struct Command;

struct CommandEntry {
  std::uint16_t code;
  const char* name;
  bool axis_word;  // P0 is an axis index (checked against the card's axes before the handler runs)
  int (*run)(Dsp& dsp, Command& cmd);
};

// The entry of `code`, nullptr for a code the firmware does not know.
const CommandEntry* FindCommand(std::uint16_t code);

// Every entry, for listings and tests.
const CommandEntry* CommandTable(int* count);

}  // namespace ro730::card
