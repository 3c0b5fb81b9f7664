// Helpers of the operator program's end-to-end tests: the machine each test program boots, and the check
// that the simulated stack (library, driver, card) came up.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "operator/motion_api.h"
#include "platform/card/pci_card.h"
#include "platform/machine/card_models.h"
#include "platform/machine/machine.h"

namespace ro730::op::testing {

// Boots the described cards with the machine's own card factory, whose cards run by themselves (their DSP
// steps in real time). Call it before anything enumerates the cards.
inline bool UseRunningCards() {
  machine::SetCardFactory(machine::MakeSimulatedCard);
  return true;
}

// Boots the built-in machine (one card, switch 0) with the Windows folder in the test's scratch folder.
// Call it before anything enumerates the cards (a static initialiser of the test program).
inline bool UseDefaultMachine() {
  const char* base = std::getenv("RO730_TEST_TMP");
  const std::filesystem::path folder = base != nullptr ? base : std::filesystem::temp_directory_path();
  std::filesystem::create_directories(folder / "windows");
  setenv("RO730_WINDIR", (folder / "windows").c_str(), 1);
  unsetenv("RO730_MACHINE");
  return true;
}

// Writes `description` into the test's scratch folder and names it as the machine to boot. Call it before
// anything enumerates the cards (a static initialiser of the test program).
inline bool UseMachine(const char* file_name, const std::string& description) {
  const char* base = std::getenv("RO730_TEST_TMP");
  const std::filesystem::path folder = base != nullptr ? base : std::filesystem::temp_directory_path();
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / file_name;
  std::ofstream(file) << description;
  setenv("RO730_MACHINE", file.c_str(), 1);
  setenv("RO730_WINDIR", (folder / "windows").c_str(), 1);
  return UseRunningCards();
}

// The library bound, and the reason when the machine did not start any card ("" when it did).
inline std::string StackProblem() {
  LibraryApi();
  if (!LibraryLoadError().empty()) return "the motion library did not load: " + LibraryLoadError();
  const machine::BootReport report = machine::LastBootReport();
  if (report.cards_started > 0) return {};
  std::string why = "no simulated card started";
  for (const std::string& line : report.problems) why += "; " + line;
  return why;
}

// StackProblem(), or why `card` cannot be opened and closed again ("" when it can).
inline std::string OpenProblem(std::uint8_t card) {
  std::string problem = StackProblem();
  if (!problem.empty()) return problem;
  MotionApi& api = LibraryApi();
  const std::int16_t opened = api.ro730_open(card);
  if (opened != SUCCESS_NO_ERROR) return "ro730_open(" + std::to_string(card) + ") answers " + std::to_string(opened);
  api.ro730_close(card);
  return {};
}

}  // namespace ro730::op::testing
