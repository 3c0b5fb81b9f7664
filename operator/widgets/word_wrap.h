// The styled label's own word wrap: breaks a text into lines no wider than a width, one character at
// a time, the way the label measures its growing line.
#pragma once

#include <functional>
#include <vector>

#include <QString>

namespace ro730::widgets {

// Rules:
// - A carriage return followed by a line feed, or a line feed followed by a carriage return, ends the
//   line before the pair and the next line starts after it. A lone CR or LF, or two of the same kind,
//   stay in the text.
// - When the line with its newest character is wider than `width` (by `measure`): if the line
//   without that character has no space, or ends with one, it becomes a line and the newest character
//   starts the next one; otherwise the line ends at its last space, the space is dropped, and the rest
//   starts the next line.
// - What remains at the end is the last line (so an empty text gives one empty line).
std::vector<QString> WrapLines(const QString& text, int width, const std::function<int(const QString&)>& measure);

}  // namespace ro730::widgets
