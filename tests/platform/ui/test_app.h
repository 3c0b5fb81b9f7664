// One QApplication for the whole test program, created on first use.
#pragma once

#include <QApplication>

namespace ro730::ui::testing {

QApplication* EnsureApp();

// Processes events until `done()` holds or `ms` milliseconds passed; returns done().
template <class F>
bool WaitFor(F done, int ms = 3000);

}  // namespace ro730::ui::testing

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace ro730::ui::testing {
template <class F>
bool WaitFor(F done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return done();
}
}  // namespace ro730::ui::testing
