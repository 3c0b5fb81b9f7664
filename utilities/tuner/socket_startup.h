// The network start-up the tuning program checks before its dialog. Nothing in the program uses sockets,
// so the start-up always succeeds; tests replace it to see the program refuse to start.
#pragma once

#include <functional>

namespace ro730::tuner {

// True when the start-up succeeded (the replacement's answer when one is set).
bool StartSockets();
// Replaces the start-up; an empty function restores the built-in one.
void SetSocketStartup(std::function<bool()> startup);

}  // namespace ro730::tuner
