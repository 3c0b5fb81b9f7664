// Dadidoz: the firmware update program on the simulated machine.
#include <QApplication>

#include "library/import/ro730_import.h"
#include "platform/machine/machine.h"
#include "platform/ui/message_service.h"
#include "utilities/fwupdate/app/firmware_dlg.h"
#include "utilities/fwupdate/firmware_settings.h"

int main(int argc, char** argv) {
  using namespace ro730;
  // Must exist before any widget, including the error box below.
  QApplication application(argc, argv);
  machine::InstallMachine();
  fwupdate::ContainerSettings settings;
  std::string error;
  if (!fwupdate::LoadContainerSettings(&settings, &error)) {
    ui::MessageBox(nullptr, QString::fromStdString(error), QStringLiteral("Dadidoz"), ui::kMbOk | ui::kMbIconError);
    return 1;
  }
  const Imports& api = Import();
  // The dialog keeps a reference to api but its own copy of the settings. The exit code is 1 only
  // when the settings fail to load, whatever the dialog does.
  fwupdate::FirmwareDlg dialog(api, settings);
  dialog.DoModal();
  return 0;
}
