// Message boxes, shown through a replaceable service so that tests answer and record them.
//
// Contract:
// - Style and answer values are those the programs pass and test (buttons in bits 0..3, icon in bits 4..7).
// - MessageBox hands the request to the service in force and returns its answer. The default service writes
//   "<caption>: <text>" to stderr and answers as a user who cannot answer would: Cancel where the box has
//   it, else No, else Abort, else OK.
// - A test installs a service with ScopedMessageBoxService for its lifetime (process-wide, nests); the
//   service must outlive it and may be called from any thread.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace ro730::os {

enum MessageBoxStyle : std::uint32_t {
  kMbOk = 0x00,
  kMbOkCancel = 0x01,
  kMbAbortRetryIgnore = 0x02,
  kMbYesNoCancel = 0x03,
  kMbYesNo = 0x04,
  kMbRetryCancel = 0x05,
  kMbButtonMask = 0x0F,
  kMbIconError = 0x10,
  kMbIconQuestion = 0x20,
  kMbIconWarning = 0x30,
  kMbIconInformation = 0x40,
  kMbIconMask = 0xF0,
};

enum MessageBoxAnswer : int {
  kIdOk = 1,
  kIdCancel = 2,
  kIdAbort = 3,
  kIdRetry = 4,
  kIdIgnore = 5,
  kIdYes = 6,
  kIdNo = 7,
};

struct MessageBoxRequest {
  std::string text;
  std::string caption;
  std::uint32_t style = kMbOk;
};

class MessageBoxService {
 public:
  virtual ~MessageBoxService() = default;
  virtual int Show(const MessageBoxRequest& request) = 0;
};

// What a user who cannot answer gives for a box of this style.
int NonInteractiveAnswer(std::uint32_t style);

int MessageBox(const std::string& text, const std::string& caption, std::uint32_t style);

class ScopedMessageBoxService {
 public:
  explicit ScopedMessageBoxService(MessageBoxService& service);
  ~ScopedMessageBoxService();
  ScopedMessageBoxService(const ScopedMessageBoxService&) = delete;
  ScopedMessageBoxService& operator=(const ScopedMessageBoxService&) = delete;

 private:
  MessageBoxService* previous_;
};

// A service for tests: records every request and answers from a queue, then NonInteractiveAnswer.
class RecordingMessageBoxService final : public MessageBoxService {
 public:
  int Show(const MessageBoxRequest& request) override;
  void QueueAnswer(int answer);
  std::vector<MessageBoxRequest> Requests() const;

 private:
  mutable std::mutex mutex_;
  std::deque<int> answers_;
  std::vector<MessageBoxRequest> requests_;
};

}  // namespace ro730::os
