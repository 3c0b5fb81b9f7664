/*
 * Answers whether a path finds something, with stat for a plain name and with a scan of the folder
 * when the last component holds a wildcard. Wildcards in earlier components are not expanded; they
 * are taken literally.
 */
#include "library/robot/path_lookup.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

namespace ro730::robot {
namespace {

// '*' matches any run of characters, '?' any one character; every other character matches itself.
bool Matches(const char* pattern, const char* name) {
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name) {
    if (*pattern == '?' || (*pattern != '*' && *pattern == *name)) {
      ++pattern;
      ++name;
    } else if (*pattern == '*') {
      // Remembers the latest star so that a later mismatch lets it swallow one more character: for
      // "*ab" and "aab", 'b' fails against the second 'a', then matching resumes there and
      // succeeds.
      star = pattern++;
      resume = name;
    } else if (star) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == 0;
}

}  // namespace

bool PathFileFound(const char* path) {
  if (path == nullptr) return false;
  // The bounded count never looks past kMaxPathChars characters, even without a terminator.
  const size_t length = strnlen(path, kMaxPathChars);
  if (length == 0 || length >= kMaxPathChars) return false;
  const std::string name(path, length);
  const size_t slash = name.rfind('/');
  const std::string leaf = slash == std::string::npos ? name : name.substr(slash + 1);
  if (leaf.find_first_of("*?") == std::string::npos) {
    struct stat st;
    return stat(name.c_str(), &st) == 0;
  }
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : name.substr(0, slash));
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  bool found = false;
  while (dirent* entry = readdir(dir)) {
    if (Matches(leaf.c_str(), entry->d_name)) {
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

}  // namespace ro730::robot
