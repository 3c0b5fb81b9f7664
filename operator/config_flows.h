// What the axis configuration page's "&Load Config" and "&Save Config" buttons do: ask for a file, then
// load it into the store or save the store into it (config_file.h).
//
// File dialogs go through the dialog framework's message service, message boxes through platform/os, so
// tests answer both. `store` is the main dialog's store, null when there is no main window (then nothing is
// loaded or saved).
#pragma once

#include <string>

#include <QWidget>

#include "operator/config_file.h"
#include "operator/settings_store.h"

namespace ro730::op {

extern const char kConfigFileFilter[];
extern const char kOpenConfigTitle[];
extern const char kNoSystemRootText[];
extern const char kSaveTypeCaption[];
extern const char kSaveTypeText[];

// An open-file dialog for "*.ini" files, in "<Windows directory>\system32" when it can be named; the chosen
// file is loaded (LoadConfig). Returns what LoadConfig answered; kNothing when the dialog was cancelled.
LoadResult RunLoadConfigFlow(QWidget* parent, SettingsStore* store);

// Asks whether to save as the default file (Yes) or under a new name (No: a save-as dialog, starting with
// "RO730_Config_V" in "<Windows directory>\system32"; a file that exists is replaced only when the operator
// confirms it). Then stores the page's record (SetAxisConfig, which may push it) and saves the store.
// Returns true when the file was written; a failed write is reported in a message box.
bool RunSaveConfigFlow(QWidget* parent, SettingsStore* store, int card, int axis, const AxisIoConfig& record);

}  // namespace ro730::op
