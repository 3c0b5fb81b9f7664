/*
 * Keeps one process-wide start-up function: while it is empty the check succeeds, and once set it
 * gives the answer itself.
 */
#include "utilities/tuner/socket_startup.h"

#include <utility>

namespace ro730::tuner {
namespace {

std::function<bool()>& Replacement() {
  static std::function<bool()> startup;
  return startup;
}

}  // namespace

bool StartSockets() { return Replacement() ? Replacement()() : true; }

void SetSocketStartup(std::function<bool()> startup) { Replacement() = std::move(startup); }

}  // namespace ro730::tuner
