// The loader: sends a firmware image to DSP data buffer 1 of a card in pieces of at most five words, from a
// thread of its own (one per programming run).
//
// Contract:
// - SendImagePieces calls ro730_buffer_continue with pieces of five words (last piece 0) while more than five
//   remain, then the remaining 1..5 words with last piece 1, waiting kPieceDelayMs between pieces (a busy
//   wait, the card takes a piece about every millisecond). After each piece but the last, progress gets
//   i * 100 / count for the i words sent; after the last it gets 100.
// - ERROR_RTC_TIMEOUT means the piece was posted and the card has not taken it yet: it counts as sent and is
//   never sent again. ERROR_DPRAM_MAILBOX_FULL means it was not posted: the same piece goes again after the
//   pause, at most the job's max_mailbox_retries times in a row, then the run fails with that code.
// - Any other non-zero result ends the run with that code. `stop` set ends it with ERROR_GENERIC_FAILURE
//   before the next piece.
// - LoaderThread runs SendImagePieces once per Start; `done` gets the result on the loader's thread. The
//   object joins its thread when destroyed (after asking it to stop), so it never outlives its job.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "library/import/ro730_import.h"
#include "utilities/fwupdate/image_file.h"

namespace ro730::fwupdate {

inline constexpr int kPieceDelayMs = 1;
inline constexpr int kMaxMailboxRetries = 5000;
inline constexpr std::uint16_t kLoaderBuffer = 1;  // the buffer number (the data buffer's axis argument)

struct LoaderJob {
  std::uint8_t card = 255;
  ImageType type = ImageType::kDsp;
  std::vector<std::uint32_t> words;
  int max_mailbox_retries = kMaxMailboxRetries;
};

// The data kind of ro730_buffer_continue for an image type: 1 for a DSP image, 2 for an FPGA image.
std::uint16_t DataKindFor(ImageType type);

// Waits `ms` milliseconds on the monotonic clock without sleeping.
void DelayMs(int ms);

std::int16_t SendImagePieces(const Imports& api, const LoaderJob& job, const std::atomic<bool>& stop,
                             const std::function<void(int percent)>& progress);

class LoaderThread {
 public:
  LoaderThread() = default;
  ~LoaderThread();
  LoaderThread(const LoaderThread&) = delete;
  LoaderThread& operator=(const LoaderThread&) = delete;

  // False (and nothing started) while a run is still going.
  bool Start(const Imports& api, LoaderJob job, std::function<void(int percent)> progress,
             std::function<void(std::int16_t result)> done);
  bool Running() const { return running_.load(); }
  // Asks the run to stop and waits for its thread; a finished thread is only joined.
  void Stop();

 private:
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stop_{false};
};

}  // namespace ro730::fwupdate
