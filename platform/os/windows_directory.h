// The Windows directory of the programs, kept in a folder of this machine, and the translation of the
// programs' backslash paths into it.
//
// Contract:
// - The folder is env RO730_WINDIR when set and not empty, else $XDG_DATA_HOME/ro730/windows, else
//   ~/.local/share/ro730/windows. It is read at every call (a test may change it) and made absolute and
//   normal; it is not created here.
// - GetWindowsDirectory answers that folder's native path; programs append "\system32\..." to it as they
//   would on the system they were written for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ro730::os {

// The folder; empty when no folder can be named (no setting and no home).
std::string WindowsDirectory();

// Copies the folder's path NUL-terminated into `buffer`. Returns its length without the NUL; when the buffer
// is too small, the size needed with the NUL (nothing copied); 0 when no folder can be named.
std::uint32_t GetWindowsDirectory(char* buffer, std::uint32_t size);

// Translates a path a program uses into a native one:
// - a path that starts with the Windows folder, followed by '\' or '/' or nothing: the rest is split at
//   either separator, "." parts dropped and ".." parts taken back lexically; a ".." that would climb out of the
//   folder refuses the path (nullopt). Each part matches an existing entry without regard to case when there
//   is one, else is used as given.
// - any other path is used as it stands (native paths from file dialogs).
// - null or empty: nullopt.
std::optional<std::string> MapPath(const char* path);

// True when `native` lies inside the Windows folder (so that its missing folders may be created).
bool IsInsideWindowsDirectory(const std::string& native);

// For tests of the callers' failure paths: while it lives, no Windows folder can be named (WindowsDirectory
// is empty, GetWindowsDirectory answers 0, paths into the folder cannot be mapped). Process-wide; nests.
class ScopedNoWindowsDirectory {
 public:
  ScopedNoWindowsDirectory();
  ~ScopedNoWindowsDirectory();
  ScopedNoWindowsDirectory(const ScopedNoWindowsDirectory&) = delete;
  ScopedNoWindowsDirectory& operator=(const ScopedNoWindowsDirectory&) = delete;
};

// File helpers through MapPath. DeleteFile of a missing file returns false and changes nothing.
bool DeleteFile(const char* path);
bool FileExists(const char* path);

}  // namespace ro730::os
