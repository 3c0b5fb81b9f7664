// Driving a modal page in a headless test: run it with a step that works its controls, and wait for what
// its timers bring about.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include <QApplication>
#include <QTimer>

#include "platform/ui/dialog.h"

namespace ro730::op::testing {

// Processes events until `done` holds or `ms` have passed; returns whether it holds.
inline bool WaitUntil(const std::function<bool()>& done, int ms = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Runs `page` modally and calls `drive` once it is up; the page ends with Cancel after `drive` unless it
// ended itself, and a watchdog ends a stuck page with -99.
inline int RunPage(ui::Dialog& page, const std::function<void()>& drive) {
  QTimer::singleShot(0, &page, [&page, drive] {
    drive();
    if (page.isVisible()) page.EndDialog(ui::kIdCancel);
  });
  QTimer::singleShot(30000, &page, [&page] { page.EndDialog(-99); });
  return page.DoModal();
}

}  // namespace ro730::op::testing
