/*
 * Turns a result code into a fixed sentence by scanning a constant table from the top. The text is
 * a string literal, so the returned pointer stays valid for the whole run and must not be freed.
 */
#include "utilities/fwupdate/firmware_result.h"

namespace ro730::fwupdate {
namespace {

struct ResultText {
  int code;
  const char* text;
};

constexpr ResultText kTexts[] = {
    {kFwDone, "Done."},
    {kFwInputOpen, "The firmware file cannot be opened or read."},
    {kFwOutputOpen, "The output file cannot be created or written."},
    {kFwHeaderMatch, "The file already holds a firmware container."},
    {kFwNoHeader, "The file holds no firmware container header."},
    {kFwCipherRefused, "The firmware container does not decrypt cleanly: wrong key or damaged file."},
    {kFwNoMemory, "Not enough memory for the firmware chunks."},
    {kFwIdDiffers, "The firmware container belongs to another file id."},
    {kFwTooLarge, "The file is too large for a firmware image."},
    {kFwBadTagLine, "The file does not start with a DSP (\"ais\") or FPGA (\"fpg\") tag line."},
};

}  // namespace

const char* FirmwareResultText(int code) {
  for (const ResultText& t : kTexts) {
    if (t.code == code) return t.text;
  }
  // A code without a row, such as 3, still yields a sentence, so callers need no null check.
  return "Unknown firmware container result.";
}

}  // namespace ro730::fwupdate
