/*
 * Encrypts firmware images into containers and decrypts them again, either in place on disk or
 * between byte buffers. The public calls set the file id and key string, check the header, and
 * wrap their input and output as a ChunkSource and a ChunkSink, so that EncryptStream and
 * DecryptStream serve both forms. A container starts with the id digits, two pad-count digits and
 * four mark bytes, followed by the encrypted chunks. File results go to a WorkFile that replaces
 * the original only after the whole run succeeded. The key string is held in a member just for the
 * run and wiped afterwards.
 */
#include "utilities/fwupdate/firmware_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/crt/rand.h"
#include "utilities/fwupdate/aes_cipher.h"
#include "utilities/fwupdate/md5.h"

namespace ro730::fwupdate {
namespace {

bool IsLetter(std::uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

void Wipe(void* p, std::size_t n) {
  // The volatile pointer keeps the compiler from dropping these writes as dead stores.
  volatile auto* v = static_cast<volatile std::uint8_t*>(p);
  while (n-- != 0) *v++ = 0;
}

void Wipe(std::string& s) {
  // Must come before clear(), which sets the size to zero and would leave nothing to overwrite.
  Wipe(s.data(), s.size());
  s.clear();
}

// Whether the last stored chunk (n bytes, decrypted) ends with pad bytes. A partial chunk always does. A
// stored length of whole chunks is either whole chunks of plain data (pad count 16, no pad stored) or a last
// chunk of C - 16 .. C - 1 plain bytes whose pad completes it to C bytes: a pad count other than 16 says the
// latter, and with a pad count of 16 the last block is a whole pad block (sixteen 16s) exactly then.
// EncryptStream refuses the one plain image this cannot tell apart (see there).
bool CarriesPad(const std::uint8_t* plain, std::size_t n, std::size_t partialBytes, int pad) {
  if (partialBytes != 0 || pad != 16) return true;
  // With partialBytes zero, n is a whole chunk, a multiple of 1024 when set by SetChunkKiB, so n -
  // 16 does not wrap.
  for (std::size_t j = n - 16; j < n; ++j) {
    if (plain[j] != 16) return false;
  }
  return true;
}

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// A failed open gives an empty pointer, for which unique_ptr does not call fclose.
FilePtr OpenRead(const std::string& path) { return FilePtr(std::fopen(path.c_str(), "rb"), &std::fclose); }

// Size of a regular file, or false.
bool RegularFileSize(const std::string& path, std::uint64_t* size) {
  struct stat info {};
  // Directories, pipes and devices are refused because the callers rely on st_size being the
  // number of bytes to read.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  *size = static_cast<std::uint64_t>(info.st_size);
  return true;
}

// A private working file beside `path`: created exclusively with mode 0600 under an unpredictable name, so that
// it can be renamed over `path` on the same file system. Removed on destruction unless committed.
class WorkFile {
 public:
  // For "/tmp/a.bin" the template is "/tmp/.a.bin.XXXXXX", for a bare "a.bin" it is
  // "./.a.bin.XXXXXX". After a failure file() is null, which the caller must test before use.
  explicit WorkFile(const std::string& path) {
    const auto slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    name_ = dir + "/." + base + ".XXXXXX";
    // mkstemp replaces the X characters inside name_ itself, so name_ then holds the real name for
    // the later rename or unlink.
    const int fd = ::mkstemp(name_.data());
    if (fd < 0) {
      // An empty name_ means there is nothing to remove.
      name_.clear();
      return;
    }
    file_ = ::fdopen(fd, "wb");
    // No stream owns the descriptor yet, so it has to be closed and the file removed by hand.
    if (file_ == nullptr) {
      ::close(fd);
      ::unlink(name_.c_str());
      name_.clear();
    }
  }
  ~WorkFile() {
    if (file_ != nullptr) std::fclose(file_);
    // Commit empties name_ only after a successful rename, so every other way out, a failed Commit
    // included, deletes the working file.
    if (!name_.empty()) ::unlink(name_.c_str());
  }
  WorkFile(const WorkFile&) = delete;
  WorkFile& operator=(const WorkFile&) = delete;

  std::FILE* file() const { return file_; }

  // Closes the file and renames it over `path`; false when writing or renaming failed.
  bool Commit(const std::string& path, mode_t mode) {
    // The mode is set through the descriptor, so this has to happen before fclose, and the file
    // has its final permissions before it appears under the target name.
    const bool flushed = std::fflush(file_) == 0 && ::fchmod(::fileno(file_), mode) == 0;
    // Closes even when the flush failed, and counts the close result too, because a write error
    // may show up only here.
    const bool closed = std::fclose(file_) == 0;
    // fclose releases the stream even on failure; without this the destructor would close it
    // twice.
    file_ = nullptr;
    // The tests run left to right, so an incomplete file is never renamed and the original stays
    // as it was.
    if (!flushed || !closed || std::rename(name_.c_str(), path.c_str()) != 0) return false;
    name_.clear();
    return true;
  }

 private:
  std::string name_;
  std::FILE* file_ = nullptr;
};

}  // namespace

// Where the chunk loops read from and write to: a file or a byte run.
class ChunkSource {
 public:
  virtual ~ChunkSource() = default;
  // Reads exactly n bytes, or false.
  virtual bool Read(std::uint8_t* dst, std::size_t n) = 0;
};

// Write takes all n bytes or returns false; there is no partial success for the chunk loops to
// handle.
class ChunkSink {
 public:
  virtual ~ChunkSink() = default;
  virtual bool Write(const std::uint8_t* src, std::size_t n) = 0;
};

namespace {

// Borrows the stream: the caller keeps it open during the run and closes it. Reading goes on from
// the current position, which lets DecryptFile consume the header first.
class FileSource final : public ChunkSource {
 public:
  explicit FileSource(std::FILE* f) : f_(f) {}
  bool Read(std::uint8_t* dst, std::size_t n) override { return std::fread(dst, 1, n, f_) == n; }

 private:
  std::FILE* f_;
};

class SpanSource final : public ChunkSource {
 public:
  explicit SpanSource(std::span<const std::uint8_t> s) : s_(s) {}
  bool Read(std::uint8_t* dst, std::size_t n) override {
    // pos_ never exceeds the size, so the subtraction cannot wrap, whereas pos_ + n could
    // overflow. A refused read leaves pos_ unchanged.
    if (n > s_.size() - pos_) return false;
    std::memcpy(dst, s_.data() + pos_, n);
    pos_ += n;
    return true;
  }

 private:
  std::span<const std::uint8_t> s_;
  std::size_t pos_ = 0;
};

// Borrows the stream. A successful fwrite may only have filled the stdio buffer; WorkFile::Commit
// finds errors that appear at the flush.
class FileSink final : public ChunkSink {
 public:
  explicit FileSink(std::FILE* f) : f_(f) {}
  bool Write(const std::uint8_t* src, std::size_t n) override { return std::fwrite(src, 1, n, f_) == n; }

 private:
  std::FILE* f_;
};

// Appends to a vector owned by the caller, which therefore holds partial output if the run fails
// later.
class VectorSink final : public ChunkSink {
 public:
  explicit VectorSink(std::vector<std::uint8_t>* v) : v_(v) {}
  bool Write(const std::uint8_t* src, std::size_t n) override {
    v_->insert(v_->end(), src, src + n);
    return true;
  }

 private:
  std::vector<std::uint8_t>* v_;
};

}  // namespace

// Accepts any text: missing digits and non-digits become 0 and surplus characters are ignored, so
// "12a" gives 1, 2 and then zeros.
FileId FileIdFromString(std::string_view text) {
  FileId id{};
  for (std::size_t j = 0; j < kFileIdDigits; ++j) {
    const char c = j < text.size() ? text[j] : '0';
    id[j] = (c >= '0' && c <= '9') ? static_cast<std::uint8_t>(c - '0') : 0;
  }
  return id;
}

std::string FileIdToString(const FileId& id) {
  std::string text;
  // to_string prints the number, not a character, so an entry of 7 becomes "7". Ids from
  // FileIdFromString hold 0..9 and give one character per entry.
  for (const std::uint8_t d : id) text += std::to_string(d);
  return text;
}

CFirmwareFile::CFirmwareFile(ContainerSettings settings) : settings_(std::move(settings)) {}

// Encryption and decryption must use the same chunk size, because it decides whether a pad is
// stored: 1024 plain bytes in 1 KiB chunks are stored without one, but a reader with 2 KiB chunks
// would look for it. A refused value keeps the old size.
bool CFirmwareFile::SetChunkKiB(int n) {
  if (n < 1 || n > kMaxChunkKiB) return false;
  chunkBytes_ = static_cast<std::size_t>(n) * 1024;
  return true;
}

// Records the reason and hands the code back, so that a caller can fail in a single return
// statement.
int CFirmwareFile::Fail(int code, std::string why) {
  lastError_ = std::move(why);
  return code;
}

// Reads the id without checking the marks, so a non-empty result does not prove that the file is a
// container. An unreadable or short file, or a letter among the id bytes, gives an empty string.
std::string CFirmwareFile::ReadIdString(const std::string& path) {
  FilePtr f = OpenRead(path);
  if (!f) return {};
  std::uint8_t bytes[kFileIdDigits];
  if (std::fread(bytes, 1, kFileIdDigits, f.get()) != kFileIdDigits) return {};
  std::string text;
  for (const std::uint8_t b : bytes) {
    if (IsLetter(b)) return {};
    text += std::to_string(b);
  }
  return text;
}

// Needs id_ to be set first. The marks are compared before the id, so kFwIdDiffers means a
// container with another id; EncryptFile depends on that distinction.
int CFirmwareFile::CheckHeaderBytes(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kHeaderBytes) return Fail(kFwNoHeader, "The file is shorter than a container header.");
  for (std::size_t i = 0; i < kHeaderBytes; ++i) {
    // Id and pad digits are stored as values 0..9, not as characters, so they are never letters.
    // The loop covers the marks as well, so the configured marks must not contain letters either.
    if (IsLetter(bytes[i])) return Fail(kFwNoHeader, "The file starts with text, not a container header.");
  }
  if (std::memcmp(bytes.data() + 21, settings_.marks.data(), 4) != 0) {
    return Fail(kFwNoHeader, "The file holds no container marks.");
  }
  if (std::memcmp(bytes.data(), id_.data(), kFileIdDigits) != 0) {
    return Fail(kFwIdDiffers, "The container's file id differs.");
  }
  padTens_ = bytes[19];
  padUnits_ = bytes[20];
  return kFwHeaderMatch;
}

int CFirmwareFile::CheckHeader(const std::string& path) {
  FilePtr f = OpenRead(path);
  if (!f) return Fail(kFwInputOpen, "The file cannot be opened.");
  std::uint8_t header[kHeaderBytes];
  // A short read is no error here: the actual count goes on, and an empty or tiny file is reported
  // as having no header, which lets EncryptFile accept it.
  const std::size_t got = std::fread(header, 1, kHeaderBytes, f.get());
  if (std::ferror(f.get())) return Fail(kFwInputOpen, "The file cannot be read.");
  return CheckHeaderBytes(std::span<const std::uint8_t>(header, got));
}

std::string CFirmwareFile::KeyFromString(std::string_view keyString) const {
  // A new generator with the same seed on each call makes the key text depend only on the key
  // string and settings, not on earlier calls.
  crt::Rand rng(settings_.seed);
  return Md5CaseText(keyString, rng);
}

// Expects a header that passed CheckHeaderBytes, a source positioned just behind it and
// keyStringForRun_ filled in. Chunks are written as they are decrypted, so after a failure the
// sink may hold part of the image and the caller must discard it.
int CFirmwareFile::DecryptStream(const std::uint8_t* header, std::uint64_t storedBytes, ChunkSource& in,
                                 ChunkSink& out) {
  const int tens = header[19];
  const int units = header[20];
  const int pad = 10 * tens + units;
  // The digits are tested one by one as well as their sum: 1 and 6 give 16 and pass, while 0 and
  // 16 give the same sum but are refused.
  if (tens > 1 || units > 9 || pad < 1 || pad > 16) {
    return Fail(kFwCipherRefused, "The container's pad count is outside 1..16: the header is damaged.");
  }
  if (storedBytes > kMaxContainerBytes - kHeaderBytes) {
    return Fail(kFwTooLarge, "The container is larger than any firmware image.");
  }
  const std::size_t c = chunkBytes_;
  const auto stored = static_cast<std::size_t>(storedBytes);
  // Rounds up: with 1024-byte chunks, 2560 stored bytes make 3 chunks and last is 512. When last
  // is 0 the final chunk is a full one.
  const std::size_t chunks = (stored + c - 1) / c;
  const std::size_t last = stored % c;
  if (last % 16 != 0) {
    return Fail(kFwCipherRefused, "The container's length is not a whole number of cipher blocks: the file is "
                                  "truncated or damaged.");
  }
  // EncryptStream stores an empty image as a bare header with pad count 16, so no other count can
  // belong to zero stored bytes.
  if (stored == 0 && pad != 16) {
    return Fail(kFwCipherRefused, "The container's pad count disagrees with its empty image: the header is "
                                  "damaged.");
  }
  std::vector<std::uint8_t> cipherBuf;
  std::vector<std::uint8_t> plainBuf;
  try {
    cipherBuf.resize(c);
    plainBuf.resize(c + 16);
  } catch (const std::bad_alloc&) {
    return Fail(kFwNoMemory, "The chunk buffers cannot be allocated.");
  }
  std::string key = KeyFromString(keyStringForRun_);
  CAesCipher aes;
  const int init = aes.Init(CAesCipher::kModeCbc, CAesCipher::kDirDecrypt,
                            reinterpret_cast<const std::uint8_t*>(key.data()), CAesCipher::kKey256, nullptr);
  // Init has taken the key, so the text is wiped before any return can leave it in memory.
  Wipe(key);
  if (init != 0) return Fail(kFwCipherRefused, "The cipher refused the key.");
  int result = kFwDone;
  // From here on failures leave the loop instead of returning, so that the plain buffer is wiped
  // below.
  for (std::size_t i = 0; i < chunks && result == kFwDone; ++i) {
    const bool lastChunk = i + 1 == chunks;
    const std::size_t n = lastChunk && last != 0 ? last : c;
    if (!in.Read(cipherBuf.data(), n)) {
      result = Fail(kFwInputOpen, "The container cannot be read to its end.");
      break;
    }
    const int bits = aes.BlockDecrypt(cipherBuf.data(), static_cast<int>(8 * n), plainBuf.data());
    if (bits != static_cast<int>(8 * n)) {
      result = Fail(kFwCipherRefused, "The cipher refused a chunk.");
      break;
    }
    std::size_t keep = n;
    // With 1024-byte chunks, 1024 stored bytes and pad count 4 must end in four bytes of value 4,
    // and 1020 are kept. With pad count 16 and no closing block of 16s, all 1024 are image data.
    if (lastChunk && CarriesPad(plainBuf.data(), n, last, pad)) {
      bool good = true;
      for (std::size_t j = n - static_cast<std::size_t>(pad); j < n; ++j) good = good && plainBuf[j] == pad;
      if (!good) {
        result = Fail(kFwCipherRefused, "The last chunk's pad bytes are wrong: wrong key or damaged file.");
        break;
      }
      keep = n - static_cast<std::size_t>(pad);
    }
    if (!out.Write(plainBuf.data(), keep)) result = Fail(kFwOutputOpen, "The output cannot be written.");
  }
  Wipe(plainBuf.data(), plainBuf.size());
  return result;
}

// The header goes out first, so the pad count is worked out from plainBytes before anything is
// read. The source must deliver that many bytes; a file that has shrunk meanwhile fails in Read.
int CFirmwareFile::EncryptStream(std::uint64_t plainBytes, ChunkSource& in, ChunkSink& out) {
  if (plainBytes > kMaxPlainBytes) return Fail(kFwTooLarge, "The file is larger than any firmware image.");
  const auto n = static_cast<std::size_t>(plainBytes);
  // Always 1..16: 1000 bytes give 8, stored as digits 0 and 8, and 1024 bytes give 16, stored as 1
  // and 6.
  const int pad = 16 - static_cast<int>(n % 16);
  std::uint8_t header[kHeaderBytes];
  std::memcpy(header, id_.data(), kFileIdDigits);
  header[19] = static_cast<std::uint8_t>(pad / 10);
  header[20] = static_cast<std::uint8_t>(pad % 10);
  std::memcpy(header + 21, settings_.marks.data(), 4);
  if (!out.Write(header, kHeaderBytes)) return Fail(kFwOutputOpen, "The output cannot be written.");

  const std::size_t c = chunkBytes_;
  const std::size_t chunks = (n + c - 1) / c;
  const std::size_t last = n % c;
  std::vector<std::uint8_t> plainBuf;
  std::vector<std::uint8_t> cipherBuf;
  try {
    plainBuf.resize(c);
    // PadEncrypt adds a whole block to a full chunk, so 1024 bytes in give 1040 out.
    cipherBuf.resize(c + 16);
  } catch (const std::bad_alloc&) {
    return Fail(kFwNoMemory, "The chunk buffers cannot be allocated.");
  }
  std::string key = KeyFromString(keyStringForRun_);
  CAesCipher aes;
  const int init = aes.Init(CAesCipher::kModeCbc, CAesCipher::kDirEncrypt,
                            reinterpret_cast<const std::uint8_t*>(key.data()), CAesCipher::kKey256, nullptr);
  Wipe(key);
  if (init != 0) return Fail(kFwCipherRefused, "The cipher refused the key.");
  int result = kFwDone;
  for (std::size_t i = 0; i < chunks; ++i) {
    const bool partial = i + 1 == chunks && last != 0;
    const std::size_t size = partial ? last : c;
    if (!in.Read(plainBuf.data(), size)) {
      result = Fail(kFwInputOpen, "The file cannot be read to its end.");
      break;
    }
    // Without this refusal DecryptStream would take the image's own last sixteen bytes for a pad
    // and cut them off.
    if (i + 1 == chunks && !partial && CarriesPad(plainBuf.data(), size, 0, 16)) {
      result = Fail(kFwCipherRefused, "An image of whole chunks that ends with sixteen bytes of value 16 cannot be "
                                      "stored unambiguously.");
      break;
    }
    const int written = aes.PadEncrypt(plainBuf.data(), static_cast<int>(size), cipherBuf.data());
    if (written != static_cast<int>((size / 16 + 1) * 16)) {
      result = Fail(kFwCipherRefused, "The cipher refused a chunk.");
      break;
    }
    // A partial chunk keeps its pad: 1000 bytes become 1008. A full chunk drops the added block,
    // so 1024 stay 1024. The pad of the whole image fits the last chunk because chunk sizes are
    // multiples of 16.
    const std::size_t keep = partial ? size + static_cast<std::size_t>(pad) : c;
    if (!out.Write(cipherBuf.data(), keep)) {
      result = Fail(kFwOutputOpen, "The output cannot be written.");
      break;
    }
  }
  Wipe(plainBuf.data(), plainBuf.size());
  return result;
}

// Cheap checks come first, so a file with the wrong header or id is refused before a working file
// is created. Every return before Commit leaves the original untouched, and the WorkFile
// destructor removes the partial output.
int CFirmwareFile::DecryptFile(const std::string& path, const std::string& keyString, const FileId& id) {
  path_ = path;
  id_ = id;
  lastError_.clear();
  std::uint64_t size = 0;
  if (!RegularFileSize(path, &size)) return Fail(kFwInputOpen, "The file cannot be opened.");
  if (const int check = CheckHeader(path); check != kFwHeaderMatch) return check;
  if (size > kMaxContainerBytes) return Fail(kFwTooLarge, "The container is larger than any firmware image.");
  FilePtr input = OpenRead(path);
  if (!input) return Fail(kFwInputOpen, "The file cannot be opened.");
  WorkFile output(path);
  if (output.file() == nullptr) return Fail(kFwOutputOpen, "The working file cannot be created.");
  std::uint8_t header[kHeaderBytes];
  // Reads the header again from this stream, both to get the pad digits and to move the position
  // to the first encrypted byte.
  if (std::fread(header, 1, kHeaderBytes, input.get()) != kHeaderBytes) {
    return Fail(kFwInputOpen, "The file cannot be read.");
  }
  FileSource source(input.get());
  FileSink sink(output.file());
  keyStringForRun_ = keyString;
  const int result = DecryptStream(header, size - kHeaderBytes, source, sink);
  // Wiped before the result is examined, so the member is cleared on success and failure alike.
  Wipe(keyStringForRun_);
  if (result != kFwDone) return result;
  input.reset();
  // The decrypted image becomes readable by its owner only, whatever permissions the container
  // had.
  if (!output.Commit(path, 0600)) return Fail(kFwOutputOpen, "The decrypted file cannot be written in place.");
  return kFwDone;
}

int CFirmwareFile::EncryptFile(const std::string& path, const std::string& keyString, const FileId& id) {
  path_ = path;
  id_ = id;
  lastError_.clear();
  struct stat info {};
  // Calls stat directly instead of RegularFileSize because the permission bits are needed again
  // for Commit.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return Fail(kFwInputOpen, "The file cannot be opened.");
  }
  const int check = CheckHeader(path);
  if (check == kFwInputOpen) return check;
  // A container with a different id also ends here, so an image is not encrypted twice under
  // another id.
  if (check != kFwNoHeader) return Fail(kFwHeaderMatch, "The file already holds a firmware container.");
  // The expected kFwNoHeader result left its message behind, which would otherwise remain after a
  // successful run.
  lastError_.clear();
  FilePtr input = OpenRead(path);
  if (!input) return Fail(kFwInputOpen, "The file cannot be opened.");
  WorkFile output(path);
  if (output.file() == nullptr) return Fail(kFwOutputOpen, "The working file cannot be created.");
  FileSource source(input.get());
  FileSink sink(output.file());
  keyStringForRun_ = keyString;
  const int result = EncryptStream(static_cast<std::uint64_t>(info.st_size), source, sink);
  Wipe(keyStringForRun_);
  if (result != kFwDone) return result;
  input.reset();
  // Keeps the permission bits of the original file, unlike decryption, which narrows them.
  if (!output.Commit(path, info.st_mode & 07777)) {
    return Fail(kFwOutputOpen, "The encrypted file cannot be written in place.");
  }
  return kFwDone;
}

// *plain is assigned only on success, so a failed call leaves the caller's vector as it was.
int CFirmwareFile::DecryptBytes(std::span<const std::uint8_t> container, const std::string& keyString,
                                const FileId& id, std::vector<std::uint8_t>* plain) {
  id_ = id;
  lastError_.clear();
  if (const int check = CheckHeaderBytes(container); check != kFwHeaderMatch) return check;
  if (container.size() > kMaxContainerBytes) {
    return Fail(kFwTooLarge, "The container is larger than any firmware image.");
  }
  // The header check has proved that at least kHeaderBytes are present, which subspan requires.
  SpanSource source(container.subspan(kHeaderBytes));
  std::vector<std::uint8_t> result;
  VectorSink sink(&result);
  keyStringForRun_ = keyString;
  const int code = DecryptStream(container.data(), container.size() - kHeaderBytes, source, sink);
  Wipe(keyStringForRun_);
  if (code != kFwDone) {
    // Chunks decrypted before the failure are already in this vector, so they are overwritten
    // before it is freed.
    Wipe(result.data(), result.size());
    return code;
  }
  *plain = std::move(result);
  return kFwDone;
}

// Unlike EncryptFile, this does not look for an existing header: container bytes passed in are
// wrapped a second time. *container changes only on success.
int CFirmwareFile::EncryptBytes(std::span<const std::uint8_t> plain, const std::string& keyString,
                                const FileId& id, std::vector<std::uint8_t>* container) {
  id_ = id;
  lastError_.clear();
  SpanSource source(plain);
  std::vector<std::uint8_t> result;
  VectorSink sink(&result);
  keyStringForRun_ = keyString;
  const int code = EncryptStream(plain.size(), source, sink);
  Wipe(keyStringForRun_);
  if (code != kFwDone) return code;
  *container = std::move(result);
  return kFwDone;
}

}  // namespace ro730::fwupdate
