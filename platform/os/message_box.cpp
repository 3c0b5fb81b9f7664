/*
 * Routes each message box to the service in force and returns that service's answer. A null
 * current_service stands for the default, which prints to stderr and derives its answer from the
 * style. A scope swaps in another service and restores the one it found, so scopes must end in
 * reverse order.
 */
#include "platform/os/message_box.h"

#include <cstdio>

namespace ro730::os {
namespace {

class StderrMessageBoxService final : public MessageBoxService {
 public:
  int Show(const MessageBoxRequest& request) override {
    std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.text.c_str());
    return NonInteractiveAnswer(request.style);
  }
};

std::mutex service_mutex;
MessageBoxService* current_service = nullptr;

MessageBoxService& DefaultService() {
  static StderrMessageBoxService service;
  return service;
}

}  // namespace

int NonInteractiveAnswer(std::uint32_t style) {
  // The mask drops the icon bits: 0x14 is a Yes/No box with the error icon and gives kIdNo.
  switch (style & kMbButtonMask) {
    case kMbOkCancel:
    case kMbYesNoCancel:
    case kMbRetryCancel:
      return kIdCancel;
    case kMbYesNo:
      return kIdNo;
    case kMbAbortRetryIgnore:
      return kIdAbort;
    default:
      return kIdOk;
  }
}

int MessageBox(const std::string& text, const std::string& caption, std::uint32_t style) {
  MessageBoxService* service;
  {
    // The lock covers just the choice of service. Show runs without it, so a service may itself
    // call MessageBox without a deadlock.
    std::lock_guard<std::mutex> lock(service_mutex);
    service = current_service != nullptr ? current_service : &DefaultService();
  }
  return service->Show(MessageBoxRequest{text, caption, style});
}

ScopedMessageBoxService::ScopedMessageBoxService(MessageBoxService& service) {
  std::lock_guard<std::mutex> lock(service_mutex);
  previous_ = current_service;
  current_service = &service;
}

ScopedMessageBoxService::~ScopedMessageBoxService() {
  std::lock_guard<std::mutex> lock(service_mutex);
  current_service = previous_;
}

int RecordingMessageBoxService::Show(const MessageBoxRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.push_back(request);
  // The request is recorded either way; queued answers go out in the order they were added and are
  // not checked against the style.
  if (answers_.empty()) return NonInteractiveAnswer(request.style);
  int answer = answers_.front();
  answers_.pop_front();
  return answer;
}

void RecordingMessageBoxService::QueueAnswer(int answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_.push_back(answer);
}

std::vector<MessageBoxRequest> RecordingMessageBoxService::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

}  // namespace ro730::os
