// The operator program's start-up: registration switches, finding and opening every card, running the
// main dialog, closing the cards.
//
//   CMotionDemoApp app(LibraryApi());
//   return app.Run(os::GetCommandLine(), [](int count, const std::uint8_t* present) { ...DoModal... });
//
// Run, in order:
// 1. The command line is scanned for "RegServer" / "UnregServer" after a '-' or '/' (compared without regard
//    to case, and only as the whole rest of the line, so the switch must end the line). A match writes or
//    removes the AppID keys (app_registration.h) and ends the run: kExitOk, or kExitFailed when the
//    registry refused.
// 2. An embedding or automation start ("-Embedding", "/Automation", ... as an argument of its own) serves
//    nothing and has no window: the run ends at once with kExitOk, touching no card.
// 3. ro730_scan. ERROR_NO_CARD_FOUND, a count below 1 and ERROR_CARD_ID_DUPLICATED show their message;
//    any other failure shows nothing. The run ends with kExitFailed.
// 4. OpenAllCards. On a failure the cards opened so far are closed again, "ro730_open_all() failed, please
//    check all cards are free" is shown and the run ends with kExitFailed.
// 5. The main dialog runs (the callback); whatever it returns, CloseAllCards closes every card; kExitOk.
// Message boxes go through platform/os (message_box.h) with an OK button and the program's name as caption.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "operator/motion_api.h"
#include "operator/settings_records.h"

namespace ro730::op {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;

// The texts of the start-up messages.
extern const char kNoCardText[];
extern const char kDuplicateCardText[];
extern const char kOpenAllFailedText[];

enum class RegistrationSwitch { kNone, kRegister, kUnregister };

// The registration switch of a whole command line (program path included), as described above.
RegistrationSwitch FindRegistrationSwitch(const std::string& command_line);
// True when an argument after the program path is "Embedding" or "Automation" after '-' or '/'.
bool IsEmbeddingOrAutomationStart(const std::string& command_line);
// True when an argument after the program path is `name` after '-' or '/' (without regard to case).
bool HasSwitch(const std::string& command_line, const std::string& name);

class CMotionDemoApp {
 public:
  // Runs the main dialog modally with the scan result; returns the dialog's end result.
  using MainDialogRunner = std::function<int(int card_count, const std::uint8_t present[kCardSlots])>;

  explicit CMotionDemoApp(MotionApi& api) : api_(api) {}

  int Run(const std::string& command_line, const MainDialogRunner& run_main_dialog);

  // Opens every scanned card in scan order. On a failing open, the cards this call opened are closed again
  // (in the same order) and the open's result is returned; 0 when every card opened.
  std::int16_t OpenAllCards();
  // Closes every scanned card in scan order, going on past a failing close; returns the first failure's
  // result, 0 when every close succeeded.
  std::int16_t CloseAllCards();

  int CardCount() const { return card_count_; }
  const std::uint8_t* Presence() const { return present_; }

 private:
  MotionApi& api_;
  std::int16_t card_count_ = 0;
  std::uint8_t present_[kCardSlots] = {};
};

}  // namespace ro730::op
