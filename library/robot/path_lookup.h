// Whether a path file named by a caller exists, in the manner of a find-first-file search: a name whose last
// component holds '*' or '?' matches any entry of its folder that fits the pattern; any other name must name an
// existing entry (a file or a folder). Names are taken literally: no case folding, '/' is the only separator.

#ifndef RO730_LIBRARY_ROBOT_PATH_LOOKUP_H_
#define RO730_LIBRARY_ROBOT_PATH_LOOKUP_H_

#include <cstddef>

namespace ro730::robot {

// Longest path a path reader accepts is kMaxPathChars - 1 characters.
inline constexpr size_t kMaxPathChars = 260;

// false for a null or empty name, a name of kMaxPathChars characters or more, and a name that finds nothing.
bool PathFileFound(const char* path);

}  // namespace ro730::robot

#endif  // RO730_LIBRARY_ROBOT_PATH_LOOKUP_H_
