// A recording fake of the operator's MotionApi: a scan result of given card numbers, open and close with
// the one-handle rule, the configuration exports and the output reads. Every call is logged as
// "name(arg,arg,...)"; a result can be forced per export name.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "operator/motion_api.h"

namespace ro730::op::testing {

// The public fields script the answers and are read at the time of each call, so a test may change
// them between calls without installing anything again.
class FakeMotion {
 public:
  FakeMotion() { Install(); }
  // The functions in api capture this, so a copy's table would still log to the first object and
  // read its fields.
  FakeMotion(const FakeMotion&) = delete;
  FakeMotion& operator=(const FakeMotion&) = delete;

  MotionApi api;
  // Each number indexes a table of 16 flags during a scan, so it must lie in 0 to 15.
  std::vector<int> cards = {0};          // card numbers in scan order
  std::int16_t scan_result = 0;          // what ro730_scan answers (0: the cards above)
  std::set<int> held_by_other;           // cards another handle holds: open answers ERROR_DEVICE_OPEN
  // Looked up by the full export name in Log. The scan does not go through Log and takes its
  // result from scan_result instead.
  std::map<std::string, std::int16_t> forced;  // export name -> result
  // A card without an entry reads as 0. The three output reads share this one value per card.
  std::map<int, std::uint8_t> out_status;      // per card: what the output reads give
  // Cards opened through this fake and not closed since; opening one of them again is refused.
  std::set<int> open;
  std::vector<std::string> calls;

  // The logged calls whose name starts with `prefix`.
  std::vector<std::string> Calls(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& call : calls) {
      // rfind with position 0 tests only the start of the string, so this means "begins with". An
      // empty prefix matches each call.
      if (call.rfind(prefix, 0) == 0) out.push_back(call);
    }
    return out;
  }
  std::vector<std::string> CallsExcept(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& call : calls) {
      if (call.rfind(prefix, 0) != 0) out.push_back(call);
    }
    return out;
  }

 private:
  // Writes the entry before it looks up the result, so a call that is forced to fail still appears
  // in the log.
  template <class... A>
  std::int16_t Log(const char* name, A... args) {
    std::ostringstream text;
    text << name << "(";
    // Empty before the first argument and a comma after it, so the list has no leading comma and a
    // call without arguments gives "name()".
    const char* sep = "";
    ((text << sep << static_cast<long long>(args), sep = ","), ...);
    text << ")";
    // The cast to long long above matters for std::uint8_t card numbers, which a stream would
    // otherwise print as characters: card 5 must appear as 5.
    calls.push_back(text.str());
    auto it = forced.find(name);
    return it == forced.end() ? std::int16_t{0} : it->second;
  }

  void Install() {
    api.ro730_scan = [this](std::uint16_t* count, std::uint8_t* present) -> std::int16_t {
      calls.push_back("ro730_scan()");
      // Both failures return before count and present are written, so the caller's variables keep
      // what they held.
      if (scan_result != 0) return scan_result;
      if (cards.empty()) return ERROR_NO_CARD_FOUND;
      *count = static_cast<std::uint16_t>(cards.size());
      if (present != nullptr) {
        // The caller's array must have room for 16 entries. It is cleared first, so flags left
        // from an earlier scan do not survive.
        std::fill(present, present + 16, 0);
        for (int card : cards) present[card] = 1;
      }
      return 0;
    };
    // Leaves no entry in the log and does not look at forced.
    api.ro730_get_cardinfo = [this](std::uint16_t index, std::uint8_t* card, std::uint16_t*, std::uint16_t*) -> std::int16_t {
      // The index counts cards by rising number and not in scan order: with cards {5, 2}, index 0
      // gives card 2 and index 1 gives card 5. The sort works on a copy, so the scan order is
      // kept.
      std::vector<int> sorted = cards;
      std::sort(sorted.begin(), sorted.end());
      if (index >= sorted.size()) return ERROR_INVALID_CARD_ID;
      *card = static_cast<std::uint8_t>(sorted[index]);
      return 0;
    };
    api.ro730_open = [this](std::uint8_t card) -> std::int16_t {
      std::int16_t rc = Log("ro730_open", card);
      // Applies only if no result was forced. A card already opened here is refused just like one
      // held by another handle.
      if (rc == 0 && (held_by_other.count(card) || open.count(card))) rc = ERROR_DEVICE_OPEN;
      if (rc == 0) open.insert(card);
      return rc;
    };
    api.ro730_close = [this](std::uint8_t card) -> std::int16_t {
      std::int16_t rc = Log("ro730_close", card);
      if (rc == 0 && card > 7) rc = ERROR_INVALID_CARD_ID;
      // The card counts as closed even when the call returns an error, so it can be opened again
      // after a forced failure.
      open.erase(card);
      return rc;
    };
    api.ro730_set_pls_cfg = [this](std::uint8_t c, std::uint16_t a, std::uint16_t m, std::uint16_t l, std::uint16_t d) {
      return Log("ro730_set_pls_cfg", c, a, m, l, d);
    };
    api.ro730_set_enc_cfg = [this](std::uint8_t c, std::uint16_t a, std::uint16_t m, std::uint16_t u) {
      return Log("ro730_set_enc_cfg", c, a, m, u);
    };
    api.ro730_set_limit = [this](std::uint8_t c, std::uint16_t a, std::uint16_t l, std::uint16_t s) {
      return Log("ro730_set_limit", c, a, l, s);
    };
    api.ro730_set_inp = [this](std::uint8_t c, std::uint16_t a, std::uint16_t e, std::uint16_t l) {
      return Log("ro730_set_inp", c, a, e, l);
    };
    api.ro730_set_ready = [this](std::uint8_t c, std::uint16_t a, std::uint16_t e, std::uint16_t l) {
      return Log("ro730_set_ready", c, a, e, l);
    };
    api.ro730_set_alarm = [this](std::uint8_t c, std::uint16_t a, std::uint16_t e, std::uint16_t l) {
      return Log("ro730_set_alarm", c, a, e, l);
    };
    api.ro730_set_axis_io_filter = [this](std::uint8_t c, std::uint16_t a, std::uint16_t e, std::uint16_t i,
                                          std::uint16_t d) { return Log("ro730_set_axis_io_filter", c, a, e, i, d); };
    api.ro730_set_di_filter = [this](std::uint8_t c, std::uint16_t e, std::uint16_t ch, std::uint16_t d) {
      return Log("ro730_set_di_filter", c, e, ch, d);
    };
    api.ro730_set_int_factor = [this](std::uint8_t c, std::uint16_t f) { return Log("ro730_set_int_factor", c, f); };
    api.ro730_set_home_cfg = [this](std::uint8_t c, std::uint16_t a, std::uint16_t h, std::uint16_t n, std::uint16_t i,
                                    std::uint16_t m, std::int32_t o) { return Log("ro730_set_home_cfg", c, a, h, n, i, m, o); };
    // Builds one reader per export name. The inner lambda holds its own copy of the name pointer,
    // which refers to a string literal, so it stays valid after Install returns.
    auto out = [this](const char* name) {
      return [this, name](std::uint8_t c, std::uint16_t a, std::uint8_t* value) -> std::int16_t {
        std::int16_t rc = Log(name, c, a);
        // On a forced error value is left untouched. The count check avoids out_status[c] adding
        // an entry for a card the test never set.
        if (rc == 0) *value = out_status.count(c) ? out_status[c] : 0;
        return rc;
      };
    };
    api.ro730_get_out1_status = out("ro730_get_out1_status");
    api.ro730_get_out2_status = out("ro730_get_out2_status");
    api.ro730_get_out3_status = out("ro730_get_out3_status");
  }
};

}  // namespace ro730::op::testing
