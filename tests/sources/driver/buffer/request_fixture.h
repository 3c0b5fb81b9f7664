// A card core over the fake card with a request block helper, for the routine tests of this family.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "sources/driver/axis_checks.h"
#include "sources/driver/dispatch_table.h"
#include "tests/sources/driver/fake_card.h"

namespace ro730::driver::testing {

struct Block {
  std::uint8_t bytes[kRequestBlockBytes];
  Block() { std::memset(bytes, 0, sizeof bytes); }
  Block& Param(int k, std::uint16_t v) {
    bytes[6 + 2 * k] = static_cast<std::uint8_t>(v);
    bytes[7 + 2 * k] = static_cast<std::uint8_t>(v >> 8);
    return *this;
  }
  Block& Selector(std::uint16_t v) {
    bytes[2] = static_cast<std::uint8_t>(v);
    bytes[3] = static_cast<std::uint8_t>(v >> 8);
    return *this;
  }
  std::uint16_t Result() const { return ReadResult(bytes); }
  std::int32_t Answer(int i) const { return ReadAnswer(bytes, i); }
};

class RequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.OneGroupPerAxis();
    RefreshGroupTable(card);
  }
  // Runs the request and answers its result word.
  std::uint16_t Run(std::uint32_t function, Block* block) {
    EXPECT_TRUE(RunRequest(card, nullptr, RequestCode(function), block->bytes));
    return block->Result();
  }
  // Slots holding a sealed (posted, not yet taken) command.
  int PostedSlots() const {
    int n = 0;
    for (int s = 0; s < addr::kSlots; ++s) {
      const std::uint16_t f = fake.Flag(s);
      n += f != 0 && f != 0x8002 && (f & 0x8000) == 0;
    }
    return n;
  }

  FakeCard fake;
  CardContext card{&fake};
};

}  // namespace ro730::driver::testing
