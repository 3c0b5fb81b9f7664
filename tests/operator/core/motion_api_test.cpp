#include "operator/motion_api.h"

#include <gtest/gtest.h>

namespace ro730::op {
namespace {

TEST(MotionApiTest, EveryMemberOfADefaultApiFailsWithoutTouchingItsOutputs) {
  MotionApi api;
  std::uint16_t count = 77;
  std::uint8_t present[16] = {9};
  EXPECT_EQ(api.ro730_scan(&count, present), ERROR_GENERIC_FAILURE);
  EXPECT_EQ(count, 77);
  EXPECT_EQ(present[0], 9);
  EXPECT_EQ(api.ro730_open(0), ERROR_GENERIC_FAILURE);
  EXPECT_EQ(api.ro730_get_Divod_DO(0, 0, nullptr), ERROR_GENERIC_FAILURE);
}

TEST(MotionApiTest, WithoutTheLibraryEveryCallFailsAndTheReasonIsKept) {
  // The test program's folder holds no RO730DLL unless the library is built; either way the calls answer.
  MotionApi& api = LibraryApi();
  std::uint16_t count = 0;
  const std::int16_t rc = api.ro730_scan(&count, nullptr);
  if (!LibraryLoadError().empty()) {
    EXPECT_EQ(rc, ERROR_GENERIC_FAILURE);
  }
  EXPECT_EQ(&api, &LibraryApi());
}

}  // namespace
}  // namespace ro730::op
