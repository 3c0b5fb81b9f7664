// A scripted stand-in for the card driver, for the library's tests: a function driver registered with the
// kernel layer that adds one device interface of the card class per fake card, publishes the registry
// values the card spec gives, admits one open handle per card, and answers every request from a table of
// handlers keyed by request code (a default row answers as a healthy card would).
//
// The fixture ScriptedMachine boots the cards through the machine hooks of platform/os on the first
// enumeration, and tears the kernel down at its end. Everything runs on the test's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/kernel/status.h"
#include "ro730/request.h"

namespace ro730::library::testing {

// One fake card: the values its driver publishes under the device key (absent: not written).
struct CardSpec {
  std::optional<std::uint32_t> cardId;
  std::optional<std::uint32_t> pcbVer;
  std::optional<std::uint32_t> pldVer;
};

// What a handler answers: the completion status of the request (a failure status makes the library's
// device control fail and copies nothing back).
using Handler = std::function<kernel::NtStatus(int card, RequestBlock& block)>;

// One request as the driver saw it: the card (its place in the spec list), the code, the block sent.
struct SeenRequest {
  int card;
  std::uint32_t code;
  RequestBlock block;
};

// The shared buffer the default MAP answer points at.
inline constexpr std::uint32_t kSharedBufferSize = 4096;
// The default first mechanical parameter (the maximum speed) of every axis.
inline constexpr float kDefaultMaxSpeed = 500000.0f;

class Script {
 public:
  // Replaces the row of `code`.
  void On(std::uint32_t code, Handler handler) { rows_[code] = std::move(handler); }
  // The default answer: MAP answers the card's buffer, GET_MECH_PARAM the parameters
  // {kDefaultMaxSpeed, 2, 3, 4, 5}, GET_CARD_INFO DSP version 0x1120 + card and FPGA version 0x0200 + card,
  // DONE_CHECK done (types 1..4) or success (type 5); everything else RO730KE_Success with no answer.
  static kernel::NtStatus Default(int card, std::uint32_t code, RequestBlock& block);

  kernel::NtStatus Answer(int card, std::uint32_t code, RequestBlock& block);

  std::vector<SeenRequest> seen;
  // Number of requests of `code` seen.
  int Count(std::uint32_t code) const;

 private:
  std::map<std::uint32_t, Handler> rows_;
};

// The script in force for the driver.
Script& CurrentScript();

// The buffer the default MAP answer of card `card` points at.
std::uint8_t* SharedBufferOf(int card);

// Boots the cards of `specs` on the first enumeration; removes them and resets the kernel at its end.
class ScriptedMachine {
 public:
  explicit ScriptedMachine(std::vector<CardSpec> specs);
  ~ScriptedMachine();
  ScriptedMachine(const ScriptedMachine&) = delete;
  ScriptedMachine& operator=(const ScriptedMachine&) = delete;

  // Opens and closes handles of the cards count here.
  int OpenHandles() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace ro730::library::testing
