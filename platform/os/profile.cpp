/*
 * Reads and writes INI files by turning the whole file into a vector of Line records and working
 * on those. Both public functions resolve the path with ProfilePath, load with ReadLines and find
 * their place with FindSection and SectionEnd. Reads end in CopyValue or CopyList, which fit the
 * result to the caller's buffer; changes end in WriteLines, which replaces the file. Line keeps
 * the original text beside its parsed meaning, so lines that are not touched go back with their
 * spacing and comments.
 */
#include "platform/os/profile.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/os/windows_directory.h"

namespace ro730::os {
namespace fs = std::filesystem;

namespace {

std::string Trim(const std::string& text) {
  std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  std::size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

bool SameName(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// One line of the file as it stands, with what it means.
struct Line {
  enum class Kind { kOther, kSection, kEntry };
  std::string text;
  Kind kind = Kind::kOther;
  std::string name;   // section name or key, trimmed
  std::string value;  // entry value, trimmed and unquoted
};

std::string Unquote(std::string value) {
  // The size test keeps a lone quote from counting as both ends of a pair. Only the outer pair
  // goes: "'a'" in double quotes becomes 'a' with its single quotes.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// Blank lines, comments, a '[' without ']' and lines without '=' stay kOther: lookups skip them,
// but they are written back. For "[ A ] junk" the name is "A"; what follows the bracket is
// ignored.
Line Classify(std::string text) {
  Line line;
  line.text = std::move(text);
  std::string trimmed = Trim(line.text);
  if (trimmed.empty() || trimmed[0] == ';') return line;
  if (trimmed[0] == '[') {
    std::size_t close = trimmed.find(']');
    if (close != std::string::npos) {
      line.kind = Line::Kind::kSection;
      line.name = Trim(trimmed.substr(1, close - 1));
    }
    return line;
  }
  // The first '=' splits the line, so a = "b=c" gives the name a and the value b=c.
  std::size_t equals = trimmed.find('=');
  if (equals == std::string::npos) return line;
  line.kind = Line::Kind::kEntry;
  line.name = Trim(trimmed.substr(0, equals));
  line.value = Unquote(Trim(trimmed.substr(equals + 1)));
  return line;
}

// The whole file as lines; nullopt when it cannot be read (missing included).
std::optional<std::vector<Line>> ReadLines(const std::string& native) {
  std::ifstream in(native, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<Line> lines;
  std::string text;
  while (std::getline(in, text)) {
    // Text is held without its line end. WriteLines adds CRLF to each line, so a file with LF ends
    // comes out with CRLF after a write.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    lines.push_back(Classify(std::move(text)));
  }
  return lines;
}

// Index of the section's header line, or -1.
int FindSection(const std::vector<Line>& lines, const char* section) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // A later section of the same name is never reached, for reading or for writing.
    if (lines[i].kind == Line::Kind::kSection && SameName(lines[i].name, section)) return static_cast<int>(i);
  }
  return -1;
}

// One past the last line belonging to the section that starts at `header`.
std::size_t SectionEnd(const std::vector<Line>& lines, std::size_t header) {
  // Gives header + 1 for a section with no lines and lines.size() for the last section, so it
  // works directly as a loop bound and an erase end.
  std::size_t end = header + 1;
  while (end < lines.size() && lines[end].kind != Line::Kind::kSection) ++end;
  return end;
}

std::uint32_t CopyValue(const std::string& value, char* buffer, std::uint32_t size) {
  // Needs size of at least 1, which GetProfileString has checked; with 0 the subtraction would
  // wrap. With size 4, "hello" is stored as "hel" and 3 is returned.
  std::size_t n = value.size() < size - 1 ? value.size() : size - 1;
  std::memcpy(buffer, value.data(), n);
  buffer[n] = '\0';
  return static_cast<std::uint32_t>(n);
}

// Copies a list of names, each NUL-terminated, then a final NUL; cut to fit with the size - 2 result.
std::uint32_t CopyList(const std::vector<std::string>& names, char* buffer, std::uint32_t size) {
  // One byte has no room for two NULs, and size - 2 below would wrap.
  if (size == 1) {
    buffer[0] = '\0';
    return 0;
  }
  std::string list;
  for (const std::string& name : names) {
    list += name;
    list += '\0';
  }
  // The names "a" and "bc" make 5 bytes and need 6 with the final NUL, returning 5. With size 5,
  // three bytes are copied, two NULs follow and the result is 3.
  if (list.size() + 1 <= size) {
    std::memcpy(buffer, list.data(), list.size());
    buffer[list.size()] = '\0';
    // With no names there is no NUL from a name, so the second one is added here. The result is
    // still 0.
    if (list.empty() && size >= 2) buffer[1] = '\0';
    return static_cast<std::uint32_t>(list.size());
  }
  std::memcpy(buffer, list.data(), size - 2);
  buffer[size - 2] = '\0';
  buffer[size - 1] = '\0';
  return size - 2;
}

bool WriteLines(const std::string& native, const std::vector<Line>& lines) {
  std::error_code error;
  fs::path target(native);
  // Folders are created only inside the Windows folder; elsewhere a missing folder makes opening
  // the temporary file fail.
  if (target.has_parent_path() && IsInsideWindowsDirectory(native)) fs::create_directories(target.parent_path(), error);
  // Beside the target, so the rename stays within one file system; the process id keeps two
  // programs from sharing a temporary file.
  std::string temporary = native + ".tmp" + std::to_string(getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    for (const Line& line : lines) out << line.text << "\r\n";
    // Pushes buffered text out so that a failed write, such as on a full disk, shows in the test
    // below, before the old file is replaced.
    out.flush();
    if (!out) {
      out.close();
      fs::remove(temporary, error);
      return false;
    }
  }
  // The stream's scope has ended, so the file is closed by now. The rename puts the new content in
  // place in one step: a reader opens either the old file or the new one.
  if (std::rename(temporary.c_str(), native.c_str()) != 0) {
    fs::remove(temporary, error);
    return false;
  }
  return true;
}

// A bare file name stands for a file in the Windows folder, as the profile functions have always taken it.
std::optional<std::string> ProfilePath(const char* path) {
  if (path != nullptr && path[0] != '\0' && std::strpbrk(path, "/\\") == nullptr) {
    std::string folder = WindowsDirectory();
    // Without this an empty folder would turn "x.ini" into "/x.ini", a file at the root.
    if (folder.empty()) return std::nullopt;
    return MapPath((folder + "/" + path).c_str());
  }
  return MapPath(path);
}

}  // namespace

std::uint32_t GetProfileString(const char* section, const char* key, const char* default_value, char* buffer,
                               std::uint32_t size, const char* path) {
  if (buffer == nullptr || size == 0) return 0;
  std::optional<std::string> native = ProfilePath(path);
  std::optional<std::vector<Line>> lines;
  if (native) lines = ReadLines(*native);
  std::vector<Line> none;
  // A refused path or unreadable file is treated as a file with no lines, so the code below yields
  // the default or an empty list without a special case. `none` must outlive this reference.
  const std::vector<Line>& all = lines ? *lines : none;

  if (section == nullptr) {
    std::vector<std::string> names;
    for (const Line& line : all) {
      if (line.kind == Line::Kind::kSection) names.push_back(line.name);
    }
    return CopyList(names, buffer, size);
  }
  int header = FindSection(all, section);
  if (key == nullptr) {
    std::vector<std::string> names;
    if (header >= 0) {
      for (std::size_t i = header + 1; i < SectionEnd(all, header); ++i) {
        if (all[i].kind == Line::Kind::kEntry) names.push_back(all[i].name);
      }
    }
    return CopyList(names, buffer, size);
  }
  if (header >= 0) {
    for (std::size_t i = header + 1; i < SectionEnd(all, header); ++i) {
      // An entry with nothing after '=' counts as found and gives an empty string, not the
      // default.
      if (all[i].kind == Line::Kind::kEntry && SameName(all[i].name, key)) return CopyValue(all[i].value, buffer, size);
    }
  }
  // The default is trimmed like a stored value, but its quotes are kept.
  return CopyValue(default_value == nullptr ? std::string() : Trim(default_value), buffer, size);
}

bool WriteProfileString(const char* section, const char* key, const char* value, const char* path) {
  if (section == nullptr) return false;
  std::optional<std::string> native = ProfilePath(path);
  if (!native) return false;
  std::error_code error;
  std::optional<std::vector<Line>> read = ReadLines(*native);
  if (!read && fs::exists(*native, error)) return false;  // there but unreadable: never overwrite it blind
  std::vector<Line> lines = read ? std::move(*read) : std::vector<Line>();

  int header = FindSection(lines, section);
  if (key == nullptr) {
    if (header < 0) return true;
    // Removes everything from the header up to the next header, including comments and blank lines
    // in between.
    lines.erase(lines.begin() + header, lines.begin() + SectionEnd(lines, header));
    return WriteLines(*native, lines);
  }
  if (header < 0) {
    // Removing a key from a section that is not there succeeds without touching the file, as does
    // removing a missing key further down.
    if (value == nullptr) return true;
    lines.push_back(Classify("[" + std::string(section) + "]"));
    header = static_cast<int>(lines.size()) - 1;
  }
  std::size_t end = SectionEnd(lines, header);
  // Starts at the header, so in a section without entries the new key goes directly below it.
  std::size_t last_entry = header;
  for (std::size_t i = header + 1; i < end; ++i) {
    if (lines[i].kind != Line::Kind::kEntry) continue;
    last_entry = i;
    if (!SameName(lines[i].name, key)) continue;
    if (value == nullptr) {
      lines.erase(lines.begin() + i);
    } else {
      // The whole line is replaced, so the old spacing, quotes and spelling of the key give way to
      // the caller's. Only the first matching key is changed or removed.
      lines[i] = Classify(std::string(key) + "=" + value);
      lines[i].text = std::string(key) + "=" + value;
    }
    return WriteLines(*native, lines);
  }
  if (value == nullptr) return true;
  Line entry = Classify(std::string(key) + "=" + value);
  // In the lines [A], x=1, blank, [B], last_entry is 1 and the new key goes in at index 2, ahead
  // of the blank line that sets the sections apart.
  lines.insert(lines.begin() + last_entry + 1, entry);
  return WriteLines(*native, lines);
}

}  // namespace ro730::os
