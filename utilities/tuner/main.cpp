// Dozode: the gain tuner on the simulated machine.
//
// "-Screenshot" saves a picture of each page into $RO730_SCREENSHOTS (else ./screenshots) once the dialog
// is shown and then ends it, so the program can be looked at where there is no display.
#include <cstdio>
#include <cstring>

#include <QApplication>

#include "platform/machine/machine.h"
#include "platform/ui/screenshot.h"
#include "utilities/tuner/tuning_app.h"
#include "utilities/tuner/tuning_dlg.h"

int main(int argc, char** argv) {
  using namespace ro730;
  QApplication application(argc, argv);
  machine::InstallMachine();
  bool screenshot = false;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "-Screenshot") == 0 || std::strcmp(argv[i], "/Screenshot") == 0) screenshot = true;
  tuner::CTuningApp app(Import());
  std::function<void(tuner::CTuningDlg&)> on_shown;
  if (screenshot) {
    on_shown = [](tuner::CTuningDlg& dialog) {
      std::printf("Dozode: %s\n", qPrintable(ui::SaveScreenshot(&dialog, "Dozode_motion")));
      dialog.SelectTab(1);
      std::printf("Dozode: %s\n", qPrintable(ui::SaveScreenshot(&dialog, "Dozode_gain")));
      dialog.EndDialog(ui::kIdCancel);
    };
  }
  return app.Run(on_shown);
}
