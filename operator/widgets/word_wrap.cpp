/*
 * Grows a line one character at a time, measures it after each, and cuts it once it is too wide.
 */
#include "operator/widgets/word_wrap.h"

namespace ro730::widgets {

std::vector<QString> WrapLines(const QString& text, int width, const std::function<int(const QString&)>& measure) {
  std::vector<QString> lines;
  QString line;
  QChar remembered;  // the first CR or LF of a run, waiting for the other one of the pair
  for (QChar ch : text) {
    bool newline = ch == QLatin1Char('\r') || ch == QLatin1Char('\n');
    if (newline && !remembered.isNull() && remembered != ch && line.endsWith(remembered)) {
      // The line holds only the pair's first character; the second was never appended.
      line.chop(1);
      lines.push_back(line);
      line.clear();
      remembered = QChar();
      continue;
    }
    if (newline) {
      remembered = (line.isEmpty() || line.back() != ch) ? ch : QChar();
    } else {
      remembered = QChar();
    }
    line.append(ch);
    if (measure(line) > width) {
      // With width 5 and one unit per character, "ab cde" measures 6: "ab" is pushed and "cde"
      // carries on.
      QString before = line.left(line.size() - 1);
      int space = before.lastIndexOf(QLatin1Char(' '));
      if (space < 0 || before.endsWith(QLatin1Char(' '))) {
        lines.push_back(before);
        line = line.right(1);
      } else {
        lines.push_back(line.left(space));
        line = line.mid(space + 1);
      }
    }
  }
  lines.push_back(line);
  return lines;
}

}  // namespace ro730::widgets
