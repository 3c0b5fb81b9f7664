/*
 * Moves axis settings between the store and an INI file, with one table of keys driving both
 * directions. Loading works in two passes: it first reads each scanned card into copies and checks
 * the values against the table, then copies them into the store and pushes them once the whole
 * file has proved to fit. Saving walks the same table in order, builds the full text in memory and
 * swaps it in through a temporary file. Both directions follow the store's list of scanned cards,
 * so a section of another card is ignored on load and gone after a save.
 */
#include "operator/config_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "operator/program_name.h"
#include "platform/os/message_box.h"
#include "platform/os/profile.h"
#include "platform/os/windows_directory.h"

namespace ro730::op {

const char kIncompatibleConfigText[] =
    "The Hardware configuration is not compatible with the Configuration file\n Please check the CARD ID in "
    "RIZU-RO730 Cards ";

namespace {

constexpr std::uint32_t kValueBuffer = 20;  // values up to 19 characters
constexpr std::int32_t kAny = INT32_MIN;    // with kAnyMax: no range beyond a 32-bit value
constexpr std::int32_t kAnyMax = INT32_MAX;
constexpr std::int32_t kSpeedMax = 10000000;  // the page's bounds of speeds, accelerations and jerks

// Element i becomes bit i, and a nonzero element of whatever value counts as set: {1, 0, 5} gives
// 1 + 4 = 5. A count of at most 31 keeps the result non-negative.
int PackFlags(const std::int32_t* flags, int count) {
  int value = 0;
  for (int i = 0; i < count; ++i) {
    if (flags[i] != 0) value |= 1 << i;
  }
  return value;
}

// The inverse of PackFlags: 5 with a count of 3 gives 1, 0, 1. Elements come back as exactly 0 or
// 1, and bits at count or above are dropped.
void UnpackFlags(int value, std::int32_t* flags, int count) {
  for (int i = 0; i < count; ++i) flags[i] = (value >> i) & 1;
}

// Plain keys are read and written one by one. Soft limit keys are read together before the others
// and written only while the axis has softLimitsPresent set.
enum class KeyKind { kPlain, kSoftLimit };

// One key of an axis: its name, how it is written, its range, and the store field it stands for.
struct KeyRow {
  const char* name;
  KeyKind kind;
  bool ownLineEnd;  // the value is written with a line end of its own, leaving an empty line after it
  std::int32_t min;
  std::int32_t max;
  // Both functions receive the two records, so a single table can mix keys from either one.
  std::int32_t (*get)(const AxisIoConfig&, const AxisMotionParams&);
  void (*set)(AxisIoConfig&, AxisMotionParams&, std::int32_t);
};

// A macro is used because the lambdas have to name a field. They capture nothing, which is what
// lets them convert to the plain function pointers of KeyRow.
#define IO_KEY(key, field, lo, hi)                                                          \
  KeyRow {                                                                                  \
    key, KeyKind::kPlain, false, lo, hi,                                                    \
        [](const AxisIoConfig& io, const AxisMotionParams&) -> std::int32_t { return io.field; }, \
        [](AxisIoConfig& io, AxisMotionParams&, std::int32_t v) { io.field = v; }           \
  }
#define SOFT_KEY(key, field)                                                                \
  KeyRow {                                                                                  \
    key, KeyKind::kSoftLimit, false, kAny, kAnyMax,                                         \
        [](const AxisIoConfig& io, const AxisMotionParams&) -> std::int32_t { return io.field; }, \
        [](AxisIoConfig& io, AxisMotionParams&, std::int32_t v) { io.field = v; }           \
  }
#define MOTION_KEY(key, field, lo, hi)                                                      \
  KeyRow {                                                                                  \
    key, KeyKind::kPlain, true, lo, hi,                                                     \
        [](const AxisIoConfig&, const AxisMotionParams& m) -> std::int32_t { return m.field; }, \
        [](AxisIoConfig&, AxisMotionParams& m, std::int32_t v) { m.field = v; }             \
  }

// The keys of one axis, in the order the file is written.
const KeyRow kKeys[] = {
    IO_KEY("PULSE_MODE", pulseMode, 0, 11),
    IO_KEY("ENC_MODE", encoderMode, 0, 3),
    IO_KEY("LMT_LEVEL", limitLogic, 0, 1),
    IO_KEY("HOME_LEVEL", homeLogic, 0, 1),
    IO_KEY("NRHOME_LEVEL", nearHomeLogic, 0, 1),
    IO_KEY("INDEX_LEVEL", indexLogic, 0, 1),
    SOFT_KEY("SLIMIT_SRC", softLimitSource),
    SOFT_KEY("SLIMIT_PLUS", softLimitPlus),
    SOFT_KEY("SLIMIT_MINUS", softLimitMinus),
    IO_KEY("INP_EN", inpEnable, 0, 1),
    IO_KEY("INP_LEVEL", inpLogic, 0, 1),
    IO_KEY("RDY_EN", rdyEnable, 0, 1),
    IO_KEY("RDY_LEVEL", rdyLogic, 0, 1),
    IO_KEY("IN3_EN", in3Enable, 0, 1),
    IO_KEY("IN3_LEVEL", in3Logic, 0, 1),
    IO_KEY("ALM_EN", alarmEnable, 0, 1),
    IO_KEY("ALM_LEVE", alarmLogic, 0, 1),
    KeyRow{"FILTER_MODE", KeyKind::kPlain, false, 0, (1 << kFilterGroups) - 1,
           [](const AxisIoConfig& io, const AxisMotionParams&) -> std::int32_t {
             // Saving takes the bits from the flags; filterMask is not consulted.
             return PackFlags(io.filterFlags, kFilterGroups);
           },
           [](AxisIoConfig& io, AxisMotionParams&, std::int32_t v) {
             // The same bits are held twice, as a mask and as single flags, so both have to be set
             // together or they would disagree after a load.
             io.filterMask = static_cast<std::uint16_t>(v & 0xFFFF);
             UnpackFlags(v, io.filterFlags, kFilterGroups);
           }},
    KeyRow{"INT_FACTOR", KeyKind::kPlain, false, 0, (1 << kIntFactorFlags) - 1,
           [](const AxisIoConfig& io, const AxisMotionParams&) -> std::int32_t {
             return PackFlags(io.intFactorFlags, kIntFactorFlags);
           },
           [](AxisIoConfig& io, AxisMotionParams&, std::int32_t v) {
             // As with the filter, the packed word and the flags are kept in step.
             io.intFactor = static_cast<std::uint16_t>(v & 0xFFFF);
             UnpackFlags(v, io.intFactorFlags, kIntFactorFlags);
           }},
    KeyRow{"DELAY_TIME", KeyKind::kPlain, true, 0, 3,
           [](const AxisIoConfig& io, const AxisMotionParams&) -> std::int32_t { return io.delayTime; },
           [](AxisIoConfig& io, AxisMotionParams&, std::int32_t v) { io.delayTime = static_cast<std::uint16_t>(v); }},
    MOTION_KEY("SV", startVelocity, 0, kSpeedMax),
    MOTION_KEY("DV", driveVelocity, 0, kSpeedMax),
    MOTION_KEY("ACC", acceleration, 0, kSpeedMax),
    MOTION_KEY("DEC", deceleration, 0, kSpeedMax),
    MOTION_KEY("JERK", jerk, 0, kSpeedMax),
    MOTION_KEY("DEC_RATE", decelRate, 0, kSpeedMax),
    MOTION_KEY("OUTPUT_PULSE", outputPulse, kAny, kAnyMax),
};

#undef IO_KEY
#undef SOFT_KEY
#undef MOTION_KEY

std::string SectionName(int card) { return "CardNo:" + std::to_string(card); }
// The axis must be 0 to 9, since its digit is made by adding it to '0': axis 2 with "SV" gives
// "2-SV".
std::string KeyName(int axis, const char* name) { return std::string(1, static_cast<char>('0' + axis)) + "-" + name; }

std::string ReadValue(const std::string& section, const std::string& key, const std::string& path) {
  char buffer[kValueBuffer] = {};
  os::GetProfileString(section.c_str(), key.c_str(), "", buffer, kValueBuffer, path.c_str());
  return buffer;
}

// A whole decimal integer of 32 bits (blanks around it allowed), or nothing.
std::optional<std::int32_t> ParseInteger(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  // strtoll reports overflow through errno but does not clear it, so an old ERANGE would make a
  // good number fail.
  errno = 0;
  const long long value = std::strtoll(begin, &end, 10);
  if (end == begin || errno == ERANGE) return std::nullopt;
  while (*end == ' ' || *end == '\t') ++end;
  // Text left after the blanks rejects the value, so "12abc" and "1.5" fail instead of being read
  // as 12 and 1.
  if (*end != '\0') return std::nullopt;
  // Needed because long long is wider than the result: 3000000000 parses but does not fit 32 bits.
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// One axis of the file read over a copy of the stored records; false when the file does not fit.
bool ReadAxis(const std::string& path, int card, int axis, AxisIoConfig* io, AxisMotionParams* motion) {
  const std::string section = SectionName(card);
  // This key marks that the file describes the axis at all. Without the test a file lacking the
  // whole section would pass, because the other missing keys just keep their stored values.
  if (ReadValue(section, KeyName(axis, "PULSE_MODE"), path).empty()) return false;

  // The record is changed only after the check: ENC_MODE=4 fails against 0 to 3 and leaves the
  // field alone.
  auto take = [&](const KeyRow& row, const std::string& text) {
    const std::optional<std::int32_t> value = ParseInteger(text);
    if (!value || *value < row.min || *value > row.max) return false;
    row.set(*io, *motion, *value);
    return true;
  };

  // The soft limits count only as a chain of three, each looked at only when the one before was there.
  std::vector<std::pair<const KeyRow*, std::string>> soft;
  // Stopping at the first gap relies on the three rows standing in chain order in kKeys.
  for (const KeyRow& row : kKeys) {
    if (row.kind != KeyKind::kSoftLimit) continue;
    std::string text = ReadValue(section, KeyName(axis, row.name), path);
    if (text.empty()) break;
    soft.emplace_back(&row, std::move(text));
  }
  const bool soft_present = soft.size() == 3;
  // An incomplete chain switches the flag off but leaves the three stored limits as they were.
  // This differs from other missing keys, which change nothing.
  io->softLimitsPresent = soft_present ? 1 : 0;
  if (soft_present) {
    // Only a complete chain is parsed, so a bad number in an incomplete one does not make the file
    // incompatible.
    for (const auto& [row, text] : soft) {
      if (!take(*row, text)) return false;
    }
  }

  for (const KeyRow& row : kKeys) {
    if (row.kind == KeyKind::kSoftLimit) continue;
    const std::string text = ReadValue(section, KeyName(axis, row.name), path);
    if (text.empty()) continue;  // a missing key keeps the stored value
    // Earlier rows are already set at this point; LoadConfig drops its copies when an axis fails.
    if (!take(row, text)) return false;
  }
  return true;
}

}  // namespace

std::string DefaultConfigPath() {
  const std::string windows = os::WindowsDirectory();
  if (windows.empty()) return {};
  return windows + "\\system32\\RO730_Config.ini";
}

LoadResult LoadConfig(SettingsStore& store, const std::string& path) {
  if (path.empty()) return LoadResult::kNothing;

  // Holds a card's new records until every card has been read, so a misfit on a later card cannot
  // leave an earlier one changed.
  struct Parsed {
    int card;
    AxisIoConfig io[kAxesPerCard];
    AxisMotionParams motion[kAxesPerCard];
  };
  std::vector<Parsed> parsed;
  for (int card : store.ScannedCards()) {
    Parsed entry{card, {}, {}};
    const CardSettings& stored = store.Card(card);
    bool fits = true;
    for (int axis = 0; axis < kAxesPerCard && fits; ++axis) {
      // The copies start from the stored records; that is how a key absent from the file keeps its
      // value.
      entry.io[axis] = stored.io[axis];
      entry.motion[axis] = stored.motion[axis];
      fits = ReadAxis(path, card, axis, &entry.io[axis], &entry.motion[axis]);
    }
    if (!fits) {
      os::MessageBox(kIncompatibleConfigText, kProgramName, os::kMbOk);
      return LoadResult::kIncompatible;
    }
    parsed.push_back(entry);
  }

  bool all_pushed = true;
  for (const Parsed& entry : parsed) {
    CardSettings& settings = store.Card(entry.card);
    for (int axis = 0; axis < kAxesPerCard; ++axis) {
      settings.io[axis] = entry.io[axis];
      settings.motion[axis] = entry.motion[axis];
      // The call is given just the card and an axis mask, so both records must be in the store
      // first. A failure is remembered but does not stop the remaining axes from being stored and
      // pushed.
      if (!store.ApplyAxisConfig(entry.card, SettingsStore::AxisMask(axis))) all_pushed = false;
    }
  }
  // With no scanned cards both loops are skipped and the answer is kLoaded.
  return all_pushed ? LoadResult::kLoaded : LoadResult::kPushFailed;
}

bool SaveConfig(const SettingsStore& store, const std::string& path, std::string* error) {
  // Returns false itself, so each failing step can set the text and leave in one statement.
  auto fail = [error](const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  const std::optional<std::string> native = os::MapPath(path.c_str());
  if (!native) return fail("the configuration file cannot be named: " + path);

  std::string text;
  // The longest line is about "0-OUTPUT_PULSE=-2147483648" with two line ends, 30 characters. A
  // longer key name must still fit, since snprintf would cut the line.
  char line[64];
  for (int card : store.ScannedCards()) {
    text += "[" + SectionName(card) + "]\r\n";
    const CardSettings& settings = store.Card(card);
    for (int axis = 0; axis < kAxesPerCard; ++axis) {
      const AxisIoConfig& io = settings.io[axis];
      for (const KeyRow& row : kKeys) {
        // Leaving the three keys out makes the next load clear softLimitsPresent, so the flag
        // survives a round trip without a key of its own.
        if (row.kind == KeyKind::kSoftLimit && io.softLimitsPresent == 0) continue;
        std::snprintf(line, sizeof line, "%s=%d%s\r\n", KeyName(axis, row.name).c_str(),
                      static_cast<int>(row.get(io, settings.motion[axis])), row.ownLineEnd ? "\r\n" : "");
        text += line;
      }
    }
  }

  namespace fs = std::filesystem;
  const fs::path target(*native);
  std::error_code ec;
  // Folders are created only inside the Windows directory. Elsewhere a missing folder shows up as
  // a failed open below, which is also where an error from this call surfaces.
  if (target.has_parent_path() && os::IsInsideWindowsDirectory(*native)) fs::create_directories(target.parent_path(), ec);
  const fs::path temporary = target.string() + ".saving";
  {
    // Binary mode keeps the line ends already in the text from being expanded a second time on
    // Windows.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return fail("cannot write " + temporary.string());
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes the buffer, so an error such as a full disk may appear only now; the state
    // is therefore tested after the close. Windows also needs the file closed before it can be
    // renamed.
    out.close();
    if (!out) {
      fs::remove(temporary, ec);
      return fail("cannot write " + temporary.string());
    }
  }
  fs::rename(temporary, target, ec);
  if (ec) {
    fs::remove(temporary, ec);
    return fail("cannot replace " + target.string());
  }
  return true;
}

}  // namespace ro730::op
