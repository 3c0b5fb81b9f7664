/*
 * Turns a firmware image into the 32-bit words the loader sends. ImageWords clears the caller's
 * vector, picks one of two converters by image type and clears the vector again on a refusal, so
 * the converters may return false with words already stored.
 */
#include "utilities/fwupdate/app/image_words.h"

namespace ro730::fwupdate {
namespace {

int HexValue(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool DspWords(const std::vector<std::uint8_t>& text, std::vector<std::uint32_t>* words) {
  std::size_t at = 0;
  while (at < text.size()) {
    // Tested only while text remains, so an image of exactly kMaxDspWords records passes and one
    // more byte refuses it.
    if (words->size() >= kMaxDspWords) return false;
    // The line end is left out of this length because it is checked separately; " 0x0000001F" is
    // 11 bytes and gives 0x1F.
    if (text.size() - at < kDspRecordBytes - 2) return false;
    if (text[at] != ' ' || text[at + 1] != '0' || (text[at + 2] != 'x' && text[at + 2] != 'X')) return false;
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < 8; ++k) {
      const int digit = HexValue(text[at + 3 + k]);
      if (digit < 0) return false;
      word = (word << 4) | static_cast<std::uint32_t>(digit);
    }
    words->push_back(word);
    at += kDspRecordBytes - 2;
    if (at == text.size()) break;  // the last record may lack its line end
    if (text.size() - at < 2 || text[at] != '\r' || text[at + 1] != '\n') return false;
    at += 2;
  }
  return true;
}

bool FpgaWords(const std::vector<std::uint8_t>& bytes, std::vector<std::uint32_t>* words) {
  if (bytes.size() > kMaxFpgaBytes) return false;
  // Rounds up: bytes 01 02 03 04 05 become 0x04030201 and 0x00000005.
  words->assign((bytes.size() + 3) / 4, 0);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    (*words)[i / 4] |= static_cast<std::uint32_t>(bytes[i]) << (8 * (i % 4));
  }
  return true;
}

}  // namespace

bool ImageWords(const FirmwareImage& image, std::vector<std::uint32_t>* words) {
  words->clear();
  const bool ok = image.type == ImageType::kDsp ? DspWords(image.bytes, words) : FpgaWords(image.bytes, words);
  if (!ok || words->empty()) {
    words->clear();
    return false;
  }
  return true;
}

}  // namespace ro730::fwupdate
