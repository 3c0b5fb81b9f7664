/*
 * Checks that guarded copies turn bad pointers into a false result instead of a crash. Each test
 * runs once per guard method, against a page whose protection it can change and which is followed
 * by an unmapped one. The guard method is a global setting, so the fixture selects it before each
 * test and puts the default back afterwards.
 */
#include "platform/os/guarded_memory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace ro730::os {
namespace {

// Two pages: the first as asked, the second unmapped, so a copy across the boundary faults halfway.
class GuardedMemoryTest : public ::testing::TestWithParam<GuardMethod> {
 protected:
  void SetUp() override {
    SetGuardMethod(GetParam());
    page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* area = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(area, MAP_FAILED);
    base_ = static_cast<char*>(area);
    // Mapping two pages and giving back the second ensures that the address right after the first
    // page was free and is now unmapped.
    ASSERT_EQ(munmap(base_ + page_, page_), 0);
  }
  void TearDown() override {
    munmap(base_, page_);
    SetGuardMethod(GuardMethod::kProcessVm);
  }
  void Protect(int protection) { ASSERT_EQ(mprotect(base_, page_, protection), 0); }

  std::size_t page_ = 0;
  char* base_ = nullptr;
};

TEST_P(GuardedMemoryTest, GoodPointersCopy) {
  std::uint32_t value = 0x12345678, read = 0;
  EXPECT_TRUE(GuardedStore(reinterpret_cast<std::uint32_t*>(base_), value));
  EXPECT_TRUE(GuardedLoad(reinterpret_cast<const std::uint32_t*>(base_), &read));
  EXPECT_EQ(read, value);
  // With a length of zero the null destination is not touched, so the call succeeds.
  EXPECT_TRUE(GuardedWrite(nullptr, &value, 0));  // nothing to copy
}

TEST_P(GuardedMemoryTest, BadPointersEndInFalse) {
  std::uint64_t value = 1;
  // Null, the start of the unmapped page, a very low address, and one four bytes below the top of
  // the address space, where an eight-byte copy would wrap round past zero.
  for (void* bad : {static_cast<void*>(nullptr), static_cast<void*>(base_ + page_), reinterpret_cast<void*>(8),
                    reinterpret_cast<void*>(~std::uintptr_t{0} - 3)}) {
    EXPECT_FALSE(GuardedWrite(bad, &value, sizeof value)) << bad;
    EXPECT_FALSE(GuardedRead(&value, bad, sizeof value)) << bad;
  }
}

TEST_P(GuardedMemoryTest, ReadOnlyPageRefusesWriteAllowsRead) {
  std::memset(base_, 7, 16);
  Protect(PROT_READ);
  std::uint32_t value = 0;
  EXPECT_FALSE(GuardedStore(reinterpret_cast<std::uint32_t*>(base_), 99u));
  EXPECT_TRUE(GuardedLoad(reinterpret_cast<const std::uint32_t*>(base_), &value));
  // Four equal bytes give the same number in either byte order.
  EXPECT_EQ(value, 0x07070707u);
  Protect(PROT_NONE);
  EXPECT_FALSE(GuardedLoad(reinterpret_cast<const std::uint32_t*>(base_), &value));
  Protect(PROT_READ | PROT_WRITE);
}

TEST_P(GuardedMemoryTest, LargeCopyInChunks) {
  // More than three pages and not a whole number of them; with 4096-byte pages this is 12305
  // bytes, so the last piece is a short one.
  std::vector<char> source(3 * page_ + 17, 'q'), target(source.size());
  EXPECT_TRUE(GuardedRead(target.data(), source.data(), source.size()));
  EXPECT_EQ(target, source);
  EXPECT_EQ(CurrentGuardMethod(), GetParam());
}

TEST_P(GuardedMemoryTest, CopyAcrossTheEndKeepsWhatWasWritten) {
  char source[16];
  std::memset(source, 'x', sizeof source);
  std::size_t copied = 99;
  // Six bytes are left before the unmapped page, so a copy of 16 has to fail after at most 6.
  char* start = base_ + page_ - 6;
  EXPECT_FALSE(GuardedWrite(start, source, sizeof source, &copied));
  // Both methods may report no more than what fits; the exact count is required only of
  // kProcessVm.
  EXPECT_LE(copied, 6u);
  if (GetParam() == GuardMethod::kProcessVm) {
    EXPECT_EQ(copied, 6u);  // the bytes before the fault are written
    EXPECT_EQ(std::memcmp(start, "xxxxxx", 6), 0);
  }
  char target[16] = {};
  EXPECT_FALSE(GuardedRead(target, start, sizeof target, &copied));
  EXPECT_LE(copied, 6u);
}

INSTANTIATE_TEST_SUITE_P(Methods, GuardedMemoryTest,
                         ::testing::Values(GuardMethod::kProcessVm, GuardMethod::kPipe));

}  // namespace
}  // namespace ro730::os
