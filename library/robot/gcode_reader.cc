// The G-code path reader: linear moves (G01) and circular moves (G02, G03) of a text file.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "library/robot/card_access.h"
#include "library/robot/number_text.h"
#include "library/robot/path_lookup.h"
#include "ro730.h"

namespace ro730::robot {
namespace {

// A token or a rest of line of this many characters ends the reading, as the end of the file would.
constexpr size_t kTextLimit = 255;

// Opens a regular file for reading; nullptr for anything else (a folder, a pipe, a device), which is refused
// without blocking.
std::FILE* OpenRegularFile(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) ::close(fd);
  return file;
}

// Reads a file as text: a CR LF pair reads as one line feed.
class TextReader {
 public:
  explicit TextReader(const char* path) : file_(OpenRegularFile(path)) {}
  ~TextReader() {
    if (file_) std::fclose(file_);
  }
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  bool IsOpen() const { return file_ != nullptr; }

  int Get() {
    int c = std::getc(file_);
    if (c == '\r') {
      const int next = std::getc(file_);
      if (next == '\n') return '\n';
      if (next != EOF) std::ungetc(next, file_);
    }
    return c;
  }

  // Reads into `out` the characters up to the next `stop` (consumed, not stored) or the end of the file.
  // false when the text reaches kTextLimit characters, when the file fails, and, with `need_text`, when the
  // file has ended before any character.
  bool ReadUntil(int stop, bool need_text, std::string& out) {
    out.clear();
    int c;
    while ((c = Get()) != EOF && c != stop) {
      out.push_back(static_cast<char>(c));
      if (out.size() >= kTextLimit) return false;
    }
    if (c != EOF) return true;
    if (std::ferror(file_)) return false;
    return !(need_text && out.empty());
  }

 private:
  std::FILE* file_;
};

// The value after the first `letter` in `line`, up to the next space, tab or line feed; false when the letter
// does not occur.
bool FindValue(std::string_view line, char letter, float* value) {
  const size_t at = line.find(letter);
  if (at == std::string_view::npos) return false;
  std::string_view text = line.substr(at + 1);
  text = text.substr(0, text.find_first_of(" \t\n"));
  *value = static_cast<float>(LeadingDecimal(text));
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The move kind of a token: '1', '2' or '3' when its first 'G' starts the word G01, G02 or G03 (followed by
// anything but a further digit); 0 otherwise.
char MoveKind(std::string_view token) {
  const size_t g = token.find('G');
  if (g == std::string_view::npos || g + 2 >= token.size()) return 0;
  if (token[g + 1] != '0') return 0;
  const char kind = token[g + 2];
  if (kind < '1' || kind > '3') return 0;
  if (g + 3 < token.size() && IsDigit(token[g + 3])) return 0;
  return kind;
}

struct Entry {
  int32_t type;
  float x, y, z;
};

// Reads the entries of an opened file, at most `capacity` of them.
std::vector<Entry> ReadEntries(TextReader& reader, size_t capacity) {
  std::vector<Entry> entries;
  std::string token, rest;
  bool have_linear = false;
  float linear_z = 0;
  while (entries.size() < capacity) {
    if (!reader.ReadUntil(' ', /*need_text=*/true, token)) break;
    const char kind = MoveKind(token);
    if (kind == 0) continue;
    if (!reader.ReadUntil('\n', /*need_text=*/false, rest)) break;
    const float prev_x = entries.empty() ? 0.0f : entries.back().x;
    const float prev_y = entries.empty() ? 0.0f : entries.back().y;
    Entry e{};
    if (kind == '1') {
      e.type = 1;
      if (!FindValue(rest, 'X', &e.x)) e.x = prev_x;
      if (!FindValue(rest, 'Y', &e.y)) e.y = prev_y;
      if (!FindValue(rest, 'Z', &e.z)) e.z = have_linear ? linear_z : 0.0f;
      have_linear = true;
      linear_z = e.z;
    } else {
      float i, j, a;
      if (!FindValue(rest, 'I', &i) || !FindValue(rest, 'J', &j) || !FindValue(rest, 'A', &a)) continue;
      e.type = kind - '0';
      e.x = i + prev_x;
      e.y = j + prev_y;
      e.z = a;
    }
    entries.push_back(e);
  }
  return entries;
}

}  // namespace
}  // namespace ro730::robot

using namespace ro730::robot;

extern "C" int16_t ro730_robot_read_g_code(const char* path, int32_t* types, float* x, float* y, float* z,
                                           int32_t* reserved, int32_t* count) {
  if (!PathFileFound(path)) return ERROR_PATH_FILE_NOT_FOUND;
  const CardAccess& access = CurrentCardAccess();

  int32_t capacity = 0;
  if (!access.read_caller(&capacity, count, sizeof capacity)) return ERROR_ACCESS_VIOLATION_DATA_COPY;
  const int32_t zero = 0;
  if (!access.write_caller(reserved, &zero, sizeof zero)) return ERROR_ACCESS_VIOLATION_DATA_COPY;
  if (capacity < 1)
    return access.write_caller(count, &zero, sizeof zero) ? SUCCESS_NO_ERROR : ERROR_ACCESS_VIOLATION_DATA_COPY;
  if (types == nullptr) return ERROR_ACCESS_VIOLATION_DATA_COPY;
  const float origin = 0.0f;
  if (!access.write_caller(x, &origin, sizeof origin) || !access.write_caller(y, &origin, sizeof origin) ||
      !access.write_caller(z, &origin, sizeof origin)) {
    return ERROR_ACCESS_VIOLATION_DATA_COPY;
  }

  std::vector<Entry> entries;
  {
    TextReader reader(path);
    if (reader.IsOpen()) entries = ReadEntries(reader, static_cast<size_t>(capacity));
  }

  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    if (!access.write_caller(types + i, &e.type, sizeof e.type) || !access.write_caller(x + i, &e.x, sizeof e.x) ||
        !access.write_caller(y + i, &e.y, sizeof e.y) || !access.write_caller(z + i, &e.z, sizeof e.z)) {
      return ERROR_ACCESS_VIOLATION_DATA_COPY;
    }
  }
  const int32_t stored = static_cast<int32_t>(entries.size());
  if (!access.write_caller(count, &stored, sizeof stored)) return ERROR_ACCESS_VIOLATION_DATA_COPY;
  return SUCCESS_NO_ERROR;
}
