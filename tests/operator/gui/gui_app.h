// One QApplication for the whole GUI test program, created on first use.
#pragma once

#include <QApplication>

namespace ro730::op::testing {

inline QApplication* EnsureApp() {
  static int argc = 1;
  static char name[] = "operator_gui_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = QApplication::instance() ? nullptr : new QApplication(argc, argv);
  return app != nullptr ? app : qobject_cast<QApplication*>(QApplication::instance());
}

}  // namespace ro730::op::testing
