#include "operator/message_bridge.h"

#include "platform/ui/message_service.h"

namespace ro730::op {

int UiMessageBoxes::Show(const os::MessageBoxRequest& request) {
  // The two layers share the style and answer numbers.
  return ui::Messages().MessageBox(nullptr, QString::fromStdString(request.text), QString::fromStdString(request.caption),
                                   request.style);
}

}  // namespace ro730::op
