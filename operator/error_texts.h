// The texts of the pages' status bars: API result codes by their ERROR_* names and stop reasons by their
// DRIVE_FINISH_* names, in the variant each page uses.
#pragma once

#include <cstdint>
#include <string>

namespace ro730::op {

// Which result codes a page names.
enum class CodeTable {
  kFull,   // every code the pages have ever named, ERROR_DSP_* included (327 codes)
  kOlder,  // the axis configuration and remote-I/O pages' shorter list (209 codes)
};

struct PageTextVariant {
  CodeTable table;
  bool longMpgSpeedText;  // -261 with the basic operation page's explanation
  int stopReasonRows;     // how many rows of the stop-reason list the page knows (0, 8 or 9)
};

inline constexpr PageTextVariant kAxisConfigTexts{CodeTable::kOlder, false, 0};
inline constexpr PageTextVariant kBasicOperationTexts{CodeTable::kFull, true, 9};
inline constexpr PageTextVariant kInterpolationTexts{CodeTable::kFull, false, 8};
inline constexpr PageTextVariant kRemoteIoTexts{CodeTable::kOlder, false, 0};

// True when `table` names `code`.
bool TableNamesCode(CodeTable table, std::int16_t code);

// The name the page shows for `code`: the code's ERROR_* name when the page's table names it, else "".
std::string ResultCodeText(std::int16_t code, const PageTextVariant& variant);

// "Error Code: <code>".
std::string ErrorCodeText(int code);

// The stop reason of a finish status: the first row of the page's stop-reason list whose bit is set, or
// nullptr when none is (the panes then keep what they show).
const char* DriveFinishText(std::uint16_t finish_status, const PageTextVariant& variant);

}  // namespace ro730::op
