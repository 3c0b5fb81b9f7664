/*
 * Builds the container settings in layers: defaults first, then the values of an optional
 * configuration file, then a check of the combined result. LoadContainerSettings resets the
 * caller's object and picks the path; ReadContainerSettingsFile edits a copy line by line and
 * hands it over once ValidateContainerSettings accepts it. A refusal therefore leaves the caller
 * with what it held before the file was read.
 */
#include "utilities/fwupdate/firmware_settings.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

namespace ro730::fwupdate {
namespace {

// Carriage return is in the set because getline leaves it on the line when a file has CR LF line
// ends.
std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

bool IsLetter(std::uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

// A whole number 0..max, decimal or 0x hex.
bool ParseNumber(const std::string& text, unsigned long long max, unsigned long long* value) {
  // strtoull accepts a minus sign and negates modulo 2^64, which could land within the range, so
  // signs are refused first.
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  // Overflow is reported through errno, which strtoull does not clear on success; a stale value
  // would refuse a good number.
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  if (errno != 0 || end == text.c_str() || *end != '\0' || v > max) return false;
  *value = v;
  return true;
}

bool ParseMarks(const std::string& text, std::array<std::uint8_t, 4>* marks) {
  std::array<std::uint8_t, 4> parsed{};
  std::size_t start = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::size_t comma = text.find(',', start);
    // A comma must follow the first three items and not the fourth: "1,2,3" fails at i = 2 and
    // "1,2,3,4,5" at i = 3.
    if ((i < 3) != (comma != std::string::npos)) return false;
    const std::string item = Trim(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    unsigned long long v = 0;
    if (!ParseNumber(item, 255, &v)) return false;
    parsed[i] = static_cast<std::uint8_t>(v);
    start = comma + 1;
  }
  *marks = parsed;
  return true;
}

}  // namespace

bool ValidateContainerSettings(const ContainerSettings& settings, std::string* error) {
  if (settings.keyString.empty() || settings.keyString.size() > kMaxKeyStringLength) {
    *error = "The firmware key string must hold 1 to 32 characters.";
    return false;
  }
  for (const std::uint8_t mark : settings.marks) {
    if (IsLetter(mark)) {
      *error = "A firmware container mark may not be the code of an ASCII letter.";
      return false;
    }
  }
  return true;
}

bool ReadContainerSettingsFile(const std::string& path, ContainerSettings* settings, std::string* error) {
  struct stat info {};
  // Other stat failures go on to the open below instead of passing as an absent file.
  if (::stat(path.c_str(), &info) != 0 && errno == ENOENT) return true;  // absent: the defaults hold
  std::ifstream in(path);
  if (!in) {
    *error = "The firmware settings file " + path + " cannot be read.";
    return false;
  }
  ContainerSettings result = *settings;
  bool inContainer = false;
  std::string line;
  int number = 0;
  auto fail = [&](const char* what) {
    *error = "The firmware settings file " + path + ", line " + std::to_string(number) + ": " + what;
    return false;
  };
  while (std::getline(in, line)) {
    ++number;
    const std::string text = Trim(line);
    if (text.empty() || text[0] == '#' || text[0] == ';') continue;
    if (text.front() == '[') {
      // A lone "[" fails here too, as its last character is not "]", so the size minus 2 below
      // cannot wrap.
      if (text.back() != ']') return fail("the section name is not closed.");
      inContainer = Lower(Trim(text.substr(1, text.size() - 2))) == "container";
      continue;
    }
    const auto equals = text.find('=');
    // Tested before the section, so lines in ignored sections need an equals sign as well.
    if (equals == std::string::npos) return fail("the line is not key = value.");
    if (!inContainer) continue;
    const std::string key = Lower(Trim(text.substr(0, equals)));
    const std::string value = Trim(text.substr(equals + 1));
    if (key == "key_string") {
      for (const char c : value) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return fail("the key string holds a control character.");
      }
      result.keyString = value;
    } else if (key == "seed") {
      unsigned long long v = 0;
      if (!ParseNumber(value, 0xFFFFFFFFull, &v)) return fail("the seed is not a number 0..4294967295.");
      result.seed = static_cast<std::uint32_t>(v);
    } else if (key == "marks") {
      if (!ParseMarks(value, &result.marks)) return fail("the marks are not four byte values.");
    } else {
      return fail("unknown key in [container].");
    }
  }
  // getline ends the loop at the end of the file and on a read error alike; bad() tells the two
  // apart.
  if (in.bad()) {
    *error = "The firmware settings file " + path + " cannot be read.";
    return false;
  }
  std::string why;
  if (!ValidateContainerSettings(result, &why)) {
    *error = "The firmware settings file " + path + ": " + why;
    return false;
  }
  *settings = result;
  return true;
}

bool LoadContainerSettings(ContainerSettings* settings, std::string* error) {
  *settings = ContainerSettings{};
  const char* path = std::getenv(kFirmwareSettingsVariable);
  if (path == nullptr || *path == '\0') return true;
  return ReadContainerSettingsFile(path, settings, error);
}

}  // namespace ro730::fwupdate
