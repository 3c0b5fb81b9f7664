/*
 * Holds the whole flash as one byte array in memory and writes it to a file on request. The
 * constructor first sets up a fresh information block, then swaps in the file's bytes if their
 * count fits. Info and SetInfo decode and encode that block directly in the array, so there is no
 * second copy to keep in step. Program changes memory alone; a caller that wants its result to
 * outlive the process must follow it with Save.
 */
#include "platform/card/flash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/card/seal.h"

namespace ro730::card {
namespace {

constexpr int kInfoWords = 8;

std::string Errno(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// Creates `folder` and its missing parents with mode 0700.
bool MakeFolders(const std::string& folder, std::string* error) {
  if (folder.empty()) return true;
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    *error = folder + " is not a folder";
    return false;
  }
  const std::size_t slash = folder.find_last_of('/');
  // Parents come first because mkdir makes one level: for "a/b/c" the recursion visits "a/b", then
  // "a". The slash > 0 test ends it below the root of an absolute path.
  if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash), error)) return false;
  // EEXIST is tolerated because another process may create the folder between the stat and this
  // call.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    *error = Errno("cannot create the folder", folder);
    return false;
  }
  return true;
}

// write may accept fewer bytes than asked, so the loop continues behind the part already written
// and repeats an interrupted call.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// The regions end at 0xA0000 and 0x180000, below the information block, so erasing one image
// leaves the other and the block intact.
FlashRegion RegionOf(FlashImage image) {
  return image == FlashImage::kDsp ? FlashRegion{0x000000, 0xA0000} : FlashRegion{0x100000, 0x80000};
}

std::uint32_t NextVersion(FlashImage which, std::uint32_t previous) {
  const std::uint32_t next = previous + 1;
  if (which == FlashImage::kDsp) return next > 0xFFFF ? 0x1120 : next;
  return next & 0xFFFF;
}

std::uint16_t ImageCrc(std::span<const std::uint8_t> bytes) { return Crc16(bytes.data(), bytes.size()); }

Flash::Flash(std::string path, std::uint16_t dsp_version, std::uint16_t fpga_version)
    : path_(std::move(path)), bytes_(kFlashSize, 0xFF) {
  FlashInfo fresh;
  fresh.dsp_version = dsp_version;
  fresh.fpga_version = fpga_version;
  SetInfo(fresh);
  if (path_.empty()) return;
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) load_problem_ = Errno("cannot open", path_);
    return;
  }
  // The extra byte exposes a file that is too long: got then reaches kFlashSize + 1 and fails the
  // size check, just as a short file does.
  std::vector<std::uint8_t> loaded(kFlashSize + 1);
  std::size_t got = 0;
  while (got < loaded.size()) {
    const ssize_t n = ::read(fd, loaded.data() + got, loaded.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (got != kFlashSize) {
    load_problem_ = path_ + " is not a flash file of " + std::to_string(kFlashSize) + " bytes; a new flash is used";
    return;
  }
  loaded.resize(kFlashSize);
  bytes_ = std::move(loaded);
  FlashInfo info = Info();
  if (info.dsp_length == 0) info.dsp_version = dsp_version;
  if (info.fpga_length == 0) info.fpga_version = fpga_version;
  SetInfo(info);
}

std::uint8_t Flash::Byte(std::uint64_t at) const {
  return at < kFlashSize ? bytes_[static_cast<std::size_t>(at)] : 0xFF;
}

std::uint32_t Flash::Word(std::uint64_t at) const {
  std::uint32_t word = 0;
  // Byte checks the range, so a word at 0x1FFFFF combines one stored byte with three 0xFF.
  for (int b = 0; b < 4; ++b) word |= static_cast<std::uint32_t>(Byte(at + static_cast<unsigned>(b))) << (8 * b);
  return word;
}

FlashInfo Flash::Info() const {
  std::uint32_t w[kInfoWords];
  for (int i = 0; i < kInfoWords; ++i) w[i] = Word(kFlashInfoBlock + 4u * static_cast<unsigned>(i));
  return {w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]};
}

void Flash::SetInfo(const FlashInfo& info) {
  const std::uint32_t w[kInfoWords] = {info.dsp_version, info.fpga_version, info.dsp_length, info.fpga_length,
                                       info.dsp_crc,     info.fpga_crc,     info.bus_speed,  info.programming_runs};
  for (int i = 0; i < kInfoWords; ++i) {
    for (int b = 0; b < 4; ++b) bytes_[kFlashInfoBlock + 4 * i + b] = static_cast<std::uint8_t>(w[i] >> (8 * b));
  }
}

void Flash::Program(FlashImage which, std::span<const std::uint8_t> image) {
  const FlashRegion region = RegionOf(which);
  const std::size_t n = std::min<std::size_t>(image.size(), region.size);
  std::fill(bytes_.begin() + region.start, bytes_.begin() + region.start + region.size, 0xFF);
  std::copy(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(n), bytes_.begin() + region.start);
  // Starting from the present block keeps the other image's entries and the bus speed.
  FlashInfo info = Info();
  const std::uint16_t crc = ImageCrc(image.first(n));
  if (which == FlashImage::kDsp) {
    info.dsp_version = NextVersion(which, info.dsp_version);
    info.dsp_length = static_cast<std::uint32_t>(n);
    info.dsp_crc = crc;
  } else {
    info.fpga_version = NextVersion(which, info.fpga_version);
    info.fpga_length = static_cast<std::uint32_t>(n);
    info.fpga_crc = crc;
  }
  ++info.programming_runs;
  SetInfo(info);
}

bool Flash::Save(std::string* error) {
  if (path_.empty()) return true;
  const std::size_t slash = path_.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : path_.substr(0, slash);
  if (!MakeFolders(folder, error)) return false;
  // The name stays in the target's folder because rename is atomic only within one file system.
  // mkstemp replaces the X's in place, so temp then holds the real name.
  std::string temp = path_ + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());  // created 0600
  if (fd < 0) {
    *error = Errno("cannot create a temporary file for", path_);
    return false;
  }
  // The data must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  bool ok = ::fchmod(fd, 0600) == 0 && WriteAll(fd, bytes_.data(), bytes_.size()) && ::fsync(fd) == 0;
  if (!ok) *error = Errno("cannot write", temp);
  // close comes first in the test so that the descriptor is released after a failed write too;
  // checking ok keeps the earlier error message.
  if (::close(fd) != 0 && ok) {
    ok = false;
    *error = Errno("cannot close", temp);
  }
  if (ok && ::rename(temp.c_str(), path_.c_str()) != 0) {
    ok = false;
    *error = Errno("cannot rename the flash file to", path_);
  }
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace ro730::card
