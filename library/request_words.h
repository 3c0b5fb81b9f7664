// The request of one export step: a zeroed RequestBlock filled word by word, sent on the card's handle, its
// refusal translated, and (for a posted command) its completion waited for.
//
// Contract:
// - RequestWords starts from a zero block and appends to params[] in order: W() one word, I() a 32-bit
//   integer (two words, low first), F() a float's bits (two words, low first). More than 38 words are
//   dropped (the block has no room); no export comes near that.
// - SendChecked() sends the block once. SUCCESS_NO_ERROR when the driver accepted it (the answer is then in
//   the block); `failure` when the request itself failed; a refusal as MapDriverStatus(word, mask), or as
//   the raw driver word when `refusal` is Refusal::kRaw.
// - PostSetting() is SendChecked() followed by the completion wait of a settings request (answers[0] and
//   answers[1], extra 0) and MapDspResult of a wait that did not end done. It sends no finish notice.
// - Nothing here keeps state; every call owns its block. Safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/os/device_io.h"
#include "ro730/request.h"

namespace ro730::library {

class RequestWords {
 public:
  RequestWords() = default;

  RequestWords& W(std::uint16_t word) {
    if (next_ < kRequestParamCount) block_.params[next_++] = word;
    return *this;
  }
  RequestWords& I(std::int32_t value) {
    const std::uint32_t bits = static_cast<std::uint32_t>(value);
    return W(static_cast<std::uint16_t>(bits & 0xFFFF)).W(static_cast<std::uint16_t>(bits >> 16));
  }
  RequestWords& F(float value);

  RequestBlock& block() { return block_; }

 private:
  RequestBlock block_{};
  std::size_t next_ = 0;
};

enum class Refusal { kTranslate, kRaw };

std::int16_t SendChecked(os::Handle handle, std::uint32_t code, RequestBlock& block, std::int16_t failure,
                         std::uint16_t mask, Refusal refusal = Refusal::kTranslate);

std::int16_t PostSetting(os::Handle handle, std::uint32_t code, RequestBlock& block, std::int16_t failure,
                         std::uint16_t mask, Refusal refusal = Refusal::kTranslate);

// The float answer truncated toward zero into a signed 32-bit integer, saturated: NaN gives 0, values at
// or beyond the range give INT32_MAX or INT32_MIN.
std::int32_t TruncateSaturated(float value);

}  // namespace ro730::library
