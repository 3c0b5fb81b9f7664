// A card core over the simulated card's ports (SimCardCore), with requests run through the real dispatcher:
// the fixture of the routine tests. A posted command is done when the request returns; its code and words
// stay in the slot for the test to read.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "sources/driver/axis_checks.h"
#include "sources/driver/dispatch_table.h"
#include "sources/driver/dsp_commands.h"
#include "tests/sources/driver/support/sim_card_core.h"

namespace ro730::driver::testing {

// What a request answered: the block after the dispatcher ran, and the block as it was sent (0xAB bytes
// where no word was given).
struct Reply {
  bool handled = false;
  std::uint8_t bytes[kRequestBlockBytes];
  std::uint8_t sent[kRequestBlockBytes];
  std::uint16_t result() const { return ReadResult(bytes); }
  std::int32_t answer(int i) const { return ReadAnswer(bytes, i); }
  // The bytes from `byte` on are those the caller sent.
  bool untouched_from(int byte) const {
    return std::memcmp(bytes + byte, sent + byte, kRequestBlockBytes - static_cast<std::size_t>(byte)) == 0;
  }
};

// One mailbox slot as the DPRAM holds it.
struct SlotView {
  std::uint16_t code = 0;
  std::array<std::uint16_t, 14> words{};
  std::uint16_t flag = 0;
};

// Runs one request through the dispatcher with `params` from params[0]; the block's other bytes are 0xAB.
inline Reply SendTo(CardContext& card, std::uint16_t function, const std::vector<std::uint16_t>& params,
                    std::uint16_t selector = 0) {
  Reply reply;
  std::memset(reply.bytes, 0xAB, sizeof reply.bytes);
  reply.bytes[2] = static_cast<std::uint8_t>(selector);
  reply.bytes[3] = static_cast<std::uint8_t>(selector >> 8);
  for (std::size_t k = 0; k < params.size() && k < kRequestParams; ++k) {
    reply.bytes[6 + 2 * k] = static_cast<std::uint8_t>(params[k]);
    reply.bytes[7 + 2 * k] = static_cast<std::uint8_t>(params[k] >> 8);
  }
  std::memcpy(reply.sent, reply.bytes, sizeof reply.bytes);
  reply.handled = RunRequest(card, nullptr, RequestCode(function), reply.bytes);
  return reply;
}

inline std::uint16_t Low(float f) { return static_cast<std::uint16_t>(std::bit_cast<std::uint32_t>(f)); }
inline std::uint16_t High(float f) { return static_cast<std::uint16_t>(std::bit_cast<std::uint32_t>(f) >> 16); }

// A float into words k and k + 1 of `p`, low half first.
inline void PutFloat(std::array<std::uint16_t, 31>& p, int k, float f) {
  p[k] = Low(f);
  p[k + 1] = High(f);
}

// The words every interpolated move starts with: mask, T-curve, start, driving and end (= start) speed, and
// the acceleration as both acceleration and deceleration.
inline std::array<std::uint16_t, 31> SpeedWords(std::uint16_t mask, float start, float drive, float accel) {
  std::array<std::uint16_t, 31> p{};
  p[0] = mask;
  p[1] = 0x6565;
  PutFloat(p, 2, start);
  PutFloat(p, 4, drive);
  PutFloat(p, 6, start);
  PutFloat(p, 8, accel);
  PutFloat(p, 10, accel);
  return p;
}

class RoutineTest : public ::testing::Test, protected SimCardCore {
 protected:
  void SetUp() override {
    RefreshGroupTable(core);
    RefreshAxisIoStatus(core, 0x3F);
    RefreshGlobalStatus(core);
  }

  // Runs one request with `params` from params[0] (the other bytes of the block are 0xAB).
  Reply Send(std::uint16_t function, std::initializer_list<std::uint16_t> params, std::uint16_t selector = 0) {
    return SendTo(core, function, std::vector<std::uint16_t>(params), selector);
  }
  Reply Send(std::uint16_t function, const std::array<std::uint16_t, 31>& params) {
    return SendTo(core, function, std::vector<std::uint16_t>(params.begin(), params.end()));
  }

  SlotView Slot(int s) {
    SlotView v;
    v.code = test.ReadWord(32 * s);
    for (int i = 0; i < 14; ++i) v.words[i] = test.ReadWord(32 * s + 2 + 2 * i);
    v.flag = test.ReadWord(32 * s + 30);
    return v;
  }
  std::array<std::uint16_t, 24> Flags() {
    std::array<std::uint16_t, 24> f{};
    for (int s = 0; s < 24; ++s) f[s] = test.ReadWord(32 * s + 30);
    return f;
  }
  int CurrentSlot() { return test.ReadWord(770); }
  // Moves the DSP's ring pointer to `slot` with NOPs.
  void RingTo(int slot) {
    while (CurrentSlot() != slot) ASSERT_EQ(core.mailbox.PostNop(), word::kSuccess);
  }
  // Fills the whole ring with posted slots the DSP does not take.
  void FillRing() {
    test.SetMailboxFrozen(true);
    for (int i = 0; i < 24; ++i) ASSERT_EQ(core.mailbox.PostNop(), word::kSuccess);
  }
  // Marks group g busy in the busy-group word, as the DSP does while it runs continuous interpolation.
  void ContiInterp(int group) { test.WriteWord(782, static_cast<std::uint16_t>(1u << group)); }
  std::uint16_t DoneCheck(std::uint16_t type, std::int32_t value, std::int32_t extra = 0) {
    return core.mailbox.CheckPosted(type, value, extra).word;
  }
  // Regroups the axes of `mask` into one group through the card.
  void Group(std::uint16_t mask) {
    Reply r = Send(0x65E, {mask, 0, 0, 0, 0, 0, 0, 0});  // a homing configuration regroups
    ASSERT_EQ(r.result(), word::kSuccess);
    RefreshGroupTable(core);
    ASSERT_EQ(core.groups[std::countr_zero(mask)].members, mask);
  }
};

}  // namespace ro730::driver::testing
