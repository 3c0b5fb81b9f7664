// The firmware container: a 25-byte header followed by the image, encrypted with AES-256 in chunks.
//
// Header, each byte a small value (not a character):
//   bytes 0..18   the file id, 19 decimal digit values 0..9
//   bytes 19, 20  tens and units digit of the pad count P = 16 - (N mod 16), 1..16, N the plain length
//   bytes 21..24  the four marks of the settings
// Then the plain bytes cut in chunks of C bytes, each encrypted on its own with AES-256-CBC from a zero
// initialisation vector with PKCS#7 padding: a full chunk is stored as C bytes (its pad block dropped), a
// last partial chunk of L bytes as L + P bytes. The key is KeyFromString() of the key string.
//
// Contract:
// - The result codes are those of firmware_result.h. The class shows nothing; LastError() holds a sentence on
//   the last refusal, which never quotes key material.
// - DecryptFile and EncryptFile replace the file at the path with their result only on kFwDone; on any other
//   code the file is as it was. Their working output is a private file (mode 0600, unpredictable name, created
//   exclusively) beside the input, renamed over it on success and removed otherwise.
// - Decryption checks what the format allows: the pad count (1..16), the stored length (a multiple of 16)
//   and the PKCS#7 pad bytes of the last chunk. A wrong key or a damaged file is refused with
//   kFwCipherRefused rather than yielding garbage, except where no pad is stored (an image of whole chunks):
//   the format has no integrity check of its own.
// - A last chunk of C - 16 .. C - 1 plain bytes is stored, with its pad, as exactly C bytes; decryption finds
//   and removes that pad too (the pad count, or a whole pad block, tells it). The one plain image this cannot
//   tell apart, whole chunks ending with sixteen bytes of value 16, is refused by encryption (kFwCipherRefused).
// - Sizes are bounded: a container above kMaxContainerBytes, or plain data above kMaxPlainBytes, is refused
//   with kFwTooLarge before anything is read past the header.
// - Memory stays at two buffers of about C bytes whatever the size, for files and byte runs alike.
// - One object serves one thread at a time; the key is derived afresh for every call with a generator of its
//   own, so the calling thread's crt_rand() sequence is left alone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "utilities/fwupdate/firmware_result.h"
#include "utilities/fwupdate/firmware_settings.h"

namespace ro730::fwupdate {

inline constexpr std::size_t kFileIdDigits = 19;
using FileId = std::array<std::uint8_t, kFileIdDigits>;

inline constexpr std::size_t kHeaderBytes = 25;
inline constexpr std::size_t kMaxPlainBytes = 16u * 1024 * 1024;
inline constexpr std::size_t kMaxContainerBytes = kHeaderBytes + kMaxPlainBytes + 16;

// The file id of a string: shorter strings are filled with '0' on the right; value j is the decimal value of
// character j, 0 for a character that is not a digit; characters past the 19th are ignored.
FileId FileIdFromString(std::string_view text);

// The id as 19 decimal characters.
std::string FileIdToString(const FileId& id);

// Where the chunk loops read and write (a file or a byte run); defined with the class's code.
class ChunkSource;
class ChunkSink;

class CFirmwareFile {
 public:
  static constexpr std::size_t kDefaultChunkBytes = 66560;  // 65 KiB
  static constexpr std::size_t kImageChunkBytes = 179200;   // 175 KiB, as image files are written
  static constexpr int kMaxChunkKiB = 16 * 1024;

  explicit CFirmwareFile(ContainerSettings settings = {});

  // C := n * 1024. Refuses (false, C unchanged) n outside 1..kMaxChunkKiB.
  bool SetChunkKiB(int n);
  std::size_t chunk_bytes() const { return chunkBytes_; }

  void SetFileId(std::string_view text) { id_ = FileIdFromString(text); }
  const FileId& file_id() const { return id_; }

  // Pad digits taken by the last CheckHeader that gave kFwHeaderMatch.
  int pad_tens() const { return padTens_; }
  int pad_units() const { return padUnits_; }

  // The first 19 bytes of the file, each byte's value in decimal, concatenated; "" when the file cannot be
  // read, is shorter than 19 bytes, or one of them is an ASCII letter.
  static std::string ReadIdString(const std::string& path);

  // Reads the header of the file at `path` and compares it with this object's id and the marks:
  // kFwNoHeader (shorter than 25 bytes, a letter in it, or other marks), kFwIdDiffers, or kFwHeaderMatch
  // (and the pad digits are taken). kFwInputOpen when the file cannot be opened.
  int CheckHeader(const std::string& path);
  // The same on the first bytes of a byte run.
  int CheckHeaderBytes(std::span<const std::uint8_t> bytes);

  // Decrypts the container at `path` in place. The id must match the container's (else kFwIdDiffers, file
  // unchanged). Codes: kFwDone, kFwInputOpen, kFwOutputOpen, kFwNoHeader, kFwIdDiffers, kFwTooLarge,
  // kFwCipherRefused, kFwNoMemory.
  int DecryptFile(const std::string& path, const std::string& keyString, const FileId& id);

  // Encrypts the plain file at `path` in place into a container with the given id. A file that already has
  // a container header (CheckHeader other than kFwNoHeader) gives kFwHeaderMatch. Other codes as above.
  int EncryptFile(const std::string& path, const std::string& keyString, const FileId& id);

  // The same on byte runs, never touching a file: `container` / `plain` is a whole container / image.
  int DecryptBytes(std::span<const std::uint8_t> container, const std::string& keyString, const FileId& id,
                   std::vector<std::uint8_t>* plain);
  int EncryptBytes(std::span<const std::uint8_t> plain, const std::string& keyString, const FileId& id,
                   std::vector<std::uint8_t>* container);

  // The 32-character AES-256 key: the MD5 digest of the key string as hex digits, each byte in lower case
  // when the generator (seeded with the settings' seed) draws an odd value, else upper case.
  std::string KeyFromString(std::string_view keyString) const;

  const std::string& LastError() const { return lastError_; }
  const ContainerSettings& settings() const { return settings_; }

 private:
  int Fail(int code, std::string why);
  int DecryptStream(const std::uint8_t* header, std::uint64_t storedBytes, ChunkSource& in, ChunkSink& out);
  int EncryptStream(std::uint64_t plainBytes, ChunkSource& in, ChunkSink& out);

  ContainerSettings settings_;
  std::size_t chunkBytes_ = kDefaultChunkBytes;
  FileId id_{};
  int padTens_ = 0;
  int padUnits_ = 0;
  std::string path_;
  std::string keyStringForRun_;  // the key string of the running call only, wiped after it
  std::string lastError_;
};

}  // namespace ro730::fwupdate
