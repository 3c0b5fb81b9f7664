// The program's self-registration: its AppID under the classes root of the registry (platform/os), written
// with "RegServer" and removed with "UnregServer" on the command line.
//
// Registering writes
//   AppID\{98F00EBE-729C-4491-B80F-1C1122B19194}   default value "RO730_MotionDemo"
//   AppID\RO730_MotionDemo.EXE                     "AppID" = "{98F00EBE-729C-4491-B80F-1C1122B19194}"
// and removing deletes those two keys (a key that is not there counts as removed), never "AppID" itself.
#pragma once

#include <string>

namespace ro730::op {

inline constexpr char kAppIdKey[] = "AppID";
inline constexpr char kAppId[] = "{98F00EBE-729C-4491-B80F-1C1122B19194}";

// Both return false (with `error` set when given) when the registry refused a write or a removal.
bool RegisterAppId(std::string* error = nullptr);
bool UnregisterAppId(std::string* error = nullptr);

}  // namespace ro730::op
