// A scripted stand-in for the motion library as the firmware update program binds it: one card whose data
// buffer records every piece it is sent, with answers the test chooses.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "library/import/ro730_import.h"

namespace ro730::fwupdate::testing {

// One call to the buffer that the card accepted. `words` holds `count` 32-bit values whatever
// `kind` says, copied out of the caller's memory, so a piece stays valid after the call has
// returned.
struct Piece {
  std::uint16_t type;
  std::uint16_t count;
  std::uint16_t last;
  std::uint16_t kind;
  std::vector<std::uint32_t> words;
};

// Shared by the test's thread and the loader's sending thread, hence the lock. A queued answer is
// used up by one call, while done_default, start_answer and reset_answer repeat until they are
// changed.
struct FakeCardState {
  std::mutex lock;
  std::uint16_t card_count = 1;
  // Used only while `cards` is empty, as is card_count.
  std::uint8_t card_number = 0;
  std::vector<std::uint8_t> cards;  // when set: the scanned cards in scan order, each with versions of its own
  std::uint16_t dsp_version = 0x1130;
  std::uint16_t fpga_version = 0x0210;
  std::deque<std::int16_t> continue_answers;  // answers of the next calls; empty: success
  std::deque<std::int16_t> done_answers;      // answers of the done check; empty: done_default
  std::int16_t done_default = 0;
  std::int16_t start_answer = 0;
  std::int16_t reset_answer = 0;
  std::vector<Piece> posted;   // pieces that reached the card
  std::vector<std::string> calls;
  int done_checks = 0;

  // card_number, dsp_version and fpga_version keep their values, so a test that changes them has
  // to put them back.
  void Clear() {
    std::lock_guard<std::mutex> hold(lock);
    continue_answers.clear();
    done_answers.clear();
    posted.clear();
    calls.clear();
    done_checks = 0;
    done_default = 0;
    start_answer = 0;
    reset_answer = 0;
    card_count = 1;
    cards.clear();
  }
  // Returns a copy, which the test can compare while another thread still appends. The mutex is
  // not recursive: Calls(), Posted() and Note() must be called without holding `lock`.
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> hold(lock);
    return calls;
  }
  std::vector<Piece> Posted() {
    std::lock_guard<std::mutex> hold(lock);
    return posted;
  }
};

// The fakes are plain functions without a context argument, so they reach their state through this
// one object, created at the first call and shared by all tests of the program.
inline FakeCardState& Fake() {
  static FakeCardState state;
  return state;
}

// An entry is the call's name and its arguments without the card number, and tests compare these
// strings exactly. Pieces and done checks are kept in posted and done_checks instead and do not
// appear here.
inline void Note(const std::string& call) {
  std::lock_guard<std::mutex> hold(Fake().lock);
  Fake().calls.push_back(call);
}

inline std::int16_t FakeScan(std::uint16_t* count, std::uint8_t* present) {
  if (!Fake().cards.empty()) {
    *count = static_cast<std::uint16_t>(Fake().cards.size());
    // `present` is indexed by card number, not by scan position: cards {2, 10} set present[2] and
    // present[10].
    for (std::uint8_t card : Fake().cards) {
      if (present != nullptr) present[card] = 1;
    }
    return 0;
  }
  *count = Fake().card_count;
  if (present != nullptr && Fake().card_count > 0) present[Fake().card_number] = 1;
  return 0;
}
// `index` is the scan position. With `cards` set the low byte carries the card number, so card 10
// answers 0x010a, which the dialog shows as 1.10.
inline std::int16_t FakeCardInfo(std::uint16_t index, std::uint8_t* card, std::uint16_t* pcb, std::uint16_t* pld) {
  if (!Fake().cards.empty()) {
    if (index >= Fake().cards.size()) return ERROR_INVALID_SCANNED_INDEX;
    const std::uint8_t number = Fake().cards[index];
    if (card) *card = number;
    if (pcb) *pcb = static_cast<std::uint16_t>(0x0100 + number);
    if (pld) *pld = static_cast<std::uint16_t>(0x0200 + number);
    return 0;
  }
  // With card_count 0 even index 0 is refused; this is the code the dialog shows when there is no
  // card.
  if (index >= Fake().card_count) return ERROR_INVALID_CARD_ID;
  if (card) *card = Fake().card_number;
  if (pcb) *pcb = 0x0102;
  if (pld) *pld = 0x0203;
  return 0;
}
inline std::int16_t FakeOpen(std::uint8_t) { return 0; }
// A listed card adds its number to the base, 0x1130 + 10 = 0x113a, so a test can tell whose
// version is shown. The single card reports the base unchanged.
inline std::int16_t FakeDspVersion(std::uint8_t card, std::uint16_t* v) {
  *v = static_cast<std::uint16_t>(Fake().dsp_version + (Fake().cards.empty() ? 0 : card));
  return 0;
}
inline std::int16_t FakeFpgaVersion(std::uint8_t card, std::uint16_t* v) {
  *v = static_cast<std::uint16_t>(Fake().fpga_version + (Fake().cards.empty() ? 0 : card));
  return 0;
}
inline std::int16_t FakeReset(std::uint8_t) {
  Note("reset");
  return Fake().reset_answer;
}
inline std::int16_t FakeInitial(std::uint8_t, std::uint16_t axis, std::uint16_t type, std::uint32_t size) {
  Note("initial " + std::to_string(axis) + " " + std::to_string(type) + " " + std::to_string(size));
  return 0;
}
inline std::int16_t FakeReinit(std::uint8_t, std::uint16_t axis, std::uint16_t type) {
  Note("reinit " + std::to_string(axis) + " " + std::to_string(type));
  return 0;
}
inline std::int16_t FakeRelease(std::uint8_t, std::uint16_t axis, std::uint16_t type) {
  Note("release " + std::to_string(axis) + " " + std::to_string(type));
  return 0;
}
// ERROR_RTC_TIMEOUT is answered after the piece was posted (the card has not taken it yet);
// ERROR_DPRAM_MAILBOX_FULL before (nothing posted).
inline std::int16_t FakeContinue(std::uint8_t, std::uint16_t, std::uint16_t type, std::uint16_t count,
                                 std::uint16_t last, const void* data, std::uint16_t kind) {
  // Held for the whole call, so Note() cannot be used in here.
  std::lock_guard<std::mutex> hold(Fake().lock);
  std::int16_t answer = 0;
  if (!Fake().continue_answers.empty()) {
    answer = Fake().continue_answers.front();
    Fake().continue_answers.pop_front();
  }
  if (answer == ERROR_DPRAM_MAILBOX_FULL) return answer;
  // Only success and ERROR_RTC_TIMEOUT get past this line and have their piece recorded.
  if (answer != 0 && answer != ERROR_RTC_TIMEOUT) return answer;
  Piece piece{type, count, last, kind, std::vector<std::uint32_t>(count)};
  // `data` must hold `count` whole words; a piece of five copies 20 bytes.
  std::memcpy(piece.words.data(), data, 4u * count);
  Fake().posted.push_back(piece);
  return answer;
}
inline std::int16_t FakeStart(std::uint8_t, std::uint16_t axis, std::uint16_t type, std::uint16_t length,
                              std::uint16_t loop, std::uint16_t restart, std::uint8_t option) {
  Note("start " + std::to_string(axis) + " " + std::to_string(type) + " " + std::to_string(length) + " " +
       std::to_string(loop) + " " + std::to_string(restart) + " " + std::to_string(option));
  return Fake().start_answer;
}
inline std::int16_t FakeDoneCheck(std::uint8_t) {
  std::lock_guard<std::mutex> hold(Fake().lock);
  // Counted before the answer is chosen: two queued pending answers followed by the default
  // success make three checks.
  ++Fake().done_checks;
  if (Fake().done_answers.empty()) return Fake().done_default;
  const std::int16_t answer = Fake().done_answers.front();
  Fake().done_answers.pop_front();
  return answer;
}

inline Imports FakeImports() {
  Imports api;
  api.ro730_scan = FakeScan;
  api.ro730_get_cardinfo = FakeCardInfo;
  api.ro730_open = FakeOpen;
  api.ro730_get_dsp_version = FakeDspVersion;
  api.ro730_get_firmware_version = FakeFpgaVersion;
  api.ro730_reset = FakeReset;
  api.ro730_buffer_initial = FakeInitial;
  api.ro730_buffer_reinit = FakeReinit;
  api.ro730_buffer_release = FakeRelease;
  api.ro730_buffer_continue = FakeContinue;
  api.ro730_buffer_start = FakeStart;
  api.ro730_dpram_cmd_done_check = FakeDoneCheck;
  return api;
}

}  // namespace ro730::fwupdate::testing
