/*
 * Reads a machine description from an INI file into card and axis records, or supplies one default
 * card when no file is named. Each kind of section has a table of typed keys; ApplyFields matches
 * a section's keys against it, stores the parsed values and also keeps the plain text in a raw map
 * for later readers. Sections are sorted by kind first, then cards are built on top of the
 * machine-wide defaults, then axis sections are applied, so [Machine] may stand below the cards it
 * affects. The first error is kept, and it discards the whole result.
 */
#include "platform/machine/machine_description.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/os/profile.h"

namespace ro730::machine {
namespace {

std::string Lower(std::string text) {
  // The cast is needed because tolower is undefined for negative values other than EOF, and a
  // plain char above 0x7F can be negative.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Strips blanks and tabs at both ends; text made of nothing else gives an empty string.
std::string Trim(const std::string& text) {
  std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// Splits a run of NUL-terminated names: "A\0B\0" with length 4 gives {"A", "B"}. Empty names are
// dropped, and a name counts only when its NUL lies within `length`.
std::vector<std::string> SplitList(const char* buffer, std::uint32_t length) {
  std::vector<std::string> names;
  std::string current;
  for (std::uint32_t i = 0; i < length; ++i) {
    if (buffer[i] == '\0') {
      if (!current.empty()) names.push_back(current);
      current.clear();
    } else {
      current += buffer[i];
    }
  }
  return names;
}

// Reads a file's sections and their key/values through the profile functions, so that the description
// follows the same INI rules as every other file of the programs.
class IniFile {
 public:
  explicit IniFile(std::string path) : path_(std::move(path)) {}

  std::vector<std::string> Sections() const { return List(nullptr); }
  std::vector<std::string> Keys(const std::string& section) const { return List(section.c_str()); }
  std::string Value(const std::string& section, const std::string& key) const {
    std::vector<char> buffer(4096);
    std::uint32_t n = os::GetProfileString(section.c_str(), key.c_str(), "", buffer.data(),
                                           static_cast<std::uint32_t>(buffer.size()), path_.c_str());
    // Built from the returned count, so the unused rest of the buffer stays out of the value.
    return std::string(buffer.data(), n);
  }

 private:
  // A null key asks for the key names of a section and a null section for the section names;
  // either way the answer is one list with NULs between the names.
  std::vector<std::string> List(const char* section) const {
    std::vector<char> buffer(1 << 16);
    std::uint32_t n = os::GetProfileString(section, nullptr, "", buffer.data(),
                                           static_cast<std::uint32_t>(buffer.size()), path_.c_str());
    return SplitList(buffer.data(), n);
  }
  std::string path_;
};

// Collects the first error with its place.
class Checker {
 public:
  explicit Checker(std::string source) : source_(std::move(source)) {}
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  // Builds text such as "rack.ini: [Card0] SwitchNumber = '99': expected an integer 0..15". Once
  // an error is held, later calls change nothing, so callers may carry on after a failure. An
  // empty key leaves the middle part out, for errors about a whole section.
  void Fail(const std::string& section, const std::string& key, const std::string& value, const std::string& why) {
    if (!error_.empty()) return;
    std::ostringstream text;
    text << source_ << ": [" << section << "]";
    if (!key.empty()) text << " " << key << " = '" << value << "'";
    text << ": " << why;
    error_ = text.str();
  }

 private:
  std::string source_;
  std::string error_;
};

// The whole trimmed text must be a number from low to high, both included. Base 0 follows C
// notation: "0x1F" is 31, while "08" fails because 8 is no octal digit. The output is written only
// on success.
bool ParseInteger(const std::string& text, long long low, long long high, long long* out) {
  std::string t = Trim(text);
  if (t.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long long value = std::strtoll(t.c_str(), &end, 0);
  if (errno != 0 || end == t.c_str() || *end != '\0' || value < low || value > high) return false;
  *out = value;
  return true;
}

bool ParseReal(const std::string& text, double* out) {
  std::string t = Trim(text);
  if (t.empty()) return false;
  errno = 0;
  char* end = nullptr;
  double value = std::strtod(t.c_str(), &end);
  // strtod also accepts "inf" and "nan", which the isfinite test turns down.
  if (errno != 0 || end == t.c_str() || *end != '\0' || !std::isfinite(value)) return false;
  *out = value;
  return true;
}

// Reads the two sides of the first dot as separate integers, not as a decimal fraction: "2.10" is
// major 2, minor 10, and differs from "2.1". A second dot makes the minor part fail.
bool ParseVersion(const std::string& text, int major_high, int minor_low, int minor_high, Version* out) {
  std::string t = Trim(text);
  std::size_t dot = t.find('.');
  if (dot == std::string::npos) return false;
  long long major = 0, minor = 0;
  if (!ParseInteger(t.substr(0, dot), 0, major_high, &major)) return false;
  if (!ParseInteger(t.substr(dot + 1), minor_low, minor_high, &minor)) return false;
  *out = Version{static_cast<std::uint8_t>(major), static_cast<std::uint8_t>(minor)};
  return true;
}

bool ParseIntList(const std::string& text, int low, int high, std::vector<int>* out) {
  // Gathered in a local list so that a bad item leaves the caller's list as it was. Empty items
  // are skipped: "8,,10," gives {8, 10}, and empty text gives an empty list that replaces the old
  // one.
  std::vector<int> values;
  std::stringstream stream(text);
  std::string item;
  while (std::getline(stream, item, ',')) {
    if (Trim(item).empty()) continue;
    long long value = 0;
    if (!ParseInteger(item, low, high, &value)) return false;
    values.push_back(static_cast<int>(value));
  }
  *out = values;
  return true;
}

// "Card<k>" or "Card<k>.Axis<a>"; false for anything else.
bool SectionNumbers(const std::string& name, int* card, int* axis) {
  std::string lower = Lower(name);
  if (lower.rfind("card", 0) != 0) return false;
  std::size_t i = 4;
  std::size_t digits = i;
  while (digits < lower.size() && std::isdigit(static_cast<unsigned char>(lower[digits]))) ++digits;
  // Two digits at most, which also keeps stoi from overflowing: "Card123" is refused here. Whether
  // the number is within the supported cards is for the caller to test.
  if (digits == i || digits - i > 2) return false;
  *card = std::stoi(lower.substr(i, digits - i));
  *axis = -1;
  // The axis stays -1 for a plain card section, and the caller tells the two kinds apart by that.
  if (digits == lower.size()) return true;
  std::string rest = lower.substr(digits);
  // ".axis" and exactly one digit make six characters, so "Card2.Axis4" gives card 2 and axis 4
  // while "Card2.Axis10" is refused.
  if (rest.rfind(".axis", 0) != 0 || rest.size() != 6 || !std::isdigit(static_cast<unsigned char>(rest[5]))) {
    return false;
  }
  *axis = rest[5] - '0';
  return true;
}

// One typed key: its parser writes into the record when the text is good.
template <typename Record>
struct Field {
  const char* key;
  const char* rule;  // what a good value is, for the error text
  // May already have changed the record when it returns false, as the range tests on real numbers
  // do. The error recorded for it makes ParseMachineDescription drop the whole machine, so the
  // value does not get out.
  std::function<bool(const std::string&, Record&)> parse;
};

template <typename Record>
void ApplyFields(const IniFile& file, const std::string& section, const std::vector<Field<Record>>& fields,
                 Record& record, RawValues& raw, Checker& checker) {
  for (const std::string& key : file.Keys(section)) {
    std::string value = file.Value(section, key);
    // Done for every key, known to the table or not, so that other code can read settings of its
    // own through Raw(). Lower-case names make that lookup ignore case and let a card's key
    // replace the one inherited from [Machine].
    raw[Lower(key)] = value;
    for (const Field<Record>& field : fields) {
      if (strcasecmp(field.key, key.c_str()) != 0) continue;
      if (!field.parse(value, record)) checker.Fail(section, key, value, std::string("expected ") + field.rule);
    }
  }
}

// Makes a parser for one integer member of a card. The limits must fit T, because the cast relies
// on the range check alone; the member pointer is captured so that the record can be chosen at
// each call.
template <typename T>
std::function<bool(const std::string&, CardDescription&)> CardInt(T CardDescription::*member, long long low,
                                                                  long long high) {
  return [member, low, high](const std::string& text, CardDescription& card) {
    long long value = 0;
    if (!ParseInteger(text, low, high, &value)) return false;
    card.*member = static_cast<T>(value);
    return true;
  };
}

const std::vector<Field<CardDescription>>& MachineFields() {
  static const std::vector<Field<CardDescription>> fields = {
      {"TimeScale", "a number above 0",
       [](const std::string& t, CardDescription& c) { return ParseReal(t, &c.time_scale) && c.time_scale > 0; }},
      {"InterruptLine", "an integer 1..255", CardInt(&CardDescription::interrupt_line, 1, 255)},
      {"MailboxService", "'immediate' or 'period'",
       [](const std::string& t, CardDescription& c) {
         std::string v = Lower(Trim(t));
         if (v == "immediate") c.mailbox_service = MailboxService::kImmediate;
         else if (v == "period") c.mailbox_service = MailboxService::kPerPeriod;
         else return false;
         return true;
       }},
  };
  return fields;
}

const std::vector<Field<CardDescription>>& CardFields() {
  static const std::vector<Field<CardDescription>> fields = [] {
    // A card section accepts the machine-wide keys too, which lets one card override a default
    // that the others keep.
    std::vector<Field<CardDescription>> f = MachineFields();
    std::vector<Field<CardDescription>> own = {
        {"SwitchNumber", "an integer 0..15", CardInt(&CardDescription::switch_number, 0, 15)},
        {"PCBVersion", "<major 0..3>.<minor 1..4>",
         [](const std::string& t, CardDescription& c) { return ParseVersion(t, 3, 1, 4, &c.pcb); }},
        {"PLDVersion", "<major 0..15>.<minor 0..15>",
         [](const std::string& t, CardDescription& c) { return ParseVersion(t, 15, 0, 15, &c.pld); }},
        {"DSPVersion", "a 16-bit value", CardInt(&CardDescription::dsp_version, 0, 0xFFFF)},
        {"FPGAVersion", "a 16-bit value", CardInt(&CardDescription::fpga_version, 0, 0xFFFF)},
        {"InputModules", "addresses 8..15, comma-separated",
         [](const std::string& t, CardDescription& c) { return ParseIntList(t, 8, 15, &c.input_modules); }},
        {"OutputModules", "groups 0..7, comma-separated",
         [](const std::string& t, CardDescription& c) { return ParseIntList(t, 0, 7, &c.output_modules); }},
        {"Faults", "fault names, comma-separated",
         [](const std::string& t, CardDescription& c) {
           std::stringstream stream(t);
           std::string item;
           while (std::getline(stream, item, ',')) {
             std::string name = Lower(Trim(item));
             if (name.empty()) continue;
             // One unknown name fails the whole list, so a misspelt fault is reported instead of
             // being passed over.
             if (KnownFaults().count(name) == 0) return false;
             c.faults.insert(name);
           }
           return true;
         }},
    };
    f.insert(f.end(), own.begin(), own.end());
    return f;
  }();
  return fields;
}

std::function<bool(const std::string&, AxisDescription&)> AxisInt(std::int32_t AxisDescription::*member) {
  return [member](const std::string& text, AxisDescription& axis) {
    long long value = 0;
    // The limits are those of the target type, so their only work is to make the narrowing cast
    // below lossless.
    if (!ParseInteger(text, INT32_MIN, INT32_MAX, &value)) return false;
    axis.*member = static_cast<std::int32_t>(value);
    return true;
  };
}

const std::vector<Field<AxisDescription>>& AxisFields() {
  static const std::vector<Field<AxisDescription>> fields = {
      {"PlantTimeConstant", "a number above 0",
       [](const std::string& t, AxisDescription& a) {
         return ParseReal(t, &a.plant_time_constant) && a.plant_time_constant > 0;
       }},
      {"HomePosition", "a 32-bit integer", AxisInt(&AxisDescription::home_position)},
      {"LimitPlus", "a 32-bit integer", AxisInt(&AxisDescription::limit_plus)},
      {"LimitMinus", "a 32-bit integer", AxisInt(&AxisDescription::limit_minus)},
      {"InitialPosition", "a number",
       [](const std::string& t, AxisDescription& a) { return ParseReal(t, &a.initial_position); }},
  };
  return fields;
}

}  // namespace

std::optional<std::string> CardDescription::Raw(const std::string& key) const {
  auto it = raw.find(Lower(key));
  // No value means the key was not given, which differs from a key given with empty text.
  if (it == raw.end()) return std::nullopt;
  return it->second;
}

const std::set<std::string>& KnownFaults() {
  // Kept in lower case because the Faults parser lowers each name before it looks here.
  static const std::set<std::string> faults = {
      "dsp_not_ready",      "alive_frozen",       "never_ready",        "interrupt_missing",
      "bar_mismatch",       "memory_bar",         "zero_max_speed",     "flash_failure",
      "missing_cardid",     "missing_pcbver",     "missing_pldver",     "registry_write_fails",
      "interrupt_connect_fails", "buffer_allocation_fails",
  };
  return faults;
}

MachineDescription DefaultMachineDescription() {
  MachineDescription machine;
  machine.source = "built-in default";
  machine.cards.push_back(CardDescription{});
  return machine;
}

std::optional<MachineDescription> ParseMachineDescription(const std::string& path, std::string* error) {
  auto fail = [error](const std::string& text) -> std::optional<MachineDescription> {
    if (error != nullptr) *error = text;
    return std::nullopt;
  };
  // Tried up front so that an unreadable file is told apart from one that merely has no sections.
  if (!std::ifstream(path)) return fail(path + ": the machine description cannot be read");
  IniFile file(path);
  Checker checker(path);

  // The machine section gives every card its defaults.
  CardDescription base;
  RawValues machine_raw;
  // Sections are only noted in this pass, since a later [Machine] section may still change the
  // defaults. The map is ordered by card number, so cards come out in bus order whatever their
  // order in the file.
  std::map<int, std::string> card_sections;
  std::vector<std::pair<std::string, std::pair<int, int>>> axis_sections;
  for (const std::string& section : file.Sections()) {
    int card = -1, axis = -1;
    if (strcasecmp(section.c_str(), "Machine") == 0) {
      ApplyFields(file, section, MachineFields(), base, machine_raw, checker);
    } else if (SectionNumbers(section, &card, &axis) && card < kMaxCards && axis < kAxesPerCard) {
      if (axis < 0) {
        // Catches different names for one number, such as [Card1] and [Card01].
        if (card_sections.count(card) != 0) checker.Fail(section, "", "", "the card is described twice");
        card_sections[card] = section;
      } else {
        axis_sections.push_back({section, {card, axis}});
      }
    } else {
      // Well-formed names with a number out of range end here too, for example Card16 or
      // Card0.Axis6.
      checker.Fail(section, "", "", "unknown section (expected Machine, Card0..Card15 or Card<k>.Axis0..Axis5)");
    }
  }

  MachineDescription machine;
  machine.source = path;
  // Card numbers may have gaps, so they cannot index the vector: with only Card2 and Card5
  // described, card 5 sits at index 1.
  std::map<int, std::size_t> index_of;
  for (const auto& [card, section] : card_sections) {
    CardDescription description = base;
    description.bus_position = card;
    // Starts from the [Machine] texts, and the card's own keys then overwrite them, so Raw()
    // follows the same precedence as the typed fields.
    description.raw = machine_raw;
    ApplyFields(file, section, CardFields(), description, description.raw, checker);
    index_of[card] = machine.cards.size();
    machine.cards.push_back(std::move(description));
  }
  for (const auto& [section, numbers] : axis_sections) {
    auto it = index_of.find(numbers.first);
    if (it == index_of.end()) {
      checker.Fail(section, "", "", "axis of a card that has no [Card" + std::to_string(numbers.first) + "] section");
      // There is no axis record to fill, so the section is passed over; the error just recorded
      // already decides the outcome.
      continue;
    }
    AxisDescription& axis = machine.cards[it->second].axes[numbers.second];
    ApplyFields(file, section, AxisFields(), axis, axis.raw, checker);
    // Tested after the whole section has been applied, because the two limits may come in either
    // order and one of them may still hold its default.
    if (axis.limit_minus >= axis.limit_plus) {
      checker.Fail(section, "LimitMinus", std::to_string(axis.limit_minus), "must lie below LimitPlus");
    }
  }
  if (!checker.ok()) return fail(checker.error());
  return machine;
}

std::optional<MachineDescription> LoadMachineDescription(std::string* error) {
  const char* path = std::getenv("RO730_MACHINE");
  // An empty variable counts as unset. `error` is left untouched on this path.
  if (path == nullptr || path[0] == '\0') return DefaultMachineDescription();
  return ParseMachineDescription(path, error);
}

}  // namespace ro730::machine
