// CTuningApp: the tuning program Dozode. It checks the network start-up (socket_startup.h), then runs the
// main dialog modally and closes the chosen card when the dialog has ended. The settings live here.
#pragma once

#include <functional>

#include "library/import/ro730_import.h"
#include "utilities/tuner/tuning_settings.h"

namespace ro730::tuner {

class CTuningDlg;

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;

class CTuningApp {
 public:
  explicit CTuningApp(const Imports& api) : api_(api) {}

  // False (after the message "Windows sockets initialization failed.") when the start-up failed.
  bool InitInstance();
  // InitInstance, then the dialog: `on_shown` (optional) runs once the dialog is up, inside its modal run.
  // Returns kExitFailed when the start-up failed, else kExitOk.
  int Run(std::function<void(CTuningDlg&)> on_shown = {});

  TuningSettings& Settings() { return settings_; }

 private:
  const Imports& api_;
  TuningSettings settings_;
};

// Registers the program's own pictures (icon, slider channel and thumb) where none are registered yet.
void RegisterTunerResources();

}  // namespace ro730::tuner
