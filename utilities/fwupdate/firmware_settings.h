// The settings of the firmware container: the key string from which the AES key is derived, the seed of the
// key derivation's generator and the four mark bytes of the header. Together they are the key of every
// container the program writes or reads, so nothing may log or show them.
//
// They are read from a small configuration file whose path the environment variable RO730_FWUPDATE_CONFIG
// names. When the variable is unset or the file does not exist, the defaults below hold. The file:
//
//   # comment (also ';')
//   [container]
//   key_string = <1..32 printable characters>
//   seed = <0..4294967295, decimal or 0x hex>
//   marks = <four byte values, comma separated, none of them the code of an ASCII letter>
//
// Keys are case-insensitive and each is optional; other sections are ignored.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace ro730::fwupdate {

inline constexpr char kFirmwareSettingsVariable[] = "RO730_FWUPDATE_CONFIG";
inline constexpr std::size_t kMaxKeyStringLength = 32;

struct ContainerSettings {
  std::string keyString = "tornelu_wavrek";
  std::uint32_t seed = 1;
  std::array<std::uint8_t, 4> marks = {0x07, 0x30, 0xB7, 0x1E};
};

// True when the settings can serve a container: a key string of 1..32 bytes and no mark that is an ASCII
// letter. Otherwise false and a sentence in *error (which never quotes a value).
bool ValidateContainerSettings(const ContainerSettings& settings, std::string* error);

// Reads the file at `path` over the defaults. A missing file gives the defaults; a file that cannot be read,
// a line that does not parse, an unknown key in [container] or invalid settings give false and a sentence in
// *error naming the file and line (never the value).
bool ReadContainerSettingsFile(const std::string& path, ContainerSettings* settings, std::string* error);

// The settings of this process: the file named by RO730_FWUPDATE_CONFIG, else the defaults.
bool LoadContainerSettings(ContainerSettings* settings, std::string* error);

}  // namespace ro730::fwupdate
