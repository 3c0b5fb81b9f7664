// Saves a picture of a window, so a person can look at every page. Used by tests.
#pragma once

#include <QString>
#include <QWidget>

namespace ro730::ui {

// Renders `widget` (laid out and polished, shown or not) into `<folder>/<name>.png`, where the folder
// is $RO730_SCREENSHOTS, else "screenshots" in the current directory; the folder is created. `name`
// may hold letters, digits, '-', '_' and '.'; other characters become '_'. Returns the path written,
// or an empty text when writing failed.
QString SaveScreenshot(QWidget* widget, const QString& name);

}  // namespace ro730::ui
