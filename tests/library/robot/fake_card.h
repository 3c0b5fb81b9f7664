// A stand-in for the library's card table and command frame, for the robot exports' tests.

#ifndef RO730_TESTS_LIBRARY_ROBOT_FAKE_CARD_H_
#define RO730_TESTS_LIBRARY_ROBOT_FAKE_CARD_H_

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "library/robot/card_access.h"
#include "library/robot/robot_slots.h"

namespace ro730::robot::test {

// The code byte of a robot type, as ro730_robot_init takes it.
constexpr uint8_t Code(RobotType type) { return static_cast<uint8_t>(type); }

// Cards 0..15; a card is open when its flag is set. The card-information answer carries `pld_major` in
// answers[3]. Reads of caller memory fail after `read_budget` bytes (negative: never).
struct FakeCard {
  static inline bool open[16] = {};
  static inline uint32_t pld_major = 0x02;
  static inline bool info_fails = false;
  static inline long read_budget = -1;
  static inline size_t last_read_bytes = 0;

  static int16_t Check(uint8_t card) { return card <= 7 && open[card] ? 0 : -201; }
  static bool Info(uint8_t, uint32_t answers[20]) {
    if (info_fails) return false;
    answers[3] = pld_major;
    return true;
  }
  static bool Read(void* dst, const void* src, size_t bytes) {
    last_read_bytes = bytes;
    if (bytes == 0) return true;
    if (src == nullptr) return false;
    if (read_budget >= 0 && static_cast<size_t>(read_budget) < bytes) {
      std::memcpy(dst, src, static_cast<size_t>(read_budget));  // the fault comes midway
      return false;
    }
    std::memcpy(dst, src, bytes);
    return true;
  }
};

class RobotFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    for (bool& o : FakeCard::open) o = false;
    FakeCard::open[0] = FakeCard::open[3] = true;
    FakeCard::pld_major = 0x02;
    FakeCard::info_fails = false;
    FakeCard::read_budget = -1;
    CardAccess a{};
    a.check_card = FakeCard::Check;
    a.get_card_info = FakeCard::Info;
    a.read_caller = FakeCard::Read;
    InstallCardAccess(a);
    for (int c = 0; c < 16; ++c) ClearSlots(*SlotsOf(static_cast<uint8_t>(c)));
  }
  void TearDown() override { InstallCardAccess(DefaultCardAccess()); }
};

inline std::filesystem::path ScratchDir() {
  const char* env = std::getenv("RO730_TEST_TMP");
  std::filesystem::path dir = env ? env : std::filesystem::temp_directory_path() / "ro730_robot_test";
  std::filesystem::create_directories(dir);
  return dir;
}

inline std::string WriteScratch(const std::string& name, const std::string& text) {
  const std::filesystem::path p = ScratchDir() / name;
  std::ofstream(p, std::ios::binary) << text;
  return p.string();
}

}  // namespace ro730::robot::test

#endif  // RO730_TESTS_LIBRARY_ROBOT_FAKE_CARD_H_
