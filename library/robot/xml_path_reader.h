// The XML path reader: every element named "Point", at any depth and in document order, is one point of a
// robot path. A point's text, trimmed of surrounding white space, holds five tokens separated by spaces:
// the kind ("Line" or "Arc"), x, y, z (decimal integers) and the arc angle in degrees or "Null".

#ifndef RO730_LIBRARY_ROBOT_XML_PATH_READER_H_
#define RO730_LIBRARY_ROBOT_XML_PATH_READER_H_

#include <cstdint>

namespace ro730::robot {

// One point of a path. A point is an arc exactly when its fifth token is not "Null": `arc` is 1 and `angle`
// holds that token's value; for "Null" both are 0. `valid` is 0 for a point whose kind is neither "Line" nor
// "Arc" or that has fewer than five tokens; its other fields are then 0.
struct PathPoint {
  int32_t x;
  int32_t y;
  int32_t z;
  int32_t angle;
  uint8_t arc;
  uint8_t valid;
};

// Reads the path file `path` into `table` (capacity entries; nullptr: parse and keep nothing).
// *count (may be null) receives the number of points visited: min(number of points, capacity).
// Results: SUCCESS_NO_ERROR; ERROR_PATH_FILE_NOT_FOUND for a null path, a path of 260 characters or more, a
// file that does not exist and a document that cannot be loaded (not well-formed, unreadable, no single top
// element). A failure of the document component after that shows "*** Exception occurred ***" through the
// message hook and ends the reading with SUCCESS_NO_ERROR and the points read so far.
int16_t ReadPathXml(const char* path, PathPoint* table, int32_t capacity, int32_t* count);

// Receives the reader's message (text, caption). The library connects it to the operating system's message box
// (OK button, no owner); until then the message goes to standard error. nullptr restores that default.
using PathReaderMessageHook = void (*)(const char* text, const char* caption);
void SetPathReaderMessageHook(PathReaderMessageHook hook);

}  // namespace ro730::robot

#endif  // RO730_LIBRARY_ROBOT_XML_PATH_READER_H_
