// The operator program's name: its executable and the caption of its message boxes.
#pragma once

namespace ro730::op {

inline constexpr char kProgramName[] = "RO730_Virud";

}  // namespace ro730::op
