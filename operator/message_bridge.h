// Shows the message boxes of platform/os (message_box.h) as the dialog framework's message boxes, so that
// the start-up and the configuration file speak through the same service as the pages.
#pragma once

#include "platform/os/message_box.h"

namespace ro730::op {

class UiMessageBoxes final : public os::MessageBoxService {
 public:
  int Show(const os::MessageBoxRequest& request) override;
};

}  // namespace ro730::op
