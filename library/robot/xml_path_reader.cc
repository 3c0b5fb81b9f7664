/*
 * Turns the "Point" elements of an XML file into fixed-size records. ReadPathXml looks the file
 * up, loads it, then passes each element's text through ParsePoint, which trims and splits it and
 * reads the numbers with LeadingInteger. An unusable point still takes its place in the table as a
 * zeroed record, so indexes follow document order.
 */
#include "library/robot/xml_path_reader.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "library/robot/number_text.h"
#include "library/robot/path_lookup.h"
#include "platform/xml/document.h"
#include "ro730.h"

namespace ro730::robot {
namespace {

void PrintMessage(const char* text, const char* caption) { std::fprintf(stderr, "%s: %s\n", caption, text); }

// Atomic, so the hook can be replaced while another thread is reading a path. It is never null,
// since the setter puts PrintMessage in place of nullptr.
std::atomic<PathReaderMessageHook> g_message_hook{PrintMessage};

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsXmlSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsXmlSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Splits at spaces only; runs of spaces count as one separator.
std::vector<std::string_view> SplitAtSpaces(std::string_view text) {
  std::vector<std::string_view> tokens;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    const size_t start = i;
    while (i < text.size() && text[i] != ' ') ++i;
    if (i > start) tokens.push_back(text.substr(start, i - start));
  }
  return tokens;
}

PathPoint ParsePoint(std::string_view text) {
  PathPoint p{};
  // Example: "Arc 10 20 5 90" gives x 10, y 20, z 5, arc 1, angle 90. Tokens parted by tabs stay
  // one token, so such a point fails the count below.
  const std::vector<std::string_view> tokens = SplitAtSpaces(Trim(text));
  if (tokens.size() < 5 || (tokens[0] != "Line" && tokens[0] != "Arc")) return p;
  p.x = LeadingInteger(tokens[1]);
  p.y = LeadingInteger(tokens[2]);
  p.z = LeadingInteger(tokens[3]);
  if (tokens[4] != "Null") {
    p.arc = 1;
    p.angle = LeadingInteger(tokens[4]);
  }
  p.valid = 1;
  return p;
}

}  // namespace

void SetPathReaderMessageHook(PathReaderMessageHook hook) { g_message_hook.store(hook ? hook : PrintMessage); }

int16_t ReadPathXml(const char* path, PathPoint* table, int32_t capacity, int32_t* count) {
  if (count) *count = 0;
  if (!PathFileFound(path)) return ERROR_PATH_FILE_NOT_FOUND;
  // Lives outside the try block so that the count survives an exception.
  int32_t visited = 0;
  try {
    xml::Document doc;
    if (!doc.LoadFile(path).ok) return ERROR_PATH_FILE_NOT_FOUND;
    (void)doc.DocumentElement().Name();
    const std::vector<xml::Node> points = doc.ElementsByTagName("Point");
    // Without a table the capacity is ignored and all points are parsed.
    const size_t limit = table ? static_cast<size_t>(capacity < 0 ? 0 : capacity) : points.size();
    for (size_t k = 0; k < points.size() && k < limit; ++k) {
      const xml::Node& node = points[k];
      if (node.TypeString() == "element") {
        const PathPoint p = ParsePoint(node.Text());
        if (table) table[k] = p;
      } else if (table) {
        table[k] = PathPoint{};
      }
      ++visited;
      if (count) *count = visited;
    }
  } catch (const xml::DomError&) {
    g_message_hook.load()("*** Exception occurred ***", "Error message");
  }
  if (count) *count = visited;
  return SUCCESS_NO_ERROR;
}

}  // namespace ro730::robot

extern "C" int16_t ro730_read_xml(const char* path) { return ro730::robot::ReadPathXml(path, nullptr, 0, nullptr); }
