/*
 * Finds the programs' Windows folder from the environment and maps their paths into it.
 * WindowsDirectory is the single source of the root, so the scope counter it checks first affects
 * everything here. MapPath and IsInsideWindowsDirectory compare against that root as plain text,
 * which is why it is returned absolute, normal and without a trailing slash. The file helpers act
 * on what MapPath returns.
 */
#include "platform/os/windows_directory.h"

#include <pwd.h>
#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace ro730::os {
namespace fs = std::filesystem;

namespace {

std::atomic<int> no_folder_scopes{0};

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return home;
  passwd* entry = getpwuid(getuid());
  if (entry != nullptr && entry->pw_dir != nullptr) return entry->pw_dir;
  return {};
}

// The entry of `folder` whose name equals `part` without regard to case; `part` itself when there is none.
std::string MatchEntry(const fs::path& folder, const std::string& part) {
  std::error_code error;
  // An exact name wins over one that differs in case; otherwise the first match in directory order
  // is taken. If the folder cannot be read or does not exist, the loop ends and `part` is used as
  // given.
  if (fs::exists(folder / part, error)) return part;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    if (strcasecmp(name.c_str(), part.c_str()) == 0) return name;
  }
  return part;
}

}  // namespace

std::string WindowsDirectory() {
  if (no_folder_scopes.load() > 0) return {};
  fs::path folder;
  const char* setting = std::getenv("RO730_WINDIR");
  if (setting != nullptr && setting[0] != '\0') {
    folder = setting;
  } else {
    const char* data = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored and the home folder is used instead.
    if (data != nullptr && data[0] == '/') {
      folder = fs::path(data) / "ro730" / "windows";
    } else {
      std::string home = HomeFolder();
      if (home.empty()) return {};
      folder = fs::path(home) / ".local" / "share" / "ro730" / "windows";
    }
  }
  std::error_code error;
  fs::path absolute = fs::absolute(folder, error);
  if (error) return {};
  // Normalising "/a/b/" keeps its last slash, which is then cut, because MapPath expects the
  // separator right after the root.
  std::string text = absolute.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::uint32_t GetWindowsDirectory(char* buffer, std::uint32_t size) {
  std::string folder = WindowsDirectory();
  if (folder.empty()) return 0;
  // A folder path of 10 characters needs a size of 11; with 10, the answer is 11 and the buffer
  // stays untouched.
  if (buffer == nullptr || folder.size() + 1 > size) return static_cast<std::uint32_t>(folder.size() + 1);
  std::memcpy(buffer, folder.c_str(), folder.size() + 1);
  return static_cast<std::uint32_t>(folder.size());
}

std::optional<std::string> MapPath(const char* path) {
  if (path == nullptr || path[0] == '\0') return std::nullopt;
  std::string text = path;
  std::string root = WindowsDirectory();
  // The character after the root must be a separator, or "/w/windows2/a" would count as inside
  // "/w/windows".
  bool inside = !root.empty() && text.compare(0, root.size(), root) == 0 &&
                (text.size() == root.size() || text[root.size()] == '\\' || text[root.size()] == '/');
  if (!inside) return text;

  std::vector<std::string> parts;
  std::string part;
  // Ends the current part. "\system32\..\a.ini" leaves only "a.ini", while "\..\a.ini" finds
  // nothing to take back and returns false.
  auto flush = [&]() -> bool {
    if (part.empty() || part == ".") {
    } else if (part == "..") {
      if (parts.empty()) return false;
      parts.pop_back();
    } else {
      parts.push_back(part);
    }
    part.clear();
    return true;
  };
  for (std::size_t i = root.size(); i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\' || c == '/') {
      if (!flush()) return std::nullopt;
    } else {
      part += c;
    }
  }
  // The last part has no separator after it to flush it.
  if (!flush()) return std::nullopt;

  fs::path native = root;
  // Each part is looked up in the folder matched so far, so case is corrected level by level.
  for (const std::string& p : parts) native /= MatchEntry(native, p);
  return native.string();
}

bool IsInsideWindowsDirectory(const std::string& native) {
  std::string root = WindowsDirectory();
  if (root.empty()) return false;
  // Resolves ".." first, so that "/w/windows/../x" is not taken as inside.
  std::string normal = fs::path(native).lexically_normal().string();
  return normal.compare(0, root.size(), root) == 0 && (normal.size() == root.size() || normal[root.size()] == '/');
}

ScopedNoWindowsDirectory::ScopedNoWindowsDirectory() { ++no_folder_scopes; }
ScopedNoWindowsDirectory::~ScopedNoWindowsDirectory() { --no_folder_scopes; }

bool DeleteFile(const char* path) {
  std::optional<std::string> native = MapPath(path);
  if (!native) return false;
  std::error_code error;
  // Keeps fs::remove from deleting an empty folder.
  if (!fs::is_regular_file(*native, error)) return false;
  return fs::remove(*native, error);
}

bool FileExists(const char* path) {
  std::optional<std::string> native = MapPath(path);
  if (!native) return false;
  std::error_code error;
  return fs::is_regular_file(*native, error);
}

}  // namespace ro730::os
