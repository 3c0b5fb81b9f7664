/*
 * Supplies one shared QApplication and sends hand-built mouse, leave and key events straight to a
 * widget, so tests need no real pointer or keyboard. Delivery is synchronous: the handler has run
 * when a helper returns.
 */
#include "tests/operator/widgets/support.h"

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QtTest/QTest>

#include "platform/ui/screenshot.h"

namespace ro730::widgets::testing {

QApplication* EnsureApp() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return app;
  // QApplication keeps references to argc and argv for its whole life, so they are static rather
  // than locals.
  static int argc = 1;
  static char name[] = "widgets_test";
  static char* argv[] = {name, nullptr};
  return new QApplication(argc, argv);
}

namespace {
// Takes `at` in widget coordinates and derives the global position from it, so both agree inside
// the event.
void Send(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}
}  // namespace

void MouseMove(QWidget* w, QPoint at, Qt::MouseButtons buttons) {
  Send(w, QEvent::MouseMove, at, Qt::NoButton, buttons);
}
void MousePress(QWidget* w, QPoint at, Qt::MouseButton button) {
  Send(w, QEvent::MouseButtonPress, at, button, button);
}
void MouseRelease(QWidget* w, QPoint at, Qt::MouseButton button) {
  // The button set is the state after the event, so a release reports none held, while a press
  // includes its own button.
  Send(w, QEvent::MouseButtonRelease, at, button, Qt::NoButton);
}
void MouseDoubleClick(QWidget* w, QPoint at) {
  Send(w, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
}
void MouseLeave(QWidget* w) {
  QEvent e(QEvent::Leave);
  QApplication::sendEvent(w, &e);
}
void Key(QWidget* w, int key, bool press) {
  QKeyEvent e(press ? QEvent::KeyPress : QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

bool ShowActive(QWidget* window) {
  window->show();
  window->activateWindow();
  return QTest::qWaitForWindowActive(window, 2000);
}

void Shot(QWidget* w, const QString& name) {
  EXPECT_FALSE(ui::SaveScreenshot(w, name).isEmpty()) << name.toStdString();
}

}  // namespace ro730::widgets::testing
