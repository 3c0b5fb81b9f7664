/*
 * Rebuilds the process's command line as one string from the NUL-separated argument list that
 * Linux exposes, unless an override line is in force. A scope saves the override it finds and puts
 * it back when destroyed, so nested scopes must end in reverse order. One mutex guards the
 * override.
 */
#include "platform/os/command_line.h"

#include <fstream>
#include <iterator>
#include <mutex>

namespace ro730::os {
namespace {
std::mutex line_mutex;
std::optional<std::string> override_line;

std::string Quoted(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t") == std::string::npos) return argument;
  return "\"" + argument + "\"";
}
}  // namespace

std::string GetCommandLine() {
  {
    std::lock_guard<std::mutex> lock(line_mutex);
    if (override_line) return *override_line;
  }
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string line;
  std::size_t start = 0;
  while (start < raw.size()) {
    // An argument ends at its NUL, so two NULs in a row hold an empty argument: a, NUL, NUL, b,
    // NUL gives a "" b.
    std::size_t end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();
    if (!line.empty()) line += ' ';
    line += Quoted(raw.substr(start, end - start));
    start = end + 1;
  }
  return line;
}

ScopedCommandLine::ScopedCommandLine(std::string line) {
  std::lock_guard<std::mutex> lock(line_mutex);
  previous_ = override_line;
  override_line = std::move(line);
}

ScopedCommandLine::~ScopedCommandLine() {
  std::lock_guard<std::mutex> lock(line_mutex);
  override_line = previous_;
}

}  // namespace ro730::os
