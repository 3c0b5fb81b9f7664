// RO730_Virud: the operator program on the simulated machine.
//
// Besides the registration switches, "/Screenshot" (or "-Screenshot") saves a picture of the main dialog
// into $RO730_SCREENSHOTS (else ./screenshots) once it is shown and then ends the dialog, so the program
// can be looked at where there is no display (QT_QPA_PLATFORM=offscreen). Such a run answers no message
// box: their texts go to stderr.
#include <cstdio>
#include <optional>

#include <QApplication>
#include <QTimer>

#include "operator/main_dlg.h"
#include "operator/message_bridge.h"
#include "operator/motion_api.h"
#include "operator/program_pages.h"
#include "operator/program_name.h"
#include "operator/startup.h"
#include "platform/machine/machine.h"
#include "platform/os/command_line.h"
#include "platform/ui/screenshot.h"

namespace {

constexpr int kScreenshotDelayMs = 500;

}  // namespace

int main(int argc, char** argv) {
  using namespace ro730;
  QApplication application(argc, argv);
  machine::InstallMachine();
  const std::string line = os::GetCommandLine();
  const bool screenshot = op::HasSwitch(line, "Screenshot");
  // Unattended (screenshot) runs answer no box: platform/os writes them to stderr instead.
  op::UiMessageBoxes boxes;
  std::optional<os::ScopedMessageBoxService> boxes_scope;
  if (!screenshot) boxes_scope.emplace(boxes);

  if (op::FindRegistrationSwitch(line) != op::RegistrationSwitch::kNone || op::IsEmbeddingOrAutomationStart(line)) {
    // These ends never reach the library.
    op::MotionApi unused;
    return op::CMotionDemoApp(unused).Run(line, [](int, const std::uint8_t*) { return 0; });
  }

  op::MotionApi& api = op::LibraryApi();
  if (!op::LibraryLoadError().empty()) {
    os::MessageBox("The motion library RO730DLL could not be loaded:\n" + op::LibraryLoadError(), op::kProgramName,
                   os::kMbOk);
    return op::kExitFailed;
  }
  op::ProgramPages pages(api);
  op::CMotionDemoApp demo(api);
  return demo.Run(line, [&](int count, const std::uint8_t* present) {
    op::CMainDlg dialog(api, count, present, pages);
    op::SetMainWindow(&dialog);
    if (screenshot) {
      QTimer::singleShot(kScreenshotDelayMs, &dialog, [&dialog] {
        const QString path = ui::SaveScreenshot(&dialog, "RO730_Virud_main");
        std::printf("%s: main dialog saved to %s\n", op::kProgramName,
                    path.isEmpty() ? "(nothing, the picture could not be written)" : qPrintable(path));
        dialog.EndDialog(ui::kIdCancel);
      });
    }
    const int result = dialog.DoModal();
    op::SetMainWindow(nullptr);
    return result;
  });
}
