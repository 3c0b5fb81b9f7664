// The request dispatcher: one row per request function number with its handler and its answer rule. The
// rows come from the routine families (one file each); the table is assembled from them once.
//
// Contract:
// - Every handled function number has exactly one row; codes without a row are not requests of this driver
//   (the frame fails them with STATUS_INVALID_DEVICE_REQUEST).
// - RunRequest() expects the frame to have checked the block's lengths (82 bytes both ways) and to hold the
//   card's request mutex with a request reference. It presets `result` to 0x8000, reads the words, runs the
//   handler with a zeroed answer record, and copies the answer by the row's rule.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sources/driver/card_context.h"
#include "sources/driver/request_block.h"

namespace ro730::driver {

// The frame's part of a request: mapping the shared buffer into the calling process.
class SharedBufferViews {
 public:
  virtual ~SharedBufferViews() = default;
  // Maps a view when none exists; answers {low half, size, high half} in values[0..2] and count 3, or leaves
  // the answer empty (count 0) when a view exists, there is no buffer or the mapping fails.
  virtual void Map(Answer* answer) = 0;
  virtual void Unmap() = 0;
};

struct Request {
  CardContext& card;
  SharedBufferViews* views;  // may be null (no frame)
  const RequestWords& words;
};

using Handler = std::uint16_t (*)(Request& request, Answer* answer);

// How a routine's answer is copied into the block.
enum class AnswerRule {
  kSlot,      // on success answers[0..1] (mode, slot)
  kRange,     // on success answers[0..2]
  kValue,     // on success answers[0], a 32-bit value
  kWord,      // on success answers[0], a 16-bit value zero-extended
  kDirect,    // answers[0..1] also on 0x8062 and 0x8063, which are written into result as well
  kWordOnly,  // nothing
  kMany,      // on success answers[0 .. many-1]
  kAlways,    // answers[0 .. many-1] whatever the word; result stays 0x8000
  kCounted,   // on success answers[0 .. answer.count-1]
  kCheck,     // result := the word always; answers[0..1]
};

struct RequestRow {
  std::uint16_t function;
  const char* name;
  AnswerRule rule;
  int many;  // for kMany and kAlways
  Handler handler;
};

// The families of rows, one file each (routines_<family>.cpp). A family takes a request over by giving its row
// a handler; the frame and the other families stay as they are.
std::span<const RequestRow> CoreRequestRows();           // carried out by the dispatcher itself
std::span<const RequestRow> ConfigurationRequestRows();  // configuration and I/O commands
std::span<const RequestRow> GetterRequestRows();         // status getters
std::span<const RequestRow> MoveRequestRows();           // moves, stop, hold, homing, pulse generator
std::span<const RequestRow> ContiInterpRequestRows();    // continuous-interpolation queue
std::span<const RequestRow> BufferRequestRows();         // data buffer, path staging, direct control

// Problems found while assembling the table (duplicate rows, numbers outside 0x601..0x680); empty when sound.
std::vector<std::string> DispatchTableProblems();
// The row of a function number, or null.
const RequestRow* FindRequestRow(std::uint32_t function);

// Carries out one request on `block` (82 bytes). Answers false for a code without a row (block untouched
// except for the preset result).
bool RunRequest(CardContext& card, SharedBufferViews* views, std::uint32_t code, std::uint8_t* block);

// The handler of requests whose routines are not in this build.
std::uint16_t NotSupported(Request& request, Answer* answer);

}  // namespace ro730::driver
