// The configuration INI file: the axis I/O configuration and the basic motion parameters of every scanned
// card, one section "CardNo:<n>" per card, keys "<axis digit>-<NAME>" with decimal values.
//
// The default file is "<Windows directory>\system32\RO730_Config.ini" (DefaultConfigPath). Paths go through
// platform/os (MapPath); native paths from file dialogs are used as they stand.
#pragma once

#include <string>

#include "operator/settings_store.h"

namespace ro730::op {

// "<Windows directory>\system32\RO730_Config.ini"; empty when no Windows directory can be named.
std::string DefaultConfigPath();

enum class LoadResult {
  kNothing,       // empty path: nothing changed
  kLoaded,        // every axis of every scanned card stored and pushed
  kPushFailed,    // stored, but some library call of a push failed
  kIncompatible,  // the compatibility message was shown; the store is unchanged, nothing pushed
};

// The compatibility message (shown with an OK button when a file does not fit the cards or holds a value
// outside its range).
extern const char kIncompatibleConfigText[];

// Reads the file into the store and pushes every axis of every scanned card (ApplyAxisConfig).
// - Every scanned card and axis must have "<a>-PULSE_MODE" with a text, and every value that is there must
//   be a number within its range; otherwise the compatibility message is shown and nothing changes.
// - A key that is missing or empty keeps the store's value; the soft limits are taken only when all three
//   are there, as a chain (SLIMIT_MINUS is not looked at when SLIMIT_PLUS is missing).
// - The output states, the interpolation and page-state fields are not in the file.
LoadResult LoadConfig(SettingsStore& store, const std::string& path);

// Writes the store's content for every scanned card into `path`, replacing the file whole: the text goes
// into a temporary file in the same folder that is then renamed over the old one, so a failed save leaves
// the old file as it was. Returns false (with `error` set when given) when the file could not be written.
bool SaveConfig(const SettingsStore& store, const std::string& path, std::string* error = nullptr);

}  // namespace ro730::op
