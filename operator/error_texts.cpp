/*
 * Turns API result codes and drive finish bits into the texts a page may show. A code must first
 * fall in the shared ranges or in those of the page's own table; only then is its name looked up,
 * so a code outside the table gives an empty text. Stop reasons come from one ordered list of
 * bits, of which a page may know only the leading rows.
 */
#include "operator/error_texts.h"

#include <iterator>

#include "ro730/result_codes.h"

namespace ro730::op {
namespace {

struct CodeRange {
  std::int16_t high;  // first code of the range (nearest to 0)
  std::int16_t low;   // last code of the range
};

// The codes both tables name.
constexpr CodeRange kCommonRanges[] = {
    {0, 0},         {-100, -112},   {-114, -129},   {-131, -132},   {-134, -147}, {-150, -161},
    {-200, -237},   {-239, -258},   {-261, -261},   {-316, -341},   {-360, -361}, {-6101, -6101},
};

// What the full table adds.
constexpr CodeRange kFullRanges[] = {
    {-6102, -6133},   {-6201, -6228},   {-6301, -6365},   {-6367, -6371},   {-6399, -6399},
    {-30001, -30008}, {-30100, -30100}, {-30201, -30201}, {-31001, -31007}, {-31011, -31016},
    {-31101, -31106}, {-31201, -31201}, {-31301, -31306}, {-31401, -31402}, {-31410, -31410},
    {-31430, -31430}, {-31501, -31503}, {-31601, -31601}, {-32000, -32001}, {-32011, -32012},
    {-32767, -32768},
};

// What the older table adds.
constexpr CodeRange kOlderRanges[] = {{-6301, -6363}};

template <std::size_t N>
bool InRanges(const CodeRange (&ranges)[N], std::int16_t code) {
  // The codes run downwards from 0, so high is the upper bound: -105 lies within -100 to -112,
  // while -113 falls between two common ranges and is not named by them.
  for (const CodeRange& range : ranges) {
    if (code <= range.high && code >= range.low) return true;
  }
  return false;
}

constexpr char kLongMpgSpeedText[] = "ERROR_INVALID_MPG_SPEED (Speed >= 2*(MaxFrq.*PulseRatio)";

// The stop-reason list in the order the pages test it.
constexpr DriveFinishEntry kStopReasons[] = {
    {DRIVE_FINISH_WITH_SW_LIMIT_POSITIVE, "DRIVE_FINISH_WITH_SW_LIMIT_POSITIVE"},
    {DRIVE_FINISH_WITH_SW_LIMIT_NEGATIVE, "DRIVE_FINISH_WITH_SW_LIMIT_NEGATIVE"},
    {DRIVE_FINISH_WITH_STOP_COMMAND, "DRIVE_FINISH_WITH_STOP_COMMAND"},
    {DRIVE_FINISH_OUTPUT_FIXED_PULSE, "DRIVE_FINISH_OUTPUT_FIXED_PULSE"},
    {DRIVE_FINISH_WITH_LIMIT_POSITIVE, "DRIVE_FINISH_WITH_LIMIT_POSITIVE"},
    {DRIVE_FINISH_WITH_LIMIT_NEGATIVE, "DRIVE_FINISH_WITH_LIMIT_NEGATIVE"},
    {DRIVE_FINISH_WITH_ALARM, "DRIVE_FINISH_WITH_ALARM"},
    {DRIVE_FINISH_WITH_EMG, "DRIVE_FINISH_WITH_EMG"},
    {DRIVE_FINISH_WITH_AUTO_HOME, "DRIVE_FINISH_WITH_AUTO_HOME"},
};

}  // namespace

bool TableNamesCode(CodeTable table, std::int16_t code) {
  if (InRanges(kCommonRanges, code)) return true;
  return table == CodeTable::kFull ? InRanges(kFullRanges, code) : InRanges(kOlderRanges, code);
}

std::string ResultCodeText(std::int16_t code, const PageTextVariant& variant) {
  if (!TableNamesCode(variant.table, code)) return {};
  if (code == ERROR_INVALID_MPG_SPEED && variant.longMpgSpeedText) return kLongMpgSpeedText;
  // The lookup may give nullptr, and a std::string must not be built from that.
  const char* name = ResultCodeName(code);
  return name != nullptr ? name : "";
}

std::string ErrorCodeText(int code) { return "Error Code: " + std::to_string(code); }

const char* DriveFinishText(std::uint16_t finish_status, const PageTextVariant& variant) {
  // The cap keeps a larger row count in the variant from reading past the list. With 8 rows the
  // auto-home entry, the last of the nine, is not tested.
  const int rows = variant.stopReasonRows < static_cast<int>(std::size(kStopReasons))
                       ? variant.stopReasonRows
                       : static_cast<int>(std::size(kStopReasons));
  // Several bits may be set at once and the list order decides: a positive software limit together
  // with a stop command gives the limit's name.
  for (int i = 0; i < rows; ++i) {
    if (finish_status & kStopReasons[i].bit) return kStopReasons[i].name;
  }
  return nullptr;
}

}  // namespace ro730::op
