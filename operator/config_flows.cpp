/*
 * Turns the load and save buttons into a series of questions that ends in LoadConfig or
 * SaveConfig. Each flow settles the path first and touches the store only after the last answer,
 * so a cancelled dialog changes nothing. Loading hands a cancel on as an empty path, while saving
 * returns false at once. Both start their file dialog in the system folder, but only saving
 * refuses to run without one.
 */
#include "operator/config_flows.h"

#include <filesystem>
#include <optional>

#include "operator/program_name.h"
#include "platform/os/message_box.h"
#include "platform/os/windows_directory.h"
#include "platform/ui/message_service.h"

namespace ro730::op {

const char kConfigFileFilter[] = "RIZU-RO730 Configuration File (*.ini)";
const char kOpenConfigTitle[] = "Open RIZU-RO730 ConfigurationFile";
const char kNoSystemRootText[] = "Cannot recognize the SystemRoot";
const char kSaveTypeCaption[] = "Save Configuration Type";
const char kSaveTypeText[] =
    "Save the current settings as the default RO730_Config.ini file for Virud?\n\n Y : Save for Auto-load\n N : Type "
    "a New Name for Manual-load";

namespace {

constexpr char kDefaultExtension[] = ".ini";

// "<Windows directory>\system32" as a native folder; empty when the Windows directory cannot be named.
QString SystemFolder() {
  const std::string windows = os::WindowsDirectory();
  if (windows.empty()) return {};
  const std::optional<std::string> native = os::MapPath((windows + "\\system32").c_str());
  return native ? QString::fromStdString(*native) : QString();
}

// The chosen name with the default extension when it has none.
std::string WithDefaultExtension(const QString& chosen) {
  std::filesystem::path path(chosen.toStdString());
  // Whatever extension is present counts: "a" becomes "a.ini", while "a.v2" stays as typed.
  if (!path.has_extension()) path += kDefaultExtension;
  return path.string();
}

}  // namespace

LoadResult RunLoadConfigFlow(QWidget* parent, SettingsStore* store) {
  ui::FileDialogRequest request;
  request.save = false;
  request.filter = kConfigFileFilter;
  const QString folder = SystemFolder();
  // Without the folder the dialog still opens, with the request's own title and directory.
  if (!folder.isEmpty()) {
    request.title = kOpenConfigTitle;
    request.directory = folder;
  }
  const std::optional<QString> chosen = ui::Messages().FileDialog(parent, request);
  const std::string path = chosen ? chosen->toStdString() : std::string();
  // Tested after the dialog, which therefore appears even when there is no store.
  if (store == nullptr) return LoadResult::kNothing;
  return LoadConfig(*store, path);
}

bool RunSaveConfigFlow(QWidget* parent, SettingsStore* store, int card, int axis, const AxisIoConfig& record) {
  const QString folder = SystemFolder();
  if (folder.isEmpty()) {
    os::MessageBox(kNoSystemRootText, kProgramName, os::kMbOk);
    return false;
  }
  std::string path;
  if (os::MessageBox(kSaveTypeText, kSaveTypeCaption, os::kMbYesNo | os::kMbIconQuestion) == os::kIdYes) {
    // The default file is replaced without a further question; the check for an existing file
    // belongs to the other branch.
    path = DefaultConfigPath();
  } else {
    ui::FileDialogRequest request;
    request.save = true;
    request.filter = kConfigFileFilter;
    request.directory = folder;
    request.default_name = "RO730_Config_V";
    const std::optional<QString> chosen = ui::Messages().FileDialog(parent, request);
    if (!chosen || chosen->isEmpty()) return false;
    path = WithDefaultExtension(*chosen);
    // Tested after the extension is added, so the question is about the file that will really be
    // written.
    if (os::FileExists(path.c_str())) {
      const std::string question = path + " already exists.\nDo you want to replace it?";
      if (os::MessageBox(question, kSaveTypeCaption, os::kMbYesNo | os::kMbIconWarning) != os::kIdYes) return false;
    }
  }
  if (store == nullptr) return false;
  // SaveConfig writes from the store alone, so the page's record has to go in first. It stays
  // there even when the write fails.
  store->SetAxisConfig(card, axis, record);
  std::string error;
  if (!SaveConfig(*store, path, &error)) {
    os::MessageBox("The configuration could not be saved:\n" + error, kProgramName, os::kMbOk | os::kMbIconError);
    return false;
  }
  return true;
}

}  // namespace ro730::op
