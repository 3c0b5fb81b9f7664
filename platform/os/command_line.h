// The program's whole command line as one text, program path first, the way the programs scan it for their
// switches.
//
// Contract: the arguments of this process (from /proc/self/cmdline) joined by single blanks; an argument that
// holds a blank or is empty is put in double quotes. A test may put another line in force with
// ScopedCommandLine (process-wide, nests).
#pragma once

#include <optional>
#include <string>

namespace ro730::os {

std::string GetCommandLine();

class ScopedCommandLine {
 public:
  explicit ScopedCommandLine(std::string line);
  ~ScopedCommandLine();
  ScopedCommandLine(const ScopedCommandLine&) = delete;
  ScopedCommandLine& operator=(const ScopedCommandLine&) = delete;

 private:
  std::optional<std::string> previous_;
};

}  // namespace ro730::os
