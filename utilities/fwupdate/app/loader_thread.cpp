/*
 * Streams an image to a card in small pieces on a background thread. Start moves the job into a
 * new thread, which runs SendImagePieces and then reports through done; Stop raises a flag that
 * the send loop reads before each piece, and joins.
 */
#include "utilities/fwupdate/app/loader_thread.h"

#include <algorithm>
#include <chrono>

namespace ro730::fwupdate {

std::uint16_t DataKindFor(ImageType type) { return type == ImageType::kDsp ? 1 : 2; }

void DelayMs(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
  }
}

std::int16_t SendImagePieces(const Imports& api, const LoaderJob& job, const std::atomic<bool>& stop,
                             const std::function<void(int percent)>& progress) {
  const std::size_t count = job.words.size();
  if (count == 0) return ERROR_INVALUD_BUFFER_CONTI_SIZE;
  const auto type = static_cast<std::uint16_t>(job.type);
  const std::uint16_t kind = DataKindFor(job.type);
  std::size_t i = 0;
  int retries = 0;
  while (true) {
    if (stop.load()) return ERROR_GENERIC_FAILURE;
    const std::size_t left = count - i;
    const bool last = left <= 5;
    const auto n = static_cast<std::uint16_t>(std::min<std::size_t>(left, 5));
    // This comes on top of the pause after the previous piece, so the last piece of several waits
    // twice.
    if (last) DelayMs(kPieceDelayMs);
    const std::int16_t r = api.ro730_buffer_continue(job.card, kLoaderBuffer, type, n, last ? 1 : 0, &job.words[i], kind);
    if (r == ERROR_DPRAM_MAILBOX_FULL && retries < job.max_mailbox_retries) {
      ++retries;
      DelayMs(kPieceDelayMs);
      continue;
    }
    if (r != SUCCESS_NO_ERROR && r != ERROR_RTC_TIMEOUT) return r;
    retries = 0;
    if (last) {
      if (progress) progress(100);
      return SUCCESS_NO_ERROR;
    }
    // Reached only with more than five words left, so i stays below count; for 12 words progress
    // reports 41, 83, then 100.
    i += 5;
    DelayMs(kPieceDelayMs);
    if (progress) progress(static_cast<int>(i * 100 / count));
  }
}

LoaderThread::~LoaderThread() { Stop(); }

bool LoaderThread::Start(const Imports& api, LoaderJob job, std::function<void(int percent)> progress,
                         std::function<void(std::int16_t result)> done) {
  if (running_.load()) return false;
  // A finished run leaves its thread joinable, and assigning over a joinable std::thread would
  // terminate the program.
  if (thread_.joinable()) thread_.join();
  stop_ = false;
  running_ = true;
  thread_ = std::thread([this, &api, job = std::move(job), progress = std::move(progress), done = std::move(done)] {
    const std::int16_t result = SendImagePieces(api, job, stop_, progress);
    // Cleared before done, so a Start made in response is not refused. That Start must come from
    // another thread, since it joins this one.
    running_ = false;
    if (done) done(result);
  });
  return true;
}

void LoaderThread::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

}  // namespace ro730::fwupdate
