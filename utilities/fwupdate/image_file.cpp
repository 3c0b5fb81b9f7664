/*
 * Reads and writes image files by joining a plain tag line to a container that CFirmwareFile
 * encrypts or decrypts in memory. Loading bounds the size, finds the container behind the tag
 * line, takes the id from its first bytes and fills the caller's image after decryption has
 * succeeded. Writing encrypts first and touches the disk afterwards, so a refused image creates no
 * file. Both directions must set the same chunk size, since chunks are encrypted separately and
 * other boundaries would not decrypt.
 */
#include "utilities/fwupdate/image_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace ro730::fwupdate {
namespace {

constexpr std::size_t kMaxImageFileBytes = kMaxTagLineBytes + kMaxContainerBytes;

struct TagRow {
  ImageType type;
  const char* tag;
};

constexpr TagRow kTags[] = {
    {ImageType::kDsp, "ais"},
    {ImageType::kFpga, "fpg"},
};

}  // namespace

std::string TagLineFor(ImageType type) {
  for (const TagRow& row : kTags) {
    if (row.type == type) return std::string(row.tag) + "\n";
  }
  return {};
}

int ParseTagLine(std::span<const std::uint8_t> file, ImageType* type, std::size_t* containerOffset) {
  if (file.size() < 4) return kFwBadTagLine;
  const TagRow* found = nullptr;
  for (const TagRow& row : kTags) {
    if (std::memcmp(file.data(), row.tag, 3) == 0) found = &row;
  }
  if (found == nullptr) return kFwBadTagLine;
  // The line feed counts towards the 24 bytes: at index 23 it gives offset 24, at index 24 it is
  // not found. For "ais\n" the offset is 4.
  const std::size_t limit = std::min(file.size(), kMaxTagLineBytes);
  for (std::size_t i = 3; i < limit; ++i) {
    if (file[i] == '\n') {
      *type = found->type;
      *containerOffset = i + 1;
      return kFwDone;
    }
  }
  return kFwBadTagLine;
}

int LoadImageFile(const std::string& path, const ContainerSettings& settings, FirmwareImage* image,
                  std::string* error) {
  auto fail = [&](int code, const std::string& why) {
    *error = why.empty() ? FirmwareResultText(code) : why;
    return code;
  };
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  struct stat info {};
  // The size is taken from the open handle, so it belongs to the file being read; directories and
  // pipes are refused because their st_size is no content length.
  if (!f || ::fstat(::fileno(f.get()), &info) != 0 || !S_ISREG(info.st_mode)) {
    return fail(kFwInputOpen, "The firmware file " + path + " cannot be opened.");
  }
  if (static_cast<std::uint64_t>(info.st_size) > kMaxImageFileBytes) {
    return fail(kFwTooLarge, "The firmware file " + path + " is too large for a firmware image.");
  }
  // An empty file gets through the read, as 0 bytes are asked for and returned, and is then
  // refused by ParseTagLine.
  std::vector<std::uint8_t> file(static_cast<std::size_t>(info.st_size));
  if (std::fread(file.data(), 1, file.size(), f.get()) != file.size()) {
    return fail(kFwInputOpen, "The firmware file " + path + " cannot be read.");
  }
  ImageType type{};
  std::size_t offset = 0;
  if (ParseTagLine(file, &type, &offset) != kFwDone) return fail(kFwBadTagLine, "");
  const std::span<const std::uint8_t> container = std::span<const std::uint8_t>(file).subspan(offset);
  FileId id{};
  // Digits beyond a short container stay 0 and pass the range check, so its length is left to
  // DecryptBytes to judge.
  for (std::size_t j = 0; j < kFileIdDigits && j < container.size(); ++j) id[j] = container[j];
  for (const std::uint8_t d : id) {
    if (d > 9) return fail(kFwNoHeader, "");
  }
  CFirmwareFile codec(settings);
  codec.SetChunkKiB(static_cast<int>(CFirmwareFile::kImageChunkBytes / 1024));
  std::vector<std::uint8_t> plain;
  const int code = codec.DecryptBytes(container, settings.keyString, id, &plain);
  if (code != kFwDone) return fail(code, codec.LastError());
  image->type = type;
  image->id = id;
  image->bytes = std::move(plain);
  return kFwDone;
}

int WriteImageFile(const std::string& path, ImageType type, std::span<const std::uint8_t> plain, const FileId& id,
                   const ContainerSettings& settings, std::string* error) {
  const std::string tag = TagLineFor(type);
  if (tag.empty()) {
    *error = FirmwareResultText(kFwBadTagLine);
    return kFwBadTagLine;
  }
  CFirmwareFile codec(settings);
  codec.SetChunkKiB(static_cast<int>(CFirmwareFile::kImageChunkBytes / 1024));
  std::vector<std::uint8_t> container;
  const int code = codec.EncryptBytes(plain, settings.keyString, id, &container);
  if (code != kFwDone) {
    *error = codec.LastError();
    return code;
  }
  const auto slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // The working file sits in the target's directory because rename cannot cross file systems:
  // "out/fw.bin" gives "out/.fw.bin.XXXXXX". mkstemp replaces the six X in place, so work holds
  // the real name afterwards.
  std::string work = dir + "/." + base + ".XXXXXX";
  const int fd = ::mkstemp(work.data());
  if (fd < 0) {
    *error = "The image file " + path + " cannot be created.";
    return kFwOutputOpen;
  }
  bool good = ::write(fd, tag.data(), tag.size()) == static_cast<ssize_t>(tag.size());
  std::size_t done = 0;
  // write may take fewer bytes than asked, so the loop resumes at done until the container is out.
  while (good && done < container.size()) {
    const ssize_t n = ::write(fd, container.data() + done, container.size() - done);
    good = n > 0;
    if (good) done += static_cast<std::size_t>(n);
  }
  // mkstemp creates the file with mode 0600, hence the widening to 0644. The call stands before
  // "&& good" here and in the close, so the descriptor is closed even after a failed write.
  good = ::fchmod(fd, 0644) == 0 && good;
  good = ::close(fd) == 0 && good;
  if (!good || std::rename(work.c_str(), path.c_str()) != 0) {
    ::unlink(work.c_str());
    *error = "The image file " + path + " cannot be written.";
    return kFwOutputOpen;
  }
  return kFwDone;
}

std::string NewFileIdString(std::time_t now) {
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
  // Five fixed digits and 14 of time fill the 19 of a file id. Two calls within the same second
  // give the same id.
  return std::string("01100") + stamp;
}

std::vector<std::uint8_t> FormatDspImage(std::span<const std::uint32_t> words) {
  std::vector<std::uint8_t> text;
  // A record is 1 + 2 + 8 + 2 = 13 bytes; the word 0x1A becomes " 0x0000001A" with CR LF. The
  // terminating zero that snprintf adds is not copied.
  text.reserve(words.size() * 13);
  char record[16];
  for (const std::uint32_t w : words) {
    std::snprintf(record, sizeof record, " 0x%08X\r\n", static_cast<unsigned>(w));
    text.insert(text.end(), record, record + 13);
  }
  return text;
}

}  // namespace ro730::fwupdate
