// INI profile files, with the semantics of the system's profile-string functions that the programs rely on.
//
// Contract:
// - Paths go through MapPath (windows_directory.h), so "<Windows directory>\system32\x.ini" names a file inside
//   the Windows folder; a bare file name (no separator) names a file in the Windows folder itself. A path that
//   MapPath refuses reads as a missing file and cannot be written.
// - Section and key names compare without regard to ASCII case, after trimming blanks and tabs; the first
//   occurrence wins. Lines starting with ';' are comments. LF and CRLF line ends are both read.
// - Values are trimmed of blanks and tabs, and one pair of matching surrounding quotes ('..' or "..") is
//   removed.
// - The file is never held open. A write reads the whole file, changes it in memory and writes the whole file
//   again through a temporary file in the same folder that is then renamed over it, so a failed write leaves
//   the old file whole.
#pragma once

#include <cstdint>

namespace ro730::os {

// Copies the value of `key` in `section` (or `default_value` when the file, section or key is missing; null
// means "") into `buffer` of `size` bytes, NUL-terminated, cut to size - 1 characters. Returns the number of
// characters copied, without the NUL; 0 when size is 0.
// With a null `key`: the names of every key of the section; with a null `section`: every section name. Each name
// ends in a NUL and the list in a second NUL; when the list does not fit, it is cut, still ends in two NULs,
// and the result is size - 2.
std::uint32_t GetProfileString(const char* section, const char* key, const char* default_value, char* buffer,
                               std::uint32_t size, const char* path);

// Sets `key` in `section` to `value`, written as it stands (a value holding "\r\n" leaves an empty line after
// the entry). Creates the file (and, inside the Windows folder, its folders) and appends the section at the end
// when it is missing; a new key goes after the section's last entry. A null `value` removes the key; a null
// `key` removes the whole section. Returns false when the file cannot be written (nothing is changed then),
// or `section` is null.
bool WriteProfileString(const char* section, const char* key, const char* value, const char* path);

}  // namespace ro730::os
