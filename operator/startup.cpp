/*
 * Carries the operator program from its command line to its exit code. Registration switches and
 * automation starts end the run before any library call; otherwise the cards are scanned and
 * opened, the dialog callback runs, and the cards are closed. Run stores the scan's count and
 * presence bytes in the object, and OpenAllCards and CloseAllCards walk that count, asking the
 * library for the card number behind each index. Both therefore depend on an earlier scan and do
 * nothing while the count is 0.
 */
#include "operator/startup.h"

#include <cctype>
#include <cstdio>
#include <vector>

#include "operator/app_registration.h"
#include "operator/program_name.h"
#include "platform/os/message_box.h"

namespace ro730::op {

const char kNoCardText[] = "No RIZU-RO730 card was found. Please check that a card is installed.";
const char kDuplicateCardText[] =
    "Two RIZU-RO730 cards are set to the same card number. Please give every card a number of its own.";
const char kOpenAllFailedText[] = "ro730_open_all() failed, please check all cards are free";

namespace {

bool EqualsNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // std::tolower is undefined for negative values other than EOF, which a plain char above 127
    // may become, hence the casts.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// The arguments of a command line: split at blanks, double quotes keeping blanks inside one argument.
std::vector<std::string> SplitArguments(const std::string& line) {
  std::vector<std::string> args;
  std::string current;
  bool quoted = false;
  bool have = false;
  for (char ch : line) {
    if (ch == '"') {
      quoted = !quoted;
      // A quote alone counts as content, so "" yields an empty argument instead of vanishing.
      have = true;
    } else if ((ch == ' ' || ch == '\t') && !quoted) {
      // `have` tells a finished argument from one more blank, so a run of blanks adds no empty
      // arguments.
      if (have) args.push_back(current);
      current.clear();
      have = false;
    } else {
      current += ch;
      have = true;
    }
  }
  if (have) args.push_back(current);
  return args;
}

void Show(const char* text) { os::MessageBox(text, kProgramName, os::kMbOk); }

}  // namespace

RegistrationSwitch FindRegistrationSwitch(const std::string& command_line) {
  // Each dash or slash is tried as the start of the switch, including those inside the program
  // path. With "/opt/demo -RegServer" the rests "opt/demo -RegServer" and "demo -RegServer" match
  // nothing, then "RegServer" does; a trailing blank would prevent the match.
  for (std::size_t i = 0; i < command_line.size(); ++i) {
    if (command_line[i] != '-' && command_line[i] != '/') continue;
    const std::string rest = command_line.substr(i + 1);
    if (EqualsNoCase(rest, "UnregServer")) return RegistrationSwitch::kUnregister;
    if (EqualsNoCase(rest, "RegServer")) return RegistrationSwitch::kRegister;
  }
  return RegistrationSwitch::kNone;
}

bool HasSwitch(const std::string& command_line, const std::string& name) {
  const std::vector<std::string> args = SplitArguments(command_line);
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The size test keeps an empty argument from being indexed and rules out a lone dash.
    if (arg.size() > 1 && (arg[0] == '-' || arg[0] == '/') && EqualsNoCase(arg.substr(1), name)) return true;
  }
  return false;
}

bool IsEmbeddingOrAutomationStart(const std::string& command_line) {
  return HasSwitch(command_line, "Embedding") || HasSwitch(command_line, "Automation");
}

int CMotionDemoApp::Run(const std::string& command_line, const MainDialogRunner& run_main_dialog) {
  std::string error;
  switch (FindRegistrationSwitch(command_line)) {
    case RegistrationSwitch::kRegister:
      if (RegisterAppId(&error)) return kExitOk;
      std::fprintf(stderr, "%s: registration failed: %s\n", kProgramName, error.c_str());
      return kExitFailed;
    case RegistrationSwitch::kUnregister:
      if (UnregisterAppId(&error)) return kExitOk;
      std::fprintf(stderr, "%s: removing the registration failed: %s\n", kProgramName, error.c_str());
      return kExitFailed;
    case RegistrationSwitch::kNone:
      break;
  }
  // The program serves no class: an embedding or automation start has nothing to do.
  if (IsEmbeddingOrAutomationStart(command_line)) return kExitOk;

  std::uint16_t count = 0;
  const std::int16_t scan = api_.ro730_scan(&count, present_);
  if (scan != SUCCESS_NO_ERROR) {
    if (scan == ERROR_NO_CARD_FOUND) Show(kNoCardText);
    if (scan == ERROR_CARD_ID_DUPLICATED) Show(kDuplicateCardText);
    return kExitFailed;
  }
  // A count above 32767 turns negative in the signed field and is caught by the test below.
  card_count_ = static_cast<std::int16_t>(count);
  if (card_count_ < 1) {
    Show(kNoCardText);
    return kExitFailed;
  }
  if (OpenAllCards() != SUCCESS_NO_ERROR) {
    Show(kOpenAllFailedText);
    return kExitFailed;
  }
  run_main_dialog(card_count_, present_);
  // The result is dropped, so a failing close does not change the exit code.
  CloseAllCards();
  return kExitOk;
}

std::int16_t CMotionDemoApp::OpenAllCards() {
  // Lists only cards whose open succeeded, so the rollback leaves the failing card alone.
  std::vector<std::uint8_t> opened;
  for (int index = 0; index < card_count_; ++index) {
    std::uint8_t card = 0;
    if (api_.ro730_get_cardinfo(static_cast<std::uint16_t>(index), &card, nullptr, nullptr) != SUCCESS_NO_ERROR) continue;
    const std::int16_t result = api_.ro730_open(card);
    if (result != SUCCESS_NO_ERROR) {
      for (std::uint8_t done : opened) api_.ro730_close(done);
      return result;
    }
    opened.push_back(card);
  }
  return SUCCESS_NO_ERROR;
}

std::int16_t CMotionDemoApp::CloseAllCards() {
  std::int16_t first_failure = SUCCESS_NO_ERROR;
  for (int index = 0; index < card_count_; ++index) {
    std::uint8_t card = 0;
    if (api_.ro730_get_cardinfo(static_cast<std::uint16_t>(index), &card, nullptr, nullptr) != SUCCESS_NO_ERROR) continue;
    const std::int16_t result = api_.ro730_close(card);
    if (result != SUCCESS_NO_ERROR && first_failure == SUCCESS_NO_ERROR) first_failure = result;
  }
  return first_failure;
}

}  // namespace ro730::op
