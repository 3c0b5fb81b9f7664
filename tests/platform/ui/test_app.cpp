/*
 * Returns the running QApplication, or makes one whose static argc and argv outlive it, as Qt
 * requires.
 */
#include "tests/platform/ui/test_app.h"

namespace ro730::ui::testing {

QApplication* EnsureApp() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return app;
  static int argc = 1;
  static char name[] = "ui_test";
  static char* argv[] = {name, nullptr};
  return new QApplication(argc, argv);
}

}  // namespace ro730::ui::testing
