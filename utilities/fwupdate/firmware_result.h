// Result codes of the firmware container (CFirmwareFile and the image file functions): plain integers that
// callers compare and show.
#pragma once

namespace ro730::fwupdate {

inline constexpr int kFwDone = 0;
inline constexpr int kFwInputOpen = 1;        // the input cannot be opened or read
inline constexpr int kFwOutputOpen = 2;       // the output cannot be created or written
inline constexpr int kFwHeaderMatch = 5;      // CheckHeader: marks and id match; EncryptFile: already a container
inline constexpr int kFwNoHeader = 6;         // no container header (a letter in it, marks differ, too short)
inline constexpr int kFwCipherRefused = 7;    // the cipher refused a chunk, or the chunks do not decrypt cleanly
inline constexpr int kFwNoMemory = 8;         // the chunk buffers cannot be allocated
inline constexpr int kFwIdDiffers = 9;        // the marks match but the id differs
inline constexpr int kFwTooLarge = 10;        // the file is larger than any firmware image can be
inline constexpr int kFwBadTagLine = 11;      // the image file does not start with a valid tag line

// A short sentence for the code, for messages and logs.
const char* FirmwareResultText(int code);

}  // namespace ro730::fwupdate
