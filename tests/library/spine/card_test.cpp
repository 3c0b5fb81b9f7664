// Discovery, card information, open, close, reset and the version getters against the scripted driver.
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "library/card_table.h"
#include "platform/kernel/registry.h"
#include "platform/os/device_interface.h"
#include "platform/os/last_error.h"
#include "tests/library/spine/spine_fixture.h"

namespace ro730::library::testing {
namespace {

using Scan = SpineTest;

// The interfaces are listed as 9, then 3, but the information index follows card numbers, so index
// 0 is card 3.
TEST_F(Scan, FilesCardsByTheirNumberAndAnswersCardInformationInNumberOrder) {
  Boot({{9, 0x00030004, 0x00050006}, {3, 0x00010002, 0x00020003}});
  std::uint16_t count = 0;
  std::uint8_t present[16];
  // Filled with 0xEE so that the check also proves the zeros of absent cards were written.
  std::memset(present, 0xEE, sizeof present);
  ASSERT_EQ(ro730_scan(&count, present), SUCCESS_NO_ERROR);
  EXPECT_EQ(count, 2);
  for (int card = 0; card < 16; ++card) EXPECT_EQ(present[card], (card == 3 || card == 9) ? 1 : 0) << card;

  std::uint8_t cardNo = 0xFF;
  std::uint16_t pcb = 0, pld = 0;
  ASSERT_EQ(ro730_get_cardinfo(0, &cardNo, &pcb, &pld), SUCCESS_NO_ERROR);
  EXPECT_EQ(cardNo, 3);
  // The published 0x00010002 carries 1 in its upper half and 2 in its lower half; the answer packs
  // them into one byte each, giving 0x0102.
  EXPECT_EQ(pcb, 0x0102);
  EXPECT_EQ(pld, 0x0203);
  ASSERT_EQ(ro730_get_cardinfo(1, &cardNo, &pcb, &pld), SUCCESS_NO_ERROR);
  EXPECT_EQ(cardNo, 9);
  EXPECT_EQ(pcb, 0x0304);
  EXPECT_EQ(pld, 0x0506);
  EXPECT_EQ(ro730_get_cardinfo(2, &cardNo, &pcb, &pld), ERROR_INVALID_SCANNED_INDEX);

  // Null revision pointers: only the card number is written.
  cardNo = 0xFF;
  EXPECT_EQ(ro730_get_cardinfo(1, &cardNo, nullptr, nullptr), SUCCESS_NO_ERROR);
  EXPECT_EQ(cardNo, 9);
}

TEST_F(Scan, AnswersTheCachedResultWithoutEnumeratingAgain) {
  Boot({{5, {}, {}}});
  std::uint16_t count = 0;
  ASSERT_EQ(ro730_scan(&count, nullptr), SUCCESS_NO_ERROR);
  os::ScopedClassDevicesFailure failure(os::kErrorGenFailure);  // any enumeration would now fail
  std::uint8_t present[16] = {};
  // Cleared so that the 1 checked below must come from the second call.
  count = 0;
  EXPECT_EQ(ro730_scan(&count, present), SUCCESS_NO_ERROR);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(present[5], 1);
}

// An empty set and a failed enumeration give the same code, and the caller's count keeps its old
// value of 7.
TEST_F(Scan, NoCardOrNoInterfaceSetIsNoCardFound) {
  Boot({});
  std::uint16_t count = 7;
  EXPECT_EQ(ro730_scan(&count, nullptr), ERROR_NO_CARD_FOUND);
  EXPECT_EQ(count, 7);
  os::ScopedClassDevicesFailure failure(os::kErrorGenFailure);
  EXPECT_EQ(ro730_scan(&count, nullptr), ERROR_NO_CARD_FOUND);
}

// An interface with no number, or with one above 15, is passed over without an error, so only card
// 15 is counted.
TEST_F(Scan, SkipsInterfacesWithoutUsableCardNumber) {
  Boot({{{}, 0x00010002, {}}, {16, {}, {}}, {0xFFFFFFFF, {}, {}}, {15, {}, {}}});
  std::uint16_t count = 0;
  std::uint8_t present[16] = {};
  ASSERT_EQ(ro730_scan(&count, present), SUCCESS_NO_ERROR);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(present[15], 1);
}

// The third interface repeats number 1. The scan fails without writing the caller's count, but the
// records it has already filed remain.
TEST_F(Scan, DuplicateNumberFailsAndTheNextScanEnumeratesAgain) {
  Boot({{1, {}, {}}, {5, {}, {}}, {1, {}, {}}});
  std::uint16_t count = 9;
  std::uint8_t present[16] = {};
  EXPECT_EQ(ro730_scan(&count, present), ERROR_CARD_ID_DUPLICATED);
  EXPECT_EQ(count, 9);
  // With the count at 0, no index is valid for card information, although records 1 and 5 are
  // filled in.
  EXPECT_EQ(Cards().cardCount, 0);
  EXPECT_EQ(ro730_get_cardinfo(0, &present[0], nullptr, nullptr), ERROR_INVALID_SCANNED_INDEX);
  // The records filed before the duplicate stay and can be opened.
  EXPECT_EQ(Cards().records[5].cardId, 5);
  EXPECT_EQ(ro730_open(5), SUCCESS_NO_ERROR);

  // A re-scan keeps the open card's handle, view and speed cache, so it can still be closed.
  const void* view = Cards().records[5].statusArea;
  EXPECT_EQ(ro730_scan(&count, present), ERROR_CARD_ID_DUPLICATED);
  EXPECT_EQ(Cards().records[5].statusArea, view);
  EXPECT_EQ(Cards().records[5].axisCache[2].maxSpeed, static_cast<std::uint32_t>(kDefaultMaxSpeed));
  // One handle shows that the scan neither closed the open card nor opened it again. The close
  // below still finds that handle and releases it.
  EXPECT_EQ(machine_->OpenHandles(), 1);
  EXPECT_EQ(ro730_close(5), SUCCESS_NO_ERROR);
  EXPECT_EQ(machine_->OpenHandles(), 0);
  EXPECT_EQ(ro730_open(5), SUCCESS_NO_ERROR);  // not locked
}

TEST_F(Scan, ReScanResetsRevisionsThatTheNewCardDoesNotPublish) {
  // The repeated number is deliberate: it makes the first scan fail, so the second one enumerates
  // again instead of answering from the cache.
  Boot({{4, 0x00010002, 0x00020003}, {4, {}, {}}});
  std::uint16_t count = 0;
  ASSERT_EQ(ro730_scan(&count, nullptr), ERROR_CARD_ID_DUPLICATED);
  EXPECT_EQ(Cards().records[4].pcbVersion[0], 1);
  // The first interface now publishes only its number, the second another number.
  const std::string first = DeviceKeyOf(0), second = DeviceKeyOf(1);
  ASSERT_FALSE(first.empty());
  // Deleting the key also removes the published revisions; only the card number is written back.
  kernel::Registry().DeleteKey(first);
  kernel::Registry().SetDword(first, "CardID", 4);
  kernel::Registry().SetDword(second, "CardID", 6);
  ASSERT_EQ(ro730_scan(&count, nullptr), SUCCESS_NO_ERROR);
  EXPECT_EQ(count, 2);
  std::uint8_t cardNo = 0;
  // Starts at 0xFFFF so that the zeros below are seen to be written. Revisions left over from the
  // first scan would show as 0x0102 and 0x0203.
  std::uint16_t pcb = 0xFFFF, pld = 0xFFFF;
  ASSERT_EQ(ro730_get_cardinfo(0, &cardNo, &pcb, &pld), SUCCESS_NO_ERROR);
  EXPECT_EQ(cardNo, 4);
  EXPECT_EQ(pcb, 0);
  EXPECT_EQ(pld, 0);
}

TEST_F(Scan, BadCallerPointersGiveAccessViolation) {
  Boot({{2, {}, {}}});
  EXPECT_EQ(ro730_scan(BadPointer<std::uint16_t>(), nullptr), ERROR_ACCESS_VIOLATION_DATA_COPY);
  std::uint16_t count = 0;
  EXPECT_EQ(ro730_scan(&count, BadPointer<std::uint8_t>()), ERROR_ACCESS_VIOLATION_DATA_COPY);
  // The faults above do no lasting harm: the same scan works once the pointers are good.
  EXPECT_EQ(ro730_scan(&count, nullptr), SUCCESS_NO_ERROR);
  std::uint8_t cardNo = 0;
  std::uint16_t pcb = 0;
  // The card number pointer is required, unlike the two revision pointers, which may be null.
  EXPECT_EQ(ro730_get_cardinfo(0, nullptr, nullptr, nullptr), ERROR_ACCESS_VIOLATION_DATA_COPY);
  EXPECT_EQ(ro730_get_cardinfo(0, BadPointer<std::uint8_t>(), nullptr, nullptr), ERROR_ACCESS_VIOLATION_DATA_COPY);
  EXPECT_EQ(ro730_get_cardinfo(0, &cardNo, BadPointer<std::uint16_t>(), nullptr), ERROR_ACCESS_VIOLATION_DATA_COPY);
  EXPECT_EQ(cardNo, 2);  // written before the fault
  EXPECT_EQ(ro730_get_cardinfo(0, &cardNo, &pcb, BadPointer<std::uint16_t>()), ERROR_ACCESS_VIOLATION_DATA_COPY);
}

TEST_F(Scan, CardInformationWithAMissingFlagIsScannedCardMissing) {
  Boot({{2, {}, {}}});
  std::uint16_t count = 0;
  ASSERT_EQ(ro730_scan(&count, nullptr), SUCCESS_NO_ERROR);
  // Clears the flag behind the library's back. Index 0 is still within the count, but no present
  // card matches it, which has its own code, apart from an index out of range.
  Cards().cardPresent[2] = 0;
  std::uint8_t cardNo = 0;
  EXPECT_EQ(ro730_get_cardinfo(0, &cardNo, nullptr, nullptr), ERROR_SCANNED_CARD_MISSING);
}

using Open = SpineTest;

TEST_F(Open, MapsTheViewCachesTheSpeedRangeAndCloseUndoesBoth) {
  BootAndOpen({{0, {}, {}}}, 0);
  const CardRecord& record = Cards().records[0];
  EXPECT_TRUE(record.IsOpen());
  // The view is used at the address the driver answered; here that is the shared buffer itself.
  EXPECT_EQ(record.statusArea, SharedBufferOf(0));
  for (int axis = 0; axis < 6; ++axis) {
    EXPECT_EQ(record.axisCache[axis].minSpeed, 1u);
    EXPECT_EQ(record.axisCache[axis].maxSpeed, 500000u);
    EXPECT_EQ(record.axisCache[axis].mechParams[4], 5.0f);
  }
  // One MAP, then one mechanical-parameter request per axis with its bit.
  ASSERT_EQ(script().seen.size(), 7u);
  EXPECT_EQ(script().seen[0].code, RO730_IOCTL_MAP_SHARED_BUFFER);
  for (int axis = 0; axis < 6; ++axis) {
    EXPECT_EQ(script().seen[1 + axis].code, RO730_IOCTL_GET_MECH_PARAM);
    // The axis is sent as a bit and not as a number, so axis 3 is asked for with 0x08.
    EXPECT_EQ(script().seen[1 + axis].block.params[0], 1u << axis);
  }
  EXPECT_EQ(machine_->OpenHandles(), 1);

  EXPECT_EQ(ro730_close(0), SUCCESS_NO_ERROR);
  EXPECT_EQ(script().seen.back().code, RO730_IOCTL_UNMAP_SHARED_BUFFER);
  EXPECT_FALSE(record.IsOpen());
  // The pointer is cleared as well, since the address is no longer valid once the driver has
  // unmapped the buffer.
  EXPECT_EQ(record.statusArea, nullptr);
  EXPECT_EQ(machine_->OpenHandles(), 0);
  EXPECT_EQ(ro730_close(0), ERROR_INVALID_CARD_ID);
}

// Four ways to be unknown: 16 and 255 are out of range, 2 was not found by the scan, and 3 has
// lost its device path.
TEST_F(Open, RefusesUnknownCards) {
  Boot({{3, {}, {}}});
  std::uint16_t count = 0;
  ASSERT_EQ(ro730_scan(&count, nullptr), SUCCESS_NO_ERROR);
  EXPECT_EQ(ro730_open(16), ERROR_INVALID_CARD_ID);
  EXPECT_EQ(ro730_open(255), ERROR_INVALID_CARD_ID);
  EXPECT_EQ(ro730_open(2), ERROR_INVALID_CARD_ID);
  Cards().records[3].devicePath[0] = '\0';
  EXPECT_EQ(ro730_open(3), ERROR_INVALID_CARD_ID);
}

TEST_F(Open, SecondOpenIsRefusedAndTheFirstHandleStays) {
  BootAndOpen({{1, {}, {}}}, 1);
  const os::Handle first = Cards().records[1].deviceHandle;
  EXPECT_EQ(ro730_open(1), ERROR_DEVICE_OPEN);
  EXPECT_EQ(Cards().records[1].deviceHandle, first);
  // A version request that succeeds shows the first handle still works after the refused open.
  std::uint16_t version = 0;
  EXPECT_EQ(ro730_get_dsp_version(1, &version), SUCCESS_NO_ERROR);
  EXPECT_EQ(ro730_close(1), SUCCESS_NO_ERROR);
}

TEST_F(Open, CardHeldElsewhereIsDeviceOpen) {
  Boot({{1, {}, {}}});
  std::uint16_t count = 0;
  ASSERT_EQ(ro730_scan(&count, nullptr), SUCCESS_NO_ERROR);
  // Takes the device directly, past the library, so the card's record knows nothing of this
  // handle.
  const os::Handle elsewhere = os::CreateDeviceFile(Cards().records[1].devicePath);
  ASSERT_NE(elsewhere, os::kInvalidHandle);
  EXPECT_EQ(ro730_open(1), ERROR_DEVICE_OPEN);
  EXPECT_FALSE(Cards().records[1].IsOpen());
  // The open fails before a request reaches the driver, so there is no mapping to undo.
  EXPECT_TRUE(script().seen.empty());
  ASSERT_TRUE(os::CloseHandle(elsewhere));
  EXPECT_EQ(ro730_open(1), SUCCESS_NO_ERROR);
}

// Only the first case fails as a request. The other three succeed but bring back no usable address
// or size, and must end in the same error.
TEST_F(Open, MapThatFailsOrAnswersNoViewClosesTheHandle) {
  struct Case {
    const char* name;
    Handler map;
  };
  const Case cases[] = {
      {"request fails", [](int, RequestBlock&) { return kernel::kStatusInvalidDeviceState; }},
      {"zeroed answer", [](int, RequestBlock&) { return kernel::kStatusSuccess; }},
      {"size 0",
       [](int card, RequestBlock& b) {
         // A real address with size 0, so that the refusal can only be due to the size.
         WriteSharedViewAnswer(b, reinterpret_cast<std::uintptr_t>(SharedBufferOf(card)), 0);
         return kernel::kStatusSuccess;
       }},
      {"address 0",
       [](int, RequestBlock& b) {
         WriteSharedViewAnswer(b, 0, kSharedBufferSize);
         return kernel::kStatusSuccess;
       }},
  };
  Boot({{2, {}, {}}});
  std::uint16_t count = 0;
  ASSERT_EQ(ro730_scan(&count, nullptr), SUCCESS_NO_ERROR);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The block is sent zeroed, so a driver that leaves it alone answers no address.
    script().On(RO730_IOCTL_MAP_SHARED_BUFFER, [&c](int card, RequestBlock& b) {
      RequestBlock zero{};
      EXPECT_EQ(std::memcmp(&b, &zero, sizeof b), 0);
      return c.map(card, b);
    });
    EXPECT_EQ(ro730_open(2), ERROR_MAP_MEMORY);
    // The handle must be closed after each failure, or the next case would meet ERROR_DEVICE_OPEN
    // instead of its own error.
    EXPECT_EQ(machine_->OpenHandles(), 0);
    EXPECT_FALSE(Cards().records[2].IsOpen());
    EXPECT_EQ(Cards().records[2].statusArea, nullptr);
    // The axes are asked only after a view is mapped, so no parameter request goes out.
    EXPECT_EQ(script().Count(RO730_IOCTL_GET_MECH_PARAM), 0);
  }
}

// A failure midway through the axes must undo the open completely, although the buffer is mapped
// and three axes have already answered.
TEST_F(Open, MechanicalParameterFailureOnAxis3ClosesTheHandle) {
  struct Case {
    const char* name;
    kernel::NtStatus status;
    std::uint16_t word;
    std::int16_t expected;
  };
  // A failed request gives the general mechanical error. When the request succeeds, its result
  // word decides: mailbox full is translated to a library code, while invalid axis comes back as
  // the raw word 0x8005.
  const Case cases[] = {
      {"request fails", kernel::kStatusInvalidDeviceState, RO730KE_Success, ERROR_AXIS_MECHANICAL_GET},
      {"mailbox full", kernel::kStatusSuccess, RO730KE_MailboxFull, ERROR_DPRAM_MAILBOX_FULL},
      {"invalid axis", kernel::kStatusSuccess, RO730KE_InvalidAxis, static_cast<std::int16_t>(0x8005)},
  };
  Boot({{0, {}, {}}});
  std::uint16_t count = 0;
  ASSERT_EQ(ro730_scan(&count, nullptr), SUCCESS_NO_ERROR);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the log so that the count of 4 below belongs to this open alone.
    script().seen.clear();
    script().On(RO730_IOCTL_GET_MECH_PARAM, [&c](int card, RequestBlock& b) {
      // 0x08 is the bit of axis 3; the other axes get the default answer, so the failure falls
      // exactly there.
      if (b.params[0] != 0x08) return Script::Default(card, RO730_IOCTL_GET_MECH_PARAM, b);
      b.result = c.word;
      return c.status;
    });
    EXPECT_EQ(ro730_open(0), c.expected);
    EXPECT_EQ(script().Count(RO730_IOCTL_GET_MECH_PARAM), 4);  // axes 0..3, none after the failure
    EXPECT_EQ(machine_->OpenHandles(), 0);
    EXPECT_FALSE(Cards().records[0].IsOpen());
    EXPECT_EQ(Cards().records[0].statusArea, nullptr);
    EXPECT_EQ(ro730_close(0), ERROR_INVALID_CARD_ID);
  }
  // Restores the default answer to show that the failed attempts left the card ready to be opened.
  script().On(RO730_IOCTL_GET_MECH_PARAM, [](int card, RequestBlock& b) {
    return Script::Default(card, RO730_IOCTL_GET_MECH_PARAM, b);
  });
  EXPECT_EQ(ro730_open(0), SUCCESS_NO_ERROR);
}

// Converting a float outside the target's range to an integer is undefined in C++, so the limits
// are handled apart. NaN and negative values give 0, 4294967296 (2 to the power 32) and above give
// UINT32_MAX, and values between lose their fraction: 500000.7 becomes 500000.
TEST(MaxSpeed, SaturatesInsteadOfOverflowing) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float value;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {std::numeric_limits<float>::quiet_NaN(), 0}, {-5.0f, 0}, {-inf, 0}, {0.0f, 0}, {0.99f, 0}, {1.0f, 1},
      {1.9f, 1}, {500000.7f, 500000}, {4.0e9f, 4000000000u}, {4294967296.0f, UINT32_MAX}, {1e20f, UINT32_MAX},
      {inf, UINT32_MAX},
  };
  for (const Case& c : cases) EXPECT_EQ(MaxSpeedOf(c.value), c.expected) << c.value;
}

// The room is 260 characters with the terminator, so 259 is the longest path that fits. An empty
// path passes here, although opening a card with one is refused.
TEST(DevicePath, OnlyPathsThatKeepTheirTerminatorAreFiled) {
  EXPECT_TRUE(FitsDevicePath(""));
  EXPECT_TRUE(FitsDevicePath(std::string(259, 'p').c_str()));
  EXPECT_FALSE(FitsDevicePath(std::string(260, 'p').c_str()));
  EXPECT_FALSE(FitsDevicePath(std::string(1000, 'p').c_str()));
  EXPECT_FALSE(FitsDevicePath(nullptr));
}

// The NaN doesn't make the open fail. It becomes a maximum speed of 0, while the cached parameter
// keeps the NaN as received.
TEST_F(Open, NotANumberMaximumSpeedGivesAnEmptyRange) {
  Boot({{0, {}, {}}});
  script().On(RO730_IOCTL_GET_MECH_PARAM, [](int, RequestBlock& b) {
    b.result = RO730KE_Success;
    // Answers are integers that carry the bits of a float, so the NaN is written as its bit
    // pattern.
    b.answers[0] = static_cast<std::int32_t>(0x7FC00000);  // NaN
    return kernel::kStatusSuccess;
  });
  std::uint16_t count = 0;
  ASSERT_EQ(ro730_scan(&count, nullptr), SUCCESS_NO_ERROR);
  ASSERT_EQ(ro730_open(0), SUCCESS_NO_ERROR);
  EXPECT_EQ(Cards().records[0].axisCache[0].maxSpeed, 0u);
  EXPECT_TRUE(std::isnan(Cards().records[0].axisCache[0].mechParams[0]));
}

// Open and the version getter accept card 9, but close and reset answer an invalid card number and
// leave it open.
TEST_F(Open, CardsAboveSevenOpenButTheFrameRefusesThem) {
  BootAndOpen({{9, {}, {}}}, 9);
  EXPECT_TRUE(Cards().records[9].IsOpen());
  EXPECT_EQ(ro730_close(9), ERROR_INVALID_CARD_ID);
  EXPECT_EQ(ro730_reset(9), ERROR_INVALID_CARD_ID);
  EXPECT_TRUE(Cards().records[9].IsOpen());
  std::uint16_t version = 0;
  EXPECT_EQ(ro730_get_dsp_version(9, &version), SUCCESS_NO_ERROR);  // accepts 0..15
  EXPECT_EQ(version, 0x1120);
}

using Close = SpineTest;

// The view and the handle are both kept when the unmap request fails, so close can simply be
// called again.
TEST_F(Close, FailedUnmapChangesNothing) {
  BootAndOpen({{0, {}, {}}}, 0);
  script().On(RO730_IOCTL_UNMAP_SHARED_BUFFER, [](int, RequestBlock&) { return kernel::kStatusInvalidDeviceState; });
  EXPECT_EQ(ro730_close(0), ERROR_UNMAP_MEMORY);
  EXPECT_TRUE(Cards().records[0].IsOpen());
  EXPECT_NE(Cards().records[0].statusArea, nullptr);
  // The result word of the unmap is not examined.
  script().On(RO730_IOCTL_UNMAP_SHARED_BUFFER, [](int, RequestBlock& b) {
    b.result = RO730KE_MailboxFull;
    return kernel::kStatusSuccess;
  });
  EXPECT_EQ(ro730_close(0), SUCCESS_NO_ERROR);
  EXPECT_EQ(machine_->OpenHandles(), 0);
}

using Reset = SpineTest;

TEST_F(Reset, WaitsInModeFiveAndSendsTheFinishNotice) {
  BootAndOpen({{0, {}, {}}}, 0);
  // Drops the requests made by the open, so that entry 0 is the reset itself.
  script().seen.clear();
  int polls = 0;
  script().On(RO730_IOCTL_DONE_CHECK, [&polls](int, RequestBlock& b) {
    EXPECT_EQ(b.selector, kCheckPostNop);
    // Reports busy on polls 1 and 2 and done on poll 3. The waits grow by 100 ms each time, which
    // gives the 600 ms checked below.
    b.result = ++polls < 3 ? RO730KE_MailboxFull : RO730KE_Success;
    return kernel::kStatusSuccess;
  });
  EXPECT_EQ(ro730_reset(0), SUCCESS_NO_ERROR);
  EXPECT_EQ(polls, 3);
  EXPECT_EQ(SleptMs(), 100 + 200 + 300);
  // Five requests: the reset, three polls and the finish notice, which goes out only after the
  // last poll reports done.
  ASSERT_EQ(script().seen.size(), 5u);
  EXPECT_EQ(script().seen[0].code, RO730_IOCTL_RESET);
  const SeenRequest& finish = script().seen.back();
  EXPECT_EQ(finish.code, RO730_IOCTL_RTC_FINISH);
  EXPECT_EQ(finish.block.params[0], 0x3F);
  EXPECT_EQ(finish.block.params[1], 0x602);
}

// Waits of 100, 200 and so on up to 1000 ms add up to 5500 ms over ten polls. After that the reset
// gives up and sends no finish notice.
TEST_F(Reset, EndsAfterTenPollsAndFiveAndAHalfSeconds) {
  BootAndOpen({{0, {}, {}}}, 0);
  script().On(RO730_IOCTL_DONE_CHECK, [](int, RequestBlock& b) {
    b.result = RO730KE_MailboxFull;
    return kernel::kStatusSuccess;
  });
  EXPECT_EQ(ro730_reset(0), ERROR_RTC_TIMEOUT);
  EXPECT_EQ(script().Count(RO730_IOCTL_DONE_CHECK), 10);
  EXPECT_EQ(SleptMs(), 5500);
  EXPECT_EQ(script().Count(RO730_IOCTL_RTC_FINISH), 0);
}

// Fails each stage of the reset in turn. Every stage has its own code, and the stages before it
// must answer normally for it to be reached.
TEST_F(Reset, RefusalsAndFailures) {
  BootAndOpen({{0, {}, {}}}, 0);
  script().On(RO730_IOCTL_RESET, [](int, RequestBlock& b) {
    b.result = RO730KE_MailboxFull;
    return kernel::kStatusSuccess;
  });
  EXPECT_EQ(ro730_reset(0), static_cast<std::int16_t>(0x8012));  // raw, untranslated
  // A refused reset ends the call at once, without polling.
  EXPECT_EQ(script().Count(RO730_IOCTL_DONE_CHECK), 0);

  script().On(RO730_IOCTL_RESET, [](int, RequestBlock&) { return kernel::kStatusInvalidDeviceState; });
  EXPECT_EQ(ro730_reset(0), ERROR_DSP_RESET);

  // Lets the reset request through again, so that the call gets as far as the failing done check.
  script().On(RO730_IOCTL_RESET, [](int card, RequestBlock& b) { return Script::Default(card, 0, b); });
  script().On(RO730_IOCTL_DONE_CHECK, [](int, RequestBlock&) { return kernel::kStatusInvalidDeviceState; });
  EXPECT_EQ(ro730_reset(0), ERROR_RTC_DONE_CHECK);

  // Puts the normal done answer back so that the finish notice is reached and can fail.
  script().On(RO730_IOCTL_DONE_CHECK, [](int card, RequestBlock& b) {
    return Script::Default(card, RO730_IOCTL_DONE_CHECK, b);
  });
  script().On(RO730_IOCTL_RTC_FINISH, [](int, RequestBlock&) { return kernel::kStatusInvalidDeviceState; });
  EXPECT_EQ(ro730_reset(0), ERROR_RTC_FINISH_CONFIG);
  EXPECT_EQ(ro730_reset(1), ERROR_INVALID_CARD_ID);
}

using Versions = SpineTest;

TEST_F(Versions, ReadTheAnswerWordsWithoutLookingAtTheResult) {
  Boot({{0, {}, {}}, {12, {}, {}}});
  std::uint16_t count = 0;
  ASSERT_EQ(ro730_scan(&count, nullptr), SUCCESS_NO_ERROR);
  std::uint16_t version = 0;
  EXPECT_EQ(ro730_get_dsp_version(0, &version), ERROR_INVALID_CARD_ID);  // not open
  EXPECT_EQ(ro730_get_dsp_version(16, &version), ERROR_INVALID_CARD_ID);
  EXPECT_EQ(ro730_get_firmware_version(16, &version), ERROR_INVALID_CARD_ID);
  ASSERT_EQ(ro730_open(0), SUCCESS_NO_ERROR);
  // Card 12 shows that the getters also serve numbers above 7.
  ASSERT_EQ(ro730_open(12), SUCCESS_NO_ERROR);
  EXPECT_EQ(ro730_get_dsp_version(0, &version), SUCCESS_NO_ERROR);
  EXPECT_EQ(version, 0x1120);
  EXPECT_EQ(ro730_get_firmware_version(12, &version), SUCCESS_NO_ERROR);
  EXPECT_EQ(version, 0x0201);

  script().On(RO730_IOCTL_GET_CARD_INFO, [](int, RequestBlock& b) {
    // A result word of mailbox full would be an error elsewhere, for example while opening; here
    // the getters still succeed and use the answers.
    b.result = RO730KE_MailboxFull;
    b.answers[5] = 0x7ABCD;  // only the low 16 bits count
    b.answers[6] = 0x12345;
    return kernel::kStatusSuccess;
  });
  EXPECT_EQ(ro730_get_dsp_version(0, &version), SUCCESS_NO_ERROR);
  // 0x7ABCD cut to 16 bits is 0xABCD. The firmware version comes from the next answer word, where
  // 0x12345 gives 0x2345.
  EXPECT_EQ(version, 0xABCD);
  EXPECT_EQ(ro730_get_firmware_version(0, &version), SUCCESS_NO_ERROR);
  EXPECT_EQ(version, 0x2345);
  EXPECT_EQ(ro730_get_dsp_version(0, BadPointer<std::uint16_t>()), ERROR_ACCESS_VIOLATION_DATA_COPY);
  EXPECT_EQ(ro730_get_firmware_version(0, nullptr), ERROR_ACCESS_VIOLATION_DATA_COPY);

  // Unlike the result word, the status of the request itself is checked, and both getters report
  // its failure with the same code.
  script().On(RO730_IOCTL_GET_CARD_INFO, [](int, RequestBlock&) { return kernel::kStatusInvalidDeviceState; });
  EXPECT_EQ(ro730_get_dsp_version(0, &version), ERROR_CARD_INFO_GET);
  EXPECT_EQ(ro730_get_firmware_version(0, &version), ERROR_CARD_INFO_GET);
  EXPECT_EQ(ro730_load_config(nullptr), SUCCESS_NO_ERROR);
}

}  // namespace
}  // namespace ro730::library::testing
